// The automatic control-point search on small generated pairs with a known overlay, its
// robust estimator without rotation, and its grey copies of pictures.
#include "PointSearch.h"
#include "AlignmentPairs.h"
#include "ControlPoints.h"
#include "GreyPicture.h"
#include "Reasons.h"
#include "ScaleShiftEstimator.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <optional>
#include <ostream>
#include <random>
#include <thread>

namespace {

using ControlPoints::Model;
using ControlPoints::Values;

using AlignmentPairs::values;

struct SearchCase {
    const char *name;
    Model model;
    Values truth; // zoom, compression and angle; the shift centres picture 2 on picture 1
    cv::Size size2;
    double gain, offset;
    // How picture 2 lies in the window when the search starts: mirrored, turned by quarters.
    ControlPoints::Orientation orientation{};
};

// `v` with left and right or top and bottom of picture 2 exchanged.
Values mirrored(Values v, bool x, bool y)
{
    v.mirrorX = x;
    v.mirrorY = y;
    return v;
}

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.name;
}

const cv::Size kSize1(800, 600);

// One scene for every case: making it is the slow part.
const cv::Mat &scene()
{
    static const cv::Mat s = AlignmentPairs::photoLikeScene(cv::Size(1200, 900), 7);
    return s;
}

AlignmentPairs::Made makePair(const SearchCase &c, Values *truth)
{
    AlignmentPairs::Recipe recipe;
    recipe.origin = cv::Point(200, 150);
    recipe.size1 = kSize1;
    recipe.size2 = c.size2;
    recipe.truth = AlignmentPairs::centredAt(c.truth, c.size2, 410, 290);
    recipe.gain = c.gain;
    recipe.offset = c.offset;
    recipe.quality1 = 90;
    recipe.quality2 = 75;
    *truth = recipe.truth;
    Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene(), recipe);
    EXPECT_TRUE(made.ok()) << made.error().toStdString();
    return std::move(made.value());
}

class SearchOnKnownPair : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchOnKnownPair, FindsPairsThatTheTrueOverlayJoins)
{
    const SearchCase &c = GetParam();
    Values truth;
    const AlignmentPairs::Made made = makePair(c, &truth);
    const auto found =
        ControlPoints::searchPairs(made.picture1, made.picture2, c.model, nullptr, c.orientation);
    ASSERT_TRUE(found.ok()) << found.error().toStdString();
    EXPECT_EQ(found->model, c.model);
    const std::vector<ControlPoints::Pair> &pairs = found->pairs;
    ASSERT_GE(pairs.size(), 6u);
    EXPECT_LE(pairs.size(), 24u);
    // Each pair lies where the true overlay puts picture 2's point, within what one patch
    // measures; on average much closer: a half-pixel slip in the frames of the copies, or
    // the detector's own offset, shows in the mean.
    double sum = 0;
    for (const ControlPoints::Pair &p : pairs) {
        EXPECT_TRUE(p.automatic);
        EXPECT_FALSE(p.checkPoint);
        const cv::Point2d expected = AlignmentPairs::landing(truth, c.size2, p.p2.x, p.p2.y);
        const double off = std::hypot(expected.x - p.p1.x, expected.y - p.p1.y);
        EXPECT_LT(off, 1.0) << "pair at " << p.p2.x << ", " << p.p2.y;
        sum += off;
    }
    EXPECT_LT(sum / double(pairs.size()), 0.2);
    // The found overlay explains the places with structure all over the overlap.
    EXPECT_GE(found->places, 16);
    EXPECT_GE(found->explained, 0.85);
    // The pairs are spread: not all in one quarter of picture 2.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const ControlPoints::Pair &p : pairs) {
        left = std::min(left, p.p2.x), right = std::max(right, p.p2.x);
        top = std::min(top, p.p2.y), bottom = std::max(bottom, p.p2.y);
    }
    EXPECT_GT(right - left, 0.4 * c.size2.width);
    EXPECT_GT(bottom - top, 0.4 * c.size2.height);

    // Fitted and held as the controls hold them, picture 2 lands where it belongs.
    const auto fit = ControlPoints::fit(pairs, c.model, c.size2.width, c.size2.height,
                                        ControlPoints::mainWindowRules(), c.orientation);
    ASSERT_TRUE(fit.ok()) << fit.error().toStdString();
    const AlignmentPairs::Error e =
        AlignmentPairs::overlayError(truth, fit->values, kSize1, c.size2);
    EXPECT_GT(e.samples, 100);
    EXPECT_LT(e.max, 1.0);
    EXPECT_LT(e.mean, 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    PointSearch, SearchOnKnownPair,
    ::testing::Values(
        SearchCase{"Straight", Model::Rotation, values(100, 100, 0), {640, 480}, 1, 0},
        SearchCase{
            "SmallerTurnedDarker", Model::Rotation, values(78.5, 100, 31.4), {760, 560}, 0.8, 0},
        SearchCase{"LargerUpsideDownBrighter",
                   Model::Rotation,
                   values(150.25, 100, 180),
                   {400, 300},
                   1.1,
                   15},
        SearchCase{"QuarterTurn", Model::Rotation, values(90, 100, -90), {500, 620}, 1, -10},
        SearchCase{"SqueezedWithoutRotation",
                   Model::Compression,
                   values(120, 91.5, 0),
                   {520, 480},
                   0.9,
                   5},
        SearchCase{"TurnedAndStretched",
                   Model::RotationCompression,
                   values(70, 110, -60),
                   {720, 600},
                   1.2,
                   -20},
        // Picture 2 mirrored or turned by quarters, as the window lays it.
        SearchCase{"MirroredAndTurned",
                   Model::Rotation,
                   mirrored(values(95, 100, 20), true, false),
                   {600, 450},
                   1,
                   0,
                   {true, false, 0}},
        SearchCase{"QuarterTurnWithoutRotation",
                   Model::Compression,
                   values(110, 93, 90),
                   {480, 560},
                   1,
                   0,
                   {false, false, 90}},
        SearchCase{"MirroredUpsideDownWithoutRotation",
                   Model::Compression,
                   mirrored(values(100, 105, 180), false, true),
                   {560, 420},
                   0.9,
                   10,
                   {false, true, 180}}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

class SearchOnUnrelatedPictures : public ::testing::TestWithParam<Model> {};

TEST_P(SearchOnUnrelatedPictures, FindsNothing)
{
    const cv::Mat other = AlignmentPairs::photoLikeScene(cv::Size(1200, 900), 8);
    AlignmentPairs::Recipe recipe;
    recipe.origin = cv::Point(100, 100);
    recipe.size1 = kSize1;
    recipe.size2 = kSize1;
    recipe.quality1 = recipe.quality2 = 85;
    Result<AlignmentPairs::Made> a = AlignmentPairs::makePair(scene(), recipe);
    Result<AlignmentPairs::Made> b = AlignmentPairs::makePair(other, recipe);
    ASSERT_TRUE(a.ok() && b.ok());
    const auto found = ControlPoints::searchPairs(a->picture1, b->picture1, GetParam());
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), Reasons::differentScenes());
}

