#include "OverlayGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Overlay {

std::int64_t Round(Extended v)
{
    return Numeric::roundEven(v);
}

std::int64_t Trunc(Extended v)
{
    return Numeric::truncate(v);
}

void place(Params &p, const Placement &placement)
{
    p.Z2 = placement.zoom2;
    p.S = placement.compression;
    p.phi = placement.angle;
    p.XM = placement.xMove;
    p.YM = placement.yMove;
    p.mirrorX = placement.mirrorX;
    p.mirrorY = placement.mirrorY;
}

Params fullSize(std::int32_t pw1, std::int32_t ph1, std::int32_t pw2, std::int32_t ph2,
                const Placement &placement)
{
    Params p;
    p.Z = 100;
    p.T = 0;
    p.pw1 = pw1;
    p.ph1 = ph1;
    p.pw2 = pw2;
    p.ph2 = ph2;
    p.exportMode = true;
    place(p, placement);
    return p;
}

namespace {

// A value with at most `decimals` decimals, as a field of that precision holds it; the
// long double of a held value lies within a hair of its decimal.
bool hasAtMost(Extended v, int decimals)
{
    const Extended scaled = v * std::pow(Extended(10), decimals);
    if (!std::isfinite(scaled))
        return true; // beyond any fraction: drawn as the whole-pixel arithmetic saturates it
    return std::abs(scaled - std::nearbyint(scaled)) <=
           1e-9L * std::max<Extended>(1, std::abs(scaled));
}

// Exact sizes and places as doubles, kept within the range the 64-bit ones saturate at.
double bounded(Extended v)
{
    constexpr Extended kLimit = 9.2e18L;
    if (std::isnan(v))
        return 0;
    return double(std::clamp(v, -kLimit, kLimit));
}

// a + b, held at the limits of 64 bits: a shift typed far beyond any picture saturates
// where the arithmetic would overflow.
std::int64_t plus(std::int64_t a, std::int64_t b)
{
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

} // namespace

bool placedExactly(const Params &p)
{
    return !(hasAtMost(p.XM, 0) && hasAtMost(p.YM, 0) && hasAtMost(p.Z2, 2) && hasAtMost(p.S, 2) &&
             hasAtMost(p.phi, 2));
}

Geometry compute(const Params &p)
{
    Geometry g{};
    const Extended Z = p.Z;
    g.W1 = Round(Z * p.pw1 / 100);
    g.H1 = Round(Z * p.ph1 / 100);
    g.W2 = Round(p.Z2 * (Z * p.pw2 / 100) / 100);
    g.H2 = Round(p.S * (p.Z2 * (Z * p.ph2 / 100)) / 100 / 100);
    if (p.exportMode) {
        g.ox = Trunc(p.L);
        g.oy = Trunc(p.O);
        g.compositeW = Trunc(p.R) + g.W1 + Trunc(p.L);
        if (p.sideBySide)
            g.compositeW *= 2;
        g.compositeH = Trunc(p.O) + g.H1 + Trunc(p.U);
    } else {
        g.ox = -std::int64_t(p.scrollX);
        g.oy = -std::int64_t(p.scrollY);
        g.compositeW = p.viewW;
        g.compositeH = p.viewH;
    }
    g.px = plus(g.ox, Round(Z * p.XM / 100));
    g.py = plus(g.oy, Round(Z * p.YM / 100));
    if (placedExactly(p)) {
        g.w2 = bounded(p.Z2 * (Z * p.pw2 / 100) / 100);
        g.h2 = bounded(p.S * (p.Z2 * (Z * p.ph2 / 100)) / 100 / 100);
        g.x2 = bounded(Extended(g.ox) + Z * p.XM / 100);
        g.y2 = bounded(Extended(g.oy) + Z * p.YM / 100);
    } else {
        g.w2 = double(g.W2);
        g.h2 = double(g.H2);
        g.x2 = double(g.px);
        g.y2 = double(g.py);
    }

    const float M1[6] = {1, 0, 0, -1, 0, float(g.h2)};
    const double theta = double(p.phi * std::numbers::pi_v<Extended> / 180);
    const Extended c = std::cos(Extended(theta)), s = std::sin(Extended(theta));
    const Extended W2 = Extended(g.w2), H2 = Extended(g.h2);
    // The unit square's corner (0, 0) is picture 2's bottom-left; mirroring exchanges its
    // sides in the unit square, u to 1 - u or v to 1 - v, before the rest.
    Extended m11 = W2 * c, m12 = W2 * s, m21 = -H2 * s, m22 = H2 * c;
    Extended shiftX = 0, shiftY = 0;
    if (p.mirrorX) {
        shiftX += m11, shiftY += m12;
        m11 = -m11, m12 = -m12;
    }
    if (p.mirrorY) {
        shiftX += m21, shiftY += m22;
        m21 = -m21, m22 = -m22;
    }
    g.mirrorShiftX = double(shiftX);
    g.mirrorShiftY = double(shiftY);
    const float M2[6] = {float(m11),
                         float(m12),
                         float(m21),
                         float(m22),
                         float(Extended(g.x2) + shiftX),
                         float(-Extended(g.y2) + shiftY)};
    for (int i = 0; i < 6; ++i) {
        g.M1[i] = M1[i];
        g.M2[i] = M2[i];
    }
    g.f = float((100 - p.T) / 100);
    return g;
}

Extended fittingZoom(const Params &p, std::int64_t maxW, std::int64_t maxH, Extended cap)
{
    if (p.pw1 <= 0 || p.ph1 <= 0)
        return cap;
    const auto room = [](std::int64_t max, Extended a, Extended b) {
        return std::max<std::int64_t>(1, max - Trunc(a) - Trunc(b));
    };
    const std::int64_t roomW = room(p.sideBySide ? maxW / 2 : maxW, p.L, p.R),
                       roomH = room(maxH, p.O, p.U);
    Params q = p;
    q.exportMode = true;
    q.Z = std::min({cap, Extended(roomW) * 100 / p.pw1, Extended(roomH) * 100 / p.ph1});
    // Picture 1's size is rounded: a zoom right at the limit may round a pixel over it.
    for (int i = 0; i < 3; ++i) {
        const Geometry g = compute(q);
        if (g.W1 <= roomW && g.H1 <= roomH)
            break;
        q.Z *= 1 - 1e-9L;
    }
    return q.Z;
}

Geometry shifted(const Geometry &g, std::int64_t dx)
{
    Geometry moved = g;
    moved.ox = plus(moved.ox, dx);
    moved.px = plus(moved.px, dx);
    moved.x2 = bounded(Extended(g.x2) + Extended(dx));
    moved.M2[4] = float(Extended(moved.x2) + Extended(g.mirrorShiftX)); // as `compute` makes it
    return moved;
}

Point landing(const Geometry &g, const Params &p, double sx, double sy)
{
    if (p.mirrorX)
        sx = p.pw2 - sx;
    if (p.mirrorY)
        sy = p.ph2 - sy;
    const double theta = double(p.phi) * std::numbers::pi / 180;
    const double a = p.pw2 ? sx * g.w2 / p.pw2 : 0;
    const double b = p.ph2 ? sy * g.h2 / p.ph2 : 0;
    const double H2 = g.h2;
    return {g.x2 + a * std::cos(theta) - (H2 - b) * std::sin(theta),
            g.y2 + H2 - a * std::sin(theta) - (H2 - b) * std::cos(theta)};
}

std::optional<Point> pointOfPicture2(const Geometry &g, const Params &p, double x, double y)
{
    if (!(g.w2 != 0) || !(g.h2 != 0) || p.pw2 <= 0 || p.ph2 <= 0)
        return std::nullopt;
    // Undo the turn about the bottom-left corner, then the scale.
    const double theta = double(p.phi) * std::numbers::pi / 180;
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = x - g.x2, dy = y - (g.y2 + g.h2);
    // (dx, dy) = (a c - h s, -a s - h c) with h = H2 - b.
    const double a = dx * c - dy * s;
    const double h = -dx * s - dy * c;
    const double b = g.h2 - h;
    const double sx = a * p.pw2 / g.w2, sy = b * p.ph2 / g.h2;
    return Point{p.mirrorX ? p.pw2 - sx : sx, p.mirrorY ? p.ph2 - sy : sy};
}

std::optional<Point> pointOfPicture1(const Geometry &g, const Params &p, double x, double y)
{
    if (g.W1 <= 0 || g.H1 <= 0)
        return std::nullopt;
    return Point{(x - double(g.ox)) * p.pw1 / double(g.W1),
                 (y - double(g.oy)) * p.ph1 / double(g.H1)};
}

Extent drawnExtent(const Geometry &g, const Params &p)
{
    // In doubles: at the largest zooms the drawn sizes saturate, and a sum of them would not.
    Extent e{double(g.ox), double(g.oy), double(g.ox) + double(g.W1), double(g.oy) + double(g.H1)};
    if (g.w2 != 0 && g.h2 != 0) {
        for (const auto &[sx, sy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
            const Point q = landing(g, p, double(sx) * p.pw2, double(sy) * p.ph2);
            e.left = std::min(e.left, q.x);
            e.right = std::max(e.right, q.x);
            e.top = std::min(e.top, q.y);
            e.bottom = std::max(e.bottom, q.y);
        }
    }
    return e;
}

Shift2 shiftTurningAbout(const Geometry &g, const Params &p, double x, double y, Extended angle)
{
    // The corner that picture 2 turns about moves so that the offset from (x, y) to it turns
    // by the change of angle: C' = P + R(delta) (C - P), counter-clockwise on the screen.
    const double delta = double(angle - p.phi) * std::numbers::pi / 180;
    const double c = std::cos(delta), s = std::sin(delta);
    const double cx = g.x2 - x, cy = (g.y2 + g.h2) - y;
    const double nx = x + cx * c + cy * s;
    const double ny = y - cx * s + cy * c;
    // Back from composite pixels to the shift's units (picture 1 at zoom 100).
    const Extended scale = p.Z / 100;
    return {(Extended(nx) - Extended(g.ox)) / scale,
            (Extended(ny) - Extended(g.h2) - Extended(g.oy)) / scale};
}

} // namespace Overlay
