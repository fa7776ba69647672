// The misalignment measure on generated pairs with a known overlay: picture 2 placed off
// its true place by known sub-pixel shifts, turns and scales must be measured as that;
// flat, unrelated and barely overlapping pictures must give no figure.
#include "Misalignment.h"
#include "AlignmentPairs.h"
#include "GreyLevels.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <ostream>

namespace {

using ControlPoints::PointF;
using ControlPoints::Values;
using Misalignment::GreyLevels;
using Misalignment::Region;

const cv::Size kSize1(800, 600);

// Built on the first call and then shared by each pair the tests make, as generating it once per
// case would only cost time. A cv::Mat copy shares its pixels, so nothing may draw into what this
// returns.
const cv::Mat &scene()
{
    static const cv::Mat s = AlignmentPairs::photoLikeScene(cv::Size(1200, 900), 11);
    return s;
}

using AlignmentPairs::values;

// `v` with picture 2's left and right exchanged.
Values mirroredX(Values v)
{
    v.mirrorX = true;
    return v;
}

// `truth` is the placement after centring, not the one passed to makePair, so a test adds its
// offsets to this one.
struct Pair {
    std::shared_ptr<const GreyLevels> grey1, grey2;
    Values truth;
};

// `truth` needs only zoom, compression, angle and mirroring: the shifts that put picture 2's
// centre on picture 1's are worked out here for the given `size2`. EXPECT is used for the check
// because gtest's ASSERT macros cannot stand in a function that returns a value.
Pair makePair(Values truth, cv::Size size2, double gain = 1, double offset = 0)
{
    AlignmentPairs::Recipe recipe;
    // Takes picture 1 from the middle of the scene: (1200 - 800) / 2 = 200 and (900 - 600) / 2 =
    // 150.
    recipe.origin = cv::Point(200, 150);
    recipe.size1 = kSize1;
    recipe.size2 = size2;
    // 400, 300 is the middle of kSize1 and has to change along with it.
    recipe.truth = AlignmentPairs::centredAt(truth, size2, 400, 300);
    recipe.gain = gain;
    recipe.offset = offset;
    recipe.quality1 = 90;
    recipe.quality2 = 80;
    Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene(), recipe);
    EXPECT_TRUE(made.ok()) << made.error().toStdString();
    return {GreyLevels::make(made->picture1), GreyLevels::make(made->picture2), recipe.truth};
}

struct OffsetCase {
    const char *name;
    Values truth; // zoom, compression and angle; centred on picture 1
    cv::Size size2;
    // `turn` is added to the angle and `scale` multiplies zoom2, so a case without an offset has
    // 0, 0, 0, 1.
    double dx, dy, turn, scale; // picture 2 placed off by these, scale as a factor
    Region region;              // the part of picture 1 the view shows
    double gain = 1, offset = 0;
};

// gtest finds this by argument-dependent lookup and prints the case's name in a failure instead of
// the struct's raw bytes.
void PrintTo(const OffsetCase &c, std::ostream *os)
{
    *os << c.name;
}

const Region kWhole{0, 0, 800, 600};
// 260 x 180 pixels, so its width is just above the 256 that kCloseUp stays under.
const Region kZoomedIn{300, 200, 560, 380};
const Region kCloseUp{330, 230, 530, 380}; // under 256 pixels: the whole-view grid is at full size

class MeasureKnownOffset : public ::testing::TestWithParam<OffsetCase> {};

