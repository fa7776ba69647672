// The 2-D graphics layer: graphics objects on device contexts, single-precision matrices
// and world transforms, bitmaps made over a picture's own header and pixel memory, image
// attributes with a colour matrix, and drawing an image rectangle through the world
// transform (bilinear, anti-aliased edges, blended by the colour matrix's alpha), within
// a clip rectangle. Every call returns a status; `checkStatus` turns a failing one into an
// error.
//
// Two additions are ours, not the layer's we stand in for: a compositing mode that draws
// the difference of the colours, and clipping to runs of columns (a shape the compare
// views need, such as a checkerboard or a disc).
#pragma once

#include "Gdi.h"

#include <stdexcept>
#include <string>

enum GpStatus {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeAntiAlias = 4 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0 };
enum GpUnit { UnitPixel = 2 };
enum CombineMode { CombineModeReplace = 0 };
// SourceOver as the layer has it; Difference is ours: each channel becomes |d - c|, mixed
// into the destination d by the alpha like SourceOver.
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeDifference = 0x100 };

namespace Raster {
class RowRuns;
}

struct ColorMatrix {
    float m[5][5];
};

class GpGraphics;
class GpMatrix;
class GpBitmap;
class GpImageAttributes;
using GpImage = GpBitmap;

// An error of the graphics layer: "(GDI+ Error) " and the status's description.
class GdiplusError : public std::runtime_error {
public:
    explicit GdiplusError(GpStatus status);
    GpStatus status() const { return m_status; }

private:
    GpStatus m_status;
};

const char *GdiplusStatusDescription(GpStatus status);
// Raises GdiplusError for every status other than Ok.
void checkStatus(GpStatus status);

GpStatus GdiplusStartup();
void GdiplusShutdown();

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics **graphics);
GpStatus GdipDeleteGraphics(GpGraphics *graphics);
GpStatus GdipSetSmoothingMode(GpGraphics *graphics, SmoothingMode mode);
GpStatus GdipGetSmoothingMode(GpGraphics *graphics, SmoothingMode *mode);
GpStatus GdipSetCompositingMode(GpGraphics *graphics, CompositingMode mode);

// The clip rectangle in device pixels (ours takes no account of the world transform: set
// it with the identity in place); only Replace is taken. A negative or empty size clips
// everything away.
GpStatus GdipSetClipRectI(GpGraphics *graphics, int x, int y, int width, int height,
                          CombineMode mode);
// Ours: drawing also keeps to `runs` (nil: no runs), which must outlive their use.
GpStatus GdipSetClipRuns(GpGraphics *graphics, const Raster::RowRuns *runs);

GpStatus GdipCreateMatrix2(float m11, float m12, float m21, float m22, float dx, float dy,
                           GpMatrix **matrix);
GpStatus GdipDeleteMatrix(GpMatrix *matrix);
// matrix = matrix x other (append: other applies after) or other x matrix (prepend).
GpStatus GdipMultiplyMatrix(GpMatrix *matrix, GpMatrix *other, MatrixOrder order);
GpStatus GdipGetMatrixElements(const GpMatrix *matrix, float *elements);
GpStatus GdipSetWorldTransform(GpGraphics *graphics, GpMatrix *matrix);
GpStatus GdipGetWorldTransform(GpGraphics *graphics, GpMatrix *matrix);

// A bitmap over the picture's own header and rows: no copy, so the picture must outlive
// it.
GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO *info, void *bits, GpBitmap **bitmap);
GpStatus GdipDisposeImage(GpImage *image);
GpStatus GdipGetImageWidth(GpImage *image, UINT *width);
GpStatus GdipGetImageHeight(GpImage *image, UINT *height);

GpStatus GdipCreateImageAttributes(GpImageAttributes **attributes);
GpStatus GdipDisposeImageAttributes(GpImageAttributes *attributes);
GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes *attributes, ColorAdjustType type,
                                           BOOL enable, const ColorMatrix *colorMatrix,
                                           const ColorMatrix *grayMatrix, ColorMatrixFlags flags);

using DrawImageAbort = BOOL (*)(void *);
// Draws the source rectangle of `image` (in `srcUnit`, pixels only) into the destination
// rectangle, both through the graphics' world transform. A negative width or height
// mirrors. A transform that collapses the image draws nothing.
GpStatus GdipDrawImageRectRect(GpGraphics *graphics, GpImage *image, float dstx, float dsty,
                               float dstwidth, float dstheight, float srcx, float srcy,
                               float srcwidth, float srcheight, GpUnit srcUnit,
                               const GpImageAttributes *attributes, DrawImageAbort callback,
                               void *callbackData);

namespace GdiPlus {
// Live graphics objects, matrices, bitmaps and image attributes, for tests that check
// that nothing is left behind.
int liveObjects();
// Makes the next call of the named operation (e.g. "GdipDrawImageRectRect") fail with
// `status`, for tests of the failure paths. An empty name clears it.
void failNext(const std::string &operation, GpStatus status);
} // namespace GdiPlus
