#include "DrawDib.h"

#include "ImageLibrary.h"
#include "Numeric.h"

#include "Clip.h"
#include "NearestRow.h"
#include "PixelRead.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Raster::Span;
using Raster::visibleSpan;

// The part of a destination rectangle that the device shows; empty when nothing shows.
struct Visible {
    Span cols;
    Span rows;
    bool empty() const { return cols.empty() || rows.empty(); }
};

Visible visiblePart(HDC dc, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    RECT clip{};
    if (GetClipBox(dc, &clip) != SIMPLEREGION)
        return {};
    return {visibleSpan(x, w, clip.left, clip.right), visibleSpan(y, h, clip.top, clip.bottom)};
}

// A picture whose header and rows can be read as its record describes them.
bool readable(const dib &pic)
{
    const std::int32_t w = DibWidth(pic);
    return pic.pmi && pic.poi && w > 0 && DibHeight(pic) > 0 &&
           pic.bytew >= dibRowStride(w, DibBitCount(pic));
}

// Colour-table entries to copy from a picture: no more than its header says it has.
std::int32_t tableEntriesToCopy(const dib &pic, std::int32_t wanted)
{
    return std::min<std::int32_t>(wanted, dibTableEntries(pic.pmi->bmiHeader));
}

// The clipped rectangles in the 32-bit values that the device takes.
struct Placement {
    std::int32_t destX, destY, destW, destH, srcX, srcY, srcW, srcH;
};

bool toPlacement(const DibStretch &s, Placement &p)
{
    for (std::int64_t v : {s.destX, s.destY, s.destW, s.destH, s.srcX, s.srcY, s.srcW, s.srcH}) {
        if (!Numeric::fits<std::int32_t>(v))
            return false;
    }
    p = Placement{std::int32_t(s.destX), std::int32_t(s.destY), std::int32_t(s.destW),
                  std::int32_t(s.destH), std::int32_t(s.srcX),  std::int32_t(s.srcY),
                  std::int32_t(s.srcW),  std::int32_t(s.srcH)};
    return true;
}

// ---- Row transfers ----------------------------------------------------------------------

template <int Bytes>
void drawRows(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW,
              std::int32_t destH, const dib &pic, std::int32_t srcX, std::int32_t srcTop,
              std::int32_t srcW, std::int32_t srcH)
{
    if (destW < 1 || destH < 1)
        return;
    if (!readable(pic) || DibBitCount(pic) != Bytes * 8)
        return;
    // Only the part of the destination that the device shows is built and sent: the
    // work is bounded by the device's surface, not by the zoomed size of the picture.
    const Visible part = visiblePart(dc, destX, destY, destW, destH);
    if (part.empty())
        return;
    const std::int64_t h = DibHeight(pic);
    const std::int64_t spanW = part.cols.size();

    dib row;
    if constexpr (Bytes == 3)
        PxNewImage(&row, std::int32_t(spanW), 1, 24, nullptr, 0);
    else // indices keep their colours
        PxNewImage(&row, std::int32_t(spanW), 1, 8, pic.pmi, tableEntriesToCopy(pic, 256));
    if (!row.poi)
        return;
    const Raster::ColumnTable cols =
        Raster::columnTable(part.cols, destW, srcX, srcW, DibWidth(pic), Bytes);

    // At one source column a destination column over the whole visible span (24 bits),
    // a row is sent straight from the picture's memory, nothing to build, when the
    // picture's own header describes its rows as the transfer reads them.
    const BITMAPINFOHEADER &header = pic.pmi->bmiHeader;
    const bool plainHeader = header.biSize >= sizeof(BITMAPINFOHEADER) && header.biSize <= 124 &&
                             header.biCompression == BI_RGB;
    const bool direct = Bytes == 3 && plainHeader && cols.contiguous && cols.first == 0 &&
                        cols.last == spanW - 1 &&
                        pic.bytew == dibRowStride(DibWidth(pic), DibBitCount(pic));
    const std::int32_t directX = direct ? cols.offsets[0] / Bytes : 0;

    // What the one-row image holds and what the row above shows: the byte offset of a
    // source row, kOutside for the zero row of rows outside the picture, or kNothing.
    constexpr std::int64_t kNothing = -1;
    constexpr std::int64_t kOutside = -2;
    std::int64_t held = kNothing;
    std::int64_t above = kNothing;
    const std::int64_t maxOff = (h - 1) * pic.bytew;
    const std::int32_t x = std::int32_t(destX + part.cols.begin);
    for (std::int64_t r = part.rows.begin; r < part.rows.end; ++r) {
        const std::int64_t srcRow = srcTop + std::int64_t(srcH) * r / destH;
        const std::int64_t off = (h - 1 - srcRow) * pic.bytew;
        const std::int64_t content = off < 0 || off > maxOff ? kOutside : off;
        // A row that shows what the row above shows is copied from it on the device, which
        // is cheaper than converting the row again; the device falls back on the transfer
        // when it refuses the copy.
        const std::int32_t y = std::int32_t(destY + r);
        bool shown =
            above == content && BitBlt(dc, x, y, std::int32_t(spanW), 1, dc, x, y - 1, SRCCOPY);
        if (!shown && direct && content != kOutside) {
            const auto bottomRow = UINT(h - 1 - srcRow);
            shown = SetDIBitsToDevice(dc, x, y, DWORD(spanW), 1, directX, std::int32_t(bottomRow),
                                      bottomRow, 1, pic.poi + off, pic.pmi, DIB_RGB_COLORS) != 0;
        } else if (!shown) {
            if (content != held) {
                if (content == kOutside)
                    std::memset(row.poi, 0, std::size_t(row.bytew));
                else
                    Raster::buildRow(row.poi, pic.poi + off, pic.poi + h * pic.bytew, cols, Bytes);
                held = content;
            }
            shown = SetDIBitsToDevice(dc, x, y, DWORD(spanW), 1, 0, 0, 0, 1, row.poi, row.pmi,
                                      DIB_RGB_COLORS) != 0;
        }
        above = shown ? content : kNothing;
    }
    PxFreeImage(row);
}

