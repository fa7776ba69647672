// What leaves the program without a window: picture 2 aligned into picture 1's frame, the
// difference of the two and the transform file, for `motivo --apply` and for what --align
// and --refine write besides their JSON object.
#pragma once

#include "CommandLine.h"
#include "ControlPoints.h"
#include "Picture.h"
#include "Result.h"

#include <QString>

namespace ApplyCommand {

// Picture 2 placed by `values` over picture 1 at full size, written to `output` (picture
// 1's size; transparent where picture 2 does not reach, in the formats that keep it), and
// the difference of the two to `difference`; an empty name writes nothing. The text says
// which file failed and why.
Status writeAligned(const Picture &picture1, const Picture &picture2,
                    const ControlPoints::Values &values, const QString &output,
                    const QString &difference);

// What `request` (an Align, Refine or Apply outcome) asks to be written once the values are
// known: the transform file and the aligned pictures. The pictures came from
// request.files.
Status writeOutputs(const Picture &picture1, const Picture &picture2,
                    const ControlPoints::Values &values, const CommandLine::Outcome &request);

// `motivo --apply`: loads both pictures (and the transform file), writes picture 2 aligned
// and the difference. Nothing to print and 0; or a German message and kUsageError for a
// file that cannot be read or a transform that does not fit the pictures, kWriteError for
// one that cannot be written.
CommandLine::Outcome run(const CommandLine::Outcome &request);

} // namespace ApplyCommand
