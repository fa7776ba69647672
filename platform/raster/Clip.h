// Clipping an extent against a visible range, the first step of every kernel.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Raster {

// Offsets [begin, end) of an extent [pos, pos + length) that lie within [low, high).
// All 64-bit, so that any pair of 32-bit coordinates and sizes is exact.
struct Span {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    bool empty() const { return begin >= end; }
    std::int64_t size() const { return end - begin; }
};

inline Span visibleSpan(std::int64_t pos, std::int64_t length, std::int64_t low, std::int64_t high)
{
    return {std::max<std::int64_t>(0, low - pos), std::min(length, high - pos)};
}

inline Span visibleSpan(std::int64_t pos, std::int64_t length, std::int64_t limit)
{
    return visibleSpan(pos, length, 0, limit);
}

} // namespace Raster
