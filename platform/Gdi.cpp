#include "Gdi.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MOTIVO_X86_VECTOR
#include <immintrin.h>
#endif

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

// ---- Geometry ---------------------------------------------------------------------------

// Offsets [begin, end) of an extent [pos, pos + length) that lie within [0, limit).
struct Span {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    bool empty() const { return begin >= end; }
    std::int64_t size() const { return end - begin; }
};

Span visibleSpan(std::int64_t pos, std::int64_t length, std::int64_t limit)
{
    return {std::max<std::int64_t>(0, -pos), std::min(length, limit - pos)};
}

// Nearest-neighbour scaling: destination offset i of an extent `destExtent` takes source
// offset i * srcExtent / destExtent. Both extents are positive 32-bit values, so the
// product fits.
std::int64_t nearestSource(std::int64_t i, std::int64_t srcExtent, std::int64_t destExtent)
{
    return i * srcExtent / destExtent;
}

struct Rect64 {
    std::int64_t x;
    std::int64_t y;
    std::int64_t w;
    std::int64_t h;
};

// ---- Raster operations ------------------------------------------------------------------

// The ternary operation code: bit (P << 2 | S << 1 | D) gives the result for pattern,
// source and destination bits.
unsigned rop3(DWORD rop)
{
    return (rop >> 16) & 0xFF;
}

// Operations that do not depend on the pattern give the same result for either pattern bit.
bool ropSupported(DWORD rop)
{
    return (rop3(rop) >> 4) == (rop3(rop) & 0x0F);
}

QRgb applyRop(QRgb src, QRgb dst, unsigned code)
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

void put(QRgb *dst, QRgb src, DWORD rop)
{
    *dst = rop == SRCCOPY ? src : applyRop(src, *dst, rop3(rop));
}

// ---- Device-independent bitmaps ---------------------------------------------------------

struct DibView {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t stride = 0;
    int bits = 0;
    const BYTE *pixels = nullptr; // the first row handed over
    std::array<QRgb, 256> table;  // opaque colours of the colour table, black beyond it
};

bool supportedBitCount(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Reads the header of an uncompressed bottom-up bitmap with a table of RGB colours.
bool readDib(const BITMAPINFO *info, const void *bits, UINT usage, DibView &view)
{
    if (!info || !bits || usage != DIB_RGB_COLORS)
        return false;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    // The colour table follows the header, whose size names its version (up to 124 bytes).
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 124 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight <= 0 || !supportedBitCount(h.biBitCount))
        return false;
    view.width = h.biWidth;
    view.height = h.biHeight;
    view.bits = h.biBitCount;
    view.stride = dibRowStride(h.biWidth, h.biBitCount);
    view.pixels = static_cast<const BYTE *>(bits);
    if (view.bits <= 8) {
        view.table.fill(0xFF000000u);
        const auto *entries =
            reinterpret_cast<const RGBQUAD *>(reinterpret_cast<const BYTE *>(info) + h.biSize);
        const int count = dibTableEntries(h);
        for (int i = 0; i < count; ++i)
            view.table[std::size_t(i)] =
                qRgb(entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue);
    }
    return true;
}

template <int Bits> QRgb fetchPixel(const BYTE *row, std::int64_t x, const QRgb *table)
{
    if constexpr (Bits == 1) {
        return table[(row[x >> 3] >> (7 - (x & 7))) & 1];
    } else if constexpr (Bits == 4) {
        const BYTE pair = row[x >> 1];
        return table[(x & 1) ? (pair & 0x0F) : (pair >> 4)];
    } else if constexpr (Bits == 8) {
        return table[row[x]];
    } else if constexpr (Bits == 16) {
        // 5 bits each of red, green and blue, widened to 8 by repeating the top bits.
        const unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
        const auto widen = [](unsigned c) { return (c << 3) | (c >> 2); };
        return qRgb(int(widen((v >> 10) & 31)), int(widen((v >> 5) & 31)), int(widen(v & 31)));
    } else if constexpr (Bits == 24) {
        const BYTE *p = row + 3 * x;
        return 0xFF000000u | unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
    } else {
        const BYTE *p = row + 4 * x;
        return 0xFF000000u | unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
    }
}

