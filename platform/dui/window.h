// Windows: CWindowWnd is a top-level window on a Qt widget and a message
// target (its HWND), and WindowImplBase adds the paint manager, the layout
// built from GetSkinFile at creation, the notification table and the
// standard answers (hit test, close requests).
//
// Messages: any thread may post or send to a window's handle. A posted
// message is handled on the user-interface thread in order; a send from
// another thread waits until the handler has run (and yields 0 if the window
// goes away first); a send from the user-interface thread calls the handler
// directly. Sending needs nothing but the user-interface thread running an
// event loop (the message loop, a modal loop or a dialog's).
#pragma once

#include "platform/dui/builder.h"
#include "platform/dui/notify.h"
#include "platform/dui/paint_manager.h"

#include <memory>

class QKeyEvent;
class QWidget;

namespace DuiLib {

// Posts the quit message: the innermost running message loop ends with
// exitCode (a modal loop passes it on). Any thread.
void PostQuitMessage(int exitCode);

class CWindowWnd : public sys::MessageTarget {
public:
    CWindowWnd();
    ~CWindowWnd() override;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_bCreated ? const_cast<CWindowWnd*>(this) : nullptr; }
    // The window behind a handle, or nullptr when it is no window of ours.
    static CWindowWnd* FromHandle(HWND hwnd) { return dynamic_cast<CWindowWnd*>(hwnd); }
    QWidget* GetWidget() const { return m_widget; }
    bool IsWindow() const { return m_bCreated; }

    // Creates the native window: parent (nullptr or the owner window), title,
    // styles (WS_*), position and size; CW_USEDEFAULT or 0 sizes let the
    // layout's size apply. Returns the handle, or nullptr.
    HWND Create(HWND parent, const CDuiString& title, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
        int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
    HWND GetOwner() const { return m_owner; }
    void DestroyWindow();

    // Shows (with or without activation) or hides the window.
    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // SW_* commands.
    void ShowWindow(int command);
    // Centres over the owner, or over the work area of the window's screen
    // when there is no owner or it is minimised; kept inside the work area.
    void CenterWindow();
    // Shows the window and runs a local message loop until a close request
    // (WM_CLOSE) is posted or sent to it; its wParam is the result. The owner
    // is disabled meanwhile and enabled and focused again afterwards; the
    // window is destroyed. On the quit message the loop ends, the quit
    // message is posted again and its exit code returned.
    UINT ShowModal();
    // Posts a close request carrying nRet.
    void Close(UINT nRet = 1);
    // The window is closing and takes no more messages: from now on a send
    // to it returns 0 at once and a post is refused, from any thread;
    // senders already waiting are released with 0, and what is still queued
    // is dropped unhandled. So a worker that sends to the window cannot hold
    // up the window's owner while it joins that worker. Until DestroyWindow
    // or a new Create.
    void BeginClose();
    // Closing or without a native window.
    bool IsClosing() const override;

    // A window of this process whose class name and title are both these,
    // or nullptr. User-interface thread only.
    static CWindowWnd* FindWindow(const CDuiString& className, const CDuiString& title);

    bool IsVisible() const;
    bool IsIconic() const;
    bool IsZoomed() const;
    bool IsEnabled() const;
    void EnableWindow(bool enable);
    void SetForegroundWindow();
    void BringToTop();
    void SendToBottom();
    void MoveWindow(int x, int y, int cx, int cy);
    QRect GetWindowRect() const;
    QRect GetClientRect() const;
    CDuiString GetWindowText() const;
    void SetWindowText(const CDuiString& text);
    // SM_* screen metrics of the screen the window is on.
    int GetSystemMetrics(int index) const;

    // sys::MessageTarget.
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Sees every message: custom and system ones.
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Runs a message through HandleMessage (and the modal bookkeeping);
    // user-interface thread only.
    LRESULT DispatchMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);

protected:
    virtual CDuiString GetWindowClassName() const = 0;
    // What the window system does with a message nobody handled.
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Called after the native window is gone; the object may delete itself.
    virtual void OnFinalMessage(HWND hWnd);
    // SC_MAXIMIZE and SC_RESTORE: the window system is asked, and where
    // none acts (no window manager) the window is sized here: to the work
    // area of its screen, and back to where it was.
    void Maximize();
    void Restore();
    QRect WorkArea() const;
    // Widget hooks for WindowImplBase.
    virtual void PaintWidget(QPainter& painter, const QRect& rc);
    virtual bool WidgetEvent(QEvent* event);
    virtual void BeforeWidgetUpdate() { }
    // Client size when Create is given none.
    virtual QSize GetDefaultSize() const { return QSize(400, 300); }

private:
    class HostWidget;
    struct Port;
    struct ModalState;
    friend class HostWidget;

