// The affine drawing against a plain double-precision reference: every surface pixel's
// centre mapped back into the picture, sampled bilinearly with the same clamping at the
// picture's edges, weighted by opacity x edge coverage as AffineDraw.h defines them and
// blended over the surface (or its difference with the surface), in the pixels a shape
// allows.
#include "AffineDraw.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace RasterTest;
using Raster::AffineTransform;
using Raster::ColorAdjust;
using Raster::Compose;
using Raster::Rect;
using Raster::SourceRect;

// The kernel mixes with 8-bit weights, truncating after each of its three mixes (two
// bilinear steps and the blend), truncates the sample fractions to 1/256, steps positions
// in 1/65536 pixels and rounds the blend weight to 1/256: each truncation can cost up to
// a level, the quantised weights up to one more between them (the difference adds no
// rounding of its own). The worst error measured is 4.74 levels a channel over the 5000
// random drawings below (4.84 over 20000 blends alone; 2.5 over the named cases); the
// tests print it. 5 is just above.
constexpr double kTolerance = 5;

double worstError = 0; // over all comparisons, for the record

// One channel (0 blue, 1 green, 2 red) of a picture colour.
double channel(std::uint32_t c, int ch)
{
    return double(c >> (8 * ch) & 0xFF);
}

// Where a drawing may go besides its clip: everywhere, checkerboard tiles or a disc; as
// runs for the kernel and as a rule per pixel for the reference.
struct Shape {
    enum Kind { Everywhere, Checker, Disc } kind = Everywhere;
    int tile = 1;
    bool odd = true;
    int cx = 0, cy = 0, radius = 0;

    bool contains(std::int64_t X, std::int64_t Y) const
    {
        switch (kind) {
        case Checker:
            return (X / tile + Y / tile) % 2 == (odd ? 1 : 0);
        case Disc:
            return (X - cx) * (X - cx) + (Y - cy) * (Y - cy) <= std::int64_t(radius) * radius;
        default:
            return true;
        }
    }
    std::unique_ptr<Raster::RowRuns> runs() const
    {
        switch (kind) {
        case Checker:
            return std::make_unique<Raster::CheckerRuns>(tile, odd);
        case Disc:
            return std::make_unique<Raster::DiscRuns>(cx, cy, radius);
        default:
            return nullptr;
        }
    }
};

struct Drawing {
    Rect clip;
    SourceRect source;
    AffineTransform t;
    double opacity;
    ColorAdjust adjust;
    Compose compose = Compose::Over;
    Shape shape;
};

