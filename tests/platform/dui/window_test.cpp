// Windows as message targets: posting and sending from any thread, close
// requests, the message loop and the modal loop, the hit test, dragging and
// resizing, and the keyboard.
#include "dui_fixture.h"

#include "platform/dui/held_keys.h"
#include "platform/system/dialogs.h"

#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace DuiLib;
using dui_test::TestWindow;

namespace {

constexpr UINT WM_TEST = WM_USER + 111;

TEST(DuiWindow, SendFromAWorkerWaitsForTheHandlerAndFromTheUiThreadCallsIt)
{
    TestWindow w;
    w.CreateShown();
    std::atomic<bool> handled {false};
    std::atomic<bool> onUiThread {false};
    w.onMessage = [&](UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) -> LRESULT {
        if (msg != WM_TEST) {
            bHandled = FALSE;
            return 0;
        }
        bHandled = TRUE;
        onUiThread = QThread::currentThread() == dui_test::App().thread();
        QThread::msleep(30); // the sender must still be waiting
        handled = true;
        return static_cast<LRESULT>(wParam + lParam);
    };
    std::atomic<LRESULT> result {-1};
    std::atomic<bool> handledWhenReturned {false};
    std::thread worker([&] {
        result = sys::SendMessage(w.GetHWND(), WM_TEST, 40, 2);
        handledWhenReturned = handled.load();
    });
    ASSERT_TRUE(dui_test::WaitUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_TRUE(handledWhenReturned.load());
    EXPECT_TRUE(onUiThread.load());

    // From the user-interface thread itself: called at once.
    handled = false;
    EXPECT_EQ(sys::SendMessage(w.GetHWND(), WM_TEST, 1, 1), 2);
    EXPECT_TRUE(handled.load());

    // Posted messages arrive in order; HandleMessage sees them all.
    w.messages.clear();
    for (UINT n = 0; n < 3; ++n) {
        EXPECT_TRUE(sys::PostMessage(w.GetHWND(), WM_APP + 100 + n, 0, 0));
    }
    ASSERT_TRUE(dui_test::WaitUntil([&] { return w.messages.size() >= 3; }));
    std::vector<UINT> custom;
    for (UINT m : w.messages) {
        if (m >= WM_APP) {
            custom.push_back(m);
        }
    }
    EXPECT_EQ(custom, (std::vector<UINT> {WM_APP + 100, WM_APP + 101, WM_APP + 102}));
}

TEST(DuiWindow, SendToAWindowThatGoesAwayReleasesTheSender)
{
    auto* w = new TestWindow;
    w->CreateShown();
    HWND hwnd = w->GetHWND();
    std::atomic<bool> blocked {true};
    // Queue a send, then destroy the window before the event loop runs.
    std::thread worker([&] {
        sys::SendMessage(hwnd, WM_TEST, 0, 0);
        blocked = false;
    });
    QThread::msleep(50);
    w->DestroyWindow();
    EXPECT_FALSE(sys::PostMessage(w->GetHWND(), WM_TEST, 0, 0));
    ASSERT_TRUE(dui_test::WaitUntil([&] { return !blocked.load(); }));
    worker.join();
    delete w;
}

TEST(DuiWindow, AClosingWindowReleasesWaitingSendersAndTakesNoMoreMessages)
{
    TestWindow w;
    w.CreateShown();
    std::atomic<int> handled {0};
    w.onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& bHandled) -> LRESULT {
        bHandled = msg == WM_TEST;
        handled += bHandled ? 1 : 0;
        return 7;
    };
    // Two workers wait for the window, which is busy elsewhere (this thread
    // runs no event loop meanwhile).
    std::atomic<int> returned {0};
    std::atomic<LRESULT> results {0};
    std::vector<std::thread> workers;
    for (int n = 0; n < 2; ++n) {
        workers.emplace_back([&] {
            results += sys::SendMessage(w.GetHWND(), WM_TEST, 0, 0);
            ++returned;
        });
    }
    QThread::msleep(50);
    EXPECT_EQ(returned.load(), 0);
    EXPECT_FALSE(w.IsClosing());
    w.BeginClose();
    EXPECT_TRUE(w.IsClosing());
    // Released without the event loop running: the window's thread may be
    // joining them.
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(returned.load(), 2);
    EXPECT_EQ(results.load(), 0);
    // Later sends, from a worker or from the window's own thread, answer 0
    // at once; posts are refused; what was queued is dropped.
    std::thread late([&] { results += sys::SendMessage(w.GetHWND(), WM_TEST, 0, 0); });
    late.join();
    EXPECT_EQ(sys::SendMessage(w.GetHWND(), WM_TEST, 0, 0), 0);
    EXPECT_FALSE(sys::PostMessage(w.GetHWND(), WM_TEST, 0, 0));
    dui_test::Pump(20);
    EXPECT_EQ(handled.load(), 0);
    EXPECT_EQ(results.load(), 0);
    // A box asked for by a worker of the closing window is not shown.
    EXPECT_EQ(sys::MessageBox(w.GetHWND(), u"text", u"caption", sys::MB_OKCANCEL), sys::IDCANCEL);
}

TEST(DuiWindow, FindWindowByClassAndTitleWhileItExists)
{
    TestWindow w;
    EXPECT_EQ(CWindowWnd::FindWindow(u"TestWindow", u"TestWindow"), nullptr);
    w.CreateShown();
    EXPECT_EQ(CWindowWnd::FindWindow(u"TestWindow", u"TestWindow"), &w);
    EXPECT_EQ(CWindowWnd::FindWindow(u"TestWindow", u"Other"), nullptr);
    EXPECT_EQ(CWindowWnd::FindWindow(u"Other", u"TestWindow"), nullptr);
    w.DestroyWindow();
    EXPECT_EQ(CWindowWnd::FindWindow(u"TestWindow", u"TestWindow"), nullptr);
}

TEST(DuiWindow, CloseRequestsAreConsumed)
{
    TestWindow w;
    w.CreateShown();
    EXPECT_FALSE(w.GetWidget()->close()); // the window manager's close
    sys::PostMessage(w.GetHWND(), WM_CLOSE, 0, 0);
    sys::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
    dui_test::Pump(20);
    EXPECT_TRUE(w.IsWindow());
    EXPECT_TRUE(w.IsVisible());
}

TEST(DuiWindow, MinimiseAndRestoreThroughSysCommand)
{
    TestWindow w;
    w.CreateShown();
    sys::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(dui_test::WaitUntil([&] { return w.IsIconic(); }));
    sys::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(dui_test::WaitUntil([&] { return !w.IsIconic(); }));
    EXPECT_TRUE(w.IsVisible());
}

TEST(DuiWindow, RestoreByTheWindowSystemIsReportedAsTheRestoreCommand)
{
    TestWindow w;
    w.CreateShown();
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    w.onMessage = [&](UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) -> LRESULT {
        if (msg == WM_SYSCOMMAND) {
            commands.emplace_back(wParam, lParam);
        }
        bHandled = FALSE;
        return 0;
    };
    sys::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    sys::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(dui_test::WaitUntil([&] { return w.IsIconic(); }));
    commands.clear();
    // The task bar brings the maximised window back.
    w.GetWidget()->setWindowState(Qt::WindowMaximized);
    dui_test::Pump(20);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], std::make_pair(WPARAM {SC_RESTORE}, LPARAM {0}));
    EXPECT_TRUE(w.IsZoomed()); // still maximised
    // The window's own commands are not reported twice.
    commands.clear();
    w.ShowWindow(SW_MINIMIZE);
    sys::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 1);
    dui_test::Pump(20);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].second, 1);
    EXPECT_TRUE(w.IsZoomed());
}

