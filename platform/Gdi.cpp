#include "Gdi.h"

#include <QGuiApplication>
#include <QScreen>

#include "Clip.h"
#include "PixelRead.h"
#include "RasterOp.h"
#include "Stretch.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// How a device context was made, and so how it must be released.
enum class Origin { Desktop, Factory, Compatible };

// Every live device context and bitmap, so that handles of the wrong kind or already
// released ones are refused instead of touching freed memory.
struct Registry {
    std::mutex mutex;
    std::unordered_map<DeviceContext *, Origin> contexts;
    std::unordered_set<GdiBitmap *> bitmaps;
};

Registry &registry()
{
    static Registry r;
    return r;
}

HDC registerContext(std::unique_ptr<DeviceContext> dc, Origin origin)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.contexts.emplace(dc.get(), origin);
    return dc.release();
}

// Deletes `dc` when it was made the way `origin` says.
BOOL unregisterContext(HDC dc, Origin origin)
{
    Registry &r = registry();
    {
        std::lock_guard lock(r.mutex);
        const auto it = r.contexts.find(dc);
        if (it == r.contexts.end() || it->second != origin)
            return 0;
        r.contexts.erase(it);
    }
    if (GdiBitmap *bitmap = dc->selected())
        bitmap->selectedInto = nullptr;
    delete dc;
    return 1;
}

bool isLiveBitmap(const void *object)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.bitmaps.count(static_cast<GdiBitmap *>(const_cast<void *>(object))) != 0;
}

std::atomic<int> g_desktopBits{0}; // 0: ask the screen

// The desktop window's device: a display device without a surface of its own.
QImage &desktopSurface()
{
    static QImage image(1, 1, QImage::Format_RGB32);
    return image;
}

constexpr HWND desktopWindowHandle = 0x10010;

// Bitmaps are limited to 1 GiB of pixels.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t(1) << 28;

// The surface of `dc` when it can be drawn on: a 32-bit image in which every written
// pixel is opaque.
QImage *drawableSurface(HDC dc)
{
    QImage *surface = dc ? dc->surface() : nullptr;
    if (!surface || surface->isNull())
        return nullptr;
    switch (surface->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return surface;
    default:
        return nullptr;
    }
}

bool validRect(std::int64_t w, std::int64_t h)
{
    return w > 0 && h > 0;
}

// ---- Views for the raster kernels --------------------------------------------------------

// Reads the header of an uncompressed bottom-up bitmap with a table of RGB colours; the
// view starts at the first row handed over.
bool readDib(const BITMAPINFO *info, const void *bits, UINT usage, Raster::PixelView &view)
{
    if (!info || !bits || usage != DIB_RGB_COLORS)
        return false;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    // The colour table follows the header, whose size names its version (up to 124 bytes).
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 124 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight <= 0 || !Raster::supportedDepth(h.biBitCount))
        return false;
    view.width = h.biWidth;
    view.height = h.biHeight;
    view.bits = h.biBitCount;
    view.stride = dibRowStride(h.biWidth, h.biBitCount);
    view.pixels = static_cast<const BYTE *>(bits);
    view.colors = reinterpret_cast<const BYTE *>(info) + h.biSize;
    view.colorCount = dibTableEntries(h);
    return true;
}

// Rows [low, high) of the bitmap (counted from its bottom) of which `bits` holds those
// from `startScan` on.
Raster::PixelView heldRows(Raster::PixelView v, std::int64_t startScan, std::int64_t low,
                           std::int64_t high)
{
    v.pixels += (low - startScan) * v.stride;
    v.height = int(high - low);
    return v;
}

// The surface to write on; detaches it from images that share its pixels.
Raster::Surface writable(QImage &image)
{
    return {reinterpret_cast<std::uint32_t *>(image.bits()), image.bytesPerLine(), image.width(),
            image.height()};
}

Raster::Surface readable(const QImage &image)
{
    return {reinterpret_cast<std::uint32_t *>(const_cast<uchar *>(image.constBits())),
            image.bytesPerLine(), image.width(), image.height()};
}

Raster::Rect rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    return {x, y, w, h};
}

// Whether any of an extent lies on the surface: only then is the surface written, and so
// detached from images that share it.
bool touches(const QImage &surface, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    return !Raster::visibleSpan(x, w, surface.width()).empty() &&
           !Raster::visibleSpan(y, h, surface.height()).empty();
}

