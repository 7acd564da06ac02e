// One window on a real X server: shown, painted, photographed from the
// screen.
#include "dui_fixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

using dui_test::TestWindow;

TEST(DuiXvfb, WindowAppearsOnTheScreen)
{
    dui_test::App();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TestWindow w;
    w.CreateShown();
    w.MoveWindow(40, 40, 600, 400);
    ASSERT_TRUE(dui_test::WaitUntil([&] { return w.GetWidget()->windowHandle()->isExposed(); }));
    dui_test::Pump(300);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    const QByteArray dir = qgetenv("ZUVA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        shot.save(QString::fromUtf8(dir) + QStringLiteral("/dui_xvfb_screenshot.png"));
    }
    const QRect frame = w.GetWindowRect();
    // The header's image (dark blue) and the page's black background.
    EXPECT_EQ(shot.pixelColor(frame.topLeft() + QPoint(300, 5)), QColor(0, 0, 160));
    EXPECT_EQ(shot.pixelColor(frame.topLeft() + QPoint(300, 200)), QColor(0, 0, 0));
    // The green button image.
    EXPECT_EQ(shot.pixelColor(frame.topLeft() + QPoint(535, 25)), QColor(0, 255, 0));
}
