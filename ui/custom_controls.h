// The program's own controls, created by the windows' control factories from
// their layout tags: the splash's spinner, the page container that builds
// its page with our factory, the host of a native child window, a circular
// progress arc and a web view with a script bridge.
//
// User-interface thread only; the layout tree owns them.
#pragma once

#include "platform/dui/dui.h"

#include <QImage>
#include <QWidget>

#include <string>
#include <variant>
#include <vector>

// A spinner drawn from a vertical strip of frames ("loadingimg"), each of the
// control's fixed size; "frame" is the number of frames.
class CLoadingUI : public DuiLib::CControlUI {
public:
    static constexpr UINT kTimerId = 30;
    static constexpr UINT kTimerPeriodMs = 40;

    DuiLib::LPCTSTR GetClass() const override;
    void SetAttribute(const DuiLib::CDuiString& name, const DuiLib::CDuiString& value) override;
    // Hidden until started.
    void DoInit() override;
    void DoEvent(DuiLib::TEventUI& event) override;

    void Start();
    void ShowFrame();

    bool IsStarted() const { return started; }
    int32_t FrameIndex() const { return frameIndex; }

private:
    DuiLib::CDuiString stripImage;
    bool started = false;
    int32_t frameIndex = 0;
    int32_t stripFrames = 0;
};

// A page container whose nested layout ("xmlfile") is built with
// DialogBuilderCallbackEx, so that the program's own tags inside pages get
// their controls.
class CChildLayoutExUI : public DuiLib::CChildLayoutUI {
public:
    DuiLib::LPCTSTR GetClass() const override;
    void SetAttribute(const DuiLib::CDuiString& name, const DuiLib::CDuiString& value) override;
    void DoInit() override;

private:
    DuiLib::CDuiString xmlFile;
};

// The native child window a CWndUI hosts. It shows the last picture handed to
// it, stretched over nothing: the picture is already of the window's size, so
// painting is one copy and never shows a half-drawn frame.
class HostedWindow : public QWidget {
public:
    HostedWindow(QWidget* parent, const QString& title);
    // Takes picture as what the window shows and paints it at once.
    void ShowPicture(QImage picture);
    // The picture to draw the next frame into, of the window's size: the one
    // shown, reused while the window keeps its size, so that a frame costs no
    // allocation. ShowCanvas paints it at once.
    QImage& Canvas();
    void ShowCanvas();
    const QImage& Picture() const { return picture_; }
    uint64_t PaintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    uint64_t paints_ = 0;
};

// Hosts a native child window; the owner of the layout places that window,
// the layout only shows and hides it.
class CWndUI : public DuiLib::CNativeWindowUI {
public:
    // False (and nothing kept) when window is not an existing window.
    bool Attach(QWidget* window);
    HostedWindow* Hosted() const { return dynamic_cast<HostedWindow*>(GetHostedWindow()); }
    // A new hosted window titled title at rc in the window of manager, or
    // without a window when that cannot be made.
    static CWndUI* CreateHosting(DuiLib::CPaintManagerUI* manager, QWidget* parent, const QString& title, QRect rc);
};

// A progress value drawn as a red arc.
class CCircleProgressUI : public DuiLib::CProgressUI {
public:
    DuiLib::LPCTSTR GetClass() const override;
    void PaintStatusImage(QPainter& painter) override;
    // Degrees of the arc for the current value.
    int SweepDegrees() const;
};

// Result codes of the script bridge.
constexpr long kScriptOk = 0;
constexpr long kScriptInvalidArg = static_cast<long>(0x80070057);
constexpr long kScriptUnknownName = static_cast<long>(0x80020006);

// A web view whose page script can call "JsInvoke(text)": the control raises
// the notification "webbrowser" with wParam pointing to a new std::u16string
// holding the text (the receiver deletes it) and lParam 0.
class CWebBrowserExUI : public DuiLib::CWebBrowserUI {
public:
    static constexpr long kJsInvokeId = 200;
    using ScriptArg = std::variant<std::u16string, double>;

    DuiLib::LPCTSTR GetClass() const override;
    // Dispatch number of a script name, or -1 when unknown.
    long GetIdOfName(const std::u16string& name) const;
    // A call from the page's script. interfaceIsNull: the caller's interface
    // identifier is the null one; any other is refused.
    long Invoke(long dispatchId, bool interfaceIsNull, const std::vector<ScriptArg>& args);
};

// The factory of nested layouts: builds the program's own tags inside pages.
// Native child windows it creates go into parentWindow.
class DialogBuilderCallbackEx : public DuiLib::IDialogBuilderCallback {
public:
    explicit DialogBuilderCallbackEx(HWND parentWindow, DuiLib::CPaintManagerUI* manager = nullptr)
        : parentWindow_(parentWindow)
        , manager_(manager)
    {
    }
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

private:
    HWND parentWindow_;
    DuiLib::CPaintManagerUI* manager_;
};

// Where the video host of the home page lies in the main window.
inline const QRect kVideoHostRect(0, 80, 935, 620);