// What the surface should hold, in double precision, at every pixel; pixels left alone
// keep their value.
std::vector<double> reference(const TestSurface &s, const Raster::PixelView &pic, const Drawing &d)
{
    std::vector<double> out(s.memory.size() * 3);
    for (std::size_t i = 0; i < s.memory.size(); ++i)
        for (int ch = 0; ch < 3; ++ch)
            out[i * 3 + std::size_t(ch)] = channel(s.memory[i], ch);
    const AffineTransform &t = d.t;
    const double det = t.m11 * t.m22 - t.m12 * t.m21;
    if (!(std::abs(det) >= 1e-12))
        return out;
    const double x0 = std::max(d.source.x, 0.0),
                 x1 = std::min(d.source.x + d.source.w, double(pic.width));
    const double y0 = std::max(d.source.y, 0.0),
                 y1 = std::min(d.source.y + d.source.h, double(pic.height));
    const double opacity = std::min(d.opacity, 1.0);
    if (x0 >= x1 || y0 >= y1 || !(opacity > 0))
        return out;
    const int minX = int(std::floor(x0)), maxX = int(std::ceil(x1)) - 1;
    const int minY = int(std::floor(y0)), maxY = int(std::ceil(y1)) - 1;
    // Picture point of a surface point, and the surface pixels per picture pixel across
    // each pair of edges.
    const auto toPicture = [&](double X, double Y, double &u, double &v) {
        const double px = X - t.dx, py = Y - t.dy;
        u = (t.m22 * px - t.m21 * py) / det;
        v = (-t.m12 * px + t.m11 * py) / det;
    };
    // Rows more than a pixel above or below the mapped rectangle are never drawn, whatever
    // the coverage past its corners.
    double top = INFINITY, bottom = -INFINITY;
    for (const double x : {x0, x1})
        for (const double y : {y0, y1}) {
            top = std::min(top, t.m12 * x + t.m22 * y + t.dy);
            bottom = std::max(bottom, t.m12 * x + t.m22 * y + t.dy);
        }
    const double uScale = std::hypot(t.m22 / det, t.m21 / det);
    const double vScale = std::hypot(t.m12 / det, t.m11 / det);
    for (std::int64_t Y = std::max<std::int64_t>(d.clip.y, 0);
         Y < std::min<std::int64_t>(d.clip.y + d.clip.h, s.view.height); ++Y)
        for (std::int64_t X = std::max<std::int64_t>(d.clip.x, 0);
             X < std::min<std::int64_t>(d.clip.x + d.clip.w, s.view.width); ++X) {
            if (Y < std::floor(top - 1) || Y > std::ceil(bottom + 1) || !d.shape.contains(X, Y))
                continue;
            double u, v;
            toPicture(X + 0.5, Y + 0.5, u, v);
            double cover = 1;
            for (const double inside :
                 {(u - x0) / uScale, (x1 - u) / uScale, (v - y0) / vScale, (y1 - v) / vScale})
                cover *= std::clamp(0.5 + inside, 0.0, 1.0);
            const double a = opacity * cover;
            if (a == 0)
                continue;
            const double fu = std::clamp(u - 0.5, double(minX), double(maxX));
            const double fv = std::clamp(v - 0.5, double(minY), double(maxY));
            const int ix = int(std::floor(fu)), iy = int(std::floor(fv));
            const double wx = fu - ix, wy = fv - iy;
            const int ix1 = std::min(ix + 1, maxX), iy1 = std::min(iy + 1, maxY);
            for (int ch = 0; ch < 3; ++ch) {
                const auto at = [&](int x, int y) {
                    return channel(referenceColor(pic, x, y), ch);
                };
                double c = (at(ix, iy) * (1 - wx) + at(ix1, iy) * wx) * (1 - wy) +
                           (at(ix, iy1) * (1 - wx) + at(ix1, iy1) * wx) * wy;
                c = std::clamp(c * d.adjust.gain[ch] + d.adjust.offset[ch] * 255.0, 0.0, 255.0);
                double &o = out[std::size_t(((Y * (s.view.width + s.pad)) + X) * 3 + ch)];
                if (d.compose == Compose::Difference)
                    c = std::abs(o - c);
                o += (c - o) * a;
            }
        }
    return out;
}

// Draws with the kernel and compares with the reference; the padding and the alpha of
// pixels left alone must stay as they were, drawn pixels are opaque.
void expectNearReference(Rng &rng, const TestPicture &pic, int surfaceW, int surfaceH,
                         const Drawing &d, const std::string &what)
{
    TestSurface s(rng, surfaceW, surfaceH);
    const TestSurface before = s;
    const std::vector<double> want = reference(s, pic.view, d);
    const std::unique_ptr<Raster::RowRuns> runs = d.shape.runs();
    Raster::drawAffine(s.view, d.clip, pic.view, d.source, d.t, d.opacity, d.adjust, d.compose,
                       runs.get());
    double worst = 0;
    for (std::size_t i = 0; i < s.memory.size(); ++i) {
        const bool padding = int(i) % (surfaceW + s.pad) >= surfaceW;
        if (padding || s.memory[i] == before.memory[i]) {
            ASSERT_EQ(s.memory[i], before.memory[i]) << what << ": padding written";
        } else {
            ASSERT_EQ(s.memory[i] >> 24, 0xFFu) << what << ": not opaque";
        }
        for (int ch = 0; ch < 3; ++ch) {
            const double e = std::abs(channel(s.memory[i], ch) - want[i * 3 + std::size_t(ch)]);
            worst = std::max(worst, e);
            ASSERT_LE(e, kTolerance)
                << what << ": pixel " << int(i) % (surfaceW + s.pad) << ","
                << int(i) / (surfaceW + s.pad) << " channel " << ch << " is "
                << channel(s.memory[i], ch) << ", the reference " << want[i * 3 + std::size_t(ch)];
        }
    }
    worstError = std::max(worstError, worst);
}

