// Layouts built from the embedded test skin: positions and sizes, again
// after a resize and a maximise; nested layouts, unknown tags, broken files.
#include "dui_fixture.h"

#include <gtest/gtest.h>

using namespace DuiLib;
using dui_test::TestWindow;

namespace {

struct Expected {
    const char16_t* name;
    QRect rect;
};

void ExpectRects(TestWindow& w, const std::vector<Expected>& table)
{
    for (const Expected& e : table) {
        CControlUI* c = w.Find(e.name);
        ASSERT_NE(c, nullptr) << QString::fromStdU16String(e.name).toStdString();
        EXPECT_EQ(c->GetPos(), e.rect) << QString::fromStdU16String(e.name).toStdString();
    }
}

TEST(DuiLayout, PlacesControlsByFixedSizesPaddingsInsetsAndFillers)
{
    TestWindow w;
    w.CreateShown();
    ASSERT_EQ(w.GetClientRect().size(), QSize(600, 400)); // the layout's size applies
    ExpectRects(w,
        {
            {u"root", QRect(0, 0, 600, 400)},
            {u"header", QRect(0, 0, 600, 50)},
            {u"opt_a", QRect(10, 10, 30, 30)},
            {u"opt_b", QRect(60, 10, 30, 30)}, // padding 20 before it
            {u"header_fill", QRect(90, 10, 430, 40)},
            {u"btn_min", QRect(520, 10, 30, 30)},
            {u"btn_close", QRect(555, 10, 30, 30)}, // ends at 600 - inset 15
            {u"tab_main", QRect(0, 50, 600, 350)},
            {u"page_root", QRect(0, 50, 600, 350)},
            {u"lab_text", QRect(5, 55, 100, 340)},
            {u"chk_toggle", QRect(118, 81, 44, 29)}, // padding 13,26
            {u"custom_ctl", QRect(162, 55, 40, 340)},
            {u"page_fill", QRect(202, 55, 358, 340)},
            {u"spinner", QRect(560, 55, 35, 35)},
        });

    // The other tab page: childpadding 5 between rows, filler takes the rest.
    w.Find<CTabLayoutUI>(u"tab_main")->SelectItem(1);
    w.GetPaintManager()->UpdateLayout();
    ExpectRects(w,
        {
            {u"lab_html", QRect(20, 70, 560, 20)},
            {u"edt_plain", QRect(20, 95, 200, 30)},
            {u"edt_pass", QRect(20, 130, 200, 30)},
            {u"combo_format", QRect(20, 165, 150, 30)},
            {u"DevList", QRect(20, 200, 560, 60)},
            {u"progress", QRect(20, 265, 560, 10)},
            {u"txt_wrap", QRect(20, 280, 560, 40)},
            {u"web", QRect(20, 325, 560, 20)},
            {u"page_b_fill", QRect(20, 350, 560, 30)},
        });
    EXPECT_FALSE(w.Find(u"page_root")->IsVisible());

    // A floating control keeps its position when shown.
    w.Find(u"btn_float")->SetVisible(true);
    w.GetPaintManager()->UpdateLayout();
    EXPECT_EQ(w.Find(u"btn_float")->GetPos(), QRect(500, 300, 42, 34));
}

TEST(DuiLayout, LaysOutAgainAfterResizeAndMaximise)
{
    TestWindow w;
    w.CreateShown();
    w.MoveWindow(0, 0, 800, 500);
    dui_test::Pump();
    w.GetPaintManager()->UpdateLayout();
    ExpectRects(w,
        {
            {u"header_fill", QRect(90, 10, 630, 40)},
            {u"btn_close", QRect(755, 10, 30, 30)},
            {u"tab_main", QRect(0, 50, 800, 450)},
            {u"lab_text", QRect(5, 55, 100, 440)},
        });

    sys::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(dui_test::WaitUntil([&] { return w.IsZoomed(); }));
    dui_test::Pump(50);
    w.GetPaintManager()->UpdateLayout();
    const QRect client = w.GetClientRect();
    EXPECT_EQ(client.width(), w.GetSystemMetrics(SM_CXFULLSCREEN));
    EXPECT_EQ(w.Find(u"root")->GetPos(), QRect(QPoint(0, 0), client.size()));
    EXPECT_EQ(w.Find(u"btn_close")->GetPos(), QRect(client.width() - 45, 10, 30, 30));

    sys::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(dui_test::WaitUntil([&] { return !w.IsZoomed(); }));
    dui_test::Pump(50);
    w.GetPaintManager()->UpdateLayout();
    EXPECT_EQ(w.Find(u"btn_close")->GetPos(), QRect(w.GetClientRect().width() - 45, 10, 30, 30));
}

TEST(DuiLayout, SetAttributeAndFixedWidthMoveTheControlsAfterThem)
{
    TestWindow w;
    w.CreateShown();
    w.Find(u"header")->SetAttribute(u"inset", u"20,10,15,0");
    w.Find(u"opt_b")->SetFixedWidth(50);
    w.Find(u"opt_b")->SetAttribute(u"padding", u"10,0,0,0");
    w.GetPaintManager()->UpdateLayout();
    ExpectRects(w,
        {
            {u"opt_a", QRect(20, 10, 30, 30)},
            {u"opt_b", QRect(60, 10, 50, 30)},
            {u"header_fill", QRect(110, 10, 410, 40)},
        });
    // A hidden control takes no room.
    w.Find(u"opt_b")->SetVisible(false);
    w.GetPaintManager()->UpdateLayout();
    EXPECT_EQ(w.Find(u"header_fill")->GetPos(), QRect(50, 10, 470, 40));
}

TEST(DuiLayout, WindowInitComesOnceAfterTheFirstLayoutOfAShownWindow)
{
    dui_test::App();
    TestWindow w;
    // Created visible, centred and hidden at once, as the main window is at
    // start: not laid out until it is shown.
    w.Create(nullptr, u"TestWindow", UI_WNDSTYLE_FRAME, 0);
    w.CenterWindow();
    w.ShowWindow(false, false);
    dui_test::Pump(20);
    EXPECT_EQ(w.windowInits, 0);
    w.ShowWindow(true, false);
    ASSERT_TRUE(dui_test::WaitUntil([&] { return w.windowInits > 0; }));
    EXPECT_EQ(w.rootAtInit, QRect(0, 0, 600, 400));
    w.MoveWindow(0, 0, 700, 450);
    w.ShowWindow(false);
    w.ShowWindow(true);
    dui_test::Pump(20);
    EXPECT_EQ(w.windowInits, 1);
}

TEST(DuiLayout, NestedLayoutUsesTheFactoryAndLeavesUnknownTagsOut)
{
    TestWindow w;
    w.CreateShown();
    // "Custom" is made by the window's factory inside the nested page.
    EXPECT_NE(w.Find<CLabelUI>(u"custom_ctl"), nullptr);
    // "Unknown" has no control, so nothing under it is built.
    EXPECT_EQ(w.Find(u"unknown"), nullptr);
    EXPECT_EQ(w.Find(u"lab_lost"), nullptr);
    // Fonts: the nested layout does not replace the window's font 0.
    EXPECT_EQ(w.GetPaintManager()->GetFont(0).pixelSize(), 15);
    EXPECT_TRUE(w.GetPaintManager()->GetFont(1).bold());
    // Default attributes of the window apply to every button.
    EXPECT_EQ(w.Find<CButtonUI>(u"btn_min")->GetTextColor(), 0xFFFFFFFFu);
    // Window attributes.
    EXPECT_EQ(w.GetPaintManager()->GetRoundCorner(), QSize(5, 5));
    EXPECT_EQ(w.GetPaintManager()->GetCaptionRect(), QMargins(0, 0, 0, 50));
}

TEST(DuiLayout, BrokenOrMissingLayoutLeavesAnEmptyWindow)
{
    for (const char16_t* skin : {u"Broken.xml", u"Missing.xml"}) {
        TestWindow w(skin);
        w.CreateShown();
        EXPECT_TRUE(w.IsWindow());
        EXPECT_EQ(w.GetPaintManager()->GetRoot(), nullptr);
        EXPECT_EQ(w.Find(u"lab_a"), nullptr);
    }
    // A plain ChildLayout without a factory builds the known tags only; with
    // no file it stays empty.
    TestWindow w;
    w.CreateShown();
    auto* page = w.Find<CContainerUI>(u"page_b");
    auto* child = new CChildLayoutUI;
    ASSERT_TRUE(page->Add(child));
    EXPECT_EQ(child->GetCount(), 0);
}

} // namespace
