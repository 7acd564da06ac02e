/*
 * Implements the base control: setters store state, then ask for a repaint with Invalidate or a
 * relayout with NeedParentUpdate, and both reach the paint manager only once SetManager has
 * attached one. Events enter through Event, which hands them to the virtual DoEvent. Notifications
 * go out through the manager's SendNotify. Attribute strings are parsed by SetAttribute, one pair
 * at a time, or by ApplyAttributeList for a whole list. DoPaint draws fixed layers that subclasses
 * override one by one.
 */
#include "platform/dui/control.h"

#include "platform/dui/paint_manager.h"
#include "platform/dui/render.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace DuiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI()
{
    // A control that was never attached has nothing for the manager to reap.
    if (m_pManager != nullptr) {
        m_pManager->ReapObjects(this);
    }
}

LPCTSTR CControlUI::GetClass() const
{
    return u"Control";
}

void CControlUI::SetName(const CDuiString& name)
{
    // The name is stored even while detached; Init registers it later, when a manager is set.
    m_sName = QString::fromStdU16String(name);
    if (m_pManager != nullptr) {
        m_pManager->RegisterName(this);
    }
}

// With bInit false only the two pointers are stored: there is no name registration and DoInit is
// not called.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool bInit)
{
    m_pManager = manager;
    m_pParent = parent;
    if (bInit && manager != nullptr) {
        Init();
    }
}

void CControlUI::Init()
{
    if (m_pManager != nullptr) {
        m_pManager->RegisterName(this);
    }
    DoInit();
}

void CControlUI::SetText(const CDuiString& text)
{
    QString t = QString::fromStdU16String(text);
    // Setting the same text again returns before Invalidate, so it causes no repaint.
    if (t == m_sText) {
        return;
    }
    m_sText = t;
    Invalidate();
}

void CControlUI::SetBkColor(DWORD color)
{
    if (m_dwBackColor != color) {
        m_dwBackColor = color;
        Invalidate();
    }
}

void CControlUI::SetBkImage(const CDuiString& image)
{
    QString i = QString::fromStdU16String(image);
    if (i != m_sBkImage) {
        m_sBkImage = i;
        Invalidate();
    }
}

void CControlUI::SetBorderColor(DWORD color)
{
    if (m_dwBorderColor != color) {
        m_dwBorderColor = color;
        Invalidate();
    }
}

// Unlike the other colour setters, this always repaints, even when the colour is unchanged.
void CControlUI::SetFocusBorderColor(DWORD color)
{
    m_dwFocusBorderColor = color;
    Invalidate();
}

void CControlUI::SetBorderSize(int size)
{
    // One value becomes the same width on all four sides.
    SetBorderSize(QMargins(size, size, size, size));
}

void CControlUI::SetBorderSize(QMargins sizes)
{
    m_rcBorderSize = sizes;
    Invalidate();
}

void CControlUI::SetBorderRound(QSize round)
{
    m_cxyBorderRound = round;
    Invalidate();
}

// Negative sizes are clamped to zero, so a width of -5 becomes 0.
void CControlUI::SetPos(QRect rc, bool bNeedInvalidate)
{
    if (rc.width() < 0) {
        rc.setWidth(0);
    }
    if (rc.height() < 0) {
        rc.setHeight(0);
    }
    QRect old = m_rcItem;
    m_rcItem = rc;
    // The control now has its layout, so its pending-update flag is cleared.
    m_bUpdateNeeded = false;
    // The union repaints both the vacated area and the new one. Moving (0,0,10x10) to (20,0,10x10)
    // invalidates (0,0,30x10). This goes to the manager directly, even for a hidden control.
    if (bNeedInvalidate && m_pManager != nullptr && old != rc) {
        m_pManager->Invalidate(old.united(rc));
    }
}

