// The main window beyond its layouts, on a 1920 × 1080 screen: the keys and
// the tooltips that name them, full screen, the picture's menu and the view
// choices it keeps, the notices after snapshots and recordings, and the
// window resized by its edges. Without a camera, and against the stand-in
// camera.
#include "live_camera.h"

#include "app/common.h"
#include "app/messages.h"
#include "platform/system/paths.h"
#include "tests/media/external_tools.h"
#include "ui/picture_feedback.h"
#include "ui/window_keys.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ui_test;
using DuiLib::CControlUI;
using DuiLib::COptionUI;

namespace {

void Key(WinMainDlg& window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(window.GetWidget(), key, mods);
    Pump();
}

QWidget* Video(WinMainDlg& window)
{
    return window.wndMedia->GetHostedWindow();
}

// What the window shows outside its video area: the header and the button
// column, as painted.
QImage Chrome(WinMainDlg& window)
{
    const QImage all = window.GetWidget()->grab().toImage();
    QImage chrome = all.copy(0, 0, 1000, 700);
    QPainter(&chrome).fillRect(kVideoHostRect, Qt::black);
    return chrome;
}

TEST(WindowKeys, EachKeyItsActionAndTheTooltipsNameThemInBothLanguages)
{
    const struct {
        QKeyCombination key;
        std::optional<KeyAction> action;
    } keys[] = {
        {QKeyCombination(Qt::Key_Space), KeyAction::Record},
        {QKeyCombination(Qt::Key_F9), KeyAction::Record},
        {QKeyCombination(Qt::Key_Return), KeyAction::Snapshot},
        {QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter), KeyAction::Snapshot},
        {QKeyCombination(Qt::Key_F8), KeyAction::Snapshot},
        {QKeyCombination(Qt::Key_F11), KeyAction::FullScreen},
        {QKeyCombination(Qt::Key_Escape), KeyAction::LeaveFullScreen},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_O), KeyAction::OpenFolder},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_3), KeyAction::PageHelp},
        {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_4), KeyAction::PageContact},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Q), KeyAction::Close},
        {QKeyCombination(Qt::Key_O), std::nullopt},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_O), std::nullopt},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_Space), std::nullopt},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(ActionOfKey(k.key), k.action) << QKeySequence(k.key).toString().toStdString();
    }
    const auto tip = [](const char16_t* control, bool english) {
        for (const ButtonHint& hint : ButtonHints()) {
            if (hint.control == control) {
                return ButtonToolTip(hint, english);
            }
        }
        return std::u16string();
    };
    EXPECT_EQ(tip(u"opt_video", true), u"Start or stop recording (Space, F9)");
    EXPECT_EQ(tip(u"opt_video", false), u"开始或停止录像（空格, F9）");
    EXPECT_EQ(tip(u"opt_picture", true), u"Take a picture (Enter, F8)");
    EXPECT_EQ(tip(u"opt_cfg", true), u"Settings (Ctrl+2)");
    EXPECT_EQ(tip(u"btn_close", false), u"关闭（Ctrl+Q）");
    EXPECT_EQ(tip(u"opt_switch", true), u"Switch lens");
}

// The main window without a camera, its video window shown as a WiFi
// camera's would be, its user folders in a place of the test's own.
class QuietWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1);
        Open();
    }
    void TearDown() override
    {
        window.reset();
        std::remove(ConfigFile().c_str());
    }
    void Open()
    {
        context = MakeContext();
        window = MakeMainWindow(*context);
        pm = window->GetPaintManager();
    }
    void ShowVideo()
    {
        sys::SendMessage(window->GetHWND(), WM_UNHIDE_VIDEO, 0, 0);
        window->frameCount = 5;
    }
    void Paint(const std::string& jpeg)
    {
        context->latestFrame.publish(std::string(jpeg));
        sys::SendMessage(window->GetHWND(), WM_WIFI_FRAME, 0, 0);
    }
    QColor At(int x, int y) { return window->wndMedia->Hosted()->Picture().pixelColor(x, y); }
    std::u16string ToolTip(const char16_t* name) { return pm->FindControl(name)->GetToolTip(); }

    testing_support::TempDir dir;
    testing_support::RecordingDialogs dialogs;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> window;
    DuiLib::CPaintManagerUI* pm = nullptr;
};

