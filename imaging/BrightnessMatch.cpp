#include "BrightnessMatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace BrightnessMatch {

namespace {

struct Line {
    double gain = 1, offset = 0;
};

bool clipped(int v)
{
    return v <= 1 || v >= 254;
}

// Least squares v1 = gain · v2 + offset over the pairs `keep` accepts; a flat picture 2
// (no spread to take a gain from) keeps gain 1 and takes the mean shift.
template <class Keep>
Line leastSquares(const std::vector<std::uint8_t> &v1, const std::vector<std::uint8_t> &v2,
                  Keep keep)
{
    double n = 0, s1 = 0, s2 = 0, s22 = 0, s12 = 0;
    for (std::size_t i = 0; i < v1.size(); ++i) {
        if (!keep(i))
            continue;
        const double a = v1[i], b = v2[i];
        n += 1;
        s1 += a;
        s2 += b;
        s22 += b * b;
        s12 += a * b;
    }
    if (n < 1)
        return {};
    const double var2 = s22 / n - (s2 / n) * (s2 / n);
    if (var2 < 1.0)
        return {1.0, (s1 - s2) / n};
    const double gain = (s12 / n - (s1 / n) * (s2 / n)) / var2;
    return {gain, s1 / n - gain * s2 / n};
}

// The value below which `p` of a histogram's counts lie.
double quantile(const std::array<std::int64_t, 256> &histogram, std::int64_t total, double p)
{
    const double wanted = p * double(total);
    std::int64_t below = 0;
    for (int v = 0; v < 256; ++v) {
        if (double(below + histogram[v]) >= wanted && histogram[v] > 0)
            return v + (wanted - double(below)) / double(histogram[v]) - 0.5;
        below += histogram[v];
    }
    return 255;
}

// The line through the quantiles of both pictures: changed parts move a few quantiles a
// little, not the line.
Line quantileLine(const std::vector<std::uint8_t> &v1, const std::vector<std::uint8_t> &v2)
{
    std::array<std::int64_t, 256> h1{}, h2{};
    for (std::size_t i = 0; i < v1.size(); ++i) {
        ++h1[v1[i]];
        ++h2[v2[i]];
    }
    const std::int64_t total = std::int64_t(v1.size());
    double n = 0, s1 = 0, s2 = 0, s22 = 0, s12 = 0;
    for (int k = 0; k <= 40; ++k) {
        const double p = 0.1 + 0.02 * k;
        const double a = quantile(h1, total, p), b = quantile(h2, total, p);
        n += 1;
        s1 += a;
        s2 += b;
        s22 += b * b;
        s12 += a * b;
    }
    const double var2 = s22 / n - (s2 / n) * (s2 / n);
    if (var2 < 1.0)
        return {1.0, (s1 - s2) / n};
    const double gain = (s12 / n - (s1 / n) * (s2 / n)) / var2;
    return {gain, s1 / n - gain * s2 / n};
}

// Least squares on the middle kKeptShare of the pairs by their distance from `line`.
Line trimmedFit(const std::vector<std::uint8_t> &v1, const std::vector<std::uint8_t> &v2, Line line)
{
    std::vector<float> residual(v1.size());
    for (std::size_t i = 0; i < v1.size(); ++i)
        residual[i] = float(v1[i] - (line.gain * v2[i] + line.offset));
    std::vector<float> sorted = residual;
    const double cut = (1.0 - kKeptShare) / 2;
    const auto at = [&](double p) {
        const auto k = std::ptrdiff_t(p * double(sorted.size() - 1));
        std::nth_element(sorted.begin(), sorted.begin() + k, sorted.end());
        return sorted[std::size_t(k)];
    };
    const float low = at(cut), high = at(1.0 - cut);
    return leastSquares(v1, v2,
                        [&](std::size_t i) { return residual[i] >= low && residual[i] <= high; });
}

} // namespace

Match match(const ArgbPixels &picture1, const ArgbPixels &aligned2)
{
    Match m;
    if (picture1.empty() || aligned2.empty() || picture1.width != aligned2.width ||
        picture1.height != aligned2.height)
        return m;
    for (int y = 0; y < aligned2.height; ++y) {
        const std::uint32_t *row = aligned2.row(y);
        for (int x = 0; x < aligned2.width; ++x)
            m.overlap += (row[x] >> 24) == 255;
    }
    if (m.overlap < kMinimumPixels)
        return m;
    // A regular grid over the whole picture: its share of the overlap is the overlap's share
    // of every part of it, so the figure holds for the whole overlap.
    const int step =
        std::max(1, int(std::ceil(std::sqrt(double(m.overlap) / double(kSampleTarget)))));
    std::array<std::vector<std::uint8_t>, 3> v1, v2;
    for (int y = step / 2; y < aligned2.height; y += step) {
        const std::uint32_t *row1 = picture1.row(y);
        const std::uint32_t *row2 = aligned2.row(y);
        for (int x = step / 2; x < aligned2.width; x += step) {
            if ((row2[x] >> 24) != 255)
                continue;
            ++m.pixels;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c; // red, green, blue
                const int a = int(row1[x] >> shift) & 0xff, b = int(row2[x] >> shift) & 0xff;
                if (clipped(a) || clipped(b))
                    continue;
                v1[std::size_t(c)].push_back(std::uint8_t(a));
                v2[std::size_t(c)].push_back(std::uint8_t(b));
            }
        }
    }
    for (int c = 0; c < 3; ++c)
        if (std::int64_t(v1[std::size_t(c)].size()) < kMinimumPixels) {
            m.pixels = 0;
            return m;
        }
    for (int c = 0; c < 3; ++c) {
        const auto &a = v1[std::size_t(c)], &b = v2[std::size_t(c)];
        Line line = quantileLine(a, b);
        for (int round = 0; round < 2; ++round)
            line = trimmedFit(a, b, line);
        m.gain[c] = line.gain;
        m.offset[c] = line.offset;
    }
    m.measured = true;
    return m;
}

} // namespace BrightnessMatch
