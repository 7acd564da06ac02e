// Controls and notifications: routing to pages, option groups, check boxes,
// timers, edit fields, combo and list, images, text.
#include "dui_fixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace DuiLib;
using dui_test::TestPage;
using dui_test::TestWindow;

namespace {

void Click(TestWindow& w, const char16_t* name)
{
    w.GetPaintManager()->UpdateLayout();
    QTest::mouseClick(w.GetWidget(), Qt::LeftButton, {}, w.Find(name)->GetPos().center());
}

TEST(DuiNotify, PageNotificationsGoToTheirVirtualWindowElseToTheWindow)
{
    TestWindow w;
    TestPage page;
    ASSERT_TRUE(w.AddVirtualWnd(u"vw_a", &page));
    EXPECT_FALSE(w.AddVirtualWnd(u"vw_a", &page));
    w.CreateShown();

    Click(w, u"chk_toggle"); // on the page "vw_a": its own click handler
    EXPECT_EQ(page.clicks, std::vector<std::u16string> {u"chk_toggle"});
    EXPECT_EQ(w.Count(u"click", u"chk_toggle"), 0u);
    // The page has no "selectchanged" entry, so the window gets it.
    EXPECT_EQ(w.Count(u"selectchanged", u"chk_toggle"), 1u);

    Click(w, u"btn_min"); // outside any page
    EXPECT_EQ(w.Count(u"click", u"btn_min"), 1u);

    ASSERT_TRUE(w.RemoveVirtualWnd(u"vw_a"));
    Click(w, u"chk_toggle");
    EXPECT_EQ(page.clicks.size(), 1u);
    EXPECT_EQ(w.Count(u"click", u"chk_toggle"), 1u);
}

TEST(DuiNotify, OptionGroupKeepsOneSelectedAndReportsOnlyChanges)
{
    TestWindow w;
    w.CreateShown();
    auto* a = w.Find<COptionUI>(u"opt_a");
    auto* b = w.Find<COptionUI>(u"opt_b");
    ASSERT_TRUE(a->IsSelected());
    ASSERT_FALSE(b->IsSelected());

    Click(w, u"opt_b");
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(w.Count(u"click", u"opt_b"), 1u);
    EXPECT_EQ(w.Count(u"selectchanged", u"opt_b"), 1u);
    EXPECT_EQ(w.Count(u"selectchanged", u"opt_a"), 1u); // it became unselected

    w.notes.clear();
    Click(w, u"opt_b"); // already selected: a click, no change
    b->Selected(true);
    EXPECT_EQ(w.Count(u"click", u"opt_b"), 1u);
    EXPECT_EQ(w.Count(u"selectchanged"), 0u);

    a->Selected(true); // from code, with the notification
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(w.Count(u"selectchanged", u"opt_a"), 1u);
    a->Selected(false, false); // without it
    EXPECT_EQ(w.Count(u"selectchanged", u"opt_a"), 1u);
}

TEST(DuiNotify, CheckBoxFlipsAfterTheClickHandlerRan)
{
    TestWindow w;
    w.CreateShown();
    auto* chk = w.Find<CCheckBoxUI>(u"chk_toggle");
    std::vector<bool> seenByHandler;
    w.onClick = [&](TNotifyUI& msg) {
        if (msg.pSender == chk) {
            seenByHandler.push_back(chk->IsSelected());
        }
    };
    Click(w, u"chk_toggle");
    EXPECT_TRUE(chk->IsSelected());
    Click(w, u"chk_toggle");
    EXPECT_FALSE(chk->IsSelected());
    EXPECT_EQ(seenByHandler, (std::vector<bool> {false, true}));

    // A handler that selects it has its choice flipped back by the click.
    w.onClick = [&](TNotifyUI& msg) {
        if (msg.pSender == chk) {
            chk->Selected(true);
        }
    };
    Click(w, u"chk_toggle");
    EXPECT_FALSE(chk->IsSelected());

    // A disabled control raises nothing.
    w.notes.clear();
    chk->SetEnabled(false);
    Click(w, u"chk_toggle");
    EXPECT_EQ(w.Count(u"click"), 0u);
}

TEST(DuiNotify, ControlTimersFireAtTheirPeriodUntilKilled)
{
    TestWindow w;
    w.CreateShown();
    CControlUI* spinner = w.Find(u"spinner");
    CControlUI* label = w.Find(u"lab_text");
    CPaintManagerUI* pm = w.GetPaintManager();
    ASSERT_TRUE(pm->SetTimer(spinner, 30, 40));
    ASSERT_TRUE(pm->SetTimer(label, 18888, 100));
    QElapsedTimer clock;
    clock.start();
    dui_test::Pump(420);
    const qint64 elapsed = clock.elapsed();
    const size_t fast = w.Count(u"timer", u"spinner");
    const size_t slow = w.Count(u"timer", u"lab_text");
    // Generous bounds: the machine may be busy.
    EXPECT_GE(fast, 3u);
    EXPECT_LE(fast, static_cast<size_t>(elapsed / 40 + 1));
    EXPECT_GE(slow, 1u);
    EXPECT_LE(slow, static_cast<size_t>(elapsed / 100 + 1));
    EXPECT_LT(slow, fast);
    for (const auto& note : w.notes) {
        if (note.type == u"timer") {
            EXPECT_EQ(note.wParam, note.sender == u"spinner" ? 30u : 18888u);
        }
    }
    EXPECT_TRUE(pm->KillTimer(spinner, 30));
    EXPECT_FALSE(pm->KillTimer(spinner, 30));
    pm->KillTimer(label);
    w.notes.clear();
    dui_test::Pump(150);
    EXPECT_EQ(w.Count(u"timer"), 0u);
}

TEST(DuiControls, EditTakesKeyboardTextMasksPasswordsAndReportsFocusLoss)
{
    TestWindow w;
    w.CreateShown();
    w.GetWidget()->activateWindow();
    w.Find<CTabLayoutUI>(u"tab_main")->SelectItem(1);
    w.GetPaintManager()->UpdateLayout();
    auto* plain = w.Find<CEditUI>(u"edt_plain");
    auto* pass = w.Find<CEditUI>(u"edt_pass");
    ASSERT_NE(plain->GetNativeEdit(), nullptr);
    EXPECT_TRUE(plain->GetNativeEdit()->isVisible());
    EXPECT_EQ(plain->GetNativeEdit()->geometry(), QRect(26, 96, 188, 28)); // less text padding and border

    plain->SetFocus();
    QTest::keyClicks(plain->GetNativeEdit(), QStringLiteral("abc"));
    EXPECT_EQ(plain->GetText(), u"abc");
    EXPECT_GE(w.Count(u"textchanged", u"edt_plain"), 1u);

    pass->SetFocus(); // the plain field loses the focus
    EXPECT_EQ(w.Count(u"killfocus", u"edt_plain"), 1u);
    QTest::keyClicks(pass->GetNativeEdit(), QStringLiteral("12345678"));
    EXPECT_EQ(pass->GetText(), u"12345678");
    EXPECT_NE(pass->GetNativeEdit()->displayText(), QStringLiteral("12345678"));
    EXPECT_EQ(pass->GetNativeEdit()->placeholderText(), QStringLiteral("WiFi password"));

    Click(w, u"lab_html"); // clicking elsewhere takes the focus away
    EXPECT_EQ(w.Count(u"killfocus", u"edt_pass"), 1u);

    pass->SetText(u"");
    EXPECT_EQ(pass->GetText(), u"");
    // Hidden with its page: the native field hides too.
    w.Find<CTabLayoutUI>(u"tab_main")->SelectItem(0);
    EXPECT_FALSE(plain->GetNativeEdit()->isVisible());
}

CListLabelElementUI* Item(const char16_t* text)
{
    auto* item = new CListLabelElementUI;
    item->SetText(text);
    return item;
}

TEST(DuiControls, ComboItemsSelectionAndDropDown)
{
    TestWindow w;
    w.CreateShown();
    w.Find<CTabLayoutUI>(u"tab_main")->SelectItem(1);
    auto* combo = w.Find<CComboUI>(u"combo_format");
    combo->RemoveAll();
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetText(), u"");
    ASSERT_TRUE(combo->AddAt(Item(u"640x480"), 0));
    ASSERT_TRUE(combo->AddAt(Item(u"1280x720"), 1));
    ASSERT_TRUE(combo->AddAt(Item(u"320x240"), 0));
    EXPECT_FALSE(combo->AddAt(Item(u"x"), 9)); // the caller keeps what was not added
    EXPECT_EQ(combo->GetCount(), 3);

