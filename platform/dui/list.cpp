/*
 * Implements list items, the list owner that tracks the current selection, the list, and the combo
 * with its pop-up drop box. Items draw themselves with the owner's shared TListInfoUI, so item
 * colours, font, padding and height are set once on the owner through its "item..." attributes.
 * The owner keeps m_iCurSel pointing at the same item as items are added or removed, and raises
 * "itemselect" with the new and old index. The combo draws only the selected item's text; Activate
 * opens a DropBox pop-up below it that draws the same items and chooses one through SelectItem.
 */
#include "platform/dui/list.h"

#include "platform/dui/paint_manager.h"
#include "platform/dui/render.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace DuiLib {

namespace {

QString Q(const CDuiString& s)
{
    return QString::fromStdU16String(s);
}

// True when the top byte of an ARGB colour is non-zero; a colour of 0 counts as unset, so callers
// fall back to another colour.
bool Opaque(DWORD color)
{
    return (color >> 24) != 0;
}

} // namespace

// --- CListLabelElementUI ---

LPCTSTR CListLabelElementUI::GetClass() const
{
    return u"ListLabelElement";
}

int CListLabelElementUI::GetIndex() const
{
    // Asks the owner for this item's position, or -1 when the item has no owner; the const_cast is
    // there because the owner's lookup takes a non-const pointer.
    return m_pOwner != nullptr ? m_pOwner->GetItemIndex(const_cast<CListLabelElementUI*>(this)) : -1;
}

void CListLabelElementUI::Select(bool bSelect)
{
    // Repaints only when the state really changes.
    if (m_bSelected != bSelect) {
        m_bSelected = bSelect;
        Invalidate();
    }
}

QSize CListLabelElementUI::EstimateSize(QSize)
{
    // The width stays the fixed width; the height comes from the owner's ItemHeight so that all
    // items of a list follow its line height, and falls back to the fixed height when the item has
    // no owner.
    return QSize(m_cxyFixed.width(), m_pOwner != nullptr ? m_pOwner->ItemHeight(this) : m_cxyFixed.height());
}

void CListLabelElementUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    // A press selects this item through the owner and gives the owner the focus, so keyboard
    // navigation continues from this item.
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled() && m_pOwner != nullptr) {
            m_pOwner->SelectItem(GetIndex(), true);
        }
        break;
    case UIEVENT_MOUSEENTER:
        m_bHot = true;
        Invalidate();
        break;
    case UIEVENT_MOUSELEAVE:
        m_bHot = false;
        Invalidate();
        break;
    // Wheel events go to the owner, so scrolling over an item scrolls the list.
    case UIEVENT_SCROLLWHEEL:
        if (m_pOwner != nullptr) {
            m_pOwner->DoEvent(event);
        }
        break;
    default:
        CControlUI::DoEvent(event);
        break;
    }
}

void CListLabelElementUI::DoPaint(QPainter& painter, const QRect& rcPaint)
{
    // Items wholly outside the area being repainted are skipped.
    if (m_rcItem.intersects(rcPaint)) {
        DrawItem(painter, m_rcItem, m_bHot);
    }
}

void CListLabelElementUI::DrawItem(QPainter& painter, QRect rc, bool hot)
{
    // An item without an owner draws with default-constructed list info.
    TListInfoUI fallback;
    const TListInfoUI& info = m_pOwner != nullptr ? *m_pOwner->GetListInfo() : fallback;
    // The item's own opaque back colour wins over the list's background, but not over the selected
    // or hot background.
    DWORD bk = Opaque(m_dwBackColor) ? m_dwBackColor : info.dwBkColor;
    DWORD text = info.dwTextColor;
    // Disabled changes only the text colour; selected replaces both background and text; hot
    // replaces each of them only where its colour is opaque and otherwise keeps the choice so far.
    if (!IsEnabled()) {
        text = info.dwDisabledTextColor;
    } else if (m_bSelected) {
        bk = info.dwSelectedBkColor;
        text = info.dwSelectedTextColor;
    } else if (hot) {
        bk = Opaque(info.dwHotBkColor) ? info.dwHotBkColor : bk;
        text = Opaque(info.dwHotTextColor) ? info.dwHotTextColor : text;
    }
    if (Opaque(bk)) {
        painter.fillRect(rc, ToQColor(bk));
    }
    if (!m_sBkImage.isEmpty()) {
        DuiLib::DrawImage(painter, m_pManager, rc, m_sBkImage);
    }
    if (m_pManager != nullptr) {
        // Text needs the manager's font, so an item without a manager draws no text.
        DrawText(painter, rc.marginsRemoved(info.rcTextPadding), m_sText, text, m_pManager->GetFont(info.nFont),
            info.uTextStyle, info.bShowHtml);
    }
    // A one-pixel separator along the item's bottom edge.
    if (Opaque(info.dwLineColor)) {
        painter.fillRect(QRect(rc.x(), rc.y() + rc.height() - 1, rc.width(), 1), ToQColor(info.dwLineColor));
    }
}

