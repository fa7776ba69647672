// Picture 2 drawn from its reduced levels: which level a drawn size takes, that drawing at
// half size or more is what it was without levels, and that fine regular detail reduced
// far shows as the even mean instead of false bands.
#include "ImageLibrary.h"
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "PictureLevels.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>

namespace {

TEST(LevelChoice, TheLevelJustAboveTheDrawnSize)
{
    const struct {
        const char *name;
        std::int64_t drawnW, drawnH;
        int w, h, level;
    } cases[] = {
        {"full size", 4000, 3000, 4000, 3000, 0},
        {"exactly half", 2000, 1500, 4000, 3000, 0},
        {"just under half", 1999, 1499, 4000, 3000, 1},
        {"half wide, under half high", 2000, 1499, 4000, 3000, 0},
        {"under half wide, half high", 1999, 1500, 4000, 3000, 0},
        {"just over a quarter", 1001, 751, 4000, 3000, 1},
        {"exactly a quarter", 1000, 750, 4000, 3000, 2},
        {"just under a quarter", 999, 749, 4000, 3000, 2},
        {"an eighth of an odd side", 500, 375, 4001, 3001, 3},
        {"just over an eighth of an odd side", 501, 376, 4001, 3001, 2},
        {"tiny", 1, 1, 4000, 3000, 11},
        {"nothing drawn", 0, 0, 4000, 3000, 30},
        {"mirrored sizes count by their size", -999, -749, 4000, 3000, 2},
        {"larger than the picture", 9000, 7000, 4000, 3000, 0},
        // Compressed height: the wider side decides, so no side is drawn from a level
        // smaller than itself.
        {"height compressed to a tenth", 1900, 300, 4000, 3000, 1},
        {"height stretched", 900, 2000, 4000, 3000, 0},
        {"width under a quarter, height over", 900, 800, 4000, 3000, 1},
        // Drawn sizes saturated at huge zooms once overflowed the doubling.
        {"saturated sizes", INT64_MAX, INT64_MAX, 4000, 3000, 0},
        {"saturated mirrored sizes", INT64_MIN, INT64_MIN, 4000, 3000, 0},
        {"one side saturated", 10, INT64_MAX, 4000, 3000, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(levelFor(c.drawnW, c.drawnH, c.w, c.h), c.level) << c.name;
}

TEST(LevelChoice, RotationLeavesTheDrawnSizeAlone)
{
    // The drawn size of the geometry is before the turn: the level is the same at every
    // angle, compression and zoom included.
    for (const double phi : {0.0, 7.0, 45.0, 90.0, -133.0})
        for (const auto &[Z, S, level] : {std::tuple{50, 100, 0},
                                          {49, 100, 1},
                                          {25, 100, 2},
                                          {24, 100, 2},
                                          {26, 100, 1},
                                          {20, 50, 2},
                                          {30, 200, 0}}) {
            Overlay::Params p;
            p.pw2 = 4000;
            p.ph2 = 3000;
            p.Z = Z;
            p.S = S;
            p.phi = phi;
            const Overlay::Geometry g = Overlay::compute(p);
            EXPECT_EQ(levelFor(g.W2, g.H2, p.pw2, p.ph2), level)
                << "zoom " << Z << ", compression " << S << ", angle " << phi;
        }
}

// Renders picture 2 over a white picture 1; the view is the drawn picture 1.
QImage rendered(const Picture &picture2, const Overlay::Params &p)
{
    static const Picture white = TestPictures::white(64, 48);
    QImage bit;
    const Status s = Overlay::render(bit, Overlay::compute(p), white, picture2, false);
    EXPECT_TRUE(s.ok());
    return bit;
}

Overlay::Params viewOver(const Picture &picture2, Extended Z, int viewW, int viewH)
{
    Overlay::Params p;
    p.pw1 = 64;
    p.ph1 = 48;
    p.pw2 = picture2.width();
    p.ph2 = picture2.height();
    p.Z = Z;
    p.viewW = viewW;
    p.viewH = viewH;
    return p;
}

Picture detailed(int w, int h)
{
    return TestPictures::painted(w, h, [](int x, int y) {
        return qRgb((x * 7 + y) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255);
    });
}

TEST(LevelDrawing, AtHalfSizeOrMoreNothingChanges)
{
    const Picture withLevels = detailed(1001, 751);
    ASSERT_NE(withLevels.waitForLevels(), nullptr);
    const Picture without = detailed(1001, 751);
    for (const auto &[Z, Z2, S, phi] : {std::tuple{50.0, 100.0, 100.0, 0.0},
                                        {50.05, 100.0, 100.0, 7.0},
                                        {100.0, 50.0, 100.0, 7.0},
                                        {60.0, 110.0, 100.0, -30.0},
                                        {100.0, 100.0, 100.0, 0.0},
                                        {400.0, 110.0, 90.0, 7.0},
                                        {30.0, 200.0, 60.0, 3.0}}) {
        Overlay::Params p = viewOver(without, Z, 700, 500);
        p.Z2 = Z2;
        p.S = S;
        p.phi = phi;
        EXPECT_EQ(rendered(withLevels, p), rendered(without, p))
            << "zoom " << double(Z) << ", zoom 2 " << double(Z2) << ", angle " << double(phi);
    }
    // Under half: drawn from a level, not from the picture's own pixels.
    const Overlay::Params p = viewOver(without, 49, 700, 500);
    EXPECT_NE(rendered(withLevels, p), rendered(without, p));
}

// Alternating black and white columns of one pixel.
Picture columns(int width, int height, int bits)
{
    if (bits == 24) {
        Picture picture = Picture::blank(width, height, 24, 0);
        for (int y = 0; y < height; ++y) {
            std::uint8_t *row = picture.pixels() + picture.stride() * y;
            for (int x = 1; x < width; x += 2)
                std::fill_n(row + 3 * x, 3, 255);
        }
        return picture;
    }
    // 8 bits, two colours: as a black and white file loads.
    dib record{};
    PxNewImage(&record, width, height, 8, nullptr, 0);
    Picture picture = Picture::adopt(record);
    picture.record().pmi->bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    std::uint8_t *pixels = picture.pixels();
    for (int y = 0; y < height; ++y)
        for (int x = 1; x < width; x += 2)
            pixels[picture.stride() * y + x] = 1;
    return picture;
}

// The grey of every view pixel well inside picture 2: at most how far from their mean.
struct Spread {
    double mean = 0;
    int worst = 0;
    int count = 0;
};

Spread greyInside(const QImage &bit, const Overlay::Params &p)
{
    const Overlay::Geometry g = Overlay::compute(p);
    // Picture 2's pixel coordinates of a view pixel, by inverting its placement.
    const Overlay::Point o = Overlay::landing(g, p, 0, 0);
    const Overlay::Point ex = Overlay::landing(g, p, 1, 0), ey = Overlay::landing(g, p, 0, 1);
    const double a = ex.x - o.x, b = ey.x - o.x, c = ex.y - o.y, d = ey.y - o.y;
    const double det = a * d - b * c;
    const double margin = 3 * std::max(p.pw2 / double(g.W2), p.ph2 / double(g.H2));
    std::vector<int> greys;
    for (int y = 0; y < bit.height(); ++y)
        for (int x = 0; x < bit.width(); ++x) {
            const double dx = x + 0.5 - o.x, dy = y + 0.5 - o.y;
            const double u = (d * dx - b * dy) / det, v = (a * dy - c * dx) / det;
            if (u < margin || v < margin || u > p.pw2 - margin || v > p.ph2 - margin)
                continue;
            greys.push_back(qGreen(bit.pixel(x, y)));
        }
    Spread s;
    s.count = int(greys.size());
    for (const int v : greys)
        s.mean += v;
    s.mean /= std::max(1, s.count);
    for (const int v : greys)
        s.worst = std::max(s.worst, int(std::ceil(std::abs(v - s.mean))));
    return s;
}

TEST(LevelDrawing, OnePixelColumnsReducedAnEighthOrMoreShowEvenGrey)
{
    for (const int bits : {24, 8}) {
        const Picture picture2 = columns(4000, 3000, bits);
        ASSERT_NE(picture2.waitForLevels(), nullptr);
        const struct {
            Extended Z, Z2, S, phi;
        } cases[] = {
            {12, 100, 100, 0}, {13, 96, 100, 0},     {10, 110, 100, 7}, {11, 113.6, 100, 0},
            {7, 100, 90, 0},   {5, 123.4, 100, -31}, {9, 100, 150, 7},  {3, 100, 100, 0},
            {1, 100, 100, 0},  {12, 104, 60, 12},
        };
        for (const auto &c : cases) {
            Overlay::Params p = viewOver(picture2, c.Z, 600, 450);
            p.Z2 = c.Z2;
            p.S = c.S;
            p.phi = c.phi;
            p.T = 0; // picture 2 alone
            const Spread s = greyInside(rendered(picture2, p), p);
            ASSERT_GT(s.count, 0);
            EXPECT_LE(s.worst, 16) << bits << " bits, zoom " << double(c.Z) << ", zoom 2 "
                                   << double(c.Z2) << ", compression " << double(c.S) << ", angle "
                                   << double(c.phi) << ": mean " << s.mean;
            EXPECT_NEAR(s.mean, 128, 2);
        }
    }
}

} // namespace