TEST(DuiWindow, MessageLoopEndsOnTheQuitMessageWithItsCode)
{
    dui_test::App();
    QTimer::singleShot(10, [] { std::thread([] { PostQuitMessage(7); }).detach(); });
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 7);
}

TEST(DuiWindow, ModalLoopReturnsTheCloseCodeAndReenablesTheOwner)
{
    TestWindow owner;
    owner.CreateShown();
    TestWindow modal(u"TestModal.xml");
    modal.CreateHidden(owner.GetHWND());
    modal.CenterWindow();
    bool ownerDisabledMeanwhile = false;
    // The window's own button asks to close, as the selection window does.
    modal.onClick = [&](TNotifyUI& msg) {
        if (msg.pSender->GetName() == u"btn_ok") {
            ownerDisabledMeanwhile = !owner.IsEnabled();
            modal.Close(3);
        }
    };
    QTimer::singleShot(20, [&] {
        QRect ok = modal.Find(u"btn_ok")->GetPos();
        QTest::mouseClick(modal.GetWidget(), Qt::LeftButton, {}, ok.center());
    });
    EXPECT_EQ(modal.ShowModal(), 3u);
    EXPECT_TRUE(ownerDisabledMeanwhile);
    EXPECT_TRUE(owner.IsEnabled());
    EXPECT_FALSE(modal.IsWindow());
}