double logUniform(Rng &rng, double lo, double hi)
{
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng));
}

double real(Rng &rng, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// A turned, scaled (0.05 to 20), sometimes mirrored and sheared transform that puts the
// source rectangle's centre somewhere on a w x h surface, at a sub-pixel position.
AffineTransform randomTransform(Rng &rng, const SourceRect &r, int w, int h)
{
    const double angle = real(rng, 0, 2 * M_PI);
    const double sx = logUniform(rng, 0.05, 20) * (uniform(rng, 0, 3) == 0 ? -1 : 1);
    const double sy = logUniform(rng, 0.05, 20) * (uniform(rng, 0, 3) == 0 ? -1 : 1);
    const double shear = uniform(rng, 0, 2) == 0 ? real(rng, -1, 1) : 0;
    const double c = std::cos(angle), s = std::sin(angle);
    // Scale and shear in picture space, then turn.
    const double a11 = sx, a12 = 0, a21 = shear * sy, a22 = sy;
    AffineTransform t{
        c * a11 - s * a12, s * a11 + c * a12, c * a21 - s * a22, s * a21 + c * a22, 0, 0};
    const double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    t.dx = real(rng, 0, w) - (t.m11 * cx + t.m21 * cy);
    t.dy = real(rng, 0, h) - (t.m12 * cx + t.m22 * cy);
    return t;
}

ColorAdjust randomAdjust(Rng &rng)
{
    ColorAdjust a;
    if (uniform(rng, 0, 3) == 0)
        for (int ch = 0; ch < 3; ++ch) {
            a.gain[ch] = float(real(rng, 0.5, 1.5));
            a.offset[ch] = float(real(rng, -0.2, 0.2));
        }
    return a;
}

// Mostly no shape; at times checker tiles of 1 to 12 pixels, or a disc centred on or
// near the surface, of radius 0 to 40.
Shape randomShape(Rng &rng, int w, int h)
{
    Shape shape;
    switch (uniform(rng, 0, 5)) {
    case 0:
        shape.kind = Shape::Checker;
        shape.tile = uniform(rng, 1, 12);
        shape.odd = uniform(rng, 0, 1) == 1;
        break;
    case 1:
        shape.kind = Shape::Disc;
        shape.cx = uniform(rng, -20, w + 20);
        shape.cy = uniform(rng, -20, h + 20);
        shape.radius = uniform(rng, 0, 40);
        break;
    default:
        break;
    }
    return shape;
}

constexpr int kAffineDepths[] = {1, 4, 8, 24, 32};

TEST(AffineDraw, RandomTransformsMatchTheReference)
{
    Rng rng(31);
    for (int trial = 0; trial < 5000; ++trial) {
        const int bits = kAffineDepths[uniform(rng, 0, 4)];
        const TestPicture pic(rng, uniform(rng, 1, 40), uniform(rng, 1, 30), bits,
                              uniform(rng, 0, 6), bits <= 8 ? uniform(rng, 1, 1 << bits) : 0);
        const int w = uniform(rng, 1, 70), h = uniform(rng, 1, 50);
        Drawing d;
        d.clip = uniform(rng, 0, 3) == 0 ? Rect{uniform(rng, -5, w), uniform(rng, -5, h),
                                                uniform(rng, 0, w + 5), uniform(rng, 0, h + 5)}
                                         : Rect{0, 0, w, h};
        // Mostly the whole picture; at times part of it, fractions and all, or a rectangle
        // reaching past it.
        d.source = uniform(rng, 0, 2) == 0
                       ? SourceRect{real(rng, -3, pic.view.width), real(rng, -3, pic.view.height),
                                    real(rng, 0.2, pic.view.width + 3),
                                    real(rng, 0.2, pic.view.height + 3)}
                       : SourceRect{0, 0, double(pic.view.width), double(pic.view.height)};
        d.t = randomTransform(rng, d.source, w, h);
        d.opacity = uniform(rng, 0, 2) == 0 ? 1 : real(rng, 0, 1.2);
        d.adjust = randomAdjust(rng);
        d.compose = uniform(rng, 0, 2) == 0 ? Compose::Difference : Compose::Over;
        d.shape = randomShape(rng, w, h);
        expectNearReference(rng, pic, w, h, d, "trial " + std::to_string(trial));
        if (HasFatalFailure())
            return;
    }
    RecordProperty("worstError", std::to_string(worstError));
    std::printf("worst error against the reference: %.3f levels\n", worstError);
}

TEST(AffineDraw, LargeDrawingsSharedWithASecondThreadMatchTheReference)
{
    // Surfaces of 2^18 pixels and more share their rows in bands of 16 between two threads:
    // every row must be drawn once, none twice, whatever band the picture ends in.
    Rng rng(18);
    for (int trial = 0; trial < 6; ++trial) {
        const int bits = trial % 2 ? 24 : 8;
        const TestPicture pic(rng, uniform(rng, 50, 400), uniform(rng, 50, 300), bits, 0,
                              bits == 8 ? 256 : 0);
        const int w = uniform(rng, 520, 700), h = uniform(rng, 510, 600);
        Drawing d;
        d.clip = Rect{0, 0, w, h};
        d.source = SourceRect{0, 0, double(pic.view.width), double(pic.view.height)};
        const double scale = real(rng, 1.2, 2.5), angle = real(rng, -0.5, 0.5);
        d.t = AffineTransform{scale * std::cos(angle),  scale * std::sin(angle),
                              -scale * std::sin(angle), scale * std::cos(angle),
                              real(rng, 0, 40),         real(rng, -30, 40)};
        d.opacity = real(rng, 0.3, 0.9); // a row drawn twice would blend twice
        expectNearReference(rng, pic, w, h, d, "trial " + std::to_string(trial));
        if (HasFatalFailure())
            return;
    }
}

// Colours times 0 plus an offset are one colour (a coverage pass draws white so): its inner
// pixels are filled without sampling, and must come out as the sampled ones would.
TEST(AffineDraw, OneColourDrawingsMatchTheReference)
{
    Rng rng(64);
    for (int trial = 0; trial < 600; ++trial) {
        const int bits = kAffineDepths[uniform(rng, 0, 4)];
        const TestPicture pic(rng, uniform(rng, 1, 40), uniform(rng, 1, 30), bits, 0,
                              bits <= 8 ? uniform(rng, 1, 1 << bits) : 0);
        const int w = uniform(rng, 1, 70), h = uniform(rng, 1, 50);
        Drawing d;
        d.clip = Rect{0, 0, w, h};
        d.source = SourceRect{0, 0, double(pic.view.width), double(pic.view.height)};
        d.t = randomTransform(rng, d.source, w, h);
        d.opacity = uniform(rng, 0, 1) == 0 ? 1 : real(rng, 0, 1);
        for (int ch = 0; ch < 3; ++ch) {
            d.adjust.gain[ch] = 0;
            d.adjust.offset[ch] = uniform(rng, 0, 1) == 0 ? 1.0f : float(real(rng, -0.2, 1.2));
        }
        d.compose = uniform(rng, 0, 2) == 0 ? Compose::Difference : Compose::Over;
        d.shape = randomShape(rng, w, h);
        expectNearReference(rng, pic, w, h, d, "trial " + std::to_string(trial));
        if (HasFatalFailure())
            return;
        // Bit for bit what sampling gives: gains too small to change a level take the
        // sampling path, on the same surface.
        Rng surfaceRng{std::uint32_t(trial)};
        TestSurface filled(surfaceRng, w, h);
        surfaceRng.seed(std::uint32_t(trial));
        TestSurface sampled(surfaceRng, w, h);
        const std::unique_ptr<Raster::RowRuns> runs = d.shape.runs();
        ColorAdjust tiny = d.adjust;
        for (float &gain : tiny.gain)
            gain = 1e-7f;
        drawAffine(filled.view, d.clip, pic.view, d.source, d.t, d.opacity, d.adjust, d.compose,
                   runs.get());
        drawAffine(sampled.view, d.clip, pic.view, d.source, d.t, d.opacity, tiny, d.compose,
                   runs.get());
        ASSERT_EQ(filled.memory, sampled.memory) << "trial " << trial;
    }
}

struct AffineCase {
    const char *name;
    int picW, picH, bits, colorCount;
    int surfaceW, surfaceH;
    SourceRect source;
    AffineTransform t;
    double opacity;
    Compose compose = Compose::Over;
};

// Cases a plausible fault would break.
// One case a line.
// clang-format off
const AffineCase kAffineCases[] = {
    // Samples land on whole pixels, the last one on the last column: the clamp-free middle
    // must end one pixel before it, or its 4-byte reads leave the top row's memory.
    {"clamp-free run ending exactly at the row end", 16, 5, 24, 0, 16, 5, {0, 0, 16, 5}, {1, 0, 0, 1, 0, 0}, 1},
    {"clamp-free run starting exactly at a row end, mirrored", 16, 5, 24, 0, 20, 5, {0, 0, 16, 5}, {-1, 0, 0, 1, 18, 0}, 1},
    // The wide path reads a pixel and its right neighbour in 8 bytes, two past the pair:
    // at fractional samples its last pixels lie just before the top row's end.
    {"wide reads at fractional samples near the top row's end", 40, 3, 24, 0, 48, 4, {0, 0, 40, 3}, {1, 0, 0, 1, 0.25, 0.5}, 1},
    {"32-bit, the last column at the row end", 9, 3, 32, 0, 12, 4, {0, 0, 9, 3}, {1, 0, 0, 1, 1, 0.5}, 1},
    {"a picture 1 pixel wide", 1, 20, 24, 0, 30, 30, {0, 0, 1, 20}, {7, 1, -1, 1.2, 10, 3}, 1},
    {"a 1 x 1 picture enlarged", 1, 1, 8, 256, 20, 20, {0, 0, 1, 1}, {15, 2, -2, 15, 2, 1}, 0.7},
    {"opacity 1/512", 12, 9, 24, 0, 20, 20, {0, 0, 12, 9}, {1.3, 0.2, -0.2, 1.3, 2, 2}, 1.0 / 512},
    {"opacity 1/1024 draws nothing", 12, 9, 24, 0, 20, 20, {0, 0, 12, 9}, {1.3, 0.2, -0.2, 1.3, 2, 2}, 1.0 / 1024},
    {"opacity above 1", 12, 9, 24, 0, 20, 20, {0, 0, 12, 9}, {1.3, 0.2, -0.2, 1.3, 2, 2}, 3},
    {"determinant just above 1e-12", 30, 30, 24, 0, 20, 20, {0, 0, 30, 30}, {1e-6, 0, 0, 1.01e-6, 10, 10}, 1},
    {"determinant just below 1e-12", 30, 30, 24, 0, 20, 20, {0, 0, 30, 30}, {1e-6, 0, 0, 0.99e-6, 10, 10}, 1},
    {"nearly collapsed by shear", 20, 20, 24, 0, 40, 40, {0, 0, 20, 20}, {1, 1, 1, 1 + 1e-9, 5, 5}, 1},
    {"source rectangle partly outside the picture", 5, 4, 24, 0, 30, 30, {-3.5, -2, 10, 10}, {2, 0.5, -0.5, 2, 8, 6}, 0.8},
    {"source rectangle a fraction inside the picture", 8, 8, 8, 256, 30, 30, {7.75, 7.5, 3, 3}, {4, 0, 0, 4, 0, 0}, 1},
    {"8 bits, a table of 3 colours", 10, 10, 8, 3, 25, 25, {0, 0, 10, 10}, {1.7, -0.6, 0.6, 1.7, 4, 8}, 1},
    {"4 bits, a table of 5 colours", 11, 7, 4, 5, 25, 25, {0, 0, 11, 7}, {1.5, 0.9, -0.9, 1.5, 10, 0}, 0.6},
    {"1 bit, a table of 1 colour", 13, 5, 1, 1, 30, 20, {0, 0, 13, 5}, {2, 0, 0, -3, 2, 18}, 1},
    {"huge enlargement, the work bounded by the surface", 4, 4, 24, 0, 40, 30, {0, 0, 4, 4}, {1e6, 0, 0, 1e6, -1e6, -1e6}, 1},
    {"far off the surface", 10, 10, 24, 0, 20, 20, {0, 0, 10, 10}, {1, 0, 0, 1, -1e9, 1e9}, 1},
    // Sample positions beyond 64 bits in 1/65536 pixels: once read far outside the picture.
    {"a tiny picture far off the surface", 120, 90, 24, 0, 640, 273, {0, 0, 120, 90}, {0.0001000000008692344, 0, 0, 2.0000000303197238e-06, 9223372474941440, 273.10501409179415}, 1},
    {"a tiny picture far off the surface, turned", 120, 90, 24, 0, 64, 40, {0, 0, 120, 90}, {7e-5, 7e-5, -1.4e-6, 1.4e-6, -3e15, 20.5}, 1},
    {"a tiny picture on the surface", 10, 10, 24, 0, 20, 20, {0, 0, 10, 10}, {0.0012, 0, 0, 0.000018, 5.3, 7.6}, 1},
    // The difference takes the surface's colour before the mix, in every path.
    {"difference, 24 bits, runs long enough for the wide path", 60, 20, 24, 0, 64, 24, {0, 0, 60, 20}, {1.02, 0.01, -0.01, 1.02, 1, 1}, 1, Compose::Difference},
    {"difference at half opacity, 8 bits", 10, 10, 8, 256, 25, 25, {0, 0, 10, 10}, {1.7, -0.6, 0.6, 1.7, 4, 8}, 0.5, Compose::Difference},
    {"difference, 4 bits, the general reader", 11, 7, 4, 16, 25, 25, {0, 0, 11, 7}, {1.5, 0.9, -0.9, 1.5, 10, 0}, 1, Compose::Difference},
};
// clang-format on

TEST(AffineDraw, NamedCases)
{
    for (const AffineCase &c : kAffineCases) {
        Rng rng(32);
        const TestPicture pic(rng, c.picW, c.picH, c.bits, 0, c.colorCount);
        const Drawing d{
            Rect{0, 0, c.surfaceW, c.surfaceH}, c.source, c.t, c.opacity, {}, c.compose, {}};
        expectNearReference(rng, pic, c.surfaceW, c.surfaceH, d, c.name);
    }
    std::printf("worst error against the reference so far: %.3f levels\n", worstError);
}

TEST(AffineDraw, RefusesTransformsItCannotInvert)
{
    Rng rng(33);
    const TestPicture pic(rng, 4, 4, 24);
    TestSurface s(rng, 8, 8);
    const TestSurface before = s;
    for (const AffineTransform &t :
         {AffineTransform{0, 0, 0, 0, 0, 0}, AffineTransform{1, 2, 2, 4, 0, 0},
          AffineTransform{1, 0, 0, 1, NAN, 0}, AffineTransform{INFINITY, 0, 0, 1, 0, 0}})
        EXPECT_FALSE(
            Raster::drawAffine(s.view, Rect{0, 0, 8, 8}, pic.view, SourceRect{0, 0, 4, 4}, t, 1));
    EXPECT_EQ(s.memory, before.memory);
    // Empty and non-finite source rectangles draw nothing, but are no error.
    for (const SourceRect &r : {SourceRect{0, 0, 0, 4}, SourceRect{4, 0, 2, 2},
                                SourceRect{NAN, 0, 2, 2}, SourceRect{0, 0, INFINITY, 2}})
        EXPECT_TRUE(Raster::drawAffine(s.view, Rect{0, 0, 8, 8}, pic.view, r,
                                       AffineTransform{1, 0, 0, 1, 0, 0}, 1));
    EXPECT_EQ(s.memory, before.memory);
}

TEST(AffineDraw, WideVectorPathMatchesThePlainOne)
{
    Rng rng(34);
    for (int trial = 0; trial < 300; ++trial) {
        const TestPicture pic(rng, uniform(rng, 1, 90), uniform(rng, 1, 60), 24,
                              uniform(rng, 0, 6));
        const int w = uniform(rng, 1, 120), h = uniform(rng, 1, 90);
        const SourceRect r{0, 0, double(pic.view.width), double(pic.view.height)};
        const AffineTransform t = randomTransform(rng, r, w, h);
        const double opacity = real(rng, 0.01, 1);
        const Compose op = trial % 2 ? Compose::Difference : Compose::Over;
        TestSurface plain(rng, w, h);
        TestSurface wide = plain;
        wide.view.pixels = wide.memory.data();
        Raster::setWideVectorsEnabled(false);
        Raster::drawAffine(plain.view, Rect{0, 0, w, h}, pic.view, r, t, opacity, {}, op);
        Raster::setWideVectorsEnabled(true);
        Raster::drawAffine(wide.view, Rect{0, 0, w, h}, pic.view, r, t, opacity, {}, op);
        // The wide path mixes horizontally first, the plain one vertically: their
        // truncations may differ by a level.
        for (std::size_t i = 0; i < wide.memory.size(); ++i)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_LE(std::abs(channel(wide.memory[i], ch) - channel(plain.memory[i], ch)), 1)
                    << "trial " << trial << ", pixel " << i;
    }
}

} // namespace

