/*
 * Turns picture 2's drawn pixels into straight colours with coverage in the top byte, then shows
 * how they differ from picture 1, row by row. drawnRow must have made the rows that differenceRow
 * reads, including the neighbouring ones when edge suppression is on. differenceRow clamps the
 * parameters and picks a loop compiled for the look and the suppression setting. That loop takes
 * eight pixels at a time where SSE2 is available and single pixels at the ends, both with the same
 * integer arithmetic. The match table is built separately and applied in drawnRow, so the
 * comparison already sees matched colours.
 */
#include "DifferenceDisplay.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Raster {

namespace {

inline int channelOf(std::uint32_t c, int ch)
{
    return int(c >> (8 * ch) & 0xFF);
}

// round(v / 255) for 0 <= v <= 255 x 255.
inline int div255(int v)
{
    // Adding 128 rounds to nearest and the second term corrects for dividing by 256 instead of
    // 255: 127 gives 0, while 128 becomes 256 and then 257 >> 8 = 1.
    v += 128;
    return (v + (v >> 8)) >> 8;
}

inline int luminance(std::uint32_t c)
{
    // The weights sum to 256, so a grey keeps its level: 255 gives (65280 + 128) >> 8 = 255.
    return (77 * channelOf(c, 2) + 150 * channelOf(c, 1) + 29 * channelOf(c, 0) + 128) >> 8;
}

inline std::uint32_t rgb(int r, int g, int b)
{
    return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

// The largest channel of |a - b|.
inline int largestDistance(std::uint32_t a, std::uint32_t b)
{
    int m = 0;
    for (int ch = 0; ch < 3; ++ch)
        m = std::max(m, std::abs(channelOf(a, ch) - channelOf(b, ch)));
    return m;
}

// Suppression's choice of picture 2's colour at column x of the middle row: of the pixel's
// own and its wholly covered neighbours', the one nearest picture 1's colour c1 (the
// pixel's own, then row by row, on a tie).
inline std::uint32_t nearestDrawn(const DrawnRows &drawn, int x, int width, std::uint32_t c1)
{
    // The pixel's own colour is the starting candidate even when it is only partly covered; the
    // whole-coverage test applies to the neighbours.
    std::uint32_t best = drawn.row[x];
    int bestDistance = largestDistance(c1, best);
    if (bestDistance == 0)
        return best;
    const int from = std::max(x - 1, 0), to = std::min(x + 1, width - 1);
    for (const std::uint32_t *row : {drawn.above, drawn.row, drawn.below}) {
        if (!row)
            continue;
        for (int n = from; n <= to; ++n) {
            const std::uint32_t c = row[n];
            // A partly covered neighbour's colour was recovered by division from a rounded
            // product, so it is not used as a candidate.
            if (c >> 24 != 0xFF)
                continue;
            const int d = largestDistance(c1, c);
            // The strict comparison keeps the earlier candidate on a tie, which the vector path
            // must match.
            if (d < bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    }
    return best;
}

// The look of picture 1's colour c1 and picture 2's c2, as 0x00RRGGBB.
template <DifferenceLook Look>
inline std::uint32_t look(const DifferenceLookParams &p, std::uint32_t c1, std::uint32_t c2)
{
    const int d0 = std::min(255, p.gain * std::abs(channelOf(c1, 0) - channelOf(c2, 0)));
    const int d1 = std::min(255, p.gain * std::abs(channelOf(c1, 1) - channelOf(c2, 1)));
    const int d2 = std::min(255, p.gain * std::abs(channelOf(c1, 2) - channelOf(c2, 2)));
    const int m = std::max(std::max(d0, d1), d2);
    // At threshold 0 this holds for equal colours too, so the looks' "not shown" branches are not
    // taken.
    const bool shown = m >= p.threshold;
    if constexpr (Look == DifferenceLook::Grey) {
        return shown ? rgb(d2, d1, d0) : 0;
    } else if constexpr (Look == DifferenceLook::FalseColour) {
        const int l1 = luminance(c1), l2 = luminance(c2);
        if (!shown) {
            const int mean = (l1 + l2 + 1) >> 1;
            return rgb(mean, mean, mean);
        }
        // With l1 = 100, l2 = 60 and gain 2, t is 80: magenta is (240 + 1) >> 1 = 120 and green
        // (80 + 1) >> 1 = 40. Clamping the doubled values to 510 before halving keeps both within
        // a byte.
        const int t = p.gain * (l1 - l2);
        const int magenta = (std::clamp(l1 + l2 + t, 0, 510) + 1) >> 1;
        const int green = (std::clamp(l1 + l2 - t, 0, 510) + 1) >> 1;
        return rgb(magenta, green, magenta);
    } else {
        // Black fades to 255 - 770 / 10 = 178, and white stays 255.
        const int faded = 255 - (3 * (255 - luminance(c1)) + 5) / 10;
        const int k = shown ? m : 0;
        // At k = 255 the green and blue become 0 and the red 255, pure red whatever the faded
        // grey; at k = 0 all three equal the faded grey.
        const int other = div255(faded * (255 - k));
        return rgb(faded + div255((255 - faded) * k), other, other);
    }
}

#ifdef __SSE2__
// Eight pixels at a time, each channel a plane of 16-bit lanes: the same integer
// arithmetic as the pixel-by-pixel path, so both give the same levels.
struct Planes {
    __m128i b, g, r, a;
};

inline Planes load8(const std::uint32_t *p)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4));
    const __m128i byte = _mm_set1_epi32(0xFF);
    const auto plane = [&](int shift) {
        // The signed pack cannot saturate here, since the mask has left each lane within 0 to 255.
        // Pixels 0 to 3 land in the low lanes and 4 to 7 in the high ones, the order store8 relies
        // on.
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, shift), byte),
                               _mm_and_si128(_mm_srli_epi32(hi, shift), byte));
    };
    return {plane(0), plane(8), plane(16), plane(24)};
}

