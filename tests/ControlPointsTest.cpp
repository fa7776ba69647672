// The control-point fit: exact recovery of the overlay values for each model, the
// least-squares optimum under noise, the equivalence with the two-point command, errors of
// the pairs and check points, degenerate layouts, and the pairs as CSV.
#include "ControlPoints.h"
#include "AlignmentMath.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace ControlPoints;

// Checks the control-point fit and its CSV form against pairs whose right answer is known
// beforehand. For the fit, random picture 2 points are sent through landing() to make matching
// picture 1 points, fit() gets both, and its values, residuals and error texts are compared with
// what went in. For the CSV, byte strings and small files go through parseCsv and loadCsv, and the
// pairs or the start of the German message are compared. Tables of named cases drive much of it.
// The tests share constants and helpers but no changing state, so they can run in any order.
struct Size {
    std::int32_t w, h;
};

// Pairs whose picture 1 points are where picture 2's land with `values`, plus `noise`
// (a fixed-seed normal offset of that many pixels) on picture 1's side.
std::vector<Pair> pairsFor(const Values &values, Size picture2, int count, double noise = 0,
                           unsigned seed = 1)
{
    // The engine gives the same numbers everywhere for a seed, but the standard leaves the
    // distributions to the library. The points can therefore differ between platforms, and no test
    // may count on certain coordinates.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spreadX(0, picture2.w), spreadY(0, picture2.h);
    // A normal distribution needs a standard deviation above zero. The 1 only fills the place when
    // there is no noise, as nothing is drawn from it then.
    std::normal_distribution<double> offset(0, noise > 0 ? noise : 1);
    std::vector<Pair> pairs;
    for (int i = 0; i < count; ++i) {
        // Braces evaluate from left to right, so x is drawn before y. With function arguments the
        // order would be open, and the same seed could give other points.
        const PointF p2{spreadX(random), spreadY(random)};
        PointF p1 = landing(values, p2, picture2.w, picture2.h);
        // The noise draws on the same engine as the points. With the same seed, a noisy list
        // therefore has other picture 2 points than an exact one from the second pair on.
        if (noise > 0) {
            p1.x += offset(random);
            p1.y += offset(random);
        }
        pairs.push_back({p1, p2});
    }
    return pairs;
}

// Starts from 0, which is also the answer for an empty list. That suits residuals, which are
// distances and so not negative.
double maxOf(const std::vector<double> &v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, x);
    return m;
}

// The mean error of `values` over the pairs that are not check points, with the best shift
// for them that the fields hold.
double rmsWithBestShift(Values values, const std::vector<Pair> &pairs, Size picture2)
{
    // With zoom, angle and compression given, the best shift in the least-squares sense is the
    // mean of the offsets that remain without one. So the pairs are landed with the shift at zero
    // first and the offsets summed per axis. Each pair passed in counts, whatever its checkPoint
    // flag, and the list must not be empty because the sums are divided by its size.
    Values unshifted = values;
    unshifted.xMove = unshifted.yMove = 0;
    double dx = 0, dy = 0;
    for (const Pair &p : pairs) {
        const PointF at = landing(unshifted, p.p2, picture2.w, picture2.h);
        dx += p.p1.x - at.x;
        dy += p.p1.y - at.y;
    }
    const Rules rules = mainWindowRules();
    // The mean goes through held() because the fit's own shift is bound to what the fields can
    // hold. An unrounded shift would come out slightly better than any the fit may return, and the
    // comparisons would fail.
    values.xMove = held(rules.xMove, dx / double(pairs.size()));
    values.yMove = held(rules.yMove, dy / double(pairs.size()));
    double sum = 0;
    for (const Pair &p : pairs) {
        const PointF at = landing(values, p.p2, picture2.w, picture2.h);
        sum += std::pow(p.p1.x - at.x, 2) + std::pow(p.p1.y - at.y, 2);
    }
    // Root of the mean squared distance, not the mean distance: two pairs that are 5 px and 0 px
    // off give sqrt(25 / 2), about 3.54, and not 2.5.
    return std::sqrt(sum / double(pairs.size()));
}

// --- The fit ---

struct ExactCase {
    const char *name;
    Model model;
    // The tables list zoom2, compression, angle, xMove and yMove in this order, then the two
    // mirror flags where a case needs them.
    Values values;
    Size picture2;
};

// A case may only use what its model can express, or the exact recovery fails. Model::Rotation
// cases keep the compression at 100, and Model::Compression cases keep the angle at 0 or a
// multiple of 90. The shifts are whole numbers because they are compared for equality. The noise
// test runs over the same table.
const ExactCase kExactCases[] = {
    {"similarity", Model::Rotation, {123.45, 100, 17.25, -40, 85}, {3000, 2000}},
    {"upside down", Model::Rotation, {64.5, 100, 180, 1200, 900}, {4000, 3000}},
    {"quarter turn", Model::Rotation, {200, 100, -90, 10, -3000}, {2000, 1500}},
    {"large angle", Model::Rotation, {50, 100, -135.5, 2500, 300}, {6000, 4000}},
    {"compression", Model::Compression, {80.25, 92.5, 0, -15, 22}, {4000, 3000}},
    {"stretch", Model::Compression, {150, 130.75, 0, 0, 0}, {2000, 2000}},
    {"both", Model::RotationCompression, {110.5, 87.5, 37.25, 300, -120}, {3000, 2000}},
    {"both, turned far", Model::RotationCompression, {75, 115, -160.75, 2000, 1800}, {2400, 1600}},
    // Picture 2 mirrored, and turned by quarters without a rotation in the model.
    {"mirrored, turned", Model::Rotation, {123.45, 100, 17.25, -40, 85, true, false}, {3000, 2000}},
    {"compression, quarter turn", Model::Compression, {80.25, 92.5, 90, 1500, 22}, {4000, 3000}},
    {"compression, mirrored upside down",
     Model::Compression,
     {150, 130.75, 180, 2000, 2000, false, true},
     {2000, 2000}},
    {"compression, quarter back, mirrored both ways",
     Model::Compression,
     {64.5, 110, -90, 10, 3000, true, true},
     {2400, 1600}},
    {"both, mirrored",
     Model::RotationCompression,
     {110.5, 87.5, 37.25, 300, -120, false, true},
     {3000, 2000}},
};

