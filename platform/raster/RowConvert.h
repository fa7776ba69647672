// A run of a picture's row converted to 32-bit surface pixels.
#pragma once

#include "PixelView.h"

#include <cstdint>

namespace Raster {

// `count` 24-bit pixels (blue, green, red) to opaque 0xFFRRGGBB. Reads exactly 3 * count
// bytes from `bgr`. Vector versions where the processor has them.
void bgrToRgb32(const std::uint8_t *bgr, std::uint32_t *dst, std::int64_t count);
// The plain version, for comparison with the vector ones.
void bgrToRgb32Plain(const std::uint8_t *bgr, std::uint32_t *dst, std::int64_t count);

// The other way: `count` 32-bit pixels to 24-bit ones (blue, green, red), the fourth byte
// dropped. Writes exactly 3 * count bytes to `bgr`. Vector versions where the processor
// has them.
void rgb32ToBgr(const std::uint32_t *src, std::uint8_t *bgr, std::int64_t count);
void rgb32ToBgrPlain(const std::uint32_t *src, std::uint8_t *bgr, std::int64_t count);

// Puts `count` pixels from column `x` of `row` (a row of `view`, any depth) onto `dst`,
// opaque, combined by the raster operation `rop` (see RasterOp.h). `table` is the
// picture's ColorTable. The caller keeps the run inside the row.
void convertRow(const PixelView &view, const std::uint8_t *row, std::int64_t x, std::int64_t count,
                std::uint32_t *dst, const std::uint32_t *table, std::uint32_t rop);

} // namespace Raster