inline void store8(std::uint32_t *p, __m128i b, __m128i g, __m128i r)
{
    // Blue and green share one 16-bit lane, red and a full alpha the other; interleaving them
    // gives 0xFFRRGGBB pixels. Each plane must already be within 0 to 255, or it would spill into
    // its neighbour's byte.
    const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    const __m128i ra = _mm_or_si128(r, _mm_set1_epi16(short(0xFF00)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 4), _mm_unpackhi_epi16(bg, ra));
}

inline __m128i absDiff(__m128i a, __m128i b)
{
    return _mm_sub_epi16(_mm_max_epi16(a, b), _mm_min_epi16(a, b));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// round(v / 255) for 0 <= v <= 255 x 255, lanes taken as unsigned.
inline __m128i div255x8(__m128i v)
{
    // The largest input, 65025, grows to 65153 and then 65407, still below 65536. The shifts must
    // be logical, because such values have the lane's sign bit set.
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

inline __m128i luminance8(const Planes &c)
{
    // The sum peaks at 65280 + 128 = 65408, so the lanes hold it as unsigned values, and the shift
    // below must not carry a sign.
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c.r, _mm_set1_epi16(77)),
                                    _mm_mullo_epi16(c.g, _mm_set1_epi16(150))),
                      _mm_add_epi16(_mm_mullo_epi16(c.b, _mm_set1_epi16(29)), _mm_set1_epi16(128)));
    return _mm_srli_epi16(sum, 8);
}

inline __m128i largestDistance8(const Planes &x, const Planes &y)
{
    return _mm_max_epi16(_mm_max_epi16(absDiff(x.b, y.b), absDiff(x.g, y.g)), absDiff(x.r, y.r));
}

