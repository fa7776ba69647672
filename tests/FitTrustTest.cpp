// Whether the figures of a fit can be trusted: the other models checked, the coverage of
// the pairs, their error over the whole overlap, the warnings; and on generated pairs the
// faults that once looked good (a wrong model, parallax, a stretch no model holds) and the
// reasons given when an alignment is refused.
#include "AlignCommand.h"
#include "AlignmentPairs.h"
#include "FineAlignment.h"
#include "FitCheck.h"
#include "PointSearch.h"
#include "Reasons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using ControlPoints::Model;
using ControlPoints::Pair;
using ControlPoints::PointF;
using ControlPoints::Values;

const ControlPoints::Sizes kSizes{1000, 800, 1000, 800};

Values placed(double zoom, double compression, double angle, double x = 0, double y = 0)
{
    Values v = AlignmentPairs::values(zoom, compression, angle);
    v.xMove = Extended(x);
    v.yMove = Extended(y);
    return v;
}

// Pairs whose picture-1 points are where `truth` lands their picture-2 points, plus
// `offset`, with uniform noise of ±`noise` pixels.
std::vector<Pair> pairsAt(const std::vector<PointF> &points2, const Values &truth,
                          PointF offset = {}, double noise = 0)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    std::vector<Pair> pairs;
    for (const PointF &p2 : points2) {
        const PointF at = ControlPoints::landing(truth, p2, kSizes.width2, kSizes.height2);
        pairs.push_back({{at.x + offset.x + jitter(random), at.y + offset.y + jitter(random)}, p2});
    }
    return pairs;
}

std::vector<PointF> grid(double left, double top, double right, double bottom, int n = 4)
{
    std::vector<PointF> points;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            points.push_back(
                {left + (right - left) * i / (n - 1), top + (bottom - top) * j / (n - 1)});
    return points;
}

// --- Coverage ---

struct CoverageCase {
    const char *name;
    std::vector<PointF> points2;
    double share;
    bool onALine;
};

void PrintTo(const CoverageCase &c, std::ostream *os)
{
    *os << c.name;
}

class PairCoverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(PairCoverage, IsTheShareOfTheOverlapInsideTheirHull)
{
    const CoverageCase &c = GetParam();
    const Values identity = placed(100, 100, 0);
    const ControlPoints::Coverage got =
        ControlPoints::coverage(pairsAt(c.points2, identity), identity, kSizes);
    EXPECT_NEAR(got.share, c.share, 1e-9);
    EXPECT_EQ(got.onALine, c.onALine);
}

INSTANTIATE_TEST_SUITE_P(
    FitCheck, PairCoverage,
    ::testing::Values(
        CoverageCase{"WholePicture", grid(0, 0, 1000, 800), 1.0, false},
        CoverageCase{"MiddleQuarter", grid(250, 200, 750, 600), 0.25, false},
        CoverageCase{"Triangle", {{0, 0}, {1000, 0}, {0, 800}}, 0.5, false},
        // Beyond picture 1 counts only what lies on it: the overlap, not the hull, is whole.
        CoverageCase{"ReachingBeyond", grid(-500, 0, 500, 800), 0.5, false},
        // A band 10 px either side of the diagonal: its hull is 17800 of the 800000 px².
        CoverageCase{"DiagonalBand",
                     {{0, 10}, {10, 0}, {990, 800}, {1000, 790}, {500, 405}},
                     17800.0 / 800000,
                     true},
        CoverageCase{"TwoPairs", {{0, 0}, {1000, 800}}, 0, true}),
    [](const ::testing::TestParamInfo<CoverageCase> &info) {
        return std::string(info.param.name);
    });

// --- The error over the overlap ---

