// The automatic search for control points.
#pragma once

#include "ControlPoints.h"
#include "Picture.h"

#include <atomic>
#include <vector>

namespace ControlPoints {
// Finds up to 12 well-spread inlier pairs (automatic = true) for `model`, or fails with
// "Keine übereinstimmenden Punkte gefunden." Checks `cancel` often and fails with an empty
// text when it is set. Pure work: no widgets, callable from any thread.
Result<std::vector<Pair>> searchPairs(const Picture &picture1, const Picture &picture2, Model model,
                                      const std::atomic_bool *cancel = nullptr);
} // namespace ControlPoints
