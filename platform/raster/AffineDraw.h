// Draws a picture through an affine transform onto a surface: bilinear sampling,
// anti-aliased edges, blending by an opacity. The work is bounded by the part of the
// surface that the transformed picture covers, whatever its size.
#pragma once

#include "PixelView.h"
#include "RowRuns.h"

namespace Raster {

// Maps picture coordinates (x right, y down, in picture pixels, 0 to width and 0 to
// height) to surface coordinates: X = m11 x + m21 y + dx, Y = m12 x + m22 y + dy.
struct AffineTransform {
    double m11, m12, m21, m22, dx, dy;
};

// Each colour channel c (blue, green, red) is taken through c * gain + offset * 255.
struct ColorAdjust {
    float gain[3] = {1, 1, 1};
    float offset[3] = {0, 0, 0};
    bool identity() const
    {
        return gain[0] == 1 && gain[1] == 1 && gain[2] == 1 && offset[0] == 0 && offset[1] == 0 &&
               offset[2] == 0;
    }
};

// A rectangle in picture pixels, fractions allowed.
struct SourceRect {
    double x, y, w, h;
};

// How a drawn colour c meets the surface's colour d, before the two are mixed by the
// weight: Over mixes c itself, Difference each channel's |d - c|.
enum class Compose { Over, Difference };

// Draws `sourceRect` of `picture` (1, 4, 8, 24 or 32 bits) mapped by `toSurface`, within
// `clip` of `surface` (and, when `runs` is given, only into its runs), with its colours
// taken through `adjust`, composed by `compose` and mixed into the surface with weight
// opacity x edge coverage (opacity above 1 counts as 1): d + weight (c' - d), with c' the
// colour `compose` gives.
//
// How a surface pixel is found: its centre (X + 0.5, Y + 0.5) maps back to picture point
// (u, v); the sample point (u - 0.5, v - 0.5), clamped into the pixels the source rectangle
// touches, is mixed from its four neighbours (those past the last column or row repeat
// it) with 8-bit weights. Its edge coverage is the product over the four edges of the
// source rectangle of clamp(0.5 + distance of the centre inside that edge, in surface
// pixels, 0, 1); rows more than a pixel above or below the mapped rectangle are left
// alone. Pixels wholly inside step their sample point in 1/65536 picture pixels.
//
// A pixel drawn within a clip rectangle or runs comes out as it would on the whole
// surface, so drawing a picture into complementary parts matches drawing it once; only
// where the processor's wide vector path groups the pixels of a part otherwise may a
// channel differ by a level.
// A drawing over 2^18 surface pixels or more shares its rows with a second thread (in
// alternate bands of 16 rows); every row is drawn before this returns, the same either way.
//
// Returns false when the transform cannot be inverted (nothing is drawn).
bool drawAffine(const Surface &surface, const Rect &clip, const PixelView &picture,
                const SourceRect &sourceRect, const AffineTransform &toSurface, double opacity,
                const ColorAdjust &adjust = {}, Compose compose = Compose::Over,
                const RowRuns *runs = nullptr);

// Lets tests compare the processor's wide vector path with the plain one (they may differ
// by a level a channel). On by default; the wide path is only taken where the processor
// has it.
void setWideVectorsEnabled(bool enabled);

} // namespace Raster
