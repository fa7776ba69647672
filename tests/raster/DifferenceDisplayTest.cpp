// The difference displays against a plain reference written from their stated rules, pixel
// by pixel in real numbers: random rows of every width around the eight-pixel groups, with
// and without the rows above and below, and the cases that once went wrong.
#include "DifferenceDisplay.h"
#include "DifferenceReference.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace Raster;
using RasterTest::Rng;
using RasterTest::uniform;
using namespace DifferenceReference;

// Three rows of picture 2 and one of picture 1 whose colours lie near each other at times,
// so that suppression has choices to make; coverage 0, 255 and in between, in runs.
struct Rows {
    std::vector<std::uint32_t> picture1, above, row, below;

    Rows(Rng &rng, int width)
    {
        for (auto *v : {&picture1, &above, &row, &below})
            v->resize(std::size_t(width));
        int coverage = 255;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t base = pixel(uniform(rng, 0, 255), uniform(rng, 0, 255),
                                             uniform(rng, 0, 255), uniform(rng, 0, 255));
            picture1[std::size_t(x)] = base | 0xFF000000u;
            for (auto *v : {&above, &row, &below}) {
                if (uniform(rng, 0, 5) == 0) {
                    const int pick = uniform(rng, 0, 3);
                    coverage = pick == 0 ? 0 : pick == 1 ? uniform(rng, 1, 254) : 255;
                }
                std::uint32_t c = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const int near = std::clamp(chan(base, ch) + uniform(rng, -20, 20), 0, 255);
                    c |= std::uint32_t(uniform(rng, 0, 2) == 0 ? uniform(rng, 0, 255) : near)
                         << (8 * ch);
                }
                (*v)[std::size_t(x)] = coverage == 0 ? 0 : c | std::uint32_t(coverage) << 24;
            }
        }
    }
};

DifferenceLookParams randomParams(Rng &rng)
{
    DifferenceLookParams p;
    p.look = DifferenceLook(uniform(rng, 0, 2));
    p.gain = uniform(rng, 0, 3) == 0 ? 1 : uniform(rng, -1, 18);
    p.threshold = uniform(rng, 0, 2) == 0 ? 0 : uniform(rng, -10, 270);
    p.suppressSubpixelEdges = uniform(rng, 0, 1) == 1;
    return p;
}

