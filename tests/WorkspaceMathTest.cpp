// The arithmetic behind the view's mouse and keys, apart from any window: the wheel's
// zoom steps and anchor, the scroll bars' reach, the pointer's pixel in each picture,
// turning picture 2 about a point, and the undo history.
#include "OverlayGeometry.h"
#include "ParameterHistory.h"
#include "ViewMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

TEST(WheelZoom, StepsByAQuarterRoundedEvenAndAtLeastOne)
{
    const struct {
        int zoom, notches, want;
    } cases[] = {
        {100, 1, 125},     {100, -1, 80}, {125, -1, 100},
        {100, 2, 156},     {2, 1, 3},                // 2.5 rounds to 2: at least one step
        {3, 1, 4},                                   // 3.75
        {6, 1, 8},                                   // 7.5 ties to the even 8
        {10, 1, 12},                                 // 12.5 ties to the even 12
        {1, -1, 1},                                  // the lower limit
        {2, -1, 1},                                  // 1.6 rounds to 2: at least one step down
        {30000, 1, 30000},                           // the upper limit
        {29000, 1, 30000}, {100, 0, 100}, {0, 1, 2}, // a zoom below the limit counts as the limit
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewMath::wheelZoom(c.zoom, c.notches), c.want) << c.zoom << " " << c.notches;
}

TEST(WheelZoom, UpThenDownComesBackForTypicalZooms)
{
    for (int z : {8, 16, 36, 64, 100, 400, 1000})
        EXPECT_NEAR(ViewMath::wheelZoom(ViewMath::wheelZoom(z, 1), -1), z, 1) << z;
}

TEST(WheelZoom, ThePointUnderThePointerStays)
{
    // Picture 1 of 1000 pixels at 50 % (500 drawn) then 62 % (620 drawn); the pointer at
    // view pixel 200 with the bar at 100 sees picture pixel (200 + 100) × 2 = 600.
    const std::int64_t scroll = ViewMath::anchoredScroll(100, 200, 500, 620);
    EXPECT_EQ(scroll, 600 * 620 / 1000 - 200);
    std::mt19937 rng(7);
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t oldSide = 1 + rng() % 20000, newSide = 1 + rng() % 20000;
        const double pointer = rng() % 2000;
        const std::int64_t oldScroll = std::int64_t(rng() % 40000) - 20000;
        const double at = (pointer + double(oldScroll)) / double(oldSide);
        const std::int64_t s = ViewMath::anchoredScroll(oldScroll, pointer, oldSide, newSide);
        // After the change, the same fraction of picture 1 is under the pointer, to the
        // whole pixel the bar can take.
        EXPECT_LE(std::abs(at * double(newSide) - double(s) - pointer), 0.5 + 1e-9);
    }
    EXPECT_EQ(ViewMath::anchoredScroll(40, 10, 0, 100), 40); // nothing drawn: no anchor
}

TEST(ScrollRange, IsThePicturesWithAViewOnEachSide)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double low, high;
        int view;
        ViewMath::Range want;
    } cases[] = {
        {0, 500, 640, {-640, 500}},          // a small picture: just out of sight each way
        {0, 12000, 640, {-640, 12000}},      //
        {0, 12000.2, 640, {-640, 12001}},    // a partly covered pixel counts
        {-15000.5, 300, 640, {-15641, 300}}, // picture 2 far to the left
        {0, 3e12, 640, {-640, INT32_MAX - 1}},
        {-3e12, 0, 640, {INT32_MIN + 1, 0}},
        {nan, nan, 640, {-640, 1}}, // no extent: one pixel at 0
        {10, 20, 0, {10, 20}},      // no view
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewMath::scrollRange(c.low, c.high, c.view), c.want) << c.low << " " << c.high;
}

Overlay::Params someParams(std::mt19937 &rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    Overlay::Params p;
    p.Z = 5 + std::floor(u(rng) * 400);
    p.Z2 = 20 + u(rng) * 300;
    p.S = 30 + u(rng) * 200;
    p.phi = -360 + u(rng) * 720;
    p.XM = std::floor(-500 + u(rng) * 1000);
    p.YM = std::floor(-500 + u(rng) * 1000);
    p.pw1 = 1 + int(u(rng) * 3000);
    p.ph1 = 1 + int(u(rng) * 3000);
    p.pw2 = 1 + int(u(rng) * 3000);
    p.ph2 = 1 + int(u(rng) * 3000);
    p.scrollX = int(-2000 + u(rng) * 4000);
    p.scrollY = int(-2000 + u(rng) * 4000);
    p.viewW = 640;
    p.viewH = 273;
    return p;
}

