/*
 * Implements the concrete controls on top of CControlUI: labels and text, buttons with hot, pushed
 * and focused states, options and check boxes with groups, an edit field backed by a QLineEdit, a
 * progress bar, a web browser and a host for foreign widgets. Each SetAttribute handles its own
 * names and passes the rest to its base class, so a name is resolved from the most derived class
 * upward. Painting overrides PaintStatusImage and PaintText and picks an image or colour by state,
 * falling back when the preferred one is not drawn. The edit control creates its QLineEdit when it
 * joins a manager that has a paint widget, deletes it on detach, and pushes its settings to it
 * through ApplyToEdit.
 */
#include "platform/dui/controls.h"

#include "platform/dui/paint_manager.h"
#include "platform/dui/render.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>

namespace DuiLib {

namespace {

QString Q(const CDuiString& s)
{
    return QString::fromStdU16String(s);
}

// Alignment values of "align" and "valign".
unsigned ApplyAlign(unsigned style, const QString& value)
{
    // Matching is by substring, so a value can name both axes, as in "right bottom". Later tests
    // win within an axis: "left right" ends right-aligned.
    if (value.contains(u"left")) {
        style &= ~(DT_CENTER | DT_RIGHT);
    }
    if (value.contains(u"center")) {
        style = (style & ~DT_RIGHT) | DT_CENTER;
    }
    if (value.contains(u"right")) {
        style = (style & ~DT_CENTER) | DT_RIGHT;
    }
    if (value.contains(u"top")) {
        style &= ~(DT_VCENTER | DT_BOTTOM);
    }
    if (value.contains(u"vcenter")) {
        style = (style & ~DT_BOTTOM) | DT_VCENTER;
    }
    if (value.contains(u"bottom")) {
        style = (style & ~DT_VCENTER) | DT_BOTTOM;
    }
    return style;
}

bool Opaque(DWORD color)
{
    // The top byte is alpha; zero means fully transparent and the colour is treated as unset.
    return (color >> 24) != 0;
}

} // namespace

// --- CLabelUI ---

CLabelUI::CLabelUI()
    : m_uTextStyle(DT_LEFT | DT_VCENTER | DT_SINGLELINE)
{
}

LPCTSTR CLabelUI::GetClass() const
{
    return u"Label";
}

void CLabelUI::SetTextColor(DWORD color)
{
    m_dwTextColor = color;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD color)
{
    m_dwDisabledTextColor = color;
    Invalidate();
}

void CLabelUI::SetFont(int index)
{
    m_iFont = index;
    Invalidate();
}

void CLabelUI::SetTextPadding(QMargins padding)
{
    m_rcTextPadding = padding;
    Invalidate();
}

void CLabelUI::SetShowHtml(bool show)
{
    m_bShowHtml = show;
    Invalidate();
}

void CLabelUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    const QString name = Q(pstrName);
    const QString value = Q(pstrValue);
    if (name == u"align" || name == u"valign") {
        // Both names go through the same parser, so either one accepts horizontal and vertical
        // words.
        m_uTextStyle = ApplyAlign(m_uTextStyle, value);
        Invalidate();
    } else if (name == u"endellipsis") {
        // This flag and the word-break flag change only the style and do not repaint.
        m_uTextStyle = ParseBool(value) ? (m_uTextStyle | DT_END_ELLIPSIS) : (m_uTextStyle & ~DT_END_ELLIPSIS);
    } else if (name == u"wordbreak" || name == u"multiline") {
        // Word break and single line are kept mutually exclusive: turning one on turns the other
        // off.
        m_uTextStyle = ParseBool(value) ? ((m_uTextStyle | DT_WORDBREAK) & ~DT_SINGLELINE)
                                        : ((m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE);
    } else if (name == u"textcolor") {
        SetTextColor(ParseColor(value));
    } else if (name == u"disabledtextcolor") {
        SetDisabledTextColor(ParseColor(value));
    } else if (name == u"font") {
        SetFont(value.toInt());
    } else if (name == u"textpadding") {
        SetTextPadding(ParseMargins(value));
    } else if (name == u"showhtml") {
        SetShowHtml(ParseBool(value));
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CLabelUI::PaintTextWith(QPainter& painter, DWORD color)
{
    // There is nothing to draw without text, and no fonts or default colours without a manager.
    if (m_sText.isEmpty() || m_pManager == nullptr) {
        return;
    }
    if (!IsEnabled()) {
        // A disabled control ignores the requested colour. It uses its own disabled colour if that
        // is opaque, otherwise the manager's default.
        color = Opaque(m_dwDisabledTextColor) ? m_dwDisabledTextColor : m_pManager->GetDefaultDisabledColor();
    } else if (!Opaque(color)) {
        // A transparent request, such as an unset state colour, falls back to the label's text
        // colour and then to the manager's default font colour.
        color = Opaque(m_dwTextColor) ? m_dwTextColor : m_pManager->GetDefaultFontColor();
    }
    // Text is laid out inside the item rectangle less the text padding.
    DrawText(painter, m_rcItem.marginsRemoved(m_rcTextPadding), m_sText, color, m_pManager->GetFont(m_iFont),
        m_uTextStyle, m_bShowHtml);
}

void CLabelUI::PaintText(QPainter& painter)
{
    PaintTextWith(painter, m_dwTextColor);
}

// --- CTextUI ---

CTextUI::CTextUI()
{
    // Unlike a label, text starts top-left and wraps over several lines.
    m_uTextStyle = DT_LEFT | DT_TOP | DT_WORDBREAK;
}

LPCTSTR CTextUI::GetClass() const
{
    return u"Text";
}

// --- CButtonUI ---

LPCTSTR CButtonUI::GetClass() const
{
    return u"Button";
}

void CButtonUI::SetNormalImage(const CDuiString& image)
{
    m_sNormalImage = Q(image);
    Invalidate();
}

void CButtonUI::SetHotImage(const CDuiString& image)
{
    m_sHotImage = Q(image);
    Invalidate();
}

void CButtonUI::SetPushedImage(const CDuiString& image)
{
    m_sPushedImage = Q(image);
    Invalidate();
}

void CButtonUI::SetDisabledImage(const CDuiString& image)
{
    m_sDisabledImage = Q(image);
    Invalidate();
}

void CButtonUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    const QString name = Q(pstrName);
    const QString value = Q(pstrValue);
    if (name == u"normalimage") {
        SetNormalImage(pstrValue);
    } else if (name == u"hotimage") {
        SetHotImage(pstrValue);
    } else if (name == u"pushedimage") {
        SetPushedImage(pstrValue);
    } else if (name == u"focusedimage") {
        // The focused image and the state text colours are stored without a repaint; they show at
        // the next paint.
        m_sFocusedImage = value;
    } else if (name == u"disabledimage") {
        SetDisabledImage(pstrValue);
    } else if (name == u"hottextcolor") {
        m_dwHotTextColor = ParseColor(value);
    } else if (name == u"pushedtextcolor") {
        m_dwPushedTextColor = ParseColor(value);
    } else if (name == u"focusedtextcolor") {
        m_dwFocusedTextColor = ParseColor(value);
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

void CButtonUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        // Hot tracking follows mouse enter and leave and only affects painting.
        m_bHot = true;
        Invalidate();
        break;
    case UIEVENT_MOUSELEAVE:
        m_bHot = false;
        Invalidate();
        break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        // A disabled button never enters the pushed state, so it can never click.
        if (IsEnabled()) {
            m_bPushed = true;
            Invalidate();
        }
        break;
    case UIEVENT_MOUSEMOVE:
        // Mouse moves are swallowed here and do not reach the base handlers.
        break;
    case UIEVENT_BUTTONUP:
        if (m_bPushed) {
            m_bPushed = false;
            Invalidate();
            // The click fires only if the button was pushed and is released inside its rectangle;
            // releasing outside cancels it.
            if (m_rcItem.contains(event.ptMouse)) {
                Activate();
            }
        }
        break;
    default:
        // Focus, timer and wheel events still reach the label and base handling.
        CLabelUI::DoEvent(event);
        break;
    }
}

bool CButtonUI::Activate()
{
    // Hidden or disabled buttons raise no "click".
    if (!CControlUI::Activate()) {
        return false;
    }
    Notify(u"click");
    return true;
}

bool CButtonUI::DoKeyDown(int key)
{
    // Other keys return false, so the caller can handle them.
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        return false;
    }
    Activate();
    return true;
}

void CButtonUI::PaintStatusImage(QPainter& painter)
{
    // Images are tried in priority order: disabled, pushed, hot, focused, normal. A state whose
    // image is not drawn falls through, so a pushed button with only a hot image shows the hot
    // image.
    if (!IsEnabled() && DrawImage(painter, m_sDisabledImage)) {
        return;
    }
    if (m_bPushed && DrawImage(painter, m_sPushedImage)) {
        return;
    }
    if ((m_bHot || m_bPushed) && DrawImage(painter, m_sHotImage)) {
        return;
    }
    if (m_bFocused && DrawImage(painter, m_sFocusedImage)) {
        return;
    }
    DrawImage(painter, m_sNormalImage);
}

void CButtonUI::PaintText(QPainter& painter)
{
    DWORD color = m_dwTextColor;
    // Text colours follow the same state order, and only opaque ones count. A disabled button's
    // colour is replaced inside PaintTextWith.
    if (m_bPushed && Opaque(m_dwPushedTextColor)) {
        color = m_dwPushedTextColor;
    } else if ((m_bHot || m_bPushed) && Opaque(m_dwHotTextColor)) {
        color = m_dwHotTextColor;
    } else if (m_bFocused && Opaque(m_dwFocusedTextColor)) {
        color = m_dwFocusedTextColor;
    }
    PaintTextWith(painter, color);
}

// --- COptionUI ---

LPCTSTR COptionUI::GetClass() const
{
    return u"Option";
}

void COptionUI::SetGroup(const CDuiString& group)
{
    // The control leaves its old group before joining the new one; an empty name means no group.
    // While detached, only the name is stored, and SetManager registers it later.
    if (m_pManager != nullptr && !m_sGroupName.isEmpty()) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
    m_sGroupName = Q(group);
    if (m_pManager != nullptr && !m_sGroupName.isEmpty()) {
        m_pManager->AddOptionGroup(m_sGroupName, this);
    }
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool bInit)
{
    CButtonUI::SetManager(manager, parent, bInit);
    // Group membership is added only on an initialising attach, matching when Init runs.
    if (bInit && manager != nullptr && !m_sGroupName.isEmpty()) {
        manager->AddOptionGroup(m_sGroupName, this);
    }
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent)
{
    // Re-selecting the current state returns early, so no notification is raised.
    if (m_bSelected == bSelected) {
        return;
    }
    m_bSelected = bSelected;
    if (bSelected && m_pManager != nullptr && !m_sGroupName.isEmpty()) {
        // Copy: a handler of the partner's notification may change the group.
        if (const auto* group = m_pManager->GetOptionGroup(m_sGroupName)) {
            const std::vector<CControlUI*> others = *group;
            for (CControlUI* other : others) {
                if (other != this) {
                    // Selecting deselects every other member of the group first, each raising its
                    // own notification when bTriggerEvent is set, before this one's. Members are
                    // assumed to be options because only options join groups.
                    static_cast<COptionUI*>(other)->Selected(false, bTriggerEvent);
                }
            }
        }
    }
    Invalidate();
    if (bTriggerEvent) {
        Notify(u"selectchanged");
    }
}

void COptionUI::SetSelectedImage(const CDuiString& image)
{
    m_sSelectedImage = Q(image);
    Invalidate();
}

bool COptionUI::Activate()
{
    if (!CButtonUI::Activate()) {
        return false;
    }
    // A grouped option behaves like a radio button and only selects; clicking one already selected
    // changes nothing beyond the "click". An ungrouped option toggles.
    if (!m_sGroupName.isEmpty()) {
        Selected(true);
    } else {
        Selected(!m_bSelected);
    }
    return true;
}

void COptionUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    const QString name = Q(pstrName);
    const QString value = Q(pstrValue);
    if (name == u"group") {
        SetGroup(pstrValue);
    } else if (name == u"selected") {
        // During parsing before attachment, no notification is raised because there is no manager
        // to deliver it.
        Selected(ParseBool(value), m_pManager != nullptr);
    } else if (name == u"selectedimage") {
        SetSelectedImage(pstrValue);
    } else if (name == u"selectedhotimage") {
        m_sSelectedHotImage = value;
    } else if (name == u"selectedtextcolor") {
        m_dwSelectedTextColor = ParseColor(value);
    } else if (name == u"selectedbkcolor") {
        m_dwSelectedBkColor = ParseColor(value);
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void COptionUI::PaintStatusImage(QPainter& painter)
{
    if (m_bSelected) {
        // The selected background is filled under the images. If neither selected image is drawn,
        // the button state images are drawn over that fill.
        if (Opaque(m_dwSelectedBkColor)) {
            painter.fillRect(m_rcItem, ToQColor(m_dwSelectedBkColor));
        }
        if (m_bHot && DrawImage(painter, m_sSelectedHotImage)) {
            return;
        }
        if (DrawImage(painter, m_sSelectedImage)) {
            return;
        }
    }
    CButtonUI::PaintStatusImage(painter);
}

void COptionUI::PaintText(QPainter& painter)
{
    // A transparent selected text colour falls back to the button's state colours.
    if (m_bSelected && Opaque(m_dwSelectedTextColor)) {
        PaintTextWith(painter, m_dwSelectedTextColor);
    } else {
        CButtonUI::PaintText(painter);
    }
}

LPCTSTR CCheckBoxUI::GetClass() const
{
    return u"CheckBox";
}

// --- CEditUI ---

namespace {

// Mirrors the native field's focus into the paint manager.
class EditWatcher : public QObject {
public:
    // The edit is passed as parent, so the watcher is deleted together with the field.
    EditWatcher(CEditUI* owner, QObject* parent)
        : QObject(parent)
        , owner_(owner)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CPaintManagerUI* pm = owner_->GetManager();
        if (pm != nullptr) {
            if (event->type() == QEvent::KeyPress) {
                // Tab leaves the field for the window's next control, not
                // for the next native widget.
                if (pm->HandleTabKey(*static_cast<QKeyEvent*>(event))) {
                    return true;
                }
            } else if (event->type() == QEvent::FocusIn) {
                // Clicking into the field makes the owner the manager's focused control.
                pm->SetFocus(owner_);
            } else if (event->type() == QEvent::FocusOut
                && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && pm->GetFocus() == owner_) {
                pm->SetFocus(nullptr);
            }
        }
        // The base filter lets the event through, so the field still sees every event.
        return QObject::eventFilter(watched, event);
    }

private:
    CEditUI* owner_;
};

} // namespace

CEditUI::CEditUI()
{
    m_uTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
}

CEditUI::~CEditUI()
{
    // The watcher is a child of the field and is deleted before it.
    delete m_watcher.data();
    delete m_edit.data();
}

LPCTSTR CEditUI::GetClass() const
{
    return u"Edit";
}

CDuiString CEditUI::GetText() const
{
    // While the native field exists, its live contents are the text.
    return m_edit ? m_edit->text().toStdU16String() : m_sText.toStdU16String();
}

void CEditUI::SetText(const CDuiString& text)
{
    // Text is stored and the control repaints even when the text is unchanged. setText is skipped
    // when the field already matches. QLineEdit::setText does not emit textEdited, so setting text
    // here raises no "textchanged".
    m_sText = Q(text);
    if (m_edit && m_edit->text() != m_sText) {
        m_edit->setText(m_sText);
    }
    Invalidate();
}

void CEditUI::SetPasswordMode(bool bPassword)
{
    m_bPassword = bPassword;
    // Before attachment ApplyToEdit does nothing; the stored settings are applied when the field
    // is created.
    ApplyToEdit();
}

void CEditUI::SetMaxChar(int max)
{
    m_iMaxChar = max;
    ApplyToEdit();
}

void CEditUI::SetReadOnly(bool bReadOnly)
{
    m_bReadOnly = bReadOnly;
    ApplyToEdit();
}

void CEditUI::SetTipValue(const CDuiString& tip)
{
    m_sTipValue = Q(tip);
    ApplyToEdit();
}

void CEditUI::SetFocus()
{
    CControlUI::SetFocus();
    // The manager's focus is set first; native focus follows only for a visible, enabled field,
    // and its FocusIn sets the manager's focus to this control again.
    if (m_edit && IsVisible() && IsEnabled()) {
        m_edit->setFocus(Qt::OtherFocusReason);
    }
}

void CEditUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool bInit)
{
    CLabelUI::SetManager(manager, parent, bInit);
    if (manager == nullptr && m_edit) {
        // Leaving the window: the native field goes with it.
        m_sText = m_edit->text();
        delete m_watcher.data();
        delete m_edit.data();
        return;
    }
    if (manager != nullptr && manager->GetPaintWidget() != nullptr && !m_edit) {
        auto* edit = new QLineEdit(manager->GetPaintWidget());
        // With no frame and no filled background, the control's own background and border show
        // through the field.
        edit->setFrame(false);
        edit->setAutoFillBackground(false);
        edit->setText(m_sText);
        m_edit = edit;
        auto* watcher = new EditWatcher(this, edit);
        edit->installEventFilter(watcher);
        m_watcher = watcher;
        // The watcher is the connection context, so these lambdas, which capture this, are
        // disconnected once the watcher is deleted. textEdited fires only for user edits.
        QObject::connect(edit, &QLineEdit::textEdited, watcher, [this] {
            m_sText = m_edit->text();
            Notify(u"textchanged");
        });
        QObject::connect(edit, &QLineEdit::returnPressed, watcher, [this] { Notify(u"return"); });
        ApplyToEdit();
    }
}