TEST_F(QuietWindow, TooltipsFollowTheLanguageSwitchAndTheMaximiseButton)
{
    EXPECT_EQ(ToolTip(u"opt_picture"), u"拍照（回车, F8）");
    EXPECT_EQ(ToolTip(u"btn_max"), u"最大化");
    window->Find<COptionUI>(u"chk_English")->Selected(true);
    EXPECT_EQ(ToolTip(u"opt_picture"), u"Take a picture (Enter, F8)");
    EXPECT_EQ(ToolTip(u"opt_home"), u"Home (Ctrl+1)");
    EXPECT_EQ(ToolTip(u"btn_min"), u"Minimise");
    pm->FindControl(u"btn_max")->Activate();
    EXPECT_EQ(ToolTip(u"btn_max"), u"Restore");
    pm->FindControl(u"btn_max")->Activate();
    EXPECT_EQ(ToolTip(u"btn_max"), u"Maximise");
    window->Find<COptionUI>(u"chk_Chinese")->Selected(true);
    EXPECT_EQ(ToolTip(u"opt_directory"), u"打开保存文件夹（Ctrl+O）");
    // Hovering shows it.
    QTest::mouseMove(window->GetWidget(), pm->FindControl(u"btn_close")->GetPos().center());
    EXPECT_EQ(window->GetWidget()->toolTip(), QStringLiteral("关闭（Ctrl+Q）"));
}