// --- CListOwnerUI ---

bool CListOwnerUI::SelectItem(int index, bool bTakeFocus, bool bTriggerEvent)
{
    // Index -1 is accepted and clears the selection; anything outside [-1, count) fails.
    if (index < -1 || index >= GetCount()) {
        return false;
    }
    // Reselecting the current item succeeds without a notification.
    if (index == m_iCurSel) {
        return true;
    }
    const int old = m_iCurSel;
    // Only CListLabelElementUI items carry a selected state; other controls can be selected by
    // index but are not marked.
    if (auto* item = dynamic_cast<CListLabelElementUI*>(GetItemAt(old))) {
        item->Select(false);
    }
    m_iCurSel = index;
    if (auto* item = dynamic_cast<CListLabelElementUI*>(GetItemAt(index))) {
        item->Select(true);
        // Scroll a list so that the selected item shows.
        const QRect client = ClientRect();
        const QRect pos = item->GetPos();
        // Items not laid out yet (empty position) are skipped. With client top 100, item top 80
        // and scroll 50, the scroll becomes 30; with client bottom 300, item bottom 320 and scroll
        // 50, it becomes 70.
        if (m_bVScrollBar && !pos.isEmpty()) {
            if (pos.top() < client.top()) {
                SetScrollPos(m_iScrollY - (client.top() - pos.top()));
            } else if (pos.y() + pos.height() > client.y() + client.height()) {
                SetScrollPos(m_iScrollY + pos.y() + pos.height() - client.y() - client.height());
            }
        }
    }
    if (bTakeFocus) {
        SetFocus();
    }
    Invalidate();
    if (bTriggerEvent) {
        // wParam carries the new index and lParam the previous one, which may be -1.
        Notify(u"itemselect", static_cast<WPARAM>(index), static_cast<LPARAM>(old));
    }
    return true;
}

bool CListOwnerUI::Add(CControlUI* control)
{
    // Appends through AddAt, so owner and selection bookkeeping happen in one place.
    return AddAt(control, GetCount());
}

bool CListOwnerUI::AddAt(CControlUI* control, int index)
{
    if (!CVerticalLayoutUI::AddAt(control, index)) {
        return false;
    }
    // Items of this list get their index, height and colours through the owner.
    if (auto* item = dynamic_cast<CListLabelElementUI*>(control)) {
        item->SetOwner(this);
    }
    // An insert at or before the selection shifts it so that it still names the same item:
    // selection 2 with an insert at 1 becomes 3. A selection of -1 is never shifted.
    if (m_iCurSel >= index) {
        ++m_iCurSel;
    }
    return true;
}

bool CListOwnerUI::Remove(CControlUI* control, bool bDoNotDestroy)
{
    return RemoveAt(GetItemIndex(control), bDoNotDestroy);
}

bool CListOwnerUI::RemoveAt(int index, bool bDoNotDestroy)
{
    if (!CVerticalLayoutUI::RemoveAt(index, bDoNotDestroy)) {
        return false;
    }
    // Removing the selected item leaves nothing selected and sends no "itemselect"; removing an
    // item above it moves the index up by one.
    if (index == m_iCurSel) {
        m_iCurSel = -1;
    } else if (index < m_iCurSel) {
        --m_iCurSel;
    }
    return true;
}