INSTANTIATE_TEST_SUITE_P(PointSearch, SearchOnUnrelatedPictures,
                         ::testing::Values(Model::Rotation, Model::Compression,
                                           Model::RotationCompression));

TEST(PointSearch, CancelledSearchFailsWithoutPairs)
{
    Values truth;
    const AlignmentPairs::Made made =
        makePair({"Straight", Model::Rotation, values(100, 100, 0), {640, 480}, 1, 0}, &truth);
    const std::atomic_bool cancel{true};
    const auto pairs =
        ControlPoints::searchPairs(made.picture1, made.picture2, Model::Rotation, &cancel);
    ASSERT_FALSE(pairs.ok());
    EXPECT_EQ(pairs.error(), QStringLiteral("Die Suche wurde abgebrochen."));
}

TEST(PointSearch, SearchesOnOtherThreadsAgreeAndStopWhenCancelled)
{
    // As the dialog runs it: on a worker thread, cancelled when outdated. Two searches at
    // once on the same pictures find the same pairs; one cancelled midway ends cleanly.
    Values truth;
    const AlignmentPairs::Made made =
        makePair({"Turned", Model::Rotation, values(90, 100, 20), {640, 480}, 1, 0}, &truth);
    std::optional<Result<ControlPoints::Found>> first, second, third;
    std::atomic_bool cancel{false};
    {
        std::thread a([&] {
            first = ControlPoints::searchPairs(made.picture1, made.picture2, Model::Rotation);
        });
        std::thread b([&] {
            second = ControlPoints::searchPairs(made.picture1, made.picture2, Model::Rotation);
        });
        std::thread c([&] {
            third =
                ControlPoints::searchPairs(made.picture1, made.picture2, Model::Rotation, &cancel);
        });
        cancel = true;
        a.join();
        b.join();
        c.join();
    }
    ASSERT_TRUE(first->ok() && second->ok());
    EXPECT_EQ(first->value().pairs, second->value().pairs);
    EXPECT_TRUE(third->ok() || third->error() == QStringLiteral("Die Suche wurde abgebrochen."))
        << third->error().toStdString();
}

