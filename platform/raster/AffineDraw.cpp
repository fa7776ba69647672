#include "AffineDraw.h"

#include "PixelRead.h"
#include "SharedRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <limits>
#include <vector>

namespace Raster {

namespace {

// Reads pixels of the picture as 0x00RRGGBB, whatever their depth: the slow paths (edges,
// colour adjustment, 1 and 4 bits) sample through it.
class Reader {
public:
    explicit Reader(const PixelView &s) : m_s(s), m_table(s) {}

    const std::uint8_t *row(int y) const { return m_s.topRow(y); }
    const std::uint32_t *table() const { return m_table.data(); }

    std::uint32_t at(const std::uint8_t *row, int x) const
    {
        switch (m_s.bits) {
        case 24:
            return colorAt<24>(row, x, nullptr);
        case 32:
            return colorAt<32>(row, x, nullptr);
        case 8:
            return colorAt<8>(row, x, table());
        case 4:
            return colorAt<4>(row, x, table());
        case 1:
            return colorAt<1>(row, x, table());
        default:
            return 0;
        }
    }

private:
    const PixelView &m_s;
    ColorTable m_table;
};

// Bilinear mix of four 0x00RRGGBB pixels with weights out of 256, two channels at a time.
inline std::uint32_t lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w)
{
    const std::uint32_t rb = ((a & 0xFF00FFu) * (256 - w) + (b & 0xFF00FFu) * w) >> 8;
    const std::uint32_t g = ((a & 0x00FF00u) * (256 - w) + (b & 0x00FF00u) * w) >> 8;
    return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

inline std::uint32_t sample(const Reader &r, int x0, int y0, int x1, int y1, int wx, int wy)
{
    const std::uint8_t *row0 = r.row(y0), *row1 = r.row(y1);
    const std::uint32_t top = lerp(r.at(row0, x0), r.at(row0, x1), std::uint32_t(wx));
    const std::uint32_t bottom = lerp(r.at(row1, x0), r.at(row1, x1), std::uint32_t(wx));
    return lerp(top, bottom, std::uint32_t(wy));
}

// `c` over `below` with a weight out of 256, the result opaque.
inline std::uint32_t blend(std::uint32_t c, std::uint32_t below, int weight)
{
    return 0xFF000000u | lerp(below, c, std::uint32_t(weight));
}

// |a - b| in each of the three colour channels.
inline std::uint32_t difference(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
        out |= std::uint32_t(ca > cb ? ca - cb : cb - ca) << shift;
    }
    return out;
}

// `c` composed with `below` by the operation, then mixed into it with a weight out of 256.
inline std::uint32_t compose(std::uint32_t c, std::uint32_t below, int weight, Compose op)
{
    return blend(op == Compose::Difference ? difference(c, below) : c, below, weight);
}

std::uint32_t adjusted(std::uint32_t c, const ColorAdjust &a)
{
    std::uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const float v = float(c >> (8 * ch) & 0xFF) * a.gain[ch] + a.offset[ch] * 255.0f;
        out |= std::uint32_t(std::lround(std::clamp(v, 0.0f, 255.0f))) << (8 * ch);
    }
    return out;
}

#ifdef __SSE2__
// Horizontal weights for each fraction w: lanes 0-3 hold 256 - w, lanes 4-7 hold w.
struct HorizontalWeights {
    __m128i w[257];
    HorizontalWeights()
    {
        for (int i = 0; i <= 256; ++i)
            w[i] = _mm_set_epi16(short(i), short(i), short(i), short(i), short(256 - i),
                                 short(256 - i), short(256 - i), short(256 - i));
    }
};
const HorizontalWeights kHorizontal;

