// Plain views of pixel memory, the only types the raster kernels take: a picture to read
// and a 32-bit surface to draw on. Neither owns its memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Raster {

// A picture as it lies in memory: rows bottom-up (the first row in memory is the picture's
// bottom row), `stride` bytes apart; 1, 4, 8, 16, 24 or 32 bits a pixel. 24 and 32 bits
// hold blue, green, red (and an unused byte); 16 bits five bits each of red, green and
// blue; 1, 4 and 8 bits are indices into `colors`, `colorCount` entries of four bytes:
// blue, green, red, unused.
struct PixelView {
    const std::uint8_t *pixels = nullptr;
    std::int64_t stride = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    const std::uint8_t *colors = nullptr;
    int colorCount = 0;

    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    // Row y counted downward from the picture's top row.
    const std::uint8_t *topRow(std::int64_t y) const { return pixels + stride * (height - 1 - y); }
};

// A surface of 32-bit pixels 0xAARRGGBB (as Qt's RGB32 images hold them), rows top-down,
// `stride` bytes apart. What the kernels write is opaque.
struct Surface {
    std::uint32_t *pixels = nullptr;
    std::int64_t stride = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    std::uint32_t *row(std::int64_t y) const
    {
        return reinterpret_cast<std::uint32_t *>(reinterpret_cast<std::uint8_t *>(pixels) +
                                                 y * stride);
    }
};

// A rectangle of pixels: left, top, width, height. 64-bit, so that sums and products of
// 32-bit coordinates and sizes are exact.
struct Rect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t w = 0;
    std::int64_t h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

} // namespace Raster
