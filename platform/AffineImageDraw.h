// Draws an image through an affine transform onto a 32-bit surface: bilinear sampling,
// anti-aliased edges, blending by an opacity. The work is bounded by the part of the
// surface that the transformed image covers, whatever its size.
#pragma once

#include "WinTypes.h"

#include <QImage>
#include <QRect>

#include <cstdint>

namespace AffineImageDraw {

// A picture in device-independent layout: rows bottom-up, `stride` bytes apart; 24 bits
// (blue, green, red) or 8 bits with `colors` as its table (blue, green, red, unused),
// 32 bits (blue, green, red, unused), 1 and 4 bits through the table too.
struct Source {
    const std::uint8_t *pixels = nullptr;
    std::int64_t stride = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    const RGBQUAD *colors = nullptr;
    int colorCount = 0;
};

// Maps image coordinates (x right, y down, in pixels of the source, 0 to width and 0 to
// height) to surface coordinates: X = m11 x + m21 y + dx, Y = m12 x + m22 y + dy.
struct Transform {
    double m11, m12, m21, m22, dx, dy;
};

// Draws the source rectangle (in source pixels) of `source` mapped by `toSurface`, within
// `clip` of `surface`, with each colour channel c taken through c * gain[c] + offset[c]
// (identity for a plain opacity) and blended with weight opacity x edge coverage.
// Returns false when the transform cannot be inverted (nothing is drawn).
struct ColorAdjust {
    float gain[3] = {1, 1, 1};
    float offset[3] = {0, 0, 0};
    bool identity() const
    {
        return gain[0] == 1 && gain[1] == 1 && gain[2] == 1 && offset[0] == 0 && offset[1] == 0 &&
               offset[2] == 0;
    }
};
bool draw(QImage &surface, QRect clip, const Source &source, QRectF sourceRect,
          const Transform &toSurface, double opacity, const ColorAdjust &adjust = {});

// Lets tests compare the processor's wide vector path with the plain one. On by default;
// the wide path is only taken where the processor has it.
void setWideVectorsEnabled(bool enabled);

} // namespace AffineImageDraw
