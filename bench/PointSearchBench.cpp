// The automatic control-point search on two 24-megapixel pictures already in memory, on
// one core: the figure behind the goal of 1.5 s.
#include "AlignmentPairs.h"
#include "GreyPicture.h"
#include "PointSearch.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

namespace {

// Two 24-megapixel pictures of one scene, made once: picture 2 at `zoom` %, squeezed to
// `compression` % and turned by `angle` degrees, darker, both JPEG-compressed.
AlignmentPairs::Made make24MPPair(double zoom, double compression, double angle)
{
    const cv::Size size(6000, 4000);
    const cv::Mat scene = AlignmentPairs::photoLikeScene(cv::Size(8400, 5600), 13);
    AlignmentPairs::Recipe recipe;
    recipe.origin = cv::Point(1200, 800);
    recipe.size1 = size;
    recipe.size2 = size;
    ControlPoints::Values v;
    v.zoom2 = Extended(zoom);
    v.compression = Extended(compression);
    v.angle = Extended(angle);
    recipe.truth = AlignmentPairs::centredAt(v, size, 3050, 1980);
    recipe.gain = 0.9;
    recipe.quality1 = 92;
    recipe.quality2 = 78;
    return std::move(AlignmentPairs::makePair(scene, recipe).value());
}

const AlignmentPairs::Made &turnedPair()
{
    static const AlignmentPairs::Made made = make24MPPair(97.53, 100, 5.81);
    return made;
}

const AlignmentPairs::Made &squeezedPair()
{
    static const AlignmentPairs::Made made = make24MPPair(97.53, 94.2, 0);
    return made;
}

// The whole search for each model; the model without rotation on a pair without rotation.
void searchTwo24MPPictures(benchmark::State &state)
{
    cv::setNumThreads(1);
    const auto model = ControlPoints::Model(state.range(0));
    const AlignmentPairs::Made &made =
        model == ControlPoints::Model::Compression ? squeezedPair() : turnedPair();
    for (auto _ : state) {
        auto found = ControlPoints::searchPairs(made.picture1, made.picture2, model);
        if (!found)
            state.SkipWithError("nothing found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(searchTwo24MPPictures)
    ->Arg(int(ControlPoints::Model::Rotation))
    ->Arg(int(ControlPoints::Model::Compression))
    ->Arg(int(ControlPoints::Model::RotationCompression))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first step alone: the copy of a 24-megapixel picture that features are found on.
void featureCopyOf24MPPicture(benchmark::State &state)
{
    cv::setNumThreads(1);
    const ControlPoints::GreySource source(turnedPair().picture1);
    for (auto _ : state)
        benchmark::DoNotOptimize(source.reduced(1200));
}
BENCHMARK(featureCopyOf24MPPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