void CListOwnerUI::RemoveAll()
{
    // The selection is cleared before the items go.
    m_iCurSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

int CListOwnerUI::ItemHeight(CControlUI* item) const
{
    // Height order: the item's own fixed height, then the list's "itemheight", then the item
    // font's height plus 8, and 24 without a manager. A 16-pixel font gives 24.
    if (item != nullptr && item->GetFixedHeight() > 0) {
        return item->GetFixedHeight();
    }
    if (m_ListInfo.nLineHeight > 0) {
        return m_ListInfo.nLineHeight;
    }
    return m_pManager != nullptr ? QFontMetrics(m_pManager->GetFont(m_ListInfo.nFont)).height() + 8 : 24;
}

void CListOwnerUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    const QString name = Q(pstrName);
    const QString value = Q(pstrValue);
    TListInfoUI& info = m_ListInfo;
    if (name == u"itemfont") {
        info.nFont = value.toInt();
    } else if (name == u"itemalign") {
        // Clears the horizontal alignment bits before setting one; left applies when the value
        // names neither center nor right.
        info.uTextStyle &= ~(DT_CENTER | DT_RIGHT);
        info.uTextStyle |= value.contains(u"center") ? DT_CENTER : value.contains(u"right") ? DT_RIGHT : DT_LEFT;
    } else if (name == u"itemtextpadding") {
        info.rcTextPadding = ParseMargins(value);
    } else if (name == u"itemtextcolor") {
        info.dwTextColor = ParseColor(value);
    } else if (name == u"itembkcolor") {
        info.dwBkColor = ParseColor(value);
    } else if (name == u"itemselectedtextcolor") {
        info.dwSelectedTextColor = ParseColor(value);
    } else if (name == u"itemselectedbkcolor") {
        info.dwSelectedBkColor = ParseColor(value);
    } else if (name == u"itemhottextcolor") {
        info.dwHotTextColor = ParseColor(value);
    } else if (name == u"itemhotbkcolor") {
        info.dwHotBkColor = ParseColor(value);
    } else if (name == u"itemdisabledtextcolor") {
        info.dwDisabledTextColor = ParseColor(value);
    } else if (name == u"itemlinecolor") {
        info.dwLineColor = ParseColor(value);
    } else if (name == u"itemheight") {
        info.nLineHeight = value.toInt();
    } else if (name == u"itemshowhtml") {
        info.bShowHtml = ParseBool(value);
    } else {
        // Other names go to the layout, and the return skips the relayout below.
        CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
        return;
    }
    // Item attributes change the size or look of every item, so the layout is redone and
    // repainted.
    NeedUpdate();
    Invalidate();
}

// --- CListUI ---

LPCTSTR CListUI::GetClass() const
{
    return u"List";
}

void CListUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    // The list draws no header; the attribute is accepted for the layouts.
    if (pstrName != u"header") {
        CListOwnerUI::SetAttribute(pstrName, pstrValue);
    }
}

// --- CComboUI ---

namespace {

// The open list of a combo: a pop-up that draws the combo's items and
// selects the one chosen. It behaves as the desktop's drop-down lists do: the
// press on the combo opens it and the release of that press leaves it open;
// a click on an item, or a press dragged onto one and released there,
// chooses it; a press anywhere else, Escape or a press dragged out of the
// list and released closes it. Up, Down and Return choose by keyboard.
class DropBox : public QWidget {
public:
    // Qt::Popup sends every press to the box while it is open; WA_DeleteOnClose deletes it after
    // it closes. The hot row starts at the combo's selection, and mouse tracking moves it with the
    // pointer even when no button is held.
    DropBox(CComboUI* owner, QWidget* parent)
        : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
        , owner_(owner)
        , hot_(owner->GetCurSel())
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
    }