template <DifferenceLook Look, bool Suppress>
void differenceEight(const DifferenceLookParams &p, const std::uint32_t *picture1,
                     const DrawnRows &drawn, std::uint32_t *out, int x)
{
    const Planes c1 = load8(picture1 + x);
    Planes c2 = load8(drawn.row + x);
    const __m128i a = c2.a;
    const __m128i v255 = _mm_set1_epi16(255);
    if constexpr (Suppress) {
        __m128i best = largestDistance8(c1, c2);
        for (const std::uint32_t *row : {drawn.above, drawn.row, drawn.below}) {
            if (!row)
                continue;
            for (int dx = -1; dx <= 1; ++dx) {
                // Each lane receives the neighbour dx columns away from its own pixel. Over the
                // three steps this reads columns x - 1 to x + 8, so the caller must keep a column
                // free on both sides.
                const Planes n = load8(row + x + dx);
                const __m128i whole = _mm_cmpeq_epi16(n.a, v255);
                // A neighbour that is not wholly covered gets a distance beyond any real one (at
                // most 255), so it cannot be chosen.
                const __m128i d = select(whole, largestDistance8(c1, n), _mm_set1_epi16(0x7FFF));
                // Strictly nearer, as in nearestDrawn. When the loop comes to the pixel's own
                // column, its distance is at best equal to the one held, so the choice stands.
                const __m128i nearer = _mm_cmplt_epi16(d, best);
                best = _mm_min_epi16(best, d);
                c2.b = select(nearer, n.b, c2.b);
                c2.g = select(nearer, n.g, c2.g);
                c2.r = select(nearer, n.r, c2.r);
            }
        }
    }
    const __m128i gain = _mm_set1_epi16(short(p.gain));
    // With gain at most 16 a product is at most 4080, which fits a signed lane, so the signed
    // minimum saturates properly at 255.
    const __m128i db = _mm_min_epi16(_mm_mullo_epi16(absDiff(c1.b, c2.b), gain), v255);
    const __m128i dg = _mm_min_epi16(_mm_mullo_epi16(absDiff(c1.g, c2.g), gain), v255);
    const __m128i dr = _mm_min_epi16(_mm_mullo_epi16(absDiff(c1.r, c2.r), gain), v255);
    const __m128i m = _mm_max_epi16(_mm_max_epi16(db, dg), dr);
    // SSE2 has no greater-or-equal for these lanes, so m >= threshold is tested as m > threshold -
    // 1; at threshold 0 that is m > -1, true in all lanes.
    const __m128i shown = _mm_cmpgt_epi16(m, _mm_set1_epi16(short(p.threshold - 1)));
    __m128i lb, lg, lr;
    if constexpr (Look == DifferenceLook::Grey) {
        lb = _mm_and_si128(shown, db);
        lg = _mm_and_si128(shown, dg);
        lr = _mm_and_si128(shown, dr);
    } else if constexpr (Look == DifferenceLook::FalseColour) {
        const __m128i l1 = luminance8(c1), l2 = luminance8(c2);
        const __m128i sum = _mm_add_epi16(l1, l2);
        // t lies within -4080 to 4080 and sum within 0 to 510, so neither sum + t nor sum - t
        // leaves the signed range before it is clamped.
        const __m128i t = _mm_mullo_epi16(_mm_sub_epi16(l1, l2), gain);
        const __m128i zero = _mm_setzero_si128(), v510 = _mm_set1_epi16(510);
        const __m128i one = _mm_set1_epi16(1);
        const auto half = [&](__m128i v) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_min_epi16(_mm_max_epi16(v, zero), v510), one),
                                  1);
        };
        const __m128i mean = _mm_srli_epi16(_mm_add_epi16(sum, one), 1);
        lb = lr = select(shown, half(_mm_add_epi16(sum, t)), mean);
        lg = select(shown, half(_mm_sub_epi16(sum, t)), mean);
    } else {
        // (3 (255 - L1) + 5) / 10 as (x 6554) >> 16, exact for x up to 770.
        const __m128i x10 =
            _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(v255, luminance8(c1)), _mm_set1_epi16(3)),
                          _mm_set1_epi16(5));
        const __m128i faded = _mm_sub_epi16(v255, _mm_mulhi_epu16(x10, _mm_set1_epi16(6554)));
        const __m128i k = _mm_and_si128(shown, m);
        lb = lg = div255x8(_mm_mullo_epi16(faded, _mm_sub_epi16(v255, k)));
        lr = _mm_add_epi16(faded, div255x8(_mm_mullo_epi16(_mm_sub_epi16(v255, faded), k)));
    }
    // Mixed over picture 1 by the coverage: exact at 255 and at 0.
    const __m128i rest = _mm_sub_epi16(v255, a);
    // The weights rest and a add up to 255, so the sum stays within 255 x 255, as div255x8
    // requires. Pixels that picture 2 does not reach need no branch: their look is computed but
    // has weight 0.
    const auto mix = [&](__m128i one, __m128i shownChannel) {
        return div255x8(
            _mm_add_epi16(_mm_mullo_epi16(one, rest), _mm_mullo_epi16(shownChannel, a)));
    };
    store8(out + x, mix(c1.b, lb), mix(c1.g, lg), mix(c1.r, lr));
}
#endif

