// The camera's low-battery warning in the real window: shown as a box that
// waits for nobody, so that the camera's buttons and the keep-alives go on
// while it is open, and shown once however often the camera repeats it.
#include "live_camera.h"

#include "platform/system/qt/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ui_test;

namespace {

std::vector<QMessageBox*> OpenBoxes()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

// Installs the program's own dialogs for its lifetime.
class QtDialogs {
public:
    QtDialogs()
        : previous_(sys::SetDialogProvider(&qt_))
    {
    }
    ~QtDialogs() { sys::SetDialogProvider(previous_); }

private:
    sys::QtDialogProvider qt_;
    sys::DialogProvider* previous_;
};

} // namespace

TEST_F(LiveCamera, LowBatteryWarningLetsTheButtonsAndKeepAlivesGoOn)
{
    Start();
    QtDialogs dialogs;
    // A box that held the channel would also hold this test: it is closed
    // after a while, and the test then fails.
    bool closedByTheTest = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        closedByTheTest = true;
        for (QMessageBox* box : OpenBoxes()) {
            box->accept();
        }
    });
    rescue.start(30000);

    ASSERT_TRUE(camera.command("event 4"));
    ASSERT_TRUE(WaitUntil([] { return OpenBoxes().size() == 1; }, 10000));
    const std::u16string text = OpenBoxes()[0]->text().toStdU16String();
    EXPECT_TRUE(text == u"内窥镜电池电量低" || text == u"low battery!!!");
    const size_t keepAlives = camera.linesStartingWith("keepalive ").size();
    // Three presses of the snapshot button, the warning repeated between.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(camera.command("event 1"));
        ASSERT_TRUE(camera.command("event 4"));
    }
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() >= 3; }, 25000));
    EXPECT_FALSE(closedByTheTest);
    EXPECT_EQ(OpenBoxes().size(), 1u);
    // One with each of the snapshots' loops.
    EXPECT_TRUE(WaitUntil([&] { return camera.linesStartingWith("keepalive ").size() >= keepAlives + 3; }, 5000));

    // Closed by its button; the next warning shows it again.
    OpenBoxes()[0]->accept();
    ASSERT_TRUE(WaitUntil([] { return OpenBoxes().empty(); }, 5000));
    ASSERT_TRUE(camera.command("event 4"));
    EXPECT_TRUE(WaitUntil([] { return OpenBoxes().size() == 1; }, 10000));
    rescue.stop();
    for (QMessageBox* box : OpenBoxes()) {
        box->accept();
    }
    Pump(100);
}
