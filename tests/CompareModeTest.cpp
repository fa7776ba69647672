// The compare modes of the overlay renderer, each against a plain reference built per
// pixel: the split, checker and lens modes pick, by their rule, between a blend at full
// opacity and picture 1 alone; the difference is checked exactly where picture 2 lies
// square on whole pixels, and against blends over black and white where its edges are
// mixed by their coverage.
#include "AffineDraw.h"
#include "DifferenceReference.h"
#include "GdiPlus.h"
#include "Marks.h"
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {

using Overlay::CompareMode;
using Overlay::CompareView;
using Overlay::Params;

int channel(QRgb c, int ch)
{
    return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c);
}

// A picture with detail everywhere.
QRgb detail(int x, int y)
{
    return qRgb((x * 7 + y * 3) & 255, (x * y) & 255, ((x ^ y) * 5) & 255);
}

// An 8-bit picture whose 256 colours are spread over the cube, its indices a pattern.
Picture palettePicture(int w, int h)
{
    Picture p = Picture::blank(w, h, 8);
    auto *table = reinterpret_cast<std::uint8_t *>(p.record().pmi->bmiColors);
    for (int i = 0; i < 256; ++i) {
        table[4 * i] = std::uint8_t(i * 37);
        table[4 * i + 1] = std::uint8_t(255 - i);
        table[4 * i + 2] = std::uint8_t(i * 11 + 60);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels()[p.stride() * y + x] = std::uint8_t(x * 13 + y * 5);
    return p;
}

// The colour of pixel (x, y), y downward, of an 8-bit picture with a table.
QRgb paletteAt(const Picture &p, int x, int y)
{
    const std::uint8_t index = p.view().topRow(y)[x];
    const auto *table = reinterpret_cast<const std::uint8_t *>(p.record().pmi->bmiColors);
    return qRgb(table[4 * index + 2], table[4 * index + 1], table[4 * index]);
}

class CompareModes : public ::testing::Test {
protected:
    const Picture picture1 = TestPictures::painted(300, 260, detail);
    const Picture picture2 =
        TestPictures::painted(70, 50, [](int x, int y) { return detail(y * 3, x + 11); });
    const Picture palette2 = palettePicture(70, 50);

    void TearDown() override { Raster::setWideVectorsEnabled(true); }

    // Picture 2 enlarged, squeezed, turned and shifted, half transparent in blending.
    static Params params(int w, int h, const Picture &one, const Picture &two)
    {
        Params p;
        p.viewW = w, p.viewH = h;
        p.pw1 = one.width(), p.ph1 = one.height();
        p.pw2 = two.width(), p.ph2 = two.height();
        p.Z2 = 300, p.S = 90, p.phi = 17, p.XM = 40, p.YM = 30, p.T = 40;
        return p;
    }
    static QImage render(const Params &p, const Picture &one, const Picture &two, bool hide,
                         const CompareView &view = {})
    {
        QImage bit;
        const Status rendered = Overlay::render(bit, Overlay::compute(p), one, two, hide, view);
        EXPECT_TRUE(rendered.ok()) << rendered.error().toStdString();
        return bit;
    }
};

// Where picture 2 shows in a mode, by the mode's rule.
using Region = std::function<bool(int x, int y)>;

struct RegionCase {
    const char *name;
    CompareView view;
    int w, h;
    Region picture2;
    bool palette = false;
};

CompareView split(double fraction)
{
    CompareView v;
    v.mode = CompareMode::Split;
    v.splitFraction = fraction;
    return v;
}

CompareView lens(bool inside, int x, int y)
{
    CompareView v;
    v.mode = CompareMode::Lens;
    v.lensInside = inside;
    v.lensX = x, v.lensY = y;
    return v;
}

CompareView checker()
{
    CompareView v;
    v.mode = CompareMode::Checker;
    return v;
}

Region fromColumn(int divider)
{
    return [divider](int x, int) { return x >= divider; };
}

Region disc(int cx, int cy)
{
    return [cx, cy](int x, int y) {
        return std::int64_t(x - cx) * (x - cx) + std::int64_t(y - cy) * (y - cy) <= 100 * 100;
    };
}

const Region kOddTiles = [](int x, int y) { return (x / 32 + y / 32) % 2 == 1; };
const Region kNowhere = [](int, int) { return false; };

// clang-format off
const RegionCase kRegionCases[] = {
    {"split in the middle", split(0.5), 250, 230, fromColumn(125)},
    {"split, odd width: 33.5 rounds to the even 34", split(0.5), 67, 45, fromColumn(34)},
    {"split at a quarter, odd width: 16.75 gives 17", split(0.25), 67, 45, fromColumn(17)},
    {"split at 0: picture 2 everywhere", split(0), 250, 230, fromColumn(0)},
    {"split at 1: the divider past the composite", split(1), 250, 230, kNowhere},
    {"split beyond 1 counts as 1", split(7), 250, 230, kNowhere},
    {"split below 0 counts as 0", split(-3), 250, 230, fromColumn(0)},
    {"split at no number counts as the middle", split(std::numeric_limits<double>::quiet_NaN()), 250, 230, fromColumn(125)},
    {"split, 8-bit picture 2 with a table", split(0.4), 250, 230, fromColumn(100), true},
    {"checker", checker(), 250, 230, kOddTiles},
    {"checker, odd size", checker(), 67, 45, kOddTiles},
    {"checker, 8-bit picture 2 with a table", checker(), 250, 230, kOddTiles, true},
    {"lens within the view", lens(true, 120, 100), 250, 230, disc(120, 100)},
    {"lens at the top-left corner", lens(true, 0, 0), 250, 230, disc(0, 0)},
    {"lens partly off the left edge", lens(true, -50, 120), 250, 230, disc(-50, 120)},
    {"lens wholly off the composite", lens(true, -1000, -1000), 250, 230, kNowhere},
    {"lens with the pointer outside the view", lens(false, 120, 100), 250, 230, kNowhere},
    {"lens, odd size", lens(true, 30, 20), 67, 45, disc(30, 20)},
    {"lens, 8-bit picture 2 with a table", lens(true, 120, 100), 250, 230, disc(120, 100), true},
};
// clang-format on

// In each case the mode's render is, pixel by pixel, the blend at full opacity where the
// rule shows picture 2 and picture 1 alone elsewhere; exactly on the plain path, within a
// level where the wide vector path groups a row's pixels otherwise. Hidden, it is picture 1
// alone everywhere.
TEST_F(CompareModes, EachModeShowsPicture2WhereItsRuleSays)
{
    for (const bool wide : {false, true}) {
        Raster::setWideVectorsEnabled(wide);
        for (const RegionCase &c : kRegionCases) {
            SCOPED_TRACE(std::string(c.name) + (wide ? ", wide path" : ", plain path"));
            const Picture &two = c.palette ? palette2 : picture2;
            Params p = params(c.w, c.h, picture1, two);
            const QImage mode = render(p, picture1, two, false, c.view);
            const QImage hidden = render(p, picture1, two, true, c.view);
            const QImage alone = render(p, picture1, two, true);
            p.T = 0;
            const QImage opaque = render(p, picture1, two, false);
            ASSERT_EQ(mode.size(), QSize(c.w, c.h));
            EXPECT_EQ(hidden, alone);
            int shown = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const bool inside = c.picture2(x, y);
                    const QRgb want = inside ? opaque.pixel(x, y) : alone.pixel(x, y);
                    shown += inside && want != alone.pixel(x, y);
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_LE(std::abs(channel(mode.pixel(x, y), ch) - channel(want, ch)),
                                  wide ? 1 : 0)
                            << "pixel " << x << ", " << y << (inside ? " (picture 2)" : "");
                }
            // The fixture reaches into the region wherever the region is not empty.
            if (c.picture2(c.w / 2, c.h / 2) || c.picture2(0, 0)) {
                EXPECT_GT(shown, 0) << "picture 2 not in the region: the case shows nothing";
            }
        }
    }
}