// Columns [from, to) of the row, one pixel at a time.
template <DifferenceLook Look, bool Suppress>
void pixelByPixel(const DifferenceLookParams &p, const std::uint32_t *picture1,
                  const DrawnRows &drawn, std::uint32_t *out, int from, int to, int width)
{
    for (int x = from; x < to; ++x) {
        const std::uint32_t c1 = picture1[x];
        const std::uint32_t own = drawn.row[x];
        const std::uint32_t a = own >> 24;
        // Coverage of the pixel itself decides, even under suppression: a covered neighbour does
        // not bring picture 2 into a pixel it does not reach.
        if (a == 0) {
            out[x] = c1;
            continue;
        }
        const std::uint32_t c2 = Suppress ? nearestDrawn(drawn, x, width, c1) : own;
        const std::uint32_t shown = look<Look>(p, c1, c2);
        if (a == 255) {
            out[x] = 0xFF000000u | shown;
            continue;
        }
        std::uint32_t mixed = 0xFF000000u;
        // For example, picture 1's level 100 and the look's 200 at a = 51 give (100 x 204 + 200 x
        // 51) / 255 = 120.
        for (int ch = 0; ch < 3; ++ch)
            mixed |= std::uint32_t(
                         div255(channelOf(c1, ch) * int(255 - a) + channelOf(shown, ch) * int(a)))
                     << (8 * ch);
        out[x] = mixed;
    }
}

// Writing over picture1 works because a pixel of it is read only at its own column, before that
// column is stored. The drawn rows must stay apart from out: suppression reads their earlier
// columns again after those have been written.
template <DifferenceLook Look, bool Suppress>
void differenceLoop(const DifferenceLookParams &p, const std::uint32_t *picture1,
                    const DrawnRows &drawn, std::uint32_t *out, int width)
{
#ifdef __SSE2__
    // With suppression the eight pixels' neighbours must lie in the row too.
    const int margin = Suppress ? 1 : 0;
    // Under suppression column 0 goes to the single-pixel path, which clamps its neighbours to the
    // row. With width 20, the blocks start at 1 and 9, and columns 17 to 19 are left for the last
    // call. The minimum covers a width of 0.
    int x = std::min(margin, width);
    pixelByPixel<Look, Suppress>(p, picture1, drawn, out, 0, x, width);
    for (; x + 8 + margin <= width; x += 8)
        differenceEight<Look, Suppress>(p, picture1, drawn, out, x);
    pixelByPixel<Look, Suppress>(p, picture1, drawn, out, x, width, width);
#else
    pixelByPixel<Look, Suppress>(p, picture1, drawn, out, 0, width, width);
#endif
}

