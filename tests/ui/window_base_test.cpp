// The window base: the header drags the window while its buttons stay
// buttons, close requests are consumed, and RunModal returns the code of the
// close request that ends it.
#include "ui_fixture.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace ui_test;

TEST(WindowBase, HitTestAndConsumedClose)
{
    auto context = MakeContext();
    auto window = MakeMainWindow(*context);
    QWidget* widget = window->GetWidget();
    const auto hit = [&](QPoint pt) {
        return sys::SendMessage(
            window->GetHWND(), DuiLib::WM_NCHITTEST, 0, DuiLib::MakePointParam(widget->mapToGlobal(pt)));
    };
    struct Case {
        QPoint pt;
        LRESULT expected;
    } cases[] = {
        {QPoint(600, 40), DuiLib::HTCAPTION}, // header background
        {QPoint(5, 5), DuiLib::HTCAPTION}, // header inset
        {QPoint(30, 30), DuiLib::HTCLIENT}, // opt_home
        {QPoint(965, 20), DuiLib::HTCLIENT}, // btn_close
        {QPoint(400, 300), DuiLib::HTCLIENT}, // below the header
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hit(c.pt), c.expected) << c.pt.x() << "," << c.pt.y();
    }

    sys::SendMessage(window->GetHWND(), WM_CLOSE, 0, 0);
    sys::PostMessage(window->GetHWND(), WM_CLOSE, 0, 0);
    Pump(20);
    EXPECT_TRUE(window->IsWindow());
    EXPECT_TRUE(window->IsVisible());
}

namespace {

class ModalWindow : public WinDuiBase {
protected:
    DuiLib::CDuiString GetWindowClassName() const override { return u"WinSelectDev"; }
    DuiLib::CDuiString GetSkinFile() override { return u"WinSelectDev.xml"; }
};

} // namespace

TEST(WindowBase, RunModalReturnsTheCloseCode)
{
    auto context = MakeContext();
    auto owner = MakeMainWindow(*context);
    ModalWindow modal;
    modal.Create(owner->GetHWND(), u"WinSelectDev", DuiLib::UI_WNDSTYLE_DIALOG, 0);
    QTimer::singleShot(20, [&] {
        EXPECT_FALSE(owner->IsEnabled());
        sys::PostMessage(modal.GetHWND(), WM_CLOSE, 7, 0);
    });
    EXPECT_EQ(modal.RunModal(), 7u);
    EXPECT_FALSE(modal.IsWindow());
    EXPECT_TRUE(owner->IsEnabled());
}