// ---- Halftone path ----------------------------------------------------------------------

void drawHalftoned(HDC dc, const Placement &p, const dib &pic, DWORD rop)
{
    const std::int64_t w = DibWidth(pic);
    const std::int64_t h = DibHeight(pic);
    const bool reduced = p.srcW > p.destW || p.srcH > p.destH;
    dib temp;
    if (reduced) {
        // The whole picture at the destination's scale.
        PxHalftoneScaled(&temp, pic,
                         Numeric::saturate<std::int32_t>(RoundedQuotient(w * p.destW, p.srcW)),
                         Numeric::saturate<std::int32_t>(RoundedQuotient(h * p.destH, p.srcH)));
        const std::int64_t tw = DibWidth(temp);
        const std::int64_t th = DibHeight(temp);
        StretchDIBits(dc, p.destX, p.destY, p.destW, p.destH,
                      std::int32_t(RoundedQuotient(p.srcX * tw, w)),
                      std::int32_t(RoundedQuotient(p.srcY * th, h)), p.destW, p.destH, temp.poi,
                      temp.pmi, DIB_RGB_COLORS, rop);
    } else {
        PxHalftone(&temp, pic);
        StretchDIBits(dc, p.destX, p.destY, p.destW, p.destH, p.srcX, p.srcY, p.srcW, p.srcH,
                      temp.poi, temp.pmi, DIB_RGB_COLORS, rop);
    }
    PxFreeImage(temp);
}

// ---- General path -----------------------------------------------------------------------

// Source offset for destination offset i when the first and last pixels of an extent of
// `destExtent` take the first and last of `srcExtent`.
std::int64_t endpointSource(std::int64_t i, std::int64_t srcExtent, std::int64_t destExtent)
{
    return destExtent == 1 ? 0 : (srcExtent - 1) * i / (destExtent - 1);
}

// Copies pixel (sx, sy) of the picture to pixel (x, y) of the temporary image; rows are
// stored rows of each image. 16- and 32-bit pixels are copied like 24-bit ones, so that
// they show as well.
void copyPixel(const dib &pic, std::int64_t sx, std::int64_t sy, dib &temp, std::int64_t x,
               std::int64_t y)
{
    const int bits = DibBitCount(pic);
    Raster::storeValue(bits, temp.poi + y * temp.bytew, x,
                       Raster::storedValue(bits, pic.poi + sy * pic.bytew, sx));
}