void CEditUI::ApplyToEdit()
{
    if (!m_edit) {
        return;
    }
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    // When detached and without a text colour of its own, the field uses opaque black.
    DWORD color = Opaque(m_dwTextColor) ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000);
    palette.setColor(QPalette::Text, ToQColor(color));
    palette.setColor(QPalette::PlaceholderText, ToQColor(m_dwTipValueColor));
    m_edit->setPalette(palette);
    if (m_pManager != nullptr) {
        m_edit->setFont(m_pManager->GetFont(m_iFont));
    }
    m_edit->setEchoMode(m_bPassword ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setMaxLength(m_iMaxChar);
    m_edit->setReadOnly(m_bReadOnly);
    m_edit->setPlaceholderText(m_sTipValue);
    // Vertical centring is fixed; only the horizontal alignment follows the text style.
    m_edit->setAlignment((m_uTextStyle & DT_CENTER) ? Qt::AlignHCenter | Qt::AlignVCenter
            : (m_uTextStyle & DT_RIGHT)             ? Qt::AlignRight | Qt::AlignVCenter
                                                    : Qt::AlignLeft | Qt::AlignVCenter);
    m_edit->setEnabled(IsEnabled());
    // Before layout the rectangle is empty, so the field stays hidden until SetPos gives it room.
    m_edit->setVisible(IsVisible() && !m_rcItem.isEmpty());
}

