// The row builder of scaled drawing against a per-column copy of the source bytes.
#include "NearestRow.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace RasterTest;

// Builds with the kernel and by hand, column by column; the output row starts out random
// and must keep the columns whose source lies outside the picture.
void expectRowAsReference(const TestPicture &pic, int y, Raster::Span visible, std::int64_t destW,
                          std::int64_t srcX, std::int64_t srcW, Rng &rng, const std::string &what)
{
    const int bytes = pic.view.bits / 8;
    const std::uint8_t *src = pic.view.topRow(y);
    std::vector<std::uint8_t> got(std::size_t(visible.size() * bytes));
    for (auto &b : got)
        b = std::uint8_t(rng());
    std::vector<std::uint8_t> want = got;
    for (std::int64_t j = 0; j < visible.size(); ++j) {
        const std::int64_t col = srcX + std::int64_t(__int128(srcW) * (visible.begin + j) / destW);
        if (col >= 0 && col < pic.view.width)
            for (int b = 0; b < bytes; ++b)
                want[std::size_t(j * bytes + b)] = src[col * bytes + b];
    }
    const Raster::ColumnTable t =
        Raster::columnTable(visible, destW, srcX, srcW, pic.view.width, bytes);
    Raster::buildRow(got.data(), src, pic.memory.data() + pic.memory.size(), t, bytes);
    ASSERT_EQ(got, want) << what;
}

TEST(NearestRow, RandomScalesAndOffsets)
{
    Rng rng(21);
    for (int trial = 0; trial < 4000; ++trial) {
        const int bits = uniform(rng, 0, 1) ? 24 : 8;
        const TestPicture pic(rng, uniform(rng, 1, 40), uniform(rng, 1, 4), bits,
                              uniform(rng, 0, 6));
        const std::int64_t destW = uniform(rng, 1, 120);
        const std::int64_t begin = uniform(rng, 0, int(destW) - 1);
        const Raster::Span visible{begin, uniform(rng, int(begin) + 1, int(destW))};
        const std::int64_t srcX = uniform(rng, -10, pic.view.width);
        const std::int64_t srcW = uniform(rng, 1, 2 * pic.view.width + 10);
        // Every row, and so the top one, whose memory ends the picture's.
        const int y = uniform(rng, 0, 1) ? 0 : uniform(rng, 0, pic.view.height - 1);
        expectRowAsReference(pic, y, visible, destW, srcX, srcW, rng,
                             "trial " + std::to_string(trial));
    }
}

struct RowCase {
    const char *name;
    int width, bits;
    Raster::Span visible;
    std::int64_t destW, srcX, srcW;
};

constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

const RowCase kRowCases[] = {
    // 4-byte reads of 24-bit pixels: the last pixel of the picture's memory is read alone.
    {"enlarged 24-bit row ending at the end of memory", 9, 24, {0, 20}, 20, 0, 9},
    {"shrunk 24-bit row ending at the end of memory", 40, 24, {0, 13}, 13, 0, 40},
    {"a 1-pixel picture", 1, 24, {0, 5}, 5, 0, 1},
    {"a 1-pixel 8-bit picture", 1, 8, {0, 3}, 3, 0, 1},
    {"one to one: a single copy", 11, 24, {2, 9}, 11, 0, 11},
    {"zoom products far past 2^31", 5, 24, {kMax32 - 40, kMax32}, kMax32, 0, 5},
    {"source partly left of the picture", 6, 24, {0, 12}, 12, -3, 6},
    {"source partly right of the picture", 6, 8, {0, 12}, 12, 3, 6},
};

TEST(NearestRow, NamedCases)
{
    for (const RowCase &c : kRowCases) {
        Rng rng(22);
        const TestPicture pic(rng, c.width, 1, c.bits);
        expectRowAsReference(pic, 0, c.visible, c.destW, c.srcX, c.srcW, rng, c.name);
    }
}

} // namespace