// Bilinear mix, composed with and blended over `below`, all channels at once in 16-bit
// lanes: vertical first (both columns together), then horizontal. `weight` and `rest` are
// the blend's weight and 256 minus it, broadcast.
template <Compose Op>
inline std::uint32_t bilinearBlendSse2(std::uint32_t p00, std::uint32_t p01, std::uint32_t p10,
                                       std::uint32_t p11, std::uint32_t wx, std::uint32_t wy,
                                       std::uint32_t below, __m128i weight, __m128i rest)
{
    const __m128i zero = _mm_setzero_si128();
    // Lanes 0-3: the left pixel, lanes 4-7: the right one.
    const __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p00)), _mm_cvtsi32_si128(int(p01))), zero);
    const __m128i bottom = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p10)), _mm_cvtsi32_si128(int(p11))), zero);
    const __m128i wb = _mm_set1_epi16(short(wy));
    const __m128i wt = _mm_sub_epi16(_mm_set1_epi16(256), wb);
    __m128i v =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wt), _mm_mullo_epi16(bottom, wb)), 8);
    v = _mm_mullo_epi16(v, kHorizontal.w[wx]);
    v = _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_si128(v, 8)), 8);
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(below)), zero);
    if constexpr (Op == Compose::Difference)
        v = _mm_sub_epi16(_mm_max_epi16(v, d), _mm_min_epi16(v, d));
    const __m128i out =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, weight), _mm_mullo_epi16(d, rest)), 8);
    return 0xFF000000u | std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(out, zero)));
}
#endif

// A run of pixels wholly inside the picture, with the source position of the first one
// and its steps, in 1/65536 source pixels.
struct Span {
    std::uint32_t *line;
    int first, last;
    std::int64_t U, V, dU, dV;
    std::int64_t loU, hiU, loV, hiV; // sample positions allowed
    int weight;
};

// The hot loop. Where the whole run samples inside the picture (the position and the
// next pixel to the right and below stay in it), no clamping is needed.
template <int Bits, bool Clamp, Compose Op>
void spanLoop(const PixelView &s, const std::uint32_t *table, const Span &sp)
{
    const std::uint8_t *top = s.pixels + s.stride * (s.height - 1);
    const std::ptrdiff_t stride = std::ptrdiff_t(s.stride);
    const int maxX = int(sp.hiU >> 16), maxY = int(sp.hiV >> 16);
    std::int64_t U = sp.U, V = sp.V;
#ifdef __SSE2__
    const __m128i weight = _mm_set1_epi16(short(sp.weight));
    const __m128i rest = _mm_set1_epi16(short(256 - sp.weight));
#endif
    for (int X = sp.first; X <= sp.last; ++X, U += sp.dU, V += sp.dV) {
        std::int64_t cu = U, cv = V;
        int x1step = 1, y1step = 1;
        if constexpr (Clamp) {
            cu = std::clamp(U, sp.loU, sp.hiU);
            cv = std::clamp(V, sp.loV, sp.hiV);
            x1step = int(cu >> 16) < maxX ? 1 : 0;
            y1step = int(cv >> 16) < maxY ? 1 : 0;
        }
        const int ix = int(cu >> 16), iy = int(cv >> 16);
        const std::uint8_t *row0 = top - stride * iy;
        const std::uint8_t *row1 = row0 - stride * y1step;
        const std::uint32_t wx = std::uint32_t(cu >> 8) & 0xFF, wy = std::uint32_t(cv >> 8) & 0xFF;
        // Unclamped runs never reach the last column, so a wide read stays in the row.
        constexpr bool wide = !Clamp;
        const std::uint32_t p00 = colorAt<Bits, wide>(row0, ix, table);
        const std::uint32_t p01 = colorAt<Bits, wide>(row0, ix + x1step, table);
        const std::uint32_t p10 = colorAt<Bits, wide>(row1, ix, table);
        const std::uint32_t p11 = colorAt<Bits, wide>(row1, ix + x1step, table);
#ifdef __SSE2__
        sp.line[X] = bilinearBlendSse2<Op>(p00, p01, p10, p11, wx, wy, sp.line[X], weight, rest);
        continue;
#endif
        const std::uint32_t a = lerp(p00, p01, wx);
        const std::uint32_t b = lerp(p10, p11, wx);
        sp.line[X] = compose(lerp(a, b, wy), sp.line[X], sp.weight, Op);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MOTIVO_AVX2_SPANS 1
// Each pixel's 8-bit fraction (byte 1 of its 16.16 position) into the four 16-bit channel
// lanes of that pixel: pixels 0, 1, 4, 5 or, high, 2, 3, 6, 7. One shuffle, no shifts.
__attribute__((target("avx2"))) inline __m256i spreadAvx2(__m256i position, int high)
{
    const char a = high ? 9 : 1, b = high ? 13 : 5, z = -1;
    const __m256i control = _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z, a, z,
                                             a, z, a, z, a, z, b, z, b, z, b, z, b, z);
    return _mm256_shuffle_epi8(position, control);
}

// (a (256 - w) + b w) >> 8 in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i mixAvx2(__m256i a, __m256i b, __m256i w,
                                                       __m256i v256)
{
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(v256, w)),
                                              _mm256_mullo_epi16(b, w)),
                             8);
}

