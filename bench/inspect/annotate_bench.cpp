// The annotation editor with a 1920 x 1080 camera picture (a JPEG as the
// WiFi camera saves it):
//   annotate_open: from the request to the painted picture (file read,
//     decode, sidecar, the picture fitted to the editor and painted), against
//     Qt alone loading the file and painting it scaled into an area of the
//     same size;
//   annotate_export: the annotated copy with ten shapes, their labels and the
//     caption, encoded and written, against Qt alone saving the picture as a
//     PNG file.
#include "app/common.h"
#include "inspect/annotation_render.h"
#include "tests/platform/dui/dui_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/camera/test_pattern.h"
#include "ui/annotation_editor.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The editor in the live picture's place: 935 x 620.
constexpr QSize kArea {935, 620};

struct Picture {
    Picture()
    {
        dui_test::App();
        testing_support::WriteFileBytes(path, camera::encodeTestPattern(kWidth, kHeight, 11, 90));
    }
    testing_support::TempDir dir;
    std::string path = dir.file("2024-05-06-07-08-09-012.jpg");
};

inspect::AnnotationDocument TenShapes()
{
    inspect::AnnotationDocument document;
    document.width = kWidth;
    document.height = kHeight;
    document.calibration = inspect::Calibration {{100, 100}, {300, 100}, 10, "mm", "8 mm tip"};
    const inspect::ShapeType types[] = {inspect::ShapeType::Arrow, inspect::ShapeType::Line, inspect::ShapeType::Box,
        inspect::ShapeType::Ellipse, inspect::ShapeType::Length, inspect::ShapeType::Diameter, inspect::ShapeType::Path,
        inspect::ShapeType::Freehand, inspect::ShapeType::Marker, inspect::ShapeType::Text};
    double x = 100;
    for (const inspect::ShapeType type : types) {
        inspect::Shape shape;
        shape.type = type;
        shape.text = type == inspect::ShapeType::Marker ? "1" : "crack";
        shape.points = {{x, 300}};
        if (type != inspect::ShapeType::Marker && type != inspect::ShapeType::Text) {
            shape.points.push_back({x + 120, 500});
        }
        if (type == inspect::ShapeType::Path || type == inspect::ShapeType::Freehand) {
            for (int i = 0; i < 40; ++i) {
                shape.points.push_back({x + 120 + i * 3, 500.0 + (i % 7) * 4});
            }
        }
        document.shapes.push_back(std::move(shape));
        x += 170;
    }
    return document;
}

void OpenOurs(benchmark::State& state)
{
    Picture picture;
    QWidget parent;
    parent.resize(kArea + QSize(0, 100));
    parent.show();
    AnnotationEditor editor(&parent, {});
    editor.Place(QRect(QPoint(0, 0), kArea));
    for (auto _ : state) {
        if (!editor.Open(AnsiToWide(picture.path))) {
            state.SkipWithError("the picture did not open");
            return;
        }
        editor.Canvas()->repaint();
        state.PauseTiming();
        editor.Close(false);
        state.ResumeTiming();
    }
}

void OpenRef(benchmark::State& state)
{
    Picture picture;
    QImage area(kArea, QImage::Format_RGB32);
    for (auto _ : state) {
        QImageReader reader(QString::fromStdString(picture.path));
        const QImage image = reader.read();
        QPainter painter(&area);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), image.size().scaled(kArea, Qt::KeepAspectRatio)), image);
        benchmark::DoNotOptimize(area.constBits());
    }
}

void ExportOurs(benchmark::State& state)
{
    Picture picture;
    const QImage image(QString::fromStdString(picture.path));
    const inspect::AnnotationDocument document = TenShapes();
    const std::string target = picture.dir.file("out-annotated.png");
    for (auto _ : state) {
        const QByteArray png = inspect::EncodeAnnotatedPng(image, document, QStringLiteral("2024-05-06 07:08:09 · calibration: 10 mm"));
        if (png.isEmpty() || inspect::WriteWholeFileAt(target, std::string(png.constData(), static_cast<size_t>(png.size()))) != 0) {
            state.SkipWithError("the export was not written");
            return;
        }
    }
}

void ExportRef(benchmark::State& state)
{
    Picture picture;
    const QImage image(QString::fromStdString(picture.path));
    const QString target = QString::fromStdString(picture.dir.file("out.png"));
    for (auto _ : state) {
        // At the export's compression level, so that the two differ only
        // by what the export adds.
        if (!image.save(target, "png", inspect::kExportPngQuality)) {
            state.SkipWithError("the picture was not saved");
            return;
        }
    }
}

BENCHMARK(OpenOurs)->Name("annotate_open/ours/1920/1080")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(OpenRef)->Name("annotate_open/ref/1920/1080")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ExportOurs)->Name("annotate_export/ours/1920/1080")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ExportRef)->Name("annotate_export/ref/1920/1080")->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