    EXPECT_TRUE(combo->SelectItem(2));
    EXPECT_EQ(combo->GetText(), u"1280x720");
    ASSERT_EQ(w.Count(u"itemselect", u"combo_format"), 1u);
    EXPECT_EQ(w.notes.back().wParam, 2u);
    EXPECT_EQ(w.notes.back().lParam, -1);
    EXPECT_TRUE(combo->SelectItem(2)); // no change, no notification
    EXPECT_EQ(w.Count(u"itemselect"), 1u);
    EXPECT_FALSE(combo->SelectItem(3));

    // Open the drop-down by a click and choose the first item. The open
    // list takes the mouse: the release of the press that opened it comes
    // to the list, over the combo, and leaves it open.
    Click(w, u"combo_format");
    QWidget* box = combo->GetDropBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width(), 150);
    const QPoint overCombo(20, -combo->GetHeight() / 2);
    QTest::mouseRelease(box, Qt::LeftButton, {}, overCombo);
    ASSERT_EQ(combo->GetDropBox(), box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(combo->GetDropBox(), nullptr);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(combo->GetText(), u"320x240");
    EXPECT_EQ(w.Count(u"itemselect"), 2u);

    // Escape closes it; so does a press outside it, and one on the combo
    // itself does not open it again. Nothing is chosen.
    const auto open = [&] {
        Click(w, u"combo_format");
        box = combo->GetDropBox();
        ASSERT_NE(box, nullptr);
        QTest::mouseRelease(box, Qt::LeftButton, {}, overCombo);
    };
    open();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(combo->GetDropBox(), nullptr);
    open();
    QPointer<QWidget> closing(box); // deleted later
    QTest::mousePress(box, Qt::LeftButton, {}, overCombo);
    EXPECT_EQ(combo->GetDropBox(), nullptr);
    ASSERT_FALSE(closing.isNull());
    EXPECT_TRUE(closing->testAttribute(Qt::WA_NoMouseReplay));
    // By keyboard: Down and Return choose the next item.
    open();
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(combo->GetDropBox(), nullptr);
    EXPECT_EQ(combo->GetText(), u"640x480");
    EXPECT_EQ(w.Count(u"itemselect"), 3u);

    combo->SetEnabled(false);
    Click(w, u"combo_format");
    EXPECT_EQ(combo->GetDropBox(), nullptr);
}