// Copies a rectangle one to one between two surfaces, or within one.
void blit(QImage &to, const QImage &from, const Raster::Rect &dest, std::int64_t sx,
          std::int64_t sy, DWORD rop)
{
    // Scaled drawing copies a row from the row above once a row: each size is asked once.
    const int toW = to.width(), toH = to.height();
    if (Raster::visibleSpan(dest.x, dest.w, toW).empty() ||
        Raster::visibleSpan(dest.y, dest.h, toH).empty())
        return;
    // Written first: a surface shared with `from` is detached from it by then.
    const Raster::Surface out{reinterpret_cast<std::uint32_t *>(to.bits()), to.bytesPerLine(), toW,
                              toH};
    if (rop == SRCCOPY)
        Raster::copySurfacePixels(out, dest, readable(from), sx, sy);
    else
        Raster::copySurface(out, dest, readable(from), sx, sy, rop);
}

} // namespace

// ---- Objects ----------------------------------------------------------------------------

GdiBitmap::GdiBitmap(int width, int height) : m_image(width, height, QImage::Format_RGB32)
{
    if (!m_image.isNull())
        m_image.fill(0xFF000000u);
}

DeviceContext::DeviceContext(Kind kind, QImage *surface)
    : m_kind(kind), m_surface(kind == Kind::Memory ? nullptr : surface)
{
    if (kind == Kind::Memory) {
        m_selected = &m_defaultBitmap;
        m_defaultBitmap.selectedInto = this;
    }
}

QImage *DeviceContext::surface() const
{
    if (m_kind == Kind::Memory)
        return m_selected ? &m_selected->image() : nullptr;
    return m_surface;
}

void DeviceContext::refuse(GdiOperation op, bool refused)
{
    const unsigned bit = 1u << unsigned(op);
    m_refused = refused ? (m_refused | bit) : (m_refused & ~bit);
}

bool DeviceContext::refuses(GdiOperation op) const
{
    return (m_refused >> unsigned(op)) & 1u;
}

bool DeviceContext::accept(GdiOperation op)
{
    ++m_calls[std::size_t(op)];
    return !refuses(op);
}

int desktopBitsPerPixel()
{
    const int bits = g_desktopBits.load();
    if (bits > 0)
        return bits;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return screen->depth();
    }
    return 32;
}

void setDesktopBitsPerPixel(int bits)
{
    g_desktopBits = bits;
}

HWND GetDesktopWindow()
{
    return desktopWindowHandle;
}

HDC GetDC(HWND window)
{
    if (window != desktopWindowHandle)
        return nullptr;
    return registerContext(
        std::make_unique<DeviceContext>(DeviceContext::Kind::Window, &desktopSurface()),
        Origin::Desktop);
}

int ReleaseDC(HWND, HDC dc)
{
    return unregisterContext(dc, Origin::Desktop);
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!dc)
        return 0;
    switch (index) {
    case TECHNOLOGY:
        return dc->technology();
    case RASTERCAPS:
        return dc->rasterCaps();
    case BITSPIXEL:
        return dc->kind() == DeviceContext::Kind::Printer ? 24 : desktopBitsPerPixel();
    case HORZRES:
        return dc->surface() ? dc->surface()->width() : 0;
    case VERTRES:
        return dc->surface() ? dc->surface()->height() : 0;
    default:
        return 0;
    }
}

int GetClipBox(HDC dc, RECT *rect)
{
    if (!dc || !rect)
        return RGN_ERROR;
    const QImage *surface = drawableSurface(dc);
    *rect = RECT{0, 0, surface ? surface->width() : 0, surface ? surface->height() : 0};
    return surface ? SIMPLEREGION : NULLREGION;
}

int SetStretchBltMode(HDC dc, int mode)
{
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int previous = dc->stretchMode();
    dc->setStretchMode(mode);
    return previous;
}

int GetStretchBltMode(HDC dc)
{
    return dc ? dc->stretchMode() : 0;
}

