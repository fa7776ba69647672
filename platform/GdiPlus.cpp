#include "GdiPlus.h"

#include "AffineDraw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace {

std::atomic<int> g_live{0};
std::string g_failOperation;
GpStatus g_failStatus = Ok;

// The injected failure of an operation, once.
GpStatus injected(const char *operation)
{
    if (g_failOperation.empty() || g_failOperation != operation)
        return Ok;
    g_failOperation.clear();
    return g_failStatus;
}

// Elements (m11, m12, m21, m22, dx, dy) in single precision; a point (x, y) maps to
// (m11 x + m21 y + dx, m12 x + m22 y + dy).
struct Elements {
    float m[6] = {1, 0, 0, 1, 0, 0};
};

// a then b: the point goes through a first.
Elements multiply(const Elements &a, const Elements &b)
{
    Elements r;
    r.m[0] = a.m[0] * b.m[0] + a.m[1] * b.m[2];
    r.m[1] = a.m[0] * b.m[1] + a.m[1] * b.m[3];
    r.m[2] = a.m[2] * b.m[0] + a.m[3] * b.m[2];
    r.m[3] = a.m[2] * b.m[1] + a.m[3] * b.m[3];
    r.m[4] = a.m[4] * b.m[0] + a.m[5] * b.m[2] + b.m[4];
    r.m[5] = a.m[4] * b.m[1] + a.m[5] * b.m[3] + b.m[5];
    return r;
}

} // namespace

class GpGraphics {
public:
    explicit GpGraphics(HDC dc) : dc(dc) { ++g_live; }
    ~GpGraphics() { --g_live; }
    HDC dc;
    SmoothingMode smoothing = SmoothingModeDefault;
    CompositingMode compositing = CompositingModeSourceOver;
    Elements world;
    bool clipped = false;
    Raster::Rect clip; // in device pixels, when clipped
    const Raster::RowRuns *runs = nullptr;
};

class GpMatrix {
public:
    GpMatrix() { ++g_live; }
    ~GpMatrix() { --g_live; }
    Elements e;
};

class GpBitmap {
public:
    GpBitmap() { ++g_live; }
    ~GpBitmap() { --g_live; }
    Raster::PixelView source;
};

class GpImageAttributes {
public:
    GpImageAttributes() { ++g_live; }
    ~GpImageAttributes() { --g_live; }
    bool hasMatrix = false;
    ColorMatrix matrix{};
};

GdiplusError::GdiplusError(GpStatus status)
    : std::runtime_error(std::string("(GDI+ Error) ") + GdiplusStatusDescription(status)),
      m_status(status)
{
}

const char *GdiplusStatusDescription(GpStatus status)
{
    switch (status) {
    case Ok:
        return "No error";
    case GenericError:
        return "A generic error occurred";
    case InvalidParameter:
        return "One of the arguments passed to the method was not valid";
    case OutOfMemory:
        return "Out of memory";
    case ObjectBusy:
        return "The object is busy with another call";
    case InsufficientBuffer:
        return "The buffer is too small";
    case NotImplemented:
        return "The method is not implemented";
    case Win32Error:
        return "A system call failed";
    case WrongState:
        return "The object is in a state that does not allow this call";
    case Aborted:
        return "The method was aborted";
    case FileNotFound:
        return "The file was not found";
    case ValueOverflow:
        return "An arithmetic result overflowed";
    case AccessDenied:
        return "Access was denied";
    case UnknownImageFormat:
        return "The image format is unknown";
    case FontFamilyNotFound:
        return "The font family was not found";
    case FontStyleNotFound:
        return "The font style was not found";
    case NotTrueTypeFont:
        return "The font is not a TrueType font";
    case UnsupportedGdiplusVersion:
        return "The version of the graphics layer is not supported";
    case GdiplusNotInitialized:
        return "The graphics layer was not started";
    case PropertyNotFound:
        return "The property was not found";
    case PropertyNotSupported:
        return "The property is not supported";
    }
    return "Unknown error";
}

void checkStatus(GpStatus status)
{
    if (status != Ok)
        throw GdiplusError(status);
}

GpStatus GdiplusStartup()
{
    return Ok;
}

void GdiplusShutdown() {}

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics **graphics)
{
    if (!graphics)
        return InvalidParameter;
    *graphics = nullptr;
    if (const GpStatus s = injected("GdipCreateFromHDC"))
        return s;
    if (!dc)
        return InvalidParameter;
    *graphics = new (std::nothrow) GpGraphics(dc);
    return *graphics ? Ok : OutOfMemory;
}

GpStatus GdipDeleteGraphics(GpGraphics *graphics)
{
    if (!graphics)
        return InvalidParameter;
    delete graphics;
    return Ok;
}