// Every pixel of the kernel's row against the reference; `inPlace` writes over picture 1.
void expectRowMatches(const DifferenceLookParams &p, Rows &rows, bool withAbove, bool withBelow,
                      bool inPlace, const std::string &what)
{
    const int width = int(rows.row.size());
    const DrawnRows drawn{withAbove ? rows.above.data() : nullptr, rows.row.data(),
                          withBelow ? rows.below.data() : nullptr};
    std::vector<std::uint32_t> want(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        want[std::size_t(x)] = referencePixel(p, rows.picture1.data(), drawn, x, width);
    std::vector<std::uint32_t> got(std::size_t(width), 0x12345678u);
    std::vector<std::uint32_t> picture1 = rows.picture1;
    differenceRow(p, picture1.data(), drawn, inPlace ? picture1.data() : got.data(), width);
    if (inPlace)
        got = picture1;
    for (int x = 0; x < width; ++x)
        ASSERT_EQ(got[std::size_t(x)], want[std::size_t(x)])
            << what << ", column " << x << " of " << width << ", look " << int(p.look) << ", gain "
            << p.gain << ", threshold " << p.threshold
            << (p.suppressSubpixelEdges ? ", suppressed" : "") << std::hex << ": picture 1 "
            << rows.picture1[std::size_t(x)] << ", picture 2 " << rows.row[std::size_t(x)];
}

TEST(DifferenceDisplay, RandomRowsMatchTheReference)
{
    Rng rng(2026);
    for (int trial = 0; trial < 3000; ++trial) {
        const int width = uniform(rng, 1, 40);
        Rows rows(rng, width);
        const DifferenceLookParams p = randomParams(rng);
        expectRowMatches(p, rows, uniform(rng, 0, 3) != 0, uniform(rng, 0, 3) != 0,
                         uniform(rng, 0, 1) == 1, "trial " + std::to_string(trial));
        if (HasFatalFailure())
            return;
    }
}

// A row of one pixel repeated, picture 2 one other colour, for the cases below.
struct NamedCase {
    const char *name;
    DifferenceLookParams params;
    std::uint32_t picture1, picture2;
    int width;
};

DifferenceLookParams params(DifferenceLook look, int gain, int threshold, bool suppress = false)
{
    DifferenceLookParams p;
    p.look = look, p.gain = gain, p.threshold = threshold, p.suppressSubpixelEdges = suppress;
    return p;
}

constexpr auto kGrey = DifferenceLook::Grey;
constexpr auto kFalse = DifferenceLook::FalseColour;
constexpr auto kRed = DifferenceLook::RedOverFaded;

// clang-format off
const NamedCase kNamedCases[] = {
    // The coverage byte was once packed into 16-bit lanes with signed saturation: any
    // coverage with red of 128 or more read as a full one.
    {"partial coverage with strong red", params(kGrey, 1, 0), pixel(10, 200, 30), pixel(250, 20, 40, 100), 17},
    // 77 x 255 + 150 x 255 + ... passes 32767: the luminance's lanes must be unsigned.
    {"white against black in false colour", params(kFalse, 1, 0), pixel(255, 255, 255), pixel(0, 0, 0), 16},
    {"false colour at gain 16 clamps both ways", params(kFalse, 16, 0), pixel(200, 180, 170), pixel(120, 110, 100), 16},
    {"gain 16 saturates at 255", params(kGrey, 16, 0), pixel(0, 100, 250), pixel(17, 90, 250), 16},
    {"a difference exactly at the threshold is shown", params(kGrey, 2, 40), pixel(100, 100, 100), pixel(80, 100, 100), 16},
    {"a difference one below the threshold is not", params(kGrey, 2, 41), pixel(100, 100, 100), pixel(80, 100, 100), 16},
    {"threshold 255 shows only saturated differences", params(kRed, 16, 255), pixel(0, 0, 0), pixel(16, 0, 0), 16},
    {"red over black at full strength", params(kRed, 1, 0), pixel(0, 0, 0), pixel(255, 255, 255), 16},
    {"red over faded below the threshold is faded picture 1 alone", params(kRed, 1, 30), pixel(60, 90, 10), pixel(70, 80, 20), 16},
    {"equal pixels in false colour are grey", params(kFalse, 5, 0), pixel(30, 140, 220), pixel(30, 140, 220), 16},
    {"gain out of range counts as the nearest", params(kGrey, 99, -4), pixel(1, 2, 3), pixel(9, 9, 9), 16},
    {"suppression, nine pixels: one group and a tail", params(kGrey, 1, 0, true), pixel(100, 50, 0), pixel(90, 60, 5), 9},
    {"suppression on a row of one pixel", params(kRed, 3, 0, true), pixel(100, 50, 0), pixel(90, 60, 5), 1},
};
// clang-format on

TEST(DifferenceDisplay, NamedCases)
{
    for (const NamedCase &c : kNamedCases) {
        Rng rng(7);
        Rows rows(rng, c.width);
        for (int x = 0; x < c.width; ++x) {
            rows.picture1[std::size_t(x)] = c.picture1;
            rows.row[std::size_t(x)] = c.picture2;
            // Neighbours a level off each way, wholly covered or not.
            rows.above[std::size_t(x)] = c.picture2 ^ 1u;
            rows.below[std::size_t(x)] = (c.picture2 ^ 2u) & 0x80FFFFFFu;
        }
        expectRowMatches(c.params, rows, true, true, false, c.name);
    }
}

// Suppression takes the nearest wholly covered neighbour, keeps the pixel's own value on a
// tie and its own coverage always: spelled out for one pixel in the middle of a long row.
TEST(DifferenceDisplay, SuppressionTakesTheNearestWhollyCoveredNeighbour)
{
    const std::uint32_t one = pixel(100, 100, 100);
    const struct {
        const char *name;
        std::uint32_t own, nearNeighbour, farNeighbour;
        std::uint32_t want; // Grey, gain 1
    } cases[] = {
        {"a nearer neighbour wins", pixel(160, 100, 100), pixel(103, 98, 100), pixel(130, 100, 100),
         pixel(3, 2, 0)},
        {"a tie keeps the pixel's own", pixel(104, 100, 100), pixel(100, 104, 100),
         pixel(100, 100, 104), pixel(4, 0, 0)},
        {"a neighbour not wholly covered is passed over", pixel(150, 100, 100),
         pixel(100, 100, 100, 254), pixel(120, 100, 100), pixel(20, 0, 0)},
        {"the pixel's own coverage mixes the neighbour's colour", pixel(150, 100, 100, 128),
         pixel(110, 100, 100), pixel(140, 100, 100), pixel(55, 50, 50)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 20, x = 9;
        std::vector<std::uint32_t> picture1(width, one), above(width, pixel(200, 0, 0)),
            row(width, pixel(0, 200, 0)), below(width, pixel(0, 0, 200)), out(width);
        row[x] = c.own;
        above[x + 1] = c.nearNeighbour;
        below[x - 1] = c.farNeighbour;
        differenceRow(params(kGrey, 1, 0, true), picture1.data(),
                      {above.data(), row.data(), below.data()}, out.data(), width);
        EXPECT_EQ(out[x], c.want | 0xFF000000u) << std::hex << out[x];
    }
}

TEST(DifferenceDisplay, MatchTableRoundsClampsAndIgnoresNonNumbers)
{
    const double nan = std::nan(""), inf = INFINITY;
    const MatchTable t = matchTable({2, 0.5, nan}, {-10, 0.25, 0});
    EXPECT_EQ(t[0][0], 0);     // -10 clamps to 0
    EXPECT_EQ(t[0][5], 0);     // exactly 0
    EXPECT_EQ(t[0][100], 190); // 2 x 100 - 10
    EXPECT_EQ(t[0][200], 255); // 390 clamps
    EXPECT_EQ(t[1][1], 1);     // 0.75 rounds up
    EXPECT_EQ(t[1][255], 128); // 127.75
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(t[2][std::size_t(v)], v) << "a gain that is no number leaves the channel";
    EXPECT_FALSE(isIdentity(t));
    EXPECT_TRUE(isIdentity(matchTable({1, 1, 1}, {0, 0, 0})));
    EXPECT_TRUE(isIdentity(matchTable({1, 1, 1}, {inf, 0.4, -0.4})));
    EXPECT_FALSE(isIdentity(matchTable({1, 1, 1}, {0, 0.5, 0})));
}

// Picture 2's drawn row: the colour divided by the coverage, rounded, then matched; nothing
// where it does not reach. Runs of each kind, so the groups of four meet every mix.
TEST(DifferenceDisplay, DrawnRowDividesOutTheCoverageAndMatches)
{
    Rng rng(99);
    const MatchTable match = matchTable({1.2, 0.9, 1}, {-3, 7, 0});
    for (int trial = 0; trial < 400; ++trial) {
        const int width = uniform(rng, 1, 37);
        std::vector<std::uint32_t> premultiplied(static_cast<std::size_t>(width)),
            coverage(static_cast<std::size_t>(width));
        int a = 255;
        for (int x = 0; x < width; ++x) {
            if (uniform(rng, 0, 4) == 0) {
                const int pick = uniform(rng, 0, 2);
                a = pick == 0 ? 0 : pick == 1 ? uniform(rng, 1, 254) : 255;
            }
            // As the drawing makes them: each channel c a / 255 at most, rounded down.
            std::uint32_t c = 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch)
                c |= std::uint32_t(uniform(rng, 0, a)) << (8 * ch);
            premultiplied[std::size_t(x)] = c;
            coverage[std::size_t(x)] = 0xFF000000u | std::uint32_t(a) * 0x010101u;
        }
        const bool matched = uniform(rng, 0, 1) == 1;
        std::vector<std::uint32_t> got(std::size_t(width), 0xDEADBEEFu);
        drawnRow(premultiplied.data(), coverage.data(), matched ? &match : nullptr, got.data(),
                 width);
        for (int x = 0; x < width; ++x) {
            const int cov = chan(coverage[std::size_t(x)], 0);
            std::uint32_t want = 0;
            if (cov > 0) {
                want = std::uint32_t(cov) << 24;
                for (int ch = 0; ch < 3; ++ch) {
                    const int straight = std::min(
                        255, roundHalfUp(chan(premultiplied[std::size_t(x)], ch) * 255.0 / cov));
                    want |= std::uint32_t(matched ? match[std::size_t(ch)][std::size_t(straight)]
                                                  : straight)
                            << (8 * ch);
                }
            }
            ASSERT_EQ(got[std::size_t(x)], want)
                << "trial " << trial << ", column " << x << ", coverage " << cov;
        }
    }
}

} // namespace