template <DifferenceLook Look>
void differenceLoop(const DifferenceLookParams &p, const std::uint32_t *picture1,
                    const DrawnRows &drawn, std::uint32_t *out, int width)
{
    // Turns the run-time flag into a template argument, so the inner loops carry no test for it.
    if (p.suppressSubpixelEdges)
        differenceLoop<Look, true>(p, picture1, drawn, out, width);
    else
        differenceLoop<Look, false>(p, picture1, drawn, out, width);
}

} // namespace

MatchTable matchTable(const double (&gain)[3], const double (&offset)[3])
{
    MatchTable table;
    for (int ch = 0; ch < 3; ++ch) {
        const bool usable = std::isfinite(gain[ch]) && std::isfinite(offset[ch]);
        for (int v = 0; v < 256; ++v) {
            // Clamped before rounding, so the value always fits a byte: with gain 1.5 and offset
            // -20, level 10 gives -5 and so 0, 100 gives 130, and 200 gives 280 and so 255.
            const double matched = usable ? gain[ch] * v + offset[ch] : v;
            table[ch][v] = std::uint8_t(std::lround(std::clamp(matched, 0.0, 255.0)));
        }
    }
    return table;
}

bool isIdentity(const MatchTable &table)
{
    for (const auto &channel : table)
        for (int v = 0; v < 256; ++v)
            if (channel[std::size_t(v)] != v)
                return false;
    return true;
}

void drawnRow(const std::uint32_t *premultiplied, const std::uint32_t *coverage,
              const MatchTable *match, std::uint32_t *out, int width)
{
    for (int x = 0; x < width;) {
#ifdef __SSE2__
        // Four pixels at once where none is reached, or, unmatched, all are wholly covered.
        if (x + 4 <= width) {
            const __m128i byte = _mm_set1_epi32(0xFF);
            const __m128i a = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(coverage + x)), byte);
            // The mask has one bit per byte, so 0xFFFF means that all four pixels passed.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_setzero_si128());
                x += 4;
                continue;
            }
            // With a match table the colours need a lookup per channel, so those pixels take the
            // path below.
            if (!match && _mm_movemask_epi8(_mm_cmpeq_epi32(a, byte)) == 0xFFFF) {
                const __m128i c =
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(premultiplied + x));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                                 _mm_or_si128(c, _mm_set1_epi32(int(0xFF000000u))));
                x += 4;
                continue;
            }
        }
#endif
        const int a = channelOf(coverage[x], 0);
        // Read before out[x] is stored, which lets out be the premultiplied row itself.
        const std::uint32_t c = premultiplied[x];
        std::uint32_t v = std::uint32_t(a) << 24;
        // Zero coverage leaves v at 0 and avoids dividing by it.
        if (a != 0)
            for (int ch = 0; ch < 3; ++ch) {
                // Wholly covered, the colour is the drawn one; at the edges it is divided out.
                const int straight = a == 255 ? channelOf(c, ch)
                                              : std::min(255, (channelOf(c, ch) * 255 + a / 2) / a);
                v |= std::uint32_t(match ? (*match)[ch][straight] : straight) << (8 * ch);
            }
        out[x++] = v;
    }
}

void differenceRow(const DifferenceLookParams &params, const std::uint32_t *picture1,
                   const DrawnRows &drawn, std::uint32_t *out, int width)
{
    DifferenceLookParams p = params;
    // These bounds also keep the vector path's products and threshold within signed 16-bit lanes.
    p.gain = std::clamp(p.gain, 1, 16);
    p.threshold = std::clamp(p.threshold, 0, 255);
    switch (p.look) {
    case DifferenceLook::Grey:
        differenceLoop<DifferenceLook::Grey>(p, picture1, drawn, out, width);
        break;
    case DifferenceLook::FalseColour:
        differenceLoop<DifferenceLook::FalseColour>(p, picture1, drawn, out, width);
        break;
    case DifferenceLook::RedOverFaded:
        differenceLoop<DifferenceLook::RedOverFaded>(p, picture1, drawn, out, width);
        break;
    }
}

} // namespace Raster