void CControlUI::SetPadding(QMargins padding)
{
    m_rcPadding = padding;
    // Padding, fixed size and float all change how the parent lays out its children, so the parent
    // is asked to update, not just this control.
    NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx)
{
    // A negative width is ignored and the previous value stays.
    if (cx < 0) {
        return;
    }
    m_cxyFixed.setWidth(cx);
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy)
{
    if (cy < 0) {
        return;
    }
    m_cxyFixed.setHeight(cy);
    NeedParentUpdate();
}

void CControlUI::SetFloat(bool bFloat)
{
    m_bFloat = bFloat;
    NeedParentUpdate();
}

QSize CControlUI::EstimateSize(QSize)
{
    // The available size is ignored; a zero width or height here is what the header calls "fill".
    return m_cxyFixed;
}

CDuiString CControlUI::GetVirtualWnd() const
{
    // The walk goes up the parent chain and the nearest non-empty name wins; it returns an empty
    // string when no ancestor has one.
    for (const CControlUI* c = this; c != nullptr; c = c->m_pParent) {
        if (!c->m_sVirtualWnd.isEmpty()) {
            return c->m_sVirtualWnd.toStdU16String();
        }
    }
    return CDuiString();
}

void CControlUI::SetVisible(bool bVisible)
{
    if (m_bVisible == bVisible) {
        return;
    }
    // Effective visibility also depends on the inherited flag, so toggling the own flag while
    // hidden by a parent changes nothing a layout would see.
    bool was = IsVisible();
    m_bVisible = bVisible;
    // A focused control that becomes hidden gives up the manager's focus.
    if (m_bFocused && !IsVisible() && m_pManager != nullptr) {
        m_pManager->SetFocus(nullptr);
    }
    if (was != IsVisible()) {
        // Relayout is requested only when effective visibility actually changed.
        NeedParentUpdate();
    }
}

void CControlUI::SetInternVisible(bool bVisible)
{
    // This neither repaints nor requests layout; it only drops focus when the control is hidden.
    m_bInternVisible = bVisible;
    if (!bVisible && m_bFocused && m_pManager != nullptr) {
        m_pManager->SetFocus(nullptr);
    }
}

void CControlUI::SetEnabled(bool bEnable)
{
    if (m_bEnabled == bEnable) {
        return;
    }
    m_bEnabled = bEnable;
    Invalidate();
}

void CControlUI::SetFocus()
{
    if (m_pManager != nullptr) {
        m_pManager->SetFocus(this);
    }
}

CControlUI* CControlUI::FindControlAt(QPoint pt)
{
    // The base control has no children, so it only tests its own rectangle and visibility.
    return IsVisible() && m_rcItem.contains(pt) ? this : nullptr;
}

void CControlUI::ForEach(const std::function<void(CControlUI*)>& visit)
{
    visit(this);
}

void CControlUI::Invalidate()
{
    // This has no effect on a hidden or detached control.
    if (m_pManager != nullptr && IsVisible()) {
        m_pManager->Invalidate(m_rcItem);
    }
}

void CControlUI::NeedUpdate()
{
    m_bUpdateNeeded = true;
    if (m_pManager != nullptr) {
        m_pManager->NeedUpdate();
    }
}

void CControlUI::NeedParentUpdate()
{
    // A child's change alters its parent's layout, so the parent is marked and repainted; a root
    // control marks itself.
    if (m_pParent != nullptr) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    if (m_pManager != nullptr) {
        // The manager is told directly too, so the update is scheduled even if the parent has no
        // manager.
        m_pManager->NeedUpdate();
    }
}

void CControlUI::Event(TEventUI& event)
{
    DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_TIMER:
        // A timer becomes a "timer" notification carrying the event's wParam and lParam.
        Notify(u"timer", event.wParam, event.lParam);
        break;
    case UIEVENT_SETFOCUS:
        // Focus changes repaint because PaintBorder may switch to the focus border colour.
        m_bFocused = true;
        Invalidate();
        break;
    case UIEVENT_KILLFOCUS:
        m_bFocused = false;
        Invalidate();
        Notify(u"killfocus");
        break;
    default:
        // Containers take the wheel and the like from their children.
        if (m_pParent != nullptr && (event.Type == UIEVENT_SCROLLWHEEL)) {
            // This calls the parent's DoEvent, whose default case passes the wheel up again, so it
            // climbs until an ancestor handles it. Any other unhandled event is dropped.
            m_pParent->DoEvent(event);
        }
        break;
    }
}