CompareView sideBySide(double fraction)
{
    CompareView v;
    v.mode = CompareMode::SideBySide;
    v.splitFraction = fraction;
    return v;
}

// Side by side, the left pane is picture 1 alone and the right pane, from the divider's
// column on, is picture 2 alone over white as the blend at full opacity draws it from a
// view scrolled left by that column: the same scene point under the same pixel of either
// pane, picture 2 turned, squeezed and shifted. Hidden, the right pane is white.
TEST_F(CompareModes, SideBySideShowsTheSameSceneInBothPanes)
{
    const Picture white = TestPictures::white(300, 260);
    const struct {
        const char *name;
        double fraction;
        int w, h, divider;
        bool palette;
    } cases[] = {
        {"panes of equal width", 0.5, 250, 230, 125, false},
        {"odd width: 33.5 rounds to the even 34", 0.5, 67, 45, 34, false},
        {"a narrow left pane", 0.2, 250, 230, 50, false},
        {"all right pane", 0, 250, 230, 0, false},
        {"all left pane", 1, 250, 230, 250, false},
        {"8-bit picture 2 with a table", 0.4, 250, 230, 100, true},
    };
    for (const bool wide : {false, true}) {
        Raster::setWideVectorsEnabled(wide);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wide ? ", wide path" : ", plain path"));
            const Picture &two = c.palette ? palette2 : picture2;
            Params p = params(c.w, c.h, picture1, two);
            const QImage got = render(p, picture1, two, false, sideBySide(c.fraction));
            const QImage hidden = render(p, picture1, two, true, sideBySide(c.fraction));
            const QImage alone = render(p, picture1, two, true);
            Params moved = p;
            moved.T = 0;
            moved.scrollX -= c.divider;
            const QImage pane2 = render(moved, white, two, false);
            ASSERT_EQ(got.size(), QSize(c.w, c.h));
            int shown = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const bool right = x >= c.divider;
                    const QRgb want = right ? pane2.pixel(x, y) : alone.pixel(x, y);
                    shown += right && want != qRgb(255, 255, 255);
                    ASSERT_EQ(hidden.pixel(x, y), right ? qRgb(255, 255, 255) : want)
                        << "hidden, pixel " << x << ", " << y;
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_LE(std::abs(channel(got.pixel(x, y), ch) - channel(want, ch)),
                                  wide ? 1 : 0)
                            << "pixel " << x << ", " << y << (right ? " (right pane)" : "");
                }
            if (c.divider < c.w / 2) {
                EXPECT_GT(shown, 0) << "picture 2 not in the right pane: the case shows nothing";
            }
        }
    }
}

