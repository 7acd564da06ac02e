// Lists of text items: the list box and the combo box share the item
// handling (CListOwnerUI): items are CListLabelElementUI, one may be
// selected, and a change of selection raises "itemselect" (wParam the new
// index, lParam the old one).
#pragma once

#include "platform/dui/containers.h"
#include "platform/dui/controls.h"
#include "platform/dui/render.h"

namespace DuiLib {

class CListOwnerUI;

// How the owner draws its items.
struct TListInfoUI {
    int nFont = -1;
    unsigned uTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    QMargins rcTextPadding;
    DWORD dwTextColor = 0xFF000000;
    DWORD dwBkColor = 0;
    DWORD dwSelectedTextColor = 0xFF000000;
    DWORD dwSelectedBkColor = 0xFFC1E3FF;
    DWORD dwHotTextColor = 0xFF000000;
    DWORD dwHotBkColor = 0xFFE9F5FF;
    DWORD dwDisabledTextColor = 0xFFCCCCCC;
    DWORD dwLineColor = 0;
    int nLineHeight = 0;
    bool bShowHtml = false;
};

class CListLabelElementUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    CListOwnerUI* GetOwner() const { return m_pOwner; }
    void SetOwner(CListOwnerUI* owner) { m_pOwner = owner; }
    int GetIndex() const;
    bool IsSelected() const { return m_bSelected; }
    // Marks the item; the owner's selection is changed by its SelectItem.
    void Select(bool bSelect = true);
    QSize EstimateSize(QSize available) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(QPainter& painter, const QRect& rcPaint) override;
    // Draws the item into rc (the combo's drop-down reuses it).
    void DrawItem(QPainter& painter, QRect rc, bool hot);

protected:
    CListOwnerUI* m_pOwner = nullptr;
    bool m_bSelected = false;
    bool m_bHot = false;
};

class CListOwnerUI : public CVerticalLayoutUI {
public:
    TListInfoUI* GetListInfo() { return &m_ListInfo; }
    int GetCurSel() const { return m_iCurSel; }
    // Selects item index (-1 clears); raises "itemselect" when the selection
    // changes and bTriggerEvent. With bTakeFocus the control takes the focus.
    virtual bool SelectItem(int index, bool bTakeFocus = false, bool bTriggerEvent = true);
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool bDoNotDestroy = false) override;
    bool RemoveAt(int index, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    int ItemHeight(CControlUI* item) const;

protected:
    TListInfoUI m_ListInfo;
    int m_iCurSel = -1;
};

class CListUI : public CListOwnerUI {
public:
    LPCTSTR GetClass() const override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
};

// The closed combo shows the selected item's text ("textpadding") over its
// state images; a click opens the drop-down list of its items.
class CComboUI : public CListOwnerUI {
public:
    ~CComboUI() override;
    LPCTSTR GetClass() const override;
    CDuiString GetText() const override;
    void SetPos(QRect rc, bool bNeedInvalidate = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    bool Activate() override;
    // Space and Return open or close the list; Up and Down choose the
    // item before or after the selected one.
    bool DoKeyDown(int key) override;
    void DoPaint(QPainter& painter, const QRect& rcPaint) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;
    CControlUI* FindControlAt(QPoint pt) override;
    // The open drop-down, or nullptr.
    QWidget* GetDropBox() const;
    void CloseDropBox();

protected:
    bool IsTabStopByDefault() const override { return true; }

    QString m_sNormalImage;
    QString m_sHotImage;
    QString m_sPushedImage;
    QString m_sDisabledImage;
    QMargins m_rcTextPadding;
    QSize m_szDropBox;
    DWORD m_dwTextColor = 0;
    int m_iFont = -1;
    bool m_bHot = false;
    QPointer<QWidget> m_pDropBox;
};

} // namespace DuiLib
