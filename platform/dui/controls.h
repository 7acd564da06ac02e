// The leaf controls of the layouts: labels and texts, buttons, options and
// check boxes, edit fields, progress bars, the web browser placeholder and
// the host of a native child widget.
#pragma once

#include "platform/dui/control.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace DuiLib {

// Single-line text ("align", "valign", "textpadding", "textcolor", "font",
// "showhtml" for the inline markup, "endellipsis").
class CLabelUI : public CControlUI {
public:
    CLabelUI();
    LPCTSTR GetClass() const override;
    void SetTextColor(DWORD color);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetDisabledTextColor(DWORD color);
    void SetFont(int index);
    int GetFont() const { return m_iFont; }
    QMargins GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(QMargins padding);
    unsigned GetTextStyle() const { return m_uTextStyle; }
    bool IsShowHtml() const { return m_bShowHtml; }
    void SetShowHtml(bool show = true);
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintText(QPainter& painter) override;

protected:
    void PaintTextWith(QPainter& painter, DWORD color);

    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    int m_iFont = -1;
    unsigned m_uTextStyle;
    QMargins m_rcTextPadding;
    bool m_bShowHtml = false;
};

// Text that wraps over several lines.
class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override;
};

// A label that reacts to the mouse: state images and text colours for
// normal, hot, pushed, focused and disabled; a click raises "click".
class CButtonUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    void SetNormalImage(const CDuiString& image);
    void SetHotImage(const CDuiString& image);
    void SetPushedImage(const CDuiString& image);
    void SetDisabledImage(const CDuiString& image);
    CDuiString GetNormalImage() const { return m_sNormalImage.toStdU16String(); }
    CDuiString GetHotImage() const { return m_sHotImage.toStdU16String(); }
    bool IsHot() const { return m_bHot; }
    bool IsPushed() const { return m_bPushed; }
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    bool Activate() override;
    // Space and Return press the button.
    bool DoKeyDown(int key) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;

protected:
    bool IsTabStopByDefault() const override { return true; }

    QString m_sNormalImage;
    QString m_sHotImage;
    QString m_sPushedImage;
    QString m_sFocusedImage;
    QString m_sDisabledImage;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwFocusedTextColor = 0;
    bool m_bHot = false;
    bool m_bPushed = false;
};

// A button with a selected state. Options of one "group" (per window) keep
// exactly one selected: a click selects. Without a group a click toggles.
// The "click" notification comes first, then the state changes.
class COptionUI : public CButtonUI {
public:
    LPCTSTR GetClass() const override;
    CDuiString GetGroup() const { return m_sGroupName.toStdU16String(); }
    void SetGroup(const CDuiString& group);
    bool IsSelected() const { return m_bSelected; }
    // Sets the state; raises "selectchanged" only when it changes (and
    // bTriggerEvent). Selecting clears the other options of the group.
    virtual void Selected(bool bSelected, bool bTriggerEvent = true);
    void SetSelectedImage(const CDuiString& image);
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool bInit = true) override;
    bool Activate() override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;

protected:
    QString m_sGroupName;
    QString m_sSelectedImage;
    QString m_sSelectedHotImage;
    DWORD m_dwSelectedTextColor = 0;
    DWORD m_dwSelectedBkColor = 0;
    bool m_bSelected = false;
};

class CCheckBoxUI : public COptionUI {
public:
    LPCTSTR GetClass() const override;
    void SetCheck(bool bCheck) { Selected(bCheck); }
    bool GetCheck() const { return IsSelected(); }
};

// A one-line edit field: a native line edit placed over the control, so
// that caret, selection, clipboard and input methods behave as usual.
// "password" masks the text, "tipvalue" is the hint shown while it is empty.
// Losing the keyboard focus raises "killfocus"; Return raises "return";
// typing raises "textchanged".
class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    LPCTSTR GetClass() const override;
    CDuiString GetText() const override;
    void SetText(const CDuiString& text) override;
    void SetPasswordMode(bool bPassword);
    bool IsPasswordMode() const { return m_bPassword; }
    void SetMaxChar(int max);
    void SetReadOnly(bool bReadOnly);
    void SetTipValue(const CDuiString& tip);
    CDuiString GetTipValue() const { return m_sTipValue.toStdU16String(); }
    void SetFocus() override;
    // The native field (exists while the control has a paint manager).
    QLineEdit* GetNativeEdit() const { return m_edit.data(); }

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool bInit = true) override;
    void SetPos(QRect rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnable = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintText(QPainter& painter) override;

protected:
    bool IsTabStopByDefault() const override { return true; }

private:
    void ApplyToEdit();

    QPointer<QLineEdit> m_edit;
    QPointer<QObject> m_watcher;
    QString m_sTipValue;
    DWORD m_dwTipValueColor = 0xFFBAC0C5;
    int m_iMaxChar = 255;
    bool m_bPassword = false;
    bool m_bReadOnly = false;
};

// A horizontal bar: "min", "max", "value"; "foreimage" drawn over the part
// done (cut from the left), the background image under all of it.
class CProgressUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    int GetMinValue() const { return m_nMin; }
    int GetMaxValue() const { return m_nMax; }
    int GetValue() const { return m_nValue; }
    void SetMinValue(int value);
    void SetMaxValue(int value);
    void SetValue(int value);
    void SetForeImage(const CDuiString& image);
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintStatusImage(QPainter& painter) override;

protected:
    QString m_sForeImage;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nValue = 0;
};

// Placeholder for embedded web content: no engine is linked, so it keeps its
// home page ("homepage") and draws only its background; Navigate2 remembers
// the address.
class CWebBrowserUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    void Navigate2(const CDuiString& url) { m_sUrl = QString::fromStdU16String(url); }
    CDuiString GetUrl() const { return m_sUrl.toStdU16String(); }
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

protected:
    QString m_sUrl;
};

// Hosts a native child widget of the window. The layout does not place the
// widget: its owner moves and sizes it. Showing or hiding the control (or a
// change of its inherited visibility) shows or hides the widget.
class CNativeWindowUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    // Takes widget as the hosted window; false for nullptr.
    bool Attach(QWidget* widget);
    QWidget* Detach();
    QWidget* GetHostedWindow() const { return m_hosted.data(); }
    // Makes a plain native child of the manager's window, titled title, at
    // rc (window coordinates).
    static QWidget* CreateChildWindow(CPaintManagerUI* manager, const CDuiString& title, QRect rc);

    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;

protected:
    QPointer<QWidget> m_hosted;
};

} // namespace DuiLib