// The pane arithmetic the view's gestures use: a column of either pane and the column of
// the other that shows the same scene point.
TEST(SideBySidePanes, EachColumnHasItsSceneColumnAndItsTwinInTheOtherPane)
{
    const struct {
        double x;
        int divider;
        double scene, other;
    } cases[] = {
        {10.5, 100, 10.5, 110.5},
        {110.5, 100, 10.5, 10.5},
        {100, 100, 0, 0},
        {99.5, 100, 99.5, 199.5},
        {0, 0, 0, 0},
        {30, 0, 30, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Overlay::sceneX(c.x, c.divider), c.scene);
        EXPECT_EQ(Overlay::otherPaneX(c.x, c.divider), c.other);
    }
}

// An output of two panes: twice picture 1's width with its margins, divided in the middle,
// each half as the screen's panes would draw it; the zoom that fits a rectangle leaves
// room for both.
TEST_F(CompareModes, ASideBySideOutputIsTwoPanesOfPicture1sFrame)
{
    Params p = params(0, 0, picture1, picture2);
    p.exportMode = true;
    p.L = 5, p.O = 4, p.R = 3, p.U = 2;
    Params two = p;
    two.sideBySide = true;
    const Overlay::Geometry g1 = Overlay::compute(p), g2 = Overlay::compute(two);
    EXPECT_EQ(g2.compositeW, 2 * g1.compositeW);
    EXPECT_EQ(g2.compositeH, g1.compositeH);
    const QImage got = render(two, picture1, picture2, false, sideBySide(0.5));
    const QImage left = render(p, picture1, picture2, true);
    Params alone = p;
    alone.T = 0;
    QImage right;
    ASSERT_TRUE(Overlay::render(right, Overlay::compute(alone), TestPictures::white(300, 260),
                                picture2, false)
                    .ok());
    const int w = int(g1.compositeW);
    EXPECT_EQ(got.copy(0, 0, w, got.height()), left);
    EXPECT_EQ(got.copy(w, 0, w, got.height()), right);

    const Extended z = Overlay::fittingZoom(two, 400, 400, 1000);
    two.Z = z;
    const Overlay::Geometry fitted = Overlay::compute(two);
    EXPECT_LE(fitted.compositeW, 400);
    EXPECT_GE(fitted.compositeW, 396);
}

// Picture 2 unturned at 100 % and shifted by whole pixels: every pixel it covers is
// covered wholly and samples one of its pixels, so the difference is exact.
TEST_F(CompareModes, DifferenceIsEachChannelsDistanceWherePicture2Lies)
{
    for (const bool palette : {false, true}) {
        SCOPED_TRACE(palette ? "8-bit picture 2 with a table" : "24-bit picture 2");
        const Picture &two = palette ? palette2 : picture2;
        Params p = params(120, 90, picture1, two);
        p.Z2 = 100, p.S = 100, p.phi = 0, p.XM = 13, p.YM = 7; // T stays 40: not used
        CompareView view;
        view.mode = CompareMode::Difference;
        const QImage got = render(p, picture1, two, false, view);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                const QRgb one = TestPictures::colorAt(picture1, x, y);
                QRgb want = one;
                if (x >= 13 && x < 13 + 70 && y >= 7 && y < 7 + 50) {
                    const QRgb c2 = palette ? paletteAt(two, x - 13, y - 7)
                                            : TestPictures::colorAt(two, x - 13, y - 7);
                    want = qRgb(std::abs(qRed(one) - qRed(c2)), std::abs(qGreen(one) - qGreen(c2)),
                                std::abs(qBlue(one) - qBlue(c2)));
                }
                ASSERT_EQ(QColor(got.pixel(x, y)).name(), QColor(want).name())
                    << "pixel " << x << ", " << y;
            }
        EXPECT_EQ(render(p, picture1, two, true, view), render(p, picture1, two, true));
    }
}

// Turned and enlarged: blends at full opacity over black and over white give, per
// channel, the coverage a and a c2, and the difference over picture 1's c1 must be
// c1 + a (|c1 - c2| - c1) = (1 - a) c1 + |a c1 - a c2|.
TEST_F(CompareModes, DifferenceIsWeightedByTheEdgeCoverage)
{
    const Picture black = Picture::blank(300, 260, 24, 0);
    const Picture white = TestPictures::white(300, 260);
    Params p = params(250, 230, picture1, picture2);
    CompareView view;
    view.mode = CompareMode::Difference;
    const QImage got = render(p, picture1, picture2, false, view);
    p.T = 0;
    const QImage overBlack = render(p, black, picture2, false);
    const QImage overWhite = render(p, white, picture2, false);
    int edges = 0;
    double worst = 0;
    for (int y = 0; y < 230; ++y)
        for (int x = 0; x < 250; ++x) {
            const QRgb one = TestPictures::colorAt(picture1, x, y);
            for (int ch = 0; ch < 3; ++ch) {
                const double k = channel(overBlack.pixel(x, y), ch);
                const double a = 1 - (channel(overWhite.pixel(x, y), ch) - k) / 255;
                const double c1 = channel(one, ch);
                const double want = (1 - a) * c1 + std::abs(a * c1 - k);
                const double e = std::abs(channel(got.pixel(x, y), ch) - want);
                worst = std::max(worst, e);
                ASSERT_LE(e, 4) << "pixel " << x << ", " << y << " channel " << ch << ", coverage "
                                << a;
                edges += ch == 0 && a > 0.1 && a < 0.9;
            }
        }
    EXPECT_GT(edges, 100) << "the fixture has too few edge pixels";
    std::printf("worst error against the coverage reference: %.3f levels\n", worst);
}

