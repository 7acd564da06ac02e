// Every control the windows and pages rely on is in its layout, where the
// layout says, in the real skin archive.
#include "ui_fixture.h"

#include "ui/win_init_load.h"

#include <gtest/gtest.h>

using namespace ui_test;
using DuiLib::CControlUI;

namespace {

struct Placed {
    const char16_t* name;
    QRect rect;
};

void ExpectPlaced(DuiLib::CPaintManagerUI& manager, const std::vector<Placed>& table)
{
    for (const Placed& p : table) {
        CControlUI* control = manager.FindControl(p.name);
        ASSERT_NE(control, nullptr) << QString::fromStdU16String(p.name).toStdString();
        EXPECT_EQ(control->GetPos(), p.rect) << QString::fromStdU16String(p.name).toStdString();
    }
}

void ExpectPresent(DuiLib::CPaintManagerUI& manager, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names) {
        EXPECT_NE(manager.FindControl(name), nullptr) << QString::fromStdU16String(name).toStdString();
    }
}

// A window of the program's base showing one of the layouts that has no
// window class of its own yet.
class SkinWindow : public WinDuiBase {
public:
    explicit SkinWindow(std::u16string skin)
        : skin_(std::move(skin))
    {
    }
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR tag) override
    {
        return std::u16string_view(tag) == u"ChildLayoutEx" ? new CChildLayoutExUI : nullptr;
    }

protected:
    DuiLib::CDuiString GetWindowClassName() const override { return u"SkinWindow"; }
    DuiLib::CDuiString GetSkinFile() override { return skin_; }

private:
    std::u16string skin_;
};

} // namespace

TEST(Layouts, MainWindowHeaderAndHomePage)
{
    auto context = MakeContext();
    auto window = MakeMainWindow(*context);
    DuiLib::CPaintManagerUI& pm = *window->GetPaintManager();
    EXPECT_EQ(window->GetClientRect().size(), QSize(1000, 700));
    EXPECT_EQ(pm.GetCaptionRect(), QMargins(0, 0, 0, 80));
    // Header: inset 10,11,15,0; options 61 wide, 50 apart; window buttons at
    // the right. Home page: the placeholder over the video area, the 65-pixel
    // column with the recording's indicator at its top (three lines, over the
    // column's first filler) and the 320-pixel block centred between fillers.
    ExpectPlaced(pm,
        {
            {u"Hori_header", QRect(0, 0, 1000, 80)},
            {u"opt_home", QRect(10, 11, 61, 61)},
            {u"opt_cfg", QRect(121, 11, 61, 61)},
            {u"opt_help", QRect(232, 11, 61, 61)},
            {u"opt_tellus", QRect(343, 11, 61, 61)},
            {u"btn_min", QRect(895, 11, 30, 30)},
            {u"btn_max", QRect(925, 11, 30, 30)},
            {u"btn_close", QRect(955, 11, 30, 30)},
            {u"tab_main", QRect(0, 80, 1000, 620)},
            {u"Play_client_home", QRect(0, 80, 1000, 620)},
            {u"btn_playbk", QRect(0, 80, 935, 620)},
            {u"lab_Recodetime", QRect(935, 80, 65, 66)},
            {u"opt_video", QRect(948, 267, 44, 29)},
            {u"opt_picture", QRect(948, 347, 42, 34)},
            {u"opt_directory", QRect(948, 427, 43, 36)},
        });
    // The zoom buttons float over the column, placed by the page.
    EXPECT_EQ(pm.FindControl(u"opt_Scaleadd")->GetFloatPos().topLeft(), QPoint(947, 408));
    EXPECT_EQ(pm.FindControl(u"opt_Scalesub")->GetFloatPos().topLeft(), QPoint(947, 448));
    EXPECT_EQ(window->Find<DuiLib::COptionUI>(u"opt_home")->IsSelected(), true);
    EXPECT_EQ(pm.FindControl(u"btn_max")->GetUserData(), u"0");
    // The layout's "请连接上设备" gives way to what is looked for, in the
    // language applied at window init.
    EXPECT_EQ(pm.FindControl(u"btn_playbk")->GetText(),
        u"正在查找 USB 摄像头，以及地址为 127.0.0.1 的 WiFi 摄像头。\n请插入 USB 摄像头，或连接 WiFi 摄像头的网络。");
    // Hidden at start: the video, the lens switch and the zoom buttons.
    for (const char16_t* hidden : {u"WndMedia", u"opt_switch", u"opt_Scaleadd", u"opt_Scalesub"}) {
        EXPECT_FALSE(pm.FindControl(hidden)->IsVisible()) << QString::fromStdU16String(hidden).toStdString();
    }
    // The video window lies over the video area, whatever the layout does.
    ASSERT_NE(window->wndMedia, nullptr);
    ASSERT_NE(window->wndMedia->Hosted(), nullptr);
    EXPECT_EQ(window->wndMedia->Hosted()->geometry(), QRect(0, 80, 935, 620));
    EXPECT_EQ(window->wndMedia->Hosted()->windowTitle(), QStringLiteral("WndMediaDisplay"));
}

