/*
 * Checks the placement, drawing and saving of a two-picture overlay by comparing numbers and
 * pixels with expected values. Most tests fill a Params, turn it into a Geometry with
 * Overlay::compute, draw that into a QImage with Overlay::render and then probe pixels. The
 * expected places come from fixed numbers or from Overlay::landing, so drawing and geometry are
 * held to the same model. Failures reach the tests in two ways: refused sizes and failed saves
 * return a Status, while failing GDI+ calls throw GdiplusError. The saving tests write a small
 * gradient through PictureFile and read it back through the image library.
 */
#include "GdiPlus.h"
#include "GlobalMemory.h"
#include "ImageLibrary.h"
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "PictureFile.h"
#include "TestPictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Overlay::Params;

// A 24-bit picture of four coloured quadrants: top-left red, top-right green,
// bottom-left blue, bottom-right black.
const QRgb kQuadrant[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};

// The lower half adds 2 and the right half adds 1 to the index. In an 80 x 60 picture the point
// (60, 45) gives 2 + 1 = 3, black; a point exactly on a middle line counts as right or lower.
QRgb quadrantOf(int x, int y, int w, int h)
{
    return kQuadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
}

// The colour that c gives when laid over white with opacity f. With f = 0.5 a channel of 0 becomes
// lround(127.5) = 128, and a channel of 255 stays 255.
QRgb overWhite(QRgb c, double f)
{
    auto mix = [f](int v) { return int(std::lround(f * v + (1 - f) * 255)); };
    return qRgb(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)));
}

