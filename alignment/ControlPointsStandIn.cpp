// A stand-in for the control-point fit until the real one is merged: enough of it for the
// automatic search's command line and accuracy measure.
#include "ControlPoints.h"

#include "OverlayGeometry.h"

#include <cmath>
#include <numbers>

namespace ControlPoints {

Rules mainWindowRules()
{
    Rules r;
    r.zoom2 = {SpinValue::Type::Decimal, 1, 30000, 2};
    r.compression = {SpinValue::Type::Decimal, 1, 30000, 2};
    r.angle = {SpinValue::Type::Decimal, 0, 0, 2};
    r.xMove = {SpinValue::Type::Integer, 0, 0, 2};
    r.yMove = {SpinValue::Type::Integer, 0, 0, 2};
    return r;
}

// The limit comes first, then the rounding to the control's step. With two decimals, 71.238 inside
// the limits becomes 7123.8, rounds to 7124 and comes back as 71.24. An Integer control ignores
// `decimals`.
Extended held(const SpinValue &rules, Extended value)
{
    const Extended v = rules.limit(value);
    if (rules.type == SpinValue::Type::Integer)
        return Extended(Numeric::roundEven(v));
    const Extended scale = std::pow(Extended(10), rules.decimals);
    return Extended(Numeric::roundEven(v * scale)) / scale;
}

// rmsWith and fit take their errors from here, so candidates are judged by the overlay's own
// geometry and not by the fitted matrix.
PointF landing(const Values &values, PointF p2, std::int32_t w2, std::int32_t h2)
{
    Overlay::Params p;
    p.Z2 = values.zoom2;
    p.S = values.compression;
    p.phi = values.angle;
    p.XM = values.xMove;
    p.YM = values.yMove;
    p.pw1 = w2;
    p.ph1 = h2;
    p.pw2 = w2;
    p.ph2 = h2;
    p.exportMode = true;
    const Overlay::Point l = Overlay::landing(Overlay::compute(p), p, p2.x, p2.y);
    return {l.x, l.y};
}

namespace {

// Maps picture 2 to picture 1: x1 = m00 · x2 + m01 · y2 + tx and y1 = m10 · x2 + m11 · y2 + ty.
struct Linear {
    double m00, m01, m10, m11, tx, ty;
};

// Least squares of x1 = m · x2 + t, restricted by the model.
Linear leastSquares(const std::vector<Pair> &pairs, Model model)
{
    double n = 0, mx2 = 0, my2 = 0, mx1 = 0, my1 = 0;
    for (const Pair &p : pairs) {
        n += 1;
        mx2 += p.p2.x, my2 += p.p2.y, mx1 += p.p1.x, my1 += p.p1.y;
    }
    // Needs at least one pair. Measured from these means the points no longer contain the shift,
    // so the sums below determine the matrix alone.
    mx2 /= n, my2 /= n, mx1 /= n, my1 /= n;
    double sxx = 0, syy = 0, sxy = 0, ax = 0, ay = 0, bx = 0, by = 0;
    for (const Pair &p : pairs) {
        const double x2 = p.p2.x - mx2, y2 = p.p2.y - my2, x1 = p.p1.x - mx1, y1 = p.p1.y - my1;
        sxx += x2 * x2, syy += y2 * y2, sxy += x2 * y2;
        ax += x1 * x2, ay += x1 * y2, bx += y1 * x2, by += y1 * y2;
    }
    Linear l{};
    if (model == Model::Rotation) {
        // [[p, q], [-q, p]]
        const double d = sxx + syy;
        // Picture 2 offsets (±1, 0) that belong at (0, ±1) give d = 2 and bx = 2, so p = 0 and q =
        // -1, a matrix that takes (1, 0) to (0, 1).
        const double p = (ax + by) / d, q = (ay - bx) / d;
        l = {p, q, -q, p, 0, 0};
    } else if (model == Model::Compression) {
        l = {ax / sxx, 0, 0, by / syy, 0, 0};
    } else {
        // Each matrix row is a least-squares problem in two unknowns with the same normal
        // equations, solved here by Cramer's rule.
        const double det = sxx * syy - sxy * sxy;
        l.m00 = (ax * syy - ay * sxy) / det;
        l.m01 = (ay * sxx - ax * sxy) / det;
        l.m10 = (bx * syy - by * sxy) / det;
        l.m11 = (by * sxx - bx * sxy) / det;
    }
    l.tx = mx1 - l.m00 * mx2 - l.m01 * my2;
    l.ty = my1 - l.m10 * mx2 - l.m11 * my2;
    return l;
}

// Replaces the shift in `v` and returns the root mean square error with it. The shift is the mean
// gap left when landing runs without one, so `pairs` must not be empty.
double rmsWith(Values &v, const std::vector<Pair> &pairs, std::int32_t w2, std::int32_t h2,
               const Rules &rules)
{
    v.xMove = 0;
    v.yMove = 0;
    double dx = 0, dy = 0;
    for (const Pair &p : pairs) {
        const PointF l = landing(v, p.p2, w2, h2);
        dx += p.p1.x - l.x;
        dy += p.p1.y - l.y;
    }
    v.xMove = held(rules.xMove, dx / double(pairs.size()));
    v.yMove = held(rules.yMove, dy / double(pairs.size()));
    // Measured again with the shift as the control holds it: a mean gap of 3.67 kept as 4 counts
    // with the error that rounding adds.
    double sum = 0;
    for (const Pair &p : pairs) {
        const PointF l = landing(v, p.p2, w2, h2);
        sum += (l.x - p.p1.x) * (l.x - p.p1.x) + (l.y - p.p1.y) * (l.y - p.p1.y);
    }
    return std::sqrt(sum / double(pairs.size()));
}

} // namespace

Result<Fit> fit(const std::vector<Pair> &pairs, Model model, std::int32_t w2, std::int32_t h2,
                const Rules &rules)
{
    std::vector<Pair> used;
    for (const Pair &p : pairs)
        if (!p.checkPoint)
            used.push_back(p);
    // Each pair gives two equations. A full matrix with its shift has six unknowns and needs three
    // pairs; the other two models have four unknowns and need two.
    if (int(used.size()) < (model == Model::RotationCompression ? 3 : 2))
        return Failure{QStringLiteral("Noch Paare nötig")};
    const Linear l = leastSquares(used, model);
    // The two matrix columns each yield an angle, and they differ when the matrix shears. Summing
    // sines and cosines averages them across the ±180 degree seam: 170 and -178 give 176, where a
    // plain mean would give -4.
    const double a1 = std::atan2(-l.m10, l.m00), a2 = std::atan2(l.m01, l.m11);
    const double theta = std::atan2(std::sin(a1) + std::sin(a2), std::cos(a1) + std::cos(a2));
    const double zx = std::hypot(l.m00, l.m10), zy = std::hypot(l.m01, l.m11);
    // Negated so that NaN fails too: coinciding points make leastSquares divide 0 by 0.
    if (!(zx > 0 && zy > 0))
        return Failure{QStringLiteral("Die Punkte liegen auf einer Linie")};
    Values start;
    start.zoom2 = held(rules.zoom2, 100 * zx);
    // Compression is the y scale relative to the x scale: zx = 2 and zy = 1.5 become zoom 200 and
    // compression 75.
    start.compression = model == Model::Rotation ? 100 : held(rules.compression, 100 * zy / zx);
    start.angle =
        model == Model::Compression ? 0 : held(rules.angle, theta * 180 / std::numbers::pi);
    // The rounded neighbours too: the controls' steps decide the last fraction of a pixel.
    Values best = start;
    // This call also writes the shift into `best`, which is therefore complete even if no
    // neighbour beats it.
    double bestRms = rmsWith(best, used, w2, h2, rules);
    for (int dz = -1; dz <= 1; ++dz)
        for (int dc = -1; dc <= 1; ++dc)
            for (int da = -1; da <= 1; ++da) {
                Values v = start;
                v.zoom2 = held(rules.zoom2, v.zoom2 + dz * Extended(0.01));
                if (model != Model::Rotation)
                    v.compression = held(rules.compression, v.compression + dc * Extended(0.01));
                if (model != Model::Compression)
                    v.angle = held(rules.angle, v.angle + da * Extended(0.01));
                // Each candidate gets its own shift before it is compared. Where the model fixes a
                // value, the loop over it repeats the same candidate, and the strict comparison
                // keeps the earlier one.
                const double r = rmsWith(v, used, w2, h2, rules);
                if (r < bestRms)
                    bestRms = r, best = v;
            }
    Fit f;
    f.values = best;
    double sumChecks = 0;
    for (const Pair &p : pairs) {
        const PointF l = landing(best, p.p2, w2, h2);
        const double r = std::hypot(l.x - p.p1.x, l.y - p.p1.y);
        // Check points get a residual as well, so the indices match those of `pairs`.
        f.residuals.push_back(r);
        if (p.checkPoint)
            sumChecks += r * r, ++f.checks;
        else
            ++f.fitted;
    }
    f.rms = bestRms;
    f.checkRms = f.checks ? std::sqrt(sumChecks / f.checks) : 0;
    return f;
}

} // namespace ControlPoints
