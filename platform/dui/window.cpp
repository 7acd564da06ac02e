/*
 * Hosts the library's windows on Qt widgets while keeping a Win32-style message model. Each
 * CWindowWnd owns a frameless HostWidget that turns Qt events into messages such as WM_SIZE and
 * WM_SYSCOMMAND and hands them to the overridable HandleMessage. It also owns a MessageReceiver
 * through which Post and Send queue messages from any thread; a Send from another thread blocks on
 * a SendSync until the user-interface thread has handled the message or the window starts closing.
 * Message loops, including the nested loop of ShowModal, are LoopFrames on one stack, and a posted
 * quit ends the innermost one. WindowImplBase adds a paint manager: it builds the layout on
 * WM_CREATE, paints and lays out through the widget hooks, and moves or resizes the window by hand
 * from WM_NCHITTEST results when no window manager does it.
 */
#include "platform/dui/window.h"

#include "platform/dui/control.h"
#include "platform/dui/held_keys.h"
#include "platform/system/resources.h"
#include "platform/system/thread_annotations.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <deque>
#include <vector>

namespace DuiLib {

namespace {

// Each call to registerEventType yields a distinct type, so these two cannot clash with Qt's own
// events or with each other.
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kQuitEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// What a sender from another thread waits on.
struct SendSync {
    sys::Mutex lock;
    sys::CondVar done_cv;
    // Set at most once: whichever comes first, Finish or BeginClose, decides the result, and the
    // later one leaves it alone.
    bool done GUARDED_BY(lock) = false;
    // Read by the sender only after done is true.
    LRESULT result GUARDED_BY(lock) = 0;
};

class MessageEvent : public QEvent {
public:
    // Post passes a null sync, so nobody waits on the message; Send from another thread passes the
    // sync its caller waits on.
    MessageEvent(UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendSync> sync)
        : QEvent(kMessageEvent)
        , msg_(msg)
        , wParam_(wParam)
        , lParam_(lParam)
        , sync_(std::move(sync))
    {
    }
    // A message dropped unhandled (its window went away, or the application
    // ended) still releases its sender, with 0.
    ~MessageEvent() override { Finish(0); }

    // Idempotent: the first call releases the sender and drops sync_, so the destructor's
    // Finish(0) after a handled message returns at once.
    void Finish(LRESULT result)
    {
        if (!sync_) {
            return;
        }
        {
            sys::MutexLock guard(sync_->lock);
            // A sender released by a closing window keeps the 0 it got.
            if (!sync_->done) {
                sync_->result = result;
                sync_->done = true;
            }
        }
        // Notified after the sync's lock is released, so a woken sender can take it straight away.
        sync_->done_cv.notifyAll();
        sync_.reset();
    }

    // Public so that MessageReceiver can read the message when it delivers it.
    UINT msg_;
    WPARAM wParam_;
    LPARAM lParam_;

private:
    std::shared_ptr<SendSync> sync_;
};

class QuitEvent : public QEvent {
public:
    explicit QuitEvent(int code)
        : QEvent(kQuitEvent)
        , code_(code)
    {
    }
    int code_;
};

// One running message loop.
struct LoopFrame {
    // The exit call only leaves exec; the outcome is kept in quit and code, because a modal
    // window's close also exits the loop but with quit left false.
    QEventLoop loop;
    bool quit = false;
    int code = 0;
};

// The thread's stack of running loops; the quit message ends the innermost.
// A quit that arrives while no loop runs ends the next one at once, as it
// would wait in the queue.
class LoopControl : public QObject {
public:
    std::vector<LoopFrame*> frames;
    bool pendingQuit = false;
    int pendingCode = 0;

    // Only the quit event is handled here; everything else goes to QObject. Because the object
    // lives on the application's thread, this runs there, in whichever loop is innermost at the
    // moment of delivery.
    bool event(QEvent* e) override
    {
        if (e->type() != kQuitEvent) {
            return QObject::event(e);
        }
        const int code = static_cast<QuitEvent*>(e)->code_;
        // Example: PostQuitMessage(3) delivered between loops sets pendingQuit with code 3; the
        // next RunLoop returns at once with quit true and code 3, without running.
        if (frames.empty()) {
            pendingQuit = true;
            pendingCode = code;
        } else {
            LoopFrame* top = frames.back();
            top->quit = true;
            top->code = code;
            top->loop.exit(0);
        }
        return true;
    }
};

// Created on the first call; without an application at that point it keeps the calling thread's
// affinity.
LoopControl* Loops()
{
    // Lives as long as the process, on the application's thread.
    static LoopControl* control = [] {
        auto* c = new LoopControl;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            c->moveToThread(app->thread());
        }
        return c;
    }();
    return control;
}

// Frames are pushed and popped in strict nesting order, since a nested exec must return before the
// outer one can. A pending quit is used up by this frame alone.
void RunLoop(LoopFrame& frame)
{
    LoopControl* loops = Loops();
    if (loops->pendingQuit) {
        loops->pendingQuit = false;
        frame.quit = true;
        frame.code = loops->pendingCode;
        return;
    }
    loops->frames.push_back(&frame);
    frame.loop.exec();
    loops->frames.pop_back();
}

} // namespace

// Posted rather than acted on at once, so the quit reaches whichever loop is innermost when it is
// delivered, as a queued quit message would.
void PostQuitMessage(int exitCode)
{
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    QCoreApplication::postEvent(Loops(), new QuitEvent(exitCode));
}

// A loop ended by a modal close or any other exit returns 0; only a quit passes on its code.
int CPaintManagerUI::MessageLoop()
{
    LoopFrame frame;
    RunLoop(frame);
    return frame.quit ? frame.code : 0;
}