// Calls f with the bit count as a compile-time constant.
template <typename F> void withBitCount(int bits, F &&f)
{
    switch (bits) {
    case 1:
        f(std::integral_constant<int, 1>{});
        break;
    case 4:
        f(std::integral_constant<int, 4>{});
        break;
    case 8:
        f(std::integral_constant<int, 8>{});
        break;
    case 16:
        f(std::integral_constant<int, 16>{});
        break;
    case 24:
        f(std::integral_constant<int, 24>{});
        break;
    default:
        f(std::integral_constant<int, 32>{});
        break;
    }
}

// ---- 24-bit rows to 32-bit pixels --------------------------------------------------------
// The row transfers spend most of their time here, so it gets a vector version where the
// processor has one.

void bgrToRgb32Scalar(const BYTE *p, QRgb *dst, std::int64_t count)
{
    std::int64_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels from three 32-bit words: blue, green, red are the low bytes of a
        // colour as they are of a word.
        for (; i + 4 <= count; i += 4, p += 12) {
            std::uint32_t a, b, c;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + 4, 4);
            std::memcpy(&c, p + 8, 4);
            dst[i] = 0xFF000000u | a;
            dst[i + 1] = 0xFF000000u | a >> 24 | b << 8;
            dst[i + 2] = 0xFF000000u | b >> 16 | c << 16;
            dst[i + 3] = 0xFF000000u | c >> 8;
        }
    }
    for (; i < count; ++i, p += 3)
        dst[i] = 0xFF000000u | unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
}

#if defined(MOTIVO_X86_VECTOR)
__attribute__((target("ssse3"))) void bgrToRgb32Ssse3(const BYTE *p, QRgb *dst, std::int64_t count)
{
    // 16 bytes are loaded for 4 pixels (12 bytes): stop while 16 bytes remain readable.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    std::int64_t i = 0;
    for (; i + 6 <= count; i += 4) {
        const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                         _mm_or_si128(_mm_shuffle_epi8(bgr, spread), alpha));
    }
    bgrToRgb32Scalar(p + 3 * i, dst + i, count - i);
}
#endif

#if defined(MOTIVO_X86_VECTOR)
__attribute__((target("avx2"))) void bgrToRgb32Avx2(const BYTE *p, QRgb *dst, std::int64_t count)
{
    // Eight pixels a step, four in each half: 12 + 16 bytes are loaded for 24 used.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::int64_t i = 0;
    for (; i + 10 <= count; i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 3 * i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 3 * i + 12));
        const __m256i bgr = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_or_si256(_mm256_shuffle_epi8(bgr, spread), alpha));
    }
    bgrToRgb32Scalar(p + 3 * i, dst + i, count - i);
}
#endif

void bgrToRgb32(const BYTE *p, QRgb *dst, std::int64_t count)
{
#if defined(MOTIVO_X86_VECTOR)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return bgrToRgb32Avx2(p, dst, count);
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return bgrToRgb32Ssse3(p, dst, count);
#endif
    bgrToRgb32Scalar(p, dst, count);
}

// Converts `count` pixels from column `x` of a row onto the surface.
template <int Bits>
void copyRun(const BYTE *row, std::int64_t x, std::int64_t count, QRgb *dst, const QRgb *table,
             DWORD rop)
{
    if constexpr (Bits == 24) {
        if (rop == SRCCOPY)
            return bgrToRgb32(row + 3 * x, dst, count);
    }
    for (std::int64_t i = 0; i < count; ++i)
        put(dst + i, fetchPixel<Bits>(row, x + i, table), rop);
}

// ---- Scaling ----------------------------------------------------------------------------

struct SurfaceAccess {
    uchar *bits;
    qsizetype bytesPerLine;
    QRgb *row(std::int64_t y) const { return reinterpret_cast<QRgb *>(bits + y * bytesPerLine); }
};

SurfaceAccess writable(QImage &surface)
{
    return {surface.bits(), surface.bytesPerLine()};
}

