// The box reduction against a plain reference: every reduced pixel the rounded mean of the
// block it covers, read pixel by pixel from the memory layout.
#include "BoxReduce.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace RasterTest;
using Raster::PixelBuffer;
using Raster::reducedSide;

// A reduced picture in memory, rows padded to four bytes, filled with a marker byte so that
// rows left alone show.
struct Reduced {
    std::vector<std::uint8_t> memory;
    // Points into `memory`, so a copied Reduced would still write to and read from the original's
    // bytes; the tests therefore build each one in place and pass only the buffer on.
    PixelBuffer buffer;
    Reduced(int width, int height, int bits)
    {
        // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so
        // (120 + 31) / 32 = 4 words or 16 bytes, the last one padding. Widening before the
        // multiplication keeps the product in 64 bits.
        const std::int64_t stride = (std::int64_t(width) * bits + 31) / 32 * 4;
        memory.assign(std::size_t(stride * height), 0xA5);
        buffer = PixelBuffer{memory.data(), stride, width, height, bits};
    }
    // Gives the stored byte at 8 bits and otherwise assumes three bytes a pixel, blue first,
    // packed with blue lowest as referenceMean packs its result, so that the two compare directly.
    std::uint32_t at(int x, int y) const
    {
        const std::uint8_t *row = buffer.topRow(y);
        if (buffer.bits == 8)
            return row[x];
        return std::uint32_t(row[3 * x + 2]) << 16 | std::uint32_t(row[3 * x + 1]) << 8 |
               row[3 * x];
    }
};

// The reference pixel: colours (or, with `grey`, the stored 8-bit values) of the block
// summed channel by channel and divided with rounding half up.
std::uint32_t referenceMean(const Raster::PixelView &v, int shift, int x, int y, bool grey)
{
    const int block = 1 << shift;
    std::uint32_t sum[3] = {0, 0, 0}, n = 0;
    // Blocks are cut off at the picture's right and bottom edges, and `n` counts only the pixels
    // really there: at width 13 and shift 1, block 6 holds column 12 alone. The position must lie
    // inside the reduced picture, or `n` stays 0 and the division below fails.
    for (int sy = y * block; sy < std::min((y + 1) * block, v.height); ++sy)
        for (int sx = x * block; sx < std::min((x + 1) * block, v.width); ++sx) {
            const std::uint32_t c = grey ? v.topRow(sy)[sx] : referenceColor(v, sx, sy);
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += c >> (8 * ch) & 0xFF;
            ++n;
        }
    std::uint32_t out = 0;
    // Adding n / 2 first rounds halves up: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3. Grey
    // has only the lowest channel, since its stored bytes leave the others 0.
    for (int ch = 0; ch < (grey ? 1 : 3); ++ch)
        out |= (sum[ch] + n / 2) / n << (8 * ch);
    return out;
}

struct Case {
    const char *name;
    int width, height, bits, shift;
    bool grey; // 8 bits in, 8 bits out
};

// Sizes odd and even, a single row and column, blocks cut off on both sides.
const Case kNamed[] = {
    {"one pixel", 1, 1, 24, 1, false},
    {"one column, odd height", 1, 7, 24, 1, false},
    {"one row, odd width", 9, 1, 24, 1, false},
    {"odd both, 24 bits", 13, 11, 24, 1, false},
    {"even both, 24 bits", 16, 10, 24, 1, false},
    {"grey, odd width", 15, 6, 8, 1, true},
    {"grey, odd height", 6, 15, 8, 1, true},
    {"palette into colours", 17, 9, 8, 1, false},
    {"32 bits into 24", 11, 13, 32, 1, false},
    {"16 bits into 24", 7, 5, 16, 1, false},
    {"4 bits, blocks of 4", 21, 10, 4, 2, false},
    {"1 bit, blocks of 16", 37, 35, 1, 4, false},
    {"grey, blocks of 8 cut off", 19, 17, 8, 3, true},
    {"24 bits, blocks of 4", 10, 9, 24, 2, false},
};