// --- The window's message port and widget ---

// Receives the window's queued messages on the user-interface thread.
class MessageReceiver : public QObject {
public:
    // window_ is cleared by ReleaseNative, after which queued messages are finished with 0 rather
    // than delivered.
    explicit MessageReceiver(CWindowWnd* window)
        : window_(window)
    {
    }
    CWindowWnd* window_;
    // Set by Create to forward to QueuedMessage.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> deliver;
    // Set by BeginClose: what is still queued is dropped, not handled.
    std::atomic<bool> closing {false};

    // Every message event is finished here, so a waiting sender is released whether or not the
    // message reached a handler.
    bool event(QEvent* e) override
    {
        if (e->type() != kMessageEvent) {
            return QObject::event(e);
        }
        auto* m = static_cast<MessageEvent*>(e);
        const bool handled = window_ != nullptr && deliver && !closing.load();
        LRESULT result = handled ? deliver(m->msg_, m->wParam_, m->lParam_) : 0;
        m->Finish(result);
        return true;
    }
};

// Shared with the receiver side of Post and Send on other threads; its lock makes the receiver
// pointer and the closing flag consistent for them.
struct CWindowWnd::Port {
    sys::Mutex lock;
    MessageReceiver* receiver GUARDED_BY(lock) = nullptr;
    bool closing GUARDED_BY(lock) = false;
    // The senders from other threads whose messages may still wait; a
    // closing window releases them. Expired ones are pruned at each send.
    std::vector<std::weak_ptr<SendSync>> waiting GUARDED_BY(lock);
};

namespace {

// The windows of the process that have a native window, for FindWindow.
// User-interface thread only.
std::vector<CWindowWnd*>& LiveWindows()
{
    // Filled by Create and emptied by ReleaseNative, so it lists only windows whose widget still
    // exists.
    static std::vector<CWindowWnd*> windows;
    return windows;
}

} // namespace

// Lives on ShowModal's stack; m_modal points to it only while ShowModal runs.
struct CWindowWnd::ModalState {
    LoopFrame frame;
    bool closed = false;
    // The wParam of the WM_CLOSE that ended the modal loop, which is the value given to Close.
    UINT result = 0;
};

class CWindowWnd::HostWidget : public QWidget {
public:
    // Mouse tracking delivers moves with no button held, which the size cursors need; strong focus
    // lets the widget receive keys; the opaque flag skips erasing, as paintEvent fills every
    // damaged rectangle itself.
    explicit HostWidget(CWindowWnd* window)
        : window_(window)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    CWindowWnd* window_;

protected:
    // A window state this window set itself, with the time it was set, kept so that the window
    // system's later report of the same state can be recognised and ignored.
    struct Echo {
        Qt::WindowStates state;
        qint64 at;
    };
    bool minimized_ = false;
    std::deque<Echo> echoes_;
    QElapsedTimer clock_;
    HeldKeys heldKeys_;

    // The window sees a press flagged as a repeat exactly when it is one: a
    // held key presses once, whatever the window system flagged.
    bool KeyPressed(QKeyEvent& key)
    {
        // Press reports whether the key went down anew, so its negation is the true repeat flag.
        // Example: a held key that the window system flags with isAutoRepeat false on its second
        // press gets repeat true, differs from the flag, and is passed on as a rebuilt event.
        const bool repeat = !heldKeys_.Press(key.key(), key.isAutoRepeat(), key.timestamp());
        if (repeat == key.isAutoRepeat()) {
            return window_->WidgetEvent(&key);
        }
        // The copy carries every field of the original except the repeat flag, and its acceptance
        // is copied back so that Qt sees the handler's decision on the real event.
        QKeyEvent told(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
            key.nativeModifiers(), key.text(), repeat, static_cast<quint16>(key.count()), key.device());
        told.setTimestamp(key.timestamp());
        const bool taken = window_->WidgetEvent(&told);
        key.setAccepted(told.isAccepted());
        return taken;
    }

