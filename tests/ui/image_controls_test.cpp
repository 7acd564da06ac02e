// The camera's image controls through the real window over emulated USB
// cameras: the panel opened by its key and the picture's menu, its sliders,
// boxes and lists following each control, a change seen on the painted
// picture, refusals told, automatic modes greying their manual partners,
// and the values given back to the same camera after a restart.
#include "ui_fixture.h"

#include "tests/support/temp_dir.h"
#include "ui/controls_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

using namespace ui_test;

namespace {

std::string CameraFile(const std::string& serial)
{
    return R"({"cameras": [{"name": "Scope", "serial": ")" + serial + R"(",
      "formats": [{"fourcc": "YUYV", "width": 320, "height": 240, "fps": [30]}],
      "controls": [
        {"control": "brightness", "min": -64, "max": 64, "default": 0},
        {"control": "contrast", "min": 0, "max": 64, "default": 32},
        {"control": "white_balance_automatic", "default": 1},
        {"control": "white_balance_temperature", "min": 2800, "max": 6500, "step": 10, "default": 4600,
         "inactive_when": {"control": "white_balance_automatic", "is": [1]}},
        {"control": "power_line_frequency", "menu": ["Disabled", "50 Hz", "60 Hz"], "default": 1},
        {"control": "auto_exposure", "menu": [null, "Manual Mode", null, "Aperture Priority Mode"], "default": 3},
        {"control": "exposure_time_absolute", "min": 3, "max": 2047, "default": 250,
         "inactive_when": {"control": "auto_exposure", "is": [3]}},
        {"control": "gain", "min": 0, "max": 100, "default": 0, "fails": true}]}]})";
}

class ImageControlsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("XDG_CONFIG_HOME");
        configHome = home != nullptr ? home : "";
        ::setenv("XDG_CONFIG_HOME", dir.file("config-home").c_str(), 1);
        for (const char* serial : {"A1", "B2"}) {
            testing_support::WriteFileBytes(dir.file(serial + std::string(".json")), CameraFile(serial));
        }
    }
    void TearDown() override
    {
        Close();
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        // A language switch saved it beside the test program.
        std::remove(ConfigFile().c_str());
    }

    // The program started with camera serial plugged in, live.
    void Start(const std::string& serial)
    {
        // The capture backend is chosen when the window is made.
        ::setenv("ZUVA_EMULATED_CAMERAS", dir.file(serial + ".json").c_str(), 1);
        context = MakeContext();
        window = MakeMainWindow(*context);
        ::setenv(
            "ZUVA_EMULATED_CAMERAS", (testing_support::SourceDir() + "/tests/ui/data/no-usb-cameras.json").c_str(), 1);
        ASSERT_EQ(window->camera.mode(), CameraMode::Usb);
        ASSERT_TRUE(WaitUntil([&] { return Picture().size() == QSize(935, 620); }, 10000));
    }
    void Close()
    {
        if (window) {
            window->usbCamera.capture().teardown();
        }
        window.reset();
    }

    const QImage& Picture() { return window->wndMedia->Hosted()->Picture(); }
    // The mean grey of the painted picture: the test pattern's bars move
    // sideways, which keeps it.
    int MeanGrey()
    {
        const QImage picture = Picture();
        int64_t sum = 0;
        int count = 0;
        for (int y = 4; y < picture.height(); y += 8) {
            for (int x = 4; x < picture.width(); x += 8) {
                sum += qGray(picture.pixel(x, y));
                ++count;
            }
        }
        return count > 0 ? static_cast<int>(sum / count) : -1;
    }
    bool MeanGreyBecomes(const std::function<bool(int)>& wanted)
    {
        return WaitUntil([&] { return wanted(MeanGrey()); }, 10000);
    }

    ControlsPanel* OpenPanel()
    {
        QTest::keyClick(window->GetWidget(), Qt::Key_I, Qt::ControlModifier);
        Pump();
        ControlsPanel* panel = window->LiveView().ImageControls();
        return panel != nullptr && panel->IsOpen() ? panel : nullptr;
    }
    template<typename T> T* Editor(ControlsPanel& panel, uint32_t id) { return dynamic_cast<T*>(panel.Editor(id)); }
    const capture::CameraControl* Listed(ControlsPanel& panel, uint32_t id)
    {
        for (const capture::CameraControl& control : panel.Controls()) {
            if (control.id == id) {
                return &control;
            }
        }
        return nullptr;
    }

    testing_support::TempDir dir;
    std::string configHome;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> window;
};