TEST(ControlPointFit, RecoversTheValuesOfExactPointsForEveryModel)
{
    for (const ExactCase &c : kExactCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Pair> pairs = pairsFor(c.values, c.picture2, 9);
        // The mirroring and quarter turns are handed in from the true values.
        // MirroredPairsAskForMirroring shows that a Compression fit refuses mirrored pairs without
        // them.
        const Result<Fit> f = fit(pairs, c.model, c.picture2.w, c.picture2.h, mainWindowRules(),
                                  orientationOf(c.values));
        // ASSERT leaves the whole test, not just this round of the loop. That keeps the lines
        // below from reading a missing result, but the cases after a failed one do not run either.
        ASSERT_TRUE(f) << f.error().toStdString();
        EXPECT_EQ(f->values.mirrorX, c.values.mirrorX);
        EXPECT_EQ(f->values.mirrorY, c.values.mirrorY);
        // The drawn size of picture 2 is whole pixels, so a zoom a rounding step off can
        // draw it alike; the view must match exactly, the values to that step.
        EXPECT_LT(maxOf(f->residuals), 1e-6);
        EXPECT_NEAR(double(f->values.zoom2), double(c.values.zoom2), 0.011);
        EXPECT_NEAR(double(f->values.compression), double(c.values.compression), 0.021);
        EXPECT_NEAR(double(f->values.angle), double(c.values.angle), 1e-9);
        // The shifts must match to the last bit. A zoom one rounding step off is tolerated above
        // only as long as it does not move the shift.
        EXPECT_EQ(f->values.xMove, c.values.xMove);
        EXPECT_EQ(f->values.yMove, c.values.yMove);
        EXPECT_EQ(f->fitted, 9);
        EXPECT_EQ(f->checks, 0);
    }
}

// Pairs of a mirrored picture 2 fitted as if it were not: the models that keep the axes
// apart say that picture 2 must be mirrored; the fit as it lies then fits them.
TEST(ControlPointFit, MirroredPairsAskForMirroring)
{
    const Values values{90, 100, 0, 100, 50, true, false};
    const std::vector<Pair> pairs = pairsFor(values, {1000, 800}, 9);
    // Called without rules and orientation, so the defaults apply, and those do not mirror picture
    // 2.
    const Result<Fit> unmirrored = fit(pairs, Model::Compression, 1000, 800);
    ASSERT_FALSE(unmirrored);
    // The phrase says "mirror picture 2". Only these words are checked, so the text around them
    // may change, but the advice must stay in it.
    EXPECT_TRUE(unmirrored.error().contains(QStringLiteral("Bild 2 spiegeln")))
        << unmirrored.error().toStdString();
    const Result<Fit> mirrored =
        fit(pairs, Model::Compression, 1000, 800, mainWindowRules(), {true, false, 0});
    ASSERT_TRUE(mirrored) << mirrored.error().toStdString();
    EXPECT_LT(mirrored->rms, 1e-6);
}

