#include "RowRuns.h"

#include <algorithm>
#include <cmath>

namespace Raster {

void CheckerRuns::runs(int y, int left, int right, std::vector<Run> &out) const
{
    if (left >= right || y < 0)
        return;
    left = std::max(left, 0);
    const int tileRow = y / m_tile;
    // The first tile column at or after `left` whose parity with the row is the one drawn.
    int column = left / m_tile;
    if (((column + tileRow) % 2 == 1) != m_odd)
        ++column;
    for (std::int64_t x = std::int64_t(column) * m_tile; x < right; x += 2 * std::int64_t(m_tile))
        out.push_back(
            {int(std::max<std::int64_t>(x, left)), int(std::min<std::int64_t>(x + m_tile, right))});
}

std::int64_t DiscRuns::halfWidth(std::int64_t y) const
{
    const std::int64_t dy = y - m_cy, r = m_radius;
    if (r < 0 || dy < -r || dy > r)
        return -1;
    // The largest h with h^2 <= r^2 - dy^2, the square root corrected to exact integers.
    const std::int64_t rest = r * r - dy * dy;
    auto h = std::int64_t(std::sqrt(double(rest)));
    while (h * h > rest)
        --h;
    while ((h + 1) * (h + 1) <= rest)
        ++h;
    return h;
}

void DiscRuns::runs(int y, int left, int right, std::vector<Run> &out) const
{
    const std::int64_t h = halfWidth(y);
    if (h < 0)
        return;
    const std::int64_t begin = std::max<std::int64_t>(m_cx - h, left);
    const std::int64_t end = std::min<std::int64_t>(m_cx + h + 1, right);
    if (begin < end)
        out.push_back({int(begin), int(end)});
}

} // namespace Raster
