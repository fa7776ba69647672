// `motivo --aenderungen`: what changed between two picture files, without a window. Picture
// 2 placed by the given values (or aligned first as --align aligns it), its brightness
// matched, the changed parts found; the result as one JSON object, and the marked
// difference picture when asked for.
#pragma once

#include "BrightnessMatch.h"
#include "ChangeFinder.h"
#include "CommandLine.h"
#include "ControlPoints.h"

#include <QJsonObject>
#include <QString>

namespace ChangeCommand {

// The exit code when the pictures cannot be aligned or overlap too little.
constexpr int kCannotCompare = 1;

// The JSON object of a result: the values used (as the controls show them), whether they
// were found by aligning (`aligned`), the brightness match (`brightness`: gain and offset
// per channel red, green, blue, the pixels it rests on, the overlap and whether it was
// measured), the noise level `noise` in grey levels, the overlap compared in pixels and
// `regions`, each {x, y, w, h, score} in picture 1's pixels, best first.
QJsonObject object(const ControlPoints::Values &values, bool aligned,
                   const BrightnessMatch::Match &match, const ChangeFinder::Changes &changes);

// Runs `request` (a Changes outcome): loads both pictures, aligns when no values are given,
// matches the brightness, finds the changes and writes the marked difference to
// request.outputFile when named. What to print and the code to end with: the JSON object
// and 0 (also with no region); a German message and kCannotCompare when the pictures cannot
// be aligned or overlap too little; CommandLine::kUsageError for a picture that cannot be
// loaded; CommandLine::kWriteError when the output cannot be written (then no file is
// left).
CommandLine::Outcome run(const CommandLine::Outcome &request);

} // namespace ChangeCommand