TEST(DuiWindow, QuitDuringAModalLoopEndsItAndTheOuterLoop)
{
    TestWindow owner;
    owner.CreateShown();
    TestWindow modal(u"TestModal.xml");
    modal.CreateHidden(owner.GetHWND());
    UINT modalResult = 0;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(20, [] { PostQuitMessage(5); });
        modalResult = modal.ShowModal();
    });
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 5);
    EXPECT_EQ(modalResult, 5u);
    EXPECT_FALSE(modal.IsWindow());
    EXPECT_TRUE(owner.IsEnabled());
}

TEST(DuiWindow, HitTestGivesCaptionOnlyWhereNoButtonLies)
{
    TestWindow w;
    w.CreateShown();
    QWidget* widget = w.GetWidget();
    auto hit = [&](QPoint pt) {
        return sys::SendMessage(w.GetHWND(), WM_NCHITTEST, 0, MakePointParam(widget->mapToGlobal(pt)));
    };
    EXPECT_EQ(hit(QPoint(300, 20)), HTCAPTION); // header filler
    EXPECT_EQ(hit(QPoint(5, 5)), HTCAPTION); // header inset
    EXPECT_EQ(hit(QPoint(535, 25)), HTCLIENT); // btn_min
    EXPECT_EQ(hit(QPoint(25, 25)), HTCLIENT); // opt_a
    EXPECT_EQ(hit(QPoint(300, 60)), HTCLIENT); // below the caption

    // With a size box, the borders come first (not when maximised).
    w.GetPaintManager()->SetSizeBox(QMargins(4, 4, 4, 4));
    EXPECT_EQ(hit(QPoint(1, 1)), HTTOPLEFT);
    EXPECT_EQ(hit(QPoint(300, 1)), HTTOP);
    EXPECT_EQ(hit(QPoint(598, 200)), HTRIGHT);
    EXPECT_EQ(hit(QPoint(598, 398)), HTBOTTOMRIGHT);
    EXPECT_EQ(hit(QPoint(300, 20)), HTCAPTION);
}

TEST(DuiWindow, DraggingTheHeaderMovesTheWindowAndItsButtonsStillClick)
{
    TestWindow w;
    w.CreateShown();
    w.MoveWindow(100, 100, 600, 400);
    dui_test::Pump();
    QWidget* widget = w.GetWidget();
    const QPoint start = widget->pos();
    dui_test::Drag(widget, QPoint(300, 20), QPoint(340, 50));
    EXPECT_EQ(widget->pos(), start + QPoint(40, 30));

    QTest::mouseClick(widget, Qt::LeftButton, {}, w.Find(u"btn_min")->GetPos().center());
    EXPECT_EQ(w.Count(u"click", u"btn_min"), 1u);
    EXPECT_EQ(widget->pos(), start + QPoint(40, 30));
}

TEST(DuiWindow, DoubleClickOnTheHeaderMaximisesAndRestores)
{
    TestWindow w;
    w.CreateShown();
    w.MoveWindow(100, 100, 600, 400);
    dui_test::Pump();
    QWidget* widget = w.GetWidget();
    const QRect work = widget->screen()->availableGeometry();
    QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(300, 20));
    dui_test::Pump();
    EXPECT_TRUE(w.IsZoomed());
    EXPECT_EQ(w.GetWindowRect(), work);
    // Not on a button of the header.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, w.Find(u"btn_min")->GetPos().center());
    dui_test::Pump();
    EXPECT_TRUE(w.IsZoomed());
    QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(300, 20));
    dui_test::Pump();
    EXPECT_FALSE(w.IsZoomed());
    EXPECT_EQ(w.GetWindowRect(), QRect(100, 100, 600, 400));
}