TEST(PointSearch, PicturesThatCannotBeSearchedGiveTheirReason)
{
    // Pictures one or two pixels on a side once reached the feature library's own
    // assertion text. A size of 0 × 0 stands for a picture not loaded.
    struct Case {
        const char *name;
        cv::Size first, second;
        QString reason;
    } cases[] = {
        {"Flat", {300, 200}, {300, 200}, Reasons::tooLittleStructure()},
        {"Missing", {300, 200}, {0, 0}, Reasons::noPictures()},
        {"OnePixel", {1, 1}, {300, 200}, Reasons::tooSmall(1, 1, 1)},
        {"TwoPixelsHigh", {300, 200}, {400, 2}, Reasons::tooSmall(2, 400, 2)},
        {"JustTooNarrow", {300, 200}, {15, 300}, Reasons::tooSmall(2, 15, 300)},
    };
    const auto picture = [](cv::Size size) {
        return size.area() ? Picture::blank(size.width, size.height, 24, 128) : Picture();
    };
    for (const Case &c : cases) {
        const auto found =
            ControlPoints::searchPairs(picture(c.first), picture(c.second), Model::Rotation);
        ASSERT_FALSE(found.ok()) << c.name;
        EXPECT_EQ(found.error(), c.reason) << c.name;
    }
}

// --- The estimator without rotation ---

struct ScaleShiftCase {
    const char *name;
    double sx, sy, tx, ty;
    double outlierShare;
};

void PrintTo(const ScaleShiftCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScaleShiftEstimate : public ::testing::TestWithParam<ScaleShiftCase> {};

TEST_P(ScaleShiftEstimate, RecoversTheModelDespiteOutliers)
{
    const ScaleShiftCase &c = GetParam();
    std::mt19937 random(42);
    std::uniform_real_distribution<double> coordinate(0, 1000), noise(-0.2, 0.2);
    std::bernoulli_distribution outlier(c.outlierShare);
    std::vector<ControlPoints::Match> matches;
    std::vector<bool> planted;
    for (int i = 0; i < 200; ++i) {
        ControlPoints::Match m;
        m.x2 = coordinate(random);
        m.y2 = coordinate(random);
        const bool wrong = outlier(random);
        m.x1 = wrong ? coordinate(random) : c.sx * m.x2 + c.tx + noise(random);
        m.y1 = wrong ? coordinate(random) : c.sy * m.y2 + c.ty + noise(random);
        matches.push_back(m);
        planted.push_back(!wrong);
    }
    const auto s = ControlPoints::estimateScaleShift(matches);
    ASSERT_TRUE(s.has_value());
    EXPECT_NEAR(s->sx, c.sx, 1e-3);
    EXPECT_NEAR(s->sy, c.sy, 1e-3);
    EXPECT_NEAR(s->tx, c.tx, 0.2);
    EXPECT_NEAR(s->ty, c.ty, 0.2);
    // Every planted inlier is found; a random outlier may fall near the model by chance.
    int missed = 0;
    for (std::size_t i = 0; i < matches.size(); ++i)
        missed += planted[i] && !s->inliers[i];
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(s->inlierCount, int(std::count(s->inliers.begin(), s->inliers.end(), true)));
}

INSTANTIATE_TEST_SUITE_P(
    PointSearch, ScaleShiftEstimate,
    ::testing::Values(ScaleShiftCase{"Identity", 1, 1, 0, 0, 0},
                      ScaleShiftCase{"SqueezedAndShifted", 1.25, 0.8, -140.5, 33.25, 0.3},
                      ScaleShiftCase{"MostlyOutliers", 0.5, 0.55, 300, -20, 0.65}),
    [](const ::testing::TestParamInfo<ScaleShiftCase> &info) {
        return std::string(info.param.name);
    });

TEST(PointSearch, ScaleShiftRefusesWhatGivesNoScale)
{
    // All on one row: no vertical scale. Mirrored: the controls cannot mirror.
    std::vector<ControlPoints::Match> row, mirrored;
    for (int i = 0; i < 50; ++i) {
        row.push_back({10.0 * i, 100, 2.0 * i, 50});
        mirrored.push_back({10.0 * i, 7.0 * i, -10.0 * i, 7.0 * i});
    }
    EXPECT_FALSE(ControlPoints::estimateScaleShift(row).has_value());
    EXPECT_FALSE(ControlPoints::estimateScaleShift(mirrored).has_value());
    EXPECT_FALSE(ControlPoints::estimateScaleShift({}).has_value());
}

// --- Grey copies ---

TEST(GreyPicture, MatchesThePlainLuminanceAtEveryDepthItReads)
{
    // Random colours; 24 and 32 bits, rows bottom-up with padding.
    for (int bits : {24, 32}) {
        Picture p = Picture::blank(37, 23, bits);
        QRandomGenerator random(bits);
        const int bytes = bits / 8;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width() * bytes; ++x)
                p.pixels()[y * p.stride() + x] = std::uint8_t(random.bounded(256));
        const cv::Mat grey = ControlPoints::greyPicture(p);
        ASSERT_EQ(grey.cols, 37);
        ASSERT_EQ(grey.rows, 23);
        const Raster::PixelView view = p.view();
        for (int y = 0; y < p.height(); ++y) {
            for (int x = 0; x < p.width(); ++x) {
                const std::uint8_t *px = view.topRow(y) + x * bytes;
                const double expected = 0.114 * px[0] + 0.587 * px[1] + 0.299 * px[2];
                ASSERT_NEAR(grey.at<std::uint8_t>(y, x), expected, 1.0)
                    << bits << " bits at " << x << ", " << y;
            }
        }
    }
}