    // After ReleaseNative window_ is null and every event goes straight to QWidget.
    bool event(QEvent* e) override
    {
        if (window_ != nullptr) {
            switch (e->type()) {
            case QEvent::UpdateRequest:
                // Lay out before the paint, so that child widgets move first.
                // A window hidden before it was ever painted stays unlaid
                // out (and without "windowinit") until it is shown.
                if (isVisible()) {
                    window_->BeforeWidgetUpdate();
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Leave:
            case QEvent::Wheel:
                // A true result from the window consumes the event; otherwise QWidget handles it
                // as usual.
                if (window_->WidgetEvent(e)) {
                    return true;
                }
                break;
            case QEvent::KeyPress:
                if (KeyPressed(*static_cast<QKeyEvent*>(e))) {
                    return true;
                }
                break;
            case QEvent::KeyRelease: {
                const auto* key = static_cast<QKeyEvent*>(e);
                // Releases only update the held keys; they are not forwarded to the window here.
                heldKeys_.Release(key->key(), key->isAutoRepeat(), key->timestamp());
                break;
            }
            case QEvent::FocusOut:
            case QEvent::WindowDeactivate:
                // A key released while another window has focus never reaches this widget, so
                // without clearing, its next press would count as a repeat.
                heldKeys_.Clear();
                break;
            default:
                break;
            }
        }
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent* e) override
    {
        QPainter painter(this);
        // Anything the window does not paint shows as black, since opaque painting leaves the area
        // unerased.
        painter.fillRect(e->rect(), Qt::black);
        if (window_ != nullptr) {
            window_->PaintWidget(painter, e->rect());
        }
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (window_ != nullptr) {
            WPARAM kind = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
            // WM_SIZE packs the client size as height in the high 16 bits and width in the low 16.
            // Example: 800 by 600 gives (600 << 16) | 800.
            window_->HandleMessage(WM_SIZE, kind, static_cast<LPARAM>((height() << 16) | (width() & 0xFFFF)));
        }
    }

    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || window_ == nullptr) {
            return;
        }
        // minimized_ tracks the previous state, so a change from minimized to not minimized can be
        // spotted.
        const bool wasMinimized = minimized_;
        minimized_ = isMinimized();
        const qint64 now = clock_.elapsed();
        // The counter is raised around this window's own show and state calls, so a change seen
        // now is one of them.
        if (window_->m_iOwnStateChange > 0) {
            // The window system may report our own change back later.
            echoes_.push_back({windowState(), now});
            // At most eight echoes are kept; the oldest goes first.
            if (echoes_.size() > 8) {
                echoes_.pop_front();
            }
            return;
        }
        // Echoes older than 500 ms are taken as never coming back and are dropped.
        while (!echoes_.empty() && now - echoes_.front().at > 500) {
            echoes_.pop_front();
        }
        // Only the oldest surviving echo is compared, and a match consumes exactly one.
        if (!echoes_.empty() && echoes_.front().state == windowState()) {
            echoes_.pop_front();
            return;
        }
        // A change that matches no echo came from outside, and any older echoes are taken as
        // stale.
        echoes_.clear();
        // A window brought back from the task bar is restored by the window
        // system; handlers learn of it as the restore command.
        if (wasMinimized && !minimized_) {
            // The flag makes DefWindowProc ignore this SC_RESTORE, since the window system has
            // already restored the window. window_ is checked again because a handler may destroy
            // the window, which sets window_ to null.
            window_->m_bRestoredBySystem = true;
            window_->HandleMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            if (window_ != nullptr) {
                window_->m_bRestoredBySystem = false;
            }
        }
    }

    void closeEvent(QCloseEvent* e) override
    {
        // The window system's close goes through the window's own handling,
        // which decides whether anything closes.
        e->ignore();
        if (window_ != nullptr) {
            window_->HandleMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }
};

// --- CWindowWnd ---

CWindowWnd::CWindowWnd()
    : m_port(std::make_shared<Port>())
{
}

// ReleaseNative also runs when the window was never created or is already destroyed; it then only
// empties null pointers and does not send WM_DESTROY.
CWindowWnd::~CWindowWnd()
{
    ReleaseNative();
}

// A second Create on a live window, or a Create with no application, creates nothing and returns
// the current handle.
HWND CWindowWnd::Create(HWND parent, const CDuiString& title, DWORD style, DWORD, int x, int y, int cx, int cy)
{
    if (m_bCreated || QApplication::instance() == nullptr) {
        return GetHWND();
    }
    m_owner = parent;
    auto* widget = new HostWidget(this);
    // The layout draws the whole window, caption included. A window with an
    // owner is a dialog of it: transient for the owner, kept above it, and
    // not listed by task bars as a window of its own.
    auto* owner = dynamic_cast<CWindowWnd*>(parent);
    // Only an owner that is a CWindowWnd with a live widget makes the new window a dialog.
    const bool owned = owner != nullptr && owner->m_widget != nullptr;
    widget->setWindowFlags((owned ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint);
    widget->setWindowTitle(QString::fromStdU16String(title));
    m_widget = widget;
    auto* receiver = new MessageReceiver(this);
    // Capturing this is sound only while the receiver's window_ is set; ReleaseNative clears that
    // and the port's receiver before the window goes.
    receiver->deliver = [this](UINT m, WPARAM w, LPARAM l) { return QueuedMessage(m, w, l); };
    {
        // Published under the port lock so that other threads see the receiver only once it is
        // ready; closing is reset so a window created again after closing accepts messages.
        sys::MutexLock guard(m_port->lock);
        m_port->receiver = receiver;
        m_port->closing = false;
    }
    // Set before WM_CREATE so that DispatchMessage and DestroyWindow work inside the create
    // handlers, and listed so FindWindow can find it from there.
    m_bCreated = true;
    LiveWindows().push_back(this);
    HandleMessage(WM_CREATE, 0, 0);
    if (!m_bCreated) {
        return nullptr; // destroyed while being created
    }
    // Example: cx of 0 keeps the default size; if the default is empty too, the window gets 400 by
    // 300, and CW_USEDEFAULT coordinates place it at 0.
    QSize size = GetDefaultSize();
    if (cx != CW_USEDEFAULT && cx > 0 && cy != CW_USEDEFAULT && cy > 0) {
        size = QSize(cx, cy);
    }
    if (size.isEmpty()) {
        size = QSize(400, 300);
    }
    widget->setGeometry(QRect(QPoint(x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y), size));
    if (owned) {
        // winId forces native windows on both widgets, so that windowHandle is non-null on each
        // before the transient parent is set.
        widget->winId();
        owner->m_widget->winId();
        widget->windowHandle()->setTransientParent(owner->m_widget->windowHandle());
    }
    if (style & WS_DISABLED) {
        widget->setEnabled(false);
    }
    // WS_VISIBLE with neither WS_MAXIMIZE nor WS_MINIMIZE shows the window and gives it focus;
    // without WS_VISIBLE it stays hidden until shown.
    if (style & WS_VISIBLE) {
        if (style & WS_MAXIMIZE) {
            widget->showMaximized();
        } else if (style & WS_MINIMIZE) {
            widget->showMinimized();
        } else {
            ShowWindow(true, true);
        }
    }
    return GetHWND();
}

// Safe to call again: each part is detached only while its pointer is set. The window is unlisted
// first, so FindWindow no longer sees it.
void CWindowWnd::ReleaseNative()
{
    std::erase(LiveWindows(), this);
    {
        sys::MutexLock guard(m_port->lock);
        if (m_port->receiver != nullptr) {
            m_port->receiver->window_ = nullptr;
            // Deleting the receiver later discards the events still posted to it, and each
            // discarded event's destructor releases its sender with 0.
            m_port->receiver->deleteLater();
            m_port->receiver = nullptr;
        }
    }
    if (m_widget != nullptr) {
        auto* widget = static_cast<HostWidget*>(m_widget);
        widget->window_ = nullptr;
        widget->hide();
        // Later: this may run inside one of the widget's own event handlers.
        widget->deleteLater();
        m_widget = nullptr;
    }
    m_bCreated = false;
}

// WM_DESTROY goes out while the widget still exists; the modal loop is exited after release;
// OnFinalMessage comes last because an override may delete the object.
void CWindowWnd::DestroyWindow()
{
    if (!m_bCreated) {
        return;
    }
    HandleMessage(WM_DESTROY, 0, 0);
    ReleaseNative();
    if (m_modal != nullptr) {
        m_modal->frame.loop.exit(0);
    }
    OnFinalMessage(this);
}

void CWindowWnd::OnFinalMessage(HWND) { }

// The counter marks the state changes as this window's own, so changeEvent records them as echoes
// rather than taking them for the window system's.
void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus)
{
    if (m_widget == nullptr) {
        return;
    }
    ++m_iOwnStateChange;
    ShowWidget(bShow, bTakeFocus);
    --m_iOwnStateChange;
}

