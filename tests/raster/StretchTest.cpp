// Nearest-neighbour scaling and the one-to-one copies against per-pixel references:
// destination offset i takes source offset i * s / d, nothing outside the source is
// drawn, nothing outside the surface is touched.
#include "Stretch.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace RasterTest;
using Raster::Rect;

// Held in 64 bits so that differences at the limits stay exact: column 2 minus a destination at
// kMin32 is 2147483650, which no 32-bit integer holds.
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();

// Source offset of destination offset i, in 128 bits: no product can overflow here.
std::int64_t referenceSource(std::int64_t i, std::int64_t s, std::int64_t d)
{
    // Multiplies first and divides last, so the fraction is dropped just once. Shrinking 5 pixels
    // to 3 takes the offsets 0, 5 / 3 = 1 and 10 / 3 = 3. The caller passes only 0 <= i < d, which
    // also keeps `d` from being zero.
    return std::int64_t(__int128(i) * s / d);
}

// What the surface must hold after scaling `src` of a source into `dest`; `color(x, y)`
// gives the source's colours, inside (w x h) only. A plain copy puts them as they are.
template <typename Color>
TestSurface referenceStretch(TestSurface out, const Rect &dest, std::int64_t w, std::int64_t h,
                             const Rect &src, Color color, std::uint32_t rop)
{
    // The plain copy goes around referenceRop(), so the top byte of the colour arrives just as
    // `color` gave it.
    const bool copy = rop == 0x00CC0020;
    for (int Y = 0; Y < out.view.height; ++Y)
        for (int X = 0; X < out.view.width; ++X) {
            // Offsets count from the rectangle's own corner, also when that lies off the surface:
            // with dest.x = -3, column 0 is offset 3, so clipping does not shift the scaling.
            const std::int64_t i = X - dest.x, k = Y - dest.y;
            // Besides clipping, this turns away extents of zero or less before referenceSource()
            // divides by them.
            if (i < 0 || i >= dest.w || k < 0 || k >= dest.h)
                continue;
            // For the source {-3, 0, 6, 2} stretched to 9 columns, column 4 takes -3 + 24 / 9 = -1
            // and is skipped, and column 5 takes -3 + 30 / 9 = 0, the first one drawn.
            const std::int64_t sx = src.x + referenceSource(i, src.w, dest.w);
            const std::int64_t sy = src.y + referenceSource(k, src.h, dest.h);
            if (sx < 0 || sx >= w || sy < 0 || sy >= h)
                continue;
            out.at(X, Y) = copy ? color(sx, sy) : referenceRop(color(sx, sy), out.at(X, Y), rop);
        }
    return out;
}

