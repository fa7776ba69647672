#include "Stretch.h"

#include "Clip.h"
#include "PixelRead.h"
#include "RasterOp.h"
#include "RowConvert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Raster {

namespace {

// Scales `src` (within a source of limitW x limitH pixels) into `dest` on the surface.
// rowAt(y) gives the address of source row y counted from the top; fetch(row, x) the
// opaque colour of its pixel x.
template <typename RowAt, typename Fetch>
void stretchInto(const Surface &out, const Rect &dest, const Rect &src, std::int64_t limitW,
                 std::int64_t limitH, RowAt rowAt, Fetch fetch, std::uint32_t rop)
{
    const Span cols = visibleSpan(dest.x, dest.w, out.width);
    const Span rows = visibleSpan(dest.y, dest.h, out.height);
    if (cols.empty() || rows.empty())
        return;
    // The source column of each visible destination column. The mapping is monotonic, so
    // the columns inside the source form one run, first ... last.
    std::vector<std::int64_t> srcCols(static_cast<std::size_t>(cols.size()));
    std::int64_t first = -1;
    std::int64_t last = -1;
    for (std::int64_t j = 0; j < cols.size(); ++j) {
        const std::int64_t sx = src.x + nearestSource(cols.begin + j, src.w, dest.w);
        srcCols[std::size_t(j)] = sx;
        if (sx >= 0 && sx < limitW) {
            if (first < 0)
                first = j;
            last = j;
        }
    }
    if (first < 0)
        return;
    const std::uint8_t *prevRow = nullptr;
    const std::uint32_t *prevDst = nullptr;
    for (std::int64_t k = rows.begin; k < rows.end; ++k) {
        const std::int64_t sy = src.y + nearestSource(k, src.h, dest.h);
        const std::uint8_t *row = sy >= 0 && sy < limitH ? rowAt(sy) : nullptr;
        if (!row) {
            prevRow = nullptr;
            continue;
        }
        std::uint32_t *dst = out.row(dest.y + k) + dest.x + cols.begin;
        if (rop == kCopy && row == prevRow) {
            // A copied row comes out the same again.
            std::memcpy(dst + first, prevDst + first,
                        std::size_t(last - first + 1) * sizeof(std::uint32_t));
        } else {
            for (std::int64_t j = first; j <= last; ++j)
                putPixel(dst + j, fetch(row, srcCols[std::size_t(j)]), rop);
        }
        prevRow = row;
        prevDst = dst;
    }
}

bool overlaps(const Surface &a, const Surface &b)
{
    const auto *a0 = reinterpret_cast<const std::uint8_t *>(a.pixels);
    const auto *b0 = reinterpret_cast<const std::uint8_t *>(b.pixels);
    return a0 < b0 + b.stride * b.height && b0 < a0 + a.stride * a.height;
}

// Copies columns [x0, x1) of picture rows [y0, y1) to the surface, shifted by (dx, dy).
void copyRows(const Surface &out, std::int64_t dx, std::int64_t dy, const PixelView &picture,
              std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
              const std::uint32_t *table, std::uint32_t rop)
{
    for (std::int64_t y = y0; y < y1; ++y)
        convertRow(picture, picture.topRow(y), x0, x1 - x0, out.row(dy + y) + (dx + x0), table,
                   rop);
}

} // namespace

void stretchPicture(const Surface &out, const Rect &dest, const PixelView &picture, const Rect &src,
                    std::uint32_t rop)
{
    if (out.empty() || picture.empty() || dest.empty() || src.empty())
        return;
    const ColorTable table(picture);
    const auto rowAt = [&picture](std::int64_t y) { return picture.topRow(y); };
    withDepth(picture.bits, [&](auto depth) {
        constexpr int Bits = decltype(depth)::value;
        const auto fetch = [t = table.data()](const std::uint8_t *row, std::int64_t x) {
            return 0xFF000000u | colorAt<Bits>(row, x, t);
        };
        stretchInto(out, dest, src, picture.width, picture.height, rowAt, fetch, rop);
    });
}

void stretchSurface(const Surface &out, const Rect &dest, const Surface &in, const Rect &src,
                    std::uint32_t rop)
{
    if (out.empty() || in.empty() || dest.empty() || src.empty())
        return;
    // Reading and writing one surface: read from a copy that writing leaves alone.
    std::vector<std::uint8_t> copy;
    const std::uint8_t *base = reinterpret_cast<const std::uint8_t *>(in.pixels);
    if (overlaps(out, in)) {
        copy.assign(base, base + in.stride * in.height);
        base = copy.data();
    }
    const std::int64_t stride = in.stride;
    const auto rowAt = [base, stride](std::int64_t y) { return base + y * stride; };
    const auto fetch = [](const std::uint8_t *row, std::int64_t x) {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return 0xFF000000u | v;
    };
    stretchInto(out, dest, src, in.width, in.height, rowAt, fetch, rop);
}

void copyPicture(const Surface &out, std::int64_t destX, std::int64_t destY,
                 const PixelView &picture, const Rect &src, std::uint32_t rop)
{
    if (out.empty() || picture.empty())
        return;
    if (picture.bits == 24 && rop == kCopy)
        return copyColourRows(out, destX, destY, picture, src);
    const auto [cols, rows] = copyClip(out, destX, destY, picture, src);
    if (cols.empty() || rows.empty())
        return;
    // Only the indexed depths pay for a table.
    if (picture.bits <= 8) {
        const ColorTable table(picture);
        copyRows(out, destX - src.x, destY - src.y, picture, src.x + cols.begin, src.x + cols.end,
                 src.y + rows.begin, src.y + rows.end, table.data(), rop);
    } else {
        copyRows(out, destX - src.x, destY - src.y, picture, src.x + cols.begin, src.x + cols.end,
                 src.y + rows.begin, src.y + rows.end, nullptr, rop);
    }
}

void copySurface(const Surface &out, const Rect &dest, const Surface &in, std::int64_t srcX,
                 std::int64_t srcY, std::uint32_t rop)
{
    if (out.empty() || in.empty() || dest.empty())
        return;
    if (rop == kCopy)
        return copySurfacePixels(out, dest, in, srcX, srcY);
    const auto [i0, i1, k0, k1] = surfaceClip(out, dest, in, srcX, srcY);
    if (i0 >= i1 || k0 >= k1)
        return;
    const bool downward = dest.y > srcY; // on one surface: copy the lowest row first
    const std::int64_t n = i1 - i0;
    std::vector<std::uint32_t> buffer;
    for (std::int64_t step = 0; step < k1 - k0; ++step) {
        const std::int64_t k = downward ? k1 - 1 - step : k0 + step;
        const std::uint32_t *src = in.row(srcY + k) + srcX + i0;
        std::uint32_t *dst = out.row(dest.y + k) + dest.x + i0;
        // Through a buffer: the source run may overlap the destination run.
        buffer.assign(src, src + n);
        for (std::int64_t i = 0; i < n; ++i)
            putPixel(dst + i, 0xFF000000u | buffer[std::size_t(i)], rop);
    }
}

} // namespace Raster
