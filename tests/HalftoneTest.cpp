/*
 * Checks that 24-bit pictures turn into 8-bit halftones whose colours match the source on average,
 * with and without scaling. The tests build a source record pixel by pixel, hand it to the library
 * and compare block averages, because a halftone mixes palette colours and a single pixel may lie
 * far from its source. The scaler is also run alone on plain byte buffers, without records. Filled
 * records are given back with PxFreeImage at the end of a test.
 */
#include "Halftone.h"
#include "ImageLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// A 24-bit picture of smooth gradients: red across, green down, blue constant.
dib gradient(int w, int h)
{
    // Both sides must be at least 2, since the ramps divide by w - 1 and h - 1.
    dib d;
    PxNewImage(&d, w, h, 24, nullptr, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            PxWritePixel(d, x, y,
                         std::uint32_t(90 | (y * 255 / (h - 1)) << 8 | (x * 255 / (w - 1)) << 16));
    return d;
}

struct Mean {
    double r = 0, g = 0, b = 0;
};

// Mean colour of a block, through the colour table for 8-bit pictures.
Mean blockMean(const dib &d, int x0, int y0, int size)
{
    Mean m;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            const std::uint32_t v = PxReadPixel(d, x, y);
            if (DibBitCount(d) == 8) {
                const RGBQUAD c = d.pmi->bmiColors[v];
                m.r += c.rgbRed, m.g += c.rgbGreen, m.b += c.rgbBlue;
            } else {
                m.r += v >> 16 & 0xFF, m.g += v >> 8 & 0xFF, m.b += v & 0xFF;
            }
        }
    const double n = size * size;
    return {m.r / n, m.g / n, m.b / n};
}

TEST(Halftone, FewColoursThatStayCloseToTheSource)
{
    dib source = gradient(96, 64);
    dib ht;
    PxHalftone(&ht, source);
    ASSERT_NE(ht.poi, nullptr);
    EXPECT_EQ(DibBitCount(ht), 8);
    EXPECT_EQ(DibWidth(ht), 96);
    EXPECT_EQ(DibHeight(ht), 64);
    std::set<std::uint32_t> used;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            used.insert(PxReadPixel(ht, x, y));
    EXPECT_LE(used.size(), 256u);
    // The set is sorted, so its last element is the highest index in use.
    EXPECT_LT(*used.rbegin(), std::uint32_t(Halftone::kPaletteSize));
    EXPECT_GT(used.size(), 20u); // a gradient needs many of them

    for (int y = 0; y + 8 <= 64; y += 8)
        for (int x = 0; x + 8 <= 96; x += 8) {
            const Mean a = blockMean(source, x, y, 8);
            const Mean b = blockMean(ht, x, y, 8);
            EXPECT_NEAR(a.r, b.r, 12) << x << "," << y;
            EXPECT_NEAR(a.g, b.g, 12) << x << "," << y;
            EXPECT_NEAR(a.b, b.b, 12) << x << "," << y;
        }
    PxFreeImage(ht);
    PxFreeImage(source);
}

TEST(Halftone, ScaledReductionAveragesAreas)
{
    // A fine black and white checkerboard reduced by four turns into an even grey.
    dib source;
    PxNewImage(&source, 64, 64, 24, nullptr, 0);
    // Each target pixel covers 4 x 4 source pixels, eight white and eight black, so the true
    // average is 8 * 255 / 16 = 127.5. Taking just every fourth pixel could give solid black.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            PxWritePixel(source, x, y, (x + y) % 2 ? 0xFFFFFFu : 0u);
    dib ht;
    PxHalftoneScaled(&ht, source, 16, 16);
    ASSERT_NE(ht.poi, nullptr);
    EXPECT_EQ(DibWidth(ht), 16);
    EXPECT_EQ(DibHeight(ht), 16);
    const Mean m = blockMean(ht, 0, 0, 16);
    EXPECT_NEAR(m.r, 127.5, 6);
    EXPECT_NEAR(m.g, 127.5, 6);
    EXPECT_NEAR(m.b, 127.5, 6);
    PxFreeImage(ht);
    PxFreeImage(source);
}

TEST(Halftone, ScaleAreaKeepsFlatColoursAndHandlesOddRatios)
{
    // Uneven reduction (7 to 3), uneven enlargement, a row shrunk to one pixel, and one pixel
    // spread over 81. Weights that do not add up to one would shift the flat colour.
    const struct {
        int w, h, nw, nh;
    } cases[] = {{7, 3, 3, 2}, {3, 2, 7, 5}, {100, 1, 1, 1}, {1, 1, 9, 9}};
    for (const auto &c : cases) {
        std::vector<std::uint8_t> src(std::size_t(dibRowStride(c.w, 24)) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                std::uint8_t *p = src.data() + dibRowStride(c.w, 24) * y + x * 3;
                p[0] = 10, p[1] = 200, p[2] = 77;
            }
        const auto out =
            Halftone::scaleArea(src.data(), c.w, c.h, dibRowStride(c.w, 24), c.nw, c.nh);
        // The result has no row padding: 3 x 2 pixels take exactly 18 bytes.
        ASSERT_EQ(out.size(), std::size_t(c.nw) * c.nh * 3);
        for (std::size_t i = 0; i < out.size(); i += 3) {
            EXPECT_EQ(out[i], 10);
            EXPECT_EQ(out[i + 1], 200);
            EXPECT_EQ(out[i + 2], 77);
        }
    }
}

TEST(Halftone, UnsuitableSourcesGiveEmptyRecords)
{
    dib eight;
    PxNewImage(&eight, 4, 4, 8, nullptr, 0);
    dib out;
    // The same record serves all three calls; with poi null after each, there is nothing to free
    // in between.
    PxHalftone(&out, eight);
    EXPECT_EQ(out.poi, nullptr);
    PxHalftoneScaled(&out, eight, 2, 2);
    EXPECT_EQ(out.poi, nullptr);
    dib rgb = gradient(4, 4);
    PxHalftoneScaled(&out, rgb, 0, 2);
    EXPECT_EQ(out.poi, nullptr);
    PxFreeImage(rgb);
    PxFreeImage(eight);
}

} // namespace
