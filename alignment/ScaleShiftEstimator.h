// A robust estimate of the overlay without rotation: picture 2 scaled along each axis on
// its own and shifted, x1 = sx · x2 + tx and y1 = sy · y2 + ty. The stock estimators know
// only rotating models, so this one samples pairs of matches itself (RANSAC), then fits
// the inliers by least squares.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ControlPoints {

struct Match {
    double x2 = 0, y2 = 0; // in picture 2
    double x1 = 0, y1 = 0; // in picture 1
};

struct ScaleShift {
    double sx = 1, sy = 1, tx = 0, ty = 0;
    std::vector<bool> inliers; // one per match
    int inlierCount = 0;
};

struct ScaleShiftOptions {
    double threshold = 3;     // largest distance of an inlier, in the points' units
    double minSpread = 8;     // a sample's two points this far apart on each axis at least
    int maxIterations = 2000; // samples drawn at most
    std::uint32_t seed = 1;   // the same matches give the same estimate
};

// Nothing when no sample of two matches spread on both axes gives positive scales.
std::optional<ScaleShift> estimateScaleShift(const std::vector<Match> &matches,
                                             const ScaleShiftOptions &options = {});

} // namespace ControlPoints
