// CControlUI: the base of every element of a layout. A control has a
// rectangle set by its container's layout, paints itself in layers
// (background colour, background image, state images, text, border), takes
// events from its paint manager and raises notifications through it.
//
// Controls live on the user-interface thread only. The layout tree owns its
// controls: a container deletes its children.
#pragma once

#include "platform/dui/ui_types.h"

#include <QMargins>
#include <QString>

#include <functional>

class QPainter;

namespace DuiLib {

class CPaintManagerUI;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual LPCTSTR GetClass() const;

    CDuiString GetName() const { return m_sName.toStdU16String(); }
    void SetName(const CDuiString& name);
    const QString& Name() const { return m_sName; }

    CPaintManagerUI* GetManager() const { return m_pManager; }
    CControlUI* GetParent() const { return m_pParent; }
    // Attaches the control (and, for containers, its children) to a paint
    // manager; with bInit the control is registered and initialised.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool bInit = true);

    virtual CDuiString GetText() const { return m_sText.toStdU16String(); }
    virtual void SetText(const CDuiString& text);

    DWORD GetBkColor() const { return m_dwBackColor; }
    void SetBkColor(DWORD color);
    CDuiString GetBkImage() const { return m_sBkImage.toStdU16String(); }
    void SetBkImage(const CDuiString& image);
    DWORD GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(DWORD color);
    void SetFocusBorderColor(DWORD color);
    void SetBorderSize(int size);
    void SetBorderSize(QMargins sizes);
    void SetBorderRound(QSize round);

    const QRect& GetPos() const { return m_rcItem; }
    // Sets the control's rectangle in window coordinates; containers lay
    // out their children inside it.
    virtual void SetPos(QRect rc, bool bNeedInvalidate = true);
    int GetX() const { return m_rcItem.x(); }
    int GetY() const { return m_rcItem.y(); }
    int GetWidth() const { return m_rcItem.width(); }
    int GetHeight() const { return m_rcItem.height(); }
    QMargins GetPadding() const { return m_rcPadding; }
    void SetPadding(QMargins padding);
    int GetFixedWidth() const { return m_cxyFixed.width(); }
    void SetFixedWidth(int cx);
    int GetFixedHeight() const { return m_cxyFixed.height(); }
    void SetFixedHeight(int cy);
    bool IsFloat() const { return m_bFloat; }
    void SetFloat(bool bFloat = true);
    // Position of a floating control, relative to its parent's top-left.
    QRect GetFloatPos() const { return m_rcFloatPos; }
    // The size a layout should give a control that has no fixed size; empty
    // means "fill".
    virtual QSize EstimateSize(QSize available);

    CDuiString GetToolTip() const { return m_sToolTip.toStdU16String(); }
    void SetToolTip(const CDuiString& text) { m_sToolTip = QString::fromStdU16String(text); }
    CDuiString GetUserData() const { return m_sUserData.toStdU16String(); }
    void SetUserData(const CDuiString& data) { m_sUserData = QString::fromStdU16String(data); }
    uintptr_t GetTag() const { return m_pTag; }
    void SetTag(uintptr_t tag) { m_pTag = tag; }
    // Virtual-window name: notifications of this control and its
    // descendants are routed to the pump registered under that name.
    CDuiString GetVirtualWnd() const;
    void SetVirtualWnd(const CDuiString& name) { m_sVirtualWnd = QString::fromStdU16String(name); }

    // Visible only when both its own and its inherited visibility are set.
    virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
    virtual void SetVisible(bool bVisible = true);
    // Visibility inherited from the parents (set by the containers).
    virtual void SetInternVisible(bool bVisible = true);
    virtual bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool bEnable = true);
    bool IsMouseEnabled() const { return m_bMouseEnabled; }
    void SetMouseEnabled(bool bEnable = true) { m_bMouseEnabled = bEnable; }
    virtual bool IsFocused() const { return m_bFocused; }
    virtual void SetFocus();
    // Tab stops at the control: by default at buttons, options, edit fields
    // and combos; the attribute "tabstop" or SetTabStop says otherwise.
    bool IsTabStop() const { return m_iTabStop < 0 ? IsTabStopByDefault() : m_iTabStop != 0; }
    void SetTabStop(bool bTabStop) { m_iTabStop = bTabStop ? 1 : 0; }
    // A key (Qt::Key) pressed while the control holds the keyboard focus
    // that Tab gave it; true when the control took it.
    virtual bool DoKeyDown(int key);

    // The deepest visible control at pt (window coordinates), this one
    // included; nullptr when pt lies outside.
    virtual CControlUI* FindControlAt(QPoint pt);
    // Calls visit for this control and every descendant.
    virtual void ForEach(const std::function<void(CControlUI*)>& visit);

    void Invalidate();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    void NeedUpdate();
    void NeedParentUpdate();

    // Called once when the control joins a paint manager.
    void Init();
    virtual void DoInit() { }

    // Entry for events from the paint manager; DoEvent does the work.
    void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);
    // The control's action (a click); false when it is not enabled.
    virtual bool Activate();

    virtual void SetAttribute(const CDuiString& name, const CDuiString& value);
    CControlUI* ApplyAttributeList(const CDuiString& list);

    virtual void DoPaint(QPainter& painter, const QRect& rcPaint);
    virtual void PaintBkColor(QPainter& painter);
    virtual void PaintBkImage(QPainter& painter);
    virtual void PaintStatusImage(QPainter& painter);
    virtual void PaintText(QPainter& painter);
    virtual void PaintBorder(QPainter& painter);
    bool DrawImage(QPainter& painter, const QString& image);

protected:
    // Raises notification type from this control.
    void Notify(const CDuiString& type, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual bool IsTabStopByDefault() const { return false; }

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    QString m_sName;
    QString m_sText;
    QString m_sToolTip;
    QString m_sUserData;
    QString m_sVirtualWnd;
    uintptr_t m_pTag = 0;
    QRect m_rcItem;
    QMargins m_rcPadding;
    QSize m_cxyFixed;
    QRect m_rcFloatPos;
    bool m_bFloat = false;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bFocused = false;
    int m_iTabStop = -1; // -1: as the class decides
    bool m_bUpdateNeeded = true;
    DWORD m_dwBackColor = 0;
    DWORD m_dwBorderColor = 0;
    DWORD m_dwFocusBorderColor = 0;
    QMargins m_rcBorderSize;
    QSize m_cxyBorderRound;
    QString m_sBkImage;
};

} // namespace DuiLib
