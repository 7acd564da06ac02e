// The pages of the main window, clicked as a user would: the settings page
// (OK, back, the folder browser, the WiFi fields' rules), the language
// switch and its survival of a restart, the contact page's link, and the
// home page's buttons without a camera or with a slow camera.
#include "ui_fixture.h"

#include "app/common.h"
#include "app/messages.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/camera_process.h"
#include "ui/page_setting.h"
#include "ui/picture_feedback.h"
#include "ui/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace ui_test;
using DuiLib::CControlUI;
using DuiLib::COptionUI;

namespace {

class Pages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1);
        std::remove(ConfigFile().c_str());
        context = MakeContext();
        context->SetSaveFolder(AnsiToWide(dir.file("pictures/")));
    }
    void TearDown() override
    {
        window.reset();
        std::remove(ConfigFile().c_str());
    }

    void Open(
        std::function<bool()> probe = [] { return false; }, wifi::CameraEndpoints endpoints = NowhereEndpoints())
    {
        window = MakeMainWindow(*context, std::move(probe), std::move(endpoints));
        pm = window->GetPaintManager();
    }
    CControlUI* Find(const char16_t* name) { return pm->FindControl(name); }
    void Click(const char16_t* name)
    {
        CControlUI* control = Find(name);
        ASSERT_NE(control, nullptr) << std::string(name, name + std::char_traits<char16_t>::length(name));
        control->Activate();
        Pump();
    }
    void GoToSettings()
    {
        window->Find<COptionUI>(u"opt_cfg")->Selected(true);
        ASSERT_EQ(window->tabMain->GetCurSel(), 1);
    }

    testing_support::TempDir dir;
    testing_support::RecordingDialogs dialogs;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> window;
    DuiLib::CPaintManagerUI* pm = nullptr;
};

std::string ReadConfig()
{
    return testing_support::ReadFileBytes(ConfigFile());
}

} // namespace

TEST_F(Pages, WifiFieldsFollowTheirRulesOnTheButtonAndOnFocusLoss)
{
    Open();
    GoToSettings();
    // The shipped layout keeps the WiFi rows hidden; a layout may show them.
    Find(u"layout_wifiname")->SetVisible(true);
    Find(u"layout_wifipasswd")->SetVisible(true);
    CControlUI* name = Find(u"edt_wifiname");
    CControlUI* password = Find(u"edt_wifipasswd");
    constexpr DuiLib::DWORD red = PageSetting::kInvalidBorder;
    struct Case {
        std::u16string name;
        std::u16string password;
        bool nameRedOnButton;
        bool passwordRedOnButton;
        bool nameRedOnFocusLoss; // the length alone
        bool passwordRedOnFocusLoss;
    };
    const Case cases[] = {
        {u"abc", u"12345678", true, false, true, false},
        {u"abcdefghijk", u"12345678", true, false, true, false},
        {u"caf\u00e9", u"12345678", true, false, false, false}, // not ASCII: the camera takes none
        {u"abcd", u"1234567a", false, true, false, false},
        {u"abcd", u"1234567", false, true, false, true},
        {u"abcd", u"123456789", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.name) + " / " + WideToAnsi(c.password));
        name->SetText(c.name);
        password->SetText(c.password);
        Click(u"btn_setting_wifi");
        EXPECT_EQ(name->GetBorderColor(), c.nameRedOnButton ? red : 0u);
        EXPECT_EQ(password->GetBorderColor(), c.passwordRedOnButton ? red : 0u);
        // Nothing is stored or sent unless both are valid.
        EXPECT_EQ(context->wifiName, u"");
        EXPECT_EQ(context->wifiPassword, u"");
        pm->SendNotify(name, DuiLib::DUI_MSGTYPE_KILLFOCUS);
        pm->SendNotify(password, DuiLib::DUI_MSGTYPE_KILLFOCUS);
        EXPECT_EQ(name->GetBorderColor(), c.nameRedOnFocusLoss ? red : 0u);
        EXPECT_EQ(password->GetBorderColor(), c.passwordRedOnFocusLoss ? red : 0u);
    }

    // Ten plain letters and eight digits: stored, and the worker asks the
    // camera (none answers here), then tells the user in a box.
    name->SetText(u"abcdefghij");
    password->SetText(u"12345678");
    Click(u"btn_setting_wifi");
    EXPECT_EQ(name->GetBorderColor(), 0u);
    EXPECT_EQ(password->GetBorderColor(), 0u);
    EXPECT_EQ(context->wifiName, u"abcdefghij");
    EXPECT_EQ(context->wifiPassword, u"12345678");
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes().empty(); }, 10000));
    EXPECT_EQ(dialogs.boxes()[0].caption, u"失败");
    // The button does not save the configuration.
    EXPECT_EQ(ReadConfig(), "");
}