void CWindowWnd::ShowWidget(bool bShow, bool bTakeFocus)
{
    if (!bShow) {
        m_widget->hide();
        return;
    }
    if (bTakeFocus) {
        m_widget->show();
        m_widget->raise();
        m_widget->activateWindow();
    } else {
        // The attribute is set only for this show and cleared straight after, so later shows
        // activate as usual.
        m_widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_widget->show();
        m_widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

// Commands that call ShowWindow(bool, bool) raise the counter a second time; it stays above zero
// throughout. SW_SHOWNORMAL and SW_RESTORE restore the normal state before showing and activating.
void CWindowWnd::ShowWindow(int command)
{
    if (m_widget == nullptr) {
        return;
    }
    ++m_iOwnStateChange;
    switch (command) {
    case SW_HIDE:
        m_widget->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        m_widget->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        Maximize();
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        ShowWindow(true, false);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        m_widget->showNormal();
        ShowWindow(true, true);
        break;
    default:
        ShowWindow(true, true);
        break;
    }
    --m_iOwnStateChange;
}

void CWindowWnd::CenterWindow()
{
    if (m_widget == nullptr) {
        return;
    }
    // Centred on the owner when it has a live, non-minimized widget, otherwise on the work area of
    // the owner's screen or this window's screen.
    auto* owner = dynamic_cast<CWindowWnd*>(m_owner);
    QScreen* screen = m_widget->screen();
    if (owner != nullptr && owner->m_widget != nullptr) {
        screen = owner->m_widget->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect work = screen->availableGeometry();
    QRect area = work;
    if (owner != nullptr && owner->m_widget != nullptr && !owner->IsIconic()) {
        area = owner->m_widget->geometry();
    }
    const QSize size = m_widget->size();
    // Example: owner at (100, 100) sized 400 by 300, dialog 600 by 400, work area 1920 by 1040 at
    // the origin: x = 100 + (400 - 600) / 2 = 0 and y = 100 + (300 - 400) / 2 = 50.
    int x = area.x() + (area.width() - size.width()) / 2;
    int y = area.y() + (area.height() - size.height()) / 2;
    // Clamped into the work area; a window larger than the work area ends up at its left or top
    // edge, as the max is applied last.
    x = std::max(work.x(), std::min(x, work.x() + work.width() - size.width()));
    y = std::max(work.y(), std::min(y, work.y() + work.height() - size.height()));
    m_widget->move(x, y);
}

// Returns -1 for a window never created. Otherwise it shows the window, disables the owner, runs a
// nested loop until WM_CLOSE, DestroyWindow or a quit ends it, then destroys the window and
// re-enables and raises the owner.
UINT CWindowWnd::ShowModal()
{
    if (!m_bCreated) {
        return static_cast<UINT>(-1);
    }
    auto* owner = dynamic_cast<CWindowWnd*>(m_owner);
    ModalState state;
    m_modal = &state;
    ShowWindow(true, true);
    if (owner != nullptr) {
        owner->EnableWindow(false);
    }
    // Showing the window may run handlers that destroy it; the loop is then skipped.
    if (m_bCreated) {
        RunLoop(state.frame);
    }
    m_modal = nullptr;
    // Copied out first, as DestroyWindow may delete the object.
    const bool quit = state.frame.quit;
    const int code = state.frame.code;
    // The object may delete itself when its window goes; touch nothing of
    // it afterwards.
    DestroyWindow();
    if (owner != nullptr) {
        owner->EnableWindow(true);
        owner->SetForegroundWindow();
    }
    // A quit that ended the modal loop is posted again so that the enclosing loop ends too; the
    // quit code is also the modal result.
    if (quit) {
        PostQuitMessage(code);
        return static_cast<UINT>(code);
    }
    // 0 unless a WM_CLOSE reached QueuedMessage during the loop.
    return state.result;
}

void CWindowWnd::Close(UINT nRet)
{
    // Posted, so the close happens from the event loop; once the window is closing it is dropped.
    Post(WM_CLOSE, nRet, 0);
}

// Each state query is false when no widget exists.
bool CWindowWnd::IsVisible() const
{
    return m_widget != nullptr && m_widget->isVisible();
}

bool CWindowWnd::IsIconic() const
{
    return m_widget != nullptr && m_widget->isMinimized();
}

bool CWindowWnd::IsZoomed() const
{
    return m_widget != nullptr && m_widget->isMaximized();
}

bool CWindowWnd::IsEnabled() const
{
    return m_widget != nullptr && m_widget->isEnabled();
}

void CWindowWnd::EnableWindow(bool enable)
{
    if (m_widget != nullptr) {
        m_widget->setEnabled(enable);
    }
}

void CWindowWnd::SetForegroundWindow()
{
    if (m_widget != nullptr) {
        m_widget->raise();
        m_widget->activateWindow();
    }
}

void CWindowWnd::BringToTop()
{
    if (m_widget != nullptr) {
        m_widget->raise();
    }
}

void CWindowWnd::SendToBottom()
{
    if (m_widget != nullptr) {
        m_widget->lower();
    }
}

void CWindowWnd::MoveWindow(int x, int y, int cx, int cy)
{
    if (m_widget != nullptr) {
        m_widget->setGeometry(x, y, cx, cy);
    }
}

QRect CWindowWnd::GetWindowRect() const
{
    return m_widget != nullptr ? m_widget->geometry() : QRect();
}

QRect CWindowWnd::GetClientRect() const
{
    return m_widget != nullptr ? m_widget->rect() : QRect();
}

CDuiString CWindowWnd::GetWindowText() const
{
    return m_widget != nullptr ? m_widget->windowTitle().toStdU16String() : CDuiString();
}

void CWindowWnd::SetWindowText(const CDuiString& text)
{
    if (m_widget != nullptr) {
        m_widget->setWindowTitle(QString::fromStdU16String(text));
    }
}

// The full-screen metrics give the available area, which leaves out task bars and docks; an
// unknown index or no screen gives 0.
int CWindowWnd::GetSystemMetrics(int index) const
{
    QScreen* screen = m_widget != nullptr ? m_widget->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return 0;
    }
    switch (index) {
    case SM_CXSCREEN:
        return screen->geometry().width();
    case SM_CYSCREEN:
        return screen->geometry().height();
    case SM_CXFULLSCREEN:
        return screen->availableGeometry().width();
    case SM_CYFULLSCREEN:
        return screen->availableGeometry().height();
    default:
        return 0;
    }
}

CWindowWnd* CWindowWnd::FindWindow(const CDuiString& className, const CDuiString& title)
{
    // Returns the first match in creation order; both class name and title must match exactly.
    for (CWindowWnd* window : LiveWindows()) {
        if (window->GetWindowClassName() == className && window->GetWindowText() == title) {
            return window;
        }
    }
    return nullptr;
}

// After this, Post and Send refuse new messages and queued ones are dropped. Waiting senders are
// collected under the port lock and released after it is dropped, so no two locks are held at
// once.
void CWindowWnd::BeginClose()
{
    std::vector<std::shared_ptr<SendSync>> released;
    {
        sys::MutexLock guard(m_port->lock);
        m_port->closing = true;
        if (m_port->receiver != nullptr) {
            m_port->receiver->closing.store(true);
        }
        for (const std::weak_ptr<SendSync>& waiting : m_port->waiting) {
            if (std::shared_ptr<SendSync> sync = waiting.lock()) {
                released.push_back(std::move(sync));
            }
        }
        m_port->waiting.clear();
    }
    for (const std::shared_ptr<SendSync>& sync : released) {
        {
            sys::MutexLock guard(sync->lock);
            // A sender its message already finished keeps its result.
            if (sync->done) {
                continue;
            }
            sync->result = 0;
            sync->done = true;
        }
        sync->done_cv.notifyAll();
    }
}

bool CWindowWnd::IsClosing() const
{
    sys::MutexLock guard(m_port->lock);
    // Also true before Create and after ReleaseNative, since the receiver is then null.
    return m_port->closing || m_port->receiver == nullptr;
}

bool CWindowWnd::Post(UINT msg, WPARAM wParam, LPARAM lParam)
{
    sys::MutexLock guard(m_port->lock);
    // Refused on a window without a receiver or one that is closing.
    if (m_port->receiver == nullptr || m_port->closing) {
        return false;
    }
    QCoreApplication::postEvent(m_port->receiver, new MessageEvent(msg, wParam, lParam, nullptr));
    return true;
}

// On the receiver's thread the message is handled at once, since waiting there for the thread's
// own queue would never end. From another thread it is posted and the caller blocks until the
// message is finished or BeginClose releases it; a refused message returns 0.
LRESULT CWindowWnd::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto sync = std::make_shared<SendSync>();
    {
        sys::MutexLock guard(m_port->lock);
        if (m_port->receiver == nullptr || m_port->closing) {
            return 0;
        }
        if (QThread::currentThread() != m_port->receiver->thread()) {
            // Expired entries belong to senders already released and gone; pruning keeps the list
            // from growing across many sends.
            std::erase_if(m_port->waiting, [](const std::weak_ptr<SendSync>& w) { return w.expired(); });
            m_port->waiting.push_back(sync);
            QCoreApplication::postEvent(m_port->receiver, new MessageEvent(msg, wParam, lParam, sync));
        } else {
            sync.reset();
        }
    }
    if (!sync) {
        return DispatchMessage(msg, wParam, lParam);
    }
    // The loop re-checks done, so a spurious wake-up does not return early.
    sys::MutexLock lock(sync->lock);
    while (!sync->done) {
        sync->done_cv.wait(lock);
    }
    return sync->result;
}

LRESULT CWindowWnd::QueuedMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The pointer is taken before dispatch, because the handler may end ShowModal.
    ModalState* modal = m_modal;
    const bool endsModal = modal != nullptr && uMsg == WM_CLOSE;
    // The owner is re-enabled and raised before the handler runs, so it is usable even if the
    // handler destroys this window.
    if (endsModal) {
        modal->closed = true;
        modal->result = static_cast<UINT>(wParam);
        if (auto* owner = dynamic_cast<CWindowWnd*>(m_owner)) {
            owner->EnableWindow(true);
            owner->SetForegroundWindow();
        }
    }
    LRESULT result = DispatchMessage(uMsg, wParam, lParam);
    // Exits only if the same modal state is still current; a destroy inside the handler has
    // already exited the loop.
    if (endsModal && m_modal == modal) {
        modal->frame.loop.exit(0);
    }
    return result;
}