TEST_F(QuietWindow, WithoutACameraKeysActOnlyWhereTheirButtonsWould)
{
    auto* record = window->Find<COptionUI>(u"opt_video");
    // No camera: nothing records, nothing goes full screen, no picture
    // (the notice says why).
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_F9, Qt::Key_Return, Qt::Key_F8, Qt::Key_F11}) {
        Key(*window, key);
    }
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(window->recordElapsedMs.load(), 0);
    EXPECT_FALSE(window->LiveView().IsFullScreen());
    EXPECT_TRUE(window->LiveView().Notice()->IsFailure());

    // The pages, and keys whose button the page does not show.
    Key(*window, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(window->tabMain->GetCurSel(), 1);
    Key(*window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.openedFolders().empty());
    Key(*window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(window->tabMain->GetCurSel(), 2);
    Key(*window, Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(window->tabMain->GetCurSel(), 3);
    Key(*window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(window->tabMain->GetCurSel(), 0);
    EXPECT_TRUE(window->Find<COptionUI>(u"opt_home")->IsSelected());
    window->LiveView().Notice()->hide();
    Key(*window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs.openedFolders(), std::vector<std::u16string> {context->PictureFolder()});
    EXPECT_FALSE(window->LiveView().Notice()->isVisible()); // opened: nothing to tell
    // The settings option is disabled while recording: so is its key.
    pm->FindControl(u"opt_cfg")->SetEnabled(false);
    Key(*window, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(window->tabMain->GetCurSel(), 0);
    pm->FindControl(u"opt_cfg")->SetEnabled(true);

    // Tab shows where the keyboard is, header first, then the page (not
    // the placeholder); Escape hides it again.
    std::vector<std::u16string> order;
    for (int i = 0; i < 11; ++i) {
        Key(*window, Qt::Key_Tab);
        order.push_back(pm->GetFocus()->GetName());
    }
    EXPECT_EQ(order,
        (std::vector<std::u16string> {u"opt_home", u"opt_cfg", u"opt_help", u"opt_tellus", u"btn_min", u"btn_max",
            u"btn_close", u"opt_video", u"opt_picture", u"opt_directory", u"opt_home"}));
    EXPECT_TRUE(pm->IsFocusVisible());
    Key(*window, Qt::Key_Escape);
    EXPECT_FALSE(pm->IsFocusVisible());

    // Ctrl+Q closes as the close button does: the message loop ends with 0.
    QTimer::singleShot(0, [&] { QTest::keyClick(window->GetWidget(), Qt::Key_Q, Qt::ControlModifier); });
    QTimer::singleShot(10000, [] { DuiLib::PostQuitMessage(7); });
    EXPECT_EQ(DuiLib::CPaintManagerUI::MessageLoop(), 0);
}

// Whatever the user asks for that cannot be done is told in the window, and
// why: no camera to record or take a picture with, no program to open the
// save folder or the contact page's address (by button, key or menu), a
// save folder that does not exist (where it should be).
TEST_F(QuietWindow, NothingAskedForIsSilent)
{
    NoticeOverlay* notice = window->LiveView().Notice();
    window->Find<COptionUI>(u"chk_English")->Selected(true);
    dialogs.setOpenAnswer(false);
    const std::u16string folder = AnsiToWide(dir.path() + "pictures/");
    ASSERT_TRUE(sys::CreateFolders(dir.path() + "pictures", 0700));
    context->SetSaveFolder(folder);
    const auto click = [&](const char16_t* name) {
        return [this, name] {
            pm->UpdateLayout();
            QTest::mouseClick(window->GetWidget(), Qt::LeftButton, {}, pm->FindControl(name)->GetPos().center());
        };
    };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [this, k, mods] { Key(*window, k, mods); };
    };
    const auto menuItem = [&] {
        ShowVideo();
        std::unique_ptr<QMenu> menu(window->LiveView().Menu()->Build(nullptr));
        for (QAction* action : menu->actions()) {
            if (action->text().endsWith(QStringLiteral("\tCtrl+O"))) {
                action->trigger(); // open the save folder
            }
        }
    };
    const std::u16string noCameraToRecord = u"No camera to record from: connect a camera first";
    const std::u16string noCameraForPicture = u"No camera to take a picture with: connect a camera first";
    const std::u16string noFolderProgram = u"No program here opens folders. Pictures and videos are in: " + folder;
    const struct {
        const char* what;
        std::function<void()> act;
        std::u16string told;
    } cases[] = {
        {"record button", click(u"opt_video"), noCameraToRecord},
        {"Space", key(Qt::Key_Space), noCameraToRecord},
        {"snapshot button", click(u"opt_picture"), noCameraForPicture},
        {"F8", key(Qt::Key_F8), noCameraForPicture},
        {"gallery button", click(u"opt_directory"), noFolderProgram},
        {"Ctrl+O", key(Qt::Key_O, Qt::ControlModifier), noFolderProgram},
        {"the picture's menu", menuItem, noFolderProgram},
    };
    for (const auto& c : cases) {
        notice->hide();
        c.act();
        Pump();
        EXPECT_TRUE(notice->isVisible()) << c.what;
        EXPECT_TRUE(notice->IsFailure()) << c.what;
        EXPECT_EQ(notice->Text().toStdU16String(), c.told) << c.what;
    }
    EXPECT_FALSE(window->Find<COptionUI>(u"opt_video")->IsSelected());
    EXPECT_EQ(dialogs.openedFolders().size(), 3u);

    // A save folder that is not there: told where it should be.
    context->SetSaveFolder(folder + u"gone/");
    Key(*window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(notice->Text().toStdU16String(), u"The save folder does not exist: " + folder + u"gone/");

    // The contact page's address, on its own page; in Chinese too.
    window->Find<COptionUI>(u"chk_Chinese")->Selected(true);
    Key(*window, Qt::Key_4, Qt::ControlModifier);
    notice->hide();
    click(u"about_url_btn")();
    Pump();
    const std::u16string url = pm->FindControl(u"about_url_btn")->GetUserData();
    EXPECT_EQ(dialogs.openedUrls(), std::vector<std::u16string> {url});
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->Text().toStdU16String(), u"没有可以打开此地址的程序：" + url);

    // A desktop opener that starts, then finds no program (xdg-open's "no
    // method available"): told once it has ended, not before.
    dialogs.setOpenAnswer(true);
    context->SetSaveFolder(folder);
    const struct {
        const char* what;
        std::function<void()> act;
        std::u16string told;
    } later[] = {
        {"the contact address", click(u"about_url_btn"), u"没有可以打开此地址的程序：" + url},
        {"Ctrl+O",
            [&] {
                key(Qt::Key_1, Qt::ControlModifier)(); // its button is the home page's
                key(Qt::Key_O, Qt::ControlModifier)();
            },
            u"没有可以打开文件夹的程序。图片和录像在：" + folder},
    };
    for (const auto& c : later) {
        notice->hide();
        c.act();
        Pump();
        EXPECT_FALSE(notice->isVisible()) << c.what;
        dialogs.failOpenersLater();
        EXPECT_TRUE(notice->isVisible()) << c.what;
        EXPECT_EQ(notice->Text().toStdU16String(), c.told) << c.what;
    }
    // An opener that fails after the window has gone tells nothing.
    Key(*window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.openedFolders().size(), 6u);
    window.reset();
    dialogs.failOpenersLater();
}

// 64 × 48, wider than high: red on the left, blue on the right.
QColor Halves(int x, int)
{
    return x < 32 ? Qt::red : Qt::blue;
}

TEST_F(QuietWindow, APictureThatFailedIsNotHiddenByALaterOne)
{
    using Reports = std::vector<SnapshotReports::Report>;
    NoticeOverlay* notice = window->LiveView().Notice();
    const auto handle = [&](Reports reports) {
        window->LiveView().takeSnapshotReports = [reports] { return reports; };
        window->LiveView().OnSnapshotMessage();
    };
    // Both came before the window looked: the failure is what it tells.
    handle(Reports {{u"/pictures/a.jpg", false}, {u"/pictures/b.jpg", true}});
    EXPECT_TRUE(notice->IsFailure());
    // With what is wrong with its folder, which is not there.
    EXPECT_TRUE(notice->Text().contains(QStringLiteral("a.jpg"))) << notice->Text().toStdString();
    EXPECT_TRUE(notice->Text().contains(QStringLiteral("No such file or directory"))) << notice->Text().toStdString();
    handle(Reports {{u"/pictures/c.jpg", true}, {u"/pictures/d.jpg", true}});
    EXPECT_FALSE(notice->IsFailure());
    EXPECT_TRUE(notice->Text().endsWith(QStringLiteral("d.jpg")));
}

TEST_F(QuietWindow, ViewChoicesFromThePicturesMenuPaintItAndOutliveARestartLeavingConfigCfgAlone)
{
    context->SaveConfig();
    const std::string config = testing_support::ReadFileBytes(ConfigFile());
    ASSERT_FALSE(config.empty());
    ShowVideo();
    const std::string frame = MakeJpeg(64, 48, Halves);
    Paint(frame);
    EXPECT_TRUE(Near(At(100, 300), Qt::red));

    // A right click opens the menu: the view's choices, the image controls,
    // full screen, the folder, the camera, then the gallery, the timed
    // captures and the keys.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(400, 300), Video(*window)->mapToGlobal(QPoint(400, 300)));
    QApplication::sendEvent(Video(*window), &click);
    QMenu* menu = window->LiveView().Menu()->OpenMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << action->text();
    }
    EXPECT_EQ(texts,
        QStringList({"保持宽高比", "镜像（左右）", "翻转（上下）", "顺时针旋转 90°", "旋转 180°", "逆时针旋转 90°",
            "图像调节\tCtrl+I", "", "全屏\tF11", "打开保存文件夹\tCtrl+O", "", "选择摄像头…", "WiFi 摄像头地址…", "",
            "图库\tCtrl+G", "定时拍摄", "冻结并标注\tCtrl+E", "快捷键\tF1, Ctrl+?"}));
    menu->actions()[1]->trigger(); // mirror
    menu->close();
    Paint(frame);
    EXPECT_TRUE(Near(At(100, 300), Qt::blue));
    EXPECT_TRUE(Near(At(834, 300), Qt::red));

    // Keep the aspect ratio: 64 × 48 in 935 × 620 leaves bars left and right.
    std::unique_ptr<QMenu> second(window->LiveView().Menu()->Build(nullptr));
    EXPECT_TRUE(second->actions()[1]->isChecked());
    second->actions()[0]->trigger();
    Paint(frame);
    EXPECT_EQ(At(20, 300), QColor(Qt::black));
    EXPECT_EQ(At(914, 300), QColor(Qt::black));
    EXPECT_TRUE(Near(At(100, 300), Qt::blue));

    // A restart: the same view, config.cfg byte for byte as it was.
    window.reset();
    Open();
    ShowVideo();
    EXPECT_EQ(window->LiveView().Options(), (ViewOptions {true, true, false, false}));
    Paint(frame);
    EXPECT_EQ(At(20, 300), QColor(Qt::black));
    EXPECT_TRUE(Near(At(100, 300), Qt::blue));
    EXPECT_EQ(testing_support::ReadFileBytes(ConfigFile()), config);
    EXPECT_FALSE(testing_support::ReadFileBytes(dir.file("config-home/zuva/view.conf")).empty());
}

TEST_F(QuietWindow, EdgesResizeTheWindowAndTheVideoAreaFollows)
{
    QWidget* widget = window->GetWidget();
    window->MoveWindow(100, 100, 1000, 700);
    Pump();
    const auto drag = [&](QPoint from, QPoint to) {
        dui_test::Drag(widget, from, to);
        Pump();
    };
    drag(QPoint(998, 698), QPoint(1198, 798));
    EXPECT_EQ(window->GetWindowRect(), QRect(100, 100, 1200, 800));
    EXPECT_EQ(Video(*window)->geometry(), QRect(0, 80, 1135, 720));
    // The column stays on the right edge.
    EXPECT_EQ(pm->FindControl(u"opt_video")->GetPos().right(), 1200 - 1 - 8);
    // Maximised and back: the window's own size again, not the layout's.
    pm->FindControl(u"btn_max")->Activate();
    pm->FindControl(u"btn_max")->Activate();
    Pump();
    EXPECT_EQ(Video(*window)->geometry(), QRect(0, 80, 1135, 720));
    // Never below the layout's size.
    drag(QPoint(1198, 798), QPoint(600, 400));
    EXPECT_EQ(window->GetWindowRect().size(), QSize(1000, 700));
    EXPECT_EQ(Video(*window)->geometry(), kVideoHostRect);
}

TEST_F(LiveCamera, SpaceRecordsAFileThatPlaysAndReturnTakesOnePictureEachTold)
{
    Start();
    NoticeOverlay* notice = window->LiveView().Notice();
    Key(*window, Qt::Key_Space);
    EXPECT_TRUE(RecordOption()->IsSelected());
    ASSERT_TRUE(RecordedFor(1500));
    Key(*window, Qt::Key_Space);
    EXPECT_FALSE(RecordOption()->IsSelected());
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    const std::string probe = media_test::ProbeVideo(videos[0]);
    EXPECT_EQ(ProbeValue(probe, "codec_name"), "mjpeg") << probe;
    EXPECT_GE(std::atoi(ProbeValue(probe, "nb_read_frames").c_str()), 15) << probe;
    // Told with its name and length, for about two seconds.
    const QString name = QString::fromStdString(videos[0].substr(videos[0].rfind('/') + 1));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->Text(), QStringLiteral("录像已保存：%1（00:00:01）").arg(name));
    EXPECT_FALSE(notice->IsFailure());
    ASSERT_TRUE(WaitUntil([&] { return !notice->isVisible(); }, 4000));

    // Return: one picture, a flash and its name.
    Key(*window, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return notice->isVisible() && window->LiveView().Flash()->IsRunning(); }, 10000));
    const std::vector<std::string> pictures = FilesEndingWith(folder, ".jpg");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(notice->Text().endsWith(QString::fromStdString(pictures[0].substr(pictures[0].rfind('/') + 1))));
    EXPECT_TRUE(notice->Text().startsWith(QStringLiteral("图片已保存")));
    // On the picture, over its bottom.
    EXPECT_TRUE(kVideoHostRect.contains(notice->geometry()));
    EXPECT_GT(notice->geometry().top(), kVideoHostRect.center().y());
    // A click opens the folder it went to.
    QTest::mouseClick(notice, Qt::LeftButton);
    EXPECT_EQ(dialogs.openedFolders(), std::vector<std::u16string> {AnsiToWide(folder)});
    EXPECT_FALSE(notice->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return !window->LiveView().Flash()->IsRunning(); }));

    // The camera's own button: told the same way.
    ASSERT_TRUE(camera.command("event 1"));
    ASSERT_TRUE(WaitUntil([&] { return notice->isVisible(); }, 10000));
    EXPECT_FALSE(notice->IsFailure());
    EXPECT_EQ(FilesEndingWith(folder, ".jpg").size(), 2u);

    // A picture that cannot be written: said in red.
    context->SetSaveFolder(u"/proc/zuva-no-such-folder/");
    Key(*window, Qt::Key_F8);
    ASSERT_TRUE(WaitUntil([&] { return notice->isVisible() && notice->IsFailure(); }, 10000));
    EXPECT_TRUE(notice->Text().startsWith(QStringLiteral("图片无法保存")));
    EXPECT_EQ(FilesEndingWith(folder, ".jpg").size(), 2u);
}