// The bytes of pixels 0, 1, 4, 5 or, high, 2, 3, 6, 7 in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i widenAvx2(__m256i p, int high)
{
    const __m256i zero = _mm256_setzero_si256();
    return high ? _mm256_unpackhi_epi8(p, zero) : _mm256_unpacklo_epi8(p, zero);
}

// Four pixels' left and right neighbours from their 8-byte reads (left pixel in bytes 0-2,
// right one in bytes 3-5), one colour channel a 16-bit lane, the fourth lane zero: the
// layout widenAvx2 gives for two pixels of each half.
__attribute__((target("avx2"))) inline __m256i leftOfPairAvx2(__m256i pairs)
{
    const char z = -1;
    return _mm256_shuffle_epi8(pairs,
                               _mm256_setr_epi8(0, z, 1, z, 2, z, z, z, 8, z, 9, z, 10, z, z, z, 0,
                                                z, 1, z, 2, z, z, z, 8, z, 9, z, 10, z, z, z));
}

__attribute__((target("avx2"))) inline __m256i rightOfPairAvx2(__m256i pairs)
{
    const char z = -1;
    return _mm256_shuffle_epi8(pairs,
                               _mm256_setr_epi8(3, z, 4, z, 5, z, z, z, 11, z, 12, z, 13, z, z, z,
                                                3, z, 4, z, 5, z, z, z, 11, z, 12, z, 13, z, z, z));
}