    // A message that came through the queue (posted, or sent from another
    // thread): the modal loop watches these for its close request.
    LRESULT QueuedMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    void ReleaseNative();
    void ShowWidget(bool bShow, bool bTakeFocus);

    QWidget* m_widget = nullptr;
    HWND m_owner = nullptr;
    std::shared_ptr<Port> m_port;
    ModalState* m_modal = nullptr;
    bool m_bCreated = false;
    // Window state changes made by this object (not by the window system).
    int m_iOwnStateChange = 0;
    // The window system has restored the window already; the restore
    // command it is reported as only informs the handlers.
    bool m_bRestoredBySystem = false;
    // Where the window was before it was maximised.
    QRect m_rcNormal;
};

// Resource kinds WindowImplBase can load its layouts from.
enum UILIB_RESOURCETYPE {
    UILIB_FILE = 1, // the skin folder
    UILIB_ZIP = 2, // a zip file in the skin folder
    UILIB_ZIPRESOURCE = 4 // a zip archive among the executable's resources
};

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override;

    CPaintManagerUI* GetPaintManager() { return &m_PaintManager; }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Messages the window's class handles itself; leave bHandled false to
    // pass them on.
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;

    DUI_DECLARE_MESSAGE_MAP()

    virtual void OnClick(TNotifyUI& msg);
    virtual void InitWindow() { }
    // A key that neither Tab nor the focused control took: the window's
    // own shortcuts. True when handled.
    virtual bool OnKeyDown(const QKeyEvent&) { return false; }

protected:
    virtual CDuiString GetSkinFolder() { return u""; }
    virtual CDuiString GetSkinFile() = 0;
    virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
    virtual CDuiString GetZIPFileName() const { return u""; }
    // Number of the "ZIPRES" resource holding the archive.
    virtual int GetResourceID() const { return 0; }

    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // Close requests are consumed: a window closes through its own code
    // (DestroyWindow, or a close request to a modal loop).
    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // Size box, then the caption area (where no button, option, edit, check
    // box or text lies under the point), else client.
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    void PaintWidget(QPainter& painter, const QRect& rc) override;
    bool WidgetEvent(QEvent* event) override;
    void BeforeWidgetUpdate() override;
    QSize GetDefaultSize() const override;

    CPaintManagerUI m_PaintManager;

private:
    // The window's rectangle after its edges being dragged have moved by
    // moved from where the drag began, within its least and largest size.
    QRect ResizedGeometry(QPoint moved) const;
    // The sizing cursor for a hit-test answer on the sizing border; the
    // window's own cursor elsewhere.
    void SetSizeCursor(LRESULT hit);

    // A press on the caption that has not moved yet.
    bool m_bCaptionPressed = false;
    QPoint m_ptCaptionPress;
    // Moving and resizing the window by hand where the window system
    // cannot do it.
    bool m_bDragging = false;
    QPoint m_ptDragOffset;
    Qt::Edges m_resizeEdges;
    QRect m_rcResizeStart;
};

} // namespace DuiLib
