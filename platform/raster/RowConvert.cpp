/*
 * Converts runs of pixels between packed 24-bit and 32-bit form, and puts runs of any depth onto a
 * surface. convertRow turns the view's depth into a template argument for convertRun, which hands
 * plain copies of 24-bit rows to bgrToRgb32 and takes the rest pixel by pixel through colorAt and
 * putPixel. bgrToRgb32 and rgb32ToBgr choose AVX2, then SSSE3, then the plain loop, by what the
 * processor supports. The vector versions stop early enough to stay inside the run and leave the
 * remaining pixels to the plain one.
 */
#include "RowConvert.h"

#include "PixelRead.h"
#include "RasterOp.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MOTIVO_X86_VECTOR
#include <immintrin.h>
#endif

namespace Raster {

namespace {

#if defined(MOTIVO_X86_VECTOR)
__attribute__((target("ssse3"))) void bgrToRgb32Ssse3(const std::uint8_t *p, std::uint32_t *dst,
                                                      std::int64_t count)
{
    // 16 bytes are loaded for 4 pixels (12 bytes): stop while 16 bytes remain readable.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    std::int64_t i = 0;
    // The load ends at byte 3 * i + 16; six pixels hold 18 bytes, five only 15. With count = 10,
    // steps run at i = 0 and 4, and the plain loop takes the last two pixels.
    for (; i + 6 <= count; i += 4) {
        const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                         _mm_or_si128(_mm_shuffle_epi8(bgr, spread), alpha));
    }
    bgrToRgb32Plain(p + 3 * i, dst + i, count - i);
}

__attribute__((target("avx2"))) void bgrToRgb32Avx2(const std::uint8_t *p, std::uint32_t *dst,
                                                    std::int64_t count)
{
    // Eight pixels a step, four in each half: 12 + 16 bytes are loaded for 24 used.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::int64_t i = 0;
    // The high load ends at byte 3 * i + 28; ten pixels hold 30 bytes, nine only 27.
    for (; i + 10 <= count; i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 3 * i));
        // Loaded separately because the shuffle works within each 128-bit half, so pixel 4 has to
        // start the upper one.
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 3 * i + 12));
        const __m256i bgr = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_or_si256(_mm256_shuffle_epi8(bgr, spread), alpha));
    }
    bgrToRgb32Plain(p + 3 * i, dst + i, count - i);
}

__attribute__((target("ssse3"))) void rgb32ToBgrSsse3(const std::uint32_t *src, std::uint8_t *out,
                                                      std::int64_t count)
{
    // 16 bytes are stored for 4 pixels (12 bytes): stop while 4 more bytes may be written.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::int64_t i = 0;
    // At least two pixels are left after the last step, so the plain loop overwrites the four zero
    // bytes that step stored past its own pixels.
    for (; i + 6 <= count; i += 4) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * i), _mm_shuffle_epi8(rgb, pack));
    }
    rgb32ToBgrPlain(src + i, out + 3 * i, count - i);
}

__attribute__((target("avx2"))) void rgb32ToBgrAvx2(const std::uint32_t *src, std::uint8_t *out,
                                                    std::int64_t count)
{
    // Eight pixels a step, four in each half packed to its low 12 bytes; the halves are
    // stored 12 bytes apart, the second store overwriting the first's 4 spare bytes. The
    // last writes 4 bytes past the step: stop while they lie inside the run.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::int64_t i = 0;
    for (; i + 10 <= count; i += 8) {
        const __m256i packed = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i)), pack);
        // The low half must go first: stored second, its zero bytes would wipe out pixel 4 and the
        // blue of pixel 5.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * i), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * i + 12),
                         _mm256_extracti128_si256(packed, 1));
    }
    rgb32ToBgrPlain(src + i, out + 3 * i, count - i);
}
#endif

template <int Bits>
void convertRun(const std::uint8_t *row, std::int64_t x, std::int64_t count, std::uint32_t *dst,
                const std::uint32_t *table, std::uint32_t rop)
{
    if constexpr (Bits == 24) {
        // bgrToRgb32 overwrites dst without reading it, so other operations have to go through
        // putPixel.
        if (rop == kCopy)
            return bgrToRgb32(row + 3 * x, dst, count);
    }
    // The table is read only for depths of up to 8 bits; for deeper ones it may be null. Alpha is
    // set here because colorAt leaves the top byte zero and a copy stores the value unchanged.
    for (std::int64_t i = 0; i < count; ++i)
        putPixel(dst + i, 0xFF000000u | colorAt<Bits>(row, x + i, table), rop);
}

} // namespace

void bgrToRgb32Plain(const std::uint8_t *p, std::uint32_t *dst, std::int64_t count)
{
    std::int64_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels from three 32-bit words: blue, green, red are the low bytes of a
        // colour as they are of a word.
        for (; i + 4 <= count; i += 4, p += 12) {
            // In memory order the words hold B0 G0 R0 B1, G1 R1 B2 G2 and R2 B3 G3 R3. A
            // neighbour's blue that lands in a top byte needs no masking, as the OR with 0xFF
            // covers it.
            std::uint32_t a, b, c;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + 4, 4);
            std::memcpy(&c, p + 8, 4);
            dst[i] = 0xFF000000u | a;
            dst[i + 1] = 0xFF000000u | a >> 24 | b << 8;
            dst[i + 2] = 0xFF000000u | b >> 16 | c << 16;
            dst[i + 3] = 0xFF000000u | c >> 8;
        }
    }
    // Takes the last zero to three pixels, or the whole run on a big-endian machine, reading just
    // three bytes for each.
    for (; i < count; ++i, p += 3)
        dst[i] = 0xFF000000u | storedValue<24>(p, 0);
}

void bgrToRgb32(const std::uint8_t *p, std::uint32_t *dst, std::int64_t count)
{
#if defined(MOTIVO_X86_VECTOR)
    // The processor is asked once, on the first call. The test must come before the call, since
    // AVX2 instructions fault on a processor without them.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return bgrToRgb32Avx2(p, dst, count);
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return bgrToRgb32Ssse3(p, dst, count);
#endif
    bgrToRgb32Plain(p, dst, count);
}

void rgb32ToBgrPlain(const std::uint32_t *src, std::uint8_t *out, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i, out += 3) {
        out[0] = std::uint8_t(src[i]);
        out[1] = std::uint8_t(src[i] >> 8);
        out[2] = std::uint8_t(src[i] >> 16);
    }
}

void rgb32ToBgr(const std::uint32_t *src, std::uint8_t *out, std::int64_t count)
{
#if defined(MOTIVO_X86_VECTOR)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return rgb32ToBgrAvx2(src, out, count);
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return rgb32ToBgrSsse3(src, out, count);
#endif
    rgb32ToBgrPlain(src, out, count);
}

void convertRow(const PixelView &view, const std::uint8_t *row, std::int64_t x, std::int64_t count,
                std::uint32_t *dst, const std::uint32_t *table, std::uint32_t rop)
{
    // A depth withDepth does not know is read as 32 bits, four bytes a pixel.
    withDepth(view.bits, [&](auto depth) {
        convertRun<decltype(depth)::value>(row, x, count, dst, table, rop);
    });
}

} // namespace Raster
