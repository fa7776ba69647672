#include "OverlayRenderer.h"

#include "DrawDib.h"
#include "GdiPlus.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <memory>

namespace Overlay {

namespace {

template <class T, GpStatus (*Release)(T *)> struct Releaser {
    void operator()(T *object) const { Release(object); }
};
using Graphics = std::unique_ptr<GpGraphics, Releaser<GpGraphics, GdipDeleteGraphics>>;
using Matrix = std::unique_ptr<GpMatrix, Releaser<GpMatrix, GdipDeleteMatrix>>;
using Bitmap = std::unique_ptr<GpBitmap, Releaser<GpBitmap, GdipDisposeImage>>;
using Attributes =
    std::unique_ptr<GpImageAttributes, Releaser<GpImageAttributes, GdipDisposeImageAttributes>>;

struct DeviceRelease {
    void operator()(DeviceContext *dc) const { Gdi::releaseDC(dc); }
};
using Device = std::unique_ptr<DeviceContext, DeviceRelease>;

Matrix makeMatrix(const float (&m)[6])
{
    GpMatrix *matrix = nullptr;
    checkStatus(GdipCreateMatrix2(m[0], m[1], m[2], m[3], m[4], m[5], &matrix));
    return Matrix(matrix);
}

std::int32_t clamp32(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// Resizes the composite bitmap, refusing sizes beyond the limit before allocating.
void resize(QImage &bit, std::int64_t w, std::int64_t h)
{
    w = std::max<std::int64_t>(w, 0);
    h = std::max<std::int64_t>(h, 0);
    if (w > INT_MAX || h > INT_MAX || (w > 0 && h > kMaxCompositePixels / w))
        throw CompositeTooLarge(w, h);
    if (bit.width() == w && bit.height() == h && bit.format() == QImage::Format_RGB32)
        return;
    bit = w > 0 && h > 0 ? QImage(int(w), int(h), QImage::Format_RGB32) : QImage();
    if (w > 0 && h > 0 && bit.isNull())
        throw CompositeTooLarge(w, h);
}

} // namespace

CompositeTooLarge::CompositeTooLarge(std::int64_t width, std::int64_t height)
    : std::runtime_error(QStringLiteral("Das Bild wäre mit %1 × %2 Pixeln zu groß.")
                             .arg(width)
                             .arg(height)
                             .toStdString())
{
}

void render(QImage &bit, const Geometry &g, const dib &di, const dib &di0, bool hidePicture2)
{
    resize(bit, g.compositeW, g.compositeH);
    const Device dc(Gdi::createBitmapDC(&bit));

    GpGraphics *graphicsHandle = nullptr;
    checkStatus(GdipCreateFromHDC(dc.get(), &graphicsHandle));
    const Graphics graphics(graphicsHandle);
    checkStatus(GdipSetSmoothingMode(graphics.get(), SmoothingModeAntiAlias));

    bit.fill(Qt::white);
    DrawDib(dc.get(), clamp32(g.ox), clamp32(g.oy), clamp32(g.W1), clamp32(g.H1), di, 0, 0,
            DibWidth(di), DibHeight(di), false, SRCCOPY);

    const Matrix m1 = makeMatrix(g.M1);
    Matrix m2 = makeMatrix(g.M2);
    checkStatus(GdipMultiplyMatrix(m2.get(), m1.get(), MatrixOrderAppend));
    checkStatus(GdipSetWorldTransform(graphics.get(), m2.get()));

    ColorMatrix colors{};
    for (int i = 0; i < 5; ++i)
        colors.m[i][i] = 1;
    colors.m[3][3] = g.f;

    GpBitmap *bitmapHandle = nullptr;
    checkStatus(GdipCreateBitmapFromGdiDib(di0.pmi, di0.poi, &bitmapHandle));
    const Bitmap bitmap(bitmapHandle);
    GpImageAttributes *attributesHandle = nullptr;
    checkStatus(GdipCreateImageAttributes(&attributesHandle));
    const Attributes attributes(attributesHandle);
    checkStatus(GdipSetImageAttributesColorMatrix(attributes.get(), ColorAdjustTypeBitmap, 1,
                                                  &colors, nullptr, ColorMatrixFlagsDefault));
    if (!hidePicture2) {
        UINT w = 0, h = 0;
        checkStatus(GdipGetImageWidth(bitmap.get(), &w));
        checkStatus(GdipGetImageHeight(bitmap.get(), &h));
        // The unit square, top row at y = 1: the flip of M1 turns it back upright.
        checkStatus(GdipDrawImageRectRect(graphics.get(), bitmap.get(), 0, 1, 1, -1, 0, 0, float(w),
                                          float(h), UnitPixel, attributes.get(), nullptr, nullptr));
    }
    const Matrix identity = makeMatrix({1, 0, 0, 1, 0, 0});
    checkStatus(GdipSetWorldTransform(graphics.get(), identity.get()));
}

} // namespace Overlay