// Eight pixels at a time of an unclamped run over a 24-bit picture: each pixel's two
// neighbours in a row come from one 8-byte read (two reads a pixel, half the elements of
// four 4-byte ones), then the same 16-bit arithmetic as bilinearBlendSse2. The fourth
// channel is left out: the result is made opaque. The reads reach two bytes into the
// pixel after the right neighbour, which an unclamped run has in its row.
// Returns the number of pixels done (a multiple of 8).
template <Compose Op>
__attribute__((target("avx2"))) int spanAvx2(const PixelView &s, const Span &sp)
{
    const int count = (sp.last - sp.first + 1) & ~7;
    if (count == 0)
        return 0;
    const int stride = int(s.stride);
    const int topOffset = int(s.stride * (s.height - 1));
    const auto *base = reinterpret_cast<const long long *>(s.pixels);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i dU8 = _mm256_set1_epi32(int(std::uint32_t(sp.dU * 8)));
    const __m256i dV8 = _mm256_set1_epi32(int(std::uint32_t(sp.dV * 8)));
    __m256i U =
        _mm256_add_epi32(_mm256_set1_epi32(int(std::uint32_t(sp.U))),
                         _mm256_mullo_epi32(steps, _mm256_set1_epi32(int(std::uint32_t(sp.dU)))));
    __m256i V =
        _mm256_add_epi32(_mm256_set1_epi32(int(std::uint32_t(sp.V))),
                         _mm256_mullo_epi32(steps, _mm256_set1_epi32(int(std::uint32_t(sp.dV)))));
    const __m256i v256 = _mm256_set1_epi16(256);
    const __m256i weight = _mm256_set1_epi16(short(sp.weight));
    const __m256i rest = _mm256_set1_epi16(short(256 - sp.weight));
    const __m256i vStride = _mm256_set1_epi32(stride);
    const __m256i vTop = _mm256_set1_epi32(topOffset);
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    // Pixels 0, 1, 4, 5 in the low half, 2, 3, 6, 7 in the high: the halves the 16-bit
    // arithmetic takes.
    const __m256i halfOrder = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    // Kept here: a store through the row could otherwise change the span for the compiler.
    std::uint32_t *const line = sp.line + sp.first;
    for (int i = 0; i < count; i += 8) {
        const __m256i ix = _mm256_srli_epi32(U, 16), iy = _mm256_srli_epi32(V, 16);
        const __m256i off = _mm256_permutevar8x32_epi32(
            _mm256_add_epi32(_mm256_sub_epi32(vTop, _mm256_mullo_epi32(iy, vStride)),
                             _mm256_add_epi32(ix, _mm256_add_epi32(ix, ix))),
            halfOrder);
        const __m256i offBelow = _mm256_sub_epi32(off, vStride);
        std::uint32_t *dst = line + i;
        const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst));
        __m256i halves[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i rowOff =
                h ? _mm256_extracti128_si256(off, 1) : _mm256_castsi256_si128(off);
            const __m128i belowOff =
                h ? _mm256_extracti128_si256(offBelow, 1) : _mm256_castsi256_si128(offBelow);
            const __m256i topPairs = _mm256_i32gather_epi64(base, rowOff, 1);
            const __m256i bottomPairs = _mm256_i32gather_epi64(base, belowOff, 1);
            const __m256i wxs = spreadAvx2(U, h), wys = spreadAvx2(V, h);
            const __m256i top =
                mixAvx2(leftOfPairAvx2(topPairs), rightOfPairAvx2(topPairs), wxs, v256);
            const __m256i bottom =
                mixAvx2(leftOfPairAvx2(bottomPairs), rightOfPairAvx2(bottomPairs), wxs, v256);
            __m256i c = mixAvx2(top, bottom, wys, v256);
            const __m256i d = widenAvx2(below, h);
            if constexpr (Op == Compose::Difference)
                c = _mm256_sub_epi16(_mm256_max_epi16(c, d), _mm256_min_epi16(c, d));
            halves[h] = _mm256_srli_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(c, weight), _mm256_mullo_epi16(d, rest)), 8);
        }
        const __m256i out = _mm256_or_si256(_mm256_packus_epi16(halves[0], halves[1]), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), out);
        U = _mm256_add_epi32(U, dU8);
        V = _mm256_add_epi32(V, dV8);
    }
    return count;
}

bool g_vectorPaths = true;

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_vectorPaths;
}
#endif

// The steps k in [0, n] at which lo <= start + k * step < hi, as [first, last]; empty
// when first > last.
std::pair<std::int64_t, std::int64_t> stepsWithin(std::int64_t start, std::int64_t step,
                                                  std::int64_t n, std::int64_t lo, std::int64_t hi)
{
    auto inside = [&](std::int64_t k) {
        const std::int64_t v = start + k * step;
        return v >= lo && v < hi;
    };
    if (step == 0)
        return inside(0) ? std::pair{std::int64_t(0), n}
                         : std::pair{std::int64_t(1), std::int64_t(0)};
    // Estimate the bounds, then correct them by exact tests.
    double a = double(lo - start) / double(step), b = double(hi - 1 - start) / double(step);
    if (a > b)
        std::swap(a, b);
    std::int64_t first = std::max<std::int64_t>(0, std::int64_t(std::ceil(std::max(a, -1.0))));
    std::int64_t last =
        std::min<std::int64_t>(n, std::int64_t(std::floor(std::min(b, double(n) + 1))));
    while (first > 0 && inside(first - 1))
        --first;
    while (first <= last && !inside(first))
        ++first;
    while (last < n && inside(last + 1))
        ++last;
    while (last >= first && !inside(last))
        --last;
    return {first, last};
}

