// Reducing a picture by area averaging: each pixel of the reduced picture is the mean of
// the square block of 2^shift x 2^shift pixels it covers. The reduced levels that picture 2
// is drawn from at small sizes are made of these.
#pragma once

#include "PixelView.h"

namespace Raster {

// A picture to write, laid out as PixelView describes: rows bottom-up, `stride` bytes apart.
struct PixelBuffer {
    std::uint8_t *pixels = nullptr;
    std::int64_t stride = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    std::uint8_t *topRow(std::int64_t y) const { return pixels + stride * (height - 1 - y); }
};

// A side of the reduced picture: a block cut off by the picture's end still makes a pixel,
// so that the reduction covers the whole picture and its pixel i stands for pixels
// i 2^shift to (i + 1) 2^shift - 1 exactly.
inline int reducedSide(int side, int shift)
{
    return int((std::int64_t(side) + (std::int64_t(1) << shift) - 1) >> shift);
}

// Writes rows [firstRow, firstRow + rowCount) (counted from the top) of the reduction of
// `picture` by 2^shift (shift 1 to 4) into `reduced`, which is reducedSide(width, shift) x
// reducedSide(height, shift). Blocks are laid from the top-left corner; a block cut off by
// the last column or row averages the pixels it has. Means round half up.
//
// `reduced` is 24 bits for pictures of every depth (their colours are averaged), or 8 bits
// for an 8-bit picture whose stored indices are averaged as values (a grey ramp). Returns
// false, writing nothing, for any other pairing, a size that does not match or rows outside.
bool boxReduce(const PixelView &picture, const PixelBuffer &reduced, int shift, int firstRow,
               int rowCount);

} // namespace Raster
