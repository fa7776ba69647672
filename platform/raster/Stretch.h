// Nearest-neighbour scaling and one-to-one copies onto a surface. Destination offset i of
// an extent d takes source offset i * s / d (truncated) of an extent s, so surplus rows
// and columns are dropped. Every kernel clips to the surface it draws on; destination
// pixels whose source lies outside the picture or surface read from are left as they
// are. Rectangles may lie anywhere, partly or wholly outside either side.
#pragma once

#include "Clip.h"
#include "PixelView.h"
#include "RowConvert.h"

#include <algorithm>
#include <cstring>

#include <cstdint>

namespace Raster {

// Source offset of destination offset i; exact for any 32-bit extents.
inline std::int64_t nearestSource(std::int64_t i, std::int64_t srcExtent, std::int64_t destExtent)
{
    return i * srcExtent / destExtent;
}

// Scales `src` of the picture (rows counted from its top row) into `dest` of `out`,
// combined by the raster operation `rop` (RasterOp.h). Nothing for empty rectangles.
void stretchPicture(const Surface &out, const Rect &dest, const PixelView &picture, const Rect &src,
                    std::uint32_t rop);

// Scales `src` of `in` into `dest` of `out`; the two may be one surface, in which case the
// source is read as it was before the call.
void stretchSurface(const Surface &out, const Rect &dest, const Surface &in, const Rect &src,
                    std::uint32_t rop);

// Copies `src` of the picture (rows from its top) one to one with its top-left pixel at
// (destX, destY).
void copyPicture(const Surface &out, std::int64_t destX, std::int64_t destY,
                 const PixelView &picture, const Rect &src, std::uint32_t rop);

// The columns and rows of `src` (offsets into it) that lie inside the picture and, placed
// with its top-left pixel at (destX, destY), inside the surface.
struct CopyClip {
    Span cols, rows;
};
inline CopyClip copyClip(const Surface &out, std::int64_t destX, std::int64_t destY,
                         const PixelView &picture, const Rect &src)
{
    return {visibleSpan(src.x, src.w, std::max<std::int64_t>(0, src.x - destX),
                        std::min<std::int64_t>(picture.width, src.x - destX + out.width)),
            visibleSpan(src.y, src.h, std::max<std::int64_t>(0, src.y - destY),
                        std::min<std::int64_t>(picture.height, src.y - destY + out.height))};
}

// The same for 24-bit rows copied as they are, the row transfers' case: small enough to
// be inlined where they come once a row.
[[gnu::always_inline]] inline void copyColourRows(const Surface &out, std::int64_t destX,
                                                  std::int64_t destY, const PixelView &picture,
                                                  const Rect &src)
{
    const auto [cols, rows] = copyClip(out, destX, destY, picture, src);
    if (cols.empty() || rows.empty())
        return;
    const std::int64_t x0 = src.x + cols.begin;
    for (std::int64_t k = rows.begin; k < rows.end; ++k)
        bgrToRgb32(picture.topRow(src.y + k) + 3 * x0, out.row(destY + k) + (destX + cols.begin),
                   cols.size());
}

// The columns [i0, i1) and rows [k0, k1) of `dest` (offsets into it) that lie on `out` and
// whose source, dest.w x dest.h from (srcX, srcY), lies on `in`.
struct SurfaceClip {
    std::int64_t i0, i1, k0, k1;
};
inline SurfaceClip surfaceClip(const Surface &out, const Rect &dest, const Surface &in,
                               std::int64_t srcX, std::int64_t srcY)
{
    return {std::max<std::int64_t>({0, -dest.x, -srcX}),
            std::min<std::int64_t>({dest.w, out.width - dest.x, in.width - srcX}),
            std::max<std::int64_t>({0, -dest.y, -srcY}),
            std::min<std::int64_t>({dest.h, out.height - dest.y, in.height - srcY})};
}

// The same as copySurface with the plain copy, the case of scaled drawing's repeated
// rows: small enough to be inlined where it comes once a row.
[[gnu::always_inline]] inline void copySurfacePixels(const Surface &out, const Rect &dest,
                                                     const Surface &in, std::int64_t srcX,
                                                     std::int64_t srcY)
{
    const auto [i0, i1, k0, k1] = surfaceClip(out, dest, in, srcX, srcY);
    if (i0 >= i1 || k0 >= k1)
        return;
    const bool downward = dest.y > srcY; // on one surface: copy the lowest row first
    for (std::int64_t step = 0; step < k1 - k0; ++step) {
        const std::int64_t k = downward ? k1 - 1 - step : k0 + step;
        std::memmove(out.row(dest.y + k) + dest.x + i0, in.row(srcY + k) + srcX + i0,
                     std::size_t(i1 - i0) * sizeof(std::uint32_t));
    }
}

// Copies dest.w x dest.h pixels from (srcX, srcY) of `in` to `dest` of `out`. On one
// surface overlapping rectangles are read before they are overwritten.
void copySurface(const Surface &out, const Rect &dest, const Surface &in, std::int64_t srcX,
                 std::int64_t srcY, std::uint32_t rop);

} // namespace Raster