TEST_F(Pages, BackLeavesTheContextAndOkStoresAndSaves)
{
    Open();
    const std::u16string before = context->PictureFolder();
    GoToSettings();
    CControlUI* folder = Find(u"edt_picture");
    EXPECT_EQ(folder->GetText(), before);

    // The browser cancelled: nothing changes. A folder chosen: it fills the
    // field, nothing more.
    Click(u"btn_picture_save");
    EXPECT_EQ(folder->GetText(), before);
    const std::u16string chosen = AnsiToWide(dir.file("chosen"));
    dialogs.setChosenFolder(chosen);
    Click(u"btn_picture_save");
    EXPECT_EQ(folder->GetText(), chosen);
    // The browser starts at the folder the field shows, titled in the
    // language of the interface.
    context->language = 1;
    Click(u"btn_picture_save");
    EXPECT_EQ(dialogs.browseTitles(),
        (std::vector<std::u16string> {
            u"请选择一个文件夹作为存放图片文件：", u"请选择一个文件夹作为存放图片文件：", u"Choose a folder for pictures and videos:"}));
    EXPECT_EQ(dialogs.browseStarts(), (std::vector<std::u16string> {before, before, chosen}));
    context->language = 0;

    Click(u"btn_cfg_back");
    EXPECT_EQ(window->tabMain->GetCurSel(), 0);
    EXPECT_TRUE(window->Find<COptionUI>(u"opt_home")->IsSelected());
    EXPECT_EQ(context->PictureFolder(), before);
    EXPECT_EQ(folder->GetText(), chosen);
    EXPECT_EQ(ReadConfig(), "");

    GoToSettings();
    Find(u"edt_wifiname")->SetText(u"typed name");
    Click(u"btn_cfg_ok");
    EXPECT_EQ(window->tabMain->GetCurSel(), 0);
    EXPECT_EQ(context->PictureFolder(), chosen);
    EXPECT_EQ(context->VideoFolder(), chosen);
    EXPECT_EQ(context->wifiName, u"typed name");
    EXPECT_EQ(context->language.load(), 0);
    // Saved, and read back the same by a new context; with no camera the
    // empty resolution is the current one, so nothing more happens.
    EXPECT_NE(ReadConfig().find(WideToAnsi(chosen)), std::string::npos);
    AppContext reread;
    reread.LoadConfigFrom(AnsiToWide(ConfigFile()));
    EXPECT_EQ(reread.PictureFolder(), chosen);
    EXPECT_EQ(reread.wifiName, u"typed name");
    EXPECT_EQ(window->camera.currentFormatName(), u"");
}