    // Sum of all item heights, used to size the box and to bound scrolling.
    int ContentHeight() const
    {
        int h = 0;
        for (int i = 0; i < owner_->GetCount(); ++i) {
            h += owner_->ItemHeight(owner_->GetItemAt(i));
        }
        return h;
    }

protected:
    // Maps a point in box coordinates to an item index by walking the item heights from the
    // scrolled top; -1 outside the box or below the last item.
    int ItemAt(QPoint pt) const
    {
        if (!rect().contains(pt)) {
            return -1;
        }
        int y = -scroll_;
        for (int i = 0; i < owner_->GetCount(); ++i) {
            int h = owner_->ItemHeight(owner_->GetItemAt(i));
            if (pt.y() >= y && pt.y() < y + h) {
                return i;
            }
            y += h;
        }
        return -1;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // White background, then each item draws itself with the combo's list colours, the hot row
        // drawn as hovered, then a grey one-pixel frame.
        painter.fillRect(rect(), Qt::white);
        int y = -scroll_;
        for (int i = 0; i < owner_->GetCount(); ++i) {
            auto* item = dynamic_cast<CListLabelElementUI*>(owner_->GetItemAt(i));
            int h = owner_->ItemHeight(owner_->GetItemAt(i));
            if (item != nullptr) {
                item->DrawItem(painter, QRect(0, y, width(), h), i == hot_);
            }
            y += h;
        }
        painter.setPen(QColor(0xAA, 0xAA, 0xAA));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Any press while the box is open sets pressed_, so a later release outside closes it; a
        // press inside returns, and its release chooses.
        pressed_ = true;
        if (rect().contains(event->position().toPoint())) {
            return;
        }
        // A press on the combo itself only closes the list: handed on to
        // the combo, it would open it again.
        if (owner_->GetManager() != nullptr && owner_->GetManager()->GetPaintWidget() != nullptr) {
            const QWidget* window = owner_->GetManager()->GetPaintWidget();
            if (owner_->GetPos().contains(window->mapFromGlobal(event->globalPosition().toPoint()))) {
                // Stops Qt from replaying this press to the combo underneath after the pop-up
                // closes.
                setAttribute(Qt::WA_NoMouseReplay);
            }
        }
        close();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        // Dragging the opening press into the box marks it, so that releasing outside afterwards
        // closes the box.
        if ((event->buttons() & Qt::LeftButton) && rect().contains(at)) {
            draggedIn_ = true;
        }
        int hot = ItemAt(at);
        // The hot row follows the pointer only over an item; leaving the box keeps the last hot
        // row.
        if (hot >= 0 && hot != hot_) {
            hot_ = hot;
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        if (!rect().contains(at)) {
            // The release of the press that opened the list leaves it open,
            // unless that press was dragged through the list and out again.
            if (pressed_ || draggedIn_) {
                close();
            }
            return;
        }
        // A release on an item chooses it; on empty space below the items ItemAt gives -1, which
        // Choose ignores.
        Choose(ItemAt(at));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (owner_->GetCount() > 0) {
                // Moves the hot row by one within [0, count-1]; from -1 (no selection) both Down
                // and Up give 0.
                hot_ = std::clamp(hot_ + (event->key() == Qt::Key_Up ? -1 : 1), 0, owner_->GetCount() - 1);
                update();
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Choose ignores a hot_ of -1.
            Choose(hot_);
            break;
        default:
            // Escape closes a pop-up.
            QWidget::keyPressEvent(event);
            break;
        }
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // A wheel notch of 120 scrolls 30 pixels. The offset stays between 0 and the content
        // height minus the box height, so a box that shows every item never scrolls.
        scroll_ = std::clamp(scroll_ - event->angleDelta().y() / 4, 0, std::max(0, ContentHeight() - height()));
        update();
    }

    // Closes the list and selects index, when it is an item.
    void Choose(int index)
    {
        if (index < 0 || index >= owner_->GetCount()) {
            return;
        }
        // Closes first, so the combo no longer reports an open box while the selection change
        // notifies.
        close();
        owner_->SelectItem(index, false, true);
    }

private:
    CComboUI* owner_;
    int hot_ = -1;
    int scroll_ = 0;
    bool pressed_ = false; // a press came after the one that opened the list
    bool draggedIn_ = false; // the opening press was dragged into the list
};

} // namespace

CComboUI::~CComboUI()
{
    // Closes an open box so that it does not outlive the combo it draws from.
    CloseDropBox();
}

LPCTSTR CComboUI::GetClass() const
{
    return u"Combo";
}

CDuiString CComboUI::GetText() const
{
    // The selected item's text, or an empty string when there is no item at the current selection.
    CControlUI* item = GetItemAt(m_iCurSel);
    return item != nullptr ? item->GetText() : CDuiString();
}

void CComboUI::SetPos(QRect rc, bool bNeedInvalidate)
{
    // The items are shown only in the drop-down.
    CControlUI::SetPos(rc, bNeedInvalidate);
}

void CComboUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    const QString name = Q(pstrName);
    const QString value = Q(pstrValue);
    // The combo's own look; other names, the item attributes included, go to the list owner.
    if (name == u"normalimage") {
        m_sNormalImage = value;
    } else if (name == u"hotimage") {
        m_sHotImage = value;
    } else if (name == u"pushedimage") {
        m_sPushedImage = value;
    } else if (name == u"disabledimage") {
        m_sDisabledImage = value;
    } else if (name == u"textpadding") {
        m_rcTextPadding = ParseMargins(value);
    } else if (name == u"textcolor") {
        m_dwTextColor = ParseColor(value);
    } else if (name == u"font") {
        m_iFont = value.toInt();
    } else if (name == u"dropboxsize") {
        // A zero width or height in "dropboxsize" keeps the defaults chosen in Activate.
        m_szDropBox = ParseSize(value);
    } else {
        CListOwnerUI::SetAttribute(pstrName, pstrValue);
        return;
    }
    Invalidate();
}

void CComboUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        m_bHot = true;
        Invalidate();
        break;
    case UIEVENT_MOUSELEAVE:
        m_bHot = false;
        Invalidate();
        break;
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            Activate();
        }
        break;
    case UIEVENT_SCROLLWHEEL:
        if (IsEnabled() && GetCount() > 0) {
            // The sign of wParam gives the direction: a positive value selects the previous item,
            // any other value the next one, clamped to the first and last item.
            int step = static_cast<intptr_t>(event.wParam) > 0 ? -1 : 1;
            SelectItem(std::clamp(m_iCurSel + step, 0, GetCount() - 1));
        }
        break;
    default:
        CControlUI::DoEvent(event);
        break;
    }
}

