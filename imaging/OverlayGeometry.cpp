#include "OverlayGeometry.h"

#include <cmath>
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
        g.compositeH = Trunc(p.O) + g.H1 + Trunc(p.U);
    } else {
        g.ox = -std::int64_t(p.scrollX);
        g.oy = -std::int64_t(p.scrollY);
        g.compositeW = p.viewW;
        g.compositeH = p.viewH;
    }
    g.px = g.ox + Round(Z * p.XM / 100);
    g.py = g.oy + Round(Z * p.YM / 100);

    const float M1[6] = {1, 0, 0, -1, 0, float(g.H2)};
    const double theta = double(p.phi * std::numbers::pi_v<Extended> / 180);
    const Extended c = std::cos(Extended(theta)), s = std::sin(Extended(theta));
    const Extended W2 = Extended(g.W2), H2 = Extended(g.H2);
    const float M2[6] = {float(W2 * c), float(W2 * s), float(-H2 * s),
                         float(H2 * c), float(g.px),   float(-Extended(g.py))};
    for (int i = 0; i < 6; ++i) {
        g.M1[i] = M1[i];
        g.M2[i] = M2[i];
    }
    g.f = float((100 - p.T) / 100);
    return g;
}

Point landing(const Geometry &g, const Params &p, double sx, double sy)
{
    const double theta = double(p.phi) * std::numbers::pi / 180;
    const double a = p.pw2 ? sx * double(g.W2) / p.pw2 : 0;
    const double b = p.ph2 ? sy * double(g.H2) / p.ph2 : 0;
    const double H2 = double(g.H2);
    return {double(g.px) + a * std::cos(theta) - (H2 - b) * std::sin(theta),
            double(g.py) + H2 - a * std::sin(theta) - (H2 - b) * std::cos(theta)};
}

} // namespace Overlay
