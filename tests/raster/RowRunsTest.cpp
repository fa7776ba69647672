// Checkerboard and disc runs against their rules pixel by pixel, and the marks drawn on
// their boundaries.
#include "RowRuns.h"
#include "Marks.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

namespace {

using namespace RasterTest;

// Whether column x lies in one of the runs; fails the test when the runs are not
// ascending, disjoint, non-empty and within [left, right).
::testing::AssertionResult wellFormed(const std::vector<Raster::Run> &runs, int left, int right)
{
    // Starting from `left` holds the first run to the range's start. A run may begin exactly where
    // the last one ended, so [0, 3) and [3, 5) pass, while [0, 3) and [2, 5) fail.
    int previous = left;
    for (const Raster::Run &r : runs) {
        if (r.begin < previous || r.begin >= r.end || r.end > right)
            return ::testing::AssertionFailure() << "run [" << r.begin << ", " << r.end
                                                 << ") within [" << left << ", " << right << ")";
        previous = r.end;
    }
    return ::testing::AssertionSuccess();
}

bool covered(const std::vector<Raster::Run> &runs, int x)
{
    for (const Raster::Run &r : runs)
        if (x >= r.begin && x < r.end)
            return true;
    return false;
}

TEST(RowRuns, CheckerTilesFollowTheirParity)
{
    Rng rng(41);
    for (int trial = 0; trial < 2000; ++trial) {
        const int tile = uniform(rng, 1, 40);
        const bool odd = uniform(rng, 0, 1) == 1;
        const int y = uniform(rng, 0, 300);
        // `right` may lie up to 5 below `left`. For such an empty range no run can pass
        // wellFormed(), so the list has to stay empty.
        const int left = uniform(rng, -10, 200), right = left + uniform(rng, -5, 200);
        const Raster::CheckerRuns checker(tile, odd);
        std::vector<Raster::Run> runs;
        checker.runs(y, left, right, runs);
        ASSERT_TRUE(wellFormed(runs, left, right)) << "trial " << trial;
        // Columns below 0 are left out of the parity rule because integer division rounds towards
        // zero: with tile 8, both -3 / 8 and 3 / 8 give 0. For them only wellFormed() applies.
        // With tile 8, x 17 and y 9 the sum is 2 + 1 = 3, so the pixel is covered only when `odd`
        // is set.
        for (int x = std::max(left, 0); x < right; ++x)
            ASSERT_EQ(covered(runs, x), (x / tile + y / tile) % 2 == (odd ? 1 : 0))
                << "trial " << trial << ", tile " << tile << ", x " << x << ", y " << y;
    }
}

TEST(RowRuns, DiscHoldsThePixelsWithinTheRadius)
{
    struct Case {
        const char *name;
        int cx, cy, radius;
    };
    // clang-format off
    const Case cases[] = {
        {"radius 0: the centre pixel alone", 10, 10, 0},
        {"radius 1: a plus sign", 10, 10, 1},
        {"the lens's radius", 50, 40, 100},
        {"centre off the left edge", -30, 20, 45},
        {"centre at the limits of int", INT_MAX, INT_MIN, 100},
        {"a negative radius: nothing", 10, 10, -3},
    };
    // clang-format on
    for (const Case &c : cases) {
        const Raster::DiscRuns disc(c.cx, c.cy, c.radius);
        // Counted in 64 bits, since 120 rows above a centre at INT_MIN fit no int. The largest
        // radius is 100, so the rows beyond the disc, where no run may appear, are tested too.
        for (std::int64_t y = std::int64_t(c.cy) - 120; y <= std::int64_t(c.cy) + 120; ++y) {
            if (y < INT_MIN || y > INT_MAX)
                continue;
            // 130LL widens the sum before it is clamped. For the centre at INT_MAX the window is
            // [INT_MAX - 130, INT_MAX), and as `right` is exclusive, the centre's own column is
            // not looked at.
            const int left = int(std::max<std::int64_t>(c.cx - 130LL, INT_MIN));
            const int right = int(std::min<std::int64_t>(c.cx + 130LL, INT_MAX));
            std::vector<Raster::Run> runs;
            disc.runs(int(y), left, right, runs);
            ASSERT_TRUE(wellFormed(runs, left, right)) << c.name;
            for (std::int64_t x = left; x < right; ++x) {
                const std::int64_t dx = x - c.cx, dy = y - c.cy;
                // The sign needs its own test, because squaring loses it: radius -3 would
                // otherwise expect the disc of radius 3. For radius 1 the offset (1, 0) gives 1 <=
                // 1 and is inside, (1, 1) gives 2 and is not, which leaves the plus sign.
                const bool inside =
                    c.radius >= 0 && dx * dx + dy * dy <= std::int64_t(c.radius) * c.radius;
                ASSERT_EQ(covered(runs, int(x)), inside) << c.name << " at " << x << ", " << y;
            }
        }
    }
}

// What the marks must change: the column's or the boundary's pixels, nothing else, each
// black or white, both colours along the way.
void expectMarks(const TestSurface &before, const TestSurface &after,
                 const std::set<std::pair<int, int>> &marked, const std::string &what)
{
    // An ASSERT in this helper leaves the helper only, so the calling test goes on with its next
    // case.
    std::set<std::uint32_t> colours;
    for (int y = 0; y < after.view.height; ++y)
        for (int x = 0; x < after.view.width + after.pad; ++x) {
            const std::uint32_t got =
                after.memory[std::size_t(y * (after.view.width + after.pad) + x)];
            const std::uint32_t was =
                before.memory[std::size_t(y * (before.view.width + before.pad) + x)];
            if (marked.count({x, y})) {
                ASSERT_TRUE(got == Raster::kDashDark || got == Raster::kDashLight)
                    << what << ": " << hex(got) << " at " << x << ", " << y;
                colours.insert(got);
            } else {
                ASSERT_EQ(got, was) << what << ": changed at " << x << ", " << y;
            }
        }
    // Fewer marked pixels may all fall within one dash, as the single pixel of radius 0 does, so
    // both colours are asked for only from two dash lengths on.
    if (marked.size() >= 2 * Raster::kDashLength) {
        EXPECT_EQ(colours.size(), 2u) << what << ": one colour only";
    }
}

TEST(Marks, DashedColumnCoversTheColumnAlone)
{
    Rng rng(42);
    for (const int x : {-1, 0, 7, 15, 16, INT_MAX}) {
        TestSurface s(rng, 16, 23);
        const TestSurface before = s;
        Raster::drawDashedColumn(s.view, x);
        std::set<std::pair<int, int>> marked;
        // For a column off the surface the condition fails at once and the set stays empty, so
        // expectMarks() then demands an untouched surface.
        for (int y = 0; x >= 0 && x < 16 && y < 23; ++y)
            marked.insert({x, y});
        expectMarks(before, s, marked, "column " + std::to_string(x));
    }
}

TEST(Marks, DiscOutlineIsItsBoundaryClippedToTheSurface)
{
    struct Case {
        const char *name;
        int cx, cy, radius;
    };
    // clang-format off
    const Case cases[] = {
        {"inside the surface", 30, 25, 20},
        {"at the top-left corner", 0, 0, 20},
        {"past the bottom-right corner", 75, 60, 30},
        {"larger than the surface", 30, 25, 100},
        {"off the surface", -200, 20, 100},
        {"radius 0", 5, 5, 0},
    };
    // clang-format on
    Rng rng(43);
    for (const Case &c : cases) {
        TestSurface s(rng, 61, 47);
        const TestSurface before = s;
        const Raster::DiscRuns disc(c.cx, c.cy, c.radius);
        Raster::drawDashedOutline(s.view, disc);
        // Inside, with a neighbour left, right, above or below outside.
        const auto inside = [&](std::int64_t x, std::int64_t y) {
            // Neighbours are judged by the circle alone, even at column -1 or 61, so the surface's
            // edge never counts as boundary. With radius 100 about (30, 25) the corner (0, 0)
            // gives 900 + 625 = 1525, far below 10000: the disc holds the whole surface and
            // nothing is marked.
            return (x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy) <=
                   std::int64_t(c.radius) * c.radius;
        };
        std::set<std::pair<int, int>> marked;
        for (int y = 0; y < 47; ++y)
            for (int x = 0; x < 61; ++x)
                if (inside(x, y) && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) ||
                                     !inside(x, y + 1)))
                    marked.insert({x, y});
        expectMarks(before, s, marked, c.name);
    }
}

} // namespace
