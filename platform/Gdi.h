// The device layer: device contexts over memory surfaces, device-dependent bitmaps and
// the operations the drawing code needs of them. A surface holds 32-bit pixels
// (QImage::Format_RGB32), which Qt shows without a copy.
//
// Every operation clips to the surface it draws on and takes any arguments (negative or
// empty sizes, coordinates far outside the surface) without writing out of bounds.
// Scaling is nearest-neighbour: destination pixel i of an extent d takes source pixel
// i * s / d (truncated) of an extent s, so surplus rows and columns are dropped.
#pragma once

#include "WinTypes.h"

#include <QImage>

#include <array>

class DeviceContext;
class GdiBitmap;
using HDC = DeviceContext *;
using HBITMAP = GdiBitmap *;
using HGDIOBJ = void *;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// GetDeviceCaps indices and values.
constexpr int TECHNOLOGY = 2;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int RASTERCAPS = 38;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// Stretch modes. Every mode stretches by dropping rows and columns; the mode is kept so
// that callers can set and read it back.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Raster operations. Any operation that combines only source and destination is
// carried out; operations that need a brush pattern are refused.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD PATCOPY = 0x00F00021;

// Colour use of device-independent bitmaps: only colour tables of RGB values are taken.
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

constexpr int GDI_ERROR = -1;

// GetClipBox results.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void *bmBits;
};

// Operations that a device can be told to refuse, so that the callers' fallbacks can be
// exercised; each device also counts how often each was asked of it.
enum class GdiOperation {
    StretchDIBits,
    SetDIBitsToDevice,
    SetDIBits,
    StretchBlt,
    BitBlt,
    CreateCompatibleBitmap,
    CreateCompatibleDC,
};
constexpr int kGdiOperationCount = 7;

// A device-dependent bitmap: a 32-bit surface of its own.
class GdiBitmap {
public:
    GdiBitmap(int width, int height);
    QImage &image() { return m_image; }
    const QImage &image() const { return m_image; }

    // The memory device this bitmap is selected into, if any.
    DeviceContext *selectedInto = nullptr;

private:
    QImage m_image;
};

class DeviceContext {
public:
    // Window: a window's paint surface. Bitmap: the canvas of an off-screen bitmap that
    // the caller holds as a QImage. Memory: a device made by CreateCompatibleDC, drawing
    // on the bitmap selected into it. Printer: a printer page in printer pixels.
    enum class Kind { Window, Bitmap, Memory, Printer };

    // `surface` (nil for memory devices) must outlive the device context. Made through
    // the factories below, which keep track of it.
    DeviceContext(Kind kind, QImage *surface);
    DeviceContext(const DeviceContext &) = delete;
    DeviceContext &operator=(const DeviceContext &) = delete;

    Kind kind() const { return m_kind; }
    // The surface drawn on: the given one, or for a memory device the selected bitmap's.
    QImage *surface() const;

    int technology() const { return m_kind == Kind::Printer ? DT_RASPRINTER : DT_RASDISPLAY; }
    int rasterCaps() const { return m_rasterCaps; }
    void setRasterCaps(int caps) { m_rasterCaps = caps; }
    int stretchMode() const { return m_stretchMode; }
    void setStretchMode(int mode) { m_stretchMode = mode; }

    // Memory devices: the selected bitmap. A new memory device holds a 1 x 1 bitmap of
    // its own, which can be selected back but never deleted.
    GdiBitmap *selected() const { return m_selected; }
    void select(GdiBitmap *bitmap) { m_selected = bitmap; }
    GdiBitmap *defaultBitmap() { return &m_defaultBitmap; }

    void refuse(GdiOperation op, bool refused = true);
    bool refuses(GdiOperation op) const;
    int calls(GdiOperation op) const { return m_calls[std::size_t(op)]; }
    // Counts a call of `op`; false when the device refuses it.
    bool accept(GdiOperation op);

private:
    Kind m_kind;
    QImage *m_surface;
    int m_rasterCaps = RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    int m_stretchMode = BLACKONWHITE;
    unsigned m_refused = 0;
    std::array<int, kGdiOperationCount> m_calls{};
    GdiBitmap m_defaultBitmap{1, 1};
    GdiBitmap *m_selected = nullptr;
};

// The colour depth of the desktop display. Defaults to the primary screen's depth (32
// without a screen); tests set it to run the paths of low-colour desktops.
int desktopBitsPerPixel();
void setDesktopBitsPerPixel(int bits);

HWND GetDesktopWindow();
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);
// The visible part of the device: its whole surface.
int GetClipBox(HDC dc, RECT *rect);

// Returns the previous mode, 0 for an unknown mode.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// Scales the source rectangle of a bottom-up device-independent bitmap (1, 4, 8, 16, 24 or
// 32 bits, uncompressed; `ySrc` is the lowest row of the rectangle, counted from the
// bottom) into the destination rectangle. Destination pixels whose source lies outside
// the bitmap are left as they are. Returns the source rectangle's height, 0 when either
// rectangle is empty, GDI_ERROR when the device or the arguments are refused.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void *bits, const BITMAPINFO *info, UINT usage,
                  DWORD rop);

// Copies the source rectangle (`ySrc` counted from the bottom) one to one to the device.
// `bits` holds `lines` rows starting with row `startScan`; rows of the rectangle outside
// them are not drawn. Returns the number of the rectangle's rows that `bits` holds, 0 on
// failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info,
                      UINT usage);

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A memory device compatible with `dc` (nil: the desktop).
HDC CreateCompatibleDC(HDC dc);
// Sets `lines` rows of the bitmap, starting with row `startScan` from the bottom of the
// device-independent bitmap; its top row lands on the bitmap's top row. Returns the
// number of rows set, 0 on failure.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, const void *bits,
              const BITMAPINFO *info, UINT usage);
// Selects a bitmap into a memory device; returns the bitmap it replaces, nil on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Scales a rectangle of the source device's surface (rows counted from the top) into the
// destination rectangle.
BOOL StretchBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc,
                int ySrc, int srcWidth, int srcHeight, DWORD rop);
// Copies a rectangle of the source device's surface one to one; rectangles that overlap
// on one surface are read before they are overwritten.
BOOL BitBlt(HDC dest, int xDest, int yDest, int width, int height, HDC src, int xSrc, int ySrc,
            DWORD rop);
// Deletes a memory device; a bitmap selected into it becomes free.
BOOL DeleteDC(HDC dc);
int GetObjectW(HGDIOBJ object, int bytes, void *buffer);
// Deletes a bitmap; refused while the bitmap is selected into a device.
BOOL DeleteObject(HGDIOBJ object);

namespace Gdi {

// Devices over surfaces that the caller holds: a window's paint surface, the canvas of an
// off-screen bitmap, a printer page in printer pixels. The surface must outlive the
// device context; operations draw nothing while it is not a 32-bit image. Nil when
// `surface` is nil.
HDC createWindowDC(QImage *surface);
HDC createBitmapDC(QImage *surface);
HDC createPrinterDC(QImage *page);
// Releases a device context made by one of the three factories above.
BOOL releaseDC(HDC dc);

// Live device contexts and bitmaps, for tests that check that nothing is left behind.
int liveObjects();

} // namespace Gdi