template <int Bits, Compose Op>
void spanFor(const PixelView &s, const std::uint32_t *table, const Span &sp)
{
    // Where the pixel to the right is not the last of its row (see the wide reads) and the
    // one below exists, no clamping is needed: that middle part runs the fast loop.
    const std::int64_t n = sp.last - sp.first;
    const auto [u0, u1] = stepsWithin(sp.U, sp.dU, n, sp.loU, sp.hiU - 65536);
    const auto [v0, v1] = stepsWithin(sp.V, sp.dV, n, sp.loV, sp.hiV);
    const std::int64_t k0 = std::max(u0, v0), k1 = std::min(u1, v1);
    if (k0 > k1) {
        spanLoop<Bits, true, Op>(s, table, sp);
        return;
    }
    Span part = sp;
    if (k0 > 0) {
        part.last = sp.first + int(k0) - 1;
        spanLoop<Bits, true, Op>(s, table, part);
    }
    part.first = sp.first + int(k0);
    part.last = sp.first + int(k1);
    part.U = sp.U + k0 * sp.dU;
    part.V = sp.V + k0 * sp.dV;
#ifdef MOTIVO_AVX2_SPANS
    // Positions fit 32 bits (sides below 65536), offsets too (pictures below 2 GiB).
    if (Bits == 24 && hasAvx2() && s.stride * s.height < (std::int64_t(1) << 31)) {
        const int done = spanAvx2<Op>(s, part);
        part.first += done;
        part.U += done * sp.dU;
        part.V += done * sp.dV;
    }
#endif
    spanLoop<Bits, false, Op>(s, table, part);
    if (k1 < n) {
        part.first = sp.first + int(k1) + 1;
        part.last = sp.last;
        part.U = sp.U + (k1 + 1) * sp.dU;
        part.V = sp.V + (k1 + 1) * sp.dV;
        spanLoop<Bits, true, Op>(s, table, part);
    }
}

bool supported(const PixelView &s)
{
    return s.pixels && s.width > 0 && s.height > 0 && s.stride > 0 &&
           (s.bits == 1 || s.bits == 4 || s.bits == 8 || s.bits == 24 || s.bits == 32);
}

double clamp01(double v)
{
    return v <= 0 ? 0 : v >= 1 ? 1 : v;
}

// The range of x for which a*x + b >= t, intersected into [lo, hi].
void limitSpan(double a, double b, double t, double &lo, double &hi)
{
    if (a > 0)
        lo = std::max(lo, (t - b) / a);
    else if (a < 0)
        hi = std::min(hi, (t - b) / a);
    else if (b < t)
        hi = lo - 1; // never
}

template <Compose Op> void drawSpan(const PixelView &s, const Reader &reader, const Span &sp)
{
    switch (s.bits) {
    case 24:
        spanFor<24, Op>(s, reader.table(), sp);
        break;
    case 32:
        spanFor<32, Op>(s, reader.table(), sp);
        break;
    case 8:
        spanFor<8, Op>(s, reader.table(), sp);
        break;
    default: { // 1 and 4 bits: rare, through the general reader
        std::int64_t U = sp.U, V = sp.V;
        const int maxX = int(sp.hiU >> 16), maxY = int(sp.hiV >> 16);
        for (int X = sp.first; X <= sp.last; ++X, U += sp.dU, V += sp.dV) {
            const std::int64_t cu = std::clamp(U, sp.loU, sp.hiU),
                               cv = std::clamp(V, sp.loV, sp.hiV);
            const int ix = int(cu >> 16), iy = int(cv >> 16);
            const std::uint32_t c =
                sample(reader, ix, iy, std::min(ix + 1, maxX), std::min(iy + 1, maxY),
                       int(cu >> 8) & 0xFF, int(cv >> 8) & 0xFF);
            sp.line[X] = compose(c, sp.line[X], sp.weight, Op);
        }
    }
    }
}