// First fallback: scales by copying pixels into a temporary image and sends that to the
// device. True when the device took it.
bool drawByPixelCopy(HDC dc, const Placement &p, const dib &pic)
{
    // The temporary image covers only the part of the destination that the device shows,
    // never the whole zoomed destination; the source mapping stays that of the whole.
    const Visible part = visiblePart(dc, p.destX, p.destY, p.destW, p.destH);
    if (part.empty())
        return true; // nothing of it would show
    const std::int32_t colors = DibColors(pic) <= 256 ? DibColors(pic) : 0;
    dib temp;
    PxNewImage(&temp, std::int32_t(part.cols.size()), std::int32_t(part.rows.size()),
               DibBitCount(pic), pic.pmi, tableEntriesToCopy(pic, colors));
    if (temp.poi) {
        const std::int64_t tempH = part.rows.size();
        for (std::int64_t y = 0; y < tempH; ++y) {
            // Stored row y of the temporary image is this stored row of the whole destination.
            const std::int64_t wholeY = p.destH - 1 - (part.rows.begin + tempH - 1 - y);
            const std::int64_t sy = p.srcY + endpointSource(wholeY, p.srcH, p.destH);
            for (std::int64_t x = 0; x < part.cols.size(); ++x) {
                const std::int64_t sx =
                    p.srcX + endpointSource(part.cols.begin + x, p.srcW, p.destW);
                copyPixel(pic, sx, sy, temp, x, y);
            }
        }
    }
    const int lines = SetDIBitsToDevice(dc, std::int32_t(p.destX + part.cols.begin),
                                        std::int32_t(p.destY + part.rows.begin),
                                        DWORD(part.cols.size()), DWORD(part.rows.size()), 0, 0, 0,
                                        UINT(part.rows.size()), temp.poi, temp.pmi, DIB_RGB_COLORS);
    PxFreeImage(temp);
    return lines != 0;
}

DrawMessageSink &messageSink()
{
    static DrawMessageSink sink;
    return sink;
}

void tellUser(const char *text)
{
    // A copy, so that a sink may replace itself while it runs.
    if (const DrawMessageSink sink = messageSink())
        sink(QString::fromLatin1(text));
}

// Second fallback: through a bitmap of the device's own kind.
void drawThroughBitmap(HDC dc, const Placement &p, const dib &pic, DWORD rop)
{
    const std::int32_t h = DibHeight(pic);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, DibWidth(pic), h);
    if (!bitmap) {
        tellUser("Could not create bitmap.");
        return;
    }
    const HDC memory = CreateCompatibleDC(dc);
    if (SetDIBits(dc, bitmap, 0, UINT(h), pic.poi, pic.pmi, DIB_RGB_COLORS) == 0) {
        tellUser("The device does not support the Funtkion setdibits!");
    } else {
        const HGDIOBJ previous = SelectObject(memory, bitmap);
        // A bitmap's rows count downward from its top.
        if (!StretchBlt(dc, p.destX, p.destY, p.destW, p.destH, memory, p.srcX, h - p.srcY - p.srcH,
                        p.srcW, p.srcH, rop))
            tellUser("The device does not support the function StretchBlt!");
        SelectObject(memory, previous);
    }
    DeleteDC(memory);
    DeleteObject(bitmap);
}

void drawGeneral(HDC dc, const Placement &p, const dib &pic, DWORD rop)
{
    bool dibToDev = (GetDeviceCaps(dc, RASTERCAPS) & RC_DIBTODEV) != 0;
    if (StretchDIBits(dc, p.destX, p.destY, p.destW, p.destH, p.srcX, p.srcY, p.srcW, p.srcH,
                      pic.poi, pic.pmi, DIB_RGB_COLORS, rop) != GDI_ERROR)
        return;
    if (dibToDev)
        dibToDev = drawByPixelCopy(dc, p, pic);
    if (!dibToDev)
        drawThroughBitmap(dc, p, pic, rop);
}

} // namespace

DrawMessageSink setDrawMessageSink(DrawMessageSink sink)
{
    return std::exchange(messageSink(), std::move(sink));
}

std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    if (denominator == 0)
        return 0;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    std::int64_t q = numerator / denominator;
    const std::int64_t r = numerator % denominator;
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > denominator || (twice == denominator && q % 2 != 0))
        q += numerator < 0 ? -1 : 1;
    return q;
}

DibStretch ClipToPicture(DibStretch s, std::int64_t width, std::int64_t height)
{
    if (s.srcW <= 0 || s.srcH <= 0)
        return s;
    // Every product is formed in 64 bits: at large zooms the 32-bit products overflow.
    if (s.srcX + s.srcW > width) { // right edge
        const std::int64_t t = width - s.srcX;
        s.destW = RoundedQuotient(s.destW * t, s.srcW);
        s.srcW = t;
    }
    if (s.srcY < 0) { // bottom edge; the part cut off lies at the bottom of the destination
        s.destH = RoundedQuotient((s.srcH + s.srcY) * s.destH, s.srcH);
        s.srcH += s.srcY;
        s.srcY = 0;
    }
    if (s.srcY + s.srcH > height && s.srcH > 0) { // top edge
        const std::int64_t t = height - s.srcY;
        const std::int64_t a = RoundedQuotient(s.destH * t, s.srcH);
        s.destY += s.destH - a;
        s.destH = a;
        s.srcH = t;
    }
    if (s.srcX < 0 && s.srcW > 0) { // left edge
        const std::int64_t a = RoundedQuotient((s.srcX + s.srcW) * s.destW, s.srcW);
        s.destX += s.destW - a;
        s.destW = a;
        s.srcW += s.srcX;
        s.srcX = 0;
    }
    return s;
}

