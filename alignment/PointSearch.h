// The automatic search for control points: features found and matched on reduced grey
// copies of the two pictures, a robust estimate of the chosen model, an intensity-based
// refinement, and pairs placed from the refined transform.
#pragma once

#include "ControlPoints.h"
#include "Picture.h"
#include "Result.h"

#include <atomic>
#include <vector>

namespace ControlPoints {

// The text of a search that found nothing it can vouch for.
QString noMatchText();

// Finds up to 12 well-spread inlier pairs (automatic = true) for `model`, or fails with
// noMatchText(). Checks `cancel` between its steps and stops with a failure when it is set;
// on a Background::Runner the job then ends as Cancelled whatever it returns. Pure work: no
// widgets, callable from any thread.
//
// The points are in the overlay's frame: pixel (X, Y) covers [X, X + 1) × [Y, Y + 1), so
// a pixel's centre is (X + 0.5, Y + 0.5).
Result<std::vector<Pair>> searchPairs(const Picture &picture1, const Picture &picture2, Model model,
                                      const std::atomic_bool *cancel = nullptr);

} // namespace ControlPoints