void drawSpanAdjusted(const Reader &reader, const Span &sp, int maxX, int maxY,
                      const ColorAdjust &adjust, Compose op)
{
    std::int64_t U = sp.U, V = sp.V;
    for (int X = sp.first; X <= sp.last; ++X, U += sp.dU, V += sp.dV) {
        const std::int64_t cu = std::clamp(U, sp.loU, sp.hiU), cv = std::clamp(V, sp.loV, sp.hiV);
        const int ix = int(cu >> 16), iy = int(cv >> 16);
        const std::uint32_t c =
            sample(reader, ix, iy, std::min(ix + 1, maxX), std::min(iy + 1, maxY),
                   int(cu >> 8) & 0xFF, int(cv >> 8) & 0xFF);
        sp.line[X] = compose(adjusted(c, adjust), sp.line[X], sp.weight, op);
    }
}

// The source rectangle's edges within the picture. The width is kept as the difference of
// the clipped edges and the right edge recomputed from it (and so the height and bottom):
// rounding makes that differ from the clipped edge by an ulp at times, and the pixels
// drawn follow these edges.
struct Edges {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
};

Edges withinPicture(const SourceRect &s, const PixelView &picture)
{
    Edges e;
    double l1 = s.x, r1 = s.x, t1 = s.y, b1 = s.y;
    (s.w < 0 ? l1 : r1) += s.w;
    (s.h < 0 ? t1 : b1) += s.h;
    const double r2 = picture.width, b2 = picture.height;
    if (!std::isfinite(l1) || !std::isfinite(r1) || !std::isfinite(t1) || !std::isfinite(b1) ||
        l1 == r1 || t1 == b1 || l1 >= r2 || 0 >= r1 || t1 >= b2 || 0 >= b1)
        return e;
    e.left = std::max(l1, 0.0);
    e.top = std::max(t1, 0.0);
    const double w = std::min(r1, r2) - e.left, h = std::min(b1, b2) - e.top;
    e.right = e.left + w;
    e.bottom = e.top + h;
    e.empty = !(w > 0) || !(h > 0);
    return e;
}

// The clip rectangle within the surface, edges inclusive.
struct Bounds {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return left > right || top > bottom; }
};

Bounds withinSurface(const Rect &clip, const Surface &surface)
{
    if (clip.empty())
        return {};
    return {int(std::max<std::int64_t>(clip.x, 0)), int(std::max<std::int64_t>(clip.y, 0)),
            int(std::min<std::int64_t>(clip.x + clip.w, surface.width) - 1),
            int(std::min<std::int64_t>(clip.y + clip.h, surface.height) - 1)};
}

} // namespace

void setWideVectorsEnabled(bool enabled)
{
#ifdef MOTIVO_AVX2_SPANS
    g_vectorPaths = enabled;
#else
    (void)enabled;
#endif
}

