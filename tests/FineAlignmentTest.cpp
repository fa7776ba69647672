// Fine alignment: its rounds against a perfect meter and against meters that stall, fail
// or never improve, and on generated pairs from the starts a user leaves it.
#include "FineAlignment.h"
#include "AlignmentPairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>

namespace {

using ControlPoints::Values;
using Misalignment::Map;
using Misalignment::Measurement;
using Misalignment::Region;

// Size of picture 2 in the round tests. exactReading and refine must be given the same pair,
// because the placement computed from a set of values also depends on it.
constexpr int kWidth2 = 700, kHeight2 = 500;
const Region kRegion{0, 0, 800, 600};

Values values(double zoom, double compression, double angle, double x = 0, double y = 0)
{
    Values v;
    v.zoom2 = Extended(zoom);
    v.compression = Extended(compression);
    v.angle = Extended(angle);
    v.xMove = Extended(x);
    v.yMove = Extended(y);
    return v;
}

std::string text(const Values &v)
{
    std::ostringstream os;
    os << "zoom " << double(v.zoom2) << " compression " << double(v.compression) << " angle "
       << double(v.angle) << " shift " << double(v.xMove) << ", " << double(v.yMove);
    return os.str();
}

// Equal as the controls show them.
bool same(const Values &a, const Values &b)
{
    // Only the first element names std::pair; the bare braces after it take their type from it.
    // The tolerance absorbs rounding from the arithmetic in refine, which an exact comparison
    // would report as a difference.
    for (auto [x, y] : {std::pair{a.zoom2, b.zoom2},
                        {a.compression, b.compression},
                        {a.angle, b.angle},
                        {a.xMove, b.xMove},
                        {a.yMove, b.yMove}})
        if (std::abs(double(x - y)) > 1e-9)
            return false;
    return true;
}

// What an exact meter reads at `now` when picture 2 belongs where `truth` places it.
Measurement exactReading(const Map &truth, const Values &now)
{
    Measurement m;
    // A point of the region is taken back into picture 2 by the inverse of truth and drawn again
    // by the placement of now. When both agree the two cancel, drawnAt is the identity and the
    // distance is 0 at every corner.
    m.drawnAt = Misalignment::compose(Misalignment::placement(now, kWidth2, kHeight2),
                                      Misalignment::inverted(truth));
    // The four corners are enough: the map is affine, so the distance between a point and where it
    // is drawn is greatest at a corner of the rectangle.
    for (double y : {kRegion.top, kRegion.bottom})
        for (double x : {kRegion.left, kRegion.right}) {
            const ControlPoints::PointF d = m.drawnAt({x, y});
            m.largest = std::max(m.largest, std::hypot(d.x - x, d.y - y));
        }
    return m;
}

// For a truth that can be given as control values; StopRules passes a map instead, so that it can
// move picture 2 directly.
Measurement exactReading(const Values &truth, const Values &now)
{
    return exactReading(Misalignment::placement(truth, kWidth2, kHeight2), now);
}

TEST(FineAlignmentRounds, AnExactMeterLeadsToTheTrueValuesInARoundOrTwo)
{
    const Values truth = values(104.5, 100, 3.2, -37, 21);
    struct Case {
        const char *name;
        Values start;
    } cases[] = {
        {"offBy3PercentAnd2DegreesAnd15Pixels", values(101.5, 100, 1.2, -22, 36)},
        {"offTheOtherWay", values(107.5, 100, 5.2, -52, 6)},
        {"shiftOnly", values(104.5, 100, 3.2, -30, 14)},
    };
    for (const Case &c : cases) {
        int measured = 0;
        const Result<FineAlignment::Outcome> outcome = FineAlignment::refine(
            c.start,
            [&](const Values &v) -> Result<Measurement> {
                ++measured;
                return exactReading(truth, v);
            },
            kRegion, kWidth2, kHeight2, ControlPoints::mainWindowRules());
        ASSERT_TRUE(outcome.ok()) << c.name;
        EXPECT_TRUE(same(outcome->values, truth)) << c.name << ": " << text(outcome->values);
        EXPECT_LE(outcome->rounds, 2) << c.name;
        // One reading is taken of the start and one after each round, so two rounds make three
        // readings. A higher count would mean that a round was tried and dropped.
        EXPECT_EQ(measured, outcome->rounds + 1) << c.name;
        EXPECT_LT(outcome->remaining.largest, 1e-6) << c.name;
    }
}

// Each case fixes how many rounds are kept and how many readings are taken. The two differ by more
// than one when the last round is dropped: neverBetter reads twice but reports 0 rounds.
TEST(FineAlignmentRounds, StopRules)
{
    const Values start = values(100, 100, 0, 0, 0);
    // Picture 2 belongs where `start` puts it, moved by (dx, dy).
    const auto offBy = [&](double dx, double dy) {
        Map truth = Misalignment::placement(start, kWidth2, kHeight2);
        // Elements 2 and 5 are the x and y shift of the map, so picture 2 moves without being
        // turned or scaled.
        truth.m[2] += dx, truth.m[5] += dy;
        return truth;
    };
    struct Case {
        const char *name;
        FineAlignment::Measure measure;
        bool ok;
        int rounds, measured;
        bool changed;
    } cases[] = {
        // Under a twentieth of a pixel: nothing to do.
        {"alreadyClose",
         [&](const Values &v) -> Result<Measurement> {
             // The distance is hypot(0.03, 0.03), about 0.042 pixels and so below 0.05: the first
             // reading ends the work and the start comes back unchanged.
             return exactReading(offBy(0.03, -0.03), v);
         },
         true, 0, 1, false},
        // A third of a pixel: put right in one round, the shifts holding hundredths.
        {"underWhatTheControlsHold",
         [&](const Values &v) -> Result<Measurement> { return exactReading(offBy(0.3, 0.3), v); },
         true, 1, 2, true},
        // A meter that reads 3 pixels whatever is done: the first round improves nothing,
        // and its values are dropped.
        {"neverBetter",
         [&](const Values &) -> Result<Measurement> {
             // The values are ignored, so the second reading is 3 again. As that is no less than
             // the first, the result has to be the start itself.
             Measurement m;
             m.drawnAt = Map{{1, 0, 3, 0, 1, 0}};
             m.largest = 3;
             return m;
         },
         true, 0, 2, false},
        // A meter that reads less each round but never close enough: ten rounds at most.
        {"everBetterNeverClose",
         [&, reading = 3.0](const Values &) mutable -> Result<Measurement> {
             // The reading is kept in the lambda between calls: 2.97 for the start, then 1 % less
             // each time, about 2.69 at the eleventh. That is far above the stopping distance, so
             // only the limit on rounds can end this case.
             Measurement m;
             reading *= 0.99;
             m.drawnAt = Map{{1, 0, reading, 0, 1, 0}};
             m.largest = reading;
             return m;
         },
         true, 10, 11, true},
        {"nothingToMeasure",
         [&](const Values &) -> Result<Measurement> {
             // The very first reading fails, so there are no measured values to fall back on and
             // refine passes the error on.
             return Failure{QStringLiteral("Versatz nicht messbar")};
         },
         false, 0, 1, false},
    };
    for (Case &c : cases) {
        int measured = 0;
        const Result<FineAlignment::Outcome> outcome = FineAlignment::refine(
            start,
            [&](const Values &v) {
                ++measured;
                return c.measure(v);
            },
            kRegion, kWidth2, kHeight2, ControlPoints::mainWindowRules());
        EXPECT_EQ(outcome.ok(), c.ok) << c.name;
        EXPECT_EQ(measured, c.measured) << c.name;
        if (outcome.ok()) {
            EXPECT_EQ(outcome->rounds, c.rounds) << c.name;
            EXPECT_EQ(outcome->values != start, c.changed)
                << c.name << ": " << text(outcome->values);
        } else {
            EXPECT_EQ(outcome.error(), QStringLiteral("Versatz nicht messbar")) << c.name;
        }
    }
}

TEST(FineAlignmentRounds, ARoundThatCannotBeMeasuredEndsAtTheLastValuesMeasured)
{
    const Values truth = values(104.5, 100, 3.2, -37, 21);
    const Values start = values(101.5, 100, 1.2, -22, 36);
    int measured = 0;
    const Result<FineAlignment::Outcome> outcome = FineAlignment::refine(
        start,
        [&](const Values &v) -> Result<Measurement> {
            // The start is measured, the values of the first round are not. Unlike a failure on
            // the first reading this still counts as success, but the unmeasured values are
            // dropped and the round is not counted.
            if (++measured > 1)
                return Failure{QStringLiteral("Versatz nicht messbar")};
            return exactReading(truth, v);
        },
        kRegion, kWidth2, kHeight2, ControlPoints::mainWindowRules());
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome->values, start);
    EXPECT_EQ(outcome->rounds, 0);
}

