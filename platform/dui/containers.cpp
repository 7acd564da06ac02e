#include "platform/dui/containers.h"

#include "platform/dui/builder.h"
#include "platform/dui/paint_manager.h"
#include "platform/dui/render.h"

#include <QPainter>

#include <algorithm>

namespace DuiLib {

// --- CContainerUI ---

CContainerUI::~CContainerUI()
{
    for (CControlUI* c : m_items) {
        delete c;
    }
}

LPCTSTR CContainerUI::GetClass() const
{
    return u"Container";
}

CControlUI* CContainerUI::GetItemAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const
{
    auto it = std::find(m_items.begin(), m_items.end(), control);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::Add(CControlUI* control)
{
    return AddAt(control, GetCount());
}

bool CContainerUI::AddAt(CControlUI* control, int index)
{
    if (control == nullptr || index < 0 || index > GetCount()) {
        return false;
    }
    m_items.insert(m_items.begin() + index, control);
    control->SetInternVisible(IsVisible());
    if (m_pManager != nullptr) {
        m_pManager->InitControls(control, this);
    } else {
        control->SetManager(nullptr, this, false);
    }
    NeedUpdate();
    Invalidate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control, bool bDoNotDestroy)
{
    return RemoveAt(GetItemIndex(control), bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool bDoNotDestroy)
{
    CControlUI* control = GetItemAt(index);
    if (control == nullptr) {
        return false;
    }
    m_items.erase(m_items.begin() + index);
    if (bDoNotDestroy) {
        if (m_pManager != nullptr) {
            control->ForEach([this](CControlUI* c) { m_pManager->ReapObjects(c); });
        }
        control->SetManager(nullptr, nullptr, false);
    } else if (m_pManager != nullptr) {
        m_pManager->ReleaseControl(control);
    } else {
        delete control;
    }
    NeedUpdate();
    Invalidate();
    return true;
}

void CContainerUI::RemoveAll()
{
    std::vector<CControlUI*> items;
    items.swap(m_items);
    for (CControlUI* c : items) {
        if (m_pManager != nullptr) {
            m_pManager->ReleaseControl(c);
        } else {
            delete c;
        }
    }
    m_iScrollY = 0;
    m_iScrollRange = 0;
    NeedUpdate();
    Invalidate();
}

void CContainerUI::SetInset(QMargins inset)
{
    m_rcInset = inset;
    NeedUpdate();
    Invalidate();
}

void CContainerUI::SetChildPadding(int padding)
{
    m_iChildPadding = padding;
    NeedUpdate();
}

void CContainerUI::SetScrollPos(int y)
{
    y = std::clamp(y, 0, m_iScrollRange);
    if (y != m_iScrollY) {
        m_iScrollY = y;
        NeedUpdate();
        Invalidate();
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool bInit)
{
    for (CControlUI* c : m_items) {
        c->SetManager(manager, this, bInit);
    }
    CControlUI::SetManager(manager, parent, bInit);
}

void CContainerUI::SetVisible(bool bVisible)
{
    if (m_bVisible == bVisible) {
        return;
    }
    CControlUI::SetVisible(bVisible);
    for (CControlUI* c : m_items) {
        c->SetInternVisible(IsVisible());
    }
}

void CContainerUI::SetInternVisible(bool bVisible)
{
    CControlUI::SetInternVisible(bVisible);
    for (CControlUI* c : m_items) {
        c->SetInternVisible(IsVisible());
    }
}

void CContainerUI::PlaceFloat(CControlUI* control)
{
    QRect pos = control->GetFloatPos();
    QSize size(pos.width(), pos.height());
    if (control->GetFixedWidth() > 0) {
        size.setWidth(control->GetFixedWidth());
    }
    if (control->GetFixedHeight() > 0) {
        size.setHeight(control->GetFixedHeight());
    }
    control->SetPos(QRect(m_rcItem.topLeft() + pos.topLeft(), size), false);
}

int CContainerUI::StackChildren(QRect client, bool vertical)
{
    auto along = [vertical](QSize s) { return vertical ? s.height() : s.width(); };
    auto across = [vertical](QSize s) { return vertical ? s.width() : s.height(); };
    auto before = [vertical](QMargins m) { return vertical ? m.top() : m.left(); };
    auto after = [vertical](QMargins m) { return vertical ? m.bottom() : m.right(); };
    auto crossBefore = [vertical](QMargins m) { return vertical ? m.left() : m.top(); };
    auto crossAfter = [vertical](QMargins m) { return vertical ? m.right() : m.bottom(); };
    const int length = vertical ? client.height() : client.width();
    const int crossLength = vertical ? client.width() : client.height();

    std::vector<CControlUI*> items;
    std::vector<QSize> sizes;
    int fixed = 0;
    int flexible = 0;
    for (CControlUI* c : m_items) {
        if (!c->IsVisible()) {
            continue;
        }
        if (c->IsFloat()) {
            PlaceFloat(c);
            continue;
        }
        QSize size = c->EstimateSize(client.size());
        items.push_back(c);
        sizes.push_back(size);
        fixed += before(c->GetPadding()) + after(c->GetPadding());
        if (along(size) > 0) {
            fixed += along(size);
        } else {
            ++flexible;
        }
    }
    if (items.empty()) {
        return 0;
    }
    fixed += m_iChildPadding * static_cast<int>(items.size() - 1);
    const int rest = std::max(0, length - fixed);
    const int share = flexible > 0 ? rest / flexible : 0;
    int lastShare = flexible > 0 ? rest - share * (flexible - 1) : 0;

    int pos = (vertical ? client.top() - m_iScrollY : client.left());
    const int start = pos;
    int flexSeen = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        CControlUI* c = items[i];
        const QMargins pad = c->GetPadding();
        pos += before(pad);
        int len = along(sizes[i]);
        if (len <= 0) {
            ++flexSeen;
            len = flexSeen == flexible ? lastShare : share;
        }
        int crossLen = across(sizes[i]);
        if (crossLen <= 0) {
            crossLen = std::max(0, crossLength - crossBefore(pad) - crossAfter(pad));
        }
        const int crossPos = (vertical ? client.left() : client.top()) + crossBefore(pad);
        QRect rc = vertical ? QRect(crossPos, pos, crossLen, len) : QRect(pos, crossPos, len, crossLen);
        c->SetPos(rc, false);
        pos += len + after(pad) + m_iChildPadding;
    }
    return pos - m_iChildPadding - start;
}

void CContainerUI::SetPos(QRect rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    const QRect client = ClientRect();
    for (CControlUI* c : m_items) {
        if (!c->IsVisible()) {
            continue;
        }
        if (c->IsFloat()) {
            PlaceFloat(c);
            continue;
        }
        const QMargins pad = c->GetPadding();
        QSize size = c->EstimateSize(client.size());
        int w = size.width() > 0 ? size.width() : client.width() - pad.left() - pad.right();
        int h = size.height() > 0 ? size.height() : client.height() - pad.top() - pad.bottom();
        c->SetPos(QRect(client.left() + pad.left(), client.top() + pad.top(), std::max(0, w), std::max(0, h)), false);
    }
}

void CContainerUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    const QString name = QString::fromStdU16String(pstrName);
    const QString value = QString::fromStdU16String(pstrValue);
    if (name == u"inset") {
        SetInset(ParseMargins(value));
    } else if (name == u"childpadding") {
        SetChildPadding(value.toInt());
    } else if (name == u"mousechild") {
        m_bMouseChildEnabled = ParseBool(value);
    } else if (name == u"vscrollbar") {
        m_bVScrollBar = ParseBool(value);
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CContainerUI::DoPaint(QPainter& painter, const QRect& rcPaint)
{
    if (!m_rcItem.intersects(rcPaint)) {
        return;
    }
    CControlUI::DoPaint(painter, rcPaint);
    if (m_items.empty()) {
        return;
    }
    painter.save();
    painter.setClipRect(m_rcItem, Qt::IntersectClip);
    const QRect area = rcPaint.intersected(m_rcItem);
    for (CControlUI* c : m_items) {
        if (c->IsVisible() && c->GetPos().intersects(area)) {
            c->DoPaint(painter, area);
        }
    }
    PaintScrollBar(painter);
    painter.restore();
}

void CContainerUI::PaintScrollBar(QPainter& painter)
{
    if (!m_bVScrollBar || m_iScrollRange <= 0) {
        return;
    }
    const QRect client = ClientRect();
    const int total = client.height() + m_iScrollRange;
    const int thumb = std::max(12, client.height() * client.height() / total);
    const int y = client.top() + (client.height() - thumb) * m_iScrollY / m_iScrollRange;
    painter.fillRect(QRect(client.left() + client.width() - 4, y, 4, thumb), QColor(0x90, 0x90, 0x90, 0xC0));
}

void CContainerUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_SCROLLWHEEL && m_bVScrollBar && m_iScrollRange > 0) {
        // wParam carries the wheel's angle (120 a notch); a notch scrolls 30 pixels.
        SetScrollPos(m_iScrollY - static_cast<int>(static_cast<intptr_t>(event.wParam)) / 4);
        return;
    }
    CControlUI::DoEvent(event);
}

CControlUI* CContainerUI::FindControlAt(QPoint pt)
{
    if (!IsVisible() || !m_rcItem.contains(pt)) {
        return nullptr;
    }
    if (m_bMouseChildEnabled) {
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            if (CControlUI* found = (*it)->FindControlAt(pt)) {
                return found;
            }
        }
    }
    return this;
}

void CContainerUI::ForEach(const std::function<void(CControlUI*)>& visit)
{
    visit(this);
    for (CControlUI* c : m_items) {
        c->ForEach(visit);
    }
}

// --- Layouts ---

LPCTSTR CVerticalLayoutUI::GetClass() const
{
    return u"VerticalLayout";
}

void CVerticalLayoutUI::SetPos(QRect rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    const QRect client = ClientRect();
    const int used = StackChildren(client, true);
    const int range = m_bVScrollBar ? std::max(0, used - client.height()) : 0;
    if (range != m_iScrollRange) {
        m_iScrollRange = range;
        if (m_iScrollY > range) {
            m_iScrollY = range;
            StackChildren(client, true);
        }
    }
}

LPCTSTR CHorizontalLayoutUI::GetClass() const
{
    return u"HorizontalLayout";
}

void CHorizontalLayoutUI::SetPos(QRect rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    StackChildren(ClientRect(), false);
}

// --- CTabLayoutUI ---

LPCTSTR CTabLayoutUI::GetClass() const
{
    return u"TabLayout";
}

bool CTabLayoutUI::Add(CControlUI* control)
{
    return AddAt(control, GetCount());
}

bool CTabLayoutUI::AddAt(CControlUI* control, int index)
{
    if (!CContainerUI::AddAt(control, index)) {
        return false;
    }
    if (index <= m_iCurSel && GetCount() > 1) {
        ++m_iCurSel;
    }
    control->SetVisible(GetItemIndex(control) == m_iCurSel);
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool bDoNotDestroy)
{
    int index = GetItemIndex(control);
    if (!CContainerUI::Remove(control, bDoNotDestroy)) {
        return false;
    }
    if (index < m_iCurSel || (index == m_iCurSel && m_iCurSel >= GetCount())) {
        m_iCurSel = std::max(0, m_iCurSel - 1);
    }
    if (CControlUI* c = GetItemAt(m_iCurSel)) {
        c->SetVisible(true);
    }
    return true;
}

void CTabLayoutUI::RemoveAll()
{
    m_iCurSel = 0;
    CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index)
{
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    if (index == m_iCurSel) {
        return true;
    }
    m_iCurSel = index;
    for (int i = 0; i < GetCount(); ++i) {
        m_items[static_cast<size_t>(i)]->SetVisible(i == index);
    }
    NeedUpdate();
    Invalidate();
    return true;
}

void CTabLayoutUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    if (pstrName == u"selectedid") {
        int index = QString::fromStdU16String(pstrValue).toInt();
        if (GetCount() == 0) {
            m_iCurSel = index;
        } else {
            SelectItem(index);
        }
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

// --- CChildLayoutUI ---

LPCTSTR CChildLayoutUI::GetClass() const
{
    return u"ChildLayout";
}

void CChildLayoutUI::DoInit()
{
    if (!m_sXmlFile.isEmpty()) {
        BuildChild(m_sXmlFile.toStdU16String(), nullptr);
    }
}

void CChildLayoutUI::SetAttribute(const CDuiString& pstrName, const CDuiString& pstrValue)
{
    if (pstrName == u"xmlfile") {
        SetChildLayoutXML(pstrValue);
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

void CChildLayoutUI::BuildChild(const CDuiString& file, IDialogBuilderCallback* callback)
{
    CDialogBuilder builder;
    CControlUI* root = builder.Create(file, callback, m_pManager, this);
    if (root != nullptr) {
        Add(root);
    } else {
        RemoveAll();
    }
}

} // namespace DuiLib
