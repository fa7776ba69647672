// `motivo --align` and `motivo --refine`: the automatic control-point search and the fit,
// or the fine alignment, without a window, for two picture files; the result as one JSON
// object.
#pragma once

#include "CommandLine.h"
#include "ControlPoints.h"

#include <QString>

namespace AlignCommand {

// The exit code when the search finds nothing it can vouch for.
constexpr int kNothingFound = 1;

// The JSON object of a fit, one line: the values as the main window's controls show them
// (Zoomed2, StauchYEd, WinkelEd, XmoveEd, YMoveEd), the mean error rms in pixels of
// picture 1 and the number of pairs.
QString json(const ControlPoints::Fit &fit, int pairs);

// Loads both pictures of `request` (an Align outcome), searches and fits. What to print and
// the code to end with: the JSON object and 0; a German message and kNothingFound; a
// German message and CommandLine::kUsageError for a picture that cannot be loaded.
CommandLine::Outcome run(const CommandLine::Outcome &request);

// `motivo --refine`: the fine alignment over the whole of picture 1 from the values of
// `request` (a Refine outcome). The same JSON object, rms the remaining offset and pairs the
// places compared; a German message and kNothingFound when nothing can be measured.
CommandLine::Outcome refine(const CommandLine::Outcome &request);

} // namespace AlignCommand