// OK with a folder that cannot take files: the user is told, the old folder
// stays, and the page stays for the folder to be mended.
TEST_F(Pages, OkWithAFolderThatCannotBeUsedKeepsTheOldOne)
{
    Open();
    const std::u16string before = context->PictureFolder();
    ASSERT_TRUE(testing_support::WriteFileBytes(dir.file("file"), "x"));
    GoToSettings();
    CControlUI* folder = Find(u"edt_picture");
    folder->SetText(AnsiToWide(dir.file("file/pictures")));
    Click(u"btn_cfg_ok");
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_NE(dialogs.boxes()[0].text.find(u"无法在此文件夹中保存图片和录像"), std::u16string::npos);
    EXPECT_NE(dialogs.boxes()[0].text.find(u"Not a directory"), std::u16string::npos);
    EXPECT_EQ(context->PictureFolder(), before);
    EXPECT_EQ(window->tabMain->GetCurSel(), 1);
    EXPECT_EQ(folder->GetBorderColor(), PageSetting::kInvalidBorder);
    EXPECT_EQ(ReadConfig(), "");

    // A folder that is not there yet is made, with its parents, and taken.
    const std::u16string fresh = AnsiToWide(dir.file("a/b/pictures/"));
    folder->SetText(fresh);
    Click(u"btn_cfg_ok");
    EXPECT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(context->PictureFolder(), fresh);
    EXPECT_EQ(window->tabMain->GetCurSel(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/pictures")));
}

TEST_F(Pages, LanguageSwitchesEveryTextAndSurvivesARestart)
{
    Open();
    GoToSettings();
    const auto expectLook = [&](bool english) {
        for (const LanguageRow& row : LanguageTable()) {
            SCOPED_TRACE(WideToAnsi(row.control));
            CControlUI* control = Find(row.control.c_str());
            ASSERT_NE(control, nullptr);
            const ControlLook& look = english ? row.english : row.chinese;
            if (!look.text.empty()) {
                EXPECT_EQ(control->GetText(), look.text);
            }
            if (look.width != 0) {
                EXPECT_EQ(control->GetFixedWidth(), look.width);
            }
            if (!look.hint.empty()) {
                EXPECT_EQ(dynamic_cast<DuiLib::CEditUI*>(control)->GetTipValue(), look.hint);
            }
            if (!look.padding.empty()) {
                const QMargins p = control->GetPadding();
                EXPECT_EQ(QString("%1,%2,%3,%4").arg(p.left()).arg(p.top()).arg(p.right()).arg(p.bottom()),
                    QString::fromStdU16String(look.padding));
            }
        }
        EXPECT_EQ(window->tabHelp->GetCurSel(), english ? 1 : 0);
        EXPECT_EQ(window->tabTellUs->GetCurSel(), english ? 1 : 0);
    };
    expectLook(false);

    Click(u"chk_English");
    EXPECT_EQ(context->language.load(), 1);
    expectLook(true);
    // A few values as the user reads them.
    EXPECT_EQ(Find(u"lab_Resolution")->GetText(), u"Resolution");
    EXPECT_EQ(Find(u"lab_Resolution")->GetFixedWidth(), 80);
    EXPECT_EQ(Find(u"btn_cfg_ok")->GetText(), u"Confirm");
    EXPECT_EQ(Find(u"btn_playbk")->GetText(), ConnectCameraText(1, "127.0.0.1"));
    EXPECT_EQ(
        dynamic_cast<DuiLib::CEditUI*>(Find(u"edt_wifipasswd"))->GetTipValue(), u"Enter WiFi password(8 digital)");
    EXPECT_NE(ReadConfig().find("\"language\" : 1"), std::string::npos);

    Click(u"chk_Chinese");
    EXPECT_EQ(context->language.load(), 0);
    expectLook(false);
    EXPECT_EQ(Find(u"btn_playbk")->GetText(), ConnectCameraText(0, "127.0.0.1"));
    EXPECT_EQ(Find(u"btn_setting_wifi")->GetFixedWidth(), 100);

    // English once more, then the program starts again from its file: it
    // opens in English.
    Click(u"chk_English");
    window.reset();
    context = std::make_unique<AppContext>();
    context->language = 0;
    context->LoadConfigFrom(AnsiToWide(ConfigFile()));
    EXPECT_EQ(context->language.load(), 1);
    Open();
    EXPECT_TRUE(window->Find<COptionUI>(u"chk_English")->IsSelected());
    EXPECT_FALSE(window->Find<COptionUI>(u"chk_Chinese")->IsSelected());
    expectLook(true);
}

TEST_F(Pages, ContactLinkOpensTheAddressOfItsUserData)
{
    Open();
    window->Find<COptionUI>(u"opt_tellus")->Selected(true);
    auto* link = window->Find<DuiLib::CButtonUI>(u"about_url_btn");
    ASSERT_NE(link, nullptr);
    const std::u16string url = link->GetUserData();
    EXPECT_EQ(url.rfind(u"https://", 0), 0u);
    link->Activate();
    ASSERT_EQ(dialogs.openedUrls().size(), 1u);
    EXPECT_EQ(dialogs.openedUrls()[0], url);

    link->SetUserData(u"");
    link->Activate();
    // A layout address that is not a web or mail address is refused.
    link->SetUserData(u"file:///etc/passwd");
    link->Activate();
    EXPECT_EQ(dialogs.openedUrls().size(), 1u);
}

TEST_F(Pages, TheHelpPageNamesTheVersionAndWhereTheFilesGo)
{
    Open();
    const std::u16string folder = AnsiToWide(dir.path() + "elsewhere/");
    context->SetSaveFolder(folder);
    Click(u"opt_help");
    for (const bool english : {false, true}) {
        const std::u16string about = Find(english ? u"lab_help_files_EN" : u"lab_help_files_CN")->GetText();
        SCOPED_TRACE(WideToAnsi(about));
        EXPECT_EQ(about.rfind(u"ZUVA " + AnsiToWide(ProgramVersion()), 0), 0u);
        EXPECT_NE(about.find(folder), std::u16string::npos);
        EXPECT_NE(about.find(ConfigFilePath()), std::u16string::npos);
        EXPECT_NE(about.find(english ? u"Crash dumps: " : u"崩溃转储："), std::u16string::npos);
    }
    // Shown whole, inside the page.
    const DuiLib::CControlUI* label = Find(u"lab_help_files_CN");
    EXPECT_TRUE(label->IsVisible());
    EXPECT_GE(label->GetPos().height(), 80);
}

TEST_F(Pages, HomeButtonsWithoutACamera)
{
    Open();
    // The gallery: the picture folder is opened, the button usable again.
    Click(u"opt_directory");
    ASSERT_EQ(dialogs.openedFolders().size(), 1u);
    EXPECT_EQ(dialogs.openedFolders()[0], context->PictureFolder());
    EXPECT_TRUE(Find(u"opt_directory")->IsEnabled());

    // Record: nothing selected, no clock, no file.
    auto* record = window->Find<COptionUI>(u"opt_video");
    Click(u"opt_video");
    Pump(350);
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(window->recordElapsedMs.load(), 0);
    EXPECT_EQ(Find(u"lab_Recodetime")->GetText(), u"");
    EXPECT_TRUE(Find(u"opt_cfg")->IsEnabled());
    EXPECT_FALSE(std::filesystem::exists(dir.file("pictures")));

    // The snapshot button and the camera's record buttons change nothing
    // either.
    Click(u"opt_picture");
    sys::SendMessage(window->GetHWND(), WM_CAMERA_RECORD_START, 0, 0);
    Pump(250);
    EXPECT_EQ(Find(u"lab_Recodetime")->GetText(), u"");
    EXPECT_TRUE(Find(u"opt_cfg")->IsEnabled());
    EXPECT_FALSE(std::filesystem::exists(dir.file("pictures")));
    EXPECT_TRUE(dialogs.boxes().empty());
}

// The stand-in camera, slow: enough for the page layout and for a recording
// whose file cannot be made.
TEST_F(Pages, CameraArrivingAfterTheSettingsPageShowsTheVideoInItsPlace)
{
    testing_support::CameraProcess camera;
    ASSERT_TRUE(camera.start({"--fps", "5", "--resolutions", "320x240"}));
    std::atomic<bool> present {false};
    Open([&] { return present.load(); }, camera.endpoints());
    auto* column = Find(u"opt_video");
    const QRect columnAtStart = column->GetPos();
    EXPECT_EQ(columnAtStart.left(), 935 + 13);

    GoToSettings();
    window->Find<COptionUI>(u"opt_home")->Selected(true);
    present = true;
    ASSERT_TRUE(WaitUntil([&] { return !window->noVideo; }, 10000));
    pm->UpdateLayout();
    EXPECT_TRUE(window->wndMedia->IsVisible());
    EXPECT_TRUE(window->wndMedia->GetHostedWindow()->isVisible());
    EXPECT_FALSE(Find(u"btn_playbk")->IsVisible());
    EXPECT_EQ(window->wndMedia->GetPos(), QRect(0, 80, 935, 620));
    EXPECT_EQ(column->GetPos(), columnAtStart);

    // Another page hides the video with its page; home shows it again.
    GoToSettings();
    EXPECT_FALSE(window->wndMedia->GetHostedWindow()->isVisible());
    window->Find<COptionUI>(u"opt_home")->Selected(true);
    EXPECT_TRUE(window->wndMedia->GetHostedWindow()->isVisible());

    // A save folder that is not there yet is made, with its parents.
    auto* record = window->Find<COptionUI>(u"opt_video");
    context->SetSaveFolder(AnsiToWide(dir.file("new/user/videos/")));
    Click(u"opt_video");
    EXPECT_TRUE(record->IsSelected());
    // A picture in it: a recording without one leaves no file.
    ASSERT_TRUE(WaitUntil([&] { return window->recordElapsedMs.load() >= 300; }, 10000));
    Click(u"opt_video");
    EXPECT_EQ(FilesEndingWith(dir.file("new/user/videos/"), ".avi").size(), 1u);

    // The save folder cannot be made (its parent is a file): the user is
    // told in the window, and nothing looks like a recording.
    ASSERT_TRUE(testing_support::WriteFileBytes(dir.file("file"), "x"));
    context->SetSaveFolder(AnsiToWide(dir.file("file/videos/")));
    Click(u"opt_video");
    const NoticeOverlay* notice = window->LiveView().Notice();
    EXPECT_TRUE(notice->IsFailure());
    EXPECT_EQ(notice->Text().toStdU16String(),
        u"无法在此录像：" + AnsiToWide(dir.file("file/videos/")) + u"（Not a directory）");
    EXPECT_TRUE(dialogs.boxes().empty());
    Pump(350);
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(window->recordElapsedMs.load(), 0);
    EXPECT_EQ(Find(u"lab_Recodetime")->GetText(), u"");
    EXPECT_TRUE(Find(u"opt_cfg")->IsEnabled());
    // The same from the camera's button, in English.
    context->language = 1;
    sys::SendMessage(window->GetHWND(), WM_CAMERA_RECORD_START, 0, 0);
    EXPECT_TRUE(notice->Text().startsWith(QStringLiteral("Cannot record in "))) << notice->Text().toStdString();
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(record->GetNormalImage(), u"opt_video_normal.png");
    EXPECT_TRUE(Find(u"opt_cfg")->IsEnabled());
}
