#include "NearestRow.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MOTIVO_AVX2_ROWS 1
#endif

namespace Raster {

namespace {

#ifdef MOTIVO_AVX2_ROWS
// Eight 24-bit pixels at a time, [j, end): their four bytes gathered, the fourth of each
// dropped by a shuffle, the two lanes' twelve bytes stored with sixteen-byte writes. The
// last write reaches four bytes into pixel j + 9, which `end` leaves room for. Returns
// where it stopped.
__attribute__((target("avx2"))) std::int64_t buildRow24Avx2(std::uint8_t *out,
                                                            const std::uint8_t *src,
                                                            const std::int32_t *col, std::int64_t j,
                                                            std::int64_t end)
{
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (; j + 9 <= end; j += 8) {
        const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(col + j));
        const __m256i pixels = _mm256_shuffle_epi8(
            _mm256_i32gather_epi32(reinterpret_cast<const int *>(src), offsets, 1), pack);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j * 3), _mm256_castsi256_si128(pixels));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j * 3 + 12),
                         _mm256_extracti128_si256(pixels, 1));
    }
    return j;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <int Bytes>
void buildRowOf(std::uint8_t *out, const std::uint8_t *src, const std::uint8_t *srcEnd,
                const ColumnTable &t)
{
    if (t.first > t.last)
        return;
    if (t.contiguous) {
        std::memcpy(out + t.first * Bytes, src + t.offsets[std::size_t(t.first)],
                    std::size_t(t.last - t.first + 1) * Bytes);
        return;
    }
    const std::int32_t *col = t.offsets.data();
    std::int64_t j = t.first;
    if constexpr (Bytes == 3) {
        // Four bytes at a time: the fourth is overwritten by the next pixel. The last pixel,
        // and pixels whose fourth byte would lie past the picture's memory, are copied on
        // their own.
        const std::int64_t maxCol = (srcEnd - src) - 4;
        std::int64_t wideEnd = t.last;
        while (wideEnd > j && col[wideEnd - 1] > maxCol)
            --wideEnd;
#ifdef MOTIVO_AVX2_ROWS
        if (hasAvx2())
            j = buildRow24Avx2(out, src, col, j, wideEnd);
#endif
        for (; j < wideEnd; ++j) {
            std::uint32_t pixel;
            std::memcpy(&pixel, src + col[j], 4);
            std::memcpy(out + j * 3, &pixel, 4);
        }
    }
    for (; j <= t.last; ++j) {
        const std::uint8_t *p = src + col[j];
        std::uint8_t *d = out + j * Bytes;
        for (int b = 0; b < Bytes; ++b)
            d[b] = p[b];
    }
}

} // namespace

ColumnTable columnTable(Span visible, std::int64_t destW, std::int64_t srcX, std::int64_t srcW,
                        std::int64_t picW, int bytesPerPixel)
{
    ColumnTable t;
    t.offsets.assign(static_cast<std::size_t>(std::max<std::int64_t>(visible.size(), 0)), -1);
    t.first = visible.size();
    for (std::int64_t j = 0; j < visible.size(); ++j) {
        // Formed in 64 bits: at large zooms srcW * i exceeds 32 bits.
        const std::int64_t col = srcX + srcW * (visible.begin + j) / destW;
        if (col < 0 || col >= picW)
            continue;
        t.offsets[std::size_t(j)] = std::int32_t(col * bytesPerPixel);
        t.first = std::min(t.first, j);
        t.last = j;
    }
    // Steps between neighbours differ by at most one column, so equal totals mean every
    // step is one column.
    t.contiguous =
        t.first <= t.last && t.offsets[std::size_t(t.last)] - t.offsets[std::size_t(t.first)] ==
                                 (t.last - t.first) * bytesPerPixel;
    return t;
}

void buildRow(std::uint8_t *out, const std::uint8_t *src, const std::uint8_t *srcEnd,
              const ColumnTable &t, int bytesPerPixel)
{
    if (bytesPerPixel == 3)
        buildRowOf<3>(out, src, srcEnd, t);
    else
        buildRowOf<1>(out, src, srcEnd, t);
}

} // namespace Raster
