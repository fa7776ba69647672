#include "Gdi.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

std::atomic<int> g_liveObjects{0};
std::atomic<int> g_desktopBits{0}; // 0: ask the screen

// The desktop window's device: a display device without a surface of its own.
QImage &desktopSurface()
{
    static QImage image(1, 1, QImage::Format_RGB32);
    return image;
}

constexpr HWND desktopWindowHandle = 0x10010;

} // namespace

GdiBitmap::GdiBitmap(int width, int height) : m_image(width, height, QImage::Format_RGB32) {}

DeviceContext::DeviceContext(Kind kind, QImage *surface) : m_kind(kind), m_surface(surface)
{
    if (kind == Kind::Memory)
        selected = &m_defaultBitmap;
}

DeviceContext::~DeviceContext() = default;

QImage *DeviceContext::surface() const
{
    if (m_kind == Kind::Memory)
        return selected ? &selected->image() : nullptr;
    return m_surface;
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
    ++g_liveObjects;
    return new DeviceContext(DeviceContext::Kind::Window, &desktopSurface());
}

int ReleaseDC(HWND, HDC dc)
{
    if (!dc)
        return 0;
    delete dc;
    --g_liveObjects;
    return 1;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!dc)
        return 0;
    switch (index) {
    case TECHNOLOGY:
        return dc->technology();
    case RASTERCAPS:
        return dc->rasterCaps;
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

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    if (!dc || width <= 0 || height <= 0)
        return nullptr;
    auto bitmap = std::make_unique<GdiBitmap>(width, height);
    if (bitmap->image().isNull())
        return nullptr;
    ++g_liveObjects;
    return bitmap.release();
}

int GetObjectW(HGDIOBJ object, int bytes, void *buffer)
{
    if (!object || !buffer || bytes < int(sizeof(BITMAP)))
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
    if (!object)
        return 0;
    delete static_cast<GdiBitmap *>(object);
    --g_liveObjects;
    return 1;
}

namespace Gdi {
int liveObjects()
{
    return g_liveObjects.load();
}
} // namespace Gdi