TEST_F(LiveCamera, FullScreenShowsThePictureAloneAndEscapeRestoresTheLayoutExactly)
{
    Start();
    QWidget* widget = window->GetWidget();
    QWidget* video = Video(*window);
    const QRect geometry = widget->geometry();
    const QImage chrome = Chrome(*window);
    const int stacking = static_cast<int>(widget->children().indexOf(video));

    Key(*window, Qt::Key_F11);
    ASSERT_TRUE(window->LiveView().IsFullScreen());
    EXPECT_TRUE(widget->isFullScreen());
    EXPECT_EQ(widget->geometry(), widget->screen()->geometry());
    // The picture alone, over everything.
    EXPECT_EQ(video->geometry(), widget->rect());
    EXPECT_TRUE(pm->GetSizeBox().isNull());
    // The covered buttons take no keys: Tab shows no ring, and Space
    // records rather than pressing whatever Tab would have reached.
    for (int i = 0; i < 4; ++i) {
        Key(*window, Qt::Key_Tab);
    }
    EXPECT_FALSE(pm->IsFocusVisible());
    // While recording, its indicator in a corner.
    Key(*window, Qt::Key_Space);
    EXPECT_TRUE(RecordOption()->IsSelected());
    EXPECT_TRUE(window->LiveView().IsFullScreen());
    const QLabel* clock = window->LiveView().FullScreen().Clock();
    ASSERT_TRUE(WaitUntil([&] { return clock->isVisible(); }));
    EXPECT_EQ(clock->text(), QStringLiteral("\u25CF REC\n00:00:00"));
    EXPECT_LT(clock->geometry().top(), 50);
    EXPECT_GT(clock->geometry().left(), widget->width() - 200);
    Key(*window, Qt::Key_Space);
    EXPECT_FALSE(clock->isVisible());

    Key(*window, Qt::Key_Escape);
    EXPECT_FALSE(window->LiveView().IsFullScreen());
    EXPECT_EQ(widget->geometry(), geometry);
    EXPECT_FALSE(widget->isFullScreen());
    EXPECT_EQ(video->geometry(), kVideoHostRect);
    EXPECT_EQ(widget->children().indexOf(video), stacking);
    EXPECT_EQ(widget->minimumSize(), QSize(1000, 700));
    EXPECT_FALSE(pm->GetSizeBox().isNull());
    // The recording's notice came in full screen and moved with the picture.
    const NoticeOverlay* notice = window->LiveView().Notice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(kVideoHostRect.contains(notice->geometry()));
    ASSERT_TRUE(WaitUntil([&] { return !notice->isVisible(); }, 4000));
    EXPECT_EQ(Chrome(*window), chrome);

    // A double click on the picture, both ways; a click in full screen
    // presses nothing of the covered window.
    QTest::mouseDClick(video, Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_TRUE(window->LiveView().IsFullScreen());
    const QPoint overRecord = pm->FindControl(u"opt_video")->GetPos().center();
    QTest::mouseClick(video, Qt::LeftButton, {}, overRecord);
    EXPECT_FALSE(RecordOption()->IsSelected());
    QTest::mouseDClick(video, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_FALSE(window->LiveView().IsFullScreen());
    EXPECT_EQ(video->geometry(), kVideoHostRect);

    // Another page leaves full screen first.
    Key(*window, Qt::Key_F11);
    ASSERT_TRUE(window->LiveView().IsFullScreen());
    Key(*window, Qt::Key_2, Qt::ControlModifier);
    EXPECT_FALSE(window->LiveView().IsFullScreen());
    EXPECT_EQ(window->tabMain->GetCurSel(), 1);
    EXPECT_EQ(widget->geometry(), geometry);

    // Entered from a maximised window, minimised and brought back: the
    // picture still covers the whole window; leaving gives the maximised
    // layout back.
    Key(*window, Qt::Key_1, Qt::ControlModifier);
    window->Find<DuiLib::CButtonUI>(u"btn_max")->Activate();
    ASSERT_TRUE(window->maximized);
    const QRect maximizedVideo = video->geometry();
    Key(*window, Qt::Key_F11);
    ASSERT_TRUE(window->LiveView().IsFullScreen());
    sys::SendMessage(window->GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    sys::SendMessage(window->GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    Pump();
    EXPECT_TRUE(window->LiveView().IsFullScreen());
    EXPECT_EQ(video->geometry(), widget->rect());
    Key(*window, Qt::Key_Escape);
    EXPECT_EQ(video->geometry(), maximizedVideo);
}

} // namespace
