// The camera selection window on its own: its texts in both languages, the
// list from its copy of the devices, the results of OK and Cancel, the
// "Wifi_Camera" entry, and a refresh while it runs.
#include "ui_fixture.h"

#include "app/messages.h"
#include "ui/win_select_dev.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace ui_test;

namespace {

std::map<int32_t, DeviceRecord> Devices(std::initializer_list<const char16_t*> names)
{
    std::map<int32_t, DeviceRecord> devices;
    int32_t position = 0;
    for (const char16_t* name : names) {
        devices[position] = {name, u"/dev/v4l/by-id/usb-" + std::u16string(name) + u"-video-index0"};
        ++position;
    }
    return devices;
}

class SelectDev : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = MakeContext();
        owner = MakeMainWindow(*context);
    }

    // Runs the window modally over the main window; during the run, act
    // gets the window (its list is filled by then).
    int32_t Run(const std::map<int32_t, DeviceRecord>& devices, const std::function<void(WinSelectDev&)>& act)
    {
        WinSelectDev window(*context, chosen, devices);
        window.Create(owner->GetHWND(), u"WinSelectDev", WinSelectDev::kStyle, 0);
        window.CenterWindow();
        QTimer::singleShot(0, [&] {
            Pump();
            window.GetPaintManager()->UpdateLayout();
            act(window);
        });
        return static_cast<int32_t>(window.RunModal());
    }

    static DuiLib::CListUI* List(WinSelectDev& window)
    {
        return dynamic_cast<DuiLib::CListUI*>(window.GetPaintManager()->FindControl(u"DevList"));
    }
    static std::vector<std::u16string> Items(WinSelectDev& window)
    {
        std::vector<std::u16string> items;
        DuiLib::CListUI* list = List(window);
        for (int n = 0; list != nullptr && n < list->GetCount(); ++n) {
            items.push_back(list->GetItemAt(n)->GetText());
        }
        return items;
    }
    static void Click(WinSelectDev& window, const char16_t* button)
    {
        window.GetPaintManager()->FindControl(button)->Activate();
    }
    // Selects item n of the list (-1: none), then OK.
    static std::function<void(WinSelectDev&)> Choose(int n)
    {
        return [n](WinSelectDev& window) {
            List(window)->SelectItem(n);
            Click(window, u"btn_dev_ok");
        };
    }

    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> owner;
    int32_t chosen = 0;
};

TEST_F(SelectDev, ListsTheCopyWithTheFirstSelectedAndOkGivesTheChoice)
{
    chosen = 5;
    std::vector<std::u16string> items;
    int selected = -2;
    bool ownerEnabled = true;
    const int32_t result = Run(Devices({u"Camera A", u"Camera A"}), [&](WinSelectDev& window) {
        items = Items(window);
        selected = List(window)->GetCurSel();
        ownerEnabled = owner->IsEnabled();
        Choose(1)(window);
    });
    // Two identical cameras: both listed, the layout's placeholders gone.
    EXPECT_EQ(items, (std::vector<std::u16string> {u"Camera A", u"Camera A"}));
    EXPECT_EQ(selected, 0);
    EXPECT_FALSE(ownerEnabled); // modal over the main window
    EXPECT_EQ(result, 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(owner->IsEnabled());
}

TEST_F(SelectDev, CancelNoSelectionAndTheWifiEntryGiveMinusOne)
{
    chosen = 0;
    EXPECT_EQ(Run(Devices({u"A", u"B"}), [](WinSelectDev& w) { Click(w, u"btn_dev_cancel"); }), -1);
    EXPECT_EQ(Run(Devices({u"A", u"B"}), Choose(-1)), -1);
    EXPECT_EQ(chosen, 0);
    // The WiFi entry keeps its position in the chosen index all the same.
    EXPECT_EQ(Run(Devices({u"A", u"Wifi_Camera"}), Choose(1)), -1);
    EXPECT_EQ(chosen, 1);
    // Only that exact name.
    EXPECT_EQ(Run(Devices({u"A", u"wifi_camera"}), Choose(1)), 1);
}

TEST_F(SelectDev, RefreshRebuildsTheListAndSelectsTheStoredIndex)
{
    const std::map<int32_t, DeviceRecord> three = Devices({u"A", u"B", u"C"});
    int32_t otherIndex = 2;
    std::vector<std::u16string> items;
    int selected = -2;
    Run(Devices({u"A", u"B"}), [&](WinSelectDev& window) {
        sys::PostMessage(window.GetHWND(), WM_REFRESH_DEVICES, reinterpret_cast<WPARAM>(&otherIndex),
            reinterpret_cast<LPARAM>(&three));
        QTimer::singleShot(0, [&] {
            items = Items(window);
            selected = List(window)->GetCurSel();
            Click(window, u"btn_dev_ok");
        });
    });
    EXPECT_EQ(items, (std::vector<std::u16string> {u"A", u"B", u"C"}));
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(otherIndex, 2); // OK writes the index the refresh named
    EXPECT_EQ(chosen, 0);
}

TEST_F(SelectDev, TextsFollowTheLanguage)
{
    const struct {
        int32_t language;
        std::u16string label, cancel, ok;
    } cases[] = {
        {1, u"Select Camera Device:", u"Cancel", u"Confirm"},
        {0, u"请选择要打开的摄像头：", u"取消", u"确认"},
    };
    for (const auto& c : cases) {
        context->language = c.language;
        std::u16string label, cancel, ok;
        Run(Devices({u"A", u"B"}), [&](WinSelectDev& window) {
            label = window.GetPaintManager()->FindControl(u"WinSelectDev_lb")->GetText();
            cancel = window.GetPaintManager()->FindControl(u"btn_dev_cancel")->GetText();
            ok = window.GetPaintManager()->FindControl(u"btn_dev_ok")->GetText();
            Click(window, u"btn_dev_cancel");
        });
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(ok, c.ok);
    }
}

} // namespace
