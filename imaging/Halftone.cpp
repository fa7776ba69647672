/*
 * Turns 24-bit BGR rows into 8-bit indices of a fixed 6 x 7 x 6 colour cube, and resizes such rows
 * by area averaging. Scaling first works out, for each target column and row, which source indices
 * it covers and with what weight, then applies the weights across and down. Palette filling and
 * diffusion share the level helpers and one index formula, so the index written for a pixel names
 * the palette entry its error was measured against. No state is kept between calls.
 */
#include "Halftone.h"

#include <algorithm>
#include <cmath>

namespace Halftone {

namespace {

constexpr int kLevelsR = 6;
constexpr int kLevelsG = 7;
constexpr int kLevelsB = 6;

// Spreads the levels evenly over 0..255, rounding to nearest: with 7 levels, level 1 is (255 + 3)
// / 6 = 43. `levels` must be at least 2, or the divisor is zero.
int levelValue(int level, int levels)
{
    return (level * 255 + (levels - 1) / 2) / (levels - 1);
}

// The inverse of levelValue. Diffused error can push a value outside 0..255, so it is clamped
// first to keep the level within 0..levels - 1. With 6 levels, 100 gives (500 + 127) / 255 = 2,
// which stands for 102.
int nearestLevel(int value, int levels)
{
    const int v = std::clamp(value, 0, 255);
    return (v * (levels - 1) + 127) / 255;
}

struct Contribution {
    int first;                  // first source index
    std::vector<float> weights; // for first, first + 1, ...
};

// For each target index, the source indices it covers and their share of it.
std::vector<Contribution> boxWeights(int srcN, int dstN)
{
    std::vector<Contribution> result(static_cast<std::size_t>(dstN));
    const double scale = double(srcN) / dstN;
    for (int i = 0; i < dstN; ++i) {
        const double a = i * scale;
        const double b = (i + 1) * scale;
        int first = int(std::floor(a));
        // A source index that the span only touches at its end is left out: b = 2.0 gives last =
        // 1, while b = 2.5 gives last = 2.
        int last = std::min(srcN - 1, int(std::ceil(b)) - 1);
        first = std::min(first, srcN - 1);
        last = std::max(last, first);
        Contribution &c = result[std::size_t(i)];
        c.first = first;
        double total = 0;
        for (int s = first; s <= last; ++s) {
            const double cover = std::min<double>(b, s + 1) - std::max<double>(a, s);
            c.weights.push_back(float(std::max(0.0, cover)));
            total += std::max(0.0, cover);
        }
        // Normalised so that the weights sum to 1 and brightness is kept. Going from 5 to 2,
        // target 0 spans 0 to 2.5, covers 1, 1 and 0.5, and ends with 0.4, 0.4 and 0.2.
        for (float &w : c.weights)
            w = total > 0 ? float(w / total) : 1.0f / float(c.weights.size());
    }
    return result;
}

} // namespace

void fillPalette(RGBQUAD (&table)[256])
{
    for (auto &e : table)
        e = RGBQUAD{0, 0, 0, 0};
    for (int r = 0; r < kLevelsR; ++r)
        for (int g = 0; g < kLevelsG; ++g)
            for (int b = 0; b < kLevelsB; ++b) {
                // diffuse() computes its indices with the same formula, so the two must change
                // together. The highest index is (5 * 7 + 6) * 6 + 5 = 251.
                RGBQUAD &e = table[(r * kLevelsG + g) * kLevelsB + b];
                e.rgbRed = BYTE(levelValue(r, kLevelsR));
                e.rgbGreen = BYTE(levelValue(g, kLevelsG));
                e.rgbBlue = BYTE(levelValue(b, kLevelsB));
            }
}

std::vector<std::uint8_t> scaleArea(const std::uint8_t *pixels, int w, int h, std::int64_t stride,
                                    int newW, int newH)
{
    const std::vector<Contribution> cols = boxWeights(w, newW);
    const std::vector<Contribution> rows = boxWeights(h, newH);

    // Horizontal pass into floats, one source row at a time; vertical pass accumulates.
    std::vector<float> horizontal(std::size_t(newW) * 3 * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *src = pixels + stride * y;
        float *dst = horizontal.data() + std::size_t(y) * newW * 3;
        for (int x = 0; x < newW; ++x) {
            const Contribution &c = cols[std::size_t(x)];
            float sum[3] = {0, 0, 0};
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                const std::uint8_t *p = src + (c.first + std::int64_t(k)) * 3;
                sum[0] += c.weights[k] * p[0];
                sum[1] += c.weights[k] * p[1];
                sum[2] += c.weights[k] * p[2];
            }
            dst[x * 3] = sum[0];
            dst[x * 3 + 1] = sum[1];
            dst[x * 3 + 2] = sum[2];
        }
    }
    std::vector<std::uint8_t> result(std::size_t(newW) * 3 * std::size_t(newH));
    std::vector<float> acc(std::size_t(newW) * 3);
    for (int y = 0; y < newH; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const Contribution &c = rows[std::size_t(y)];
        for (std::size_t k = 0; k < c.weights.size(); ++k) {
            // `horizontal` has the new width but still the source height, so the row weights index
            // it directly.
            const float *src = horizontal.data() + (c.first + std::size_t(k)) * newW * 3;
            for (std::size_t i = 0; i < acc.size(); ++i)
                acc[i] += c.weights[k] * src[i];
        }
        std::uint8_t *dst = result.data() + std::size_t(y) * newW * 3;
        for (std::size_t i = 0; i < acc.size(); ++i)
            dst[i] = std::uint8_t(std::clamp(std::lround(acc[i]), 0L, 255L));
    }
    return result;
}

void diffuse(const std::uint8_t *bgr, int w, int h, std::uint8_t *out, std::int64_t outStride)
{
    // Floyd-Steinberg, top row first, errors carried in two rows of ints.
    std::vector<int> current(std::size_t(w + 2) * 3), next(std::size_t(w + 2) * 3);
    for (int top = 0; top < h; ++top) {
        // Rows are stored bottom-up, so the visual top row is the last one stored.
        const int stored = h - 1 - top;
        const std::uint8_t *src = bgr + std::size_t(stored) * w * 3;
        std::uint8_t *dst = out + outStride * stored;
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            int want[3];
            for (int c = 0; c < 3; ++c)
                want[c] = src[x * 3 + c] + current[std::size_t(x + 1) * 3 + c] / 16;
            const int b = nearestLevel(want[0], kLevelsB);
            const int g = nearestLevel(want[1], kLevelsG);
            const int r = nearestLevel(want[2], kLevelsR);
            dst[x] = std::uint8_t((r * kLevelsG + g) * kLevelsB + b);
            const int got[3] = {levelValue(b, kLevelsB), levelValue(g, kLevelsG),
                                levelValue(r, kLevelsR)};
            for (int c = 0; c < 3; ++c) {
                const int err = std::clamp(want[c], 0, 255) - got[c];
                // Errors are kept in sixteenths and divided only when read. Pixel x owns slot x +
                // 1; the spare slot at either end takes what falls off the row, so the edges need
                // no test.
                current[std::size_t(x + 2) * 3 + c] += err * 7;
                next[std::size_t(x) * 3 + c] += err * 3;
                next[std::size_t(x + 1) * 3 + c] += err * 5;
                next[std::size_t(x + 2) * 3 + c] += err * 1;
            }
        }
        // `next` becomes the error row of the line below; the used row is cleared at the top of
        // the loop.
        std::swap(current, next);
    }
}

} // namespace Halftone