::testing::AssertionResult near(QRgb got, QRgb want, int tolerance = 3)
{
    // The tolerance is per channel and inclusive, and alpha is not compared. The default of 3
    // leaves room for rounding in blending; callers pass 0 where a pixel must be copied unchanged.
    if (std::abs(qRed(got) - qRed(want)) <= tolerance &&
        std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
        std::abs(qBlue(got) - qBlue(want)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QColor(got).name().toStdString() << " instead of "
                                         << QColor(want).name().toStdString();
}

// Googletest builds a new fixture for each test, so the bitmap starts out null every time, while
// several renders within one test go into the same bitmap. Picture 1 is often plain white so that
// picture 2's colours can be predicted with overWhite.
class OverlayRender : public ::testing::Test {
protected:
    const Picture white = TestPictures::white(320, 320);
    const Picture quadrants =
        TestPictures::painted(80, 60, [](int x, int y) { return quadrantOf(x, y, 80, 60); });
    QImage bit;

    // Sets just the view size. The picture sizes must still be filled in by the test before the
    // geometry is computed, and the other values keep their defaults.
    Params view(int w = 400, int h = 300)
    {
        Params p;
        p.viewW = w;
        p.viewH = h;
        return p;
    }
    // Computes the geometry, draws it into the shared bitmap and returns the geometry so that the
    // test can ask where points land. A failed Status is recorded with EXPECT, because ASSERT
    // cannot be used in a function that returns a value. Exceptions pass through to the caller,
    // which the GDI+ failure test depends on.
    Overlay::Geometry render(const Params &p, const Picture &one, const Picture &two,
                             bool hide = false)
    {
        const Overlay::Geometry g = Overlay::compute(p);
        const Status rendered = Overlay::render(bit, g, one, two, hide);
        EXPECT_TRUE(rendered.ok()) << rendered.error().toStdString();
        return g;
    }
};

TEST(OverlayGeometry, DerivedQuantitiesRoundTiesToEven)
{
    // Sizes of picture 1 scale with Z, the width of picture 2 with Z and Z2, and its height with S
    // as well. In the last row 4000 * 300 * 300 * 300 = 108000000000, which needs 64 bits. The
    // shift scales with Z alone: in the fifth row -1 * 200 / 100 = -2, although Z2 is 150.
    const struct {
        long double Z, Z2, S, XM, YM;
        int pw, ph;
        std::int64_t W1, H1, W2, H2, px, py;
    } cases[] = {
        {100, 100, 100, 0, 0, 200, 100, 200, 100, 200, 100, 0, 0},
        {50, 100, 100, 5, 3, 5, 5, 2, 2, 2, 2, 2, 2},       // 2.5 -> 2, 1.5 -> 2
        {50, 100, 100, 3, 7, 7, 3, 4, 2, 4, 2, 2, 4},       // 3.5 -> 4, 1.5 -> 2, 3.5 -> 4
        {100, 100, 50, 0, 0, 80, 60, 80, 60, 80, 30, 0, 0}, // compression halves the height
        {200, 150, 100, -1, 0, 10, 10, 20, 20, 30, 30, -2, 0},
        // The largest zooms within the ranges pass 2^31 for picture 2.
        {30000, 30000, 30000, 0, 0, 6000, 4000, 1800000, 1200000, 540000000, 108000000000, 0, 0},
    };
    for (const auto &c : cases) {
        Params p;
        p.Z = c.Z, p.Z2 = c.Z2, p.S = c.S, p.XM = c.XM, p.YM = c.YM;
        // Both pictures get the same size, so a difference between W1 and W2 or H1 and H2 can come
        // only from Z2 and S.
        p.pw1 = p.pw2 = c.pw, p.ph1 = p.ph2 = c.ph;
        const auto g = Overlay::compute(p);
        EXPECT_EQ(g.W1, c.W1) << double(c.Z);
        EXPECT_EQ(g.H1, c.H1);
        EXPECT_EQ(g.W2, c.W2);
        EXPECT_EQ(g.H2, c.H2);
        EXPECT_EQ(g.px, c.px);
        EXPECT_EQ(g.py, c.py);
    }
}

TEST(OverlayGeometry, ModesSetOriginAndCompositeSize)
{
    Params p;
    p.pw1 = 200, p.ph1 = 100;
    p.scrollX = 100, p.scrollY = -40, p.viewW = 640, p.viewH = 273;
    // On screen the origin is the negated scroll position and the composite is as large as the
    // view, whatever the size of the pictures.
    auto g = Overlay::compute(p);
    EXPECT_EQ(g.ox, -100);
    EXPECT_EQ(g.oy, 40);
    EXPECT_EQ(g.compositeW, 640);
    EXPECT_EQ(g.compositeH, 273);

    // In export mode the margins take over from the scroll position and view size, which are still
    // set here and must have no effect. The left margin 10.9 is cut to 10, not rounded to 11. The
    // width is 10 + 200 + 30 = 240 and the height 20 + 100 + 40 = 160.
    p.exportMode = true;
    p.L = 10.9L, p.O = 20, p.R = 30, p.U = 40;
    g = Overlay::compute(p);
    EXPECT_EQ(g.ox, 10);
    EXPECT_EQ(g.oy, 20);
    EXPECT_EQ(g.compositeW, 240);
    EXPECT_EQ(g.compositeH, 160);
    // Zoom scales the picture but not the margins: 100 + 40 = 140 wide and 50 + 60 = 110 high.
    p.Z = 50;
    g = Overlay::compute(p);
    EXPECT_EQ(g.compositeW, 140);
    EXPECT_EQ(g.compositeH, 110);
}

TEST(OverlayGeometry, HugeTypedValuesSaturateInsteadOfOverflowing)
{
    Params p;
    p.pw1 = p.pw2 = 100, p.ph1 = p.ph2 = 100;
    p.Z = 1e30L;
    p.XM = -1e30L;
    const auto g = Overlay::compute(p);
    EXPECT_EQ(g.W1, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(g.px, std::numeric_limits<std::int64_t>::min());
    // NaN has no nearest integer, so rounding has to settle on a fixed result.
    EXPECT_EQ(Overlay::Round(std::nanl("")), 0);
    // A shift at the limit beside a scrolled origin, whole or with a fraction, and moved
    // on as the side-by-side pane moves it: held at the limit, never past it.
    for (const long double shift : {1e30L, 9223372036854775807.0L, 1e19L + 0.5L}) {
        Params q = p;
        q.Z = 100;
        // The scroll position moves the origin to (273, -4), which pushes each shift further
        // beyond its end of the range. Adding the origin after a shift was already clamped would
        // wrap around in 64 bits, and so would the 640 added by shifted below.
        q.scrollX = -273, q.scrollY = 4;
        q.XM = shift, q.YM = -shift;
        const auto h = Overlay::compute(q);
        EXPECT_EQ(h.px, std::numeric_limits<std::int64_t>::max());
        EXPECT_EQ(h.py, std::numeric_limits<std::int64_t>::min());
        EXPECT_EQ(Overlay::shifted(h, 640).px, std::numeric_limits<std::int64_t>::max());
    }
}

TEST_F(OverlayRender, Picture1LiesWhereTheZoomAndScrollBarsPutIt)
{
    // One red pixel in the corner of a blue picture shows where the drawing starts and that it is
    // not flipped.
    const Picture one = TestPictures::painted(
        5, 5, [](int x, int y) { return x == 0 && y == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); });
    Params p = view(20, 20);
    p.Z = 50;
    p.T = 100; // picture 2 invisible
    p.pw1 = p.ph1 = 5, p.pw2 = p.ph2 = 320;
    render(p, one, white);
    // Tolerance 0 also demands that reducing picks source pixels instead of averaging them: at 5
    // to 2 pixels, a mix of red and blue would fail here.
    EXPECT_TRUE(near(bit.pixel(0, 0), qRgb(255, 0, 0), 0));
    EXPECT_TRUE(near(bit.pixel(1, 1), qRgb(0, 0, 255), 0));
    EXPECT_TRUE(near(bit.pixel(2, 0), qRgb(255, 255, 255), 0)); // drawn 2 x 2: 2.5 -> 2
    EXPECT_TRUE(near(bit.pixel(0, 2), qRgb(255, 255, 255), 0));

    // Rows 0 to 2 of picture 1 now lie above the view, so view rows 0 and 1 show its rows 3 and 4.
    // Its columns take up x = 7 to 11, and the probes sit on both sides of these edges.
    p.Z = 100;
    p.scrollX = -7, p.scrollY = 3; // picture 1 starts at (7, -3)
    render(p, one, white);
    EXPECT_TRUE(near(bit.pixel(7, 0), qRgb(0, 0, 255), 0));
    EXPECT_TRUE(near(bit.pixel(6, 0), qRgb(255, 255, 255), 0));
    EXPECT_TRUE(near(bit.pixel(11, 1), qRgb(0, 0, 255), 0));
    EXPECT_TRUE(near(bit.pixel(7, 2), qRgb(255, 255, 255), 0));
}

TEST_F(OverlayRender, Picture2LandsWhereTheFormulasSay)
{
    const struct {
        long double phi, S, XM, YM, T;
    } cases[] = {
        {0, 100, 0, 0, 0},      {0, 100, 60, 40, 50},    {90, 100, 100, 20, 0},
        {-30, 100, 120, 40, 0}, {200, 100, 160, 120, 0}, {0, 50, 30, 30, 0},
        {35, 150, 150, 60, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "angle " << double(c.phi) << ", S " << double(c.S)
                                          << ", T " << double(c.T));
        Params p = view();
        // Picture 1 and the area around it are both white, so picture 2 lies over white wherever
        // it lands, as overWhite presumes.
        p.pw1 = p.ph1 = 320;
        p.pw2 = 80, p.ph2 = 60;
        p.phi = c.phi, p.S = c.S, p.XM = c.XM, p.YM = c.YM, p.T = c.T;
        const auto g = render(p, white, quadrants);
        const double f = double(100 - c.T) / 100;
        for (int q = 0; q < 4; ++q) {
            // The centre of each quadrant of the 80 x 60 picture, as far as possible from the
            // colour edges, so that smoothing there cannot disturb the probe. For q = 3 this is
            // (60, 45); at S = 50 and a shift of (30, 30) it lands at (90, 52.5).
            const double sx = q % 2 ? 60 : 20, sy = q / 2 ? 45 : 15;
            const Overlay::Point at = Overlay::landing(g, p, sx, sy);
            // A point outside the bitmap has no pixel to compare, so a case whose quadrants leave
            // the 400 x 300 view must stop here.
            ASSERT_TRUE(QRect(0, 0, 400, 300).contains(int(at.x), int(at.y)));
            EXPECT_TRUE(near(bit.pixel(int(at.x), int(at.y)), overWhite(kQuadrant[q], f)))
                << "quadrant " << q << " at " << at.x << ", " << at.y;
        }
        // The pivot (the bottom-left corner) stays at (px, py + H2) whatever the angle.
        const Overlay::Point pivot = Overlay::landing(g, p, 0, 60);
        EXPECT_NEAR(pivot.x, double(g.px), 1e-9);
        EXPECT_NEAR(pivot.y, double(g.py + g.H2), 1e-9);
    }
}

TEST_F(OverlayRender, QuarterTurnOccupiesTheAreaLeftOfThePivot)
{
    // Fixes the direction of rotation: a positive angle turns counterclockwise on the screen. The
    // pivot is (200, 160), and with W2 = 80 and H2 = 60 the turned picture covers x from 140 to
    // 200 and y from 80 to 160. The probes lie 2 or 3 pixels inside or outside these edges.
    Params p = view();
    p.pw1 = p.ph1 = 320, p.pw2 = 80, p.ph2 = 60;
    p.phi = 90, p.XM = 200, p.YM = 100, p.T = 0;
    const auto g = render(p, white, quadrants);
    // x from px - H2 to px, y from py + H2 - W2 to py + H2; top-left pixel at the lower left.
    EXPECT_EQ(g.px, 200);
    EXPECT_TRUE(near(bit.pixel(142, 158), kQuadrant[0]));        // near (px - H2, py + H2)
    EXPECT_TRUE(near(bit.pixel(197, 158), kQuadrant[2]));        // bottom-left quadrant
    EXPECT_TRUE(near(bit.pixel(142, 82), kQuadrant[1]));         // top-right quadrant
    EXPECT_TRUE(near(bit.pixel(137, 120), qRgb(255, 255, 255))); // left of the area
    EXPECT_TRUE(near(bit.pixel(203, 120), qRgb(255, 255, 255))); // right of the area
}

// A mirrored picture 2 is drawn as its mirror image would be drawn unmirrored, pixel for
// pixel, at any zoom, compression and angle; and the geometry's points follow it there.
TEST_F(OverlayRender, MirroredPicture2IsItsMirrorImageDrawnAsItStands)
{
    const int w = 61, h = 47; // odd: the mirror axis runs through a column's middle
    // The pattern has no mirror symmetry, so a flip that is missing or goes the wrong way changes
    // the pixels.
    const auto colour = [](int x, int y) {
        return qRgb((x * 37 + y * 11) % 256, (x * x + 3 * y) % 256, (y * y * 7 + x) % 256);
    };
    const Picture original = TestPictures::painted(w, h, colour);
    const struct {
        const char *name;
        bool mirrorX, mirrorY;
        long double Z, Z2, S, phi, XM, YM;
    } cases[] = {
        {"LeftRight", true, false, 100, 100, 100, 0, 40, 30},
        {"TopBottom", false, true, 100, 100, 100, 0, 40, 30},
        {"BothWays", true, true, 100, 100, 100, 0, 40, 30},
        {"LeftRightTurned", true, false, 100, 100, 100, 33.5L, 120, 60},
        {"TopBottomQuarterTurn", false, true, 100, 100, 100, 90, 150, 20},
        {"ZoomedCompressedTurned", true, false, 150, 173.25L, 61, -121, 90, 110},
        {"Reduced", false, true, 40, 55.5L, 130, 12, 10, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reference is mirrored by moving pixels, so it does not depend on the flags under
        // test. Pixel indices mirror as w - 1 - x: column 0 takes its colour from column 60.
        const Picture image = TestPictures::painted(w, h, [&](int x, int y) {
            return colour(c.mirrorX ? w - 1 - x : x, c.mirrorY ? h - 1 - y : y);
        });
        Params p = view();
        p.pw1 = p.ph1 = 320, p.pw2 = w, p.ph2 = h;
        p.Z = c.Z, p.Z2 = c.Z2, p.S = c.S, p.phi = c.phi, p.XM = c.XM, p.YM = c.YM, p.T = 0;
        render(p, white, image);
        // The next render goes into the same bitmap, so the reference needs its own copy of the
        // pixels.
        const QImage want = bit.copy();
        Params flagged = p;
        flagged.mirrorX = c.mirrorX, flagged.mirrorY = c.mirrorY;
        const auto g = render(flagged, white, original);
        int worst = 0;
        double sum = 0, drawn = 0;
        for (int y = 0; y < bit.height(); ++y) {
            for (int x = 0; x < bit.width(); ++x) {
                const QRgb a = bit.pixel(x, y), b = want.pixel(x, y);
                // The largest difference catches a wrong pixel, and the signed sum catches a small
                // bias in one direction. Rounding differences of +1 and -1 cancel out in the sum.
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    worst = std::max(worst, std::abs(d));
                    sum += d;
                }
                // Counts the reference pixels that are not white; without this, two empty views
                // would pass as equal.
                drawn += b != qRgb(255, 255, 255);
            }
        }
        EXPECT_GT(drawn, 100); // picture 2 is in the view
        EXPECT_LE(worst, 1);
        // The view has 3 * 400 * 300 = 360000 channel values, so the signed differences may add up
        // to less than 3600.
        EXPECT_LT(std::abs(sum) / (3.0 * bit.width() * bit.height()), 0.01);
        // Moved as the side-by-side pane moves it: as from a scroll position further left.
        Params scrolled = flagged;
        // The origin is the negated scroll position, so scrolling 37 less must give the same
        // matrix as shifting the finished geometry by 37.
        scrolled.scrollX -= 37;
        const Overlay::Geometry moved = Overlay::shifted(g, 37), want2 = Overlay::compute(scrolled);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(moved.M2[i], want2.M2[i]) << i;
        // Points: a point of picture 2 lands where its mirror image's point lands unmirrored,
        // and comes back from there.
        const auto g0 = Overlay::compute(p);
        // Two opposite corners, an inner point and a point on the left-right mirror axis, which
        // that mirroring maps onto itself.
        for (const auto &[sx, sy] :
             {std::pair{0.0, 0.0}, {10.25, 3.5}, {61.0, 47.0}, {30.5, 40.0}}) {
            // Points are continuous coordinates and mirror as w - sx, unlike the pixel indices
            // above: the left edge 0 goes to the right edge 61, not to 60.
            const Overlay::Point at = Overlay::landing(g, flagged, sx, sy);
            const Overlay::Point image2 =
                Overlay::landing(g0, p, c.mirrorX ? w - sx : sx, c.mirrorY ? h - sy : sy);
            EXPECT_NEAR(at.x, image2.x, 1e-9);
            EXPECT_NEAR(at.y, image2.y, 1e-9);
            // The way back yields an optional, so it must be checked before it is dereferenced.
            const std::optional<Overlay::Point> back =
                Overlay::pointOfPicture2(g, flagged, at.x, at.y);
            ASSERT_TRUE(back);
            EXPECT_NEAR(back->x, sx, 1e-6);
            EXPECT_NEAR(back->y, sy, 1e-6);
        }
    }
}

// Views of values at the fields' old precision (whole shifts, at most two decimals of zoom,
// compression and angle) draw picture 2 at whole-pixel sizes and places, as they always
// have: the same pixels on screen, in saved pictures and in print. Each view's pixels are
// checked against the digest they had before picture 2's placement carried fractions.
TEST_F(OverlayRender, ViewsAtTheOldPrecisionDrawTheirOldPixels)
{
    const auto colour = [](int x, int y) {
        return qRgb((x * 29 + y * 7) % 256, (x * 3 + y * y) % 256, (x * y + 17) % 256);
    };
    // Swapping x and y gives picture 1 a pattern different from picture 2's, so drawing one in
    // place of the other changes the digest.
    const Picture one = TestPictures::painted(173, 131, [&](int x, int y) { return colour(y, x); });
    const Picture two = TestPictures::painted(97, 61, colour);
    const struct {
        const char *name;
        Overlay::CompareMode mode;
        bool exportMode;
        long double Z, Z2, S, phi, XM, YM, T;
        const char *digest;
    } cases[] = {
        {"Plain", Overlay::CompareMode::Blend, false, 100, 100, 100, 0, 0, 0, 50,
         "08628613ddf1414d8338c9388f0ac5362ee7f94f"},
        {"ShiftedTransparent", Overlay::CompareMode::Blend, false, 100, 100, 100, 0, 37, -12, 35,
         "dd223ae74470deb0ee9865d25e85f5dfaa6106ae"},
        {"ZoomedCompressed", Overlay::CompareMode::Blend, false, 250, 123.45L, 87.5L, 0, 11, 19, 20,
         "1710a49535a29bc3867dd30a648e599905f69432"},
        {"Turned", Overlay::CompareMode::Blend, false, 100, 100, 100, 17.25L, 40, 30, 0,
         "be2999e442372068b3b59c0fb0d69f2167297c1e"},
        {"TurnedReduced", Overlay::CompareMode::Difference, false, 37, 211.11L, 93.33L, -121.5L, 80,
         5, 0, "1d951423a944810cb0dd97345eeafa2e38d61b50"},
        {"Split", Overlay::CompareMode::Split, false, 150, 99.99L, 100.01L, 3.01L, -7, 13, 0,
         "9fbf5a4109c69057e0ba8ab2d61d427016e3c962"},
        {"Checker", Overlay::CompareMode::Checker, false, 180, 100, 100, 90, 120, -40, 0,
         "4fa878b112e0bb12dd1aa45f7d7216198d71e4dd"},
        {"Output", Overlay::CompareMode::Blend, true, 100, 110.5L, 95, 12.34L, 23, -17, 40,
         "4ebb6e2bae8c57550351f4cc6b4a98e316b10442"},
        {"OutputReduced", Overlay::CompareMode::Difference, true, 43, 100.01L, 100, -0.01L, 1, 1, 0,
         "9fd75a86488879e59c0d7e2b344d0f30a55221e5"},
    };
    for (const auto &c : cases) {
        Params p = view(300, 220);
        p.pw1 = one.width(), p.ph1 = one.height(), p.pw2 = two.width(), p.ph2 = two.height();
        p.Z = c.Z, p.Z2 = c.Z2, p.S = c.S, p.phi = c.phi, p.XM = c.XM, p.YM = c.YM, p.T = c.T;
        p.exportMode = c.exportMode;
        // Margins and scroll position are set for every case, but the geometry uses the margins in
        // export mode and the scroll position otherwise.
        p.L = 5, p.O = 3, p.R = 7, p.U = 2;
        p.scrollX = -11, p.scrollY = 6;
        Overlay::CompareView mode;
        mode.mode = c.mode;
        // Calls the renderer directly because the fixture's helper has no parameter for the
        // compare mode.
        ASSERT_TRUE(Overlay::render(bit, Overlay::compute(p), one, two, false, mode).ok());
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // Hashes row by row and takes just width * 4 bytes of each, so padding at the end of a row
        // cannot enter the digest. The fourth byte of each pixel is included, so a change there
        // fails the test even when the colours are equal.
        for (int y = 0; y < bit.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(bit.constScanLine(y)),
                                        bit.width() * 4));
        EXPECT_EQ(hash.result().toHex().toStdString(), c.digest) << c.name;
    }
}

// Values with a finer digit place picture 2 exactly: a smooth spot of picture 2 is drawn
// where the geometry model lands its centre, to a few hundredths of a pixel, turned,
// zoomed and compressed placements included; the old whole-pixel arithmetic would put it
// up to half a pixel off.
TEST_F(OverlayRender, FinerValuesDrawPicture2AtItsExactPlace)
{
    // The spot is centred on the middle of pixel (30, 24) and fades to 0 well before the picture's
    // edges: the nearest edge is about six sigma away. That way its centre of brightness is not
    // distorted by a cut-off rim.
    const double cx = 30.5, cy = 24.5, sigma = 4;
    const Picture spot = TestPictures::painted(61, 49, [&](int x, int y) {
        const double d2 = std::pow(x + 0.5 - cx, 2) + std::pow(y + 0.5 - cy, 2);
        const int v = int(std::lround(255 * std::exp(-d2 / (2 * sigma * sigma))));
        return qRgb(v, v, v);
    });
    // Black adds nothing to the brightness sums, and at 320 x 320 picture 1 fills the view, so no
    // white surroundings enter them either.
    const Picture black = TestPictures::painted(320, 320, [](int, int) { return qRgb(0, 0, 0); });
    const struct {
        const char *name;
        long double Z2, S, phi, XM, YM;
    } cases[] = {
        {"QuarterPixelShift", 100, 100, 0, 40.25L, 30.75L},
        {"HundredthsOfAPixel", 100, 100, 0, 40.07L, 29.93L},
        {"ZoomThousandths", 123.457L, 100, 0, 33.5L, 21.25L},
        {"CompressedTurned", 140.125L, 87.655L, 23.456L, 80.33L, 10.66L},
        {"TurnedFarAround", 100.001L, 100, -151.357L, 150.6L, 160.4L},
    };
    double worst = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Params p = view(320, 320);
        p.pw1 = p.ph1 = 320, p.pw2 = 61, p.ph2 = 49;
        p.Z2 = c.Z2, p.S = c.S, p.phi = c.phi, p.XM = c.XM, p.YM = c.YM, p.T = 0;
        // The finer placement is a precondition of this test: values that fall under the
        // whole-pixel arithmetic could miss the limit below for good reason.
        ASSERT_TRUE(Overlay::placedExactly(p));
        const auto g = render(p, black, spot);
        const Overlay::Point want = Overlay::landing(g, p, cx, cy);
        // Finds the drawn centre as the average of pixel centres weighted by brightness, which
        // resolves fractions of a pixel. For the quarter-pixel case the model gives (70.75,
        // 55.25); whole-pixel placement would give (70.5, 55.5), about 0.35 off.
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < bit.height(); ++y) {
            for (int x = 0; x < bit.width(); ++x) {
                const double v = qGreen(bit.pixel(x, y));
                sum += v, sx += v * (x + 0.5), sy += v * (y + 0.5);
            }
        }
        // Guards the divisions below and makes sure that the spot is really in the view.
        ASSERT_GT(sum, 1000);
        const double error = std::hypot(sx / sum - want.x, sy / sum - want.y);
        worst = std::max(worst, error);
        EXPECT_LT(error, 0.05) << "drawn at " << sx / sum << ", " << sy / sum << " instead of "
                               << want.x << ", " << want.y;
    }
    std::printf("worst distance of the drawn spot from the model: %.3f px (limit 0.05)\n", worst);
}