void DrawDibRows24(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW,
                   std::int32_t destH, dib pic, std::int32_t srcX, std::int32_t srcTop,
                   std::int32_t srcW, std::int32_t srcH)
{
    drawRows<3>(dc, destX, destY, destW, destH, pic, srcX, srcTop, srcW, srcH);
}

void DrawDibRows8(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW,
                  std::int32_t destH, dib pic, std::int32_t srcX, std::int32_t srcTop,
                  std::int32_t srcW, std::int32_t srcH)
{
    drawRows<1>(dc, destX, destY, destW, destH, pic, srcX, srcTop, srcW, srcH);
}

namespace {

enum class DrawPath { Nothing, Halftone, Rows24, Rows8, General };

// The path DrawDib takes and the clipped rectangles it draws.
DrawPath drawPath(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW,
                  std::int32_t destH, const dib &pic, std::int32_t srcX, std::int32_t srcY,
                  std::int32_t srcW, std::int32_t srcH, bool halftone, Placement &p)
{
    if (!readable(pic) || srcW <= 0 || srcH <= 0)
        return DrawPath::Nothing;
    const DibStretch clipped =
        ClipToPicture(DibStretch{destX, destY, destW, destH, srcX, srcY, srcW, srcH}, DibWidth(pic),
                      DibHeight(pic));
    // A source that misses the picture draws nothing; so does a destination beyond the
    // device's coordinates.
    if (clipped.srcW <= 0 || clipped.srcH <= 0 || !toPlacement(clipped, p))
        return DrawPath::Nothing;
    const bool printer = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
    const int bits = DibBitCount(pic);
    if (bits == 24 && halftone && ScreenBitsPerPixel() <= 8)
        return DrawPath::Halftone;
    if (bits == 24 && !printer)
        return DrawPath::Rows24;
    if (bits == 8 && !printer)
        return DrawPath::Rows8;
    return DrawPath::General;
}

} // namespace

void DrawDib(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW, std::int32_t destH,
             dib pic, std::int32_t srcX, std::int32_t srcY, std::int32_t srcW, std::int32_t srcH,
             bool halftone, DWORD rop)
{
    SetStretchBltMode(dc, COLORONCOLOR); // left set: callers draw on in this mode
    Placement p{};
    const DrawPath path =
        drawPath(dc, destX, destY, destW, destH, pic, srcX, srcY, srcW, srcH, halftone, p);
    // Rows counted from the picture's top for the row transfers.
    const std::int32_t srcTop = path == DrawPath::Nothing ? 0 : DibHeight(pic) - p.srcY - p.srcH;
    switch (path) {
    case DrawPath::Nothing:
        break;
    case DrawPath::Halftone:
        drawHalftoned(dc, p, pic, rop);
        break;
    case DrawPath::Rows24:
        DrawDibRows24(dc, p.destX, p.destY, p.destW, p.destH, pic, p.srcX, srcTop, p.srcW, p.srcH);
        break;
    case DrawPath::Rows8:
        DrawDibRows8(dc, p.destX, p.destY, p.destW, p.destH, pic, p.srcX, srcTop, p.srcW, p.srcH);
        break;
    case DrawPath::General:
        drawGeneral(dc, p, pic, rop);
        break;
    }
}

RECT DrawDibCoverage(HDC dc, std::int32_t destX, std::int32_t destY, std::int32_t destW,
                     std::int32_t destH, const dib &pic, std::int32_t srcX, std::int32_t srcY,
                     std::int32_t srcW, std::int32_t srcH, bool halftone)
{
    Placement p{};
    const DrawPath path =
        drawPath(dc, destX, destY, destW, destH, pic, srcX, srcY, srcW, srcH, halftone, p);
    if (path != DrawPath::Rows24 && path != DrawPath::Rows8)
        return RECT{};
    const Visible part = visiblePart(dc, p.destX, p.destY, p.destW, p.destH);
    if (part.empty())
        return RECT{};
    return RECT{LONG(p.destX + part.cols.begin), LONG(p.destY + part.rows.begin),
                LONG(p.destX + part.cols.end), LONG(p.destY + part.rows.end)};
}