bool drawAffine(const Surface &surface, const Rect &clipRect, const PixelView &source,
                const SourceRect &sourceRect, const AffineTransform &t, double opacity,
                const ColorAdjust &adjust, Compose op, const RowRuns *runs)
{
    const double det = t.m11 * t.m22 - t.m12 * t.m21;
    if (!std::isfinite(det) || std::abs(det) < 1e-12 || !std::isfinite(t.dx) ||
        !std::isfinite(t.dy))
        return false;
    if (!supported(source) || surface.empty())
        return true;
    const Edges r = withinPicture(sourceRect, source);
    if (r.empty || !(opacity > 0))
        return true;
    opacity = std::min(opacity, 1.0);
    const Bounds clip = withinSurface(clipRect, surface);
    if (clip.empty())
        return true;

    // Surface to source: u = ua X + ub Y + uc, v = va X + vb Y + vc.
    const double ua = t.m22 / det, ub = -t.m21 / det;
    const double va = -t.m12 / det, vb = t.m11 / det;
    const double uc = -(ua * t.dx + ub * t.dy), vc = -(va * t.dx + vb * t.dy);
    // Source units per surface pixel across each pair of edges, to measure the distance of
    // a surface point from an edge in surface pixels.
    const double su = 1 / std::hypot(ua, ub), sv = 1 / std::hypot(va, vb);
    const double x0 = r.left, x1 = r.right;
    const double y0 = r.top, y1 = r.bottom;

    // Rows the parallelogram can touch.
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    for (const auto &[x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        const double Y = t.m12 * x + t.m22 * y + t.dy;
        top = std::min(top, Y);
        bottom = std::max(bottom, Y);
    }
    const int rowFirst = int(std::clamp(std::floor(top - 1), double(clip.top), clip.bottom + 1.0));
    const int rowLast = int(std::clamp(std::ceil(bottom + 1), clip.top - 1.0, double(clip.bottom)));

    const Reader reader(source);
    const int maxX = int(std::ceil(x1)) - 1, minX = int(std::floor(x0));
    const int maxY = int(std::ceil(y1)) - 1, minY = int(std::floor(y0));
    const bool plain = adjust.identity();
    // Colours times 0 plus an offset (a coverage pass draws white so): one colour for every
    // pixel, so the inner pixels need no sampling.
    const bool constant = adjust.gain[0] == 0 && adjust.gain[1] == 0 && adjust.gain[2] == 0;
    const std::uint32_t constantColour = adjusted(0, adjust);
    const int fullWeight = int(opacity * 256 + 0.5);

    // One pixel with its edge coverage, in double precision: the few pixels on the edges.
    auto edgePixel = [&](std::uint32_t *line, int X, const double(&ea)[4], const double(&eb)[4],
                         double ub0, double vb0) {
        const double xc = X + 0.5;
        double cover = 1;
        for (int e = 0; e < 4; ++e)
            cover *= clamp01(0.5 + ea[e] * xc + eb[e]);
        const int weight = int(opacity * cover * 256 + 0.5);
        if (weight <= 0)
            return;
        const double fu = std::clamp(ua * xc + ub0 - 0.5, double(minX), double(maxX));
        const double fv = std::clamp(va * xc + vb0 - 0.5, double(minY), double(maxY));
        const int ix = int(fu), iy = int(fv);
        const std::uint32_t c =
            sample(reader, ix, iy, std::min(ix + 1, maxX), std::min(iy + 1, maxY),
                   int((fu - ix) * 256), int((fv - iy) * 256));
        line[X] = compose(plain ? c : adjusted(c, adjust), line[X], weight, op);
    };

    // Rows are independent: each writes its own line of the surface.
    const auto drawRow = [&](int Y) {
        const double yc = Y + 0.5;
        // Along this row u = ua X + ub0 and v = va X + vb0, X at pixel centres.
        const double ub0 = ub * yc + uc, vb0 = vb * yc + vc;
        // Distances from the four edges, in surface pixels, as linear functions of X.
        const double ea[4] = {ua * su, -ua * su, va * sv, -va * sv};
        const double eb[4] = {(ub0 - x0) * su, (x1 - ub0) * su, (vb0 - y0) * sv, (y1 - vb0) * sv};
        double lo = clip.left + 0.5, hi = clip.right + 0.5;
        double innerLo = lo, innerHi = hi;
        // Where the row's inner pixels would start on the whole surface: the sample
        // positions step from there, so that neither the clip nor the runs move them.
        double anchorLo = 0.5, anchorHi = std::numeric_limits<double>::infinity();
        for (int e = 0; e < 4; ++e) {
            limitSpan(ea[e], eb[e], -0.5, lo, hi);
            limitSpan(ea[e], eb[e], 0.5, innerLo, innerHi);
            limitSpan(ea[e], eb[e], 0.5, anchorLo, anchorHi);
        }
        if (lo > hi)
            return;
        const int first = int(std::ceil(lo - 0.5)), last = int(std::floor(hi - 0.5));
        // Pixels wholly inside: no coverage to compute.
        int innerFirst = last + 1, innerLast = last;
        if (innerLo <= innerHi) {
            innerFirst = std::max(first, int(std::ceil(innerLo - 0.5)));
            innerLast = std::min(last, int(std::floor(innerHi - 0.5)));
        }
        auto *line = surface.row(Y);
        // Source position in 1/65536 pixels at the anchor; the spans step on from it.
        constexpr double kOne = 65536;
        const int anchor = int(std::clamp(std::ceil(anchorLo - 0.5), 0.0, double(innerFirst)));
        const std::int64_t anchorU = std::llround((ua * (anchor + 0.5) + ub0 - 0.5) * kOne);
        const std::int64_t anchorV = std::llround((va * (anchor + 0.5) + vb0 - 0.5) * kOne);
        const std::int64_t dU = std::llround(ua * kOne), dV = std::llround(va * kOne);
        // Whether the span's positions in 1/65536 pixels stay far inside 64 bits from the
        // anchor on: a picture drawn tiny and far away may put them beyond, and its pixels
        // are then drawn one by one in double precision.
        const auto representable = [&](int from, int to) {
            constexpr double kSafe = 1e13;
            for (const double X : {double(anchor), double(from), double(to)})
                if (!(std::abs(ua * (X + 0.5) + ub0) < kSafe &&
                      std::abs(va * (X + 0.5) + vb0) < kSafe))
                    return false;
            return true;
        };
        // Columns from..to of the row: edge pixels one by one, the inner ones as a span.
        const auto drawPart = [&](int from, int to) {
            int X = from;
            for (; X <= to && X < innerFirst; ++X)
                edgePixel(line, X, ea, eb, ub0, vb0);
            const int spanLast = std::min(to, innerLast);
            if (X <= spanLast && fullWeight > 0 && !representable(X, spanLast)) {
                for (; X <= spanLast; ++X)
                    edgePixel(line, X, ea, eb, ub0, vb0);
            }
            if (X <= spanLast && fullWeight > 0) {
                Span span;
                span.line = line;
                span.first = X;
                span.last = spanLast;
                span.U = anchorU + std::int64_t(X - anchor) * dU;
                span.V = anchorV + std::int64_t(X - anchor) * dV;
                span.dU = dU;
                span.dV = dV;
                span.loU = std::int64_t(minX) << 16, span.hiU = std::int64_t(maxX) << 16;
                span.loV = std::int64_t(minY) << 16, span.hiV = std::int64_t(maxY) << 16;
                span.weight = fullWeight;
                if (constant && op == Compose::Over && fullWeight == 256)
                    std::fill(line + span.first, line + span.last + 1,
                              0xFF000000u | constantColour);
                else if (constant)
                    for (int x = span.first; x <= span.last; ++x)
                        line[x] = compose(constantColour, line[x], fullWeight, op);
                else if (!plain)
                    drawSpanAdjusted(reader, span, maxX, maxY, adjust, op);
                else if (op == Compose::Difference)
                    drawSpan<Compose::Difference>(source, reader, span);
                else
                    drawSpan<Compose::Over>(source, reader, span);
                X = spanLast + 1;
            }
            for (; X <= to; ++X)
                edgePixel(line, X, ea, eb, ub0, vb0);
        };
        if (!runs) {
            drawPart(first, last);
            return;
        }
        // Each thread its own list: rows may be drawn on two at once.
        thread_local std::vector<Run> rowRuns;
        rowRuns.clear();
        runs->runs(Y, first, last + 1, rowRuns);
        for (const Run &run : rowRuns)
            drawPart(std::max(run.begin, first), std::min(run.end - 1, last));
    };
    forEachRowShared(rowFirst, rowLast, std::int64_t(clip.right - clip.left + 1), drawRow);
    return true;
}

} // namespace Raster
