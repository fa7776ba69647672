// The misalignment meter: one measurement of a 640 × 273 and a 1920 × 1080 view over two
// 24-megapixel pictures, at 100 % and at the fit zoom, on one core; the grey copies it
// makes once per picture; and a keystroke's render with the meter at work in the
// background against the same without it.
#include "AlignmentPairs.h"
#include "CompareView.h"
#include "GreyLevels.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MeterLink.h"
#include "Misalignment.h"
#include "SpinEdit.h"
#include "Windows.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

namespace {

const cv::Size kSize(6000, 4000);

struct Pair {
    AlignmentPairs::Made made;
    ControlPoints::Values truth;
};

const Pair &pair24MP()
{
    static const Pair pair = [] {
        const cv::Mat scene = AlignmentPairs::photoLikeScene(cv::Size(8400, 5600), 13);
        AlignmentPairs::Recipe recipe;
        recipe.origin = cv::Point(1200, 800);
        recipe.size1 = kSize;
        recipe.size2 = kSize;
        ControlPoints::Values v;
        v.zoom2 = Extended(97.53);
        v.angle = Extended(5.81);
        recipe.truth = AlignmentPairs::centredAt(v, kSize, 3050, 1980);
        recipe.gain = 0.9;
        recipe.quality1 = 92;
        recipe.quality2 = 78;
        Pair p{std::move(AlignmentPairs::makePair(scene, recipe).value()), recipe.truth};
        return p;
    }();
    return pair;
}

const Misalignment::GreyLevels &grey(int which)
{
    static const auto grey1 = Misalignment::GreyLevels::make(pair24MP().made.picture1);
    static const auto grey2 = Misalignment::GreyLevels::make(pair24MP().made.picture2);
    return which == 1 ? *grey1 : *grey2;
}

// Arguments: the view's width and height, the global zoom in percent (0: the fit zoom,
// where the view shows the whole of picture 1).
void measureView(benchmark::State &state)
{
    cv::setNumThreads(1);
    const double w = double(state.range(0)), h = double(state.range(1));
    const int zoom = int(state.range(2));
    Misalignment::Region region{0, 0, double(kSize.width), double(kSize.height)};
    if (zoom > 0) {
        const double rw = w * 100 / zoom, rh = h * 100 / zoom;
        region = {3000 - rw / 2, 2000 - rh / 2, 3000 + rw / 2, 2000 + rh / 2};
    }
    // Picture 2 a little off: 2 and 1.5 pixels, 0.3°, 0.4 %.
    ControlPoints::Values placed = pair24MP().truth;
    placed.xMove += 2;
    placed.yMove -= 1;
    placed.angle += Extended(0.3);
    placed.zoom2 *= Extended(1.004);
    const Misalignment::GreyLevels &g1 = grey(1), &g2 = grey(2);
    for (auto _ : state) {
        auto m = Misalignment::measure(g1, g2, placed, region);
        if (!m)
            state.SkipWithError("not measurable");
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(measureView)
    ->Args({640, 273, 100})
    ->Args({640, 273, 0})
    ->Args({1920, 1080, 100})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Once per loaded picture, on the meter's thread.
void greyLevelsOf24MPPicture(benchmark::State &state)
{
    cv::setNumThreads(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Misalignment::GreyLevels::make(pair24MP().made.picture1));
}
BENCHMARK(greyLevelsOf24MPPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void processEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A keystroke's render in a number field of the main window over the example pictures,
// 155 ms after the last one: the meter (argument 1) is then 5 ms into its measurement; with
// argument 0 it never starts.
void keystrokeRender(benchmark::State &state)
{
    const bool meterOn = state.range(0) != 0;
    Windows::create();
    MainForm->startFiles = {QStringLiteral(MOTIVO_EXAMPLES "/bild1.jpg"),
                            QStringLiteral(MOTIVO_EXAMPLES "/bild2.jpg")};
    MainForm->show();
    processEventsFor(500);
    MainForm->meterLink->meter()->setSettleInterval(meterOn ? 150 : 24 * 3600 * 1000);
    int zoom = 100;
    for (auto _ : state) {
        state.PauseTiming();
        processEventsFor(155);
        zoom = zoom == 100 ? 101 : 100;
        state.ResumeTiming();
        MainForm->Panel1->Zoomed2->setValue(zoom);
    }
    Windows::destroy();
}
BENCHMARK(keystrokeRender)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