void CEditUI::SetPos(QRect rc, bool bNeedInvalidate)
{
    CLabelUI::SetPos(rc, bNeedInvalidate);
    if (m_edit) {
        // The field sits inside the text padding and the border. An item at (0,0) sized 100x30,
        // with padding 4 and border 1, gives (5,5) sized 90x20.
        QRect inner = m_rcItem.marginsRemoved(m_rcTextPadding).marginsRemoved(m_rcBorderSize);
        m_edit->setGeometry(inner);
        m_edit->setVisible(IsVisible() && !inner.isEmpty());
    }
}

void CEditUI::SetVisible(bool bVisible)
{
    CLabelUI::SetVisible(bVisible);
    if (m_edit) {
        // The field must be hidden with the control, because it is a separate widget that the
        // control's painting does not cover.
        m_edit->setVisible(IsVisible() && !m_rcItem.isEmpty());
    }
}

void CEditUI::SetInternVisible(bool bVisible)
{
    CLabelUI::SetInternVisible(bVisible);
    if (m_edit) {
        m_edit->setVisible(IsVisible() && !m_rcItem.isEmpty());
    }
}

void CEditUI::SetEnabled(bool bEnable)
{
    CLabelUI::SetEnabled(bEnable);
    if (m_edit) {
        m_edit->setEnabled(bEnable);
    }
}

void CEditUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    const QString name = Q(pstrName);
    const QString value = Q(pstrValue);
    if (name == u"password") {
        SetPasswordMode(ParseBool(value));
    } else if (name == u"maxchar") {
        SetMaxChar(value.toInt());
    } else if (name == u"readonly") {
        SetReadOnly(ParseBool(value));
    } else if (name == u"tipvalue") {
        SetTipValue(pstrValue);
    } else if (name == u"tipvaluecolor") {
        m_dwTipValueColor = ParseColor(value);
        ApplyToEdit();
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
        // Any inherited attribute, such as the text colour, font or align, may change how the
        // field looks, so the field is re-synced after every such attribute.
        ApplyToEdit();
    }
}

void CEditUI::PaintText(QPainter& painter)
{
    // The native field draws the text; without one (no window) draw it here.
    if (!m_edit) {
        // The label draws the text only when there is no native field.
        CLabelUI::PaintText(painter);
    }
}

// --- CProgressUI ---

LPCTSTR CProgressUI::GetClass() const
{
    return u"Progress";
}

void CProgressUI::SetMinValue(int value)
{
    // Limits and value are not validated here; PaintStatusImage clamps them when drawing.
    m_nMin = value;
    Invalidate();
}

void CProgressUI::SetMaxValue(int value)
{
    m_nMax = value;
    Invalidate();
}