// A true overlay off the fields' old grid (fractional shifts, four decimals of zoom and
// angle): the fit holds fractions and places every exact pair within what the fields'
// last digits allow (a thousandth of a degree moves a point 3000 px from the pivot by
// 0.05 px at most), where whole shifts and two decimals left up to half a pixel.
TEST(ControlPointFit, OffTheOldGridTheFitHoldsFractions)
{
    const struct {
        const char *name;
        Model model;
        // The L suffix writes the decimals as long double. Where that type is wider than double,
        // they are not rounded to double on the way.
        Values truth;
    } cases[] = {
        {"similarity", Model::Rotation, {123.4567L, 100, 17.2534L, -40.37L, 85.61L}},
        {"compression", Model::Compression, {80.2513L, 92.5071L, 0, -15.5L, 22.25L}},
        {"both", Model::RotationCompression, {110.5049L, 87.4962L, -37.2568L, 300.33L, -120.71L}},
        {"mirrored, quarter turn",
         Model::Compression,
         {99.9951L, 100.0043L, 90, 3000.48L, 1.52L, true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Size picture2{3000, 2000};
        const std::vector<Pair> pairs = pairsFor(c.truth, picture2, 12);
        const Result<Fit> f =
            fit(pairs, c.model, picture2.w, picture2.h, mainWindowRules(), orientationOf(c.truth));
        ASSERT_TRUE(f) << f.error().toStdString();
        const double limit = 0.05;
        // The margin is printed only on failure and is then zero or negative: it tells how far
        // over the limit the worst pair lies.
        EXPECT_LT(f->largest, limit) << "margin " << limit - f->largest;
        // The old grid's best, for comparison: at least a few tenths off somewhere.
        const Result<Fit> old =
            fit(pairs, c.model, picture2.w, picture2.h, classicRules(), orientationOf(c.truth));
        ASSERT_TRUE(old) << old.error().toStdString();
        // The bound is relative, so it holds for each layout without a limit of its own. If the
        // fine grid leaves 0.04 px, the old one must leave more than 0.16 px. Should both rule
        // sets ever round alike, this line fails.
        EXPECT_GT(old->largest, 4 * f->largest);
    }
}

// Tests the optimum from outside: the fit's error is compared with that of the true values and of
// values one step away. The shift is worked out anew for each candidate, since otherwise a changed
// zoom or angle would look bad merely because the old shift no longer suits it.
TEST(ControlPointFit, WithNoiseNoNeighbouringControlValuesFitBetter)
{
    for (const ExactCase &c : kExactCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Pair> pairs = pairsFor(c.values, c.picture2, 15, 0.8, 7);
        const Result<Fit> f = fit(pairs, c.model, c.picture2.w, c.picture2.h, mainWindowRules(),
                                  orientationOf(c.values));
        ASSERT_TRUE(f) << f.error().toStdString();
        const double best = f->rms;
        // The helper throws away the shift it is given and finds its own. Equal errors thus show
        // two things: that rms is computed as expected, and that the fit's shift is already the
        // best the fields hold.
        EXPECT_NEAR(rmsWithBestShift(f->values, pairs, c.picture2), best, 1e-9);
        // With noise the true values are usually not the best fit to the pairs, but they must
        // never beat it. The 1e-9 leaves room for rounding in the sums.
        EXPECT_LE(best, rmsWithBestShift(c.values, pairs, c.picture2) + 1e-9);
        // One step of a control either way, the shift made best again.
        const double step = 0.001;
        for (double d : {-step, step}) {
            Values v = f->values;
            v.zoom2 += d;
            EXPECT_LE(best, rmsWithBestShift(v, pairs, c.picture2) + 1e-9) << "zoom " << d;
            // The angle is stepped only where the model fits it. Under Compression a slight turn
            // could follow the noise better, which the fit was not free to do, so the check would
            // fail without a cause.
            if (c.model != Model::Compression) {
                // Starts again from the fitted values, so that the step in zoom made above does
                // not mix with this one.
                v = f->values;
                v.angle += d;
                EXPECT_LE(best, rmsWithBestShift(v, pairs, c.picture2) + 1e-9) << "angle " << d;
            }
            // As with the angle: Rotation does not fit the compression, so a step in it may well
            // lower the error and proves nothing.
            if (c.model != Model::Rotation) {
                v = f->values;
                v.compression += d;
                EXPECT_LE(best, rmsWithBestShift(v, pairs, c.picture2) + 1e-9)
                    << "compression " << d;
            }
        }
        // Noise of 0.8 px per axis makes about 0.8 * sqrt(2) = 1.13 px per point, of which the fit
        // takes up a part. An error near zero would mean that the pairs were exact and the checks
        // above had tested nothing.
        EXPECT_GT(f->rms, 0.3); // the noise is there
    }
}

// Two pairs give four coordinates for four unknowns (zoom, angle and two shifts), so there is one
// solution and both ways must arrive at it. The cases aim at places where rounding or signs could
// part them: a half turn, points close together, a scale of 30000 to 1, negative coordinates.
TEST(ControlPointFit, TwoPairsWithRotationGiveWhatTheTwoPointCommandWrites)
{
    using AlignmentMath::Point;
    const struct {
        const char *name;
        Point a1, a2, b1, b2;
        std::int32_t height2;
    } cases[] = {
        {"plain", {100, 100}, {500, 300}, {40, 60}, {440, 270}, 800},
        {"turned", {10, 700}, {900, 40}, {300, 300}, {20, 950}, 1200},
        {"upside down", {0, 0}, {1000, 0}, {1000, 500}, {0, 500}, 600},
        {"beyond 180 degrees", {500, 500}, {100, 510}, {100, 100}, {110, 500}, 640},
        {"tie in the shift", {3, 5}, {7, 5}, {1, 1}, {3, 1}, 3},
        {"close points", {200, 200}, {203, 201}, {50, 50}, {52, 52}, 400},
        {"huge zoom", {0, 0}, {30000, 0}, {0, 0}, {1, 0}, 2},
        {"tall picture 2", {1234, 5678}, {4321, 8765}, {17, 23}, {2999, 9001}, 100000},
        {"negative points", {-50, -80}, {60, 20}, {-5, -8}, {6, 2}, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // At the precision the two-point command places with.
        const Rules rules = classicRules();
        Values want;
        // The callback plays the fields: it rounds each value by its rule, stores it in want and
        // hands back the rounded value, not the one it was given. The command thus learns what a
        // field really kept. Returning the raw value here would no longer match a fit that works
        // with held values.
        AlignmentMath::alignWithRotation({c.a1, c.a2, c.b1, c.b2}, c.height2,
                                         [&](AlignmentMath::Parameter parameter, Extended value) {
                                             using P = AlignmentMath::Parameter;
                                             switch (parameter) {
                                             case P::Zoom2:
                                                 return want.zoom2 = held(rules.zoom2, value);
                                             case P::Angle:
                                                 return want.angle = held(rules.angle, value);
                                             case P::XMove:
                                                 return want.xMove = held(rules.xMove, value);
                                             case P::YMove:
                                                 return want.yMove = held(rules.yMove, value);
                                             case P::Compression:
                                                 return want.compression =
                                                            held(rules.compression, value);
                                             }
                                             // Reached only by a parameter that none of the cases
                                             // names; it gives the lambda a return value on that
                                             // path too.
                                             return value;
                                         });
        const auto point = [](Point p) { return PointF{double(p.X), double(p.Y)}; };
        // The command takes picture 2's height but no width. The 5000 is therefore the same for
        // each case, and the result must agree with the command all the same.
        const Result<Fit> f = fit({{point(c.a1), point(c.b1)}, {point(c.a2), point(c.b2)}},
                                  Model::Rotation, 5000, c.height2, rules);
        ASSERT_TRUE(f) << f.error().toStdString();
        // Compared for equality, without a tolerance: both sides must round the same way, ties
        // included. A change of the rounding in only one of them shows up here.
        EXPECT_EQ(f->values, want)
            << double(f->values.zoom2) << " " << double(f->values.angle) << " "
            << double(f->values.xMove) << " " << double(f->values.yMove);
    }
}

TEST(ControlPointFit, CheckPointsAreLeftOutAndMeasuredOnTheirOwn)
{
    const Values values{90, 100, 12.5, 30, -20};
    const Size picture2{2000, 1500};
    std::vector<Pair> pairs = pairsFor(values, picture2, 5);
    // The fit of the five exact pairs alone is the yardstick for the fit with the check point
    // added.
    const Result<Fit> alone = fit(pairs, Model::Rotation, picture2.w, picture2.h);
    ASSERT_TRUE(alone);

    // A check point 5 pixels off, and a fitted pair well off that stands out.
    Pair check = pairsFor(values, picture2, 1, 0, 99)[0];
    // Offsets of 3 and 4 px make a distance of sqrt(9 + 16) = 5 px, the error expected below.
    check.p1.x += 3;
    check.p1.y += 4;
    check.checkPoint = true;
    pairs.push_back(check);
    const Result<Fit> withCheck = fit(pairs, Model::Rotation, picture2.w, picture2.h);
    ASSERT_TRUE(withCheck);
    EXPECT_EQ(withCheck->values, alone->values);
    EXPECT_EQ(withCheck->fitted, 5);
    EXPECT_EQ(withCheck->checks, 1);
    // Residuals keep the order of the pairs and include the check points, so the last one belongs
    // to the pair added last. With a single check point, checkRms equals its distance.
    EXPECT_NEAR(withCheck->residuals.back(), 5, 1e-6);
    EXPECT_NEAR(withCheck->checkRms, 5, 1e-6);
    EXPECT_EQ(summary(withCheck),
              QStringLiteral("Mittlerer Fehler 0,00 px aus 5 Paaren · Prüfpunkte 5,00 px (1)"));

    // Pairs 1 to 9 are exact; pair 10 lies 30 pixels off and alone stands out.
    std::vector<Pair> spoiled = pairsFor(values, picture2, 10, 0, 3);
    spoiled[9].p1.x += 30;
    const Result<Fit> f = fit(spoiled, Model::Rotation, picture2.w, picture2.h);
    ASSERT_TRUE(f);
    // The bad pair pulls the fit towards itself, so the nine exact pairs show errors too. The
    // limit must still part them: only index 9, which is pair 10, may stand out.
    for (std::size_t i = 0; i < spoiled.size(); ++i)
        EXPECT_EQ(isOutlier(f->residuals[i], f.value()), i == 9) << "pair " << i + 1;
    // The 17 characters are the words and the space before the number. The number itself depends
    // on the random points and is left out; the ending shows that nothing about check points
    // follows when there are none.
    EXPECT_EQ(summary(f).left(17), QStringLiteral("Mittlerer Fehler "));
    EXPECT_TRUE(summary(f).endsWith(QStringLiteral(" px aus 10 Paaren")));
}

// The cases pin the limit at three times the median, but no lower than one pixel. The errors 0.2,
// 0.3, 0.3, 0.4, 0.5, 12 and 46 have the median 0.4, so the limit is 1.2 px and both wild pairs
// exceed it. Their root mean square is about 18 px, and three times that, 54 px, would let both
// pass.
TEST(ControlPointFit, OutliersStandOutAgainstTheMedianAndByAtLeastAPixel)
{
    const struct {
        const char *name;
        std::vector<double> errors; // of the fitted pairs
        std::vector<bool> outliers;
    } cases[] = {
        {"one pair 46 px off among good ones", {0.3, 0.4, 0.2, 0.5, 46}, {0, 0, 0, 0, 1}},
        // Two wild pairs raise the mean so far that neither would exceed three times it.
        {"two wild pairs among good ones",
         {0.3, 0.4, 0.2, 0.5, 0.3, 12, 46},
         {0, 0, 0, 0, 0, 1, 1}},
        {"all zero", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a near exact fit: a fraction of a pixel is no outlier",
         {0.01, 0.01, 0.01, 0.2},
         {0, 0, 0, 0}},
        {"over 1 px where the others are exact", {0, 0, 0, 1.5}, {0, 0, 0, 1}},
        {"errors alike, however large", {5, 6, 7, 5, 6}, {0, 0, 0, 0, 0}},
        {"three times the median is not above it", {1, 1, 1, 3}, {0, 0, 0, 0}},
        {"just above three times the median", {1, 1, 1, 3.01}, {0, 0, 0, 1}},
        // Median (0.4 + 2) / 2 = 1.2: the limit 3.6 lies between 2 and 10.
        {"an even count takes the middle two", {0.2, 0.4, 2, 10}, {0, 0, 0, 1}},
    };
    for (const auto &c : cases) {
        // Only the limit is filled in, so isOutlier is tested without a fit. The variable hides
        // the function fit() within this loop.
        Fit fit;
        fit.outlierLimit = outlierLimit(c.errors);
        for (std::size_t i = 0; i < c.errors.size(); ++i)
            EXPECT_EQ(isOutlier(c.errors[i], fit), c.outliers[i])
                << c.name << ": pair " << i + 1 << " with " << c.errors[i] << " px";
    }
}

// The cases cover too few pairs, points on one spot or line, layouts that contradict each other,
// and coordinates out of range. Each must end in a message that tells the user what to change, not
// in values computed from a division by almost nothing.
TEST(ControlPointFit, DegenerateLayoutsSayWhatIsMissing)
{
    const auto pair = [](double x1, double y1, double x2, double y2, bool check = false) {
        return Pair{{x1, y1}, {x2, y2}, check};
    };
    // Each ordered comparison with NaN is false, so a check of the form "greater than the limit"
    // would let it through. The case makes sure that it is caught and that the right pair is
    // named, counted from 1.
    const double nan = std::nan("");
    const struct {
        const char *name;
        // The model decides how many fitted pairs are needed: two for Rotation and Compression,
        // three for RotationCompression. The text names what is still missing, so two pairs under
        // RotationCompression give 3 - 2 = 1.
        Model model;
        // In the slanted case only picture 2's points lie on a line (x equals y in each), while
        // picture 1's do not. A line in picture 2 alone must be enough for the refusal. In the
        // mirrored case x falls in picture 2 where it rises in picture 1, while y rises in both.
        std::vector<Pair> pairs;
        QString text;
    } cases[] = {
        {"no pairs", Model::Rotation, {}, "Noch 2 Paare nötig"},
        {"one pair", Model::Compression, {pair(1, 2, 3, 4)}, "Noch 1 Paar nötig"},
        {"a check point does not count",
         Model::Rotation,
         {pair(1, 2, 3, 4), pair(50, 60, 70, 80, true)},
         "Noch 1 Paar nötig"},
        {"two pairs for three values",
         Model::RotationCompression,
         {pair(1, 2, 3, 4), pair(50, 60, 70, 80)},
         "Noch 1 Paar nötig"},
        {"picture 2 points on one spot",
         Model::Rotation,
         {pair(1, 2, 30, 40), pair(50, 60, 30, 40)},
         "Die Punkte in Bild 2 liegen aufeinander"},
        {"picture 1 points on one spot",
         Model::RotationCompression,
         {pair(5, 5, 1, 1), pair(5, 5, 100, 1), pair(5, 5, 1, 100)},
         "Die Punkte in Bild 1 liegen aufeinander"},
        {"side by side",
         Model::Compression,
         {pair(10, 50, 20, 70), pair(90, 50, 100, 70), pair(200, 50, 300, 70)},
         "Die Punkte liegen auf einer waagerechten Linie: Stauchung Y nicht bestimmbar"},
        {"one above the other",
         Model::Compression,
         {pair(10, 50, 20, 70), pair(10, 90, 20, 100)},
         "Die Punkte liegen auf einer senkrechten Linie: Zoom nicht bestimmbar"},
        {"on a slanted line",
         Model::RotationCompression,
         {pair(0, 0, 0.1, 0.1), pair(10, 12, 1.2, 1.2), pair(30, 33, 3.3, 3.3),
          pair(40, 7, 7.7, 7.7)},
         "Die Punkte liegen auf einer Linie: Stauchung Y nicht bestimmbar"},
        {"mirrored",
         Model::Compression,
         {pair(0, 0, 100, 0), pair(100, 100, 0, 100)},
         "Die Punkte in Bild 1 und Bild 2 passen nicht zusammen"},
        {"not a number",
         Model::Rotation,
         {pair(0, 0, 0, 0), pair(nan, 1, 5, 5), pair(3, 3, 9, 9)},
         "Paar 2 liegt außerhalb der Bilder."},
        {"far outside", Model::Rotation, {pair(0, 0, 0, 0), pair(1, 1, 1e12, 5)}, "Paar 2 liegt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Fit> f = fit(c.pairs, c.model, 640, 480);
        ASSERT_FALSE(f);
        EXPECT_TRUE(f.error().startsWith(c.text)) << f.error().toStdString();
        // summary() takes the whole result, so a failed fit yields its message in place of the
        // figures.
        EXPECT_EQ(summary(f), f.error());
    }
    // The pairs are good here; the width of 0 for picture 2 is what must be refused.
    EXPECT_FALSE(fit({pair(0, 0, 0, 0), pair(9, 9, 9, 9)}, Model::Rotation, 0, 100));
    // Spread on a slanted line is enough for the model without rotation.
    EXPECT_TRUE(fit({pair(10, 10, 20, 20), pair(50, 80, 60, 90)}, Model::Compression, 640, 480));
}

// --- CSV ---

TEST(ControlPointCsv, PairsComeBackExactly)
{
    // 1/3 and 2/7 have no finite decimal form, so they come back equal only if enough digits are
    // written. The 1e7 and -1e7 are the largest coordinates that must be accepted: 10000001 is
    // refused in DamagedFilesAreRefusedWithWhereAndWhy.
    const std::vector<Pair> pairs = {
        {{0.1, 1.0 / 3}, {-5.25, 1e7}, false},
        {{1234.5678, 0}, {-1e7, 2.0 / 7}, true},
        {{17, 23}, {42, 0.000125}, false},
    };
    const QByteArray text = toCsv(pairs);
    EXPECT_TRUE(text.startsWith("x1,y1,x2,y2,pruefpunkt\n"));
    const Result<std::vector<Pair>> back = parseCsv(text);
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(back.value(), pairs);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paare.csv"));
    ASSERT_TRUE(saveCsv(path, pairs));
    const Result<std::vector<Pair>> loaded = loadCsv(path);
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    EXPECT_EQ(loaded.value(), pairs);
    // An automatic pair is kept as one placed by hand.
    EXPECT_FALSE(parseCsv(toCsv({{{1, 2}, {3, 4}, false, true}})).value()[0].automatic);
    // A header without pairs is a valid, empty list, unlike a file with no text at all, which is
    // refused.
    EXPECT_TRUE(parseCsv("x1,y1,x2,y2,pruefpunkt\n").value().empty());
}

// `text` as UTF-16 with its byte order mark, as spreadsheets save "Unicode text".
QByteArray utf16(const QString &text, QSysInfo::Endian order)
{
    const bool big = order == QSysInfo::BigEndian;
    QByteArray bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar c : text) {
        // Split by shifting, so the result does not depend on the byte order of the machine. An x
        // (0x0078) has high 00 and low 78 and becomes 78 00 in little endian and 00 78 in big
        // endian. Characters beyond 16 bits arrive as two units and are written one after the
        // other.
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
    }
    return bytes;
}

TEST(ControlPointCsv, ReadsWhatSpreadsheetsWrite)
{
    const Pair one{{1.5, 2}, {3, 4}, true};
    // The second pair gathers edge cases: a quoted decimal comma, 1E+3 for 1000, and 1e-400, which
    // is below the smallest double and must be read as 0. Its empty last field means no check
    // point, whereas an empty coordinate is an error.
    const QByteArray semicolons = "\"x1\";\"y1\";\"x2\";\"y2\";\"pruefpunkt\"\r\n"
                                  "\"1,5\";\"2\";3;\"4\";\"ja\"\r\n"
                                  "\"-0,25\";1E+3;\"1e-400\";0;\"\"\r\n";
    const std::vector<Pair> semicolonPairs = {one, {{-0.25, 1000}, {0, 0}, false}};
    const struct {
        const char *name;
        // A hex escape swallows every hex digit that follows it. After the byte order mark come x
        // or a quotation mark, which end it; a text starting with a to f or a digit would need a
        // split literal.
        QByteArray text;
        // Blank lines are skipped and the last line needs no line end. Among the tiny numbers,
        // 0.0001e-320 is 1e-324, less than half the smallest double of about 4.9e-324, so it
        // becomes 0, while 4.9e-324 itself must survive.
        std::vector<Pair> pairs;
    } cases[] = {
        {"byte order mark and CRLF",
         "\xEF\xBB\xBFx1,y1,x2,y2,pruefpunkt\r\n1.5,2,3,4,1\r\n",
         {one}},
        {"semicolons and decimal commas", "x1;y1;x2;y2;pruefpunkt\n1,5;2;3;4;ja\n", {one}},
        {"spaces and capitals", "X1, Y1, X2, Y2, Pruefpunkt\n +1.5 , 2 ,3, 4e0,1\n\n\n", {one}},
        {"quoted fields, semicolons", semicolons, semicolonPairs},
        {"quoted points, commas",
         "x1,\"y1\",x2,y2,pruefpunkt\n\"1.5\",\"2\",\"3\",4,\"1\"\n",
         {one}},
        {"blanks around quotes", "x1;y1;x2;y2;pruefpunkt\n \"1,5\" ;\t\"2\";3;4; \"1\" \n", {one}},
        {"CR only", "x1,y1,x2,y2,pruefpunkt\r1.5,2,3,4,1\r\r7,8,9,10,0", {one, {{7, 8}, {9, 10}}}},
        {"mixed line ends",
         "x1,y1,x2,y2,pruefpunkt\n\r1.5,2,3,4,1\r\n7,8,9,10,0\r",
         {one, {{7, 8}, {9, 10}}}},
        {"UTF-8 byte order mark, quoted header",
         "\xEF\xBB\xBF\"x1\",\"y1\",x2,y2,pruefpunkt\n"
         "1.5,2,3,4,1",
         {one}},
        {"UTF-16 LE", utf16(QString::fromUtf8(semicolons), QSysInfo::LittleEndian), semicolonPairs},
        {"UTF-16 BE", utf16(QString::fromUtf8(semicolons), QSysInfo::BigEndian), semicolonPairs},
        {"too small for a double: zero",
         "x1,y1,x2,y2,pruefpunkt\n-1e-400,0." + QByteArray(400, '0') +
             "1,0.0001e-320,1E-99999999999999999999999,0\n",
         {{{0, 0}, {0, 0}}}},
        {"smallest doubles kept",
         "x1,y1,x2,y2,pruefpunkt\n4.9e-324,-2.2250738585072014e-308,3,4,1\n",
         {{{4.9e-324, -2.2250738585072014e-308}, {3, 4}, true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::vector<Pair>> pairs = parseCsv(c.text);
        ASSERT_TRUE(pairs) << pairs.error().toStdString();
        EXPECT_EQ(pairs.value(), c.pairs);
    }
}

TEST(ControlPointCsv, DamagedFilesAreRefusedWithWhereAndWhy)
{
    // The header sets the separator, here a comma, and with it the decimal sign. An unquoted 1,5
    // then splits into two fields, making six values in the line. A quoted one stays a single
    // field but is still no number, as decimal commas are read only in files with semicolons.
    const QByteArray header = "x1,y1,x2,y2,pruefpunkt\n";
    QByteArray manyLines = header;
    // Runs up to and including kMaxPairs, which makes one line more than is allowed.
    for (int i = 0; i <= kMaxPairs; ++i)
        manyLines += "1,2,3,4,0\n";
    const struct {
        const char *name;
        // The text with a zero byte is given its length of 11, because a QByteArray made from a
        // plain literal would end at that byte. The message shows such a character as a question
        // mark.
        QByteArray text;
        QString message;
    } cases[] = {
        {"empty", "", "Die Datei ist leer."},
        {"only blank lines", "\n\r\n  \n", "Die Datei ist leer."},
        {"another header", "a,b,c\n1,2,3\n", "Zeile 1: Die erste Zeile muss"},
        {"no header", "1,2,3,4,0\n", "Zeile 1: Die erste Zeile muss"},
        {"four columns", header + "1,2,3,4\n", "Zeile 2: 5 Werte erwartet"},
        {"six columns", header + "1,2,3,4,0,7\n", "Zeile 2: 5 Werte erwartet"},
        {"decimal comma with commas", header + "1,5,2,3,4,0\n", "Zeile 2: 5 Werte erwartet"},
        {"text", header + "1,2,3,4,0\nein,2,3,4,0\n", "Zeile 3, Spalte x1: „ein“ ist keine Zahl."},
        {"number with a tail", header + "1,2px,3,4,0\n", "Zeile 2, Spalte y1: „2px“ ist keine"},
        {"empty field", header + "1,,3,4,0\n", "Zeile 2, Spalte y1: „“ ist keine Zahl."},
        {"hexadecimal", header + "1,2,0x10,4,0\n", "Zeile 2, Spalte x2: „0x10“ ist keine Zahl."},
        {"NaN", header + "1,2,3,nan,0\n", "Zeile 2, Spalte y2: „nan“ ist keine Koordinate"},
        {"infinity", header + "-inf,2,3,4,0\n", "Zeile 2, Spalte x1: „-inf“ ist keine Koord"},
        {"beyond double", header + "1e400,2,3,4,0\n", "Zeile 2, Spalte x1: „1e400“ ist keine"},
        {"huge", header + "1,2,3,1e300,0\n", "Zeile 2, Spalte y2: „1e300“ ist keine Koord"},
        {"just too far", header + "1,2,10000001,4,0\n", "Zeile 2, Spalte x2: „10000001“"},
        {"flag", header + "1,2,3,4,2\n", "Zeile 2, Spalte pruefpunkt: „2“: erwartet ist 0 oder 1"},
        {"control characters", header + QByteArray("1,2\0,3,4,0\n", 11),
         "Zeile 2, Spalte y1: „2?“"},
        {"long field", header + QByteArray(5000, '7') + "x,2,3,4,0\n", "Zeile 2, Spalte x1: „777"},
        {"unclosed quote", header + "1,\"2,3,4,0\n",
         "Zeile 2: Ein Anführungszeichen wird in dieser Zeile nicht geschlossen."},
        {"quote closed on the next line", header + "1,\"2\n\",3,4,0\n",
         "Zeile 2: Ein Anführungszeichen wird"},
        {"unclosed quote in the header", "\"x1,y1,x2,y2,pruefpunkt\n",
         "Zeile 1: Ein Anführungszeichen wird"},
        {"doubled quote keeps the separator quoted",
         "x1;y1;x2;y2;pruefpunkt\n\"1\"\";5\";2;3;4;0\n",
         "Zeile 2, Spalte x1: „1\";5“ ist keine Zahl."},
        {"quoted decimal comma in a comma file", header + "\"1,5\",2,3,4,0\n",
         "Zeile 2, Spalte x1: „1,5“ ist keine Zahl."},
        {"decimal comma quoted as written", "x1;y1;x2;y2;pruefpunkt\n1;2,5 px;3;4;0\n",
         "Zeile 2, Spalte y1: „2,5 px“ ist keine Zahl."},
        {"text after a closing quote", header + "1,\"2\"x,3,4,0\n",
         "Zeile 2, Spalte y1: „2x“ ist keine Zahl."},
        {"quoted overflow", "x1;y1;x2;y2;pruefpunkt\n1;\"-1e400\";3;4;0\n",
         "Zeile 2, Spalte y1: „-1e400“ ist keine Koordinate"},
        {"overflow without exponent", header + "1," + QByteArray(400, '9') + ".5,3,4,0\n",
         "Zeile 2, Spalte y1: „" + QString(24, '9') + "…“ ist keine Koordinate"},
        {"line numbers with CR only", "x1,y1,x2,y2,pruefpunkt\r1,2,3,4,0\r\r1,2,x,4,0\r",
         "Zeile 4, Spalte x2: „x“ ist keine Zahl."},
        {"line numbers with mixed ends", "x1,y1,x2,y2,pruefpunkt\r\n\n\n\r1,2,3,4,0\n\r\nx",
         "Zeile 7: 5 Werte erwartet"},
        {"unclosed quote after CR-only lines", "x1,y1,x2,y2,pruefpunkt\r\r1,2,\"3,4,0\r",
         "Zeile 3: Ein Anführungszeichen wird"},
        {"UTF-16 cut inside a character",
         utf16(QString::fromUtf8(header + "1,2,3,4,0\n"), QSysInfo::LittleEndian) + 'x',
         "Die Datei ist als UTF-16 gekennzeichnet, endet aber mitten in einem Zeichen"},
        {"UTF-16 text quoted as read",
         utf16(QString::fromUtf8(header + "1,2,3,4,0\nä,2,3,4,0\n"), QSysInfo::BigEndian),
         "Zeile 3, Spalte x1: „ä“ ist keine Zahl."},
        {"UTF-16 with one pair too many",
         utf16(QString::fromUtf8(manyLines), QSysInfo::LittleEndian),
         "Die Datei enthält mehr als 10000 Paare"},
        {"UTF-16 with millions of lines",
         utf16(QString::fromUtf8(header + QByteArray(3000000, '\r')), QSysInfo::BigEndian),
         "Die Datei enthält mehr als 10000 Paare"},
        {"one pair too many", manyLines, "Die Datei enthält mehr als 10000 Paare"},
        {"millions of lines", header + QByteArray(3000000, '\n') + "1,2,3,4,0\n",
         "Die Datei enthält mehr als 10000 Paare"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Millions of blank lines must be refused with the same message as too many pairs, though
        // they hold none. The limit therefore has to apply to lines as well, not only to pairs
        // already read.
        const Result<std::vector<Pair>> pairs = parseCsv(c.text);
        ASSERT_FALSE(pairs);
        EXPECT_TRUE(pairs.error().startsWith(c.message)) << pairs.error().toStdString();
    }
}

TEST(ControlPointCsv, FileFailuresNameTheFileAndChangeNothing)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("fehlt.csv"));
    const Result<std::vector<Pair>> notThere = loadCsv(missing);
    ASSERT_FALSE(notThere);
    // The opening quotation mark stands right before the name, so the message gives the bare file
    // name and not the path.
    EXPECT_TRUE(notThere.error().contains(QStringLiteral("„fehlt.csv“")))
        << notThere.error().toStdString();

    const QString big = dir.filePath(QStringLiteral("gross.csv"));
    {
        // The block ends the life of the QFile, which writes out its buffer and closes it. Without
        // that, loadCsv could find the file still incomplete.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x1,y1,x2,y2,pruefpunkt\n");
        // 8 << 20 is 8388608 bytes of blank lines. Parsed, they would be reported as too many
        // pairs; the text "zu groß" (too large) shows that the size is checked before the content.
        f.write(QByteArray(8 << 20, '\n'));
    }
    const Result<std::vector<Pair>> tooBig = loadCsv(big);
    ASSERT_FALSE(tooBig);
    EXPECT_TRUE(tooBig.error().contains(QStringLiteral("zu groß"))) << tooBig.error().toStdString();

    const QString bad = dir.filePath(QStringLiteral("kaputt.csv"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x1,y1,x2,y2,pruefpunkt\n1,2,3\n");
    }
    const Result<std::vector<Pair>> broken = loadCsv(bad);
    ASSERT_FALSE(broken);
    // loadCsv puts the file name in front of the message that parseCsv gives, with its line number
    // unchanged.
    EXPECT_TRUE(
        broken.error().startsWith(QStringLiteral("„kaputt.csv“: Zeile 2: 5 Werte erwartet")))
        << broken.error().toStdString();

    // Saving into a folder that does not exist fails and leaves nothing behind.
    const QString nowhere = dir.filePath(QStringLiteral("nicht/da.csv"));
    const Status saved = saveCsv(nowhere, {{{1, 2}, {3, 4}}});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().contains(QStringLiteral("„da.csv“"))) << saved.error().toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
    // A good save replaces the old file whole.
    ASSERT_TRUE(saveCsv(bad, {{{1, 2}, {3, 4}}}));
    // The file held a damaged line before. That it now loads with one pair shows that nothing of
    // the old text was left.
    EXPECT_EQ(loadCsv(bad).value().size(), 1u);
}

// The same pairs take twice the bytes in UTF-16: a file that loads as UTF-8 loads as UTF-16.
TEST(ControlPointCsv, Utf16FilesMayTakeTwiceTheBytes)
{
    std::vector<Pair> pairs;
    // Exactly kMaxPairs pairs, so this also shows that a full list is accepted, where one more is
    // refused.
    for (int i = 0; i < kMaxPairs; ++i)
        pairs.push_back({{i + 0.5, -double(i)}, {1e7 - i, i / 4.0}, i % 2 == 1});
    // Long lines, as a spreadsheet pads them: about 1.8 MB as UTF-8.
    QByteArray text = toCsv(pairs);
    // Each of the 10001 lines, the header included, gets 150 blanks and CRLF, about 1.52 MB on top
    // of the numbers. As UTF-16 the file comes to about 3.6 MB. The blanks follow the last field
    // and must not become part of it.
    text.replace("\n", QByteArray(150, ' ') + "\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unicode.csv"));
    for (const QSysInfo::Endian order : {QSysInfo::LittleEndian, QSysInfo::BigEndian}) {
        SCOPED_TRACE(order == QSysInfo::LittleEndian ? "LE" : "BE");
        {
            // WriteOnly empties an existing file, so the second round replaces the first one's
            // bytes under the same path.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The text is plain ASCII, so each byte becomes one unit of two bytes, and the byte
            // order mark adds two more. A character beyond ASCII in the text would break this
            // count.
            ASSERT_EQ(f.write(utf16(QString::fromUtf8(text), order)), 2 * text.size() + 2);
        }
        const Result<std::vector<Pair>> loaded = loadCsv(path);
        ASSERT_TRUE(loaded) << loaded.error().toStdString();
        EXPECT_EQ(loaded.value(), pairs);
    }
}

} // namespace