// A window with an owner is its dialog: task bars do not list it, and the
// window manager keeps it over the owner.
TEST(DuiWindow, AnOwnedWindowIsADialogTransientForItsOwner)
{
    TestWindow owner;
    owner.CreateShown();
    TestWindow owned(u"TestModal.xml");
    owned.CreateHidden(owner.GetHWND());
    EXPECT_EQ(owned.GetWidget()->windowType(), Qt::Dialog);
    ASSERT_NE(owned.GetWidget()->windowHandle(), nullptr);
    EXPECT_EQ(owned.GetWidget()->windowHandle()->transientParent(), owner.GetWidget()->windowHandle());
    EXPECT_EQ(owner.GetWidget()->windowType(), Qt::Window);
}

TEST(DuiWindow, SizingBorderResizesTheWindowWithinItsLeastSize)
{
    TestWindow w;
    w.CreateShown();
    w.MoveWindow(100, 100, 600, 400);
    w.GetPaintManager()->SetSizeBox(QMargins(4, 4, 4, 4));
    QWidget* widget = w.GetWidget();
    widget->setMinimumSize(500, 300);
    dui_test::Pump();
    const auto drag = [&](QPoint from, QPoint to) { dui_test::Drag(widget, from, to); };
    // The bottom-right corner outward: larger, the top-left where it was.
    drag(QPoint(598, 398), QPoint(648, 438));
    EXPECT_EQ(w.GetWindowRect(), QRect(100, 100, 650, 440));
    // The left edge far inward: no narrower than the least width, the right
    // edge where it was.
    drag(QPoint(1, 200), QPoint(400, 200));
    EXPECT_EQ(w.GetWindowRect(), QRect(250, 100, 500, 440));
    // Over the sizing border the cursor tells what a drag would do.
    QMouseEvent hover(QEvent::MouseMove, QPointF(300, 438), widget->mapToGlobal(QPointF(300, 438)), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &hover);
    EXPECT_EQ(widget->cursor().shape(), Qt::SizeVerCursor);
}

// What the window system says of a held key, and what the window makes of
// it: one press until the key is really released.
TEST(HeldKeysTest, AKeyIsPressedUntilItsRelease)
{
    struct Event {
        bool press;
        bool flagged; // Qt's auto-repeat flag
        uint64_t time;
        bool fresh; // for a press: it begins a press
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"X pairs, flagged or not, share their timestamp",
            {{true, false, 100, true}, {false, false, 600, false}, {true, false, 600, false}, {false, true, 640, false},
                {true, true, 640, false}, {false, false, 680, false}, {true, false, 680, false},
                {false, false, 900, false}, {true, false, 1200, true}}},
        {"repeated presses without releases",
            {{true, false, 100, true}, {true, false, 600, false}, {true, false, 640, false}, {false, false, 700, false},
                {true, false, 900, true}}},
        {"no timestamps: every press after a release is new",
            {{true, false, 0, true}, {false, false, 0, false}, {true, false, 0, true}, {false, false, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldKeys keys;
        for (size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            if (e.press) {
                EXPECT_EQ(keys.Press(Qt::Key_Space, e.flagged, e.time), e.fresh) << "event " << i;
            } else {
                keys.Release(Qt::Key_Space, e.flagged, e.time);
            }
        }
    }
    // A release the window never saw (it lost the keyboard first).
    HeldKeys keys;
    EXPECT_TRUE(keys.Press(Qt::Key_Return, false, 100));
    EXPECT_TRUE(keys.Press(Qt::Key_Space, false, 150)); // another key is its own
    keys.Clear();
    EXPECT_TRUE(keys.Press(Qt::Key_Return, false, 5000));
}

// Held Return on a focused button: the server's unflagged repeats press it
// no more than the flagged ones do.
TEST(DuiWindow, AHeldKeyPressesTheFocusedButtonOnce)
{
    TestWindow w;
    w.CreateShown();
    QWidget* widget = w.GetWidget();
    const auto send = [&](QEvent::Type type, bool flagged, uint64_t time) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QString(), flagged);
        key.setTimestamp(time);
        QApplication::sendEvent(widget, &key);
    };
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(widget, Qt::Key_Tab);
    }
    ASSERT_EQ(w.GetPaintManager()->GetFocus()->GetName(), u"btn_close");
    send(QEvent::KeyPress, false, 1000);
    for (uint64_t t = 1500; t < 2000; t += 40) {
        send(QEvent::KeyRelease, t % 80 == 0, t);
        send(QEvent::KeyPress, t % 80 == 0, t);
    }
    send(QEvent::KeyRelease, false, 2100);
    EXPECT_EQ(w.Count(u"click", u"btn_close"), 1u);
    send(QEvent::KeyPress, false, 2500);
    send(QEvent::KeyRelease, false, 2600);
    EXPECT_EQ(w.Count(u"click", u"btn_close"), 2u);
}