TEST(Layouts, OtherPagesOfTheMainWindow)
{
    auto context = MakeContext();
    auto window = MakeMainWindow(*context);
    DuiLib::CPaintManagerUI& pm = *window->GetPaintManager();
    ASSERT_NE(window->tabMain, nullptr);
    window->tabMain->SelectItem(1);
    pm.UpdateLayout();
    // Settings: Vertical_CN at inset 124,33 under the one-pixel separator;
    // the WiFi rows are hidden.
    ExpectPlaced(pm,
        {
            {u"combo_format", QRect(276, 146, 304, 30)},
            {u"chk_Chinese", QRect(249, 287, 184, 49)},
            {u"chk_English", QRect(323, 345, 184, 49)},
            {u"btn_cfg_back", QRect(316, 522, 158, 54)},
            {u"btn_cfg_ok", QRect(526, 522, 158, 54)},
        });
    EXPECT_TRUE(window->Find<DuiLib::COptionUI>(u"chk_Chinese")->IsSelected());
    EXPECT_FALSE(pm.FindControl(u"edt_wifiname")->IsVisible());
    EXPECT_FALSE(pm.FindControl(u"edt_wifipasswd")->IsVisible());
    ExpectPresent(pm,
        {u"Vertical_CN", u"lab_edt_wifiname", u"lab_resetpasswd", u"lab_setpasswd", u"btn_setting_wifi",
            u"lab_Resolution", u"lb_sw", u"lab_picpath", u"edt_picture", u"btn_picture_save", u"tab_HelpPage",
            u"Play_client_help_CN", u"Play_client_help_EN", u"tab_TellUsPage", u"Play_client_tellus_CN",
            u"Play_client_tellus_EN", u"about_url_btn"});
    EXPECT_FALSE(pm.FindControl(u"about_url_btn")->GetUserData().empty());
    // Sizes of the controls that start hidden or sit on pages not shown
    // (-1: the row gives the height).
    struct Sized {
        const char16_t* name;
        int width, height;
    } sized[] = {
        {u"edt_wifiname", 200, 30},
        {u"edt_wifipasswd", 200, 30},
        {u"btn_setting_wifi", 100, 40},
        {u"lab_edt_wifiname", 96, -1},
        {u"lab_resetpasswd", 84, -1},
        {u"lab_setpasswd", 96, -1},
        {u"lab_Resolution", 70, 24},
        {u"lb_sw", 56, 20},
        {u"lab_picpath", 96, 22},
        {u"edt_picture", 304, 29},
        {u"btn_picture_save", 41, 37},
        {u"opt_switch", 42, 34},
        {u"opt_Scaleadd", 42, 34},
        {u"opt_Scalesub", 42, 34},
    };
    for (const Sized& c : sized) {
        CControlUI* control = pm.FindControl(c.name);
        ASSERT_NE(control, nullptr) << QString::fromStdU16String(c.name).toStdString();
        EXPECT_EQ(QSize(control->GetFixedWidth(), control->GetFixedHeight()), QSize(c.width, c.height))
            << QString::fromStdU16String(c.name).toStdString();
    }
    EXPECT_EQ(window->tabHelp->GetCurSel(), 0);
    EXPECT_EQ(window->tabTellUs->GetCurSel(), 0);
}

TEST(Layouts, SplashAndCameraSelection)
{
    dui_test::App();
    auto context = MakeContext();
    WinInitLoad splash(*context);
    splash.Create(nullptr, u"WinInitLoad", DuiLib::WS_VISIBLE, 0, 0);
    Pump();
    splash.GetPaintManager()->UpdateLayout();
    EXPECT_EQ(splash.GetClientRect().size(), QSize(115, 55));
    auto* spinner = dynamic_cast<CLoadingUI*>(splash.GetPaintManager()->FindControl(u"loading_init"));
    ASSERT_NE(spinner, nullptr);
    // Hidden until started.
    EXPECT_FALSE(spinner->IsVisible());
    spinner->Start();
    splash.GetPaintManager()->UpdateLayout();
    EXPECT_EQ(spinner->GetPos(), QRect(0, 10, 35, 35));
    EXPECT_EQ(splash.GetPaintManager()->GetCaptionRect(), QMargins());

    SkinWindow select(u"WinSelectDev.xml");
    select.Create(nullptr, u"WinSelectDev", DuiLib::WS_VISIBLE, 0, 0);
    Pump();
    select.GetPaintManager()->UpdateLayout();
    EXPECT_EQ(select.GetClientRect().size(), QSize(520, 360));
    ExpectPlaced(*select.GetPaintManager(),
        {
            {u"WinSelectDev_lb", QRect(56, 83, 154, 20)},
            {u"DevList", QRect(76, 123, 380, 100)},
            {u"btn_dev_cancel", QRect(76, 249, 158, 54)},
            {u"btn_dev_ok", QRect(286, 249, 158, 54)},
        });
}