bool CControlUI::DoKeyDown(int)
{
    return false;
}

bool CControlUI::Activate()
{
    // The base action raises no notification; it only reports whether the control could act.
    return IsVisible() && IsEnabled();
}

void CControlUI::Notify(const CDuiString& type, WPARAM wParam, LPARAM lParam)
{
    if (m_pManager != nullptr) {
        // Without a manager the notification is silently dropped.
        m_pManager->SendNotify(this, type, wParam, lParam);
    }
}

void CControlUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    const QString name = QString::fromStdU16String(pstrName);
    const QString value = QString::fromStdU16String(pstrValue);
    // Unknown attribute names fall through every branch and are ignored.
    if (name == u"name") {
        SetName(pstrValue);
    } else if (name == u"text") {
        SetText(pstrValue);
    } else if (name == u"pos") {
        QRect rc = ParseRect(value);
        // "pos" sets both the float position and the fixed size, but not the float flag itself.
        m_rcFloatPos = rc;
        m_cxyFixed = QSize(rc.width(), rc.height());
        NeedParentUpdate();
    } else if (name == u"float") {
        SetFloat(ParseBool(value));
    } else if (name == u"width") {
        // A value that is not a number parses to 0, which gives a fixed width of 0.
        SetFixedWidth(value.toInt());
    } else if (name == u"height") {
        SetFixedHeight(value.toInt());
    } else if (name == u"padding") {
        SetPadding(ParseMargins(value));
    } else if (name == u"bkcolor" || name == u"bkcolor1") {
        SetBkColor(ParseColor(value));
    } else if (name == u"bkimage") {
        SetBkImage(pstrValue);
    } else if (name == u"bordercolor") {
        SetBorderColor(ParseColor(value));
    } else if (name == u"focusbordercolor") {
        SetFocusBorderColor(ParseColor(value));
    } else if (name == u"bordersize") {
        QMargins m = ParseMargins(value);
        // Without a comma, only the first parsed value is used, on all four sides; "2" gives 2 on
        // every side.
        SetBorderSize(value.contains(u',') ? m : QMargins(m.left(), m.left(), m.left(), m.left()));
    } else if (name == u"borderround") {
        SetBorderRound(ParseSize(value));
    } else if (name == u"visible") {
        SetVisible(ParseBool(value));
    } else if (name == u"enabled") {
        SetEnabled(ParseBool(value));
    } else if (name == u"mouse") {
        SetMouseEnabled(ParseBool(value));
    } else if (name == u"userdata") {
        SetUserData(pstrValue);
    } else if (name == u"tooltip") {
        SetToolTip(pstrValue);
    } else if (name == u"tabstop") {
        SetTabStop(ParseBool(value));
    } else if (name == u"virtualwnd") {
        SetVirtualWnd(pstrValue);
    }
}

