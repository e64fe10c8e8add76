// Drawing the chart's traces on OpenGL: a chart of 1200 x 600 pixels with
// anti-aliasing, as the program shows it, with traces of 2000 points. Each
// frame is forced and read back by grabbing the window; the floor is the
// same grab of the same window with no traces, so the ratios are the cost of
// the traces' drawing over the frame itself. Needs a display (run it under
// xvfb-run, with LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software renderer).
#include "bench/benchratios.h"
#include "frontend/chartitem.h"
#include "frontend/trace.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A measured transmission near 0 dB with a little ripple.
QVector<QPointF> makeSeries(int n, double phase)
{
    QVector<QPointF> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double f = 1e6 + 1e10 * i / (n - 1);
        out.append(QPointF(f, -0.05 * f / 1e10 + 0.02 * std::sin(i * 0.37 + phase)));
    }
    return out;
}

struct ChartScene
{
    explicit ChartScene(int traceCount)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(1200, 600);
        window->setColor(Qt::white);
        chart = new Korvel::Frontend::Chart(window->contentItem());
        chart->setSize(QSizeF(1200, 600));
        chart->setAntialiasing(true);
        for (int i = 0; i < traceCount; ++i) {
            traces.push_back(std::make_unique<Trace>());
            Trace *t = traces.back().get();
            t->setColor(QColor::fromHsv(45 * i, 255, 200));
            t->domain()->setXRange(QPointF(1e6, 1e10));
            t->domain()->setYRange(QPointF(-0.5, 0.5));
            t->replace(makeSeries(2000, i));
            chart->addTrace(t);
        }
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
    }

    // One frame in which every trace is drawn again.
    void frame()
    {
        for (auto &t : traces)
            t->update();
        chart->update();
        benchmark::DoNotOptimize(window->grabWindow().constBits());
    }

    std::unique_ptr<QQuickWindow> window;
    Korvel::Frontend::Chart *chart = nullptr; // owned by the window's content item
    std::vector<std::unique_ptr<Trace>> traces;
    bool exposed = false;
};

// A frame at the chart's beat: the projections changed, the data did not.
void BM_ChartFrame(benchmark::State &state)
{
    ChartScene scene(int(state.range(0)));
    if (!scene.exposed) {
        state.SkipWithError("no window could be shown");
        return;
    }
    for (auto _ : state)
        scene.frame();
}
BENCHMARK(BM_ChartFrame)->Arg(0)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// A frame after a new sweep: every trace takes a new series, which reaches
// the GPU before drawing.
void BM_ChartFrameWithNewData(benchmark::State &state)
{
    ChartScene scene(int(state.range(0)));
    if (!scene.exposed) {
        state.SkipWithError("no window could be shown");
        return;
    }
    const QVector<QPointF> other = makeSeries(2000, 1.0);
    for (auto _ : state) {
        for (auto &t : scene.traces)
            t->replace(other);
        scene.frame();
    }
}
BENCHMARK(BM_ChartFrameWithNewData)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

// The traces' cost over the frame itself (no goals: on a software renderer
// the figures are the CPU the drawing takes; compare them before and after a
// change of the drawing, on the same machine).
int main(int argc, char **argv)
{
    // The windows need the application, which outlives every benchmark.
    QGuiApplication app(argc, argv);
    return BenchRatios::run(argc, argv,
                            std::vector<BenchRatios::Ratio>{
                                {"BM_ChartFrame/1/real_time", "BM_ChartFrame/0/real_time", 0.0, true},
                                {"BM_ChartFrame/8/real_time", "BM_ChartFrame/0/real_time", 0.0, true},
                                {"BM_ChartFrameWithNewData/1/real_time", "BM_ChartFrame/0/real_time", 0.0, true},
                                {"BM_ChartFrameWithNewData/8/real_time", "BM_ChartFrame/0/real_time", 0.0, true},
                            });
}