LRESULT CWindowWnd::DispatchMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Once the window is destroyed, any further message gets 0 without reaching a handler.
    if (!m_bCreated) {
        return 0;
    }
    return HandleMessage(uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(uMsg, wParam, lParam);
}

// The last stage of HandleMessage: it acts on system commands, WM_CLOSE, hit tests and caption
// double clicks, and returns 0 for all other messages.
LRESULT CWindowWnd::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM)
{
    switch (uMsg) {
    case WM_SYSCOMMAND:
        if (m_widget == nullptr) {
            return 0;
        }
        // Set by changeEvent while the window system has already restored the window.
        if (m_bRestoredBySystem) {
            return 0;
        }
        ++m_iOwnStateChange;
        // The low four bits of the command are masked off, so a command with them set still
        // matches.
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            m_widget->showMinimized();
            break;
        case SC_MAXIMIZE:
            Maximize();
            break;
        case SC_RESTORE:
            // Only the minimized flag is removed, so a window minimized from maximized comes back
            // maximized.
            if (m_widget->isMinimized()) {
                m_widget->setWindowState(m_widget->windowState() & ~Qt::WindowMinimized);
                m_widget->show();
            } else {
                Restore();
            }
            break;
        case SC_CLOSE:
            // Lowered before the recursion, as closing is no state change of the window.
            --m_iOwnStateChange;
            return HandleMessage(WM_CLOSE, 0, 0);
        default:
            break;
        }
        --m_iOwnStateChange;
        return 0;
    case WM_CLOSE:
        // By default a close always destroys the window; a HandleMessage override decides
        // otherwise by not passing WM_CLOSE here.
        DestroyWindow();
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION) {
            // A double click on the caption toggles between maximized and restored.
            return HandleMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
        }
        return 0;
    default:
        return 0;
    }
}

