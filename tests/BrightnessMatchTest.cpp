// Picture 2's brightness matched to picture 1's: gain and offset per channel recovered on
// fixed-seed random pictures, against a plain reference that fits every pair with full
// sorts, and unmoved by changed parts, clipped highlights and partly covered pixels.
#include "BrightnessMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

namespace {

using BrightnessMatch::ArgbPixels;
using BrightnessMatch::Match;

struct Pictures {
    int width = 0, height = 0;
    std::vector<std::uint32_t> one, two;
    ArgbPixels view1() const { return {one.data(), std::int64_t(width) * 4, width, height}; }
    ArgbPixels view2() const { return {two.data(), std::int64_t(width) * 4, width, height}; }
};

std::uint32_t argb(int a, const std::array<int, 3> &rgb)
{
    const auto c = [](int v) { return std::uint32_t(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(rgb[0]) << 16 | c(rgb[1]) << 8 | c(rgb[2]);
}

struct Case {
    const char *name;
    std::array<double, 3> gain, offset; // picture 1 = gain · picture 2 + offset
    double noise;                       // grey levels, both pictures
    double changed;                     // share of picture 1 replaced by other values
    double covered;                     // share of rows picture 2 covers fully
    int low = 20, high = 230;           // picture 2's values
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Picture 2 random, picture 1 its values through the case's line, both with noise; the
// changed share of picture 1 is a block of unrelated values; rows past the covered share
// are partly covered in picture 2 (alpha 128) and carry nonsense.
Pictures make(const Case &c, std::uint32_t seed)
{
    Pictures p;
    p.width = 400;
    p.height = 300;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(c.low, c.high), any(0, 255);
    std::normal_distribution<double> noise(0, c.noise);
    const int changedRows = int(c.changed * p.height);
    const int coveredRows = int(c.covered * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            std::array<int, 3> two{}, one{};
            for (int k = 0; k < 3; ++k) {
                const int v = value(random);
                two[std::size_t(k)] = int(std::lround(v + noise(random)));
                one[std::size_t(k)] = int(std::lround(c.gain[std::size_t(k)] * v +
                                                      c.offset[std::size_t(k)] + noise(random)));
                if (y < changedRows)
                    one[std::size_t(k)] = any(random);
            }
            const bool full = y < coveredRows;
            if (!full)
                two = {any(random), any(random), any(random)};
            p.one.push_back(argb(255, one));
            p.two.push_back(argb(full ? 255 : 128, two));
        }
    return p;
}

// The plain reference: every fully covered pair, per channel without the clipped ends; a
// line through the sorted values' quantiles 10 % to 90 %; then twice least squares on the
// pairs whose distance from the line lies in the middle 80 %.
Match reference(const Pictures &p)
{
    Match m;
    for (int c = 0; c < 3; ++c) {
        std::vector<double> a, b;
        const int shift = 16 - 8 * c;
        for (std::size_t i = 0; i < p.one.size(); ++i) {
            if ((p.two[i] >> 24) != 255)
                continue;
            const int v1 = int(p.one[i] >> shift) & 0xff, v2 = int(p.two[i] >> shift) & 0xff;
            if (v1 <= 1 || v1 >= 254 || v2 <= 1 || v2 >= 254)
                continue;
            a.push_back(v1);
            b.push_back(v2);
        }
        const auto fit = [](const std::vector<double> &x1, const std::vector<double> &x2) {
            double n = double(x1.size()), s1 = 0, s2 = 0, s22 = 0, s12 = 0;
            for (std::size_t i = 0; i < x1.size(); ++i) {
                s1 += x1[i], s2 += x2[i], s22 += x2[i] * x2[i], s12 += x1[i] * x2[i];
            }
            const double gain = (s12 / n - s1 / n * s2 / n) / (s22 / n - s2 / n * s2 / n);
            return std::array<double, 2>{gain, s1 / n - gain * s2 / n};
        };
        std::vector<double> sa = a, sb = b, qa, qb;
        std::sort(sa.begin(), sa.end());
        std::sort(sb.begin(), sb.end());
        for (int k = 0; k <= 40; ++k) {
            const double q = 0.1 + 0.02 * k;
            qa.push_back(sa[std::size_t(q * double(sa.size() - 1))]);
            qb.push_back(sb[std::size_t(q * double(sb.size() - 1))]);
        }
        std::array<double, 2> line = fit(qa, qb);
        for (int round = 0; round < 2; ++round) {
            std::vector<double> r;
            for (std::size_t i = 0; i < a.size(); ++i)
                r.push_back(a[i] - (line[0] * b[i] + line[1]));
            std::vector<double> sorted = r;
            std::sort(sorted.begin(), sorted.end());
            const double low = sorted[std::size_t(0.1 * double(sorted.size() - 1))];
            const double high = sorted[std::size_t(0.9 * double(sorted.size() - 1))];
            std::vector<double> ka, kb;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (r[i] >= low && r[i] <= high)
                    ka.push_back(a[i]), kb.push_back(b[i]);
            line = fit(ka, kb);
        }
        m.gain[c] = line[0];
        m.offset[c] = line[1];
    }
    m.measured = true;
    return m;
}

class Matching : public ::testing::TestWithParam<Case> {};

TEST_P(Matching, RecoversGainAndOffsetAsTheReferenceDoes)
{
    const Case &c = GetParam();
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const Pictures p = make(c, seed);
        const Match m = BrightnessMatch::match(p.view1(), p.view2());
        ASSERT_TRUE(m.measured) << "seed " << seed;
        EXPECT_EQ(m.overlap, std::int64_t(p.width) * int(c.covered * p.height));
        EXPECT_GT(m.pixels, 0);
        EXPECT_LE(m.pixels, m.overlap);
        const Match r = reference(p);
        for (int k = 0; k < 3; ++k) {
            // Against the truth: the values of picture 2 that occur, mapped.
            double largest = 0, sum = 0, signedSum = 0, refLargest = 0;
            int n = 0;
            for (int v = c.low; v <= c.high; ++v) {
                const double truth = c.gain[std::size_t(k)] * v + c.offset[std::size_t(k)];
                if (truth < 2 || truth > 253)
                    continue;
                const double e = m.apply(k, v) - truth;
                largest = std::max(largest, std::abs(e));
                sum += std::abs(e);
                signedSum += e;
                refLargest = std::max(refLargest, std::abs(m.apply(k, v) - r.apply(k, v)));
                ++n;
            }
            EXPECT_LT(largest, 1.0) << "channel " << k << " seed " << seed;
            EXPECT_LT(sum / n, 0.5) << "channel " << k << " seed " << seed;
            // A bias of one level over the scale shows here.
            EXPECT_LT(std::abs(signedSum / n), 0.5) << "channel " << k << " seed " << seed;
            // Integer values give ties at the trimming's cuts, which either side may keep.
            EXPECT_LT(refLargest, 1.0) << "channel " << k << " seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    BrightnessMatch, Matching,
    ::testing::Values(
        Case{"Same", {1, 1, 1}, {0, 0, 0}, 1.0, 0, 1},
        Case{"Brighter15", {1.15, 1.15, 1.15}, {0, 0, 0}, 2.0, 0, 1, 20, 200},
        Case{"Darker15PerChannel", {0.85, 0.9, 0.95}, {4, -3, 0}, 2.0, 0, 1},
        Case{"ChangedFifth", {1.1, 1.05, 0.92}, {-5, 2, 6}, 2.0, 0.2, 1},
        Case{"HalfCoveredRestNonsense", {0.9, 0.9, 0.9}, {10, 10, 10}, 1.5, 0.05, 0.5},
        // Once pulled the gain: picture 2 brighter with its highlights clipped at 255.
        Case{"ClippedHighlights", {0.87, 0.87, 0.87}, {0, 0, 0}, 1.0, 0, 1, 60, 255},
        Case{"NoNoise", {1.2, 0.8, 1.0}, {-10, 20, 0}, 0.0, 0.1, 1, 30, 200}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(BrightnessMatch, FlatPicture2GivesGainOneAndTheMeanShift)
{
    Pictures p;
    p.width = 100;
    p.height = 100;
    for (int i = 0; i < p.width * p.height; ++i) {
        p.two.push_back(argb(255, {100, 100, 100}));
        p.one.push_back(argb(255, {110, 95, 100 + i % 3 - 1}));
    }
    const Match m = BrightnessMatch::match(p.view1(), p.view2());
    ASSERT_TRUE(m.measured);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(m.gain[k], 1.0);
    EXPECT_NEAR(m.offset[0], 10, 1e-9);
    EXPECT_NEAR(m.offset[1], -5, 1e-9);
    EXPECT_NEAR(m.offset[2], 0, 0.5);
}

// Too little to say anything, or pictures that do not belong together: the identity,
// unmeasured.
TEST(BrightnessMatch, TooLittleOverlapOrOtherSizesGiveTheIdentity)
{
    const Pictures few = make(Case{"", {1.2, 1.2, 1.2}, {5, 5, 5}, 1.0, 0, 4.0 / 300}, 7);
    const Match m = BrightnessMatch::match(few.view1(), few.view2());
    EXPECT_EQ(m.overlap, 1600);
    EXPECT_FALSE(m.measured);
    EXPECT_EQ(m.gain[0], 1.0);
    EXPECT_EQ(m.offset[0], 0.0);

    const Pictures p = make(Case{"", {1.2, 1.2, 1.2}, {5, 5, 5}, 1.0, 0, 1}, 7);
    ArgbPixels narrower = p.view2();
    narrower.width -= 1;
    EXPECT_FALSE(BrightnessMatch::match(p.view1(), narrower).measured);
    EXPECT_FALSE(BrightnessMatch::match(p.view1(), ArgbPixels{}).measured);
}

} // namespace