GpStatus GdipSetSmoothingMode(GpGraphics *graphics, SmoothingMode mode)
{
    if (const GpStatus s = injected("GdipSetSmoothingMode"))
        return s;
    if (!graphics)
        return InvalidParameter;
    graphics->smoothing = mode;
    return Ok;
}

GpStatus GdipGetSmoothingMode(GpGraphics *graphics, SmoothingMode *mode)
{
    if (!graphics || !mode)
        return InvalidParameter;
    *mode = graphics->smoothing;
    return Ok;
}

GpStatus GdipSetCompositingMode(GpGraphics *graphics, CompositingMode mode)
{
    if (const GpStatus s = injected("GdipSetCompositingMode"))
        return s;
    if (!graphics || (mode != CompositingModeSourceOver && mode != CompositingModeDifference))
        return InvalidParameter;
    graphics->compositing = mode;
    return Ok;
}

GpStatus GdipSetClipRectI(GpGraphics *graphics, int x, int y, int width, int height,
                          CombineMode mode)
{
    if (const GpStatus s = injected("GdipSetClipRectI"))
        return s;
    if (!graphics || mode != CombineModeReplace)
        return InvalidParameter;
    graphics->clipped = true;
    graphics->clip = Raster::Rect{x, y, std::max(width, 0), std::max(height, 0)};
    return Ok;
}

GpStatus GdipSetClipRuns(GpGraphics *graphics, const Raster::RowRuns *runs)
{
    if (const GpStatus s = injected("GdipSetClipRuns"))
        return s;
    if (!graphics)
        return InvalidParameter;
    graphics->runs = runs;
    return Ok;
}

GpStatus GdipCreateMatrix2(float m11, float m12, float m21, float m22, float dx, float dy,
                           GpMatrix **matrix)
{
    if (!matrix)
        return InvalidParameter;
    *matrix = nullptr;
    if (const GpStatus s = injected("GdipCreateMatrix2"))
        return s;
    *matrix = new (std::nothrow) GpMatrix;
    if (!*matrix)
        return OutOfMemory;
    (*matrix)->e = Elements{{m11, m12, m21, m22, dx, dy}};
    return Ok;
}

GpStatus GdipDeleteMatrix(GpMatrix *matrix)
{
    if (!matrix)
        return InvalidParameter;
    delete matrix;
    return Ok;
}

GpStatus GdipMultiplyMatrix(GpMatrix *matrix, GpMatrix *other, MatrixOrder order)
{
    if (const GpStatus s = injected("GdipMultiplyMatrix"))
        return s;
    if (!matrix || !other)
        return InvalidParameter;
    matrix->e =
        order == MatrixOrderAppend ? multiply(matrix->e, other->e) : multiply(other->e, matrix->e);
    return Ok;
}

GpStatus GdipGetMatrixElements(const GpMatrix *matrix, float *elements)
{
    if (!matrix || !elements)
        return InvalidParameter;
    for (int i = 0; i < 6; ++i)
        elements[i] = matrix->e.m[i];
    return Ok;
}

GpStatus GdipSetWorldTransform(GpGraphics *graphics, GpMatrix *matrix)
{
    if (const GpStatus s = injected("GdipSetWorldTransform"))
        return s;
    if (!graphics || !matrix)
        return InvalidParameter;
    graphics->world = matrix->e;
    return Ok;
}

GpStatus GdipGetWorldTransform(GpGraphics *graphics, GpMatrix *matrix)
{
    if (!graphics || !matrix)
        return InvalidParameter;
    matrix->e = graphics->world;
    return Ok;
}

GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO *info, void *bits, GpBitmap **bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    if (const GpStatus s = injected("GdipCreateBitmapFromGdiDib"))
        return s;
    if (!info || !bits)
        return InvalidParameter;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    const int b = h.biBitCount;
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biCompression != BI_RGB ||
        !(b == 1 || b == 4 || b == 8 || b == 24 || b == 32))
        return InvalidParameter;
    *bitmap = new (std::nothrow) GpBitmap;
    if (!*bitmap)
        return OutOfMemory;
    Raster::PixelView &s = (*bitmap)->source;
    s.pixels = static_cast<const std::uint8_t *>(bits);
    s.stride = dibRowStride(h.biWidth, b);
    s.width = h.biWidth;
    s.height = h.biHeight;
    s.bits = b;
    s.colors = reinterpret_cast<const std::uint8_t *>(info->bmiColors);
    s.colorCount = dibTableEntries(h);
    return Ok;
}

GpStatus GdipDisposeImage(GpImage *image)
{
    if (!image)
        return InvalidParameter;
    delete image;
    return Ok;
}