// Falls back to the primary screen; with no screen at all the rectangle is empty.
QRect CWindowWnd::WorkArea() const
{
    QScreen* screen = m_widget != nullptr ? m_widget->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void CWindowWnd::Maximize()
{
    if (!m_widget->isMaximized()) {
        // Saved only when not already maximized, so a second Maximize keeps the geometry from
        // before the first.
        m_rcNormal = m_widget->geometry();
        // A window manager sizes a maximised window to the work area;
        // without one nothing would, and the window would keep its size
        // while its layout took the screen's. So it is sized here first (a
        // size set after would end the maximised state).
        const QRect work = WorkArea();
        if (work.isValid()) {
            m_widget->setGeometry(work);
        }
    }
    m_widget->showMaximized();
}

void CWindowWnd::Restore()
{
    m_widget->showNormal();
    // Back to where it was before it was maximised, as a window manager
    // would put it.
    if (m_rcNormal.isValid() && m_widget->geometry() != m_rcNormal) {
        m_widget->setGeometry(m_rcNormal);
    }
}

void CWindowWnd::PaintWidget(QPainter&, const QRect&) { }

bool CWindowWnd::WidgetEvent(QEvent*)
{
    return false;
}

// --- WindowImplBase ---

DUI_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

WindowImplBase::~WindowImplBase()
{
    // Destroyed here while the object is still a WindowImplBase, so WM_DESTROY reaches OnDestroy.
    if (IsWindow()) {
        DestroyWindow();
    }
}

QSize WindowImplBase::GetDefaultSize() const
{
    QSize size = m_PaintManager.GetInitSize();
    // The paint manager's initial size wins; an empty one falls back to the base default.
    return size.isEmpty() ? CWindowWnd::GetDefaultSize() : size;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lRes = 0;
    // WM_CREATE skips the pre-filter, as OnCreate has not yet set up the paint manager. A
    // pre-filter that handles the message ends it with its own result.
    if (uMsg != WM_CREATE && m_PaintManager.PreMessageHandler(uMsg, wParam, lParam, lRes)) {
        return lRes;
    }
    BOOL bHandled = TRUE;
    // OnClose marks WM_CLOSE handled, so by default it never reaches DefWindowProc and does not
    // destroy the window. OnSize and OnSysCommand leave it unhandled, so DefWindowProc still
    // carries out the system commands.
    switch (uMsg) {
    case WM_CREATE:
        lRes = OnCreate(uMsg, wParam, lParam, bHandled);
        break;
    case WM_CLOSE:
        lRes = OnClose(uMsg, wParam, lParam, bHandled);
        break;
    case WM_DESTROY:
        lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
        break;
    case WM_NCHITTEST:
        lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
        break;
    case WM_SIZE:
        lRes = OnSize(uMsg, wParam, lParam, bHandled);
        break;
    case WM_SYSCOMMAND:
        lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
        break;
    default:
        bHandled = FALSE;
        break;
    }
    if (bHandled) {
        return lRes;
    }
    bHandled = FALSE;
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) {
        return lRes;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// Subclasses get every message left unhandled here before it falls through to CWindowWnd.
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

void WindowImplBase::Notify(TNotifyUI& msg)
{
    NotifyPump(msg);
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR)
{
    return nullptr;
}

void WindowImplBase::OnClick(TNotifyUI&) { }

// The order matters: the paint manager is bound to the widget before the resources are set up and
// the layout built, and InitWindow runs last with the dialog attached and notifications wired.
LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = TRUE;
    m_PaintManager.Init(GetWidget(), this);
    m_PaintManager.AddPreMessageFilter(this);
    switch (GetResourceType()) {
    case UILIB_FILE:
        // The resource path is set only while empty; it is read again after SetInstance before the
        // skin folder is appended.
        if (CPaintManagerUI::GetResourcePath().empty()) {
            CPaintManagerUI::SetInstance();
            CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetResourcePath() + GetSkinFolder());
        }
        break;
    case UILIB_ZIP:
        CPaintManagerUI::SetResourceZip(CPaintManagerUI::GetResourcePath() + GetZIPFileName());
        break;
    case UILIB_ZIPRESOURCE: {
        std::span<const uint8_t> archive = sys::FindResource("ZIPRES", GetResourceID());
        // An empty resource clears any archive set before rather than keeping it.
        if (archive.empty()) {
            CPaintManagerUI::ClearResourceZip();
        } else {
            CPaintManagerUI::SetResourceZip(archive);
        }
        break;
    }
    }
    CDialogBuilder builder;
    // If no root control is built, no dialog is attached, but notifier and InitWindow still run.
    if (CControlUI* root = builder.Create(GetSkinFile(), this, &m_PaintManager, nullptr)) {
        m_PaintManager.AttachDialog(root);
    }
    m_PaintManager.AddNotifier(this);
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = TRUE;
    return 0;
}