// ---- Transfers --------------------------------------------------------------------------

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void *bits, const BITMAPINFO *info, UINT usage,
                  DWORD rop)
{
    if (!dc || !dc->accept(GdiOperation::StretchDIBits))
        return GDI_ERROR;
    Raster::PixelView v;
    if (!readDib(info, bits, usage, v) || !Raster::ropWithoutPattern(rop))
        return GDI_ERROR;
    if (!validRect(destWidth, destHeight) || !validRect(srcWidth, srcHeight))
        return 0;
    QImage *surface = drawableSurface(dc);
    if (surface && touches(*surface, xDest, yDest, destWidth, destHeight)) {
        // Source rows counted from the top of the bitmap; ySrc counts from its bottom.
        const Raster::Rect src =
            rect(xSrc, v.height - (std::int64_t(ySrc) + srcHeight), srcWidth, srcHeight);
        Raster::stretchPicture(writable(*surface), rect(xDest, yDest, destWidth, destHeight), v,
                               src, rop);
    }
    return srcHeight;
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info,
                      UINT usage)
{
    if (!dc || !dc->accept(GdiOperation::SetDIBitsToDevice))
        return 0;
    Raster::PixelView v;
    if (!readDib(info, bits, usage, v))
        return 0;
    // Rows of the rectangle, counted from the bottom, that the handed-over rows hold.
    const std::int64_t top = std::int64_t(ySrc) + std::int64_t(height); // one past
    const std::int64_t low = std::max<std::int64_t>({ySrc, startScan, 0});
    const std::int64_t high =
        std::min<std::int64_t>({top, std::int64_t(startScan) + lines, v.height});
    if (width == 0 || high <= low)
        return 0;
    QImage *surface = drawableSurface(dc);
    if (!surface)
        return int(high - low);
    // Row high - 1 (the topmost held) lands on surface row yDest + top - high. The row
    // transfers of scaled drawing come here once a row: the surface is asked for its size
    // once, and detached only when it is written.
    const std::int64_t y = std::int64_t(yDest) + (top - high);
    const int surfaceW = surface->width(), surfaceH = surface->height();
    if (!Raster::visibleSpan(xDest, width, surfaceW).empty() &&
        !Raster::visibleSpan(y, high - low, surfaceH).empty()) {
        const Raster::Surface out{reinterpret_cast<std::uint32_t *>(surface->bits()),
                                  surface->bytesPerLine(), surfaceW, surfaceH};
        const Raster::PixelView held = heldRows(v, startScan, low, high);
        const Raster::Rect src = rect(xSrc, 0, width, high - low);
        if (held.bits == 24 && !held.empty())
            Raster::copyColourRows(out, xDest, y, held, src);
        else
            Raster::copyPicture(out, xDest, y, held, src, Raster::kCopy);
    }
    return int(high - low);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    if (!dc || !dc->accept(GdiOperation::CreateCompatibleBitmap) || width <= 0 || height <= 0 ||
        std::int64_t(width) * height > kMaxBitmapPixels)
        return nullptr;
    auto bitmap = std::make_unique<GdiBitmap>(width, height);
    if (bitmap->image().isNull())
        return nullptr;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.bitmaps.insert(bitmap.get());
    return bitmap.release();
}

HDC CreateCompatibleDC(HDC dc)
{
    if (dc && !dc->accept(GdiOperation::CreateCompatibleDC))
        return nullptr;
    return registerContext(std::make_unique<DeviceContext>(DeviceContext::Kind::Memory, nullptr),
                           Origin::Compatible);
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, const void *bits,
              const BITMAPINFO *info, UINT usage)
{
    if (dc && !dc->accept(GdiOperation::SetDIBits))
        return 0;
    if (!bitmap || !isLiveBitmap(bitmap))
        return 0;
    Raster::PixelView v;
    if (!readDib(info, bits, usage, v))
        return 0;
    const std::int64_t low = std::min<std::int64_t>(startScan, v.height);
    const std::int64_t high = std::min<std::int64_t>(std::int64_t(startScan) + lines, v.height);
    if (high <= low)
        return 0;
    // The bitmap counts rows from the top: row j from the bottom lands on row height - 1 - j.
    Raster::copyPicture(writable(bitmap->image()), 0, v.height - high,
                        heldRows(v, startScan, low, high), rect(0, 0, v.width, high - low),
                        Raster::kCopy);
    return int(high - low);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || dc->kind() != DeviceContext::Kind::Memory || !object)
        return nullptr;
    auto *bitmap = static_cast<GdiBitmap *>(object);
    if (bitmap != dc->defaultBitmap() && !isLiveBitmap(bitmap))
        return nullptr;
    if (bitmap->selectedInto && bitmap->selectedInto != dc)
        return nullptr;
    GdiBitmap *previous = dc->selected();
    if (previous)
        previous->selectedInto = nullptr;
    dc->select(bitmap);
    bitmap->selectedInto = dc;
    return previous;
}