TEST(DuiControls, ListSelectsByClickAndScrollsItsItems)
{
    TestWindow w;
    w.CreateShown();
    w.Find<CTabLayoutUI>(u"tab_main")->SelectItem(1);
    auto* list = w.Find<CListUI>(u"DevList");
    list->RemoveAll();
    for (const char16_t* name : {u"cam A", u"cam B", u"Wifi_Camera", u"cam D", u"cam E"}) {
        list->Add(Item(name));
    }
    w.GetPaintManager()->UpdateLayout();
    const int itemHeight = list->GetItemAt(0)->GetHeight();
    ASSERT_GT(itemHeight, 0);
    EXPECT_EQ(list->GetItemAt(1)->GetPos().y(), 200 + itemHeight);
    EXPECT_GT(list->GetScrollRange(), 0); // five items do not fit in 60 pixels

    QTest::mouseClick(w.GetWidget(), Qt::LeftButton, {}, list->GetItemAt(1)->GetPos().center());
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(w.Count(u"itemselect", u"DevList"), 1u);

    list->SelectItem(4); // brought into view
    w.GetPaintManager()->UpdateLayout();
    const QRect item = list->GetItemAt(4)->GetPos();
    EXPECT_LE(item.y() + item.height(), 260);
    EXPECT_EQ(list->GetItemAt(list->GetCurSel())->GetText(), u"cam E");
}

QImage Grab(TestWindow& w)
{
    w.GetPaintManager()->UpdateLayout();
    return w.GetWidget()->grab().toImage();
}