TEST_F(ImageControlsWindow, ListedWithTheirRangesAndBrightnessChangesThePaintedPicture)
{
    Start("A1");
    ControlsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    // Over the right of the picture, below the header.
    EXPECT_EQ(panel->geometry(), QRect(935 - ControlsPanel::kWidth, 80, ControlsPanel::kWidth, 620));
    EXPECT_EQ(panel->Controls().size(), 8u);

    // Sliders count the steps of each range; the value beside them.
    auto* brightness = Editor<QSlider>(*panel, V4L2_CID_BRIGHTNESS);
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->maximum(), 128);
    EXPECT_EQ(brightness->value(), 64);
    EXPECT_EQ(panel->ValueText(V4L2_CID_BRIGHTNESS), QStringLiteral("0"));
    auto* temperature = Editor<QSlider>(*panel, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    ASSERT_NE(temperature, nullptr);
    EXPECT_EQ(temperature->maximum(), (6500 - 2800) / 10);
    EXPECT_EQ(temperature->value(), (4600 - 2800) / 10);
    // A switch is a box named in the interface's language, a menu a list of
    // the entries the camera offers.
    auto* automatic = Editor<QCheckBox>(*panel, V4L2_CID_AUTO_WHITE_BALANCE);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->text(), QStringLiteral("自动白平衡"));
    EXPECT_TRUE(automatic->isChecked());
    auto* power = Editor<QComboBox>(*panel, V4L2_CID_POWER_LINE_FREQUENCY);
    ASSERT_NE(power, nullptr);
    ASSERT_EQ(power->count(), 3);
    EXPECT_EQ(power->itemText(0), QStringLiteral("关闭"));
    EXPECT_EQ(power->currentText(), QStringLiteral("50 Hz"));
    auto* exposure = Editor<QComboBox>(*panel, V4L2_CID_EXPOSURE_AUTO);
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->count(), 2);
    EXPECT_EQ(exposure->currentText(), QStringLiteral("光圈优先"));

    // Brighter while the picture runs.
    const int before = MeanGrey();
    brightness->setValue(64 + 40);
    EXPECT_EQ(panel->ValueText(V4L2_CID_BRIGHTNESS), QStringLiteral("40"));
    EXPECT_TRUE(MeanGreyBecomes([&](int grey) { return grey >= before + 25; })) << before << " " << MeanGrey();
    // Less contrast: the picture closes in on mid-grey.
    Editor<QSlider>(*panel, V4L2_CID_CONTRAST)->setValue(0);
    EXPECT_TRUE(MeanGreyBecomes([&](int grey) { return std::abs(grey - (128 + 40)) <= 6; })) << MeanGrey();

    // The panel's own texts follow the language, the values stay.
    window->Find<DuiLib::COptionUI>(u"chk_English")->Selected(true);
    Pump();
    ASSERT_TRUE(panel->IsOpen());
    EXPECT_EQ(
        Editor<QCheckBox>(*panel, V4L2_CID_AUTO_WHITE_BALANCE)->text(), QStringLiteral("White Balance, Automatic"));
    EXPECT_EQ(panel->ValueText(V4L2_CID_BRIGHTNESS), QStringLiteral("40"));
    EXPECT_EQ(panel->ResetButton()->text(), QStringLiteral("Reset to defaults"));

    // The reset: the camera's defaults, on the screen too.
    panel->ResetButton()->click();
    EXPECT_EQ(panel->ValueText(V4L2_CID_BRIGHTNESS), QStringLiteral("0"));
    EXPECT_TRUE(MeanGreyBecomes([&](int grey) { return std::abs(grey - before) <= 6; })) << before << " " << MeanGrey();
}

