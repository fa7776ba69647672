// `motivo --align` and `motivo --refine`: the automatic control-point search and the fit,
// or the fine alignment, without a window, for two picture files; the result as one JSON
// object.
#pragma once

#include "CommandLine.h"
#include "ControlPoints.h"
#include "FitCheck.h"
#include "Picture.h"
#include "PointSearch.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace AlignCommand {

// The exit code when the search finds nothing it can vouch for.
constexpr int kNothingFound = 1;

// The JSON object of a fit, one line: the values as the main window's controls show them
// (Zoomed2, StauchYEd, WinkelEd, XmoveEd, YMoveEd), the mean error rms in pixels of
// picture 1 and the number of pairs.
QString json(const ControlPoints::Fit &fit, int pairs);

// What `--align` tells of its result.
struct Report {
    ControlPoints::Values values;
    ControlPoints::Model model = ControlPoints::Model::Rotation;
    int pairs = 0;
    // Over the whole overlap as the measured pairs show it (over the pairs themselves when
    // they cannot show it), in pixels of picture 1.
    double rms = 0, largest = 0;
    double coverage = 0;
    std::array<std::optional<double>, 3> models; // each model's mean error, by Model
    QStringList warnings;
};

// The JSON object of a report, one line: the values, model, rms, largest, pairs, coverage,
// models (each model's mean error by its command-line name) and warnings.
QString json(const Report &report);
// The same object, for callers that add to it.
QJsonObject object(const Report &report);

// The report of the fit of `model` (or, with `chooseModel`, of the model that fits best) to
// what a search found; fails with the reason when no fit is possible or another model fits
// well where the chosen one does not.
Result<Report> report(const ControlPoints::Found &found, ControlPoints::Model model,
                      bool chooseModel, const ControlPoints::Sizes &sizes);

// Picture `number` (1 or 2) from `fileName`, or the German reason naming it (as
// `shownName`, when given).
Result<Picture> loadNumbered(int number, const QString &fileName,
                             const QString &shownName = QString());

// Searches a loaded pair for control points and fits `model` (or, with `chooseModel`, the
// best) to them: what --align and every pair of --stapel report, or the reason why not.
Result<Report> align(const Picture &picture1, const Picture &picture2, ControlPoints::Model model,
                     bool chooseModel);

// Loads both pictures of `request` (an Align outcome), searches and fits. What to print and
// the code to end with: the JSON object and 0; a German message and kNothingFound; a
// German message and CommandLine::kUsageError for a picture that cannot be loaded.
CommandLine::Outcome run(const CommandLine::Outcome &request);

// `motivo --refine`: the fine alignment over the whole of picture 1 from the values of
// `request` (a Refine outcome). The same JSON object, rms the remaining offset and pairs the
// places compared; a German message and kNothingFound when nothing can be measured.
CommandLine::Outcome refine(const CommandLine::Outcome &request);

} // namespace AlignCommand
