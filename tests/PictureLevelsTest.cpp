// The reduced levels of a picture: their number and sizes, their pixels against a plain
// box filter, their memory, and their making on a runner of their own (these tests run
// under ThreadSanitizer too).
#include "PictureLevels.h"
#include "BoxReduce.h"
#include "ImageLibrary.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

// A picture of random pixels (and, at 8 bits or fewer, a random or grey table).
Picture randomPicture(std::mt19937 &rng, int width, int height, int bits, bool greyTable = false)
{
    dib record{};
    PxNewImage(&record, width, height, bits, nullptr, 0);
    Picture picture = Picture::adopt(record);
    if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i) {
            const BYTE v = BYTE(rng()), g = BYTE(rng()), r = BYTE(rng());
            picture.record().pmi->bmiColors[i] =
                greyTable ? RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0} : RGBQUAD{v, g, r, 0};
        }
    std::uint8_t *pixels = picture.pixels();
    for (std::int64_t i = 0; i < picture.stride() * height; ++i)
        pixels[i] = std::uint8_t(rng());
    return picture;
}

// The colour of pixel (x, y), y from the top, of a picture of any depth the levels take.
std::uint32_t colorOf(const Raster::PixelView &v, int x, int y)
{
    const std::uint8_t *row = v.topRow(y);
    auto fromTable = [&](int index) {
        const std::uint8_t *c = v.colors + 4 * index;
        return std::uint32_t(c[2]) << 16 | std::uint32_t(c[1]) << 8 | c[0];
    };
    switch (v.bits) {
    case 1:
        return fromTable(row[x / 8] >> (7 - x % 8) & 1);
    case 8:
        return fromTable(row[x]);
    case 24:
    case 32: {
        const std::uint8_t *p = row + x * (v.bits / 8);
        return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
    }
    return 0;
}

// The plain box filter: the block of 2^shift pixels each side averaged by colour, rounded
// half up, the blocks cut off at the edges averaging what they have.
std::uint32_t boxMean(const Raster::PixelView &v, int shift, int x, int y)
{
    const int n = 1 << shift;
    std::uint32_t sum[3] = {0, 0, 0}, count = 0;
    for (int sy = y * n; sy < std::min(y * n + n, v.height); ++sy)
        for (int sx = x * n; sx < std::min(x * n + n, v.width); ++sx, ++count)
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += colorOf(v, sx, sy) >> (8 * ch) & 0xFF;
    std::uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch)
        out |= (sum[ch] + count / 2) / count << (8 * ch);
    return out;
}

// Every level is the box filter of the one before; the first one made, of the picture by
// as many halvings as it stands for.
void expectBoxFiltered(const Picture &picture, const PictureLevels &levels)
{
    ASSERT_FALSE(levels.empty());
    Raster::PixelView from = picture.view();
    for (int k = levels.first(); k <= levels.last(); ++k) {
        SCOPED_TRACE(::testing::Message() << "level " << k);
        const ReducedPicture *level = levels.level(k);
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->width(), Raster::reducedSide(picture.width(), k));
        ASSERT_EQ(level->height(), Raster::reducedSide(picture.height(), k));
        const int shift = k == levels.first() ? k : 1;
        for (int y = 0; y < level->height(); ++y)
            for (int x = 0; x < level->width(); ++x)
                ASSERT_EQ(colorOf(level->view(), x, y), boxMean(from, shift, x, y))
                    << "at " << x << ", " << y;
        from = level->view();
    }
}

TEST(PictureLevels, DepthEndsAtOrUnder256OnTheLongerSide)
{
    const struct {
        int width, height, depth;
    } cases[] = {{256, 256, 0},  {257, 10, 1},    {10, 257, 1},    {512, 300, 1}, {513, 300, 2},
                 {1000, 750, 2}, {4000, 3000, 4}, {6000, 4000, 5}, {65535, 1, 8}};
    for (const auto &c : cases)
        EXPECT_EQ(PictureLevels::depthFor(c.width, c.height), c.depth)
            << c.width << " x " << c.height;
}

TEST(PictureLevels, LevelsAreTheBoxFilterOfTheOneBefore)
{
    std::mt19937 rng(15);
    const struct {
        const char *name;
        int width, height, bits;
        bool grey;
        int first, levelBits;
    } cases[] = {
        {"24 bits, odd sizes", 1031, 517, 24, false, 1, 24},
        {"24 bits, tall and odd", 263, 1025, 24, false, 1, 24},
        {"32 bits into 24", 700, 301, 32, false, 1, 24},
        {"grey ramp stays 8 bits", 777, 333, 8, true, 1, 8},
        // Colours of a palette take three bytes: the half-size level would not fit.
        {"palette from the quarter", 1111, 555, 8, false, 2, 24},
        {"1 bit from the sixteenth", 4099, 300, 1, false, 4, 24},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = randomPicture(rng, c.width, c.height, c.bits, c.grey);
        const PictureLevels levels = PictureLevels::make(picture.view());
        EXPECT_EQ(levels.first(), c.first);
        EXPECT_EQ(levels.last(), PictureLevels::depthFor(c.width, c.height));
        EXPECT_EQ(levels.level(levels.first())->bits(), c.levelBits);
        expectBoxFiltered(picture, levels);
        // At most a third more than the picture.
        EXPECT_LE(levels.bytes(), picture.stride() * picture.height() / 3);
    }
}

