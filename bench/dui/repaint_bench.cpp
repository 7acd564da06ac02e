// How long a full repaint of a main-window-sized window takes. The window is
// built by the toolkit from a layout shaped like the main window (header
// with images and options, a page with a text placeholder, the image column).
// The reference paints one prepared frame of the same size: the floor of any
// full repaint on this machine, with or without a layout pass first.
#include "platform/dui/dui.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

class BenchWindow : public DuiLib::WindowImplBase {
protected:
    DuiLib::CDuiString GetWindowClassName() const override { return u"BenchWindow"; }
    DuiLib::CDuiString GetSkinFile() override { return u"BenchMain.xml"; }
    DuiLib::UILIB_RESOURCETYPE GetResourceType() const override { return DuiLib::UILIB_ZIPRESOURCE; }
    int GetResourceID() const override { return 129; }
};

BenchWindow& Window()
{
    static BenchWindow* window = [] {
        auto* w = new BenchWindow;
        w->Create(nullptr, u"ZUVA", DuiLib::UI_WNDSTYLE_FRAME, 0);
        QCoreApplication::processEvents();
        w->GetPaintManager()->UpdateLayout();
        return w;
    }();
    return *window;
}

void BM_FullRepaint(benchmark::State& state)
{
    QWidget* widget = Window().GetWidget();
    for (auto _ : state) {
        widget->repaint();
    }
    state.counters["width"] = widget->width();
    state.counters["height"] = widget->height();
}
BENCHMARK(BM_FullRepaint)->Name("dui_repaint/ours/1000x700")->Unit(benchmark::kMillisecond);

void BM_LayoutAndRepaint(benchmark::State& state)
{
    QWidget* widget = Window().GetWidget();
    DuiLib::CPaintManagerUI* pm = Window().GetPaintManager();
    for (auto _ : state) {
        pm->NeedUpdate();
        pm->UpdateLayout();
        widget->repaint();
    }
}
BENCHMARK(BM_LayoutAndRepaint)->Name("dui_layout_repaint/ours/1000x700")->Unit(benchmark::kMillisecond);

class FrameWidget : public QWidget {
public:
    explicit FrameWidget(const QPixmap& frame)
        : frame_(frame)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(frame.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, frame_);
    }

private:
    QPixmap frame_;
};

void BM_BlitFrame(benchmark::State& state)
{
    static FrameWidget* widget = [] {
        auto* w = new FrameWidget(Window().GetWidget()->grab());
        w->show();
        QCoreApplication::processEvents();
        return w;
    }();
    for (auto _ : state) {
        widget->repaint();
    }
}
BENCHMARK(BM_BlitFrame)->Name("dui_repaint/ref/1000x700")->Unit(benchmark::kMillisecond);
// A layout pass adds to the repaint; the floor stays the prepared frame.
BENCHMARK(BM_BlitFrame)->Name("dui_layout_repaint/ref/1000x700")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
