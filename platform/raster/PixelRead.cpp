/*
 * Turns palette entries into 0x00RRGGBB colours, and reads or writes single pixels whose depth is
 * known only at run time. Reads go through the compile-time storedValue; writes spell out the same
 * memory layouts here.
 */
#include "PixelRead.h"

#include <algorithm>

namespace Raster {

ColorTable::ColorTable(const PixelView &view)
{
    // Leaves rgb uninitialised, so the table may be looked up only for depths of up to 8 bits.
    if (view.bits > 8)
        return;
    const int count = view.colors ? std::clamp(view.colorCount, 0, 256) : 0;
    std::fill(rgb.begin() + count, rgb.end(), 0u);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t *c = view.colors + 4 * i;
        rgb[std::size_t(i)] = std::uint32_t(c[2]) << 16 | std::uint32_t(c[1]) << 8 | c[0];
    }
}

std::uint32_t storedValue(int bits, const std::uint8_t *row, std::int64_t x)
{
    // withDepth takes an unknown depth as 32 bits, so without this test four bytes would be read.
    if (!supportedDepth(bits))
        return 0;
    return withDepth(bits, [&](auto depth) { return storedValue<decltype(depth)::value>(row, x); });
}

void storeValue(int bits, std::uint8_t *row, std::int64_t x, std::uint32_t value)
{
    switch (bits) {
    case 1: {
        std::uint8_t &b = row[x >> 3];
        // The leftmost pixel is the top bit: x = 10 gives byte 1 and mask 0x20.
        const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
        b = (value & 1u) ? std::uint8_t(b | bit) : std::uint8_t(b & ~bit);
        break;
    }
    case 4: {
        std::uint8_t &b = row[x >> 1];
        b = (x & 1) ? std::uint8_t((b & 0xF0) | (value & 0x0F))
                    : std::uint8_t((b & 0x0F) | (value & 0x0F) << 4);
        break;
    }
    case 8:
    case 16:
    case 24:
    case 32:
        for (int i = 0; i < bits / 8; ++i)
            row[x * (bits / 8) + i] = std::uint8_t(value >> (8 * i));
        break;
    default:
        break;
    }
}

} // namespace Raster
