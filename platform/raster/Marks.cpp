#include "Marks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Raster {

namespace {

std::uint32_t dash(std::int64_t along)
{
    return (along / kDashLength) % 2 == 0 ? kDashLight : kDashDark;
}

} // namespace

void drawDashedColumn(const Surface &surface, int x)
{
    if (surface.empty() || x < 0 || x >= surface.width)
        return;
    for (int y = 0; y < surface.height; ++y)
        surface.row(y)[x] = dash(y);
}

void drawDashedOutline(const Surface &surface, const DiscRuns &disc)
{
    if (surface.empty() || disc.radius() < 0)
        return;
    const std::int64_t r = disc.radius(), cx = disc.cx(), cy = disc.cy();
    const std::int64_t top = std::max<std::int64_t>(cy - r, 0);
    const std::int64_t bottom = std::min<std::int64_t>(cy + r, surface.height - 1);
    for (std::int64_t y = top; y <= bottom; ++y) {
        // A pixel at distance d from the centre column is on the boundary where it ends
        // its row (d = h) or the row above or below is narrower than d.
        const std::int64_t h = disc.halfWidth(y);
        const std::int64_t inner = std::min(disc.halfWidth(y - 1), disc.halfWidth(y + 1));
        const std::int64_t from = std::min(inner + 1, h);
        std::uint32_t *line = surface.row(y);
        for (std::int64_t d = from; d <= h; ++d)
            for (const std::int64_t x : {cx - d, cx + d}) {
                if (x < 0 || x >= surface.width)
                    continue;
                // Dashes along the arc, measured from the leftmost point.
                const double angle = std::atan2(double(y - cy), double(x - cx)) + std::numbers::pi;
                line[x] = dash(std::int64_t(angle * double(r)));
            }
    }
}

} // namespace Raster
