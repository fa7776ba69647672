// The graphics layer's objects as owners: each releases itself, and every failing status
// raises GdiplusError, so that callers say what they draw and nothing else.
#pragma once

#include "GdiPlus.h"

#include <memory>

namespace Gp {

namespace detail {
template <class T, GpStatus (*Release)(T *)> struct Releaser {
    void operator()(T *object) const { Release(object); }
};
template <class T, GpStatus (*Release)(T *)> using Owner = std::unique_ptr<T, Releaser<T, Release>>;
} // namespace detail

// A matrix of elements (m11, m12, m21, m22, dx, dy).
class Matrix {
public:
    explicit Matrix(const float (&m)[6])
    {
        GpMatrix *matrix = nullptr;
        checkStatus(GdipCreateMatrix2(m[0], m[1], m[2], m[3], m[4], m[5], &matrix));
        m_matrix.reset(matrix);
    }
    // This matrix followed by `after`.
    Matrix &append(const Matrix &after)
    {
        checkStatus(GdipMultiplyMatrix(get(), after.get(), MatrixOrderAppend));
        return *this;
    }
    GpMatrix *get() const { return m_matrix.get(); }

private:
    detail::Owner<GpMatrix, GdipDeleteMatrix> m_matrix;
};

// A bitmap over a picture's own header and rows; the picture must outlive it.
class Bitmap {
public:
    Bitmap(const BITMAPINFO *info, void *bits)
    {
        GpBitmap *bitmap = nullptr;
        checkStatus(GdipCreateBitmapFromGdiDib(info, bits, &bitmap));
        m_bitmap.reset(bitmap);
    }
    UINT width() const
    {
        UINT w = 0;
        checkStatus(GdipGetImageWidth(get(), &w));
        return w;
    }
    UINT height() const
    {
        UINT h = 0;
        checkStatus(GdipGetImageHeight(get(), &h));
        return h;
    }
    GpBitmap *get() const { return m_bitmap.get(); }

private:
    detail::Owner<GpBitmap, GdipDisposeImage> m_bitmap;
};

// Image attributes that draw at an opacity: the identity colour matrix with alpha scaled.
// With Colours::White every pixel is drawn white instead (colours times 0 plus 1), so that
// what lands on black is each pixel's weight: the coverage of a drawing, in its own pass.
class Opacity {
public:
    enum class Colours { Own, White };
    explicit Opacity(float opacity, Colours colours = Colours::Own)
    {
        GpImageAttributes *attributes = nullptr;
        checkStatus(GdipCreateImageAttributes(&attributes));
        m_attributes.reset(attributes);
        ColorMatrix colors{};
        for (int i = 0; i < 5; ++i)
            colors.m[i][i] = 1;
        colors.m[3][3] = opacity;
        if (colours == Colours::White) {
            for (int i = 0; i < 3; ++i) {
                colors.m[i][i] = 0;
                colors.m[4][i] = 1;
            }
        }
        checkStatus(GdipSetImageAttributesColorMatrix(get(), ColorAdjustTypeBitmap, 1, &colors,
                                                      nullptr, ColorMatrixFlagsDefault));
    }
    GpImageAttributes *get() const { return m_attributes.get(); }

private:
    detail::Owner<GpImageAttributes, GdipDisposeImageAttributes> m_attributes;
};

struct RectF {
    float x, y, width, height;
};

class Graphics {
public:
    explicit Graphics(HDC dc)
    {
        GpGraphics *graphics = nullptr;
        checkStatus(GdipCreateFromHDC(dc, &graphics));
        m_graphics.reset(graphics);
    }
    void setSmoothingMode(SmoothingMode mode)
    {
        checkStatus(GdipSetSmoothingMode(m_graphics.get(), mode));
    }
    void setWorldTransform(const Matrix &matrix)
    {
        checkStatus(GdipSetWorldTransform(m_graphics.get(), matrix.get()));
    }
    void resetWorldTransform() { setWorldTransform(Matrix({1, 0, 0, 1, 0, 0})); }
    void setCompositingMode(CompositingMode mode)
    {
        checkStatus(GdipSetCompositingMode(m_graphics.get(), mode));
    }
    // The clip rectangle in device pixels.
    void setClip(int x, int y, int width, int height)
    {
        checkStatus(GdipSetClipRectI(m_graphics.get(), x, y, width, height, CombineModeReplace));
    }
    // Drawing keeps to these runs too; they must outlive the drawing.
    void setClipRuns(const Raster::RowRuns &runs)
    {
        checkStatus(GdipSetClipRuns(m_graphics.get(), &runs));
    }
    // The source rectangle of `bitmap`, in its pixels, into the destination rectangle
    // through the world transform.
    void drawImage(const Bitmap &bitmap, RectF dest, RectF source, const Opacity &attributes)
    {
        checkStatus(GdipDrawImageRectRect(
            m_graphics.get(), bitmap.get(), dest.x, dest.y, dest.width, dest.height, source.x,
            source.y, source.width, source.height, UnitPixel, attributes.get(), nullptr, nullptr));
    }

private:
    detail::Owner<GpGraphics, GdipDeleteGraphics> m_graphics;
};

} // namespace Gp
