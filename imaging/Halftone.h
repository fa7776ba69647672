// Reduction of 24-bit pictures to a fixed palette of 252 colours (6 levels of red, 7 of
// green, 6 of blue) with error diffusion, and area-averaging scaling of 24-bit rows.
#pragma once

#include "WinTypes.h"

#include <cstdint>
#include <vector>

namespace Halftone {

constexpr int kPaletteSize = 252;

// The palette's entries, padded with black to 256.
void fillPalette(RGBQUAD (&table)[256]);

// Scales a bottom-up 24-bit picture (`stride` bytes a row) to newW x newH, each target
// pixel the area-weighted mean of the source pixels it covers. Result: bottom-up,
// tightly packed BGR rows.
std::vector<std::uint8_t> scaleArea(const std::uint8_t *pixels, int w, int h, std::int64_t stride,
                                    int newW, int newH);

// Error-diffuses tightly packed bottom-up BGR rows of w x h into palette indices, written
// bottom-up into `out` with `outStride` bytes a row.
void diffuse(const std::uint8_t *bgr, int w, int h, std::uint8_t *out, std::int64_t outStride);

} // namespace Halftone
