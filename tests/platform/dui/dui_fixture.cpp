/*
 * Helpers the DuiLib tests share: one process-wide QApplication with offscreen warnings filtered,
 * event pumping and polling with a timeout, synthetic drags, and a test window that records
 * notifications. App() has to run before any widget exists; CreateHidden and CreateShown call it,
 * create the window, then pump so its init notification arrives. Click, init, timer, focus,
 * selection and text notifications go through the message maps into Record, and Count later
 * filters what was recorded by type and sender name.
 */
#include "dui_fixture.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>

#include <cstdio>

namespace dui_test {

namespace {

// The offscreen platform warns about every window operation it cannot do
// (raise, masks, keyboard grabs); those say nothing about the code tested.
QtMessageHandler g_previousHandler = nullptr;

// Drops only warnings that start with the plugin's unsupported-operation text; every other message
// goes to the handler installed before, or to stderr when there was none.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, message);
    } else {
        fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

QApplication& App()
{
    // Installed once, on the first call and before the application is built, so warnings from its
    // own start-up are filtered too.
    static const bool quiet = [] {
        g_previousHandler = qInstallMessageHandler(QuietHandler);
        return true;
    }();
    (void)quiet;
    // argc and argv are static because QApplication keeps references to them for its whole life;
    // the application itself is never deleted.
    static int argc = 1;
    static char name[] = "dui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Processes events for at least ms milliseconds, sleeping a millisecond between passes; with zero
// or less it makes exactly one pass and does not sleep.
void Pump(int ms)
{
    App();
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (ms > 0) {
            QThread::msleep(1);
        }
    } while (timer.elapsed() < ms);
}

// Sends the events straight to the widget rather than through the window system: a press at from,
// one move to to with the button held, then a release at to.
void Drag(QWidget* widget, QPoint from, QPoint to)
{
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Checks done once more after the loop, so a condition met on the last pass or right at the
// timeout still returns true.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

void ChildLayoutX::DoInit()
{
    // A child layout with no file set builds nothing.
    if (!m_sXmlFile.isEmpty()) {
        BuildChild(m_sXmlFile.toStdU16String(), callback_);
    }
}

DUI_BEGIN_MESSAGE_MAP(TestPage, DuiLib::CNotifyPump)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

DUI_BEGIN_MESSAGE_MAP(TestWindow, DuiLib::WindowImplBase)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_WINDOWINIT, OnWindowInit)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_SELECTCHANGED, Record)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_TIMER, Record)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_KILLFOCUS, Record)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_ITEMSELECT, Record)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_TEXTCHANGED, Record)
DUI_END_MESSAGE_MAP()

void TestWindow::CreateHidden(HWND owner)
{
    App();
    Create(owner, u"TestWindow", DuiLib::UI_WNDSTYLE_FRAME & ~DuiLib::WS_VISIBLE, 0);
    Pump();
}

void TestWindow::CreateShown(HWND owner)
{
    App();
    Create(owner, u"TestWindow", DuiLib::UI_WNDSTYLE_FRAME, 0);
    Pump();
    m_PaintManager.UpdateLayout();
}

size_t TestWindow::Count(const std::u16string& type, const std::u16string& sender) const
{
    size_t n = 0;
    for (const Note& note : notes) {
        // An empty sender counts notes of the type from every sender, e.g. Count(u"timer") adds
        // the spinner's and the label's timers.
        n += note.type == type && (sender.empty() || note.sender == sender) ? 1 : 0;
    }
    return n;
}

DuiLib::CControlUI* TestWindow::CreateControl(DuiLib::LPCTSTR pstrClass)
{
    const std::u16string tag = pstrClass;
    if (tag == u"ChildLayoutX") {
        return new ChildLayoutX(this);
    }
    if (tag == u"Custom") {
        return new DuiLib::CLabelUI;
    }
    return nullptr;
}

bool TestWindow::OnKeyDown(const QKeyEvent& key)
{
    keys.push_back(key.key());
    return true;
}

LRESULT TestWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    messages.push_back(uMsg);
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT TestWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, DuiLib::BOOL& bHandled)
{
    // Without an onMessage hook the message is marked unhandled and 0 is returned.
    if (onMessage) {
        return onMessage(uMsg, wParam, lParam, bHandled);
    }
    bHandled = DuiLib::FALSE;
    return 0;
}

void TestWindow::Record(DuiLib::TNotifyUI& msg)
{
    // Notifications without a sender are recorded with an empty name.
    notes.push_back(
        {msg.sType, msg.pSender != nullptr ? msg.pSender->GetName() : std::u16string(), msg.wParam, msg.lParam});
}

void TestWindow::OnWindowInit(DuiLib::TNotifyUI& msg)
{
    ++windowInits;
    // rootAtInit is set only when a root exists at init; otherwise it keeps its earlier value.
    if (m_PaintManager.GetRoot() != nullptr) {
        rootAtInit = m_PaintManager.GetRoot()->GetPos();
    }
    Record(msg);
}

void TestWindow::OnClick(DuiLib::TNotifyUI& msg)
{
    // The hook runs before the click is recorded, so it sees controls as they were before the
    // notification lands in notes.
    if (onClick) {
        onClick(msg);
    }
    Record(msg);
}

} // namespace dui_test