TEST(FitCheck, OverlapErrorIsTheOffsetOfTheFitFromWhereThePairsSayPicture2Lies)
{
    const Values v = placed(100, 100, 0);
    const std::vector<PointF> points = grid(100, 100, 900, 700);
    // Pairs that the values join exactly: no error anywhere.
    const auto exact = ControlPoints::overlapError(pairsAt(points, v), v, kSizes);
    ASSERT_TRUE(exact);
    EXPECT_NEAR(exact->rms, 0, 1e-9);
    // Pairs that say picture 2 lies 1.5 px right and 2 px up: that offset everywhere.
    const auto shifted = ControlPoints::overlapError(pairsAt(points, v, {1.5, -2}), v, kSizes);
    ASSERT_TRUE(shifted);
    EXPECT_NEAR(shifted->rms, 2.5, 1e-9);
    EXPECT_NEAR(shifted->largest, 2.5, 1e-9);
    // Pairs that say picture 2 is 1 % larger about its top-left corner: nearly 0
    // there, and at the far corner of the 1000 × 800 overlap about 1 % of its distance.
    const Values larger = placed(101, 100, 0, 0, -8);
    const auto scaled = ControlPoints::overlapError(pairsAt(points, larger), v, kSizes);
    ASSERT_TRUE(scaled);
    EXPECT_NEAR(scaled->largest, 0.01 * std::hypot(1000, 800), 0.2);
    EXPECT_GT(scaled->rms, 0.3 * scaled->largest);
    // Too few pairs, or pairs on a line, cannot tell where picture 2 lies.
    EXPECT_FALSE(ControlPoints::overlapError(pairsAt({{0, 0}, {500, 400}}, v), v, kSizes));
    EXPECT_FALSE(
        ControlPoints::overlapError(pairsAt({{0, 0}, {500, 400}, {1000, 800}}, v), v, kSizes));
}

// --- The other models ---

struct ModelCase {
    const char *name;
    std::vector<Pair> pairs;
    Model chosen;
    std::optional<Model> better;
    bool fitsWell;
};

void PrintTo(const ModelCase &c, std::ostream *os)
{
    *os << c.name;
}

class OtherModels : public ::testing::TestWithParam<ModelCase> {};

TEST_P(OtherModels, AreOfferedOnlyWhenTheyFitClearlyBetter)
{
    const ModelCase &c = GetParam();
    const ControlPoints::Assessment a = ControlPoints::assess(c.pairs, c.chosen, kSizes);
    ASSERT_TRUE(a.fit().ok()) << a.fit().error().toStdString();
    EXPECT_EQ(a.better, c.better);
    EXPECT_EQ(a.betterFitsWell, c.fitsWell);
    const bool warned = !a.warnings.filter(QStringLiteral("passt besser")).isEmpty();
    EXPECT_EQ(warned, c.better.has_value()) << a.warnings.join(QLatin1Char('\n')).toStdString();
    for (const Model m : ControlPoints::kModels)
        EXPECT_TRUE(a.fitOf(m).ok()) << int(m);
}

const std::vector<PointF> kSpread = grid(50, 50, 950, 750);

INSTANTIATE_TEST_SUITE_P(
    FitCheck, OtherModels,
    ::testing::Values(
        ModelCase{"SqueezedUnderRotation", pairsAt(kSpread, placed(100, 90, 0, 3, 40)),
                  Model::Rotation, Model::Compression, true},
        ModelCase{"TurnedUnderCompression", pairsAt(kSpread, placed(100, 100, 6, 40, -30)),
                  Model::Compression, Model::Rotation, true},
        // Turned and squeezed: only the model with both fits; the one without rotation would
        // fit better than rotation alone but not well.
        ModelCase{"TurnedSqueezedUnderRotation", pairsAt(kSpread, placed(100, 85, 10, 40, 10)),
                  Model::Rotation, Model::RotationCompression, true},
        // Hand-placed pairs, half a pixel of noise: the model with more unknowns fits them a
        // little better, which is no reason to change.
        ModelCase{"NoisyRightModel", pairsAt(kSpread, placed(97, 100, 3, 10, 5), {}, 0.8),
                  Model::Rotation, std::nullopt, false},
        // Five pairs at least: fewer let the freest model fit almost anything.
        ModelCase{"TooFewToCompare",
                  pairsAt({{50, 50}, {950, 60}, {500, 750}, {60, 700}}, placed(100, 90, 0)),
                  Model::Rotation, std::nullopt, false}),
    [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.name); });

