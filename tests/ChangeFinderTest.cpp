// The search for changes: region boxes on small hand-made pictures, the noise level, what
// must not count (a pixel of misalignment, a brightness change of the whole, partly covered
// pixels), its refusals, the marked difference, and its accuracy on a few pairs made from
// the example photographs.
#include "ChangeFinder.h"
#include "ChangeInputs.h"
#include "ChangePairs.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>

namespace {

using ChangeFinder::Region;

struct Change {
    QRect box;
    int delta; // added to picture 1's channels there
};

// A textured picture: soft waves, hard-edged blocks and grain, so that edges and noise are
// there to be ignored.
QImage texture(int width, int height, std::uint32_t seed, double grain)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, grain);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double wave = 100 + 40 * std::sin(x * 0.05) * std::cos(y * 0.07);
            const double block = ((x / 40 + y / 30) % 2) ? 50 : 0;
            std::uint32_t pixel = 0xff000000u;
            for (int c = 0; c < 3; ++c) {
                const double v = wave + block + 15 * c + (grain > 0 ? noise(random) : 0);
                pixel |= std::uint32_t(std::clamp(int(std::lround(v)), 0, 255)) << (16 - 8 * c);
            }
            row[x] = pixel;
        }
    }
    return image;
}

QImage withChanges(QImage image, const std::vector<Change> &changes)
{
    for (const Change &c : changes)
        for (int y = c.box.top(); y <= c.box.bottom(); ++y) {
            auto *row = reinterpret_cast<std::uint32_t *>(image.scanLine(y));
            for (int x = c.box.left(); x <= c.box.right(); ++x) {
                std::uint32_t pixel = 0xff000000u;
                for (int k = 0; k < 3; ++k) {
                    const int v = int(row[x] >> (16 - 8 * k)) & 0xff;
                    pixel |= std::uint32_t(std::clamp(v + c.delta, 0, 255)) << (16 - 8 * k);
                }
                row[x] = pixel;
            }
        }
    return image;
}

// Picture 2 as aligned: the texture with grain of its own and `gain`, fully covered but for
// the columns from `coveredWidth` on (alpha 128, premultiplied).
QImage aligned(const QImage &base, double gain, int coveredWidth)
{
    QImage image = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const bool covered = x < coveredWidth;
            std::uint32_t pixel = covered ? 0xff000000u : 0x80000000u;
            for (int k = 0; k < 3; ++k) {
                const double v = (int(row[x] >> (16 - 8 * k)) & 0xff) * gain;
                const int held = std::clamp(int(std::lround(covered ? v : v / 2)), 0, 255);
                pixel |= std::uint32_t(held) << (16 - 8 * k);
            }
            row[x] = pixel;
        }
    }
    return image;
}

Result<ChangeFinder::Changes> findIn(const QImage &one, const QImage &two)
{
    const auto p1 = ChangeFinder::argbPixels(one), p2 = ChangeFinder::argbPixels(two);
    return ChangeFinder::find(p1, p2, BrightnessMatch::match(p1, p2));
}

struct BoxCase {
    const char *name;
    std::vector<Change> changes;
    std::vector<QRect> expected; // best first
    int coveredWidth = 320;
    QSize size = {320, 240}; // from 1000 pixels on, the search runs reduced
    int slack = 2;           // pixels a box's edge may lie off
};

void PrintTo(const BoxCase &c, std::ostream *os)
{
    *os << c.name;
}

class RegionBoxes : public ::testing::TestWithParam<BoxCase> {};

