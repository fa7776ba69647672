// How far a fit of control points can be trusted: each model fitted to the same pairs, the
// model that fits clearly better than the chosen one, how much of the overlap the pairs
// span, how far the fit leaves picture 2 over the whole overlap, and the warnings to show.
// Pure arithmetic; no widgets.
#pragma once

#include "ControlPoints.h"

#include <QStringList>

#include <array>
#include <optional>

namespace ControlPoints {

// The pictures' sizes, and how picture 2 lies in its own frame (the fits keep it).
struct Sizes {
    int width1 = 0, height1 = 0, width2 = 0, height2 = 0;
    Orientation orientation;
};

// The three models in the order of their unknowns, as the dialog lists them.
inline constexpr std::array<Model, 3> kModels = {Model::Rotation, Model::Compression,
                                                 Model::RotationCompression};

// How much of the overlap of the two pictures (picture 2 placed by `values`, clipped to
// picture 1) the fitted pairs' points in picture 1 span: the share inside their convex hull,
// 0 to 1; and whether they lie nearly on one line, so that the fit holds only along it.
struct Coverage {
    double share = 0;
    bool onALine = true;
};
Coverage coverage(const std::vector<Pair> &pairs, const Values &values, const Sizes &sizes);

// How far `values` leave picture 2 over the whole overlap, as far as the pairs tell: the
// affine map that fits the pairs best stands for where picture 2 truly lies, and the
// offset is taken, as the meter takes it, on a 9 × 9 grid over the overlap. Nothing when
// the pairs cannot give an affine map (fewer than three, or on a line).
struct OverlapError {
    double rms = 0, largest = 0;
};
std::optional<OverlapError> overlapError(const std::vector<Pair> &pairs, const Values &values,
                                         const Sizes &sizes);

// The fit of `model` that leaves picture 2 least off over the whole overlap, as far as the
// pairs tell (the affine map that fits them stands for where picture 2 lies, taken on a
// 5 × 5 grid over the overlap); what a fine alignment from the pairs' fit settles on. Where
// the model fits, the pairs' own fit; where it does not, a better one for the whole
// picture than a fit that favours the places the pairs happen to be.
Result<Fit> fitOverOverlap(const std::vector<Pair> &pairs, Model model, const Sizes &sizes,
                           const Rules &rules = mainWindowRules());

// Below this share of the overlap, or with the pairs nearly on a line, the fit holds only
// where the pairs are.
inline constexpr double kLeastCoverage = 0.25;
// A fit whose pairs lie this far off on average, in pixels, holds nowhere exactly.
inline constexpr double kPoorFit = 1.5;
// A search whose overlay explains less than this share of the places with structure.
inline constexpr double kLeastExplained = 0.7;

struct Assessment {
    Model chosen = Model::Rotation;
    std::array<Result<Fit>, 3> fits{Failure{}, Failure{}, Failure{}}; // indexed by Model
    // A model that fits clearly better than the chosen one: its mean error under half the
    // chosen one's, and the difference beyond the pairs' noise.
    std::optional<Model> better;
    // That model also fits well: its mean error within the pairs' noise.
    bool betterFitsWell = false;
    Coverage coverage;
    QStringList warnings;

    const Result<Fit> &fit() const { return fits[std::size_t(chosen)]; }
    const Result<Fit> &fitOf(Model m) const { return fits[std::size_t(m)]; }
};

// Fits every model to `pairs` and tells what the chosen one's fit is worth. `explained` is
// the share of places a search's overlay explains (1 when no search found the pairs).
Assessment assess(const std::vector<Pair> &pairs, Model chosen, const Sizes &sizes,
                  const Rules &rules = mainWindowRules(), double explained = 1);

// The model's name on the command line: "rotation", "stauchung", "beide".
QString commandName(Model model);

} // namespace ControlPoints
