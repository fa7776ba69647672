/*
 * Weighs fits of control pairs by their residuals and by geometry over the pictures' overlap.
 * assess() fits the models in kModels, looks for one clearly better than the chosen one, has
 * coverage() clip the pairs' hull to the overlap and turns the findings into warnings.
 * overlapError() and fitOverOverlap() work apart from it and share one idea: affineOf() stands in
 * for picture 2's true place, and a grid over the overlap is compared with it or fitted to it. No
 * state outlives a call, and distances are in pixels of picture 1.
 */
#include "FitCheck.h"

#include "Misalignment.h"
#include "Reasons.h"

#include <algorithm>
#include <cmath>

namespace ControlPoints {

namespace {

// Fewer fitted pairs than this leave the models too free to be compared: three pairs fit
// the model with most unknowns almost exactly, whatever they are.
constexpr int kLeastPairsToCompare = 5;
// Differences between fits under this many pixels are the controls' rounding and the
// points' noise, not the model.
constexpr double kNoiseFloor = 0.5;
// A model whose mean error is under this fits well.
constexpr double kFitsWell = 1.0;
// Points whose narrower spread is under this share of the wider lie nearly on a line.
constexpr double kLineShare = 0.1;

using Polygon = std::vector<PointF>;

// Twice the signed area of the triangle o, a, b: the sign tells on which side of the line from o
// to a the point b lies, and 0 means on it. For (0,0), (4,0), (0,3) it is 12; with a and b
// swapped, −12.
double cross(PointF o, PointF a, PointF b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The shoelace sum over the closed outline. The absolute value makes the turning direction
// irrelevant, and an empty, one-point or two-point polygon gives 0.
double area(const Polygon &p)
{
    double twice = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const PointF &a = p[i], &b = p[(i + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

// Counter-clockwise in a frame with y upward; the order does not matter for what follows,
// only that it is one turning direction.
Polygon convexHull(std::vector<PointF> points)
{
    // Both sweeps below rely on this order, and unique() finds only duplicates that are
    // neighbours.
    std::sort(points.begin(), points.end(),
              [](PointF a, PointF b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3)
        return points;
    Polygon hull(2 * points.size());
    std::size_t k = 0;
    for (const PointF &p : points) {
        // Popping at 0 as well drops points in the middle of a straight edge, so points that all
        // lie on one line end as just their two ends, with area 0.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The way back starts at the second-last point, because the last already ends the first chain.
    // `lower` keeps the popping from eating into that chain.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The way back ends on the starting point again; that repeat is cut off.
    hull.resize(k - 1);
    return hull;
}

// `subject` clipped to the convex polygon `clip` (Sutherland–Hodgman).
Polygon clipped(Polygon subject, const Polygon &clip)
{
    if (clip.size() < 3)
        return {};
    // Which side is inside follows from the clip polygon's turning direction.
    const double turn = cross(clip[0], clip[1], clip[2]) >= 0 ? 1.0 : -1.0;
    // Each edge of `clip` cuts what the edges before it left over, so the order of the edges does
    // not change the area that remains.
    for (std::size_t e = 0; e < clip.size() && !subject.empty(); ++e) {
        const PointF a = clip[e], b = clip[(e + 1) % clip.size()];
        const auto inside = [&](PointF p) { return turn * cross(a, b, p) >= 0; };
        const auto crossing = [&](PointF p, PointF q) {
            const double dp = cross(a, b, p), dq = cross(a, b, q);
            // Called only when p and q lie on different sides, so dp and dq differ and the divisor
            // is not 0. With dp = 3 and dq = −1, t is 0.75: three quarters of the way to q.
            const double t = dp / (dp - dq);
            return PointF{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        };
        Polygon out;
        for (std::size_t i = 0; i < subject.size(); ++i) {
            const PointF p = subject[i], q = subject[(i + 1) % subject.size()];
            // Each side p to q adds its end q when that is inside, preceded by the crossing when
            // the side enters; a side that leaves adds only its crossing. The start p was already
            // added as the end of the side before.
            if (inside(q)) {
                if (!inside(p))
                    out.push_back(crossing(p, q));
                out.push_back(q);
            } else if (inside(p)) {
                out.push_back(crossing(p, q));
            }
        }
        subject = std::move(out);
    }
    return subject;
}

// Picture 2's outline placed by `values`, clipped to picture 1.
Polygon overlapPolygon(const Values &values, const Sizes &s)
{
    // The corners go round the outline in turn; in a criss-cross order the sides would intersect
    // and area() would be wrong. A mirrored picture 2 turns the other way, which clipped() accepts
    // in its subject.
    Polygon quad;
    for (const PointF c :
         {PointF{0, 0}, PointF{double(s.width2), 0}, PointF{double(s.width2), double(s.height2)},
          PointF{0, double(s.height2)}})
        quad.push_back(landing(values, c, s.width2, s.height2));
    const Polygon picture1 = {PointF{0, 0}, PointF{double(s.width1), 0},
                              PointF{double(s.width1), double(s.height1)},
                              PointF{0, double(s.height1)}};
    return clipped(quad, picture1);
}

// The pairs that shape a fit; check points only measure it. The pointers lead into `pairs`, which
// must outlive the result and not be changed meanwhile.
std::vector<const Pair *> fittedPairs(const std::vector<Pair> &pairs)
{
    std::vector<const Pair *> used;
    for (const Pair &p : pairs)
        if (!p.checkPoint)
            used.push_back(&p);
    return used;
}

// The affine map from picture 2 to picture 1 that fits the pairs best.
std::optional<Misalignment::Map> affineOf(const std::vector<const Pair *> &used)
{
    std::vector<PointF> from, to;
    for (const Pair *p : used)
        from.push_back(p->p2), to.push_back(p->p1);
    return Misalignment::affineFit(from, to);
}

// Whether `other` fits clearly better than `than`.
bool clearlyBetter(const Fit &other, const Fit &than)
{
    // Both conditions are needed. 0.9 against 2.0 passes: under half, and 1.1 apart. 0.1 against
    // 0.5 is under half too, but only 0.4 apart, so it counts as noise.
    return other.rms < 0.5 * than.rms && than.rms - other.rms > kNoiseFloor;
}

} // namespace

// With fewer than three fitted pairs the defaults stay: share 0 and onALine true. Callers
// therefore look at the number of fitted pairs before they speak of coverage.
Coverage coverage(const std::vector<Pair> &pairs, const Values &values, const Sizes &sizes)
{
    Coverage c;
    std::vector<PointF> points;
    for (const Pair *p : fittedPairs(pairs))
        points.push_back(p->p1);
    if (points.size() >= 3) {
        // The narrower spread against the wider: the scatter's eigenvalues.
        PointF m;
        for (const PointF &p : points)
            m.x += p.x, m.y += p.y;
        m = {m.x / double(points.size()), m.y / double(points.size())};
        double xx = 0, xy = 0, yy = 0;
        for (const PointF &p : points)
            xx += (p.x - m.x) * (p.x - m.x), xy += (p.x - m.x) * (p.y - m.y),
                yy += (p.y - m.y) * (p.y - m.y);
        // Half the trace plus and minus `root` are the two eigenvalues of the matrix (xx, xy; xy,
        // yy). Rounding can push the smaller just below 0, hence the max.
        const double half = (xx + yy) / 2, root = std::hypot((xx - yy) / 2, xy);
        const double narrow = std::max(0.0, half - root), wide = half + root;
        // Eigenvalues grow with the square of the spread, so the share is squared too. For (0,0),
        // (100,0), (50,8) the wide one is 5000 and the narrow one about 43, under the limit of 50:
        // on a line. Points that all coincide have no width and count as a line.
        c.onALine = !(wide > 0) || narrow < kLineShare * kLineShare * wide;
    }
    const Polygon overlap = overlapPolygon(values, sizes);
    const double whole = area(overlap);
    // The hull is clipped first, so pairs outside the overlap add nothing to the share. Without an
    // overlap there is nothing to divide by and the share stays 0.
    if (whole > 0 && points.size() >= 3)
        c.share = std::clamp(area(clipped(convexHull(points), overlap)) / whole, 0.0, 1.0);
    return c;
}

std::optional<OverlapError> overlapError(const std::vector<Pair> &pairs, const Values &values,
                                         const Sizes &sizes)
{
    const std::optional<Misalignment::Map> truth = affineOf(fittedPairs(pairs));
    if (!truth)
        return std::nullopt;
    const Misalignment::Map placed = Misalignment::placement(values, sizes.width2, sizes.height2);
    // What belongs at p in picture 1 is taken back to picture 2 by the inverse of `truth` and then
    // placed by `values`. Values that put picture 2 three pixels too far right move each p by (3,
    // 0), an offset of 3.
    const Misalignment::Map drawnAt = Misalignment::compose(placed, Misalignment::inverted(*truth));
    const Misalignment::Map back = Misalignment::inverted(placed);
    // The overlap's bounding box in picture 1, in whole pixels, as the meter takes it.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const PointF c :
         {PointF{0, 0}, PointF{double(sizes.width2), 0}, PointF{0, double(sizes.height2)},
          PointF{double(sizes.width2), double(sizes.height2)}}) {
        const PointF p = placed(c);
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    left = std::max(0.0, std::floor(left)), top = std::max(0.0, std::floor(top));
    right = std::min(double(sizes.width1), std::ceil(right));
    bottom = std::min(double(sizes.height1), std::ceil(bottom));
    // A picture 2 wholly beside picture 1 turns the box inside out: spanning 120 to 180 next to a
    // picture 1 of width 100, left is 120 and right is 100.
    if (!(right > left && bottom > top))
        return std::nullopt;
    OverlapError e;
    double sum = 0;
    int n = 0;
    for (int j = 0; j <= 8; ++j) {
        for (int i = 0; i <= 8; ++i) {
            const PointF p{left + (right - left) * i / 8, top + (bottom - top) * j / 8};
            const PointF q = back(p);
            // The box around a turned picture 2 has corners that the picture does not cover; grid
            // points there are not part of the overlap.
            if (q.x < 0 || q.y < 0 || q.x > sizes.width2 || q.y > sizes.height2)
                continue;
            const PointF d = drawnAt(p);
            const double off = std::hypot(d.x - p.x, d.y - p.y);
            e.largest = std::max(e.largest, off);
            sum += off * off;
            ++n;
        }
    }
    // A narrow overlap can slip between the grid points, and then there is no mean to take.
    if (n == 0)
        return std::nullopt;
    e.rms = std::sqrt(sum / n);
    return e;
}

// Fits twice over: first to the pairs, then to made-up pairs spread evenly over the overlap. A
// failed first fit is returned as it is, and so is a good one when the pairs give no affine map.
Result<Fit> fitOverOverlap(const std::vector<Pair> &pairs, Model model, const Sizes &sizes,
                           const Rules &rules)
{
    Result<Fit> first = fit(pairs, model, sizes.width2, sizes.height2, rules, sizes.orientation);
    const std::optional<Misalignment::Map> truth = affineOf(fittedPairs(pairs));
    if (!first || !truth)
        return first;
    // Here the inverse of `truth`, not of the placement: it gives each grid point the point of
    // picture 2 that belongs there.
    const Misalignment::Map back = Misalignment::inverted(*truth);
    Values values = first->values;
    // The overlap follows the values; twice settles it.
    for (int round = 0; round < 2; ++round) {
        const Polygon overlap = overlapPolygon(values, sizes);
        // Without an overlap, or when the grid cannot be fitted, the values of the last fit that
        // succeeded stand.
        if (overlap.size() < 3)
            break;
        double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
        for (const PointF &p : overlap) {
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        std::vector<Pair> grid;
        for (int j = 0; j <= 4; ++j) {
            for (int i = 0; i <= 4; ++i) {
                const PointF p1{left + (right - left) * i / 4, top + (bottom - top) * j / 4};
                grid.push_back({p1, back(p1)});
            }
        }
        const Result<Fit> over = fit(grid, model, sizes.width2, sizes.height2, rules, sizes.orientation);
        if (!over)
            break;
        values = over->values;
    }
    // The error shown stays that of the pairs, now at the values found.
    Result<Fit> result = std::move(first);
    Fit &f = result.value();
    f.values = values;
    double sum = 0, checkSum = 0;
    std::vector<double> fittedErrors;
    // Has to restart at 0, since the maximum below would otherwise keep the first fit's value when
    // the new errors are smaller.
    f.largest = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const PointF l = landing(values, pairs[i].p2, sizes.width2, sizes.height2);
        const double r = std::hypot(pairs[i].p1.x - l.x, pairs[i].p1.y - l.y);
        f.residuals[i] = r;
        if (pairs[i].checkPoint) {
            checkSum += r * r;
        } else {
            sum += r * r;
            fittedErrors.push_back(r);
            f.largest = std::max(f.largest, r);
        }
    }
    // The counts `fitted` and `checks` are still those of the first fit, which holds because the
    // pairs are the same. Without check points the check error is 0 rather than a division by
    // zero.
    f.rms = std::sqrt(sum / f.fitted);
    f.checkRms = f.checks ? std::sqrt(checkSum / f.checks) : 0;
    // Taken anew from the errors just computed, so that limit and residuals belong to the same
    // values.
    f.outlierLimit = outlierLimit(std::move(fittedErrors));
    return result;
}

Assessment assess(const std::vector<Pair> &pairs, Model chosen, const Sizes &sizes,
                  const Rules &rules, double explained)
{
    Assessment a;
    a.chosen = chosen;
    for (const Model m : kModels)
        a.fits[std::size_t(m)] = fit(pairs, m, sizes.width2, sizes.height2, rules, sizes.orientation);
    const Result<Fit> &own = a.fit();
    if (own && own->fitted >= kLeastPairsToCompare) {
        for (const Model m : kModels) {
            const Result<Fit> &other = a.fitOf(m);
            if (m == chosen || !other || !clearlyBetter(other.value(), own.value()))
                continue;
            // Of two that fit better, the one with fewer unknowns unless the other again
            // fits clearly better.
            if (!a.better || clearlyBetter(other.value(), a.fitOf(*a.better).value()))
                a.better = m;
        }
        if (a.better) {
            const Fit &b = a.fitOf(*a.better).value();
            a.betterFitsWell = b.rms < kFitsWell;
            a.warnings << QStringLiteral("Das Modell „%1“ passt besser: im Mittel %2 px statt "
                                         "%3 px.")
                              .arg(Reasons::modelName(*a.better), ControlPoints::decimalText(b.rms),
                                   ControlPoints::decimalText(own->rms));
        }
    }
    if (own) {
        a.coverage = coverage(pairs, own->values, sizes);
        // A large error is a few pairs that stand out, or a model that holds nowhere.
        const bool standsOut = std::any_of(own->residuals.begin(), own->residuals.end(),
                                           [&](double r) { return isOutlier(r, own.value()); });
        // When a better model is on offer, that advice replaces the one about a poor fit.
        if (!a.better && own->rms >= kPoorFit)
            a.warnings << (standsOut ? QStringLiteral("Rot markierte Paare liegen weit neben den "
                                                      "anderen: Bitte ihre Punkte prüfen.")
                                     : QStringLiteral("Kein Modell legt Bild 2 überall genau auf "
                                                      "Bild 1: Die Paare liegen im Mittel %1 px "
                                                      "daneben.")
                                           .arg(ControlPoints::decimalText(own->rms)));
        // Under three fitted pairs the coverage holds only its defaults and would warn without
        // cause. The line is named first, because points on a line also span hardly any area.
        if (own->fitted >= 3 && a.coverage.onALine)
            a.warnings << QStringLiteral("Die Paare liegen fast auf einer Linie: Die Ausrichtung "
                                         "gilt nur entlang dieser Linie.");
        else if (own->fitted >= 3 && a.coverage.share < kLeastCoverage)
            a.warnings << QStringLiteral("Die Paare decken nur %1 % der Überlappung ab: Die "
                                         "Ausrichtung gilt nur dort.")
                              .arg(qRound(100 * a.coverage.share));
    }
    // Stands outside the branch above, so it is given even when the chosen model could not be
    // fitted.
    if (explained < kLeastExplained)
        a.warnings << Reasons::differentViewpoints();
    return a;
}

QString commandName(Model model)
{
    // The empty text after the switch is for a value that none of the cases takes.
    switch (model) {
    case Model::Rotation:
        return QStringLiteral("rotation");
    case Model::Compression:
        return QStringLiteral("stauchung");
    case Model::RotationCompression:
        return QStringLiteral("beide");
    }
    return {};
}

} // namespace ControlPoints
