// The difference displays as their rules state them, pixel by pixel in real numbers: the
// reference the kernel's tests and the renderer's tests check against.
#pragma once

#include "DifferenceDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace DifferenceReference {

using Raster::DifferenceLook;
using Raster::DifferenceLookParams;
using Raster::DrawnRows;

inline int chan(std::uint32_t c, int ch)
{
    return int(c >> (8 * ch) & 0xFF);
}

inline std::uint32_t pixel(int r, int g, int b, int a = 255)
{
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 |
           std::uint32_t(b);
}

inline int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// (77 R + 150 G + 29 B) / 256, rounded.
inline int luminance(std::uint32_t c)
{
    return roundHalfUp((77.0 * chan(c, 2) + 150.0 * chan(c, 1) + 29.0 * chan(c, 0)) / 256);
}

// What a pixel shows for picture 1's c1 and picture 2's c2, as the displays are stated.
inline std::uint32_t referenceLook(const DifferenceLookParams &p, std::uint32_t c1,
                                   std::uint32_t c2)
{
    const int gain = std::clamp(p.gain, 1, 16), threshold = std::clamp(p.threshold, 0, 255);
    double d[3];
    double m = 0;
    for (int ch = 0; ch < 3; ++ch) {
        d[ch] = std::min(255.0, gain * std::fabs(double(chan(c1, ch)) - chan(c2, ch)));
        m = std::max(m, d[ch]);
    }
    const bool shown = m >= threshold;
    const double l1 = luminance(c1), l2 = luminance(c2);
    switch (p.look) {
    case DifferenceLook::Grey:
        return shown ? pixel(int(d[2]), int(d[1]), int(d[0]), 0) : 0;
    case DifferenceLook::FalseColour: {
        if (!shown) {
            const int mean = roundHalfUp((l1 + l2) / 2);
            return pixel(mean, mean, mean, 0);
        }
        const double middle = (l1 + l2) / 2, spread = gain * (l1 - l2) / 2;
        const int magenta = roundHalfUp(std::clamp(middle + spread, 0.0, 255.0));
        const int green = roundHalfUp(std::clamp(middle - spread, 0.0, 255.0));
        return pixel(magenta, green, magenta, 0);
    }
    case DifferenceLook::RedOverFaded: {
        const double faded = 255 - roundHalfUp(0.3 * (255 - l1));
        const double k = shown ? m / 255 : 0;
        return pixel(roundHalfUp(faded + (255 - faded) * k), roundHalfUp(faded * (1 - k)),
                     roundHalfUp(faded * (1 - k)), 0);
    }
    }
    return 0;
}

// Column x of a row of the difference view: picture 1's colour where picture 2 (rows as
// Raster::drawnRow makes them) does not reach, else the look of picture 1's colour and
// picture 2's (with suppression the nearest of its own and its wholly covered neighbours'),
// mixed over picture 1 by the coverage.
inline std::uint32_t referencePixel(const DifferenceLookParams &p, const std::uint32_t *picture1,
                                    const DrawnRows &rows, int x, int width)
{
    const std::uint32_t c1 = picture1[x], own = rows.row[x];
    const int a = int(own >> 24);
    if (a == 0)
        return c1;
    std::uint32_t c2 = own;
    if (p.suppressSubpixelEdges) {
        const auto distance = [c1](std::uint32_t c) {
            int m = 0;
            for (int ch = 0; ch < 3; ++ch)
                m = std::max(m, std::abs(chan(c1, ch) - chan(c, ch)));
            return m;
        };
        int best = distance(own);
        for (const std::uint32_t *row : {rows.above, rows.row, rows.below})
            for (int n = x - 1; row && n <= x + 1; ++n)
                if (n >= 0 && n < width && row[n] >> 24 == 255 && distance(row[n]) < best) {
                    best = distance(row[n]);
                    c2 = row[n];
                }
    }
    const std::uint32_t shown = referenceLook(p, c1, c2);
    std::uint32_t out = 0xFF000000u;
    for (int ch = 0; ch < 3; ++ch)
        out |= std::uint32_t(roundHalfUp((chan(c1, ch) * (255.0 - a) + chan(shown, ch) * a) / 255))
               << (8 * ch);
    return out;
}

} // namespace DifferenceReference