TEST(PictureLevels, SourceIsTheSmallestMadeLevelNotSmallerThanWanted)
{
    std::mt19937 rng(1);
    const Picture palette = randomPicture(rng, 1100, 600, 8); // levels 2 and 3
    const PictureLevels levels = PictureLevels::make(palette.view());
    ASSERT_EQ(levels.first(), 2);
    ASSERT_EQ(levels.last(), 3);
    const struct {
        int wanted, chosen;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {7, 3}};
    for (const auto &c : cases) {
        int chosen = -1;
        const ReducedPicture *source = levels.source(c.wanted, &chosen);
        EXPECT_EQ(chosen, c.chosen) << c.wanted;
        EXPECT_EQ(source, levels.level(c.chosen)) << c.wanted;
    }
}

TEST(PictureLevels, SmallPicturesHaveNone)
{
    const Picture small = Picture::blank(256, 200, 24, 7);
    EXPECT_TRUE(PictureLevels::make(small.view()).empty());
    EXPECT_EQ(small.waitForLevels(), nullptr);
    EXPECT_EQ(Picture().waitForLevels(), nullptr);
}

// The making, off the owner's thread.

Picture stripes(int width, int height)
{
    Picture picture = Picture::blank(width, height, 24, 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = picture.pixels() + picture.stride() * y;
        for (int x = 1; x < width; x += 2)
            std::fill_n(row + 3 * x, 3, 255);
    }
    return picture;
}

TEST(LevelMaking, ReadyIsCalledOnceOnTheOwnersThreadAndWaitingNeedsNoEventLoop)
{
    const Picture picture = stripes(2000, 1500);
    int calls = 0;
    bool onOwner = false;
    const std::thread::id owner = std::this_thread::get_id();
    EXPECT_EQ(picture.levels(), nullptr);
    picture.prepareLevels([&] {
        onOwner = std::this_thread::get_id() == owner;
        ++calls;
    });
    picture.prepareLevels(); // again: nothing new is started, the call asked for stays
    const PictureLevels *levels = picture.waitForLevels(); // no events run meanwhile
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(picture.levels(), levels);
    EXPECT_EQ(levels->last(), 3);
    EXPECT_EQ(calls, 0) << "the ready call comes through the owner's event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onOwner);
    // Made already: a later call is not made.
    picture.prepareLevels([&] { calls += 100; });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // Halved stripes are an even grey.
    EXPECT_EQ(colorOf(levels->level(1)->view(), 10, 10), 0x808080u);

    // A picture on a thread that never runs an event loop: its levels are still waited for,
    // and the ready call that never comes goes with the picture.
    bool made = false;
    std::thread([&] {
        const Picture there = stripes(1200, 800);
        there.prepareLevels([&] { calls += 1000; });
        made = there.waitForLevels() != nullptr && there.levels()->level(1)->width() == 600;
    }).join();
    EXPECT_TRUE(made);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(LevelMaking, PicturesGoAndChangeWhileTheirLevelsAreMade)
{
    // Each ends the making early, or after it: nothing may crash, leak or race.
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> calls{0};
        {
            const Picture gone = stripes(3000, 2000);
            gone.prepareLevels([&] { ++calls; });
        } // destroyed while its levels are made
        Picture replaced = stripes(3000, 2000);
        replaced.prepareLevels([&] { ++calls; });
        replaced = stripes(600, 400); // replaced while made
        EXPECT_EQ(replaced.levels(), nullptr);
        ASSERT_NE(replaced.waitForLevels(), nullptr);
        EXPECT_EQ(replaced.waitForLevels()->level(1)->width(), 300);

        Picture moved = stripes(2000, 1000);
        moved.prepareLevels();
        const Picture owner = std::move(moved); // the making moves along
        EXPECT_EQ(moved.levels(), nullptr);
        ASSERT_NE(owner.waitForLevels(), nullptr);
        EXPECT_EQ(owner.levels()->level(1)->width(), 1000);

        Picture written = stripes(2000, 1000);
        ASSERT_NE(written.waitForLevels(), nullptr);
        written.pixels()[0] = 1; // writing drops the levels, which showed the old pixels
        EXPECT_EQ(written.levels(), nullptr);
        EXPECT_LE(calls, 2);
    }
}

} // namespace