TEST_F(OverlayRender, HiddenOrTransparentPicture2LeavesPicture1)
{
    for (const bool hide : {true, false}) {
        Params p = view();
        p.pw1 = p.ph1 = 320, p.pw2 = 80, p.ph2 = 60;
        // Each pass tests one way on its own: hidden while fully opaque, then shown while fully
        // transparent. If picture 2 were drawn, the first two probes would be red and black; the
        // third lies outside it.
        p.T = hide ? 0 : 100;
        render(p, white, quadrants, hide);
        for (const QPoint at : {QPoint(10, 10), QPoint(70, 50), QPoint(300, 200)})
            EXPECT_TRUE(near(bit.pixel(at), qRgb(255, 255, 255), 0)) << hide;
    }
}

TEST_F(OverlayRender, WhiteOverWhiteStaysWhite)
{
    // The view is wider than the 320-pixel pictures, so the samples cover the blended area, the
    // right edge and the empty background. The comparison is exact, because losing a single level
    // in blending would tint the white.
    Params p = view(640, 273);
    p.pw1 = p.ph1 = p.pw2 = p.ph2 = 320;
    render(p, white, white);
    for (int y = 0; y < 273; y += 7)
        for (int x = 0; x < 640; x += 7)
            ASSERT_EQ(bit.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST_F(OverlayRender, ExportCompositeHoldsPicture1WithItsMargins)
{
    const Picture one = TestPictures::painted(200, 100, [](int, int) { return qRgb(0, 0, 255); });
    Params p;
    p.exportMode = true;
    p.L = 10, p.O = 20, p.R = 30, p.U = 40;
    p.pw1 = 200, p.ph1 = 100, p.pw2 = 80, p.ph2 = 60, p.T = 0;
    p.XM = 100, p.YM = 0;
    render(p, one, quadrants);
    // Must hold before the probes, which read up to x = 210. Picture 1 covers x from 10 to 209 and
    // y from 20 to 119, and the next four probes after its size check sit directly on or beside
    // those edges.
    ASSERT_EQ(bit.size(), QSize(240, 160));
    EXPECT_TRUE(near(bit.pixel(9, 50), qRgb(255, 255, 255), 0));
    EXPECT_TRUE(near(bit.pixel(10, 119), qRgb(0, 0, 255), 0));
    EXPECT_TRUE(near(bit.pixel(209, 50), qRgb(0, 0, 255), 0));
    EXPECT_TRUE(near(bit.pixel(210, 50), qRgb(255, 255, 255), 0));
    EXPECT_TRUE(near(bit.pixel(100, 120), qRgb(255, 255, 255), 0));
    // Picture 2 starts from (10, 20) plus its shift.
    EXPECT_TRUE(near(bit.pixel(112, 22), kQuadrant[0]));
    EXPECT_TRUE(near(bit.pixel(185, 75), kQuadrant[3]));
}

// The composite is white exactly where picture 1 is not drawn, in one render after the
// other into the same bitmap: nothing of an earlier picture 1 stays, whether picture 1
// lies inside, partly off the composite or covers all of it.
TEST_F(OverlayRender, WhiteExactlyAroundPicture1)
{
    // Each source pixel has its own colour and none is white, so both a wrong source pixel and a
    // missing one show up.
    const Picture one =
        TestPictures::painted(7, 5, [](int x, int y) { return qRgb(x * 30, y * 40, 100); });
    // The order matters, since the renders share one bitmap. After the 28 x 20 picture has covered
    // the whole 20 x 16 composite, the last small placement would reveal whatever was not cleared.
    const struct {
        const char *name;
        long double scrollX, scrollY, Z;
    } placements[] = {
        {"at the top-left corner", 0, 0, 100},
        {"inside", -5, -4, 100},
        {"partly off the left and top", 3, 2, 200},
        {"partly off the right and bottom", -15, -12, 200},
        {"covering the composite", 2, 1, 400},
        {"inside again", -9, -7, 100},
    };
    for (const auto &c : placements) {
        SCOPED_TRACE(c.name);
        Params p = view(20, 16);
        p.pw1 = 7, p.ph1 = 5, p.pw2 = p.ph2 = 320;
        p.Z = c.Z, p.scrollX = c.scrollX, p.scrollY = c.scrollY;
        // Picture 2 is hidden, so only picture 1 and the background decide the pixels.
        const Overlay::Geometry g = render(p, one, white, true);
        ASSERT_EQ(bit.size(), QSize(20, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                const std::int64_t i = x - g.ox, k = y - g.oy;
                const bool inside = i >= 0 && i < g.W1 && k >= 0 && k < g.H1;
                // Enlarging repeats source pixels by integer division. At 200 % the picture is 14
                // wide, so i = 5 shows column 5 * 7 / 14 = 2, with red 60.
                const QRgb want = inside ? qRgb(int(i * 7 / g.W1) * 30, int(k * 5 / g.H1) * 40, 100)
                                         : qRgb(255, 255, 255);
                ASSERT_EQ(bit.pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(OverlayRender, DegenerateTransformsDrawNothingAndLeakNothing)
{
    // Taken before the renders, so that the final comparison shows whether an early way out for an
    // empty picture 2 leaves a GDI+ object behind.
    const int objects = GdiPlus::liveObjects();
    for (const long double z2 : {0.0L, -0.0L, 1e-30L}) {
        Params p = view();
        p.pw1 = p.ph1 = 320, p.pw2 = 80, p.ph2 = 60, p.T = 0;
        p.Z2 = z2;
        EXPECT_NO_THROW(render(p, white, quadrants));
        // At normal size this pixel would be the middle of the red quadrant.
        EXPECT_TRUE(near(bit.pixel(20, 15), qRgb(255, 255, 255), 0));
    }
    // Zero compression flattens the height alone, while the width stays at 80: the transform
    // cannot be inverted, though not every side is zero.
    Params p = view();
    p.pw1 = p.ph1 = 320, p.pw2 = 80, p.ph2 = 60, p.S = 0;
    EXPECT_NO_THROW(render(p, white, quadrants));
    EXPECT_EQ(GdiPlus::liveObjects(), objects);
}

TEST_F(OverlayRender, AGraphicsFailureRaisesItsTextAndReleasesEverything)
{
    const int objects = GdiPlus::liveObjects();
    // The calls belong to different steps of a render, so each failure interrupts it with a
    // different set of objects alive.
    for (const char *op : {"GdipCreateFromHDC", "GdipMultiplyMatrix", "GdipCreateBitmapFromGdiDib",
                           "GdipDrawImageRectRect", "GdipSetImageAttributesColorMatrix"}) {
        GdiPlus::failNext(op, InvalidParameter);
        Params p = view();
        p.pw1 = p.ph1 = 320, p.pw2 = 80, p.ph2 = 60;
        try {
            render(p, white, quadrants);
            ADD_FAILURE() << op << " raised nothing";
        } catch (const GdiplusError &e) {
            EXPECT_STREQ(e.what(),
                         "(GDI+ Error) One of the arguments passed to the method was not valid");
        }
        // Counted after the catch, when unwinding has already destroyed the renderer's local
        // objects. The baseline stays the same for all calls, so a leak in one pass would also
        // show in the later ones.
        EXPECT_EQ(GdiPlus::liveObjects(), objects) << op;
    }
}

TEST_F(OverlayRender, ATooLargeExportIsRefusedBeforeAllocating)
{
    Params p;
    p.exportMode = true;
    p.pw1 = p.ph1 = 320, p.pw2 = p.ph2 = 320;
    p.Z = 30000; // 96000 x 96000
    for (const Extended right : {0.0L, 1e15L}) {
        p.R = right;
        // The refusal must arrive as a Status with a message, not as an exception. At four bytes a
        // pixel, 96000 x 96000 would take about 37 GB.
        const Status rendered = Overlay::render(bit, Overlay::compute(p), white, white, false);
        EXPECT_FALSE(rendered.ok());
        EXPECT_TRUE(rendered.error().contains("zu groß")) << rendered.error().toStdString();
        // The fixture's bitmap starts out null, so it is still null only if the size was checked
        // before allocating.
        EXPECT_TRUE(bit.isNull());
        // For the second pass the zoom is back to normal, so the huge right margin alone must
        // cause the refusal.
        p.Z = 100;
    }
}

TEST_F(OverlayRender, WorkIsBoundedByTheViewAtHugeZooms)
{
    // 30000 % of picture 1 and picture 2: 96000 pixels wide; the view stays 400 x 300 and
    // shows the pixel under its top-left corner.
    Params p = view();
    p.Z = 30000, p.T = 0;
    p.pw1 = p.ph1 = 320, p.pw2 = 80, p.ph2 = 60;
    render(p, white, quadrants);
    // One source pixel covers 300 x 300 view pixels, so the view shows fewer than two of them in
    // each direction, deep inside the 40 x 30 red quadrant.
    EXPECT_TRUE(near(bit.pixel(10, 10), kQuadrant[0]));
    EXPECT_TRUE(near(bit.pixel(399, 299), kQuadrant[0]));
}

// Each test gets its own temporary folder, which QTemporaryDir removes together with its files
// when the fixture is destroyed.
class SavedPictures : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Red grows with x and green with y, so swapped axes or a flipped picture are noticed. A row
    // of 31 pixels takes 93 bytes at 24 bits, not a multiple of four, which brings in row padding
    // in formats that align their rows.
    QImage composed()
    {
        QImage image(31, 17, QImage::Format_RGB32);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 31; ++x)
                image.setPixel(x, y, qRgb(x * 8, y * 15, 100));
        return image;
    }
};

TEST_F(SavedPictures, EveryFormatReloadsToTheExportedPixels)
{
    // The upper-case extension checks that the format is chosen without regard to case.
    for (const char *name : {"out.bmp", "out.png", "out.tif", "out.TIFF", "out.jpg"}) {
        const QString path = dir.filePath(name);
        const Status saved = PictureFile::save(composed(), path);
        ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
        dib d;
        PxOpenImage(&d, path.toUtf8().constData(), 0, 0);
        ASSERT_NE(d.poi, nullptr) << name;
        EXPECT_EQ(DibWidth(d), 31);
        EXPECT_EQ(DibHeight(d), 17);
        // JPEG is lossy, so its colours may differ by up to 24 per channel; the other formats must
        // return them exactly.
        const int tolerance = QString(name).endsWith(".jpg") ? 24 : 0;
        for (const QPoint at : {QPoint(0, 0), QPoint(30, 0), QPoint(15, 8), QPoint(30, 16)}) {
            // Rows are counted from the bottom here, so the top row 0 of the 17 is read as row 16.
            // The value holds red in bits 16 to 23, green in 8 to 15 and blue in the lowest eight.
            const std::uint32_t v = PxReadPixel(d, at.x(), 16 - at.y());
            const QRgb got = qRgb(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
            EXPECT_TRUE(near(got, composed().pixel(at), tolerance)) << name << " " << at.x();
        }
        FreeDib(d);
    }
}

TEST_F(SavedPictures, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    const QString existing = dir.filePath("keep.png");
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();

    const Status missingFolder =
        PictureFile::save(composed(), dir.filePath("missing/folder/x.png"));
    EXPECT_FALSE(missingFolder.ok());
    EXPECT_FALSE(missingFolder.error().isEmpty());
    const Status unknownFormat = PictureFile::save(composed(), dir.filePath("picture.xyz"));
    EXPECT_FALSE(unknownFormat.ok());
    EXPECT_TRUE(unknownFormat.error().startsWith("Unbekanntes Dateiformat"));
    // This save aims at the existing file, so the check of its contents at the end covers a null
    // image as well.
    EXPECT_FALSE(PictureFile::save(QImage(), existing).ok());

    // A folder that cannot be written: the old file stays as it was.
    if (::geteuid() != 0) {
        // Skipped for root, whom permission bits do not stop. The file itself stays writable, so a
        // save that simply opened it in place would succeed and fail this expectation.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(PictureFile::save(composed(), existing).ok());
        // Write permission has to come back, or the temporary folder could not be emptied and
        // removed.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }
    QFile check(existing);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old contents"));
}

} // namespace