// Only the displaced placement goes into the measurement. The expected figures come from comparing
// it with the true one, so the test needs no pixel arithmetic of its own.
TEST_P(MeasureKnownOffset, ReadsTheOffsetWithinATenthOfAPixel)
{
    const OffsetCase &c = GetParam();
    const Pair pair = makePair(c.truth, c.size2, c.gain, c.offset);
    Values placed = pair.truth;
    placed.xMove += Extended(c.dx);
    placed.yMove += Extended(c.dy);
    placed.angle += Extended(c.turn);
    placed.zoom2 *= Extended(c.scale);

    const Result<Misalignment::Measurement> m =
        Misalignment::measure(*pair.grey1, *pair.grey2, placed, c.region);
    ASSERT_TRUE(m.ok()) << m.error().toStdString();

    // Where picture 2 shows picture 1's point p: the placement at `placed` of the point of
    // picture 2 that belongs on p.
    const Misalignment::Map truth =
        Misalignment::placement(pair.truth, c.size2.width, c.size2.height);
    const Misalignment::Map now = Misalignment::placement(placed, c.size2.width, c.size2.height);
    // Goes back through the true placement to a point of picture 2, then forward through the
    // displaced one. With no offset the two maps are the same and p comes back as itself.
    const auto drawnAt = [&](PointF p) {
        const PointF q = Misalignment::inverted(truth)(p);
        return now(q);
    };
    double largest = 0;
    // Nine points at the quarters of the view, for kWhole x = 200, 400, 600 and y = 150, 300, 450.
    // Points away from the middle also reveal a wrong turn or scale, which a check at the centre
    // alone could miss.
    for (double fy : {0.25, 0.5, 0.75}) {
        for (double fx : {0.25, 0.5, 0.75}) {
            const PointF p{c.region.left + c.region.width() * fx,
                           c.region.top + c.region.height() * fy};
            const PointF expected = drawnAt(p), measured = m->drawnAt(p);
            largest =
                std::max(largest, std::hypot(expected.x - measured.x, expected.y - measured.y));
        }
    }
    EXPECT_LT(largest, 0.1);
    // Under a turn or a scale the shift differs from point to point: at 0.6 degrees, a point 100
    // pixels from the pivot moves by about 1 pixel. The reported shift therefore holds only at the
    // measurement's own centre and is compared there, not with dx and dy.
    const PointF centre = drawnAt(m->centre);
    EXPECT_NEAR(m->shiftX, centre.x - m->centre.x, 0.1);
    EXPECT_NEAR(m->shiftY, centre.y - m->centre.y, 0.1);
    // In the sense of the controls: the turn and the scale by which picture 2 is off.
    EXPECT_NEAR(m->angle, c.turn, 0.02);
    // The scale to what it moves the view's corners by: a small view pins it down less.
    const double halfDiagonal = std::hypot(c.region.width(), c.region.height()) / 2;
    // The measured scale is in percent, the case's a factor. For kWhole the half diagonal is 500,
    // so the factor may be off by 0.0002; for kCloseUp it is 125, which allows 0.0008.
    EXPECT_LT(std::abs(m->scale / 100 - c.scale) * halfDiagonal, 0.1)
        << "scale " << m->scale << " for " << 100 * c.scale;
    EXPECT_GT(m->confidence, 0.5);
}

// The overlay's size goes against its zoom so that it still covers much of picture 1: 1300 x 1000
// at 50 % is drawn 650 x 500, and 350 x 260 at 200 % is drawn 700 x 520. The names become part of
// the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Offsets, MeasureKnownOffset,
    ::testing::Values(
        OffsetCase{"aligned", values(100, 100, 0), {700, 500}, 0, 0, 0, 1, kWhole},
        OffsetCase{"subPixelShift", values(100, 100, 0), {700, 500}, 0.3, -0.2, 0, 1, kWhole},
        OffsetCase{"shift", values(100, 100, 0), {700, 500}, 4.6, -3.3, 0, 1, kWhole},
        OffsetCase{"turn", values(100, 100, 0), {700, 500}, 0, 0, 0.6, 1, kWhole},
        OffsetCase{"turnOfOneDegree", values(100, 100, 0), {700, 500}, 1.5, 2, -1, 1, kWhole},
        OffsetCase{"scale", values(100, 100, 0), {700, 500}, 0, 0, 0, 1.01, kWhole},
        OffsetCase{"everything", values(100, 100, 0), {700, 500}, -2.7, 1.4, 0.4, 0.99, kWhole},
        OffsetCase{
            "halfSizeOverlay", values(50, 100, 0), {1300, 1000}, 2.2, -1.1, 0.3, 1.02, kWhole},
        OffsetCase{
            "doubleSizeOverlay", values(200, 100, 0), {350, 260}, -1.6, 0.8, -0.5, 1, kWhole},
        OffsetCase{"turnedOverlay", values(100, 100, 30), {600, 450}, 1.2, 3.1, 0.7, 1, kWhole},
        OffsetCase{"mirroredOverlay",
                   mirroredX(values(100, 100, 20)),
                   {600, 450},
                   1.1,
                   -2.2,
                   0.3,
                   1,
                   kWhole},
        OffsetCase{"compressedOverlay", values(100, 95, 0), {700, 500}, 0.8, -0.6, 0.2, 1, kWhole},
        OffsetCase{
            "brighterAndDarker", values(100, 100, 0), {700, 500}, 1.3, 1.3, 0, 1, kWhole, 0.75, 35},
        OffsetCase{"zoomedInView", values(100, 100, 0), {700, 500}, 2.4, -1.3, 0.3, 1, kZoomedIn},
        OffsetCase{"closeUp", values(100, 100, 0), {700, 500}, -1.8, 2.6, -0.25, 1, kCloseUp},
        OffsetCase{
            "zoomedInSubPixel", values(100, 100, 0), {700, 500}, -0.35, 0.15, 0, 1, kZoomedIn}),
    [](const auto &info) { return std::string(info.param.name); });