::testing::AssertionResult sameSurface(const TestSurface &got, const TestSurface &want)
{
    // Compares the whole memory and not just the visible pixels, so a write into the padding fails
    // as well.
    for (std::size_t i = 0; i < got.memory.size(); ++i) {
        if (got.memory[i] != want.memory[i]) {
            // A row in memory includes its padding. With width 5 and padding 2, index 13 is
            // reported as column 6, row 1; a column at or past the width therefore means the
            // padding was hit.
            const int row = got.view.width + got.pad;
            return ::testing::AssertionFailure()
                   << "pixel " << int(i) % row << "," << int(i) / row << ": " << hex(got.memory[i])
                   << " instead of " << hex(want.memory[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// A rectangle anywhere around a w x h area: partly or wholly outside, sometimes far.
Rect randomRect(Rng &rng, int w, int h)
{
    // Extents start at 1, so no rectangle is empty here; those have a test of their own. For w =
    // 4, x runs from -4 to 6 and the width from 1 to 11.
    Rect r{uniform(rng, -w, w + 2), uniform(rng, -h, h + 2), uniform(rng, 1, 2 * w + 3),
           uniform(rng, 1, 2 * h + 3)};
    // One rectangle in ten is moved to within 5 of a 32-bit limit, and, independently, one in ten
    // gets a width near 2^31. When both fall together at the upper limit, x + w comes close to
    // 2^32.
    if (uniform(rng, 0, 9) == 0)
        r.x = uniform(rng, 0, 1) ? kMin32 + uniform(rng, 0, 5) : kMax32 - uniform(rng, 0, 5);
    if (uniform(rng, 0, 9) == 0)
        r.w = kMax32 - uniform(rng, 0, 5);
    return r;
}

// One named stretch: the part `src` of a picW x picH picture with `bits` bits per pixel goes into
// `dest` on a surface of the given size. Both rectangles may reach past the picture or the
// surface.
struct StretchCase {
    const char *name;
    int picW, picH, bits;
    Rect dest, src;
    int surfaceW, surfaceH;
};

// Cases a plausible fault would break.
const StretchCase kStretchCases[] = {
    {"one pixel picture over a whole surface", 1, 1, 24, {0, 0, 9, 7}, {0, 0, 1, 1}, 9, 7},
    {"bottom row only", 5, 4, 8, {0, 0, 5, 1}, {0, 3, 5, 1}, 6, 3},
    {"last pixel of a 24-bit row at the end of memory",
     7,
     1,
     24,
     {0, 0, 14, 2},
     {0, 0, 7, 1},
     14,
     2},
    {"extent products far past 2^31",
     3,
     3,
     32,
     {-(kMax32 - 10), 0, kMax32, 4},
     {0, 0, kMax32, 3},
     12,
     4},
    {"destination extent 2^31 - 1 from the surface's corner",
     4,
     4,
     4,
     {0, 0, kMax32, kMax32},
     {0, 0, 4, 4},
     5,
     5},
    {"shrinking by a huge factor", 50, 3, 1, {0, 0, 3, 3}, {0, 0, kMax32, 3}, 4, 4},
    {"source wholly outside the picture", 4, 4, 24, {0, 0, 8, 8}, {4, 0, 4, 4}, 8, 8},
    {"destination starts at the lowest 32-bit offset",
     2,
     2,
     16,
     {kMin32, kMin32, 4, 4},
     {0, 0, 2, 2},
     3,
     3},
    {"source columns negative then inside", 4, 2, 8, {0, 0, 9, 2}, {-3, 0, 6, 2}, 9, 2},
};

TEST(StretchPicture, NamedCases)
{
    for (const StretchCase &c : kStretchCases) {
        for (const std::uint32_t rop : {kRops[0], kRops[3]}) {
            // Seeded anew for each operation, so that both start from the same random picture and
            // surface.
            Rng rng(7);
            const TestPicture pic(rng, c.picW, c.picH, c.bits);
            TestSurface got(rng, c.surfaceW, c.surfaceH);
            // Worked out before the call, because `got` is the reference's starting point as well
            // as the surface drawn on.
            const TestSurface want = referenceStretch(
                got, c.dest, c.picW, c.picH, c.src,
                [&](std::int64_t x, std::int64_t y) {
                    return 0xFF000000u | referenceColor(pic.view, x, y);
                },
                rop);
            Raster::stretchPicture(got.view, c.dest, pic.view, c.src, rop);
            EXPECT_TRUE(sameSurface(got, want)) << c.name << ", rop " << hex(rop);
        }
    }
}

TEST(StretchPicture, RandomPicturesAndRectangles)
{
    Rng rng(11);
    for (int trial = 0; trial < 3000; ++trial) {
        const int bits = kDepths[uniform(rng, 0, 5)];
        // Three trials in four use entry 0, the rest one of the entries 1 to 7.
        const std::uint32_t rop = kRops[uniform(rng, 0, 3) == 0 ? uniform(rng, 1, 7) : 0];
        const int w = uniform(rng, 1, 19), h = uniform(rng, 1, 13);
        // Depths up to 8 bits get a last argument from 1 to 2^bits, so 1 to 16 at 4 bits; deeper
        // ones get 0.
        const TestPicture pic(rng, w, h, bits, uniform(rng, 0, 7),
                              bits <= 8 ? uniform(rng, 1, 1 << bits) : 0);
        TestSurface got(rng, uniform(rng, 1, 23), uniform(rng, 1, 17));
        const Rect dest = randomRect(rng, got.view.width, got.view.height);
        const Rect src = randomRect(rng, w, h);
        const TestSurface want = referenceStretch(
            got, dest, w, h, src,
            [&](std::int64_t x, std::int64_t y) {
                return 0xFF000000u | referenceColor(pic.view, x, y);
            },
            rop);
        Raster::stretchPicture(got.view, dest, pic.view, src, rop);
        // Stops at the first failing trial and prints its numbers, enough to write it down as a
        // named case.
        ASSERT_TRUE(sameSurface(got, want))
            << "trial " << trial << ": " << bits << " bits " << w << "x" << h << ", dest " << dest.x
            << "," << dest.y << " " << dest.w << "x" << dest.h << ", src " << src.x << "," << src.y
            << " " << src.w << "x" << src.h;
    }
}

TEST(StretchPicture, EmptyRectanglesDrawNothing)
{
    Rng rng(12);
    const TestPicture pic(rng, 4, 4, 24);
    // Each pair spoils one extent only: destination width, destination height, source width,
    // source height.
    for (const auto &[dest, src] : {std::pair{Rect{0, 0, 0, 4}, Rect{0, 0, 4, 4}},
                                    {Rect{0, 0, 4, -1}, Rect{0, 0, 4, 4}},
                                    {Rect{0, 0, 4, 4}, Rect{0, 0, -4, 4}},
                                    {Rect{0, 0, 4, 4}, Rect{0, 0, 4, 0}}}) {
        TestSurface got(rng, 4, 4);
        // A plain copy stands in for referenceStretch(), which does not treat a negative source
        // extent as empty: offset 0 would still map to source pixel 0 and be drawn.
        const TestSurface want = got;
        Raster::stretchPicture(got.view, dest, pic.view, src, kRops[0]);
        EXPECT_TRUE(sameSurface(got, want));
    }
}

// The surface's opaque colour at (x, y) as a source.
auto surfaceColor(const TestSurface &s)
{
    // Holds the surface by reference, so it must outlive the returned function. Pass a copy when
    // the surface itself is about to be drawn on.
    return [&s](std::int64_t x, std::int64_t y) { return 0xFF000000u | s.at(int(x), int(y)); };
}

TEST(StretchSurface, RandomRectanglesOntoAnotherSurfaceAndOntoItself)
{
    Rng rng(13);
    for (int trial = 0; trial < 2000; ++trial) {
        const std::uint32_t rop = kRops[uniform(rng, 0, 2) == 0 ? uniform(rng, 1, 7) : 0];
        const bool itself = trial % 2 == 1;
        TestSurface in(rng, uniform(rng, 1, 19), uniform(rng, 1, 13));
        TestSurface other(rng, uniform(rng, 1, 23), uniform(rng, 1, 17));
        // On odd trials this is another name for `in`, so the call reads and writes the same
        // memory.
        TestSurface &got = itself ? in : other;
        const Rect dest = randomRect(rng, got.view.width, got.view.height);
        const Rect src = randomRect(rng, in.view.width, in.view.height);
        const TestSurface source = in; // as it was before the call
        // The reference writes to its own copy and reads `source`. For a surface drawn onto itself
        // this demands that each source pixel counts as it was before the call.
        const TestSurface want = referenceStretch(got, dest, in.view.width, in.view.height, src,
                                                  surfaceColor(source), rop);
        Raster::stretchSurface(got.view, dest, in.view, src, rop);
        ASSERT_TRUE(sameSurface(got, want)) << "trial " << trial << (itself ? ", itself" : "");
    }
}

TEST(CopyPicture, RandomRectanglesMatchOneToOneCopies)
{
    Rng rng(14);
    for (int trial = 0; trial < 3000; ++trial) {
        const int bits = kDepths[uniform(rng, 0, 5)];
        const std::uint32_t rop = kRops[uniform(rng, 0, 3) == 0 ? uniform(rng, 1, 7) : 0];
        const int w = uniform(rng, 1, 29), h = uniform(rng, 1, 9);
        const TestPicture pic(rng, w, h, bits, uniform(rng, 0, 7),
                              bits <= 8 ? uniform(rng, 1, 1 << bits) : 0);
        TestSurface got(rng, uniform(rng, 1, 31), uniform(rng, 1, 11));
        const Rect src = randomRect(rng, w, h);
        // The offsets reach beyond most of the surfaces, so some copies are cut at an edge and
        // others miss the surface altogether.
        const std::int64_t x = uniform(rng, -30, 30), y = uniform(rng, -10, 10);
        // One to one is a stretch with equal extents.
        const TestSurface want = referenceStretch(
            got, Rect{x, y, src.w, src.h}, w, h, src,
            [&](std::int64_t sx, std::int64_t sy) {
                return 0xFF000000u | referenceColor(pic.view, sx, sy);
            },
            rop);
        Raster::copyPicture(got.view, x, y, pic.view, src, rop);
        ASSERT_TRUE(sameSurface(got, want)) << "trial " << trial << ", " << bits << " bits";
    }
}

TEST(CopySurface, OverlappingRectanglesOnOneSurfaceReadBeforeTheyAreWritten)
{
    Rng rng(15);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::uint32_t rop = kRops[uniform(rng, 0, 2) == 0 ? uniform(rng, 1, 7) : 0];
        TestSurface s(rng, uniform(rng, 1, 25), uniform(rng, 1, 15));
        // Mostly small shifts, so that source and destination overlap in every direction.
        const Rect dest{uniform(rng, -4, s.view.width), uniform(rng, -4, s.view.height),
                        uniform(rng, 1, s.view.width + 4), uniform(rng, 1, s.view.height + 4)};
        // The source has the destination's size, so only its corner is needed. With dest.x = 2 and
        // sx = 0, column 4 takes column 2, which a plain left-to-right loop would already have
        // overwritten; a shift the other way does the same to a right-to-left loop.
        const std::int64_t sx = dest.x + uniform(rng, -3, 3), sy = dest.y + uniform(rng, -3, 3);
        const TestSurface before = s;
        const TestSurface want = referenceStretch(
            s, dest, s.view.width, s.view.height, Rect{sx, sy, dest.w, dest.h},
            [&](std::int64_t x, std::int64_t y) {
                // A copy keeps the alpha it finds.
                return before.at(int(x), int(y));
            },
            rop);
        Raster::copySurface(s.view, dest, s.view, sx, sy, rop);
        ASSERT_TRUE(sameSurface(s, want)) << "trial " << trial << ", shift " << sx - dest.x << ","
                                          << sy - dest.y << ", rop " << hex(rop);
    }
}

} // namespace