TEST(SliderMapping, EveryRangeReachesBothEndsAndItsStepsWithoutOverflow)
{
    constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
    const struct {
        const char* what;
        int64_t minimum, maximum, step;
        int positions;
        std::vector<std::pair<int, int64_t>> valueAt; // position, value
        std::vector<std::pair<int64_t, int>> positionOf; // value, position
    } cases[] = {
        {"a small range: a position per step", -64, 64, 1, 128, {{0, -64}, {64, 0}, {128, 64}}, {{0, 64}, {99, 128}}},
        {"steps of 10: a value between two goes to the nearer", 2800, 6500, 10, 370, {{370, 6500}, {181, 4610}},
            {{4604, 180}, {4605, 181}, {2000, 0}}},
        {"±2^31, more steps than a slider has positions: spread, both ends reached", kMin32, kMax32, 1, 1073741823,
            {{0, kMin32}, {1073741823, kMax32}, {536870912, 2}}, {{kMin32, 0}, {kMax32, 1073741823}, {0, 536870912}}},
        {"the whole of 64 bits", kMin64, kMax64, 1, 1073741823, {{0, kMin64}, {1073741823, kMax64}},
            {{kMin64, 0}, {kMax64, 1073741823}, {-1, 536870911}}},
        {"64 bits in steps of 2^62: the greatest step under the maximum", 0, kMax64, int64_t {1} << 62, 1,
            {{0, 0}, {1, int64_t {1} << 62}}, {{kMax64, 1}}},
        {"one value", 5, 5, 1, 0, {{0, 5}, {3, 5}}, {{5, 0}, {9, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture::CameraControl control;
        control.minimum = c.minimum;
        control.maximum = c.maximum;
        control.step = c.step;
        EXPECT_EQ(SliderPositions(control), c.positions);
        for (const auto& [position, value] : c.valueAt) {
            EXPECT_EQ(SliderValueAt(control, position), value) << "at " << position;
        }
        for (const auto& [value, position] : c.positionOf) {
            EXPECT_EQ(SliderPositionOf(control, value), position) << "of " << value;
        }
        // Every position shows the value it sets.
        for (const int position : {0, 1, c.positions / 3, c.positions - 1, c.positions}) {
            if (position >= 0 && position <= c.positions) {
                EXPECT_EQ(SliderPositionOf(control, SliderValueAt(control, position)), position) << position;
            }
        }
    }
}

// A control of ±2^31 through the panel: the slider's end sets the greatest
// value, and the value shows whole beside it.
TEST_F(ImageControlsWindow, ASliderOfTheWholeIntRangeSetsItsEnds)
{
    testing_support::WriteFileBytes(dir.file("W.json"), R"({"cameras": [{"name": "Scope", "serial": "W",
      "formats": [{"fourcc": "YUYV", "width": 320, "height": 240, "fps": [30]}],
      "controls": [{"control": "zoom_absolute", "min": -2147483648, "max": 2147483647, "default": 0}]}]})");
    Start("W");
    ControlsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    auto* zoom = Editor<QSlider>(*panel, V4L2_CID_ZOOM_ABSOLUTE);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(panel->ValueText(V4L2_CID_ZOOM_ABSOLUTE), QStringLiteral("0"));
    zoom->setValue(zoom->maximum());
    EXPECT_EQ(Listed(*panel, V4L2_CID_ZOOM_ABSOLUTE)->value, 2147483647);
    EXPECT_EQ(panel->ValueText(V4L2_CID_ZOOM_ABSOLUTE), QStringLiteral("2147483647"));
    zoom->setValue(zoom->minimum());
    EXPECT_EQ(Listed(*panel, V4L2_CID_ZOOM_ABSOLUTE)->value, -2147483648);
    // Shown whole: its label is as wide as the value.
    const QString least = QStringLiteral("-2147483648");
    ASSERT_EQ(panel->ValueText(V4L2_CID_ZOOM_ABSOLUTE), least);
    bool shown = false;
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->text() == least) {
            shown = true;
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(least));
        }
    }
    EXPECT_TRUE(shown);
}

