// The accuracy of the search for changes: makes pairs from the example photographs with
// planted changes (patches of the other photo, parts covered by what lies beside them,
// parts made brighter or darker), picture 2 brighter or darker by up to 15 %, JPEG at 80
// to 90 on both sides and up to 0.3 px off its place; and the same pairs with nothing
// planted. Runs the brightness match and the search as the command line does and prints,
// pair by pair and in all: how many planted changes a region overlaps, the regions that
// overlap none, and the clean pairs that give any region.
//
//   change_accuracy [--pairs N] [--only I] [--misalignment PX] [--save DIR]
//
// With --save, each pair's picture 1 and its marked difference go to DIR; --misalignment
// sets how far picture 2 may lie off (0.3 px unless told).
//
// Exits 1 when fewer than 95 % of the changes are found, a pair has more than one false
// region, or a clean pair gives a region.
#include "ChangeFinder.h"
#include "ChangeInputs.h"
#include "ChangePairs.h"

#include <QGuiApplication>

#include <opencv2/core/utility.hpp>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Outcome {
    ChangePairs::Score score;
    double noise = 0;
    int regions = 0;
    bool failed = false;
};

const char *saveTo = nullptr;

Outcome measure(const ChangePairs::Pair &pair, const QString &name)
{
    Outcome o;
    const Result<ChangeFinder::Inputs> in =
        ChangeFinder::inputs(pair.picture1, pair.picture2, pair.values);
    if (!in) {
        o.failed = true;
        return o;
    }
    const auto p1 = ChangeFinder::argbPixels(in->picture1);
    const auto p2 = ChangeFinder::argbPixels(in->aligned2);
    const BrightnessMatch::Match match = BrightnessMatch::match(p1, p2);
    const Result<ChangeFinder::Changes> changes = ChangeFinder::find(p1, p2, match);
    if (!changes) {
        o.failed = true;
        return o;
    }
    if (saveTo) {
        ChangeFinder::markedDifference(p1, p2, match, changes->regions)
            .save(QStringLiteral("%1/%2-marked.png").arg(QString::fromLocal8Bit(saveTo), name));
        in->picture1.save(QStringLiteral("%1/%2-1.png").arg(QString::fromLocal8Bit(saveTo), name));
    }
    o.score = ChangePairs::score(pair.changes, changes->regions);
    o.noise = changes->noise;
    o.regions = int(changes->regions.size());
    return o;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    cv::setNumThreads(1);
    int pairs = 40, only = -1;
    ChangePairs::Settings settings;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--pairs"))
            pairs = std::stoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--misalignment"))
            settings.largestMisalignment = std::stod(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only"))
            only = std::stoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--save"))
            saveTo = argv[i + 1];
    const cv::Mat photos[2] = {ChangePairs::examplePhoto(1), ChangePairs::examplePhoto(2)};
    if (photos[0].empty() || photos[1].empty()) {
        std::fprintf(stderr, "example photographs not found\n");
        return 2;
    }
    int found = 0, planted = 0, falseRegions = 0, worstFalse = 0, cleanWithRegions = 0,
        failures = 0;
    ChangePairs::Settings clean = settings;
    clean.fewest = clean.most = 0;
    std::printf("%-8s %6s %8s %6s %6s %6s\n", "pair", "noise", "found", "false", "clean", "gain");
    for (int i = 0; i < pairs; ++i) {
        if (only >= 0 && i != only)
            continue;
        const int which = i % 2;
        const std::uint32_t seed = 1000 + std::uint32_t(i);
        Result<ChangePairs::Pair> pair =
            ChangePairs::make(photos[which], photos[1 - which], seed, settings);
        Result<ChangePairs::Pair> plain =
            ChangePairs::make(photos[which], photos[1 - which], seed, clean);
        if (!pair || !plain) {
            ++failures;
            continue;
        }
        const Outcome o = measure(pair.value(), QString::number(i));
        const Outcome c = measure(plain.value(), QString::number(i) + QStringLiteral("-clean"));
        if (o.failed || c.failed) {
            ++failures;
            std::printf("%-8d failed\n", i);
            continue;
        }
        found += o.score.found;
        planted += o.score.planted;
        falseRegions += o.score.falseRegions;
        worstFalse = std::max(worstFalse, o.score.falseRegions);
        cleanWithRegions += c.regions > 0;
        std::printf("%-8d %6.2f %4d/%-3d %6d %6d %6.3f\n", i, o.noise, o.score.found,
                    o.score.planted, o.score.falseRegions, c.regions, pair->gain);
    }
    const double share = planted ? 100.0 * found / planted : 0;
    const double perPair = pairs ? double(falseRegions) / pairs : 0;
    std::printf("\nfound %.1f %% of %d changes (goal 95 %%), false regions %.2f per pair (most "
                "%d in one pair, goal 1), clean pairs with regions %d of %d (goal 0), failed %d\n",
                share, planted, perPair, worstFalse, cleanWithRegions, pairs, failures);
    return share >= 95 && worstFalse <= 1 && cleanWithRegions == 0 && failures == 0 ? 0 : 1;
}