// Scales `src` (rows counted from the top, within a source of limitW x limitH pixels)
// into `dest` on the surface. rowAt(y) gives the address of source row y; fetch(row, x)
// the colour of its pixel x. Destination pixels whose source lies outside are kept.
template <typename RowAt, typename Fetch>
void stretchInto(QImage &surface, Rect64 dest, Rect64 src, std::int64_t limitW, std::int64_t limitH,
                 RowAt rowAt, Fetch fetch, DWORD rop)
{
    const Span cols = visibleSpan(dest.x, dest.w, surface.width());
    const Span rows = visibleSpan(dest.y, dest.h, surface.height());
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
    const SurfaceAccess out = writable(surface);
    const BYTE *prevRow = nullptr;
    const QRgb *prevDst = nullptr;
    for (std::int64_t k = rows.begin; k < rows.end; ++k) {
        const std::int64_t sy = src.y + nearestSource(k, src.h, dest.h);
        const BYTE *row = sy >= 0 && sy < limitH ? rowAt(sy) : nullptr;
        if (!row) {
            prevRow = nullptr;
            continue;
        }
        QRgb *dst = out.row(dest.y + k) + dest.x + cols.begin;
        if (rop == SRCCOPY && row == prevRow) {
            // A copied row comes out the same again.
            std::memcpy(dst + first, prevDst + first, std::size_t(last - first + 1) * sizeof(QRgb));
        } else {
            for (std::int64_t j = first; j <= last; ++j)
                put(dst + j, fetch(row, srcCols[std::size_t(j)]), rop);
        }
        prevRow = row;
        prevDst = dst;
    }
}

bool validRect(std::int64_t w, std::int64_t h)
{
    return w > 0 && h > 0;
}

