#include "NearestRow.h"

#include <algorithm>
#include <cstring>

namespace Raster {

namespace {

template <int Bytes>
void buildRowOf(std::uint8_t *out, const std::uint8_t *src, const std::uint8_t *srcEnd,
                const ColumnTable &t)
{
    if (t.first > t.last)
        return;
    if (t.contiguous) {
        std::memcpy(out + t.first * Bytes, src + t.offsets[std::size_t(t.first)],
                    std::size_t(t.last - t.first + 1) * Bytes);
        return;
    }
    const std::int32_t *col = t.offsets.data();
    std::int64_t j = t.first;
    if constexpr (Bytes == 3) {
        // Four bytes at a time: the fourth is overwritten by the next pixel. The last pixel,
        // and pixels whose fourth byte would lie past the picture's memory, are copied on
        // their own.
        const std::int64_t maxCol = (srcEnd - src) - 4;
        std::int64_t wideEnd = t.last;
        while (wideEnd > j && col[wideEnd - 1] > maxCol)
            --wideEnd;
        for (; j < wideEnd; ++j) {
            std::uint32_t pixel;
            std::memcpy(&pixel, src + col[j], 4);
            std::memcpy(out + j * 3, &pixel, 4);
        }
    }
    for (; j <= t.last; ++j) {
        const std::uint8_t *p = src + col[j];
        std::uint8_t *d = out + j * Bytes;
        for (int b = 0; b < Bytes; ++b)
            d[b] = p[b];
    }
}

} // namespace

ColumnTable columnTable(Span visible, std::int64_t destW, std::int64_t srcX, std::int64_t srcW,
                        std::int64_t picW, int bytesPerPixel)
{
    ColumnTable t;
    t.offsets.assign(static_cast<std::size_t>(std::max<std::int64_t>(visible.size(), 0)), -1);
    t.first = visible.size();
    for (std::int64_t j = 0; j < visible.size(); ++j) {
        // Formed in 64 bits: at large zooms srcW * i exceeds 32 bits.
        const std::int64_t col = srcX + srcW * (visible.begin + j) / destW;
        if (col < 0 || col >= picW)
            continue;
        t.offsets[std::size_t(j)] = std::int32_t(col * bytesPerPixel);
        t.first = std::min(t.first, j);
        t.last = j;
    }
    // Steps between neighbours differ by at most one column, so equal totals mean every
    // step is one column.
    t.contiguous =
        t.first <= t.last && t.offsets[std::size_t(t.last)] - t.offsets[std::size_t(t.first)] ==
                                 (t.last - t.first) * bytesPerPixel;
    return t;
}

void buildRow(std::uint8_t *out, const std::uint8_t *src, const std::uint8_t *srcEnd,
              const ColumnTable &t, int bytesPerPixel)
{
    if (bytesPerPixel == 3)
        buildRowOf<3>(out, src, srcEnd, t);
    else
        buildRowOf<1>(out, src, srcEnd, t);
}

} // namespace Raster
