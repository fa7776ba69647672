// Raster operations: how a source pixel combines with the destination pixel under it.
// An operation is the 32-bit code of the device layer; its bits 16-23 hold the ternary
// table, bit (P << 2 | S << 1 | D) the result for pattern, source and destination bits.
#pragma once

#include <cstdint>

namespace Raster {

constexpr std::uint32_t kCopy = 0x00CC0020; // the source as it is

inline unsigned ternaryCode(std::uint32_t rop)
{
    return (rop >> 16) & 0xFF;
}

// Operations that do not depend on the pattern give the same result for either pattern
// bit; only those can be carried out, as there is no brush.
inline bool ropWithoutPattern(std::uint32_t rop)
{
    return (ternaryCode(rop) >> 4) == (ternaryCode(rop) & 0x0F);
}

// Bit by bit of the colour channels; the result is opaque.
inline std::uint32_t applyRop(std::uint32_t src, std::uint32_t dst, unsigned code)
{
    std::uint32_t result = 0;
    if (code & 1)
        result |= ~src & ~dst;
    if (code & 2)
        result |= ~src & dst;
    if (code & 4)
        result |= src & ~dst;
    if (code & 8)
        result |= src & dst;
    return 0xFF000000u | (result & 0x00FFFFFFu);
}

inline void putPixel(std::uint32_t *dst, std::uint32_t src, std::uint32_t rop)
{
    *dst = rop == kCopy ? src : applyRop(src, *dst, ternaryCode(rop));
}

} // namespace Raster
