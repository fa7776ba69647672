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

} // namespace ViewMath