// What gives no figure: the text says so and no number is made up.
TEST(MeasureNothing, FlatUnrelatedOrApartPicturesAreNotMeasurable)
{
    const Pair pair = makePair(values(100, 100, 0), {700, 500});
    // cv::Mat takes rows before columns: this is 800 wide and 600 high, like picture 1.
    const auto flat = GreyLevels::fromGrey(cv::Mat(600, 800, CV_8U, cv::Scalar(128)));
    cv::Mat other;
    cv::cvtColor(AlignmentPairs::photoLikeScene(cv::Size(800, 600), 99), other, cv::COLOR_BGR2GRAY);
    const auto unrelated = GreyLevels::fromGrey(other);
    Values apart = pair.truth;
    apart.xMove += 790; // a sliver of 10 pixels

    struct Case {
        const char *name;
        // References into `pair`, `flat` and `unrelated`, which have to outlive the table.
        const GreyLevels &picture1, &picture2;
        Values values;
        Region region;
    } cases[] = {
        {"flatPicture1", *flat, *pair.grey2, pair.truth, kWhole},
        {"flatPicture2", *pair.grey1, *flat, pair.truth, kWhole},
        {"unrelated", *unrelated, *pair.grey2, pair.truth, kWhole},
        {"unrelatedZoomedIn", *unrelated, *pair.grey2, pair.truth, kZoomedIn},
        {"apart", *pair.grey1, *pair.grey2, apart, kWhole},
        {"viewOutsidePicture1", *pair.grey1, *pair.grey2, pair.truth, {900, 700, 1500, 1000}},
        {"emptyView", *pair.grey1, *pair.grey2, pair.truth, {100, 100, 100, 100}},
    };
    for (const Case &c : cases) {
        const Result<Misalignment::Measurement> m =
            Misalignment::measure(c.picture1, c.picture2, c.values, c.region);
        // EXPECT, so that one failing case does not keep the later ones from running.
        EXPECT_FALSE(m.ok()) << c.name;
        EXPECT_EQ(Misalignment::text(m), QStringLiteral("Versatz nicht messbar")) << c.name;
    }
}

TEST(MeasureNothing, ACancelledMeasureGivesNoFigure)
{
    const Pair pair = makePair(values(100, 100, 0), {700, 500});
    // Set before the call, so the outcome does not depend on timing. The pair itself is aligned
    // and overlaps widely, which leaves the flag as the reason for having no figure.
    const std::atomic_bool cancel = true;
    const Result<Misalignment::Measurement> m =
        Misalignment::measure(*pair.grey1, *pair.grey2, pair.truth, kWhole, &cancel);
    ASSERT_FALSE(m.ok());
    EXPECT_TRUE(m.error().isEmpty());
}

// The rows pin down the rounding. -0.04 becomes +0,0, as a value rounded to zero must not keep its
// minus. 12.35 is stored slightly below itself in binary and still has to read 12,4, and the tie
// 101.25 goes up to 101,3. Thousands are not grouped, and the minus is U+2212, not a hyphen.
TEST(MeasureText, GermanNumbersWithSigns)
{
    struct Case {
        double x, y, angle, scale;
        const char *text;
    } cases[] = {
        {0.4, -1.2, 0.05, 100.2,
         "Versatz x +0,4 px, y \u22121,2 px \u00b7 Drehung +0,05\u00b0 "
         "\u00b7 Ma\u00dfstab 100,2 %"},
        {-0.04, 0.04, -0.004, 99.96,
         "Versatz x +0,0 px, y +0,0 px \u00b7 Drehung +0,00\u00b0 "
         "\u00b7 Ma\u00dfstab 100,0 %"},
        {-1234.56, 12.35, -1.239, 101.25,
         "Versatz x \u22121234,6 px, y +12,4 px \u00b7 Drehung \u22121,24\u00b0 \u00b7 "
         "Ma\u00dfstab 101,3 %"},
    };
    for (const Case &c : cases) {
        Misalignment::Measurement m;
        m.shiftX = c.x, m.shiftY = c.y, m.angle = c.angle, m.scale = c.scale;
        EXPECT_EQ(Misalignment::text(m), QString::fromUtf8(c.text));
    }
}

} // namespace
