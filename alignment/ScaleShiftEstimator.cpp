/*
 * Finds the two scales and two shifts that carry points of picture 2 onto their matches in picture
 * 1 despite wrong matches. estimateScaleShift draws random pairs of matches, solves each pair
 * exactly and has classify count how many matches agree. The winner is refined with fitAxis, which
 * treats x and y as separate straight lines. The inlier flags link the two: classify sets them,
 * fitAxis reads them.
 */
#include "ScaleShiftEstimator.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace ControlPoints {

namespace {

int classify(const std::vector<Match> &matches, const ScaleShift &m, double threshold,
             std::vector<bool> *inliers)
{
    // Errors are measured in picture 1 and compared squared: a threshold of 3 gives a limit of 9,
    // so an error of (2, 2) makes 8 and counts, while (3, 1) makes 10 and does not.
    const double limit = threshold * threshold;
    int count = 0;
    if (inliers)
        inliers->assign(matches.size(), false);
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const Match &p = matches[i];
        const double dx = m.sx * p.x2 + m.tx - p.x1;
        const double dy = m.sy * p.y2 + m.ty - p.y1;
        if (dx * dx + dy * dy <= limit) {
            ++count;
            if (inliers)
                (*inliers)[i] = true;
        }
    }
    return count;
}

// Least squares of one axis, a1 = s · a2 + t, over the inliers; false when they do not
// spread along it.
bool fitAxis(const std::vector<Match> &matches, const std::vector<bool> &inliers, bool yAxis,
             double &s, double &t)
{
    double n = 0, mean2 = 0, mean1 = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (!inliers[i])
            continue;
        n += 1;
        mean2 += yAxis ? matches[i].y2 : matches[i].x2;
        mean1 += yAxis ? matches[i].y1 : matches[i].x1;
    }
    if (n < 2)
        return false;
    mean2 /= n;
    mean1 /= n;
    double var = 0, cov = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (!inliers[i])
            continue;
        const double a2 = (yAxis ? matches[i].y2 : matches[i].x2) - mean2;
        const double a1 = (yAxis ? matches[i].y1 : matches[i].x1) - mean1;
        var += a2 * a2;
        cov += a2 * a1;
    }
    // Without spread the slope is undefined, and a covariance of zero or less would give a
    // collapsed or mirrored axis, so both refuse the fit.
    if (var <= 0 || cov <= 0)
        return false;
    s = cov / var;
    t = mean1 - s * mean2;
    return true;
}

} // namespace

std::optional<ScaleShift> estimateScaleShift(const std::vector<Match> &matches,
                                             const ScaleShiftOptions &options)
{
    const std::size_t n = matches.size();
    if (n < 2)
        return std::nullopt;
    std::mt19937 random(options.seed);
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);

    ScaleShift best;
    int bestCount = 0;
    int needed = options.maxIterations;
    for (int iteration = 0; iteration < needed; ++iteration) {
        const Match &a = matches[pick(random)];
        const Match &b = matches[pick(random)];
        const double dx2 = b.x2 - a.x2, dy2 = b.y2 - a.y2;
        // With a positive minSpread this also drops a draw that picked the same match twice; a
        // dropped draw still uses up an iteration.
        if (std::abs(dx2) < options.minSpread || std::abs(dy2) < options.minSpread)
            continue;
        ScaleShift m;
        m.sx = (b.x1 - a.x1) / dx2;
        m.sy = (b.y1 - a.y1) / dy2;
        // Written as a negation so that a NaN scale is rejected along with zero and negative ones.
        if (!(m.sx > 0 && m.sy > 0))
            continue;
        m.tx = a.x1 - m.sx * a.x2;
        m.ty = a.y1 - m.sy * a.y2;
        const int count = classify(matches, m, options.threshold, nullptr);
        if (count > bestCount) {
            bestCount = count;
            best = m;
            // Enough samples for 99.9 % certainty of one clean draw at this inlier ratio.
            const double w = double(count) / double(n);
            const double clean = w * w;
            if (clean >= 1) {
                needed = iteration + 1;
            } else if (clean > 0) {
                // With half the matches agreeing, clean is 0.25 and k is 24.01, so at most 25 more
                // draws follow this one.
                const double k = std::log(0.001) / std::log(1 - clean);
                needed = std::min(options.maxIterations, int(std::ceil(k)) + iteration + 1);
            }
        }
    }
    if (bestCount < 2)
        return std::nullopt;

    // Refit on the inliers, then once more on those of the refit.
    classify(matches, best, options.threshold, &best.inliers);
    for (int round = 0; round < 3; ++round) {
        // Works on a copy, so a round that fails leaves the last accepted estimate in best,
        // together with the flags that belong to it.
        ScaleShift refit = best;
        if (!fitAxis(matches, best.inliers, false, refit.sx, refit.tx) ||
            !fitAxis(matches, best.inliers, true, refit.sy, refit.ty))
            break;
        const int count = classify(matches, refit, options.threshold, &refit.inliers);
        if (count < 2)
            break;
        best = std::move(refit);
    }
    best.inlierCount = int(std::count(best.inliers.begin(), best.inliers.end(), true));
    return best;
}

} // namespace ControlPoints
