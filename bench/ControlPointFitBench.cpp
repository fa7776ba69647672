// The control-point fit, redone at every change in the dialog (also while a marker is
// dragged): its cost per model and number of pairs, up to the most a file may hold.
#include "ControlPoints.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace ControlPoints;

// Draws points of picture 2 evenly over 4000 x 3000, maps them with landing() and adds normal
// noise of 0.7 px to each coordinate. The fixed seed repeats the same pairs in each run, and a
// shorter list is the start of a longer one with the same values.
std::vector<Pair> noisyPairs(const Values &values, int count)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(0, 4000), y(0, 3000);
    std::normal_distribution<double> noise(0, 0.7);
    std::vector<Pair> pairs;
    for (int i = 0; i < count; ++i) {
        const PointF p2{x(random), y(random)};
        PointF p1 = landing(values, p2, 4000, 3000);
        p1.x += noise(random);
        p1.y += noise(random);
        // The third member is true for every seventh pair: none of 3, one of 12 (i = 6), 14 of
        // 100.
        pairs.push_back({p1, p2, i % 7 == 6});
    }
    return pairs;
}

void fitPairs(benchmark::State &state, Model model)
{
    // Rotation takes 100 as the second value and Compression 0 as the third; RotationCompression
    // keeps 93.25 and 21.5.
    const std::vector<Pair> pairs = noisyPairs({87.5, model == Model::Rotation ? 100 : 93.25,
                                                model == Model::Compression ? 0 : 21.5, 140, -60},
                                               int(state.range(0)));
    for (auto _ : state) {
        Result<Fit> f = fit(pairs, model, 4000, 3000);
        benchmark::DoNotOptimize(f);
    }
    // Counts pairs as items, so rates compare across list lengths.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FitRotation(benchmark::State &state)
{
    fitPairs(state, Model::Rotation);
}
void BM_FitCompression(benchmark::State &state)
{
    fitPairs(state, Model::Compression);
}
void BM_FitRotationCompression(benchmark::State &state)
{
    fitPairs(state, Model::RotationCompression);
}

BENCHMARK(BM_FitRotation)->Arg(3)->Arg(12)->Arg(100)->Arg(kMaxPairs);
BENCHMARK(BM_FitCompression)->Arg(3)->Arg(12)->Arg(100)->Arg(kMaxPairs);
BENCHMARK(BM_FitRotationCompression)->Arg(3)->Arg(12)->Arg(100)->Arg(kMaxPairs);

} // namespace

BENCHMARK_MAIN();
