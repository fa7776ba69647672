// Fine alignment: the measured misalignment put right in the overlay's controls, measured
// again and put right again until what remains is under a twentieth of a pixel or a round
// improves nothing (at most ten rounds). Pure work: no widgets.
#pragma once

#include "ControlPoints.h"
#include "Misalignment.h"
#include "Picture.h"
#include "Result.h"

#include <atomic>
#include <functional>

namespace FineAlignment {

// A bound for a meter that keeps finding something to put right.
inline constexpr int kMostRounds = 10;
// A remaining offset under this, everywhere in the overlap, needs no further round.
inline constexpr double kCloseEnough = 0.05;

struct Outcome {
    ControlPoints::Values values;        // as the controls hold them
    Misalignment::Measurement remaining; // measured at `values`
    int rounds = 0;                      // corrections applied
};

// The values that put right what `measured` found at `values`, as the controls hold them
// (their rounding, whole-pixel shifts included): the least-squares fit of the controls to
// where the points of `region` belong.
Result<ControlPoints::Values> corrected(const ControlPoints::Values &values,
                                        const Misalignment::Measurement &measured,
                                        const Misalignment::Region &region, int width2, int height2,
                                        const ControlPoints::Rules &rules);

// Measures at given values; fails with a text when nothing can be measured.
using Measure = std::function<Result<Misalignment::Measurement>(const ControlPoints::Values &)>;

// From `start`: fails with the first measurement's text when nothing can be measured.
// A later round that cannot be measured ends the rounds at the last values measured.
Result<Outcome> refine(const ControlPoints::Values &start, const Measure &measure,
                       const Misalignment::Region &region, int width2, int height2,
                       const ControlPoints::Rules &rules);

// Why a fine alignment from `values` failed with `failure`, for the user: the failure itself
// when it names its reason; when it cannot tell (picture 2 too far off, other pictures,
// other viewpoints), what the pictures' features say; an empty text (cancelled) stays
// empty. Works on the pictures; call it off the user-interface thread.
QString reason(const QString &failure, const Picture &picture1, const Picture &picture2,
               const ControlPoints::Values &values, const std::atomic_bool *cancel = nullptr);

// The same over two pictures, measured within `region` of picture 1; fails with reason().
Result<Outcome> refine(const Picture &picture1, const Picture &picture2,
                       const ControlPoints::Values &start, const Misalignment::Region &region,
                       const ControlPoints::Rules &rules, const std::atomic_bool *cancel = nullptr);

} // namespace FineAlignment
