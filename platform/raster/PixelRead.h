// Reading pixels of a PixelView: the one place that knows how each depth lies in memory.
// The hot loops instantiate these per depth at compile time; the slow paths dispatch at
// run time through the same functions.
#pragma once

#include "PixelView.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Raster {

inline bool supportedDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// What pixel x of a row stores: the colour index for 1, 4 and 8 bits, the little-endian
// bytes for 16, 24 and 32 bits (blue lowest).
template <int Bits> inline std::uint32_t storedValue(const std::uint8_t *row, std::int64_t x)
{
    static_assert(Bits == 1 || Bits == 4 || Bits == 8 || Bits == 16 || Bits == 24 || Bits == 32);
    if constexpr (Bits == 1) {
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    } else if constexpr (Bits == 4) {
        const std::uint8_t pair = row[x >> 1];
        return (x & 1) ? (pair & 0x0Fu) : std::uint32_t(pair >> 4);
    } else if constexpr (Bits == 8) {
        return row[x];
    } else if constexpr (Bits == 16) {
        return std::uint32_t(row[2 * x]) | std::uint32_t(row[2 * x + 1]) << 8;
    } else if constexpr (Bits == 24) {
        const std::uint8_t *p = row + 3 * x;
        return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    } else {
        const std::uint8_t *p = row + 4 * x;
        return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 |
               p[0];
    }
}

// 16-bit pixels hold 5 bits each of red, green and blue; each widens to 8 by repeating its
// top bits, so that full scale stays full scale.
inline std::uint32_t rgb555ToRgb(std::uint32_t v)
{
    const auto widen = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
    return widen((v >> 10) & 31) << 16 | widen((v >> 5) & 31) << 8 | widen(v & 31);
}

// The colour of pixel x of a row as 0x00RRGGBB; `table` holds the colours of the indexed
// depths (see ColorTable). With `Wide`, a 24-bit pixel is read with one 4-byte load, which
// the caller allows only where a fourth byte of the picture follows the pixel.
template <int Bits, bool Wide = false>
inline std::uint32_t colorAt(const std::uint8_t *row, std::int64_t x, const std::uint32_t *table)
{
    if constexpr (Bits <= 8) {
        return table[storedValue<Bits>(row, x)];
    } else if constexpr (Bits == 16) {
        return rgb555ToRgb(storedValue<16>(row, x));
    } else if constexpr (Bits == 24 && Wide) {
        std::uint32_t v;
        std::memcpy(&v, row + 3 * x, 4);
        return v & 0xFFFFFFu;
    } else if constexpr (Bits == 24) {
        return storedValue<24>(row, x);
    } else {
        return storedValue<32>(row, x) & 0xFFFFFFu;
    }
}

// The colours of a picture's table as 0x00RRGGBB, black past its entries: an index beyond
// the table, as a damaged picture may hold, reads as black. Filled only for the indexed
// depths: the row transfers make one per row, and the other depths need none.
struct ColorTable {
    std::array<std::uint32_t, 256> rgb;
    explicit ColorTable(const PixelView &view);
    const std::uint32_t *data() const { return rgb.data(); }
};

// Calls f with the bit count as a compile-time constant; anything unknown counts as 32.
template <typename F> decltype(auto) withDepth(int bits, F &&f)
{
    switch (bits) {
    case 1:
        return f(std::integral_constant<int, 1>{});
    case 4:
        return f(std::integral_constant<int, 4>{});
    case 8:
        return f(std::integral_constant<int, 8>{});
    case 16:
        return f(std::integral_constant<int, 16>{});
    case 24:
        return f(std::integral_constant<int, 24>{});
    default:
        return f(std::integral_constant<int, 32>{});
    }
}

// Run-time forms for single pixels; an unsupported depth reads 0 and writes nothing.
std::uint32_t storedValue(int bits, const std::uint8_t *row, std::int64_t x);
void storeValue(int bits, std::uint8_t *row, std::int64_t x, std::uint32_t value);

} // namespace Raster
