// Shapes other than rectangles as runs of columns, row by row: the affine drawing takes
// one to draw only into a checkerboard's tiles or a disc, and the marks that outline such
// a shape follow the same runs.
#pragma once

#include <cstdint>
#include <vector>

namespace Raster {

// Columns [begin, end) of one row.
struct Run {
    int begin, end;
    bool operator==(const Run &) const = default;
};

class RowRuns {
public:
    virtual ~RowRuns() = default;
    // Appends the parts within [left, right) of row y's runs to `out`, ascending and
    // disjoint.
    virtual void runs(int y, int left, int right, std::vector<Run> &out) const = 0;
};

// Square tiles of `tile` pixels counted from the surface's (0, 0): the tiles whose column
// plus row is odd, or even.
class CheckerRuns final : public RowRuns {
public:
    CheckerRuns(int tile, bool oddTiles) : m_tile(tile > 0 ? tile : 1), m_odd(oddTiles) {}
    void runs(int y, int left, int right, std::vector<Run> &out) const override;

private:
    int m_tile;
    bool m_odd;
};

// The pixels whose centres lie within `radius` of pixel (cx, cy)'s centre:
// (x - cx)^2 + (y - cy)^2 <= radius^2. Any centre, on the surface or off it.
class DiscRuns final : public RowRuns {
public:
    DiscRuns(int cx, int cy, int radius) : m_cx(cx), m_cy(cy), m_radius(radius < 0 ? -1 : radius) {}
    void runs(int y, int left, int right, std::vector<Run> &out) const override;
    // Row y holds the pixels cx - h to cx + h for the h returned; -1 when the row misses the
    // disc.
    std::int64_t halfWidth(std::int64_t y) const;
    int cx() const { return m_cx; }
    int cy() const { return m_cy; }
    int radius() const { return m_radius; }

private:
    int m_cx, m_cy, m_radius;
};

} // namespace Raster