GpStatus GdipGetImageWidth(GpImage *image, UINT *width)
{
    if (const GpStatus s = injected("GdipGetImageWidth"))
        return s;
    if (!image || !width)
        return InvalidParameter;
    *width = UINT(image->source.width);
    return Ok;
}

GpStatus GdipGetImageHeight(GpImage *image, UINT *height)
{
    if (const GpStatus s = injected("GdipGetImageHeight"))
        return s;
    if (!image || !height)
        return InvalidParameter;
    *height = UINT(image->source.height);
    return Ok;
}

GpStatus GdipCreateImageAttributes(GpImageAttributes **attributes)
{
    if (!attributes)
        return InvalidParameter;
    *attributes = nullptr;
    if (const GpStatus s = injected("GdipCreateImageAttributes"))
        return s;
    *attributes = new (std::nothrow) GpImageAttributes;
    return *attributes ? Ok : OutOfMemory;
}

GpStatus GdipDisposeImageAttributes(GpImageAttributes *attributes)
{
    if (!attributes)
        return InvalidParameter;
    delete attributes;
    return Ok;
}

GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes *attributes, ColorAdjustType type,
                                           BOOL enable, const ColorMatrix *colorMatrix,
                                           const ColorMatrix *, ColorMatrixFlags)
{
    if (const GpStatus s = injected("GdipSetImageAttributesColorMatrix"))
        return s;
    if (!attributes || (enable && !colorMatrix))
        return InvalidParameter;
    if (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)
        return InvalidParameter;
    attributes->hasMatrix = enable != 0;
    if (enable)
        attributes->matrix = *colorMatrix;
    return Ok;
}

GpStatus GdipDrawImageRectRect(GpGraphics *graphics, GpImage *image, float dstx, float dsty,
                               float dstwidth, float dstheight, float srcx, float srcy,
                               float srcwidth, float srcheight, GpUnit srcUnit,
                               const GpImageAttributes *attributes, DrawImageAbort, void *)
{
    if (const GpStatus s = injected("GdipDrawImageRectRect"))
        return s;
    if (!graphics || !image || srcUnit != UnitPixel)
        return InvalidParameter;
    if (!(srcwidth > 0) || !(srcheight > 0))
        return InvalidParameter;
    QImage *surface = graphics->dc->surface();
    if (!surface || surface->isNull())
        return Ok; // an empty bitmap: nothing to draw on

    // Source pixels to destination rectangle, then through the world transform.
    const Elements &w = graphics->world;
    const double sx = double(dstwidth) / srcwidth, sy = double(dstheight) / srcheight;
    const double ox = dstx - srcx * sx, oy = dsty - srcy * sy;
    Raster::AffineTransform t{};
    t.m11 = sx * w.m[0];
    t.m12 = sx * w.m[1];
    t.m21 = sy * w.m[2];
    t.m22 = sy * w.m[3];
    t.dx = ox * w.m[0] + oy * w.m[2] + w.m[4];
    t.dy = ox * w.m[1] + oy * w.m[3] + w.m[5];

    // The colour matrix acts on (r, g, b, a, 1) as a row vector; a picture's colours are
    // opaque, so alpha comes out as the matrix's alpha factor plus its offset.
    double opacity = 1;
    Raster::ColorAdjust adjust;
    if (attributes && attributes->hasMatrix) {
        const auto &m = attributes->matrix.m;
        opacity = double(m[3][3]) + double(m[4][3]);
        // Channels: blue, green, red; the matrix's rows and columns are red, green, blue.
        for (int ch = 0; ch < 3; ++ch) {
            const int rgb = 2 - ch;
            adjust.gain[ch] = m[rgb][rgb];
            adjust.offset[ch] = m[4][rgb];
        }
    }
    if (!std::isfinite(opacity))
        return InvalidParameter;
    if (surface->depth() == 32) {
        const Raster::Surface out{reinterpret_cast<std::uint32_t *>(surface->bits()),
                                  surface->bytesPerLine(), surface->width(), surface->height()};
        const Raster::Rect clip = graphics->clipped
                                      ? graphics->clip
                                      : Raster::Rect{0, 0, surface->width(), surface->height()};
        const Raster::Compose compose = graphics->compositing == CompositingModeDifference
                                            ? Raster::Compose::Difference
                                            : Raster::Compose::Over;
        Raster::drawAffine(out, clip, image->source,
                           Raster::SourceRect{srcx, srcy, srcwidth, srcheight}, t, opacity, adjust,
                           compose, graphics->runs);
    }
    return Ok;
}

namespace GdiPlus {

int liveObjects()
{
    return g_live.load();
}

void failNext(const std::string &operation, GpStatus status)
{
    g_failOperation = operation;
    g_failStatus = status;
}

} // namespace GdiPlus