TEST(PointerReadout, PointsOfPicture2AreTheInverseOfWhereTheyLand)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        const Overlay::Params p = someParams(rng);
        const Overlay::Geometry g = Overlay::compute(p);
        if (g.W2 == 0 || g.H2 == 0)
            continue;
        const double sx = double(rng() % 3000), sy = double(rng() % 3000);
        const Overlay::Point at = Overlay::landing(g, p, sx, sy);
        const auto back = Overlay::pointOfPicture2(g, p, at.x, at.y);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x, sx, 1e-6 * (1 + sx));
        EXPECT_NEAR(back->y, sy, 1e-6 * (1 + sy));
    }
}

TEST(PointerReadout, PointsOfPicture1FollowTheZoomAndScroll)
{
    Overlay::Params p;
    p.Z = 200;
    p.pw1 = 100;
    p.ph1 = 50;
    p.scrollX = -10;
    p.scrollY = 20;
    p.viewW = 640;
    p.viewH = 273;
    const Overlay::Geometry g = Overlay::compute(p);
    const auto at = Overlay::pointOfPicture1(g, p, 10.5, 40.5); // picture 1 drawn from (10, -20)
    ASSERT_TRUE(at);
    EXPECT_DOUBLE_EQ(at->x, 0.25);
    EXPECT_DOUBLE_EQ(at->y, 30.25);
    p.pw1 = 0;
    EXPECT_FALSE(Overlay::pointOfPicture1(Overlay::compute(p), p, 1, 1));
}

TEST(TurnAbout, ThePointUnderThePivotStaysWhereItWas)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 2000; ++i) {
        Overlay::Params p = someParams(rng);
        const Overlay::Geometry g = Overlay::compute(p);
        if (g.W2 == 0 || g.H2 == 0)
            continue;
        const double x = u(rng) * 640, y = u(rng) * 273;
        const auto under = Overlay::pointOfPicture2(g, p, x, y);
        ASSERT_TRUE(under);
        const Extended angle = p.phi + Extended(-180 + u(rng) * 360);
        const Overlay::Shift2 s = Overlay::shiftTurningAbout(g, p, x, y, angle);
        p.phi = angle;
        p.XM = s.XM;
        p.YM = s.YM;
        // Unrounded shifts: the corner moves by whole composite pixels only after
        // rounding, so compare where the point lands against the rounding of the shift.
        const Overlay::Geometry turned = Overlay::compute(p);
        const Overlay::Point now = Overlay::landing(turned, p, under->x, under->y);
        EXPECT_NEAR(now.x, x, 0.5 + 1e-6) << i;
        EXPECT_NEAR(now.y, y, 0.5 + 1e-6) << i;
    }
}

TEST(UndoHistory, StepsAreWhatChangedBetweenCheckpoints)
{
    using State = ParameterHistory::State;
    const State a{100, 50, 100, 0, 0, 0}, b{125, 50, 100, 0, 0, 0}, c{125, 50, 100, 7, 3, 0};
    ParameterHistory h;
    h.reset(a);
    EXPECT_FALSE(h.undo(a)); // nothing done yet
    h.checkpoint(a);         // nothing changed: no step
    EXPECT_FALSE(h.canUndo());
    h.checkpoint(b);
    h.checkpoint(b);
    // A change not yet closed by a checkpoint is closed by undo itself.
    EXPECT_EQ(h.undo(c), b);
    EXPECT_EQ(h.undo(b), a);
    EXPECT_FALSE(h.undo(a));
    EXPECT_EQ(h.redo(a), b);
    EXPECT_EQ(h.redo(b), c);
    EXPECT_FALSE(h.redo(c));
    // A new change after an undo drops what could be redone.
    EXPECT_EQ(h.undo(c), b);
    const State d{125, 20, 100, 0, 0, 0};
    EXPECT_FALSE(h.redo(d));
    EXPECT_EQ(h.undo(d), b);
}

TEST(UndoHistory, KeepsTheNewestStepsWhenFull)
{
    ParameterHistory h;
    h.reset({});
    for (std::size_t i = 1; i <= ParameterHistory::kMaxSteps + 10; ++i)
        h.checkpoint({Extended(i), 0, 0, 0, 0, 0});
    std::size_t undone = 0;
    ParameterHistory::State at{Extended(ParameterHistory::kMaxSteps + 10), 0, 0, 0, 0, 0};
    while (const auto s = h.undo(at)) {
        at = *s;
        ++undone;
    }
    EXPECT_EQ(undone, ParameterHistory::kMaxSteps);
    EXPECT_EQ(at.zoom2, 10); // the oldest ten are forgotten
}

} // namespace