TEST(FitCheck, WarnsWhereTheFitHoldsOnlyNearThePairsOrNotEverywhere)
{
    const Values v = placed(100, 100, 0);
    const auto has = [](const ControlPoints::Assessment &a, const QString &part) {
        return !a.warnings.filter(part).isEmpty();
    };
    const auto small =
        ControlPoints::assess(pairsAt(grid(400, 300, 600, 500), v), Model::Rotation, kSizes);
    EXPECT_TRUE(has(small, QStringLiteral("decken nur 5 % der Überlappung ab")))
        << small.warnings.join(QLatin1Char('\n')).toStdString();
    const auto line = ControlPoints::assess(
        pairsAt({{0, 0}, {300, 240}, {600, 482}, {1000, 800}}, v), Model::Rotation, kSizes);
    EXPECT_TRUE(has(line, QStringLiteral("fast auf einer Linie")));
    const auto everywhere = ControlPoints::assess(pairsAt(kSpread, v), Model::Rotation, kSizes);
    EXPECT_TRUE(everywhere.warnings.isEmpty())
        << everywhere.warnings.join(QLatin1Char('\n')).toStdString();
    const auto parallax = ControlPoints::assess(pairsAt(kSpread, v), Model::Rotation, kSizes,
                                                ControlPoints::mainWindowRules(), 0.5);
    EXPECT_EQ(parallax.warnings, QStringList{Reasons::differentViewpoints()});
    // A large error from one mis-placed pair is the pair's, not the model's.
    std::vector<Pair> misplaced = pairsAt(kSpread, v);
    misplaced[5].p1.x += 40;
    const auto wild = ControlPoints::assess(misplaced, Model::Rotation, kSizes);
    EXPECT_EQ(wild.warnings,
              QStringList{QStringLiteral("Rot markierte Paare liegen weit neben den anderen: Bitte "
                                         "ihre Punkte prüfen.")});
}

// --- On generated pictures ---

const cv::Size kSize1(800, 600);

const cv::Mat &scene()
{
    static const cv::Mat s = AlignmentPairs::photoLikeScene(cv::Size(1200, 900), 7);
    return s;
}

AlignmentPairs::Made pairFor(const AlignmentPairs::Recipe &recipe)
{
    Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene(), recipe);
    EXPECT_TRUE(made.ok());
    return std::move(made.value());
}

AlignmentPairs::Recipe recipeFor(const Values &truth, cv::Size size2)
{
    AlignmentPairs::Recipe r;
    r.origin = cv::Point(200, 150);
    r.size1 = kSize1;
    r.size2 = size2;
    r.truth = AlignmentPairs::centredAt(truth, size2, 410, 290);
    r.gain = 0.9;
    r.quality1 = 90;
    r.quality2 = 80;
    return r;
}

ControlPoints::Sizes sizesOf(const AlignmentPairs::Made &m)
{
    return {m.picture1.width(), m.picture1.height(), m.picture2.width(), m.picture2.height()};
}

TEST(TrustedFit, SqueezedPairUnderRotationIsRefusedAndTheRightModelFound)
{
    const AlignmentPairs::Recipe recipe = recipeFor(AlignmentPairs::values(100, 90, 0), {640, 480});
    const AlignmentPairs::Made made = pairFor(recipe);
    const auto found = ControlPoints::searchPairs(made.picture1, made.picture2, Model::Rotation);
    ASSERT_TRUE(found.ok()) << found.error().toStdString();
    EXPECT_EQ(found->model, Model::Compression);

    // Under rotation the pairs show the doubled picture: a large error, the model refused.
    const auto a = ControlPoints::assess(found->pairs, Model::Rotation, sizesOf(made));
    ASSERT_TRUE(a.fit().ok());
    EXPECT_GT(a.fit()->rms, 3.0);
    EXPECT_EQ(a.better, Model::Compression);
    const auto refused = AlignCommand::report(found.value(), Model::Rotation, false, sizesOf(made));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().startsWith(QStringLiteral("Das Modell „Mit Rotation“ passt nicht")))
        << refused.error().toStdString();

    // Chosen by the pairs: right within 0.3 px everywhere.
    const auto chosen = AlignCommand::report(found.value(), Model::Rotation, true, sizesOf(made));
    ASSERT_TRUE(chosen.ok()) << chosen.error().toStdString();
    EXPECT_EQ(chosen->model, Model::Compression);
    const AlignmentPairs::Error e =
        AlignmentPairs::overlayError(recipe.truth, chosen->values, kSize1, recipe.size2);
    EXPECT_LT(e.max, 0.3) << "mean " << e.mean;
    EXPECT_GT(chosen->coverage, 0.5);
    EXPECT_TRUE(chosen->warnings.isEmpty())
        << chosen->warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(TrustedFit, TurnedPairWithoutRotationNamesTheModelThatFits)
{
    const AlignmentPairs::Made made =
        pairFor(recipeFor(AlignmentPairs::values(100, 100, 6), {640, 480}));
    const auto found = ControlPoints::searchPairs(made.picture1, made.picture2, Model::Compression);
    ASSERT_TRUE(found.ok()) << found.error().toStdString();
    const auto refused =
        AlignCommand::report(found.value(), Model::Compression, false, sizesOf(made));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("„Mit Rotation“ nur")))
        << refused.error().toStdString();
}

