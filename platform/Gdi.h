// The device layer: device contexts over memory surfaces, device-dependent bitmaps and
// the operations the drawing code needs of them. A surface holds 32-bit pixels
// (QImage::Format_RGB32), which Qt shows without a copy.
#pragma once

#include "WinTypes.h"

#include <QImage>

class DeviceContext;
class GdiBitmap;
using HDC = DeviceContext *;
using HBITMAP = GdiBitmap *;
using HGDIOBJ = void *;

// GetDeviceCaps indices and values.
constexpr int TECHNOLOGY = 2;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int RASTERCAPS = 38;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHDIB = 0x2000;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void *bmBits;
};

// A device-dependent bitmap: a 32-bit surface of its own.
class GdiBitmap {
public:
    GdiBitmap(int width, int height);
    QImage &image() { return m_image; }
    const QImage &image() const { return m_image; }

private:
    QImage m_image;
};

class DeviceContext {
public:
    enum class Kind { Window, Memory, Printer };

    // A device drawing onto an existing surface (a window's paint surface or a printer
    // page). The surface must outlive the device context.
    DeviceContext(Kind kind, QImage *surface);
    virtual ~DeviceContext();

    Kind kind() const { return m_kind; }
    // The surface drawn on: the given one, or for a memory device the selected bitmap's.
    QImage *surface() const;

    int stretchMode = 1; // BLACKONWHITE until set
    int technology() const { return m_kind == Kind::Printer ? DT_RASPRINTER : DT_RASDISPLAY; }
    int rasterCaps = RC_DIBTODEV | RC_STRETCHDIB;

    GdiBitmap *selected = nullptr; // memory devices only

private:
    Kind m_kind;
    QImage *m_surface;
    GdiBitmap m_defaultBitmap{1, 1}; // the 1 x 1 bitmap a new memory device holds
};

// The colour depth of the desktop display. Defaults to the primary screen's depth (32
// without a screen); tests set it to run the paths of low-colour desktops.
int desktopBitsPerPixel();
void setDesktopBitsPerPixel(int bits);

HWND GetDesktopWindow();
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
int GetObjectW(HGDIOBJ object, int bytes, void *buffer);
BOOL DeleteObject(HGDIOBJ object);

namespace Gdi {
// Live device contexts and bitmaps, for tests that check that nothing is left behind.
int liveObjects();
} // namespace Gdi