TEST(DuiPaint, ImagesTakeTheirSourceAndDestRectangles)
{
    TestWindow w;
    w.CreateShown();
    CControlUI* spinner = w.Find(u"spinner"); // 35 x 35 at (560, 55)
    // Frame 3 of the strip: red = 36.
    spinner->SetBkImage(u"file='strip.png' source='0,105,35,140'");
    QImage image = Grab(w);
    EXPECT_EQ(image.pixelColor(577, 72), QColor(36, 200, 0));
    // btn_close draws its image only into dest 5,5,25,25.
    EXPECT_EQ(image.pixelColor(555 + 15, 10 + 15), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(555 + 2, 10 + 2), QColor(0, 0, 160)); // the header behind it
    // A missing image draws nothing and breaks nothing.
    spinner->SetBkImage(u"nothing.png");
    spinner->SetBkColor(0xFF123456);
    EXPECT_EQ(Grab(w).pixelColor(577, 72), QColor(0x12, 0x34, 0x56));
}

TEST(DuiPaint, ChineseAndEnglishTextDraw)
{
    TestWindow w;
    w.CreateShown();
    auto* label = w.Find<CLabelUI>(u"lab_text");
    label->SetBkColor(0xFF000000);
    for (const char16_t* text : {u"中文", u"English"}) {
        label->SetText(text);
        QImage image = Grab(w).copy(label->GetPos());
        int lit = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                lit += qGray(image.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 20) << QString::fromStdU16String(text).toStdString();
    }
    // The layout's face is not installed here; a face with Chinese glyphs is.
    const QFont font = w.GetPaintManager()->GetFont(0);
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x4E2D)));
}

TEST(DuiPaint, MarkupRuns)
{
    struct Case {
        QString text;
        std::vector<std::tuple<QString, bool, bool, uint32_t>> runs;
    };
    const std::vector<Case> cases = {
        {"plain", {{"plain", false, false, 0}}}, {"{b}Contact Us:{b}", {{"Contact Us:", true, false, 0}}},
        {"a{b}b{/b}{u}c{/u}", {{"a", false, false, 0}, {"b", true, false, 0}, {"c", false, true, 0}}},
        {"{c #FF6492CB}link{/c}x", {{"link", false, false, 0xFF6492CB}, {"x", false, false, 0}}},
        {"{x}y", {{"{x}y", false, false, 0}}}, // unknown tags stay as text
    };
    for (const Case& c : cases) {
        std::vector<TextRun> runs;
        for (const TextRun& r : ParseMarkup(c.text)) {
            runs.push_back(r);
        }
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text.toStdString();
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, std::get<0>(c.runs[i])) << c.text.toStdString();
            EXPECT_EQ(runs[i].bold, std::get<1>(c.runs[i])) << c.text.toStdString();
            EXPECT_EQ(runs[i].underline, std::get<2>(c.runs[i])) << c.text.toStdString();
            EXPECT_EQ(runs[i].color, std::get<3>(c.runs[i])) << c.text.toStdString();
        }
    }
}

TEST(DuiControls, HostedNativeWindowFollowsTheControlsVisibility)
{
    TestWindow w;
    w.CreateShown();
    auto* page = w.Find<CContainerUI>(u"page_root");
    auto* host = new CNativeWindowUI;
    ASSERT_TRUE(page->Add(host));
    QWidget* native = CNativeWindowUI::CreateChildWindow(w.GetPaintManager(), u"WndMediaDisplay", QRect(0, 80, 93, 62));
    ASSERT_TRUE(host->Attach(native));
    EXPECT_FALSE(host->Attach(nullptr));
    EXPECT_EQ(host->GetHostedWindow(), native);
    EXPECT_TRUE(native->isVisible());
    w.GetPaintManager()->UpdateLayout();
    EXPECT_EQ(native->geometry(), QRect(0, 80, 93, 62)); // the layout does not move it

    w.Find<CTabLayoutUI>(u"tab_main")->SelectItem(1); // its page hides
    EXPECT_FALSE(native->isVisible());
    w.Find<CTabLayoutUI>(u"tab_main")->SelectItem(0);
    EXPECT_TRUE(native->isVisible());
    host->SetVisible(false);
    EXPECT_FALSE(native->isVisible());
    page->Remove(host); // the window stays with its parent
    EXPECT_EQ(native->parentWidget(), w.GetWidget());
}

} // namespace
