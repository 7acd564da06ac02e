// Containers: a plain container (every child fills it), the vertical and
// horizontal layouts, the tab layout (one visible child) and the child layout
// (a container whose content comes from another layout file).
//
// Layout rule of the vertical layout (the horizontal one swaps the axes):
// the container's rectangle less its inset is the client area. Visible,
// non-floating children are stacked from the top: each takes its padding's
// top before and its padding's bottom after, and "childpadding" lies between
// two children. A child with a fixed height gets it; the height left over is
// shared equally by the children without one (the last takes the rounding
// rest). Across, a child starts at the client's left plus its padding's left
// and takes its fixed width, or the client width less its left and right
// padding. Floating children are placed by their "pos" relative to the
// container's top-left and take no part in the stacking.
#pragma once

#include "platform/dui/control.h"

#include <vector>

namespace DuiLib {

class IDialogBuilderCallback;

class CContainerUI : public CControlUI {
public:
    CContainerUI() = default;
    ~CContainerUI() override;

    LPCTSTR GetClass() const override;

    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    virtual bool Remove(CControlUI* control, bool bDoNotDestroy = false);
    virtual bool RemoveAt(int index, bool bDoNotDestroy = false);
    virtual void RemoveAll();

    QMargins GetInset() const { return m_rcInset; }
    void SetInset(QMargins inset);
    int GetChildPadding() const { return m_iChildPadding; }
    void SetChildPadding(int padding);
    // Vertical scrolling of the content (lists); offset in pixels.
    int GetScrollPos() const { return m_iScrollY; }
    void SetScrollPos(int y);
    int GetScrollRange() const { return m_iScrollRange; }

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool bInit = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetPos(QRect rc, bool bNeedInvalidate = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoPaint(QPainter& painter, const QRect& rcPaint) override;
    void DoEvent(TEventUI& event) override;
    CControlUI* FindControlAt(QPoint pt) override;
    void ForEach(const std::function<void(CControlUI*)>& visit) override;

protected:
    QRect ClientRect() const { return m_rcItem.marginsRemoved(m_rcInset); }
    void PlaceFloat(CControlUI* control);
    // Stacks the visible, non-floating children along one axis (the rule
    // above) and returns the length they take in all.
    int StackChildren(QRect client, bool vertical);
    void PaintScrollBar(QPainter& painter);

    std::vector<CControlUI*> m_items;
    QMargins m_rcInset;
    int m_iChildPadding = 0;
    bool m_bMouseChildEnabled = true;
    bool m_bVScrollBar = false;
    int m_iScrollY = 0;
    int m_iScrollRange = 0;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void SetPos(QRect rc, bool bNeedInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void SetPos(QRect rc, bool bNeedInvalidate = true) override;
};

// Shows exactly one of its children (the selected item), which fills the
// client area.
class CTabLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const { return m_iCurSel; }
    // Selects item index; false when there is no such item.
    virtual bool SelectItem(int index);
    bool SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

protected:
    int m_iCurSel = 0;
};

// A container whose content is built from another layout file ("xmlfile")
// when the control is initialised. The toolkit's own version builds without
// a control factory; subclasses may pass one to BuildChild.
class CChildLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void DoInit() override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    CDuiString GetChildLayoutXML() const { return m_sXmlFile.toStdU16String(); }
    void SetChildLayoutXML(const CDuiString& file) { m_sXmlFile = QString::fromStdU16String(file); }

protected:
    // Builds file into this container with callback; with no result the
    // container is emptied.
    void BuildChild(const CDuiString& file, IDialogBuilderCallback* callback);

    QString m_sXmlFile;
};

} // namespace DuiLib