TEST_F(ImageControlsWindow, AFailingControlIsToldAndShowsWhatTheCameraKept)
{
    Start("A1");
    ControlsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Status().isEmpty());
    auto* gain = Editor<QSlider>(*panel, V4L2_CID_GAIN);
    ASSERT_NE(gain, nullptr);
    gain->setValue(30);
    EXPECT_EQ(panel->Status(), QStringLiteral("增益无法设置。相机保持 0。"));
    EXPECT_TRUE(panel->StatusIsFailure());
    EXPECT_EQ(gain->value(), 0);
    EXPECT_EQ(panel->ValueText(V4L2_CID_GAIN), QStringLiteral("0"));
    // The next change that works clears it.
    Editor<QSlider>(*panel, V4L2_CID_BRIGHTNESS)->setValue(70);
    EXPECT_TRUE(panel->Status().isEmpty());
}

TEST_F(ImageControlsWindow, AnAutomaticModeGreysItsManualPartner)
{
    Start("A1");
    ControlsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    auto* automatic = Editor<QCheckBox>(*panel, V4L2_CID_AUTO_WHITE_BALANCE);
    auto* temperature = Editor<QSlider>(*panel, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    ASSERT_TRUE(automatic != nullptr && temperature != nullptr);
    EXPECT_FALSE(temperature->isEnabled());
    QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(8, automatic->height() / 2));
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_TRUE(temperature->isEnabled());
    EXPECT_FALSE(Listed(*panel, V4L2_CID_WHITE_BALANCE_TEMPERATURE)->inactive);

    // The exposure's mode, a menu: manual lets the time be set.
    auto* mode = Editor<QComboBox>(*panel, V4L2_CID_EXPOSURE_AUTO);
    auto* time = Editor<QSlider>(*panel, V4L2_CID_EXPOSURE_ABSOLUTE);
    ASSERT_TRUE(mode != nullptr && time != nullptr);
    EXPECT_FALSE(time->isEnabled());
    mode->setCurrentIndex(0);
    emit mode->activated(0);
    EXPECT_EQ(Listed(*panel, V4L2_CID_EXPOSURE_AUTO)->value, 1);
    EXPECT_TRUE(time->isEnabled());
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    EXPECT_FALSE(time->isEnabled());
}

TEST_F(ImageControlsWindow, TheValuesComeBackAfterARestartForThatCameraOnly)
{
    Start("A1");
    const int plain = MeanGrey();
    ControlsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    // Dragged: applied on the way, and where the hand lets go is kept.
    auto* brightness = Editor<QSlider>(*panel, V4L2_CID_BRIGHTNESS);
    brightness->setSliderDown(true);
    brightness->setValue(64 + 20);
    EXPECT_EQ(panel->ValueText(V4L2_CID_BRIGHTNESS), QStringLiteral("20"));
    brightness->setValue(64 + 50);
    EXPECT_FALSE(std::filesystem::exists(dir.file("config-home/zuva/camera-controls.json")));
    brightness->setSliderDown(false);
    EXPECT_EQ(panel->ValueText(V4L2_CID_BRIGHTNESS), QStringLiteral("50"));
    Editor<QComboBox>(*panel, V4L2_CID_POWER_LINE_FREQUENCY)->setCurrentIndex(2);
    emit Editor<QComboBox>(*panel, V4L2_CID_POWER_LINE_FREQUENCY)->activated(2);
    Close();

    // The same camera: its values, before the panel is ever opened.
    Start("A1");
    EXPECT_TRUE(MeanGreyBecomes([&](int grey) { return grey >= plain + 30; })) << plain << " " << MeanGrey();
    panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ValueText(V4L2_CID_BRIGHTNESS), QStringLiteral("50"));
    EXPECT_EQ(Editor<QComboBox>(*panel, V4L2_CID_POWER_LINE_FREQUENCY)->currentText(), QStringLiteral("60 Hz"));
    Close();

    // Another camera of the same model keeps its own.
    Start("B2");
    panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ValueText(V4L2_CID_BRIGHTNESS), QStringLiteral("0"));
    EXPECT_EQ(Editor<QComboBox>(*panel, V4L2_CID_POWER_LINE_FREQUENCY)->currentText(), QStringLiteral("50 Hz"));
    // Beside the view choices, never in config.cfg.
    EXPECT_NE(testing_support::ReadFileBytes(dir.file("config-home/zuva/camera-controls.json"))
                  .find("usb-ZUVA_Scope_A1-video-index0"),
        std::string::npos);
}

