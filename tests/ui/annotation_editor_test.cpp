// The annotation editor on its own, on Qt's offscreen platform: the tools
// through the keyboard and the mouse, the reference, undo and redo, the
// sidecar and the export, and a damaged sidecar.
#include "app/common.h"
#include "inspect/annotation_render.h"
#include "inspect/measurement.h"
#include "tests/platform/dui/dui_fixture.h"
#include "tests/support/temp_dir.h"
#include "ui/annotation_editor.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// A picture with something to see, as a USB camera's bitmap.
std::string WritePicture(const TempDir& dir, int width = 1280, int height = 720)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, 0x60);
        }
    }
    const std::string path = dir.file("2024-05-06-07-0809012.bmp");
    image.save(QString::fromStdString(path), "bmp");
    return path;
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        dui_test::App();
        parent = std::make_unique<QWidget>();
        parent->resize(935, 620);
        parent->show();
        parent->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(parent.get()));
        AnnotationEditor::Hooks hooks;
        hooks.english = [] { return true; };
        hooks.notice = [this](const std::u16string& text, const std::u16string&, bool failure) {
            notices.push_back({text, failure});
        };
        editor = std::make_unique<AnnotationEditor>(parent.get(), std::move(hooks));
        editor->Place(QRect(0, 0, 935, 620));
        capture = WritePicture(dir);
        captured = ReadFileBytes(capture);
    }

    void TearDown() override
    {
        editor.reset();
        parent.reset();
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && editor->isAncestorOf(focus) ? focus : editor->Canvas(), key, modifiers);
        dui_test::Pump();
    }

    // A drag on the canvas between two of its points, in steps.
    void Drag(QPointF from, QPointF to)
    {
        QWidget* canvas = editor->Canvas();
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (int i = 1; i <= 5; ++i) {
            QTest::mouseMove(canvas, (from + (to - from) * i / 5.0).toPoint());
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to.toPoint());
        dui_test::Pump();
    }

    TempDir dir;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<AnnotationEditor> editor;
    std::string capture;
    std::string captured;
    std::vector<std::pair<std::u16string, bool>> notices;
};

TEST_F(Editor, CalibratesMeasuresUndoesKeepsAndExportsWithoutTouchingTheCapture)
{
    ASSERT_TRUE(editor->Open(AnsiToWide(capture)));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_NE(editor->StatusText().indexOf(QStringLiteral("holds only in the plane of the reference")), -1);
    // C: a line of 200 screen pixels, then "10" and Enter.
    Key(Qt::Key_C);
    EXPECT_EQ(editor->Tool(), EditorTool::Calibrate);
    Drag({100, 200}, {300, 200});
    ASSERT_TRUE(editor->CalibrationLength()->isVisible());
    EXPECT_TRUE(editor->CalibrationLength()->hasFocus());
    QTest::keyClicks(editor->CalibrationLength(), QStringLiteral("10"));
    QTest::keyClick(editor->CalibrationLength(), Qt::Key_Return);
    dui_test::Pump();
    ASSERT_TRUE(editor->Document().calibration);
    EXPECT_EQ(editor->Document().calibration->unit, "mm");
    // M: 400 screen pixels at another angle (240 across, 320 down).
    Key(Qt::Key_M);
    Drag({200, 100}, {440, 420});
    ASSERT_EQ(editor->Document().shapes.size(), 1u);
    const inspect::Shape length = editor->Document().shapes[0]; // a copy: undo and redo move the list
    EXPECT_EQ(length.type, inspect::ShapeType::Length);
    EXPECT_EQ(inspect::MeasureLabel(length, editor->Document().calibration), QStringLiteral("20.0 mm"));
    // A: an arrow; Ctrl+Z takes it away, Ctrl+Shift+Z brings it back.
    Key(Qt::Key_A);
    Drag({500, 300}, {600, 350});
    ASSERT_EQ(editor->Document().shapes.size(), 2u);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->Document().shapes.size(), 1u);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(editor->Document().shapes.size(), 2u);
    EXPECT_FALSE(editor->Kept());

    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(editor->Kept());
    inspect::AnnotationDocument kept;
    ASSERT_EQ(inspect::ReadSidecar(dir.file("2024-05-06-07-0809012.annotations.json"), kept), inspect::SidecarRead::Read);
    EXPECT_EQ(kept, editor->Document());
    Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    const QImage exported(QString::fromStdString(dir.file("2024-05-06-07-0809012-annotated.png")));
    ASSERT_FALSE(exported.isNull());
    EXPECT_EQ(exported.size(), editor->Picture().size());
    EXPECT_EQ(ReadFileBytes(capture), captured);
    for (const auto& [text, failure] : notices) {
        EXPECT_FALSE(failure) << QString::fromStdU16String(text).toStdString();
    }

    // What is burned in is what the editor paints, and only there: on the
    // measured line the export differs from the capture, far from every
    // shape it does not.
    const inspect::Point middle {(length.points[0].x + length.points[1].x) / 2, (length.points[0].y + length.points[1].y) / 2};
    const QImage picture = editor->Picture().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(exported.pixel(std::lround(middle.x), std::lround(middle.y)), picture.pixel(std::lround(middle.x), std::lround(middle.y)));
    EXPECT_EQ(exported.pixel(1200, 40), picture.pixel(1200, 40));
    // Escape closes without asking: everything is kept.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(editor->IsOpen());
}