// Undoes OnCreate: the notifier and filter are removed and the dialog detached before the paint
// manager is unbound from the widget.
LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = TRUE;
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.AttachDialog(nullptr);
    m_PaintManager.Init(nullptr, this);
    return 0;
}

// The point in lParam is in global coordinates and is mapped into the client. Example: size box 4
// on every side, client 800 by 600: (2, 300) gives HTLEFT and (799, 1) gives HTTOPRIGHT. A
// maximized window has no sizing edges.
LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    bHandled = TRUE;
    if (GetWidget() == nullptr) {
        return HTCLIENT;
    }
    const QPoint pt = GetWidget()->mapFromGlobal(PointFromParam(lParam));
    const QRect client = GetWidget()->rect();
    if (!IsZoomed()) {
        const QMargins box = m_PaintManager.GetSizeBox();
        const bool left = pt.x() < box.left();
        const bool right = pt.x() >= client.width() - box.right();
        if (pt.y() < box.top()) {
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        }
        if (pt.y() >= client.height() - box.bottom()) {
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        }
        if (left) {
            return HTLEFT;
        }
        if (right) {
            return HTRIGHT;
        }
    }
    const QMargins caption = m_PaintManager.GetCaptionRect();
    // The caption's left and right are insets from the client's sides, while top and bottom are
    // plain y values.
    if (pt.x() >= caption.left() && pt.x() < client.width() - caption.right() && pt.y() >= caption.top()
        && pt.y() < caption.bottom()) {
        // A control of one of the listed classes stays clickable; other controls in the caption
        // drag the window. A point in the caption where no control is found is client.
        if (CControlUI* control = m_PaintManager.FindControl(pt)) {
            const QString cls = QString::fromUtf16(control->GetClass());
            bool interactive = false;
            // Class names compare without regard to case.
            for (const char16_t* name : {u"Button", u"Option", u"Edit", u"CheckBox", u"Text"}) {
                interactive = interactive || cls.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0;
            }
            if (!interactive) {
                return HTCAPTION;
            }
        }
    }
    return HTCLIENT;
}