void expectMatches(const Case &c, Rng &rng)
{
    SCOPED_TRACE(c.name);
    const TestPicture picture(rng, c.width, c.height, c.bits, uniform(rng, 0, 1) * 4);
    Reduced out(reducedSide(c.width, c.shift), reducedSide(c.height, c.shift), c.grey ? 8 : 24);
    // A failed ASSERT leaves only this function, so the calling test still goes on to its next
    // case.
    ASSERT_TRUE(Raster::boxReduce(picture.view, out.buffer, c.shift, 0, out.buffer.height));
    for (int y = 0; y < out.buffer.height; ++y)
        for (int x = 0; x < out.buffer.width; ++x)
            ASSERT_EQ(out.at(x, y), referenceMean(picture.view, c.shift, x, y, c.grey))
                << "at " << x << ", " << y;
}

TEST(BoxReduce, NamedCasesMatchTheReference)
{
    // One generator serves the whole table, so a case inserted in the middle changes the random
    // pictures of those after it.
    Rng rng(15);
    for (const Case &c : kNamed)
        expectMatches(c, rng);
}

TEST(BoxReduce, RandomPicturesMatchTheReference)
{
    Rng rng(2026);
    const int depths[] = {1, 4, 8, 16, 24, 32};
    for (int i = 0; i < 300; ++i) {
        Case c{"random",
               uniform(rng, 1, 70),
               uniform(rng, 1, 70),
               depths[uniform(rng, 0, 5)],
               uniform(rng, 1, 4),
               false};
        // Grey needs one byte a pixel, as the reference then reads stored bytes directly; the
        // other 8-bit pictures are reduced to 24-bit colours.
        c.grey = c.bits == 8 && uniform(rng, 0, 1);
        expectMatches(c, rng);
    }
}

TEST(BoxReduce, WritesOnlyTheRowsAsked)
{
    Rng rng(3);
    const TestPicture picture(rng, 40, 30, 24);
    Reduced whole(20, 15, 24), parts(20, 15, 24);
    ASSERT_TRUE(Raster::boxReduce(picture.view, whole.buffer, 1, 0, 15));
    // First row 4 and a count of 6 cover rows 4 to 9; the others must still hold the marker, which
    // reads as 0xA5A5A5 from three bytes.
    ASSERT_TRUE(Raster::boxReduce(picture.view, parts.buffer, 1, 4, 6));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(parts.at(x, y), y >= 4 && y < 10 ? whole.at(x, y) : 0xA5A5A5u)
                << x << ", " << y;
    // In steps, as the levels are made, the same as at once.
    for (int y = 0; y < 15; y += 4)
        ASSERT_TRUE(Raster::boxReduce(picture.view, parts.buffer, 1, y, std::min(4, 15 - y)));
    // The steps start at rows 0, 4, 8 and 12, the last one only 3 rows long, and also overwrite
    // the rows drawn above.
    EXPECT_EQ(parts.memory, whole.memory);
}

TEST(BoxReduce, RefusesWhatDoesNotFit)
{
    Rng rng(4);
    const TestPicture picture(rng, 9, 7, 24), palette(rng, 9, 7, 8);
    // At shift 1 a 9 x 7 picture reduces to 5 x 4, so there only `narrow` has the wrong size.
    Reduced good(5, 4, 24), narrow(4, 4, 24), grey(5, 4, 8), wide(5, 4, 32);
    const struct {
        const char *name;
        const Raster::PixelView &picture;
        const PixelBuffer &out;
        int shift, first, count;
    } refused[] = {
        {"reduced size wrong", picture.view, narrow.buffer, 1, 0, 4},
        {"8 bits out of 24", picture.view, grey.buffer, 1, 0, 4},
        {"32 bits out", palette.view, wide.buffer, 1, 0, 4},
        {"rows past the end", picture.view, good.buffer, 1, 2, 3},
        {"negative first row", picture.view, good.buffer, 1, -1, 2},
        {"shift 0", picture.view, good.buffer, 0, 0, 4},
        {"shift 5", picture.view, good.buffer, 5, 0, 1},
    };
    for (const auto &r : refused) {
        EXPECT_FALSE(Raster::boxReduce(r.picture, r.out, r.shift, r.first, r.count)) << r.name;
        // Checks the padding too. `good` serves several cases, so a write in one would also show
        // in those after it.
        EXPECT_TRUE(std::all_of(r.out.pixels, r.out.pixels + r.out.stride * r.out.height,
                                [](std::uint8_t b) { return b == 0xA5; }))
            << r.name;
    }
}

} // namespace
