// Building one row of a nearest-neighbour scaled picture in the picture's own format (8 or
// 24 bits): which source bytes each destination column takes, then copying them.
#pragma once

#include "Clip.h"

#include <cstdint>
#include <vector>

namespace Raster {

// Source byte offsets of the visible destination columns within a row (-1 outside the
// picture), and the run first ... last of those inside the picture (empty when
// first > last). Source columns grow with the destination column, so the inside ones
// form one run.
struct ColumnTable {
    std::vector<std::int32_t> offsets;
    std::int64_t first = 0;
    std::int64_t last = -1;
    bool contiguous = false; // the run copies one stretch of source bytes
};

// Destination column `visible.begin + j` of an extent `destW` takes source column
// srcX + srcW * (visible.begin + j) / destW of a picture `picW` pixels wide.
ColumnTable columnTable(Span visible, std::int64_t destW, std::int64_t srcX, std::int64_t srcW,
                        std::int64_t picW, int bytesPerPixel);

// Copies the table's source columns of the row `src` into `out` (the table's column j at
// out + j * bytesPerPixel); columns outside the run are left as they are. `srcEnd` is the
// end of the picture's memory: wide reads never pass it. bytesPerPixel is 1 or 3.
void buildRow(std::uint8_t *out, const std::uint8_t *src, const std::uint8_t *srcEnd,
              const ColumnTable &t, int bytesPerPixel);

} // namespace Raster