TEST(DuiWindow, TabMovesAVisibleFocusThatSpaceAndReturnPress)
{
    TestWindow w;
    w.CreateShown();
    QWidget* widget = w.GetWidget();
    CPaintManagerUI& pm = *w.GetPaintManager();
    const auto key = [&](int k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : widget,
            static_cast<Qt::Key>(k), mods);
    };
    const auto focused = [&] { return pm.GetFocus() != nullptr ? pm.GetFocus()->GetName() : u""; };

    // Layout order, visible controls only (not the hidden floating button),
    // round; Shift+Tab back.
    std::vector<std::u16string> order;
    for (int i = 0; i < 6; ++i) {
        key(Qt::Key_Tab);
        order.push_back(focused());
    }
    EXPECT_EQ(
        order, (std::vector<std::u16string> {u"opt_a", u"opt_b", u"btn_min", u"btn_close", u"chk_toggle", u"opt_a"}));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), u"chk_toggle");
    EXPECT_TRUE(pm.IsFocusVisible());
    // The ring is drawn around it.
    const QRect at = w.Find(u"chk_toggle")->GetPos();
    dui_test::Pump();
    EXPECT_EQ(widget->grab().toImage().pixelColor(at.center().x(), at.top() - 1), QColor(0xFF4FA8FF));

    // Space and Return press the focused control.
    key(Qt::Key_Space);
    EXPECT_TRUE(w.Find<COptionUI>(u"chk_toggle")->IsSelected());
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Return);
    EXPECT_EQ(w.Count(u"click", u"btn_close"), 1u);
    // A held key presses once: its repeats are swallowed.
    for (const int held : {Qt::Key_Return, Qt::Key_Space}) {
        QKeyEvent repeat(QEvent::KeyPress, held, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(widget, &repeat);
    }
    EXPECT_EQ(w.Count(u"click", u"btn_close"), 1u);
    EXPECT_TRUE(w.keys.empty());
    // Keys it does not take go to the window.
    key(Qt::Key_F9);
    EXPECT_EQ(w.keys, std::vector<int> {Qt::Key_F9});
    // Controls covered by something over the whole window take no keys:
    // Tab moves nothing, Return is the window's.
    pm.SetKeyboardNavigation(false);
    EXPECT_FALSE(pm.IsFocusVisible());
    key(Qt::Key_Tab);
    key(Qt::Key_Return);
    EXPECT_FALSE(pm.IsFocusVisible());
    EXPECT_EQ(w.Count(u"click", u"btn_close"), 1u);
    EXPECT_EQ(w.keys, (std::vector<int> {Qt::Key_F9, Qt::Key_Tab, Qt::Key_Return}));
    w.keys.clear();
    pm.SetKeyboardNavigation(true);
    key(Qt::Key_Tab);
    EXPECT_TRUE(pm.IsFocusVisible());
    key(Qt::Key_F9);

    // A mouse press ends the keyboard's focus: Space is the window's again.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_FALSE(pm.IsFocusVisible());
    key(Qt::Key_Space);
    EXPECT_EQ(w.keys, (std::vector<int> {Qt::Key_F9, Qt::Key_Space}));
    EXPECT_EQ(w.Count(u"click", u"btn_close"), 1u);
}

