/*
 * Shrinks a picture by averaging square blocks of its pixels, one row of the result at a time. The
 * public function checks the whole request before writing, then picks a path for each row: plain
 * byte averaging for a halving that needs no colour lookup, and a general block sum otherwise,
 * with pixels turned into colours through one table built per call. A row's result depends on the
 * picture alone, not on other reduced rows, so ranges of rows can be made in separate calls and in
 * any order.
 */
#include "BoxReduce.h"

#include "PixelRead.h"

#include <algorithm>

namespace Raster {

namespace {

// The halving of stored bytes, channel by channel: 24-bit pixels into 24 bits, 8-bit values
// into 8 bits. The common case, kept plain so that it runs at the speed of memory.
template <int Channels>
void halveBytes(const std::uint8_t *row0, const std::uint8_t *row1, int width, std::uint8_t *out,
                bool twoRows)
{
    const int pairs = width / 2;
    if (twoRows) {
        for (int i = 0; i < pairs; ++i)
            for (int c = 0; c < Channels; ++c) {
                const int a = 2 * Channels * i + c;
                // The 2 is half the divisor, so halves round up: 1, 2, 2, 1 sum to 6 and give 2.
                // Four bytes of 255 give 1022 >> 2 = 255, so the result fits a byte.
                out[Channels * i + c] = std::uint8_t(
                    (row0[a] + row0[a + Channels] + row1[a] + row1[a + Channels] + 2) >> 2);
            }
    } else {
        for (int i = 0; i < pairs; ++i)
            for (int c = 0; c < Channels; ++c) {
                const int a = 2 * Channels * i + c;
                out[Channels * i + c] = std::uint8_t((row0[a] + row0[a + Channels] + 1) >> 1);
            }
    }
    // An odd width leaves one column without a partner, averaged over its rows alone. With width
    // 5, pairs is 2 and this writes reduced pixel 2 from picture column 4.
    if (width % 2) {
        const int a = Channels * (width - 1);
        for (int c = 0; c < Channels; ++c)
            out[Channels * pairs + c] =
                std::uint8_t(twoRows ? (row0[a + c] + row1[a + c] + 1) >> 1 : row0[a + c]);
    }
}

// Any block size: the stored bytes of an 8-bit picture into 8 bits (Grey), or the colours
// of any depth into 24 bits.
template <int Bits, bool Grey>
void reduceRow(const PixelView &picture, const std::uint32_t *table, int shift, int y,
               std::uint8_t *out)
{
    const int block = 1 << shift;
    // The last block may be short: with height 10 and shift 2, row 2 covers picture rows 8 and 9.
    const int top = y << shift, bottom = std::min(top + block, picture.height);
    const int reducedWidth = reducedSide(picture.width, shift);
    for (int i = 0; i < reducedWidth; ++i) {
        const int left = i << shift, right = std::min(left + block, picture.width);
        // The largest block is 16 x 16, so a sum reaches at most 256 x 255 = 65280.
        std::uint32_t sum[3] = {0, 0, 0};
        for (int sy = top; sy < bottom; ++sy) {
            const std::uint8_t *row = picture.topRow(sy);
            for (int sx = left; sx < right; ++sx) {
                if constexpr (Grey) {
                    sum[0] += row[sx];
                } else {
                    const std::uint32_t c = colorAt<Bits>(row, sx, table);
                    sum[0] += c & 0xFF;
                    sum[1] += c >> 8 & 0xFF;
                    sum[2] += c >> 16 & 0xFF;
                }
            }
        }
        // The reduced sides round up, so even a cut-off block holds at least one pixel and n is
        // not zero.
        const std::uint32_t n = std::uint32_t((bottom - top) * (right - left));
        for (int c = 0; c < (Grey ? 1 : 3); ++c)
            out[(Grey ? 1 : 3) * i + c] = std::uint8_t((sum[c] + n / 2) / n);
    }
}

} // namespace

bool boxReduce(const PixelView &picture, const PixelBuffer &reduced, int shift, int firstRow,
               int rowCount)
{
    // The row range is tested by subtraction because firstRow + rowCount could overflow an int.
    if (picture.empty() || !supportedDepth(picture.bits) || shift < 1 || shift > 4 ||
        !reduced.pixels || reduced.width != reducedSide(picture.width, shift) ||
        reduced.height != reducedSide(picture.height, shift) || firstRow < 0 || rowCount < 0 ||
        firstRow > reduced.height - rowCount)
        return false;
    const bool grey = reduced.bits == 8 && picture.bits == 8;
    if (!grey && reduced.bits != 24)
        return false;
    const ColorTable table(picture);
    for (int y = firstRow; y < firstRow + rowCount; ++y) {
        std::uint8_t *out = reduced.topRow(y);
        // False when halving an odd height's last row; row1 then repeats row0 so as not to read
        // past the picture.
        const bool twoRows = 2 * y + 1 < picture.height;
        if (shift == 1 && (grey || picture.bits == 24)) {
            const std::uint8_t *row0 = picture.topRow(2 * y);
            const std::uint8_t *row1 = twoRows ? picture.topRow(2 * y + 1) : row0;
            if (grey)
                halveBytes<1>(row0, row1, picture.width, out, twoRows);
            else
                halveBytes<3>(row0, row1, picture.width, out, twoRows);
        } else if (grey) {
            reduceRow<8, true>(picture, table.data(), shift, y, out);
        } else {
            withDepth(picture.bits, [&](auto bits) {
                reduceRow<decltype(bits)::value, false>(picture, table.data(), shift, y, out);
            });
        }
    }
    return true;
}

} // namespace Raster
