// Marks drawn over a composed view to show where its parts meet: one pixel wide, in dashes
// of black and white, so that every stretch of them stands out on any picture, however
// light, dark or coloured.
#pragma once

#include "PixelView.h"
#include "RowRuns.h"

namespace Raster {

// Length of each dash in pixels (along the line, or along the circle's arc).
inline constexpr int kDashLength = 4;
inline constexpr std::uint32_t kDashDark = 0xFF000000u, kDashLight = 0xFFFFFFFFu;

// Column x of the surface, top to bottom; nothing when x is off the surface.
void drawDashedColumn(const Surface &surface, int x);

// The disc's boundary: its pixels that have a neighbour left, right, above or below
// outside it. Clipped to the surface.
void drawDashedOutline(const Surface &surface, const DiscRuns &disc);

} // namespace Raster