void CProgressUI::SetValue(int value)
{
    m_nValue = value;
    Invalidate();
}

void CProgressUI::SetForeImage(const CDuiString& image)
{
    m_sForeImage = Q(image);
    Invalidate();
}

void CProgressUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    const QString name = Q(pstrName);
    const QString value = Q(pstrValue);
    if (name == u"foreimage" || name == u"fgimage") {
        SetForeImage(pstrValue);
    } else if (name == u"min") {
        SetMinValue(value.toInt());
    } else if (name == u"max") {
        SetMaxValue(value.toInt());
    } else if (name == u"value") {
        SetValue(value.toInt());
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

void CProgressUI::PaintStatusImage(QPainter& painter)
{
    // An empty or inverted range, or no image, draws no foreground.
    if (m_nMax <= m_nMin || m_sForeImage.isEmpty()) {
        return;
    }
    const int value = std::clamp(m_nValue, m_nMin, m_nMax);
    // The multiplication is done in 64 bits to avoid overflow. With width 200, range 0 to 100 and
    // value 30, the bar is 60 wide; a value of 150 is clamped to 100 and gives 200.
    const int width = static_cast<int>(static_cast<int64_t>(m_rcItem.width()) * (value - m_nMin) / (m_nMax - m_nMin));
    painter.save();
    painter.setClipRect(QRect(m_rcItem.x(), m_rcItem.y(), width, m_rcItem.height()), Qt::IntersectClip);
    // The image is laid out over the whole rectangle and clipped, so progress reveals it rather
    // than scaling it.
    DrawImage(painter, m_sForeImage);
    painter.restore();
}

// --- CWebBrowserUI ---

LPCTSTR CWebBrowserUI::GetClass() const
{
    return u"WebBrowser";
}

void CWebBrowserUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    if (pstrName == u"homepage") {
        // Navigation starts as soon as the attribute is parsed.
        Navigate2(pstrValue);
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

// --- CNativeWindowUI ---

LPCTSTR CNativeWindowUI::GetClass() const
{
    return u"NativeWindow";
}

bool CNativeWindowUI::Attach(QWidget* widget)
{
    if (widget == nullptr) {
        return false;
    }
    // The widget is not reparented or positioned here. A previously hosted widget is only
    // forgotten, not deleted.
    m_hosted = widget;
    m_hosted->setVisible(IsVisible());
    return true;
}

QWidget* CNativeWindowUI::Detach()
{
    // The caller takes back the widget; the control no longer changes its visibility.
    QWidget* widget = m_hosted.data();
    m_hosted = nullptr;
    return widget;
}

QWidget* CNativeWindowUI::CreateChildWindow(CPaintManagerUI* manager, const CDuiString& title, QRect rc)
{
    if (manager == nullptr || manager->GetPaintWidget() == nullptr) {
        return nullptr;
    }
    // The new widget is a shown child of the paint widget but is not hosted; pass it to Attach for
    // that. Without a paint widget this returns nullptr.
    auto* widget = new QWidget(manager->GetPaintWidget());
    widget->setWindowTitle(Q(title));
    widget->setGeometry(rc);
    widget->show();
    return widget;
}

void CNativeWindowUI::SetVisible(bool bVisible)
{
    CControlUI::SetVisible(bVisible);
    if (m_hosted) {
        // The hosted widget follows the control's effective visibility.
        m_hosted->setVisible(IsVisible());
    }
}

void CNativeWindowUI::SetInternVisible(bool bVisible)
{
    CControlUI::SetInternVisible(bVisible);
    if (m_hosted) {
        m_hosted->setVisible(IsVisible());
    }
}

} // namespace DuiLib
