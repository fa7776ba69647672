// The automatic search for control points: features found and matched on reduced grey
// copies of the two pictures, a robust estimate of each model, an intensity-based
// refinement, and pairs measured at full size.
#pragma once

#include "ControlPoints.h"
#include "Picture.h"
#include "Result.h"

#include <atomic>
#include <vector>

namespace ControlPoints {

// What a search found: pairs measured in both pictures, and how far to trust them.
struct Found {
    // Each pair's point of picture 1 is a place of the overlap, its point of picture 2 where
    // picture 2 shows that place's content, measured on full-size pixels; no fitted map
    // places either, so a fit to them shows what the pictures show.
    std::vector<Pair> pairs;
    // The model whose robust estimate explained most matches (the chosen one unless
    // another explains clearly more): the pairs were chosen and measured with it.
    Model model = Model::Rotation;
    // The share of the places with structure over the overlap whose content lies where the
    // found overlay puts it, and how many places were looked at. Low when the pictures show
    // the scene from different viewpoints or with moving parts.
    double explained = 1;
    int places = 0;
};

// Finds well-spread pairs (automatic = true) measured with the model that explains the
// features best, or fails with a reason from Reasons. Checks `cancel` between its steps and
// stops with a failure when it is set; on a Background::Runner the job then ends as
// Cancelled whatever it returns. Pure work: no widgets, callable from any thread.
//
// The points are in the overlay's frame: pixel (X, Y) covers [X, X + 1) × [Y, Y + 1), so
// a pixel's centre is (X + 0.5, Y + 0.5). Picture 2 is searched as `orientation` lays it
// (mirrored, turned by quarters); its points are given in its own frame all the same, and a
// fit with the same orientation places it.
Result<Found> searchPairs(const Picture &picture1, const Picture &picture2, Model model,
                          const std::atomic_bool *cancel = nullptr,
                          const Orientation &orientation = {});

// Why picture 2 placed by `values` cannot be measured against picture 1, as the pictures'
// features tell: too small, too little structure, different scenes or viewpoints, or too
// far apart (with how far). Empty when the features see nothing wrong with the values.
// Picture 2 is looked at as the values mirror it and turn it by quarters.
QString whyNotMeasurable(const Picture &picture1, const Picture &picture2, const Values &values,
                         const std::atomic_bool *cancel = nullptr);

} // namespace ControlPoints
