// Arithmetic of the main window's view, apart from the widgets.
#pragma once

#include "Numeric.h"

#include <cstdint>

namespace ViewMath {

// The zoom in percent at which a picture fits the view: the smaller of the two ratios
// (the vertical one when they are equal), truncated. The caller's control limits it.
std::int32_t fitZoom(std::int32_t viewWidth, std::int32_t viewHeight, std::int32_t pictureWidth,
                     std::int32_t pictureHeight);

// The blink timer's interval for a value of the interval control: truncated to whole
// milliseconds; 0 when the timer must not run (zero, negative or not a number).
int blinkInterval(Extended milliseconds);

// The global zoom after `notches` notches of the wheel, up positive: each notch up
// multiplies by 1.25 and each down divides by it, rounded to the nearest integer (ties to
// the even one) and changing by at least 1; limited to minZoom..maxZoom.
std::int32_t wheelZoom(std::int32_t zoom, int notches, std::int32_t minZoom = 1,
                       std::int32_t maxZoom = 30000);

// The scroll position that keeps the point of picture 1 under `pointer` (view pixels from
// the view's edge) in place when picture 1's drawn side changes from drawnOld to drawnNew
// pixels. Picture 1 is drawn from -scroll on.
std::int64_t anchoredScroll(std::int64_t scroll, double pointer, std::int64_t drawnOld,
                            std::int64_t drawnNew);

// The range of a scroll bar: the drawn pictures (from `extentLow`, inclusive, to
// `extentHigh`, exclusive, at scroll position 0) with one view's side of room on either
// side. At the smallest position the leftmost drawn pixel lies one view to the right of
// the view's left edge, at the largest the rightmost one view to the left of its right
// edge: the pictures can be pushed just out of sight, and no further, so that the thumb,
// a view long, shows where the view is over them. Without an extent (not finite), the
// pictures count as one pixel at 0.
struct Range {
    std::int32_t minimum, maximum;
    bool operator==(const Range &) const = default;
};
Range scrollRange(double extentLow, double extentHigh, std::int32_t viewSide);

} // namespace ViewMath