// Copies `dest.w` x `dest.h` pixels from (sx, sy) of `from` to `dest` on `to`, clipped to
// both surfaces. On one surface the rows and pixels are visited in the order that reads
// each before it is overwritten.
void blit(QImage &to, const QImage &from, Rect64 dest, std::int64_t sx, std::int64_t sy, DWORD rop)
{
    const std::int64_t i0 = std::max<std::int64_t>({0, -dest.x, -sx});
    const std::int64_t i1 =
        std::min<std::int64_t>({dest.w, to.width() - dest.x, from.width() - sx});
    const std::int64_t k0 = std::max<std::int64_t>({0, -dest.y, -sy});
    const std::int64_t k1 =
        std::min<std::int64_t>({dest.h, to.height() - dest.y, from.height() - sy});
    if (i0 >= i1 || k0 >= k1)
        return;
    const SurfaceAccess out = writable(to);
    // After writable(): a surface shared with `from` has been detached from it by now.
    const uchar *in = from.constBits();
    const qsizetype inLine = from.bytesPerLine();
    const bool downward = dest.y > sy; // copy the lowest row first
    const std::int64_t n = i1 - i0;
    std::vector<QRgb> buffer;
    for (std::int64_t step = 0; step < k1 - k0; ++step) {
        const std::int64_t k = downward ? k1 - 1 - step : k0 + step;
        const QRgb *src = reinterpret_cast<const QRgb *>(in + (sy + k) * inLine) + sx + i0;
        QRgb *dst = out.row(dest.y + k) + dest.x + i0;
        if (rop == SRCCOPY) {
            std::memmove(dst, src, std::size_t(n) * sizeof(QRgb));
            continue;
        }
        buffer.assign(src, src + n);
        for (std::int64_t i = 0; i < n; ++i)
            put(dst + i, 0xFF000000u | buffer[std::size_t(i)], rop);
    }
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
    DibView view;
    if (!readDib(info, bits, usage, view) || !ropSupported(rop))
        return GDI_ERROR;
    if (!validRect(destWidth, destHeight) || !validRect(srcWidth, srcHeight))
        return 0;
    if (QImage *surface = drawableSurface(dc)) {
        const DibView &v = view;
        // Source rows counted from the top of the bitmap; ySrc counts from its bottom.
        const Rect64 src{xSrc, v.height - (std::int64_t(ySrc) + srcHeight), srcWidth, srcHeight};
        const auto rowAt = [&v](std::int64_t y) {
            return v.pixels + (v.height - 1 - y) * v.stride;
        };
        withBitCount(v.bits, [&](auto bitsTag) {
            constexpr int Bits = decltype(bitsTag)::value;
            const auto fetch = [&v](const BYTE *row, std::int64_t x) {
                return fetchPixel<Bits>(row, x, v.table.data());
            };
            stretchInto(*surface, Rect64{xDest, yDest, destWidth, destHeight}, src, v.width,
                        v.height, rowAt, fetch, rop);
        });
    }
    return srcHeight;
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info,
                      UINT usage)
{
    if (!dc || !dc->accept(GdiOperation::SetDIBitsToDevice))
        return 0;
    DibView v;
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
    // Columns of the rectangle inside the bitmap and inside the surface.
    const std::int64_t x0 = std::max<std::int64_t>({xSrc, 0, std::int64_t(xSrc) - xDest});
    const std::int64_t x1 = std::min<std::int64_t>(
        {std::int64_t(xSrc) + width, v.width, std::int64_t(xSrc) - xDest + surface->width()});
    if (x0 < x1) {
        const SurfaceAccess out = writable(*surface);
        withBitCount(v.bits, [&](auto bitsTag) {
            constexpr int Bits = decltype(bitsTag)::value;
            for (std::int64_t j = low; j < high; ++j) {
                const std::int64_t y = std::int64_t(yDest) + (top - 1 - j);
                if (y < 0 || y >= surface->height())
                    continue;
                const BYTE *row = v.pixels + (j - startScan) * v.stride;
                QRgb *dst = out.row(y) + (std::int64_t(xDest) + x0 - xSrc);
                copyRun<Bits>(row, x0, x1 - x0, dst, v.table.data(), SRCCOPY);
            }
        });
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
    DibView v;
    if (!readDib(info, bits, usage, v))
        return 0;
    const std::int64_t low = std::min<std::int64_t>(startScan, v.height);
    const std::int64_t high = std::min<std::int64_t>(std::int64_t(startScan) + lines, v.height);
    if (high <= low)
        return 0;
    QImage &image = bitmap->image();
    const SurfaceAccess out = writable(image);
    const std::int64_t count = std::min<std::int64_t>(v.width, image.width());
    withBitCount(v.bits, [&](auto bitsTag) {
        constexpr int Bits = decltype(bitsTag)::value;
        for (std::int64_t j = low; j < high; ++j) {
            const std::int64_t y = v.height - 1 - j; // the bitmap counts rows from the top
            if (y < image.height())
                copyRun<Bits>(v.pixels + (j - startScan) * v.stride, 0, count, out.row(y),
                              v.table.data(), SRCCOPY);
        }
    });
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
    if (!dest || !dest->accept(GdiOperation::StretchBlt) || !src || !ropSupported(rop))
        return 0;
    const QImage *from = drawableSurface(src);
    if (!from)
        return 0;
    QImage *to = drawableSurface(dest);
    if (!to || !validRect(destWidth, destHeight) || !validRect(srcWidth, srcHeight))
        return 1;
    if (destWidth == srcWidth && destHeight == srcHeight) {
        blit(*to, *from, Rect64{xDest, yDest, destWidth, destHeight}, xSrc, ySrc, rop);
        return 1;
    }
    // Reading and writing one surface: read from a copy that writing leaves alone.
    const QImage source = *from;
    const uchar *srcBits = source.constBits();
    const qsizetype srcLine = source.bytesPerLine();
    const auto rowAt = [srcBits, srcLine](std::int64_t y) { return srcBits + y * srcLine; };
    const auto fetch = [](const BYTE *row, std::int64_t x) {
        return 0xFF000000u | reinterpret_cast<const QRgb *>(row)[x];
    };
    stretchInto(*to, Rect64{xDest, yDest, destWidth, destHeight},
                Rect64{xSrc, ySrc, srcWidth, srcHeight}, source.width(), source.height(), rowAt,
                fetch, rop);
    return 1;
}

BOOL BitBlt(HDC dest, int xDest, int yDest, int width, int height, HDC src, int xSrc, int ySrc,
            DWORD rop)
{
    if (!dest || !dest->accept(GdiOperation::BitBlt) || !src || !ropSupported(rop))
        return 0;
    const QImage *from = drawableSurface(src);
    if (!from)
        return 0;
    QImage *to = drawableSurface(dest);
    if (to && validRect(width, height))
        blit(*to, *from, Rect64{xDest, yDest, width, height}, xSrc, ySrc, rop);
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