TEST(GreyPicture, ReducedCopyMapsPixelCentresBack)
{
    // A bright band over columns 90..98 of 300: reduced by 3 it is exactly columns 30..32,
    // so pixel i of the copy covers [3i, 3i + 3) of the original, as the scale says.
    cv::Mat grey(60, 300, CV_8UC1, cv::Scalar(0));
    grey.colRange(90, 99).setTo(255);
    const ControlPoints::Reduced r = ControlPoints::reduced(grey, 100);
    EXPECT_EQ(r.grey.cols, 100);
    EXPECT_EQ(r.grey.rows, 20);
    EXPECT_DOUBLE_EQ(r.scaleX, 3.0);
    EXPECT_DOUBLE_EQ(r.scaleY, 3.0);
    for (int x = 28; x <= 34; ++x)
        EXPECT_EQ(r.grey.at<std::uint8_t>(5, x), x >= 30 && x <= 32 ? 255 : 0) << x;
    // Small enough already: shared, not copied.
    const ControlPoints::Reduced same = ControlPoints::reduced(grey, 300);
    EXPECT_EQ(same.grey.data, grey.data);
}

// An oriented source is the picture mirrored, then turned by quarters counter-clockwise,
// as a plain copy made pixel by pixel through toPicture shows it: whole, in patches, and
// reduced from the oriented frame's top-left corner (the rest left out at its right and
// bottom edges wherever they lie in the picture).
TEST(GreyPicture, OrientedCopiesAreThePictureMirroredAndTurned)
{
    for (int bits : {24, 32}) {
        Picture p = Picture::blank(37, 23, bits);
        QRandomGenerator random(bits);
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width() * bits / 8; ++x)
                p.pixels()[y * p.stride() + x] = std::uint8_t(random.bounded(256));
        const cv::Mat own = ControlPoints::greyPicture(p);
        for (int o = 0; o < 16; ++o) {
            const ControlPoints::Orientation orientation{(o & 1) != 0, (o & 2) != 0,
                                                         Extended(90 * (o >> 2))};
            SCOPED_TRACE(::testing::Message()
                         << bits << " bits, mirror " << (o & 3) << ", quarters " << (o >> 2));
            const ControlPoints::GreySource source(p, orientation);
            const cv::Size size = source.size();
            ASSERT_EQ(size, (o >> 2) % 2 ? cv::Size(23, 37) : cv::Size(37, 23));
            cv::Mat want(size, CV_8UC1);
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    const cv::Point2d at = source.toPicture({x + 0.5, y + 0.5});
                    want.at<std::uint8_t>(y, x) =
                        own.at<std::uint8_t>(int(std::floor(at.y)), int(std::floor(at.x)));
                }
            }
            EXPECT_EQ(cv::norm(source.patch(cv::Rect(cv::Point(), size)), want, cv::NORM_INF), 0);
            const cv::Rect part(3, 5, 11, 7);
            EXPECT_EQ(cv::norm(source.patch(part), want(part), cv::NORM_INF), 0);
            const ControlPoints::Reduced r = source.reducedBy(3);
            ASSERT_EQ(r.grey.size(), cv::Size(size.width / 3, size.height / 3));
            cv::Mat blocks;
            cv::resize(want(cv::Rect(0, 0, r.grey.cols * 3, r.grey.rows * 3)), blocks,
                       r.grey.size(), 0, 0, cv::INTER_AREA);
            EXPECT_LE(cv::norm(r.grey, blocks, cv::NORM_INF), 1);
        }
    }
}

} // namespace
