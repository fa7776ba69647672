// The search for changes on two aligned 24-megapixel pictures in memory, on one core: the
// figure behind the goal of 1 s. Picture 2 is drawn from the scene turned, darker and
// JPEG-compressed, and aligned into picture 1's frame once; picture 1 has a few parts
// painted over.
#include "AlignmentPairs.h"
#include "BrightnessMatch.h"
#include "ChangeFinder.h"
#include "ChangeInputs.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

namespace {

// The pictures are built on the first call and kept in a static, so the benchmarks share one pair.
// Each benchmark calls this before its timing loop, which keeps the slow drawing, JPEG work and
// alignment out of the measured time.
const ChangeFinder::Inputs &aligned24MP()
{
    static const ChangeFinder::Inputs inputs = [] {
        const cv::Size size(6000, 4000);
        const cv::Mat scene = AlignmentPairs::photoLikeScene(cv::Size(8400, 5600), 21);
        AlignmentPairs::Recipe recipe;
        // Centres the 6000 x 4000 frame in the 8400 x 5600 scene: (8400 - 6000) / 2 = 1200 and
        // (5600 - 4000) / 2 = 800, which leaves scene on every side for the turned picture 2.
        recipe.origin = cv::Point(1200, 800);
        recipe.size1 = size;
        recipe.size2 = size;
        recipe.truth =
            AlignmentPairs::centredAt(AlignmentPairs::values(99, 100, 1.5), size, 3000, 2000);
        recipe.gain = 0.9;
        recipe.quality1 = 90;
        recipe.quality2 = 82;
        AlignmentPairs::Made made = std::move(AlignmentPairs::makePair(scene, recipe).value());
        ChangeFinder::Inputs in =
            std::move(ChangeFinder::inputs(made.picture1, made.picture2, recipe.truth).value());
        QPainter painter(&in.picture1);
        // Painted after the alignment, so the rectangles are in picture 1 only and count as
        // changes. They grow from 40 x 30 at (500, 600) to 340 x 280 at (4750, 2850); the step of
        // 850 exceeds the largest width, so none overlap.
        for (int i = 0; i < 6; ++i)
            painter.fillRect(500 + 850 * i, 600 + 450 * i, 40 + 60 * i, 30 + 50 * i,
                             QColor(40 * i, 200 - 30 * i, 120));
        return in;
    }();
    return inputs;
}

void matchBrightness24MP(benchmark::State &state)
{
    // Set in each benchmark, since a filter on the command line may run just one of them.
    cv::setNumThreads(1);
    const ChangeFinder::Inputs &in = aligned24MP();
    for (auto _ : state) {
        // The pixel access is inside the timed loop here; the other two benchmarks do it
        // beforehand.
        auto match = BrightnessMatch::match(ChangeFinder::argbPixels(in.picture1),
                                            ChangeFinder::argbPixels(in.aligned2));
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(matchBrightness24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void findChanges24MP(benchmark::State &state)
{
    cv::setNumThreads(1);
    const ChangeFinder::Inputs &in = aligned24MP();
    const auto p1 = ChangeFinder::argbPixels(in.picture1);
    const auto p2 = ChangeFinder::argbPixels(in.aligned2);
    // Matched once outside the loop, so that only the search is timed.
    const BrightnessMatch::Match match = BrightnessMatch::match(p1, p2);
    std::size_t regions = 0;
    for (auto _ : state) {
        auto changes = ChangeFinder::find(p1, p2, match);
        if (!changes)
            state.SkipWithError("no result");
        else
            regions = changes->regions.size();
        benchmark::DoNotOptimize(changes);
    }
    // Reports the region count of the last successful search, to show whether two timings did
    // comparable work.
    state.counters["regions"] = double(regions);
}
BENCHMARK(findChanges24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both, as the command line and the window run them once the pictures are aligned.
void matchAndFind24MP(benchmark::State &state)
{
    cv::setNumThreads(1);
    const ChangeFinder::Inputs &in = aligned24MP();
    const auto p1 = ChangeFinder::argbPixels(in.picture1);
    const auto p2 = ChangeFinder::argbPixels(in.aligned2);
    for (auto _ : state) {
        const BrightnessMatch::Match match = BrightnessMatch::match(p1, p2);
        auto changes = ChangeFinder::find(p1, p2, match);
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(matchAndFind24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
