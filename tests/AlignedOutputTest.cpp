// Picture 2 alone in picture 1's frame, the difference picture and the transform's matrix,
// each against what the view draws at 100 % and against the geometry model.
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "TestPictures.h"
#include "TransformFile.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

namespace {

using Channel = int (*)(QRgb);
constexpr Channel kChannels[] = {qRed, qGreen, qBlue};

// A value from (x, y, seed) alone, so the picture does not depend on the order of painting.
std::uint32_t mixed(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u ^ seed;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}

// Noise over soft gradients: every pixel differs from its neighbours, as in a photograph.
Picture noisePicture(int w, int h, std::uint32_t seed)
{
    return TestPictures::painted(w, h, [=](int x, int y) {
        const std::uint32_t n = mixed(x, y, seed);
        return qRgb(int((x * 255 / w + (n & 63)) % 256), int((y * 255 / h + ((n >> 8) & 63)) % 256),
                    int((n >> 16) & 255));
    });
}

struct AlignedCase {
    const char *name;
    int pw1, ph1, pw2, ph2;
    Overlay::Placement placement;
    bool levels; // picture 2 drawn from its reduced levels
};

void PrintTo(const AlignedCase &c, std::ostream *os)
{
    *os << c.name;
}

// The edge coverage the drawing gives a pixel, from the geometry model: 1 well inside
// picture 2, 0 well outside, nothing in between (where rounding may go either way).
std::optional<int> expectedAlpha(const Overlay::Geometry &g, const Overlay::Params &p, int x, int y)
{
    const std::optional<Overlay::Point> q = Overlay::pointOfPicture2(g, p, x + 0.5, y + 0.5);
    if (!q)
        return 0;
    // Picture 2's axes land on perpendicular directions: the distance from an edge in
    // surface pixels is the distance in picture 2's pixels times that axis's scale.
    const double kx = double(g.W2) / p.pw2, ky = double(g.H2) / p.ph2;
    const double inside =
        std::min(std::min(q->x, p.pw2 - q->x) * kx, std::min(q->y, p.ph2 - q->y) * ky);
    constexpr double kMargin = 0.52;
    if (inside >= kMargin)
        return 255;
    if (inside <= -kMargin)
        return 0;
    return std::nullopt;
}

class AlignedPicture2 : public ::testing::TestWithParam<AlignedCase> {};

// Laid over picture 1, the aligned picture gives the view at 100 % at transparency 0 on
// every pixel it covers wholly, picture 1 itself where it does not reach, and the view's
// blend at transparency 50 to a level; its alpha is the edge coverage of the model.
TEST_P(AlignedPicture2, MatchesTheViewAtFullSizeAndCoversWhatTheModelCovers)
{
    const AlignedCase &c = GetParam();
    const Picture one = noisePicture(c.pw1, c.ph1, 1);
    const Picture two = noisePicture(c.pw2, c.ph2, 2);
    if (c.levels)
        ASSERT_NE(two.waitForLevels(), nullptr);
    Overlay::Params p = Overlay::fullSize(c.pw1, c.ph1, c.pw2, c.ph2, c.placement);
    const Overlay::Geometry g = Overlay::compute(p);
    const Result<QImage> aligned = Overlay::renderPicture2(g, two);
    ASSERT_TRUE(aligned.ok()) << aligned.error().toStdString();
    ASSERT_EQ(aligned->size(), QSize(c.pw1, c.ph1));
    ASSERT_EQ(aligned->format(), QImage::Format_ARGB32_Premultiplied);

    QImage opaque, half;
    ASSERT_TRUE(Overlay::render(opaque, g, one, two, false).ok());
    p.T = 50;
    ASSERT_TRUE(Overlay::render(half, Overlay::compute(p), one, two, false).ok());

    int whole = 0, none = 0, worstHalf = 0, worstEdge = 0;
    for (int y = 0; y < c.ph1; ++y) {
        for (int x = 0; x < c.pw1; ++x) {
            const QRgb raw = reinterpret_cast<const QRgb *>(aligned->constScanLine(y))[x];
            const QRgb base = TestPictures::colorAt(one, x, y);
            const QRgb view = opaque.pixel(x, y);
            const int alpha = qAlpha(raw);
            for (const Channel channel : kChannels) {
                ASSERT_LE(channel(raw), alpha);
                // Premultiplied over picture 1: within a level or two of the view everywhere.
                const double over = channel(raw) + channel(base) * (255 - alpha) / 255.0;
                worstEdge = std::max(worstEdge, int(std::ceil(std::abs(channel(view) - over))));
            }
            const std::optional<int> want = expectedAlpha(g, p, x, y);
            if (!want)
                continue;
            ASSERT_EQ(alpha, *want) << "at " << x << ", " << y;
            if (alpha == 255) {
                // Away from the edges: the view's own pixels, and its blend to a level.
                ++whole;
                ASSERT_EQ(raw & 0xFFFFFF, view & 0xFFFFFF) << "at " << x << ", " << y;
                const QRgb blended = half.pixel(x, y);
                for (const Channel channel : kChannels) {
                    const double mix = (channel(base) + channel(raw)) / 2.0;
                    worstHalf =
                        std::max(worstHalf, int(std::ceil(std::abs(channel(blended) - mix))));
                }
            } else {
                ++none;
                ASSERT_EQ(view & 0xFFFFFF, base & 0xFFFFFF) << "at " << x << ", " << y;
            }
        }
    }
    EXPECT_LE(worstEdge, 2);
    EXPECT_GT(whole, 0);
    EXPECT_LE(worstHalf, 1);
    // Every case leaves part of picture 1 uncovered, so transparency is checked too.
    EXPECT_GT(none, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, AlignedPicture2,
    ::testing::Values(
        AlignedCase{"Shifted", 120, 90, 100, 70, {100, 100, 0, 13, -7}, false},
        AlignedCase{"Enlarged", 120, 90, 50, 40, {187.5L, 100, 0, -20, 9}, false},
        AlignedCase{"ReducedFromTheLevels", 120, 90, 300, 200, {31.3L, 100, 0, 30, 20}, true},
        AlignedCase{"ReducedFromThePicture", 120, 90, 300, 200, {31.3L, 100, 0, 30, 20}, false},
        AlignedCase{"TurnedAndCompressed", 140, 110, 90, 80, {104.5L, 87.25L, 17.5L, 20, 5}, false},
        AlignedCase{
            "TurnedFarAndReduced", 140, 110, 400, 300, {28.4L, 100, -133.25L, 78, -100}, true},
        AlignedCase{"MostlyOutside", 100, 80, 100, 80, {100, 100, 3, 70, -50}, false}),
    [](const ::testing::TestParamInfo<AlignedCase> &info) { return std::string(info.param.name); });

// The difference picture is |picture 1 - picture 2| where picture 2 reaches wholly, as the
// view's difference mode draws it, and transparent where it does not reach.
TEST(AlignedDifference, IsTheViewsDifferenceWherePicture2Reaches)
{
    const Picture one = noisePicture(90, 70, 3);
    const Picture two = noisePicture(60, 50, 4);
    const Overlay::Params p = Overlay::fullSize(90, 70, 60, 50, {120, 95, 8.5L, 10, 4});
    const Overlay::Geometry g = Overlay::compute(p);
    const Result<QImage> aligned = Overlay::renderPicture2(g, two);
    const Result<QImage> difference = Overlay::renderDifference(g, one, two);
    ASSERT_TRUE(aligned.ok() && difference.ok());
    ASSERT_EQ(difference->format(), QImage::Format_ARGB32);
    int compared = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 90; ++x) {
            const QRgb a = aligned->pixel(x, y), d = difference->pixel(x, y);
            ASSERT_EQ(qAlpha(d), qAlpha(a)) << "at " << x << ", " << y;
            if (qAlpha(a) == 0)
                ASSERT_EQ(d, 0u);
            if (qAlpha(a) != 255)
                continue;
            const QRgb base = TestPictures::colorAt(one, x, y);
            for (const Channel channel : kChannels)
                ASSERT_EQ(channel(d), std::abs(channel(base) - channel(a)))
                    << "at " << x << ", " << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}

TEST(AlignedPicture2Limits, RefusesAFrameBeyondTheLimitBeforeAllocating)
{
    const Picture two = noisePicture(4, 4, 5);
    const Overlay::Geometry g = Overlay::compute(Overlay::fullSize(1 << 20, 1 << 20, 4, 4, {}));
    const Result<QImage> aligned = Overlay::renderPicture2(g, two);
    ASSERT_FALSE(aligned.ok());
    EXPECT_TRUE(aligned.error().contains("zu groß"));
}

// Where the matrix puts a pixel of picture 2 is where the view at 100 % draws it: a small
// bright square's centroid in the drawn picture lies on the matrix's image of its centre.
struct MatrixCase {
    const char *name;
    Overlay::Placement placement;
    int sx, sy; // the square's top-left pixel in picture 2
};

void PrintTo(const MatrixCase &c, std::ostream *os)
{
    *os << c.name;
}

class TransformMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(TransformMatrix, MapsPointsWhereTheViewDrawsThem)
{
    const MatrixCase &c = GetParam();
    constexpr int kSide = 4; // the square's side, pixels of picture 2
    const QSize size1(200, 160), size2(80, 60);
    const Picture two = TestPictures::painted(80, 60, [&](int x, int y) {
        const bool in = x >= c.sx && x < c.sx + kSide && y >= c.sy && y < c.sy + kSide;
        return in ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    });
    // Shifted by whole pixels so that the square lands in the middle of picture 1.
    Overlay::Placement placement = c.placement;
    const double cx = c.sx + kSide / 2.0, cy = c.sy + kSide / 2.0;
    const TransformFile::Matrix first = TransformFile::matrix(size1, size2, placement);
    placement.xMove += std::round(100 - (first[0] * cx + first[1] * cy + first[2]));
    placement.yMove += std::round(80 - (first[3] * cx + first[4] * cy + first[5]));
    const Overlay::Params p = Overlay::fullSize(200, 160, 80, 60, placement);
    const Result<QImage> drawn = Overlay::renderPicture2(Overlay::compute(p), two);
    ASSERT_TRUE(drawn.ok());
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < drawn->height(); ++y)
        for (int x = 0; x < drawn->width(); ++x) {
            const double w = qGreen(reinterpret_cast<const QRgb *>(drawn->constScanLine(y))[x]);
            sum += w;
            sx += w * (x + 0.5);
            sy += w * (y + 0.5);
        }
    ASSERT_GT(sum, 0);
    const TransformFile::Matrix m = TransformFile::matrix(size1, size2, placement);
    const double wantX = m[0] * cx + m[1] * cy + m[2];
    const double wantY = m[3] * cx + m[4] * cy + m[5];
    EXPECT_NEAR(sx / sum, wantX, 0.05) << "across";
    EXPECT_NEAR(sy / sum, wantY, 0.05) << "down";
}

INSTANTIATE_TEST_SUITE_P(
    TransformFile, TransformMatrix,
    ::testing::Values(MatrixCase{"Identity", {100, 100, 0, 0, 0}, 20, 30},
                      MatrixCase{"Shifted", {100, 100, 0, 37, -12}, 60, 40},
                      MatrixCase{"Zoomed", {150, 100, 0, 5, 8}, 10, 10},
                      MatrixCase{"Compressed", {120, 80, 0, 5, 8}, 50, 45},
                      MatrixCase{"TurnedLeft", {100, 100, 30, 60, 40}, 70, 10},
                      MatrixCase{"TurnedRightAndZoomed", {130.5L, 92.25L, -47.75L, 20, 90}, 30, 50},
                      MatrixCase{"UpsideDown", {100, 100, 180, 150, 120}, 10, 50}),
    [](const ::testing::TestParamInfo<MatrixCase> &info) { return std::string(info.param.name); });

} // namespace