namespace {

// Drawing into complementary shapes (checker tiles, or the two sides of a clip's edge),
// one after the other, gives what one drawing gives: the parts of a row step their sample
// point on from the same start. The plain path is exact; the wide one groups the pixels
// of a part otherwise and may differ by a level.
TEST(AffineDraw, ComplementaryRunsMatchOneDrawing)
{
    Rng rng(35);
    for (const bool wide : {false, true}) {
        Raster::setWideVectorsEnabled(wide);
        for (int trial = 0; trial < 300; ++trial) {
            const int bits = kAffineDepths[uniform(rng, 0, 4)];
            const TestPicture pic(rng, uniform(rng, 1, 60), uniform(rng, 1, 40), bits,
                                  uniform(rng, 0, 6), bits <= 8 ? 1 << bits : 0);
            const int w = uniform(rng, 1, 100), h = uniform(rng, 1, 60);
            const SourceRect r{0, 0, double(pic.view.width), double(pic.view.height)};
            const AffineTransform t = randomTransform(rng, r, w, h);
            const double opacity = uniform(rng, 0, 1) ? 1 : real(rng, 0.01, 1);
            const Compose op = uniform(rng, 0, 1) ? Compose::Difference : Compose::Over;
            const ColorAdjust adjust = randomAdjust(rng);
            const int tile = uniform(rng, 1, 20);
            TestSurface whole(rng, w, h);
            TestSurface parts = whole;
            parts.view.pixels = parts.memory.data();
            const Rect clip{0, 0, w, h};
            Raster::drawAffine(whole.view, clip, pic.view, r, t, opacity, adjust, op);
            if (trial % 2) {
                for (const bool odd : {false, true}) {
                    const Raster::CheckerRuns runs(tile, odd);
                    Raster::drawAffine(parts.view, clip, pic.view, r, t, opacity, adjust, op,
                                       &runs);
                }
            } else {
                const int split = uniform(rng, 0, w);
                for (const Rect &side : {Rect{0, 0, split, h}, Rect{split, 0, w - split, h}})
                    Raster::drawAffine(parts.view, side, pic.view, r, t, opacity, adjust, op);
            }
            for (std::size_t i = 0; i < whole.memory.size(); ++i)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_LE(std::abs(channel(parts.memory[i], ch) - channel(whole.memory[i], ch)),
                              wide ? 1 : 0)
                        << (wide ? "wide" : "plain") << " trial " << trial << ", pixel " << i;
        }
    }
    Raster::setWideVectorsEnabled(true);
}

} // namespace
