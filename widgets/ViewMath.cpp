#include "ViewMath.h"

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
    const std::int64_t z = zx >= zy ? zy : zx;
    return std::int32_t(z > INT32_MAX ? INT32_MAX : z);
}

int blinkInterval(Extended milliseconds)
{
    if (!(milliseconds >= 1))
        return 0;
    if (milliseconds >= INT_MAX)
        return INT_MAX;
    return int(std::trunc(milliseconds));
}

} // namespace ViewMath