// From the starts the issue names (3 % of zoom, 2°, 15 pixels) on generated pairs with a
// brightness change and JPEG: picture 2 ends within half a pixel everywhere in the overlap.
struct PairCase {
    const char *name;
    Values truth; // zoom, compression, angle; centred on picture 1
    cv::Size size2;
    // What is added to the truth to get the start: zoomOff in percent of the true zoom, angleOff
    // in degrees, xOff and yOff in pixels.
    double zoomOff, angleOff, xOff, yOff;
};

// GoogleTest finds this by the argument's namespace and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const PairCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefineGeneratedPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(RefineGeneratedPair, EndsWithinHalfAPixel)
{
    const PairCase &c = GetParam();
    // Static, so the scene is generated once and shared by the parameter cases; it has to stay
    // unchanged between them.
    static const cv::Mat scene = AlignmentPairs::photoLikeScene(cv::Size(1400, 1000), 5);
    AlignmentPairs::Recipe recipe;
    recipe.origin = cv::Point(200, 150);
    recipe.size1 = {900, 650};
    recipe.size2 = c.size2;
    // 450 and 325 are half of size1, which puts the centre of picture 2 on that of picture 1. A
    // change of size1 has to be carried over here and to the region given to refine.
    recipe.truth = AlignmentPairs::centredAt(c.truth, c.size2, 450, 325);
    recipe.gain = 1.15;
    recipe.offset = -12;
    recipe.quality1 = 88;
    recipe.quality2 = 78;
    Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene, recipe);
    ASSERT_TRUE(made.ok()) << made.error().toStdString();

    Values start = recipe.truth;
    // Relative to the true zoom, not in points: halfSize starts at 50 * 0.97 = 48.5, turned at 120
    // * 1.025 = 123.
    start.zoom2 *= Extended(1 + c.zoomOff / 100);
    start.angle += Extended(c.angleOff);
    start.xMove += Extended(c.xOff);
    start.yMove += Extended(c.yOff);
    // This overload takes the pictures themselves and no measuring function, so the real meter is
    // tested together with the rounds.
    const Result<FineAlignment::Outcome> outcome = FineAlignment::refine(
        made->picture1, made->picture2, start, {0, 0, 900, 650}, ControlPoints::mainWindowRules());
    ASSERT_TRUE(outcome.ok()) << outcome.error().toStdString();
    // Measured against the known truth, while remaining is what refine itself read last. Checking
    // both catches a meter that reports a small rest although picture 2 lies wrong.
    const AlignmentPairs::Error error =
        AlignmentPairs::overlayError(recipe.truth, outcome->values, recipe.size1, c.size2);
    EXPECT_LT(error.max, 0.5);
    EXPECT_LT(outcome->remaining.largest, 0.5);
}

// The last four numbers are zoomOff, angleOff, xOff and yOff. Compression is right from the start
// in each case, even at 92. The names become part of the test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Starts, RefineGeneratedPair,
    ::testing::Values(PairCase{"sameSize", values(100, 100, 0), {800, 600}, 3, 2, 15, -15},
                      PairCase{"halfSize", values(50, 100, 0), {1500, 1100}, -3, -2, -15, 15},
                      PairCase{"turned", values(120, 100, 25), {600, 450}, 2.5, 1.5, 12, 9},
                      PairCase{"compressed", values(100, 92, 0), {760, 640}, -2, 2, 15, 15}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