CControlUI* CControlUI::ApplyAttributeList(const CDuiString& list)
{
    // name="value" pairs; values may use either kind of quote.
    static const QRegularExpression pair(QStringLiteral(R"re((\w+)\s*=\s*(?:"([^"]*)"|'([^']*)'))re"));
    const QString text = QString::fromStdU16String(list);
    for (auto it = pair.globalMatch(text); it.hasNext();) {
        auto m = it.next();
        // Capture 2 is the double-quoted value and capture 3 the single-quoted one. Only one of
        // them takes part in a match, so the null one is skipped. For text="a" width='40', this
        // calls SetAttribute("text","a") and then SetAttribute("width","40"). Text that matches no
        // pair is skipped.
        QString value = m.captured(2).isNull() ? m.captured(3) : m.captured(2);
        SetAttribute(m.captured(1).toStdU16String(), value.toStdU16String());
    }
    // Returns this so that calls can be chained after construction.
    return this;
}

void CControlUI::DoPaint(QPainter& painter, const QRect& rcPaint)
{
    // Nothing is drawn unless the control overlaps the dirty area; rcPaint is not used as a clip
    // here.
    if (!m_rcItem.intersects(rcPaint)) {
        return;
    }
    if (!m_cxyBorderRound.isEmpty()) {
        // Rounded controls clip everything they draw to their rounded shape.
        painter.save();
        QPainterPath path;
        // The radii are half the border-round size, so a borderround of 8,8 gives corners of
        // radius 4.
        path.addRoundedRect(m_rcItem, m_cxyBorderRound.width() / 2.0, m_cxyBorderRound.height() / 2.0);
        painter.setClipPath(path, Qt::IntersectClip);
        PaintBkColor(painter);
        PaintBkImage(painter);
        PaintStatusImage(painter);
        PaintText(painter);
        // Restore removes the clip before the border is drawn, so the border is never cut by the
        // rounded shape.
        painter.restore();
    } else {
        PaintBkColor(painter);
        PaintBkImage(painter);
        PaintStatusImage(painter);
        PaintText(painter);
    }
    PaintBorder(painter);
}

void CControlUI::PaintBkColor(QPainter& painter)
{
    // The top byte is alpha, so 0x00FF0000 is skipped and 0xFFFF0000 fills the rectangle.
    if ((m_dwBackColor >> 24) != 0) {
        painter.fillRect(m_rcItem, ToQColor(m_dwBackColor));
    }
}

void CControlUI::PaintBkImage(QPainter& painter)
{
    DrawImage(painter, m_sBkImage);
}

// The base control has no state images or text; subclasses fill these layers.
void CControlUI::PaintStatusImage(QPainter&) { }

void CControlUI::PaintText(QPainter&) { }

void CControlUI::PaintBorder(QPainter& painter)
{
    // The focus colour is used only while focused and when that colour is opaque; otherwise the
    // normal colour is used.
    DWORD color = (m_bFocused && (m_dwFocusBorderColor >> 24) != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    if ((color >> 24) == 0 || m_rcBorderSize.isNull()) {
        return;
    }
    const QColor c = ToQColor(color);
    if (!m_cxyBorderRound.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // A rounded border uses only the left width as the pen width.
        int w = m_rcBorderSize.left();
        painter.setPen(QPen(c, w));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so insetting by half the width keeps the stroke inside:
        // width 2 insets each side by 1.
        QRectF r = QRectF(m_rcItem).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0);
        painter.drawRoundedRect(r, m_cxyBorderRound.width() / 2.0, m_cxyBorderRound.height() / 2.0);
        painter.restore();
        return;
    }
    const QRect& r = m_rcItem;
    // Each side is a filled strip inside the item rectangle. With x=0, width 100 and right=2, the
    // right strip covers x 98 to 99.
    if (m_rcBorderSize.left() > 0) {
        painter.fillRect(QRect(r.x(), r.y(), m_rcBorderSize.left(), r.height()), c);
    }
    if (m_rcBorderSize.top() > 0) {
        painter.fillRect(QRect(r.x(), r.y(), r.width(), m_rcBorderSize.top()), c);
    }
    if (m_rcBorderSize.right() > 0) {
        painter.fillRect(
            QRect(r.x() + r.width() - m_rcBorderSize.right(), r.y(), m_rcBorderSize.right(), r.height()), c);
    }
    if (m_rcBorderSize.bottom() > 0) {
        painter.fillRect(
            QRect(r.x(), r.y() + r.height() - m_rcBorderSize.bottom(), r.width(), m_rcBorderSize.bottom()), c);
    }
}

bool CControlUI::DrawImage(QPainter& painter, const QString& image)
{
    // Callers use a false result to fall back to the next image in their order.
    return DuiLib::DrawImage(painter, m_pManager, m_rcItem, image);
}

} // namespace DuiLib
