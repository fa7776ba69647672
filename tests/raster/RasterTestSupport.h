// Pictures and surfaces of random content for the kernel tests, and the plain, slow
// reading of a pixel that the references build on: written from the memory layout, not
// from the kernels' reader.
#pragma once

#include "PixelView.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace RasterTest {

using Rng = std::mt19937;

inline int uniform(Rng &rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// A picture whose memory ends right after the last byte of its top row (the last row in
// memory), so that a read past any row's pixels that leaves the picture is caught under
// AddressSanitizer. Rows are padded to `stride`, the padding random too.
struct TestPicture {
    std::vector<std::uint8_t> memory;
    std::vector<std::uint8_t> colors;
    Raster::PixelView view;

    TestPicture(Rng &rng, int width, int height, int bits, int extraStride = 0, int colorCount = -1)
    {
        const std::int64_t rowBytes = (std::int64_t(width) * bits + 7) / 8;
        const std::int64_t stride = (rowBytes + 3) / 4 * 4 + extraStride;
        memory.resize(std::size_t(stride * (height - 1) + rowBytes));
        for (auto &b : memory)
            b = std::uint8_t(rng());
        if (bits <= 8) {
            colorCount = colorCount < 0 ? 1 << bits : colorCount;
            colors.resize(std::size_t(4 * std::max(colorCount, 1)));
            for (auto &b : colors)
                b = std::uint8_t(rng());
        }
        view.pixels = memory.data();
        view.stride = stride;
        view.width = width;
        view.height = height;
        view.bits = bits;
        view.colors = colors.empty() ? nullptr : colors.data();
        view.colorCount = bits <= 8 ? colorCount : 0;
    }
};

// The colour 0x00RRGGBB of pixel (x, y), y counted from the top row, read bit by bit.
inline std::uint32_t referenceColor(const Raster::PixelView &v, std::int64_t x, std::int64_t y)
{
    const std::uint8_t *row = v.pixels + v.stride * (v.height - 1 - y);
    const std::int64_t bit = x * v.bits;
    std::uint32_t value = 0; // the stored bits, first stored bit highest for the indexed
    if (v.bits < 8) {
        for (int i = 0; i < v.bits; ++i) {
            const std::int64_t b = bit + i;
            value = value << 1 | ((row[b / 8] >> (7 - b % 8)) & 1u);
        }
    } else {
        for (int i = v.bits / 8 - 1; i >= 0; --i)
            value = value << 8 | row[bit / 8 + i];
    }
    if (v.bits <= 8) {
        if (int(value) >= v.colorCount)
            return 0;
        const std::uint8_t *c = v.colors + 4 * value;
        return std::uint32_t(c[2]) << 16 | std::uint32_t(c[1]) << 8 | c[0];
    }
    if (v.bits == 16) {
        // Five bits a channel, red highest; the widened value repeats the top bits.
        const auto widen = [](std::uint32_t c) { return c * 8 + c / 4; };
        return widen(value >> 10 & 31) << 16 | widen(value >> 5 & 31) << 8 | widen(value & 31);
    }
    return value & 0xFFFFFFu;
}

// The raster operation applied bit by bit from its ternary table, with no pattern.
inline std::uint32_t referenceRop(std::uint32_t src, std::uint32_t dst, std::uint32_t rop)
{
    const unsigned table = (rop >> 16) & 0xFF;
    std::uint32_t out = 0;
    for (int b = 0; b < 24; ++b) {
        const unsigned s = (src >> b) & 1, d = (dst >> b) & 1;
        out |= std::uint32_t((table >> (s << 1 | d)) & 1) << b;
    }
    return 0xFF000000u | out;
}

// A surface of random pixels with `pad` pixels of padding at the end of each row; the
// padding must come out as it went in.
struct TestSurface {
    std::vector<std::uint32_t> memory;
    Raster::Surface view;
    int pad;

    TestSurface(Rng &rng, int width, int height, int pad = 3) : pad(pad)
    {
        memory.resize(std::size_t((width + pad) * height));
        for (auto &p : memory)
            p = std::uint32_t(rng());
        view.pixels = memory.data();
        view.stride = std::int64_t(width + pad) * 4;
        view.width = width;
        view.height = height;
    }
    std::uint32_t &at(int x, int y) { return memory[std::size_t(y * (view.width + pad) + x)]; }
    std::uint32_t at(int x, int y) const { return memory[std::size_t(y * (view.width + pad) + x)]; }
};

inline std::string hex(std::uint32_t v)
{
    static const char digits[] = "0123456789abcdef";
    std::string s = "0x";
    for (int i = 28; i >= 0; i -= 4)
        s += digits[(v >> i) & 15];
    return s;
}

constexpr int kDepths[] = {1, 4, 8, 16, 24, 32};
constexpr std::uint32_t kRops[] = {0x00CC0020, 0x00EE0086, 0x008800C6, 0x00660046,
                                   0x00330008, 0x00550009, 0x00000042, 0x00FF0062};

} // namespace RasterTest