// The marks change the divider's column (the last column when the divider lies past the
// composite) or the lens's boundary, in black and white dashes, and nothing else; the
// other modes and a lens without the pointer have none.
TEST_F(CompareModes, MarksOnlyTouchTheDividerOrTheLensOutline)
{
    const auto splitColumn = [](int column) {
        return [column](int x, int) { return x == column; };
    };
    const auto outline = [](int cx, int cy) {
        return [cx, cy](int x, int y) {
            const auto in = [&](int u, int v) {
                return (u - cx) * (u - cx) + (v - cy) * (v - cy) <= 10000;
            };
            return in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1));
        };
    };
    const CompareView difference = [] {
        CompareView v;
        v.mode = CompareMode::Difference;
        return v;
    }();
    const struct {
        const char *name;
        CompareView view;
        bool hide;
        Region marked;
    } cases[] = {
        {"divider in the middle", split(0.5), false, splitColumn(125)},
        {"divider at 0", split(0), false, splitColumn(0)},
        {"divider past the composite: on the last column", split(1), false, splitColumn(249)},
        {"divider with picture 2 hidden", split(0.3), true, splitColumn(75)},
        {"lens outline", lens(true, 120, 100), false, outline(120, 100)},
        {"lens outline at a corner", lens(true, 0, 229), false, outline(0, 229)},
        {"lens outline with picture 2 hidden", lens(true, 120, 100), true, outline(120, 100)},
        {"no lens without the pointer", lens(false, 120, 100), false, kNowhere},
        {"none in blending", CompareView{}, false, kNowhere},
        {"none in the checker", checker(), false, kNowhere},
        {"none in the difference", difference, false, kNowhere},
        {"side by side: the divider between the panes", sideBySide(0.5), false, splitColumn(125)},
        {"side by side with picture 2 hidden", sideBySide(0.3), true, splitColumn(75)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Params p = params(250, 230, picture1, picture2);
        const QImage plain = render(p, picture1, picture2, c.hide, c.view);
        CompareView marked = c.view;
        marked.marks = true;
        const QImage got = render(p, picture1, picture2, c.hide, marked);
        int dark = 0, light = 0;
        for (int y = 0; y < 230; ++y)
            for (int x = 0; x < 250; ++x) {
                if (!c.marked(x, y)) {
                    ASSERT_EQ(got.pixel(x, y), plain.pixel(x, y)) << "pixel " << x << ", " << y;
                    continue;
                }
                dark += got.pixel(x, y) == Raster::kDashDark;
                light += got.pixel(x, y) == Raster::kDashLight;
            }
        int count = 0;
        for (int y = 0; y < 230; ++y)
            for (int x = 0; x < 250; ++x)
                count += c.marked(x, y);
        EXPECT_EQ(dark + light, count) << "marks of another colour";
        if (count > 0) {
            EXPECT_GT(dark, 0);
            EXPECT_GT(light, 0);
        }
    }
}

// A magnifying lens agrees with the geometry: a point of picture 1 at distance d from the
// lens's point shows at m x d, and the disc holds what the whole view drawn m times as large
// shows there; outside the disc the view is as without magnification.
TEST_F(CompareModes, TheLensMagnifiesAboutThePointer)
{
    // Picture 1 white with single black pixels; picture 2 placed far off, so the lens holds
    // picture 1 alone.
    std::vector<QPoint> dots;
    const QPoint at(120, 90);
    for (const QPoint d : {QPoint(0, 0), QPoint(7, 0), QPoint(-9, 4), QPoint(15, -20),
                           QPoint(-30, -33), QPoint(110, 0)})
        dots.push_back(at + d);
    const Picture dotted = TestPictures::painted(300, 260, [&](int x, int y) {
        return std::find(dots.begin(), dots.end(), QPoint(x, y)) != dots.end()
                   ? qRgb(0, 0, 0)
                   : qRgb(255, 255, 255);
    });
    Params p;
    p.viewW = 300, p.viewH = 260;
    p.pw1 = 300, p.ph1 = 260, p.pw2 = 70, p.ph2 = 50;
    p.XM = 5000;
    for (const int m : {2, 4}) {
        const Overlay::Geometry lensGeometry =
            Overlay::compute(Overlay::lensParams(p, at.x(), at.y(), m));
        CompareView view = lens(true, at.x(), at.y());
        view.lens = &lensGeometry;
        const QImage bit = render(p, dotted, picture2, false, view);
        for (const QPoint dot : dots) {
            // Pixel dot covers [dot, dot + 1) at 100 %: m x m pixels from at + m (dot - at).
            const QPoint d = dot - at;
            const QPoint shown = at + d * m;
            const bool inLens = QPoint::dotProduct(d * m, d * m) <= 90 * 90;
            if (!inLens)
                continue;
            for (int y = 0; y < m; ++y)
                for (int x = 0; x < m; ++x)
                    EXPECT_EQ(bit.pixel(shown + QPoint(x, y)), qRgb(0, 0, 0))
                        << "x" << m << " dot " << d.x() << "," << d.y();
            EXPECT_EQ(bit.pixel(shown + QPoint(m, 0)), qRgb(255, 255, 255)) << m;
            EXPECT_EQ(bit.pixel(shown - QPoint(1, 0)), qRgb(255, 255, 255)) << m;
        }
        // Outside the disc the dot stays where the view has it.
        EXPECT_EQ(bit.pixel(at + QPoint(110, 0)), qRgb(0, 0, 0));
    }

    // With picture 2 in the lens: the disc is the whole view drawn twice as large, picture 2
    // opaque in the disc; the rest is the view without magnification.
    Params q = params(300, 260, picture1, picture2);
    q.scrollX = 13, q.scrollY = -7;
    Params twice = q;
    twice.Z = q.Z * 2;
    twice.scrollX = 2 * q.scrollX + at.x();
    twice.scrollY = 2 * q.scrollY + at.y();
    const Overlay::Geometry lensGeometry =
        Overlay::compute(Overlay::lensParams(q, at.x(), at.y(), 2));
    CompareView magnified = lens(true, at.x(), at.y());
    magnified.lens = &lensGeometry;
    const QImage shown = render(q, picture1, picture2, false, magnified);
    const QImage whole = render(twice, picture1, picture2, false, lens(true, at.x(), at.y()));
    const QImage plain = render(q, picture1, picture2, false, lens(false, 0, 0));
    // Picture 2's edges and filtering are computed from another translation in the lens's
    // own view: a channel may differ by the rounding of one step.
    const auto near = [](QRgb a, QRgb b) {
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(channel(a, ch) - channel(b, ch)) > 2)
                return false;
        return true;
    };
    int inDisc = 0, unlikePlain = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const int dx = x - at.x(), dy = y - at.y();
            const bool inside = dx * dx + dy * dy <= Overlay::kLensRadius * Overlay::kLensRadius;
            inDisc += inside;
            if (!inside) {
                ASSERT_EQ(shown.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
                continue;
            }
            ASSERT_TRUE(near(shown.pixel(x, y), whole.pixel(x, y)))
                << x << "," << y << ": " << std::hex << shown.pixel(x, y) << " "
                << whole.pixel(x, y);
            unlikePlain += !near(shown.pixel(x, y), plain.pixel(x, y));
        }
    EXPECT_GT(inDisc, 30000);
    EXPECT_GT(unlikePlain, inDisc / 2);
}