TEST(TrustedFit, StereoPairIsWarnedOf)
{
    const Result<AlignmentPairs::Made> made = AlignmentPairs::makeStereoPair(kSize1, 24, 21);
    ASSERT_TRUE(made.ok());
    const auto found = ControlPoints::searchPairs(made->picture1, made->picture2, Model::Rotation);
    ASSERT_TRUE(found.ok()) << found.error().toStdString();
    // The pairs agree among themselves; the rest of the overlap does not follow them.
    const auto fit = ControlPoints::fit(found->pairs, Model::Rotation, kSize1.width, kSize1.height);
    ASSERT_TRUE(fit.ok());
    EXPECT_LT(fit->rms, 0.6);
    EXPECT_LT(found->explained, ControlPoints::kLeastExplained) << found->places << " places";
    const auto r =
        AlignCommand::report(found.value(), Model::Rotation, false, sizesOf(made.value()));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_TRUE(r->warnings.contains(Reasons::differentViewpoints()))
        << r->warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(TrustedFit, StretchedPairReportsWhatTheFineAlignmentMeasures)
{
    // Turned by 20° and stretched 1 : 1.05 along picture 1's y: no overlay with rotation
    // alone holds it. The pairs used to be placed by the fitted map and reported 0.2 px.
    AlignmentPairs::Recipe recipe = recipeFor(AlignmentPairs::values(100, 100, 0), {640, 480});
    const double a = 20 * CV_PI / 180, c = std::cos(a), s = std::sin(a), k = 1.05;
    const cv::Matx22d linear = cv::Matx22d(1, 0, 0, k) * cv::Matx22d(c, s, -s, c);
    const cv::Vec2d centre = linear * cv::Vec2d(320, 240);
    recipe.map = cv::Matx23d(linear(0, 0), linear(0, 1), 410 - centre[0], linear(1, 0),
                             linear(1, 1), 290 - centre[1]);
    const AlignmentPairs::Made made = pairFor(recipe);
    const auto found = ControlPoints::searchPairs(made.picture1, made.picture2, Model::Rotation);
    ASSERT_TRUE(found.ok()) << found.error().toStdString();
    const auto r = AlignCommand::report(found.value(), Model::Rotation, false, sizesOf(made));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    const AlignmentPairs::Error truth =
        AlignmentPairs::overlayError(*recipe.map, r->values, kSize1, recipe.size2);
    EXPECT_GT(r->rms, 2.0);
    EXPECT_GT(r->largest, 0.8 * truth.max);

    const Misalignment::Region whole{0, 0, double(kSize1.width), double(kSize1.height)};
    const auto refined = FineAlignment::refine(made.picture1, made.picture2, r->values, whole,
                                               ControlPoints::mainWindowRules());
    ASSERT_TRUE(refined.ok()) << refined.error().toStdString();
    EXPECT_NEAR(r->rms, refined->remaining.rms, 0.2);
}

// --- Reasons ---

struct RefusalCase {
    const char *name;
    std::function<Result<AlignmentPairs::Made>()> make;
    Values start;
    QString reason; // the whole text, or a part of it
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class FineAlignmentRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FineAlignmentRefusal, SaysWhy)
{
    const RefusalCase &c = GetParam();
    const Result<AlignmentPairs::Made> made = c.make();
    ASSERT_TRUE(made.ok());
    const Misalignment::Region whole{0, 0, double(made->picture1.width()),
                                     double(made->picture1.height())};
    const auto refined = FineAlignment::refine(made->picture1, made->picture2, c.start, whole,
                                               ControlPoints::mainWindowRules());
    ASSERT_FALSE(refined.ok());
    EXPECT_TRUE(refined.error().contains(c.reason))
        << refined.error().toStdString() << "\nexpected: " << c.reason.toStdString();
}

Result<AlignmentPairs::Made> turnedBy30()
{
    return AlignmentPairs::makePair(scene(),
                                    recipeFor(AlignmentPairs::values(100, 100, 30), {640, 480}));
}

Result<AlignmentPairs::Made> otherScenes()
{
    AlignmentPairs::Recipe recipe = recipeFor(AlignmentPairs::values(100, 100, 0), kSize1);
    Result<AlignmentPairs::Made> a = AlignmentPairs::makePair(scene(), recipe);
    recipe.origin = {0, 0};
    Result<AlignmentPairs::Made> b =
        AlignmentPairs::makePair(AlignmentPairs::photoLikeScene({900, 700}, 8), recipe);
    if (!a || !b)
        return Failure{QStringLiteral("nicht gemacht")};
    return AlignmentPairs::Made{std::move(a->picture1), std::move(b->picture1)};
}

Result<AlignmentPairs::Made> tiny()
{
    return AlignmentPairs::Made{Picture::blank(2, 2, 24, 0), Picture::blank(300, 200, 24, 0)};
}

const Values kIdentity = placed(100, 100, 0);

INSTANTIATE_TEST_SUITE_P(
    Reasons, FineAlignmentRefusal,
    ::testing::Values(
        RefusalCase{"TurnedBy30Degrees", turnedBy30,
                    recipeFor(AlignmentPairs::values(100, 100, 0), {640, 480}).truth,
                    QStringLiteral("zu weit neben Bild 1, um den Versatz zu messen (um etwa 30° "
                                   "gedreht")},
        RefusalCase{"PlaneFromTwoViewpoints",
                    [] { return AlignmentPairs::makePerspectivePair(kSize1, 0.35, 5); }, kIdentity,
                    Reasons::differentViewpoints()},
        RefusalCase{"OtherScenes", otherScenes, kIdentity, Reasons::differentScenes()},
        RefusalCase{"TooSmall", tiny, kIdentity, Reasons::tooSmall(1, 2, 2)}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// --- Off the old grid ---

// A true overlay between the fields' old values (fractional shifts, four decimals of zoom
// and angle): aligning (as --align does) and the fine alignment from a start a few pixels
// off (as --refine and Ctrl+E do) put picture 2 within 0.15 px at the worst place of the
// overlap and 0.08 px on average, where whole shifts and two decimals left half a pixel.
TEST(OffTheOldGrid, AligningAndTheFineAlignmentLandWithinAFewHundredths)
{
    const struct {
        const char *name;
        Values truth; // zoom, compression, angle and a shift off the centred place
        cv::Size size2;
    } cases[] = {
        {"similar", placed(100.0137, 100, 0.4183, 0.37, -0.61), {900, 700}},
        {"smallerTurned", placed(83.4521, 100, -12.3456, 0.5, 0.25), {1100, 850}},
        {"largerCompressed", placed(131.2789, 94.0031, 0, -0.43, 0.18), {650, 520}},
    };
    static const cv::Mat scene = AlignmentPairs::photoLikeScene(cv::Size(1500, 1100), 21);
    double worst = 0, worstMean = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AlignmentPairs::Recipe recipe;
        recipe.origin = cv::Point(250, 180);
        recipe.size1 = {1000, 750};
        recipe.size2 = c.size2;
        recipe.truth = AlignmentPairs::centredAt(c.truth, c.size2, 500.3, 375.6);
        recipe.truth.xMove += c.truth.xMove;
        recipe.truth.yMove += c.truth.yMove;
        recipe.quality1 = 92;
        recipe.quality2 = 90;
        Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene, recipe);
        ASSERT_TRUE(made.ok()) << made.error().toStdString();
        const Model model = c.truth.compression == 100 ? Model::Rotation : Model::Compression;

        const Result<AlignCommand::Report> aligned =
            AlignCommand::align(made->picture1, made->picture2, model, false);
        ASSERT_TRUE(aligned.ok()) << aligned.error().toStdString();
        const AlignmentPairs::Error a =
            AlignmentPairs::overlayError(recipe.truth, aligned->values, recipe.size1, c.size2);

        Values start = recipe.truth;
        start.xMove += 2.6L, start.yMove -= 1.7L, start.angle += 0.3L;
        const Result<FineAlignment::Outcome> refined =
            FineAlignment::refine(made->picture1, made->picture2, start, {0, 0, 1000, 750},
                                  ControlPoints::mainWindowRules());
        ASSERT_TRUE(refined.ok()) << refined.error().toStdString();
        const AlignmentPairs::Error r =
            AlignmentPairs::overlayError(recipe.truth, refined->values, recipe.size1, c.size2);
        for (const AlignmentPairs::Error &e : {a, r}) {
            EXPECT_LT(e.max, 0.15);
            EXPECT_LT(e.mean, 0.08);
            worst = std::max(worst, e.max);
            worstMean = std::max(worstMean, e.mean);
        }
    }
    std::printf("off the old grid: worst place %.3f px (limit 0.15), worst mean %.3f px "
                "(limit 0.08)\n",
                worst, worstMean);
}

} // namespace