TEST_F(Editor, ASelectedShapeMovesAndItsMeasurementFollowsAsOneChange)
{
    ASSERT_TRUE(editor->Open(AnsiToWide(capture)));
    Key(Qt::Key_M);
    Drag({200, 200}, {400, 200});
    ASSERT_EQ(editor->Document().shapes.size(), 1u);
    const double before = inspect::PixelLength(editor->Document().shapes[0]);
    Key(Qt::Key_V);
    // Chosen by a click on it, then its end handle dragged 100 screen pixels
    // further.
    Drag({300, 200}, {300, 200});
    Drag({400, 200}, {500, 200});
    const double after = inspect::PixelLength(editor->Document().shapes[0]);
    EXPECT_NEAR(after / before, 1.5, 0.02);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(inspect::PixelLength(editor->Document().shapes[0]), before);
    // Moved whole: the same length, 60 screen pixels lower; then deleted.
    const double top = editor->Document().shapes[0].points[0].y;
    Drag({300, 200}, {300, 260});
    EXPECT_DOUBLE_EQ(inspect::PixelLength(editor->Document().shapes[0]), before);
    EXPECT_NEAR(editor->Document().shapes[0].points[0].y - top, 60 / editor->ViewScale(), 0.01);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(editor->Document().shapes.empty());
}

TEST_F(Editor, ADamagedSidecarOpensAnEmptyLayerAndIsKeptAsideWhenWrittenOver)
{
    const std::string sidecar = dir.file("2024-05-06-07-0809012.annotations.json");
    ASSERT_TRUE(WriteFileBytes(sidecar, "{\"version\": 1, \"shapes\": [[[[[["));
    ASSERT_TRUE(editor->Open(AnsiToWide(capture)));
    EXPECT_TRUE(editor->SidecarDamaged());
    EXPECT_TRUE(editor->Document().shapes.empty());
    ASSERT_FALSE(notices.empty());
    EXPECT_TRUE(notices.back().second);
    Key(Qt::Key_N);
    Drag({100, 100}, {100, 100});
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadFileBytes(sidecar + ".bad"), "{\"version\": 1, \"shapes\": [[[[[[");
    inspect::AnnotationDocument kept;
    ASSERT_EQ(inspect::ReadSidecar(sidecar, kept), inspect::SidecarRead::Read);
    ASSERT_EQ(kept.shapes.size(), 1u);
    EXPECT_EQ(kept.shapes[0].text, "1");
}

TEST_F(Editor, APictureThatCannotBeReadIsToldAndNothingOpens)
{
    const std::string broken = dir.file("broken.jpg");
    ASSERT_TRUE(WriteFileBytes(broken, "not a picture"));
    EXPECT_FALSE(editor->Open(AnsiToWide(broken)));
    EXPECT_FALSE(editor->IsOpen());
    ASSERT_FALSE(notices.empty());
    EXPECT_TRUE(notices.back().second);
}

} // namespace
