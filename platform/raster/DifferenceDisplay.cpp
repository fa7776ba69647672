#include "DifferenceDisplay.h"

#include <algorithm>
#include <cmath>

namespace Raster {

namespace {

inline int channelOf(std::uint32_t c, int ch)
{
    return int(c >> (8 * ch) & 0xFF);
}

// round(v / 255) for 0 <= v <= 255 x 255.
inline int div255(int v)
{
    v += 128;
    return (v + (v >> 8)) >> 8;
}

inline int luminance(std::uint32_t c)
{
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

// Picture 2's colour at column x of the middle row: its own, or with suppression the one
// of the pixel and its wholly covered neighbours nearest picture 1's colour c1.
inline std::uint32_t nearestDrawn(const DrawnRows &drawn, int x, int width, std::uint32_t c1)
{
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
            if (c >> 24 != 0xFF)
                continue;
            const int d = largestDistance(c1, c);
            if (d < bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    }
    return best;
}

// The look of picture 1's colour c1 and picture 2's c2, opaque.
inline std::uint32_t look(const DifferenceLookParams &p, std::uint32_t c1, std::uint32_t c2)
{
    int d[3];
    int m = 0;
    for (int ch = 0; ch < 3; ++ch) {
        d[ch] = std::min(255, p.gain * std::abs(channelOf(c1, ch) - channelOf(c2, ch)));
        m = std::max(m, d[ch]);
    }
    const bool shown = m >= p.threshold;
    switch (p.look) {
    case DifferenceLook::Grey:
        return shown ? rgb(d[2], d[1], d[0]) : 0;
    case DifferenceLook::FalseColour: {
        const int l1 = luminance(c1), l2 = luminance(c2);
        if (!shown) {
            const int mean = (l1 + l2 + 1) >> 1;
            return rgb(mean, mean, mean);
        }
        const int t = p.gain * (l1 - l2);
        const int magenta = (std::clamp(l1 + l2 + t, 0, 510) + 1) >> 1;
        const int green = (std::clamp(l1 + l2 - t, 0, 510) + 1) >> 1;
        return rgb(magenta, green, magenta);
    }
    case DifferenceLook::RedOverFaded: {
        const int faded = 255 - (3 * (255 - luminance(c1)) + 5) / 10;
        const int k = shown ? m : 0;
        const int other = div255(faded * (255 - k));
        return rgb(faded + div255((255 - faded) * k), other, other);
    }
    }
    return 0;
}

} // namespace

MatchTable matchTable(const double (&gain)[3], const double (&offset)[3])
{
    MatchTable table;
    for (int ch = 0; ch < 3; ++ch) {
        const bool usable = std::isfinite(gain[ch]) && std::isfinite(offset[ch]);
        for (int v = 0; v < 256; ++v) {
            const double matched = usable ? gain[ch] * v + offset[ch] : v;
            table[ch][v] = std::uint8_t(std::lround(std::clamp(matched, 0.0, 255.0)));
        }
    }
    return table;
}

void drawnRow(const std::uint32_t *premultiplied, const std::uint32_t *coverage,
              const MatchTable &match, std::uint32_t *out, int width)
{
    for (int x = 0; x < width; ++x) {
        const int a = channelOf(coverage[x], 0);
        const std::uint32_t c = premultiplied[x];
        if (a == 0) {
            out[x] = 0;
            continue;
        }
        std::uint32_t v = std::uint32_t(a) << 24;
        for (int ch = 0; ch < 3; ++ch) {
            // Wholly covered, the colour is the drawn one; at the edges it is divided out.
            const int straight =
                a == 255 ? channelOf(c, ch) : std::min(255, (channelOf(c, ch) * 255 + a / 2) / a);
            v |= std::uint32_t(match[ch][straight]) << (8 * ch);
        }
        out[x] = v;
    }
}

void differenceRow(const DifferenceLookParams &params, const std::uint32_t *picture1,
                   const DrawnRows &drawn, std::uint32_t *out, int width)
{
    DifferenceLookParams p = params;
    p.gain = std::clamp(p.gain, 1, 16);
    p.threshold = std::clamp(p.threshold, 0, 255);
    for (int x = 0; x < width; ++x) {
        const std::uint32_t c1 = picture1[x];
        const int a = int(drawn.row[x] >> 24);
        if (a == 0) {
            out[x] = c1;
            continue;
        }
        const std::uint32_t c2 =
            p.suppressSubpixelEdges ? nearestDrawn(drawn, x, width, c1) : drawn.row[x];
        const std::uint32_t shown = look(p, c1, c2);
        if (a == 255) {
            out[x] = 0xFF000000u | shown;
            continue;
        }
        std::uint32_t mixed = 0xFF000000u;
        for (int ch = 0; ch < 3; ++ch)
            mixed |= std::uint32_t(div255(channelOf(c1, ch) * (255 - a) + channelOf(shown, ch) * a))
                     << (8 * ch);
        out[x] = mixed;
    }
}

} // namespace Raster
