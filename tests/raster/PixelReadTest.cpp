// The one pixel reader and the row conversion against a bit-by-bit reading of memory.
#include "PixelRead.h"
#include "RasterTestSupport.h"
#include "RowConvert.h"

#include <gtest/gtest.h>

namespace {

using namespace RasterTest;

TEST(PixelRead, EveryDepthReadsAsMemoryLaysItOut)
{
    Rng rng(1);
    for (const int bits : kDepths) {
        for (int trial = 0; trial < 20; ++trial) {
            // Odd widths, padded strides, tables shorter than the depth allows.
            const int w = uniform(rng, 1, 37), h = uniform(rng, 1, 5);
            const int colors = bits <= 8 ? uniform(rng, 0, 1 << bits) : 0;
            const TestPicture pic(rng, w, h, bits, uniform(rng, 0, 8), colors);
            const Raster::ColorTable table(pic.view);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t got = Raster::withDepth(bits, [&](auto depth) {
                        return Raster::colorAt<decltype(depth)::value>(pic.view.topRow(y), x,
                                                                       table.data());
                    });
                    ASSERT_EQ(hex(got), hex(referenceColor(pic.view, x, y)))
                        << bits << " bits, " << w << " x " << h << " at " << x << "," << y;
                }
        }
    }
}

TEST(PixelRead, StoredValuesGoBackAsTheyCame)
{
    // Writing a pixel changes that pixel alone, and reads back what was written.
    Rng rng(2);
    for (const int bits : kDepths) {
        std::vector<std::uint8_t> row(40);
        for (auto &b : row)
            b = std::uint8_t(rng());
        const int w = 40 * 8 / bits;
        const std::uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        for (int trial = 0; trial < 200; ++trial) {
            const int x = uniform(rng, 0, w - 1);
            const std::uint32_t value = std::uint32_t(rng());
            std::vector<std::uint32_t> before(static_cast<std::size_t>(w));
            for (int i = 0; i < w; ++i)
                before[std::size_t(i)] = Raster::storedValue(bits, row.data(), i);
            Raster::storeValue(bits, row.data(), x, value);
            for (int i = 0; i < w; ++i)
                ASSERT_EQ(Raster::storedValue(bits, row.data(), i),
                          i == x ? value & mask : before[std::size_t(i)])
                    << bits << " bits, pixel " << i << " after writing " << x;
        }
    }
    // Depths the pictures never have read as 0 and write nothing.
    std::uint8_t row[4] = {1, 2, 3, 4};
    Raster::storeValue(2, row, 1, 0xFF);
    EXPECT_EQ(Raster::storedValue(2, row, 1), 0u);
    EXPECT_EQ(row[0], 1);
}

// The plain conversion of a run: the reference for convertRow.
void referenceRun(const Raster::PixelView &v, int y, int x, int count, std::uint32_t *dst,
                  std::uint32_t rop)
{
    for (int i = 0; i < count; ++i)
        dst[i] = referenceRop(0xFF000000u | referenceColor(v, x + i, y), dst[i], rop);
}

TEST(RowConvert, RunsOfEveryDepthAndOperation)
{
    Rng rng(3);
    for (const int bits : kDepths) {
        for (const std::uint32_t rop : kRops) {
            for (int trial = 0; trial < 12; ++trial) {
                const int w = uniform(rng, 1, 70), h = uniform(rng, 1, 3);
                const TestPicture pic(rng, w, h, bits, uniform(rng, 0, 5),
                                      bits <= 8 ? uniform(rng, 1, 1 << bits) : 0);
                const int x = uniform(rng, 0, w - 1), count = uniform(rng, 0, w - x);
                const int y = uniform(rng, 0, h - 1);
                std::vector<std::uint32_t> got(std::size_t(count) + 1), want;
                for (auto &p : got)
                    p = std::uint32_t(rng());
                want = got;
                const Raster::ColorTable table(pic.view);
                Raster::convertRow(pic.view, pic.view.topRow(y), x, count, got.data(), table.data(),
                                   rop);
                referenceRun(pic.view, y, x, count, want.data(), rop);
                for (int i = 0; i <= count; ++i) // one past the run: left alone
                    ASSERT_EQ(hex(got[std::size_t(i)]), hex(want[std::size_t(i)]))
                        << bits << " bits, rop " << hex(rop) << ", run " << x << "+" << count
                        << " of " << w << ", pixel " << i;
            }
        }
    }
}

TEST(RowConvert, VectorPathsMatchThePlainOneAtEveryLength)
{
    // Every length up to a few vector steps, the row ending where its memory ends: the
    // vector loads must stop before they would read past it.
    Rng rng(4);
    for (int count = 0; count <= 70; ++count) {
        auto *bgr = new std::uint8_t[std::size_t(3 * count) + 1] + 1; // unaligned on purpose
        for (int i = 0; i < 3 * count; ++i)
            bgr[i] = std::uint8_t(rng());
        std::vector<std::uint32_t> fast(static_cast<std::size_t>(count));
        std::vector<std::uint32_t> plain(fast.size());
        Raster::bgrToRgb32(bgr, fast.data(), count);
        Raster::bgrToRgb32Plain(bgr, plain.data(), count);
        EXPECT_EQ(fast, plain) << count << " pixels";
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(plain[std::size_t(i)], 0xFF000000u | std::uint32_t(bgr[3 * i + 2]) << 16 |
                                                 std::uint32_t(bgr[3 * i + 1]) << 8 | bgr[3 * i])
                << count << " pixels, pixel " << i;
        delete[](bgr - 1);
    }
}

TEST(RowConvert, BackToBgrMatchesThePlainOneAtEveryLength)
{
    // Every length up to a few vector steps, into memory that ends where the run does: the
    // vector stores must stop before they would write past it.
    Rng rng(5);
    for (int count = 0; count <= 70; ++count) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(count));
        for (auto &p : pixels)
            p = std::uint32_t(rng());
        auto *fast = new std::uint8_t[std::size_t(3 * count) + 1] + 1; // unaligned on purpose
        std::vector<std::uint8_t> plain(std::size_t(3 * count));
        Raster::rgb32ToBgr(pixels.data(), fast, count);
        Raster::rgb32ToBgrPlain(pixels.data(), plain.data(), count);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t p = pixels[std::size_t(i)];
            for (int b = 0; b < 3; ++b) {
                const auto want = std::uint8_t(p >> (8 * b));
                ASSERT_EQ(plain[std::size_t(3 * i + b)], want) << count << " pixels, pixel " << i;
                ASSERT_EQ(fast[3 * i + b], want) << count << " pixels, pixel " << i;
            }
        }
        delete[](fast - 1);
    }
}

} // namespace