bool CComboUI::Activate()
{
    // Needs the base activation and a paint widget to parent the pop-up.
    if (!CControlUI::Activate() || m_pManager == nullptr || m_pManager->GetPaintWidget() == nullptr) {
        return false;
    }
    // Activating while the box is open closes it, so the combo toggles.
    if (GetDropBox() != nullptr) {
        CloseDropBox();
        return true;
    }
    auto* box = new DropBox(this, m_pManager->GetPaintWidget());
    // Height is the sum of all item heights, capped at the "dropboxsize" height or 150 and kept at
    // least 1 for an empty list. Width is the "dropboxsize" width or the combo's width. Eight
    // items of 24 give 192, cut to 150.
    int height = box->ContentHeight();
    int maxHeight = m_szDropBox.height() > 0 ? m_szDropBox.height() : 150;
    int width = m_szDropBox.width() > 0 ? m_szDropBox.width() : m_rcItem.width();
    // Just below the combo, in screen coordinates, because the pop-up is a top-level window.
    QPoint at = m_pManager->GetPaintWidget()->mapToGlobal(QPoint(m_rcItem.x(), m_rcItem.y() + m_rcItem.height()));
    box->setGeometry(QRect(at, QSize(width, std::max(1, std::min(height, maxHeight)))));
    m_pDropBox = box;
    // "dropdown" is raised before the box is shown.
    Notify(u"dropdown");
    box->show();
    return true;
}

bool CComboUI::DoKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Activate();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (IsEnabled() && GetCount() > 0) {
            // Up and Down change the selection without opening the list; the key counts as handled
            // even when the combo is disabled or empty.
            SelectItem(std::clamp(m_iCurSel + (key == Qt::Key_Up ? -1 : 1), 0, GetCount() - 1));
        }
        return true;
    default:
        return false;
    }
}

QWidget* CComboUI::GetDropBox() const
{
    // A closed box lingers until the event loop deletes it.
    return m_pDropBox && m_pDropBox->isVisible() ? m_pDropBox.data() : nullptr;
}

void CComboUI::CloseDropBox()
{
    if (m_pDropBox) {
        // close() leads to the box's deletion through WA_DeleteOnClose; the pointer is dropped at
        // once.
        m_pDropBox->close();
        m_pDropBox = nullptr;
    }
}

void CComboUI::DoPaint(QPainter& painter, const QRect& rcPaint)
{
    // Paints as a plain control, not as a layout, so the items are never drawn inside the combo.
    CControlUI::DoPaint(painter, rcPaint);
}

void CComboUI::PaintStatusImage(QPainter& painter)
{
    // Image order: disabled, open (pushed), hot, normal; each step falls through when DrawImage
    // reports that it drew nothing.
    if (!IsEnabled() && DrawImage(painter, m_sDisabledImage)) {
        return;
    }
    if (GetDropBox() != nullptr && DrawImage(painter, m_sPushedImage)) {
        return;
    }
    if (m_bHot && DrawImage(painter, m_sHotImage)) {
        return;
    }
    DrawImage(painter, m_sNormalImage);
}

void CComboUI::PaintText(QPainter& painter)
{
    CControlUI* item = GetItemAt(m_iCurSel);
    if (item == nullptr || m_pManager == nullptr) {
        return;
    }
    // The combo's own padding, text colour and font win; zero padding, a transparent colour or a
    // negative font falls back to the list's item settings. A disabled combo always uses the
    // list's disabled text colour.
    const QMargins padding = m_rcTextPadding.isNull() ? m_ListInfo.rcTextPadding : m_rcTextPadding;
    DWORD color = Opaque(m_dwTextColor) ? m_dwTextColor : m_ListInfo.dwTextColor;
    if (!IsEnabled()) {
        color = m_ListInfo.dwDisabledTextColor;
    }
    DrawText(painter, m_rcItem.marginsRemoved(padding), QString::fromStdU16String(item->GetText()), color,
        m_pManager->GetFont(m_iFont >= 0 ? m_iFont : m_ListInfo.nFont),
        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, m_ListInfo.bShowHtml);
}

CControlUI* CComboUI::FindControlAt(QPoint pt)
{
    // Hit-testing stops at the combo itself, so presses over it never reach its items.
    return IsVisible() && m_rcItem.contains(pt) ? this : nullptr;
}

} // namespace DuiLib