BOOL StretchBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc,
                int ySrc, int srcWidth, int srcHeight, DWORD rop)
{
    if (!dest || !dest->accept(GdiOperation::StretchBlt) || !src || !Raster::ropWithoutPattern(rop))
        return 0;
    const QImage *from = drawableSurface(src);
    if (!from)
        return 0;
    QImage *to = drawableSurface(dest);
    if (!to || !validRect(destWidth, destHeight) || !validRect(srcWidth, srcHeight))
        return 1;
    if (destWidth == srcWidth && destHeight == srcHeight) {
        blit(*to, *from, rect(xDest, yDest, destWidth, destHeight), xSrc, ySrc, rop);
        return 1;
    }
    if (touches(*to, xDest, yDest, destWidth, destHeight)) {
        // Written first: a surface shared with `from` is detached from it by then; one
        // surface read and written is taken care of by the kernel.
        const Raster::Surface out = writable(*to);
        Raster::stretchSurface(out, rect(xDest, yDest, destWidth, destHeight), readable(*from),
                               rect(xSrc, ySrc, srcWidth, srcHeight), rop);
    }
    return 1;
}

BOOL BitBlt(HDC dest, int xDest, int yDest, int width, int height, HDC src, int xSrc, int ySrc,
            DWORD rop)
{
    if (!dest || !dest->accept(GdiOperation::BitBlt) || !src || !Raster::ropWithoutPattern(rop))
        return 0;
    const QImage *from = drawableSurface(src);
    if (!from)
        return 0;
    QImage *to = drawableSurface(dest);
    if (to && validRect(width, height))
        blit(*to, *from, rect(xDest, yDest, width, height), xSrc, ySrc, rop);
    return 1;
}

BOOL DeleteDC(HDC dc)
{
    return unregisterContext(dc, Origin::Compatible);
}

int GetObjectW(HGDIOBJ object, int bytes, void *buffer)
{
    if (!object || !buffer || bytes < int(sizeof(BITMAP)) || !isLiveBitmap(object))
        return 0;
    const auto *bitmap = static_cast<const GdiBitmap *>(object);
    BITMAP info{};
    info.bmWidth = bitmap->image().width();
    info.bmHeight = bitmap->image().height();
    info.bmPlanes = 1;
    // Device bitmaps take the desktop's colour depth, whatever surface stands behind them.
    info.bmBitsPixel = WORD(desktopBitsPerPixel());
    info.bmWidthBytes = LONG(dibRowStride(info.bmWidth, info.bmBitsPixel));
    std::memcpy(buffer, &info, sizeof info);
    return int(sizeof info);
}

BOOL DeleteObject(HGDIOBJ object)
{
    auto *bitmap = static_cast<GdiBitmap *>(object);
    Registry &r = registry();
    {
        std::lock_guard lock(r.mutex);
        const auto it = r.bitmaps.find(bitmap);
        if (it == r.bitmaps.end() || bitmap->selectedInto)
            return 0;
        r.bitmaps.erase(it);
    }
    delete bitmap;
    return 1;
}

namespace Gdi {

namespace {
HDC createOver(DeviceContext::Kind kind, QImage *surface)
{
    if (!surface)
        return nullptr;
    return registerContext(std::make_unique<DeviceContext>(kind, surface), Origin::Factory);
}
} // namespace

HDC createWindowDC(QImage *surface)
{
    return createOver(DeviceContext::Kind::Window, surface);
}

HDC createBitmapDC(QImage *surface)
{
    return createOver(DeviceContext::Kind::Bitmap, surface);
}

HDC createPrinterDC(QImage *page)
{
    return createOver(DeviceContext::Kind::Printer, page);
}

BOOL releaseDC(HDC dc)
{
    return unregisterContext(dc, Origin::Factory);
}

int liveObjects()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return int(r.contexts.size() + r.bitmaps.size());
}

} // namespace Gdi