// Left unhandled, so the base handling runs as well; the layout is marked for update on every size
// change.
LRESULT WindowImplBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    m_PaintManager.NeedUpdate();
    QWidget* widget = GetWidget();
    const QSize round = m_PaintManager.GetRoundCorner();
    if (widget != nullptr && !round.isEmpty()) {
        // Rounded corners are masked only outside the maximized state; a maximized window fills
        // its area unclipped.
        if (wParam == SIZE_MAXIMIZED) {
            widget->clearMask();
        } else {
            QPainterPath path;
            path.addRoundedRect(QRectF(widget->rect()), round.width(), round.height());
            widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

void WindowImplBase::PaintWidget(QPainter& painter, const QRect& rc)
{
    m_PaintManager.Paint(painter, rc);
}

void WindowImplBase::BeforeWidgetUpdate()
{
    m_PaintManager.UpdateLayout();
}

// Resizes from the geometry at the press, clamping each moved edge to the minimum and maximum
// size. Example: start rectangle at x 100 with width 400 (right edge 499), left edge dragged by
// -50: width 450, left = 499 + 1 - 450 = 50.
QRect WindowImplBase::ResizedGeometry(QPoint moved) const
{
    const QWidget* widget = GetWidget();
    const QSize least = widget->minimumSize();
    const QSize most = widget->maximumSize();
    QRect rc = m_rcResizeStart;
    if (m_resizeEdges & Qt::LeftEdge) {
        const int width = std::clamp(rc.width() - moved.x(), least.width(), most.width());
        rc.setLeft(rc.right() + 1 - width);
    }
    if (m_resizeEdges & Qt::RightEdge) {
        rc.setWidth(std::clamp(rc.width() + moved.x(), least.width(), most.width()));
    }
    if (m_resizeEdges & Qt::TopEdge) {
        const int height = std::clamp(rc.height() - moved.y(), least.height(), most.height());
        rc.setTop(rc.bottom() + 1 - height);
    }
    if (m_resizeEdges & Qt::BottomEdge) {
        rc.setHeight(std::clamp(rc.height() + moved.y(), least.height(), most.height()));
    }
    return rc;
}

// Without a sizing hit, the cursor is unset only if one was set, leaving widgets that set none
// untouched.
void WindowImplBase::SetSizeCursor(LRESULT hit)
{
    QWidget* widget = GetWidget();
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        widget->setCursor(Qt::SizeHorCursor);
        break;
    case HTTOP:
    case HTBOTTOM:
        widget->setCursor(Qt::SizeVerCursor);
        break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        widget->setCursor(Qt::SizeFDiagCursor);
        break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        widget->setCursor(Qt::SizeBDiagCursor);
        break;
    default:
        if (widget->testAttribute(Qt::WA_SetCursor)) {
            widget->unsetCursor();
        }
        break;
    }
}

// Handles caption drags and edge resizes first, then gives the event to the paint manager, then
// offers key presses to OnKeyDown.
bool WindowImplBase::WidgetEvent(QEvent* e)
{
    QWidget* widget = GetWidget();
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton) {
            break;
        }
        // The layout is brought up to date so that the hit test finds the controls where they now
        // are.
        m_PaintManager.UpdateLayout();
        const QPoint global = me->globalPosition().toPoint();
        const LRESULT hit = DispatchMessage(WM_NCHITTEST, 0, MakePointParam(global));
        if (hit == HTCAPTION) {
            // The move starts once the mouse moves: a press that stays put
            // may be the first of a double click.
            m_bCaptionPressed = true;
            m_ptCaptionPress = global;
            return true;
        }
        // The sizing hit codes are contiguous, from left through bottom-right.
        if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
            Qt::Edges edges;
            if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) {
                edges |= Qt::LeftEdge;
            }
            if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) {
                edges |= Qt::RightEdge;
            }
            if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) {
                edges |= Qt::TopEdge;
            }
            if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) {
                edges |= Qt::BottomEdge;
            }
            QWindow* handle = widget->windowHandle();
            // The window system's resize is preferred; when it is refused, the start point and
            // geometry are kept so that moves resize by hand.
            if (handle == nullptr || !handle->startSystemResize(edges)) {
                // No window manager to do it: resized by hand.
                m_resizeEdges = edges;
                // For a resize this holds the global point of the press; for a manual move it
                // holds the offset of the press from the window's position.
                m_ptDragOffset = global;
                m_rcResizeStart = widget->geometry();
            }
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton) {
            break;
        }
        const QPoint global = me->globalPosition().toPoint();
        if (DispatchMessage(WM_NCHITTEST, 0, MakePointParam(global)) == HTCAPTION) {
            // The pending caption press is cleared so that the double click cannot also start a
            // move.
            m_bCaptionPressed = false;
            DispatchMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MakePointParam(global));
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_bCaptionPressed) {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint global = me->globalPosition().toPoint();
            // Released with no move past the threshold: the caption press ends without moving
            // anything.
            if (!(me->buttons() & Qt::LeftButton)) {
                m_bCaptionPressed = false;
            } else if ((global - m_ptCaptionPress).manhattanLength() >= QApplication::startDragDistance()) {
                m_bCaptionPressed = false;
                QWindow* handle = widget->windowHandle();
                if (handle == nullptr || !handle->startSystemMove()) {
                    // No window manager to do it: moved by hand.
                    m_bDragging = true;
                    m_ptDragOffset = m_ptCaptionPress - widget->pos();
                }
            } else {
                return true;
            }
        }
        // A manual resize ends at the first move without the left button.
        if (m_resizeEdges != Qt::Edges()) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->buttons() & Qt::LeftButton) {
                widget->setGeometry(ResizedGeometry(me->globalPosition().toPoint() - m_ptDragOffset));
            } else {
                m_resizeEdges = Qt::Edges();
            }
            return true;
        }
        // Size cursors follow the mouse only when there is a size box and the window is not
        // maximized.
        if (!m_PaintManager.GetSizeBox().isNull() && !IsZoomed()) {
            const QPoint global = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            SetSizeCursor(DispatchMessage(WM_NCHITTEST, 0, MakePointParam(global)));
        }
        if (m_bDragging) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->buttons() & Qt::LeftButton) {
                widget->move(me->globalPosition().toPoint() - m_ptDragOffset);
            } else {
                m_bDragging = false;
            }
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Only a release that ends a caption press, drag or resize is consumed; other releases
        // reach the paint manager.
        if (m_bCaptionPressed || m_bDragging || m_resizeEdges != Qt::Edges()) {
            m_bCaptionPressed = false;
            m_bDragging = false;
            m_resizeEdges = Qt::Edges();
            return true;
        }
        break;
    case QEvent::Leave:
        // Leaving the window drops any size cursor.
        SetSizeCursor(HTCLIENT);
        break;
    default:
        break;
    }
    // Events that broke out of the switch, including presses outside caption and edges, reach the
    // paint manager.
    if (m_PaintManager.HandleWidgetEvent(e)) {
        return true;
    }
    if (e->type() != QEvent::KeyPress) {
        return false;
    }
    // A modifier alone is no shortcut; it comes again with its key.
    const auto& key = *static_cast<QKeyEvent*>(e);
    // Example: pressing Ctrl+S gives a Control press, which returns unhandled, and then an S press
    // with the modifier, which goes to OnKeyDown.
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return false;
    default:
        return OnKeyDown(key);
    }
}

} // namespace DuiLib