// The difference displays over whole renders. The reference takes picture 1's composite
// from a render with picture 2 hidden and picture 2's drawn values from renderPicture2
// (premultiplied, alpha its coverage), or, where picture 2 lies square on whole pixels,
// straight from its pixels; it divides out the coverage, matches, and applies the style's
// stated rules pixel by pixel (DifferenceReference.h).
namespace Styles {

using Overlay::DifferenceDisplay;
using Overlay::DifferenceStyle;

// Picture 2's values as the displays take them, 0xAARRGGBB, the coverage in alpha.
using DrawnPicture = std::vector<std::vector<std::uint32_t>>;

std::uint8_t matched(const DifferenceStyle::Match &m, int rgb, int v)
{
    if (!std::isfinite(m.gain[rgb]) || !std::isfinite(m.offset[rgb]))
        return std::uint8_t(v);
    return std::uint8_t(
        DifferenceReference::roundHalfUp(std::clamp(m.gain[rgb] * v + m.offset[rgb], 0.0, 255.0)));
}

std::uint32_t drawnValue(const DifferenceStyle &style, QRgb premultiplied)
{
    const int a = qAlpha(premultiplied);
    if (a == 0)
        return 0;
    const int rgb[3] = {qRed(premultiplied), qGreen(premultiplied), qBlue(premultiplied)};
    int v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = matched(style.match, i,
                       std::min(255, DifferenceReference::roundHalfUp(rgb[i] * 255.0 / a)));
    return DifferenceReference::pixel(v[0], v[1], v[2], a);
}

DrawnPicture fromRenderPicture2(const Overlay::Geometry &g, const Picture &two,
                                const DifferenceStyle &style)
{
    const Result<QImage> alone = Overlay::renderPicture2(g, two);
    EXPECT_TRUE(alone.ok());
    DrawnPicture rows(std::size_t(alone->height()), std::vector<std::uint32_t>(alone->width()));
    for (int y = 0; y < alone->height(); ++y)
        for (int x = 0; x < alone->width(); ++x)
            rows[std::size_t(y)][std::size_t(x)] = drawnValue(style, alone->pixel(x, y));
    return rows;
}

Raster::DifferenceLookParams lookOf(const DifferenceStyle &s)
{
    Raster::DifferenceLookParams p;
    p.look = s.display == DifferenceDisplay::FalseColour    ? Raster::DifferenceLook::FalseColour
             : s.display == DifferenceDisplay::RedOverFaded ? Raster::DifferenceLook::RedOverFaded
                                                            : Raster::DifferenceLook::Grey;
    p.gain = s.gain;
    p.threshold = s.threshold;
    p.suppressSubpixelEdges = s.suppressSubpixelEdges;
    return p;
}

// The largest and the mean error of `got` against the reference, per channel.
struct Errors {
    int largest = 0;
    double mean = 0;
    QPoint worst;
};

Errors compare(const QImage &got, const QImage &picture1, const DrawnPicture &drawn,
               const DifferenceStyle &style)
{
    Errors e;
    const int w = got.width(), h = got.height();
    std::int64_t sum = 0;
    for (int y = 0; y < h; ++y) {
        std::vector<std::uint32_t> one(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x)
            one[std::size_t(x)] = picture1.pixel(x, y);
        const Raster::DrawnRows rows{y > 0 ? drawn[std::size_t(y - 1)].data() : nullptr,
                                     drawn[std::size_t(y)].data(),
                                     y + 1 < h ? drawn[std::size_t(y + 1)].data() : nullptr};
        for (int x = 0; x < w; ++x) {
            const std::uint32_t want =
                DifferenceReference::referencePixel(lookOf(style), one.data(), rows, x, w);
            for (int ch = 0; ch < 3; ++ch) {
                const int d = channel(got.pixel(x, y), ch) - channel(want, ch);
                sum += d;
                if (std::abs(d) > e.largest)
                    e.largest = std::abs(d), e.worst = QPoint(x, y);
            }
        }
    }
    e.mean = double(sum) / (3.0 * w * h);
    return e;
}

DifferenceStyle style(DifferenceDisplay display, int gain, int threshold, bool suppress = false)
{
    DifferenceStyle s;
    s.display = display, s.gain = gain, s.threshold = threshold;
    s.suppressSubpixelEdges = suppress;
    return s;
}

DifferenceStyle matchedStyle(DifferenceDisplay display, double gain, double offset)
{
    DifferenceStyle s = style(display, 2, 0);
    s.match.gain[0] = gain, s.match.offset[0] = offset;
    s.match.gain[2] = 1 / gain, s.match.offset[2] = -offset / 2;
    return s;
}

CompareView differenceView(const DifferenceStyle &s)
{
    CompareView v;
    v.mode = CompareMode::Difference;
    v.difference = s;
    return v;
}

const DifferenceDisplay kGrey = DifferenceDisplay::Grey;
const DifferenceDisplay kFalse = DifferenceDisplay::FalseColour;
const DifferenceDisplay kRed = DifferenceDisplay::RedOverFaded;

// Cases a plausible fault would break.
struct StyleCase {
    const char *name;
    DifferenceStyle style;
};

// clang-format off
const StyleCase kStyleCases[] = {
    {"grey at gain 4 with a threshold", style(kGrey, 4, 30)},
    {"grey, only saturated differences", style(kGrey, 16, 255)},
    {"false colour at gain 1", style(kFalse, 1, 0)},
    {"false colour at gain 9 with a threshold", style(kFalse, 9, 60)},
    {"red over faded", style(kRed, 1, 0)},
    {"red over faded at gain 3 with a threshold", style(kRed, 3, 40)},
    {"grey, sub-pixel edges suppressed", style(kGrey, 1, 0, true)},
    {"false colour, suppressed, at gain 5", style(kFalse, 5, 10, true)},
    {"red over faded, suppressed", style(kRed, 2, 20, true)},
    // Channel order: the match's first value is red. Offsets that push values past 0 and 255.
    {"grey with picture 2's brightness matched", matchedStyle(kGrey, 1.3, -40)},
    {"red over faded, matched, suppressed", [] { DifferenceStyle s = matchedStyle(kRed, 0.7, 30); s.suppressSubpixelEdges = true; return s; }()},
    {"gain and threshold out of range count as the nearest", style(kGrey, 40, -9)},
};
// clang-format on

// Random pictures in random turned placements, each style: the render is the reference
// exactly, picture 1 where picture 2 does not reach, no bias.
TEST_F(CompareModes, EachDifferenceDisplayMatchesTheReference)
{
    std::mt19937 rng(4711);
    const auto random = [&rng](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    for (int trial = 0; trial < 6; ++trial) {
        const Picture one = TestPictures::painted(random(120, 200), random(90, 150), [&](int, int) {
            return qRgb(random(0, 255), random(0, 255), random(0, 255));
        });
        // Picture 2 picture 1's part, a little changed, so that differences are small and
        // large: what suppression and the threshold choose between.
        const Picture two =
            TestPictures::painted(random(30, 80), random(20, 60), [&](int x, int y) {
                const QRgb c = TestPictures::colorAt(one, x + 5, y + 3);
                const int noise = random(0, 9) == 0 ? random(-120, 120) : random(-6, 6);
                return qRgb(std::clamp(qRed(c) + noise, 0, 255), qGreen(c),
                            std::clamp(qBlue(c) - noise, 0, 255));
            });
        Params p = params(160, 120, one, two);
        p.Z2 = random(60, 260), p.S = random(70, 130), p.phi = random(-45, 45);
        p.XM = random(-20, 100), p.YM = random(-20, 80);
        const QImage hidden = render(p, one, two, true);
        for (const StyleCase &c : kStyleCases) {
            SCOPED_TRACE(std::string(c.name) + ", trial " + std::to_string(trial));
            const QImage got = render(p, one, two, false, differenceView(c.style));
            const Errors e = compare(
                got, hidden, fromRenderPicture2(Overlay::compute(p), two, c.style), c.style);
            EXPECT_EQ(e.largest, 0) << "at " << e.worst.x() << ", " << e.worst.y();
            EXPECT_LT(std::abs(e.mean), 0.02);
        }
    }
}

// Composites too small for the eight-pixel groups, or for any row above and below: still
// the reference, and nothing at all for an empty one.
TEST_F(CompareModes, DifferenceDisplaysOfTinyCompositesMatchTheReference)
{
    const DifferenceStyle s = style(kFalse, 3, 5, true);
    for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(1, 7), QSize(9, 1), QSize(10, 3)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        Params p = params(size.width(), size.height(), picture1, picture2);
        p.XM = -5, p.YM = -5; // picture 2 over the composite's corner
        const QImage got = render(p, picture1, picture2, false, differenceView(s));
        ASSERT_EQ(got.size(), size);
        if (size.isEmpty())
            continue;
        const QImage hidden = render(p, picture1, picture2, true);
        const Errors e =
            compare(got, hidden, fromRenderPicture2(Overlay::compute(p), picture2, s), s);
        EXPECT_EQ(e.largest, 0) << "at " << e.worst.x() << ", " << e.worst.y();
        EXPECT_NE(got, hidden) << "picture 2 does not reach the composite";
    }
}

// Picture 2 square on whole pixels: its drawn values are its pixels, wholly covering the
// rectangle it lies on and nothing else, a truth that needs no drawing.
TEST_F(CompareModes, DifferenceDisplaysOfASquarePlacementFollowThePixels)
{
    Params p = params(120, 90, picture1, picture2);
    p.Z2 = 100, p.S = 100, p.phi = 0, p.XM = 13, p.YM = 7;
    const QImage hidden = render(p, picture1, picture2, true);
    for (const StyleCase &c : kStyleCases) {
        SCOPED_TRACE(c.name);
        DrawnPicture drawn(90, std::vector<std::uint32_t>(120, 0));
        for (int y = 7; y < 7 + 50; ++y)
            for (int x = 13; x < 13 + 70; ++x)
                drawn[std::size_t(y)][std::size_t(x)] = drawnValue(
                    c.style, TestPictures::colorAt(picture2, x - 13, y - 7) | 0xFF000000u);
        const QImage got = render(p, picture1, picture2, false, differenceView(c.style));
        const Errors e = compare(got, hidden, drawn, c.style);
        EXPECT_EQ(e.largest, 0) << "at " << e.worst.x() << ", " << e.worst.y();
    }
}

// The default style is the plain difference, drawn as before, and so are values that count
// as it; hidden, picture 2 leaves picture 1 alone whatever the style.
TEST_F(CompareModes, TheDefaultStyleIsThePlainDifference)
{
    const Params p = params(250, 230, picture1, picture2);
    CompareView plain;
    plain.mode = CompareMode::Difference;
    const QImage before = render(p, picture1, picture2, false, plain);
    for (const DifferenceStyle &s : {DifferenceStyle{}, style(kGrey, 0, -5)}) {
        EXPECT_TRUE(s.plain());
        EXPECT_EQ(render(p, picture1, picture2, false, differenceView(s)), before);
    }
    DifferenceStyle nan;
    nan.match.gain[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan.plain()) << "a value the user did not give is not the default";
    for (const StyleCase &c : kStyleCases)
        EXPECT_EQ(render(p, picture1, picture2, true, differenceView(c.style)),
                  render(p, picture1, picture2, true))
            << c.name;
}

// At settings that change nothing (a match that rounds to every level as it is), the
// combined path shows what the graphics layer's difference does: the same where picture 2
// covers wholly, within the rounding of the coverage's mix at its edges, without bias.
TEST_F(CompareModes, TheCombinedPathAgreesWithThePlainDifference)
{
    for (const bool palette : {false, true}) {
        SCOPED_TRACE(palette ? "8-bit picture 2 with a table" : "24-bit picture 2");
        const Picture &two = palette ? palette2 : picture2;
        const Params p = params(250, 230, picture1, two);
        DifferenceStyle same;
        same.match.gain[0] = 1 + 1e-9;
        ASSERT_FALSE(same.plain());
        CompareView plain;
        plain.mode = CompareMode::Difference;
        const QImage want = render(p, picture1, two, false, plain);
        const QImage got = render(p, picture1, two, false, differenceView(same));
        int largest = 0, edges = 0;
        std::int64_t sum = 0;
        for (int y = 0; y < 230; ++y)
            for (int x = 0; x < 250; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const int d = channel(got.pixel(x, y), ch) - channel(want.pixel(x, y), ch);
                    largest = std::max(largest, std::abs(d));
                    sum += d;
                    edges += d != 0;
                }
        EXPECT_LE(largest, 2);
        EXPECT_LT(std::abs(double(sum) / (3 * 250 * 230)), 0.01);
        EXPECT_LT(edges, 3 * 250 * 230 / 20) << "differences beyond picture 2's edges";
    }
}

// A picture against itself a fraction of a pixel off: without suppression its sharp edges
// show as differences; with it they vanish where the neighbours hold the same values.
TEST_F(CompareModes, SuppressionRemovesEdgesOfASubPixelShift)
{
    const auto bars = [](int x, int y) {
        return (x / 6 + y / 9) % 2 ? qRgb(240, 230, 220) : qRgb(20, 30, 40);
    };
    const Picture one = TestPictures::painted(160, 120, bars);
    const Picture two = TestPictures::painted(160, 120, bars);
    Params p = params(160, 120, one, two);
    // Stretched by 0.4 % and turned by 0.1 degrees: across the picture its pixels fall at
    // every fraction of a pixel from picture 1's, less than one pixel off.
    p.Z2 = 100.4, p.S = 100, p.phi = 0.1, p.XM = 0, p.YM = 0;
    const auto largestInside = [&](const DifferenceStyle &s) {
        const QImage got = render(p, one, two, false, differenceView(s));
        int largest = 0;
        for (int y = 2; y < 118; ++y)
            for (int x = 2; x < 158; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    largest = std::max(largest, channel(got.pixel(x, y), ch));
        return largest;
    };
    const int plain = largestInside(style(kGrey, 1, 0, false));
    const int suppressed = largestInside(style(kGrey, 1, 0, true));
    std::printf("largest difference: %d plain, %d suppressed\n", plain, suppressed);
    EXPECT_GT(plain, 60);
    EXPECT_LE(suppressed, 1);
}

// Picture 2 darker and offset in each channel: matched back, no difference remains beyond
// the rounding, though the plain difference is large.
TEST_F(CompareModes, TheMatchTakesPicture2sBrightnessBeforeTheDifference)
{
    const Picture two = TestPictures::painted(70, 50, [this](int x, int y) {
        const QRgb c = TestPictures::colorAt(picture1, x + 13, y + 7);
        return qRgb(qRed(c) * 3 / 4 + 40, qGreen(c) / 2 + 20, qBlue(c) / 2 + 100);
    });
    Params p = params(120, 90, picture1, two);
    p.Z2 = 100, p.S = 100, p.phi = 0, p.XM = 13, p.YM = 7;
    DifferenceStyle s;
    // Each channel its own numbers, red first: a channel taken for another shows.
    s.match.gain[0] = 4.0 / 3, s.match.offset[0] = -160.0 / 3;
    s.match.gain[1] = 2, s.match.offset[1] = -40;
    s.match.gain[2] = 2, s.match.offset[2] = -200;
    const QImage matchedRender = render(p, picture1, two, false, differenceView(s));
    const QImage plainRender = render(p, picture1, two, false, differenceView({}));
    int matchedLargest = 0, plainLargest = 0;
    for (int y = 7; y < 57; ++y)
        for (int x = 13; x < 83; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                matchedLargest = std::max(matchedLargest, channel(matchedRender.pixel(x, y), ch));
                plainLargest = std::max(plainLargest, channel(plainRender.pixel(x, y), ch));
            }
    EXPECT_LE(matchedLargest, 1);
    EXPECT_GT(plainLargest, 60);
}

// The output of the difference takes the style too: the view's pixels where picture 2
// reaches, alpha its coverage.
TEST_F(CompareModes, TheDifferenceOutputShowsTheStyle)
{
    const Params p = params(250, 230, picture1, picture2);
    const Overlay::Geometry g = Overlay::compute(p);
    const DifferenceStyle s = style(kRed, 3, 20, true);
    const Result<QImage> out = Overlay::renderDifference(g, picture1, picture2, s);
    ASSERT_TRUE(out.ok());
    const QImage view = render(p, picture1, picture2, false, differenceView(s));
    const Result<QImage> alone = Overlay::renderPicture2(g, picture2);
    ASSERT_TRUE(alone.ok());
    int reached = 0;
    for (int y = 0; y < 230; ++y)
        for (int x = 0; x < 250; ++x) {
            const int a = qAlpha(alone->pixel(x, y));
            ASSERT_EQ(qAlpha(out->pixel(x, y)), a) << x << ", " << y;
            if (a > 0) {
                ++reached;
                ASSERT_EQ(out->pixel(x, y) & 0xFFFFFF, view.pixel(x, y) & 0xFFFFFF)
                    << x << ", " << y;
            }
        }
    EXPECT_GT(reached, 1000);
}

} // namespace Styles

TEST(CompareModeDivider, ColumnIsTheRoundedFractionOfTheWidth)
{
    const struct {
        double fraction;
        int width, column;
    } cases[] = {
        {0.5, 640, 320},
        {0.5, 67, 34},
        {0.5, 65, 32},
        {0.25, 67, 17},
        {0, 640, 0},
        {1, 640, 640},
        {-0.1, 640, 0},
        {1.5, 640, 640},
        {0.5, 0, 0},
        {0.5, -5, 0},
        {std::numeric_limits<double>::quiet_NaN(), 100, 50},
        {std::numeric_limits<double>::infinity(), 100, 100},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Overlay::dividerColumn(c.fraction, c.width), c.column)
            << c.fraction << " of " << c.width;
}

// The graphics calls that only the modes make fail like the others: raised with their
// text, every object released.
TEST_F(CompareModes, AGraphicsFailureInAModeRaisesAndReleasesEverything)
{
    const int objects = GdiPlus::liveObjects();
    CompareView difference;
    difference.mode = CompareMode::Difference;
    const struct {
        const char *operation;
        CompareView view;
    } cases[] = {
        {"GdipSetCompositingMode", difference},
        {"GdipSetClipRectI", split(0.5)},
        {"GdipSetClipRuns", checker()},
        {"GdipSetClipRuns", lens(true, 10, 10)},
        {"GdipDrawImageRectRect", lens(true, 10, 10)},
    };
    for (const auto &c : cases) {
        GdiPlus::failNext(c.operation, InvalidParameter);
        QImage bit;
        const Params p = params(64, 48, picture1, picture2);
        EXPECT_THROW(Overlay::render(bit, Overlay::compute(p), picture1, picture2, false, c.view),
                     GdiplusError)
            << c.operation;
        GdiPlus::failNext("", Ok);
        EXPECT_EQ(GdiPlus::liveObjects(), objects) << c.operation;
    }
}

} // namespace
