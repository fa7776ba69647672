// Picture 2's brightness matched to picture 1's: per channel a gain and an offset that map
// picture 2's values onto picture 1's where both show the same thing. Made to be robust
// against the parts that changed between the two, which must not pull the figures.
#pragma once

#include <cstdint>

namespace BrightnessMatch {

// 32-bit pixels 0xAARRGGBB (as Qt's RGB32 and ARGB32 images hold them), rows top-down,
// `stride` bytes apart. Not owned.
struct ArgbPixels {
    const std::uint32_t *pixels = nullptr;
    std::int64_t stride = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    const std::uint32_t *row(std::int64_t y) const
    {
        return reinterpret_cast<const std::uint32_t *>(
            reinterpret_cast<const std::uint8_t *>(pixels) + y * stride);
    }
};

// Channels in the order red, green, blue.
struct Match {
    double gain[3] = {1, 1, 1};
    double offset[3] = {0, 0, 0};
    // Fully covered pixels of the overlap, and how many of them (a regular sample of the
    // whole overlap) the figures were fitted to.
    std::int64_t overlap = 0;
    std::int64_t pixels = 0;
    // False when the overlap is too small to say anything: gain 1, offset 0.
    bool measured = false;

    // Picture 2's value `v` of `channel` as picture 1 would show it (not limited to 0..255).
    double apply(int channel, double v) const { return gain[channel] * v + offset[channel]; }
};

// Fewer fully covered pixels than this give the identity, unmeasured.
constexpr std::int64_t kMinimumPixels = 2000;
// At most this many pixels are fitted; a larger overlap is sampled on a regular grid.
constexpr std::int64_t kSampleTarget = 1 << 20;
// The share of pairs of values, by their distance from the fit, that the fit keeps: the
// middle ones, so that changed parts on either side do not count.
constexpr double kKeptShare = 0.8;

// Picture 2 aligned into picture 1's frame (alpha its coverage, premultiplied or not: only
// fully covered pixels, alpha 255, count) against picture 1 (alpha ignored), both the same
// size. Per channel: a first line through the two pictures' quantiles from 10 % to 90 %,
// then least squares on the pairs whose distance from the line lies in the middle
// kKeptShare, twice. Pairs at the ends of the scale (0, 1 and 254, 255 in either picture)
// are left out: clipped values follow no line. The identity, unmeasured, when the sizes
// differ or fewer than kMinimumPixels pairs are left.
Match match(const ArgbPixels &picture1, const ArgbPixels &aligned2);

} // namespace BrightnessMatch
