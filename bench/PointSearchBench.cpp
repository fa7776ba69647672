// The automatic control-point search on two 24-megapixel pictures already in memory, on
// one core: the figure behind the goal of 1.5 s.
#include "AlignmentPairs.h"
#include "GreyPicture.h"
#include "PointSearch.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

namespace {

// One pair, made once: picture 2 at 97.53 %, turned 5.81°, darker, both JPEG-compressed.
const AlignmentPairs::Made &pair24MP()
{
    static const AlignmentPairs::Made made = [] {
        const cv::Size size(6000, 4000);
        const cv::Mat scene = AlignmentPairs::photoLikeScene(cv::Size(8400, 5600), 13);
        AlignmentPairs::Spec spec;
        spec.origin = cv::Point(1200, 800);
        spec.size1 = size;
        spec.size2 = size;
        ControlPoints::Values v;
        v.zoom2 = Extended(97.53);
        v.angle = Extended(5.81);
        spec.truth = AlignmentPairs::centredAt(v, size, 3050, 1980);
        spec.gain = 0.9;
        spec.quality1 = 92;
        spec.quality2 = 78;
        return std::move(AlignmentPairs::makePair(scene, spec).value());
    }();
    return made;
}

void searchTwo24MPPictures(benchmark::State &state)
{
    cv::setNumThreads(1);
    const AlignmentPairs::Made &made = pair24MP();
    const auto model = ControlPoints::Model(state.range(0));
    for (auto _ : state) {
        auto pairs = ControlPoints::searchPairs(made.picture1, made.picture2, model);
        if (!pairs)
            state.SkipWithError("nothing found");
        benchmark::DoNotOptimize(pairs);
    }
}
BENCHMARK(searchTwo24MPPictures)
    ->Arg(int(ControlPoints::Model::Rotation))
    ->Arg(int(ControlPoints::Model::Compression))
    ->Arg(int(ControlPoints::Model::RotationCompression))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first step alone: a 24-megapixel picture to grey.
void greyOf24MPPicture(benchmark::State &state)
{
    cv::setNumThreads(1);
    const AlignmentPairs::Made &made = pair24MP();
    for (auto _ : state)
        benchmark::DoNotOptimize(ControlPoints::greyPicture(made.picture1));
}
BENCHMARK(greyOf24MPPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
