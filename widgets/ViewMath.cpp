/*
 * Stateless calculations for zoom, blinking and scrolling, each independent of the others. Those
 * that return 32-bit values work in a wider type and narrow at the end.
 */
#include "ViewMath.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ViewMath {

std::int32_t fitZoom(std::int32_t viewWidth, std::int32_t viewHeight, std::int32_t pictureWidth,
                     std::int32_t pictureHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return 100;
    // In 64 bits: a view wider than 21 million pixels would overflow 32.
    const std::int64_t zx = std::int64_t(viewWidth) * 100 / pictureWidth;
    const std::int64_t zy = std::int64_t(viewHeight) * 100 / pictureHeight;
    // A picture of 1000 x 500 in a view of 800 x 600 gives 80 and 120, so 80 fits.
    const std::int64_t z = zx >= zy ? zy : zx;
    return std::int32_t(z > INT32_MAX ? INT32_MAX : z);
}

int blinkInterval(Extended milliseconds)
{
    // Written as a negation so that a value that is not a number gives 0 too.
    if (!(milliseconds >= 1))
        return 0;
    if (milliseconds >= INT_MAX)
        return INT_MAX;
    return int(std::trunc(milliseconds));
}

std::int32_t wheelZoom(std::int32_t zoom, int notches, std::int32_t minZoom, std::int32_t maxZoom)
{
    Extended z = std::clamp(zoom, minZoom, maxZoom);
    for (int i = 0; i < std::abs(notches); ++i) {
        const Extended next = Numeric::roundEven(notches > 0 ? z * 1.25L : z / 1.25L);
        // The step of at least 1 keeps small zooms moving: 1 * 1.25 rounds back to 1, so 2 is
        // taken. From 10, 12.5 rounds to 12.
        z = notches > 0 ? std::max(next, z + 1) : std::min(next, z - 1);
        z = std::clamp<Extended>(z, minZoom, maxZoom);
    }
    return std::int32_t(z);
}

std::int64_t anchoredScroll(std::int64_t scroll, double pointer, std::int64_t drawnOld,
                            std::int64_t drawnNew)
{
    if (drawnOld <= 0)
        return scroll;
    // The pointer's place as a fraction of the drawn side: scroll 100 and pointer 50 on 300 pixels
    // give 0.5; at 600 pixels the new scroll is 300 - 50 = 250.
    const double at = (pointer + double(scroll)) / double(drawnOld);
    return Numeric::roundEven(Extended(at * double(drawnNew) - pointer));
}

Range scrollRange(double extentLow, double extentHigh, std::int32_t viewSide)
{
    const auto fit = [](double v) {
        // Limited while still a double, since converting one outside the 32-bit range is
        // undefined.
        return std::int32_t(std::clamp(v, double(INT32_MIN + 1), double(INT32_MAX - 1)));
    };
    const double low = std::isfinite(extentLow) ? std::floor(extentLow) : 0;
    const double high = std::isfinite(extentHigh) ? std::ceil(extentHigh) : low + 1;
    const double side = std::max(viewSide, 0);
    // Picture at the view's right edge at the smallest position, at its left at the largest.
    const std::int32_t minimum = fit(low - side);
    // An extent of 0 to 1000 with a view side of 200 gives -200 to 1000. The maximum is never
    // below the minimum.
    return {minimum, std::max(minimum, fit(high))};
}

} // namespace ViewMath
