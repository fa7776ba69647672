/*
 * Checks pure functions without a window: the zoom that fits a picture into a view, the blink
 * interval in whole milliseconds, and file filters rewritten for Qt.
 */
#include "ViewMath.h"
#include "FileFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewMath, FitZoomTakesTheSmallerRatio)
{
    // Percentages round down: 6000 x 4000 gives min(10.67, 6.83), so 6.
    const struct {
        int viewW, viewH, picW, picH, want;
    } cases[] = {
        {640, 273, 1000, 500, 54},    // min(64, 54)
        {640, 273, 320, 320, 85},     // min(200, 85)
        {640, 320, 1280, 640, 50},    // equal ratios
        {640, 273, 100000, 50000, 0}, // far larger than the view: the control makes it 1
        {640, 273, 1, 1, 27300},      {640, 273, 6000, 4000, 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewMath::fitZoom(c.viewW, c.viewH, c.picW, c.picH), c.want)
            << c.picW << " x " << c.picH;
}

TEST(ViewMath, BlinkIntervalIsTruncatedAndZeroStops)
{
    // Fractions are cut off, negatives become 0, and 1e12 is held at the largest int instead of
    // overflowing.
    const struct {
        long double ms;
        int want;
    } cases[] = {{100, 100}, {99.9L, 99}, {1, 1}, {0.5L, 0}, {0, 0}, {-10, 0}, {1e12L, 2147483647}};
    for (const auto &c : cases)
        EXPECT_EQ(ViewMath::blinkInterval(c.ms), c.want) << double(c.ms);
}

TEST(FileFilter, BarSeparatedPairsBecomeQtFilters)
{
    // The patterns appear once in parentheses, separated by spaces, and ;; joins the pairs.
    EXPECT_EQ(FileFilter::toQtFilter("Alle Bilder (*.jpg;*.png)|*.jpg;*.png|PNG (*.png)|*.png"),
              "Alle Bilder (*.jpg *.png);;PNG (*.png)");
    EXPECT_EQ(FileFilter::toQtFilter("Plain|*.bmp"), "Plain (*.bmp)");
    EXPECT_EQ(FileFilter::toQtFilter(""), "");
}

} // namespace