// A damaged file of remembered values holds other cameras' values: the first
// value kept moves it aside, and the panel says where it is.
TEST_F(ImageControlsWindow, ADamagedFileOfRememberedValuesIsKeptAsideAndTold)
{
    const std::string file = dir.file("config-home/zuva/camera-controls.json");
    std::filesystem::create_directories(dir.file("config-home/zuva"));
    const std::string damaged = R"({"cameras": {"/dev/v4l/by-id/usb-Other-video-index0": {"0x00980900": 9})";
    ASSERT_TRUE(testing_support::WriteFileBytes(file, damaged));
    Start("A1");
    ControlsPanel* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Status().isEmpty());
    Editor<QSlider>(*panel, V4L2_CID_BRIGHTNESS)->setValue(70);
    EXPECT_EQ(testing_support::ReadFileBytes(file + ".bad"), damaged);
    EXPECT_NE(testing_support::ReadFileBytes(file).find("usb-ZUVA_Scope_A1-video-index0"), std::string::npos);
    EXPECT_TRUE(panel->StatusIsFailure());
    EXPECT_TRUE(panel->Status().contains(QString::fromStdString(file + ".bad"))) << panel->Status().toStdString();
    // Told once: the next value kept is kept quietly.
    Editor<QSlider>(*panel, V4L2_CID_BRIGHTNESS)->setValue(72);
    EXPECT_TRUE(panel->Status().isEmpty());
    EXPECT_EQ(testing_support::ReadFileBytes(file + ".bad"), damaged);
}

TEST_F(ImageControlsWindow, ThePanelGoesWithThePictureAndIsOfferedOnlyWithAUsbCamera)
{
    Start("A1");
    // The picture's menu offers it, with its key.
    std::unique_ptr<QMenu> menu(window->LiveView().Menu()->Build(nullptr));
    QAction* entry = menu->actions()[6];
    EXPECT_EQ(entry->text(), QStringLiteral("图像调节\tCtrl+I"));
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_FALSE(entry->isChecked());
    entry->trigger();
    ControlsPanel* panel = window->LiveView().ImageControls();
    ASSERT_TRUE(panel != nullptr && panel->IsOpen());
    // Its key closes it, as does Escape inside it.
    QTest::keyClick(window->GetWidget(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(panel->IsOpen());
    ASSERT_NE(OpenPanel(), nullptr);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->IsOpen());
    // Escape right after its key, nothing in it clicked yet.
    ASSERT_NE(OpenPanel(), nullptr);
    QTest::keyClick(window->GetWidget(), Qt::Key_Escape);
    EXPECT_FALSE(panel->IsOpen());

    // Another page takes the picture away, and the panel with it.
    ASSERT_NE(OpenPanel(), nullptr);
    window->Find<DuiLib::COptionUI>(u"opt_cfg")->Selected(true);
    Pump();
    EXPECT_FALSE(panel->IsOpen());
    window->Find<DuiLib::COptionUI>(u"opt_home")->Selected(true);
    Pump();
    Close();

    // Without a camera there is nothing to open.
    context = MakeContext();
    window = MakeMainWindow(*context);
    ASSERT_EQ(window->camera.mode(), CameraMode::None);
    menu.reset(window->LiveView().Menu()->Build(nullptr));
    EXPECT_FALSE(menu->actions()[6]->isEnabled());
    QTest::keyClick(window->GetWidget(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(window->LiveView().ImageControls(), nullptr);
}

} // namespace