TEST(DuiWindow, TabPassesThroughEditFieldsAndCombos)
{
    TestWindow w;
    w.CreateShown();
    CPaintManagerUI& pm = *w.GetPaintManager();
    w.Find<CTabLayoutUI>(u"tab_main")->SelectItem(1);
    auto* combo = w.Find<CComboUI>(u"combo_format");
    for (const char16_t* text : {u"640x480", u"1280x720"}) {
        auto* item = new CListLabelElementUI;
        item->SetText(text);
        combo->Add(item);
    }
    combo->SelectItem(0);
    pm.UpdateLayout();
    w.Find(u"btn_close")->SetFocus();
    QTest::keyClick(w.GetWidget(), Qt::Key_Tab);
    // Into the first field: its native line edit has the keys.
    auto* plain = w.Find<CEditUI>(u"edt_plain");
    EXPECT_EQ(pm.GetFocus(), plain);
    EXPECT_EQ(QApplication::focusWidget(), plain->GetNativeEdit());
    QTest::keyClicks(plain->GetNativeEdit(), "ab");
    EXPECT_EQ(plain->GetText(), u"ab");
    // Tab in a field goes to the window's next control.
    QTest::keyClick(plain->GetNativeEdit(), Qt::Key_Tab);
    auto* password = w.Find<CEditUI>(u"edt_pass");
    EXPECT_EQ(QApplication::focusWidget(), password->GetNativeEdit());
    QTest::keyClick(password->GetNativeEdit(), Qt::Key_Tab);
    EXPECT_EQ(pm.GetFocus(), combo);
    EXPECT_EQ(QApplication::focusWidget(), w.GetWidget());
    QTest::keyClick(w.GetWidget(), Qt::Key_Down);
    EXPECT_EQ(combo->GetCurSel(), 1);
    QTest::keyClick(w.GetWidget(), Qt::Key_Down);
    EXPECT_EQ(combo->GetCurSel(), 1);
    QTest::keyClick(w.GetWidget(), Qt::Key_Up);
    EXPECT_EQ(combo->GetCurSel(), 0);
}

TEST(DuiWindow, CentresOverTheOwnerInsideTheWorkArea)
{
    TestWindow owner;
    owner.CreateShown();
    owner.MoveWindow(100, 80, 600, 400);
    TestWindow modal(u"TestModal.xml");
    modal.CreateHidden(owner.GetHWND());
    modal.CenterWindow();
    EXPECT_EQ(modal.GetWindowRect().center(), owner.GetWindowRect().center());
    // Without an owner: the work area's centre.
    TestWindow alone(u"TestModal.xml");
    alone.CreateHidden();
    alone.CenterWindow();
    const QRect work = alone.GetWidget()->screen()->availableGeometry();
    EXPECT_LE(std::abs(alone.GetWindowRect().center().x() - work.center().x()), 1);
}

} // namespace

namespace {

TEST(DuiWindow, HandlersMayRemoveTheSenderOrDestroyTheWindow)
{
    TestWindow w;
    w.CreateShown();
    // The option's click handler empties the header the option lies in; the
    // option still finishes its click (it selects itself afterwards).
    w.onClick = [&](TNotifyUI& msg) {
        if (msg.pSender->GetName() == u"opt_b") {
            w.Find<CContainerUI>(u"header")->RemoveAll();
        }
    };
    QTest::mouseClick(w.GetWidget(), Qt::LeftButton, {}, w.Find(u"opt_b")->GetPos().center());
    EXPECT_EQ(w.Find(u"opt_b"), nullptr);
    dui_test::Pump(10);

    // A button whose handler destroys its window.
    w.onClick = [&](TNotifyUI&) { w.DestroyWindow(); };
    QTest::mouseClick(w.GetWidget(), Qt::LeftButton, {}, QPoint(300, 200)); // nothing clickable there
    EXPECT_TRUE(w.IsWindow());
    w.Find<CTabLayoutUI>(u"tab_main")->SelectItem(1);
    w.GetPaintManager()->UpdateLayout();
    w.Find(u"web")->SetVisible(false);
    auto* button = new CButtonUI;
    button->SetFixedHeight(20);
    w.Find<CContainerUI>(u"page_b")->AddAt(button, 0);
    w.GetPaintManager()->UpdateLayout();
    QTest::mouseClick(w.GetWidget(), Qt::LeftButton, {}, button->GetPos().center());
    EXPECT_FALSE(w.IsWindow());
    dui_test::Pump(10);
}

} // namespace
