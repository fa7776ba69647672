// Why an alignment cannot be done or cannot be trusted: the one list of reasons that the
// control-point dialog, the fine alignment and the command line give. Each text is a whole
// German sentence (or two) that says what is wrong and, where it helps, what to do.
#pragma once

#include "ControlPoints.h"
#include "Picture.h"

#include <QString>

#include <optional>

namespace Reasons {

// A picture narrower or lower than this cannot be searched or measured.
inline constexpr int kSmallestSide = 16;

// The model's name as the dialog's choice shows it: "Mit Rotation", ...
QString modelName(ControlPoints::Model model);

QString noPictures();
// Picture 1 or 2 (`picture`) is `width` × `height` pixels, under kSmallestSide on a side.
QString tooSmall(int picture, int width, int height);
// noPictures() or tooSmall() when either picture is missing or too small; nothing when
// both can be searched and measured.
std::optional<QString> unusable(const Picture &picture1, const Picture &picture2);
QString tooLittleOverlap();
QString tooLittleStructure();
// Picture 2 lies too far from where the values put it to be measured; `howFar` says by
// how much ("um etwa 14° gedreht"), or is empty when that is not known.
QString tooFarApart(const QString &howFar);
// The pairs agree among themselves, but much of the overlap does not follow them.
QString differentViewpoints();
// Nothing in the pictures matches: not the same scene, or too little of it in common.
QString differentScenes();
// `chosen` leaves the pairs `chosenMean` px off on average, `fitting` only `fittingMean`.
QString wrongModel(ControlPoints::Model chosen, double chosenMean, ControlPoints::Model fitting,
                   double fittingMean);
QString outOfMemory();
// A fault inside a library; its own text is for developers, not for the user.
QString internalError();

} // namespace Reasons