// The blur of the comparison widens a box by up to two pixels each way; no more.
TEST_P(RegionBoxes, AreTheChangedPartsBestFirst)
{
    const BoxCase &c = GetParam();
    const QImage base = texture(c.size.width(), c.size.height(), 5, 0);
    const QImage one = withChanges(base, c.changes);
    // Picture 2 shows the scene 8 % brighter.
    const QImage two = aligned(base, 1.08, c.coveredWidth);
    const Result<ChangeFinder::Changes> found = findIn(one, two);
    ASSERT_TRUE(found) << found.error().toStdString();
    ASSERT_EQ(found->regions.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const Region &r = found->regions[i];
        const QRect &e = c.expected[i];
        SCOPED_TRACE(i);
        EXPECT_NEAR(r.x, e.x(), c.slack);
        EXPECT_NEAR(r.y, e.y(), c.slack);
        EXPECT_NEAR(r.x + r.w, e.x() + e.width(), c.slack);
        EXPECT_NEAR(r.y + r.h, e.y() + e.height(), c.slack);
        EXPECT_GT(r.score, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ChangeFinder, RegionBoxes,
    ::testing::Values(
        BoxCase{"None", {}, {}},
        BoxCase{"OneSquare", {{QRect(100, 60, 30, 30), 40}}, {QRect(100, 60, 30, 30)}},
        // Larger times stronger ranks first; the weaker large one before the small strong.
        BoxCase{"RankedBySizeTimesContrast",
                {{QRect(20, 20, 16, 16), 60}, {QRect(150, 120, 80, 50), -25}},
                {QRect(150, 120, 80, 50), QRect(20, 20, 16, 16)}},
        BoxCase{"TooSmallToMatter", {{QRect(200, 40, 5, 5), 60}}, {}},
        // A change where picture 2 only partly covers is not there to compare.
        BoxCase{"OutsideTheFullCover",
                {{QRect(60, 150, 24, 24), 50}, {QRect(270, 100, 30, 30), 50}},
                {QRect(60, 150, 24, 24)},
                250},
        // Found on the picture reduced by 2, measured again at full size: the box holds to
        // two pixels, odd places and sizes too; a faint change across the blocks' strong
        // edges, broken into pieces there, is one region all the same, a little smaller.
        BoxCase{"ReducedThenFullSize",
                {{QRect(301, 203, 37, 29), 40}, {QRect(801, 555, 61, 45), 12}},
                {QRect(301, 203, 37, 29), QRect(801, 555, 61, 45)},
                1200,
                {1200, 900},
                4}),
    [](const ::testing::TestParamInfo<BoxCase> &info) { return std::string(info.param.name); });

// The noise level is the pictures' own: none for equal pictures, growing with the grain, and
// a change does not move it.
TEST(ChangeFinder, NoiseLevelIsThePicturesOwn)
{
    const auto noiseAt = [&](double grain, const std::vector<Change> &changes) {
        const QImage one = withChanges(texture(320, 240, 9, grain), changes);
        const QImage two = aligned(texture(320, 240, 10, grain), 1.0, 320);
        const Result<ChangeFinder::Changes> found = findIn(one, two);
        EXPECT_TRUE(found);
        return found ? found->noise : -1.0;
    };
    EXPECT_LT(noiseAt(0, {}), 0.1);
    const double two = noiseAt(2, {}), four = noiseAt(4, {});
    EXPECT_GT(two, 0.1);
    EXPECT_NEAR(four / two, 2.0, 0.4);
    const double changed = noiseAt(4, {{QRect(40, 40, 70, 55), 50}});
    EXPECT_NEAR(changed / four, 1.0, 0.1) << "a change of a twentieth of the picture";
}

// Neither a pixel of misalignment nor grain of its own, nor picture 2 brighter, is a change.
TEST(ChangeFinder, MisalignmentGrainAndBrightnessAreNoChange)
{
    const QImage one = texture(320, 240, 11, 2);
    const QImage shifted = texture(322, 240, 12, 2).copy(1, 0, 320, 240);
    for (const double gain : {0.85, 1.0, 1.15}) {
        const Result<ChangeFinder::Changes> found = findIn(one, aligned(shifted, gain, 320));
        ASSERT_TRUE(found) << found.error().toStdString();
        EXPECT_TRUE(found->regions.empty()) << "gain " << gain << ": " << found->regions.size();
    }
}

TEST(ChangeFinder, RefusesWhatItCannotCompare)
{
    const QImage one = texture(320, 240, 1, 1);
    struct {
        const char *name;
        QImage two;
        const char *text;
    } cases[] = {
        {"OtherSize", aligned(texture(300, 240, 1, 1), 1, 300), "nicht in der Größe von Bild 1"},
        {"TooLittleOverlap", aligned(one, 1, 30), "überdeckt Bild 1 zu wenig"},
        {"NoPicture2", QImage(), "nicht in der Größe von Bild 1"},
    };
    for (const auto &c : cases) {
        const Result<ChangeFinder::Changes> found = findIn(one, c.two);
        ASSERT_FALSE(found) << c.name;
        EXPECT_TRUE(found.error().contains(QString::fromUtf8(c.text)))
            << c.name << ": " << found.error().toStdString();
    }
}

TEST(ChangeFinder, StopsWhenCancelled)
{
    const QImage one = texture(320, 240, 1, 1);
    const QImage two = aligned(one, 1, 320);
    Background::CancelToken token;
    token.cancel();
    const auto p1 = ChangeFinder::argbPixels(one), p2 = ChangeFinder::argbPixels(two);
    const Result<ChangeFinder::Changes> found =
        ChangeFinder::find(p1, p2, BrightnessMatch::match(p1, p2), token);
    ASSERT_FALSE(found);
    EXPECT_TRUE(found.error().contains(QStringLiteral("abgebrochen")));
}

// The difference of matched values where picture 2 covers, transparent elsewhere, each box
// outlined just outside.
TEST(ChangeFinder, MarkedDifferenceShowsTheDifferenceAndTheBoxes)
{
    const QImage one = withChanges(texture(320, 240, 3, 0), {{QRect(100, 60, 30, 30), 40}});
    const QImage two = aligned(texture(320, 240, 3, 0), 1.0, 250);
    const auto p1 = ChangeFinder::argbPixels(one), p2 = ChangeFinder::argbPixels(two);
    BrightnessMatch::Match identity;
    const std::vector<Region> regions{{100, 60, 30, 30, 1}};
    const QImage marked = ChangeFinder::markedDifference(p1, p2, identity, regions);
    ASSERT_EQ(marked.size(), one.size());
    EXPECT_EQ(marked.pixel(110, 70), qRgba(40, 40, 40, 255)); // inside the change
    EXPECT_EQ(marked.pixel(20, 200), qRgba(0, 0, 0, 255));    // unchanged
    EXPECT_EQ(qAlpha(marked.pixel(260, 10)), 0);              // partly covered
    EXPECT_EQ(marked.pixel(98, 58), qRgb(255, 255, 0));       // the outline's corner
    EXPECT_EQ(marked.pixel(131, 91), qRgb(255, 255, 0));
    EXPECT_NE(marked.pixel(100, 60), qRgb(255, 255, 0)); // the box itself stays
    EXPECT_TRUE(
        ChangeFinder::markedDifference(p1, ChangeFinder::argbPixels(QImage()), identity, regions)
            .isNull());
}

// Pairs made from the example photographs: picture 2 brighter or darker by up to 15 %, JPEG
// at 80 to 90, up to 0.3 px off, 3 to 8 planted changes; and the same pairs unchanged.
// Goal: 95 % of the changes found, at most one false region a pair, none on clean pairs.
TEST(ChangeFinder, FindsPlantedChangesInPhotographPairs)
{
    const cv::Mat photos[2] = {ChangePairs::examplePhoto(1), ChangePairs::examplePhoto(2)};
    ASSERT_FALSE(photos[0].empty());
    ASSERT_FALSE(photos[1].empty());
    ChangePairs::Settings clean;
    clean.fewest = clean.most = 0;
    int found = 0, planted = 0, worstFalse = 0, cleanRegions = 0;
    const auto regionsOf = [](const ChangePairs::Pair &pair) {
        const Result<ChangeFinder::Inputs> in =
            ChangeFinder::inputs(pair.picture1, pair.picture2, pair.values);
        EXPECT_TRUE(in);
        const Result<ChangeFinder::Changes> changes = findIn(in->picture1, in->aligned2);
        EXPECT_TRUE(changes) << changes.error().toStdString();
        return changes ? changes->regions : std::vector<Region>{};
    };
    for (int i = 0; i < 6; ++i) {
        const int which = i % 2;
        const std::uint32_t seed = 500 + std::uint32_t(i);
        const Result<ChangePairs::Pair> pair =
            ChangePairs::make(photos[which], photos[1 - which], seed);
        const Result<ChangePairs::Pair> plain =
            ChangePairs::make(photos[which], photos[1 - which], seed, clean);
        ASSERT_TRUE(pair && plain);
        const ChangePairs::Score s = ChangePairs::score(pair->changes, regionsOf(pair.value()));
        found += s.found;
        planted += s.planted;
        worstFalse = std::max(worstFalse, s.falseRegions);
        cleanRegions += int(regionsOf(plain.value()).size());
    }
    const double share = 100.0 * found / planted;
    std::printf("found %.1f %% of %d (goal 95 %%, margin %.1f points); most false regions in a "
                "pair %d (goal 1); regions on clean pairs %d (goal 0)\n",
                share, planted, share - 95, worstFalse, cleanRegions);
    EXPECT_GE(share, 95);
    EXPECT_LE(worstFalse, 1);
    EXPECT_EQ(cleanRegions, 0);
}

} // namespace
