// What the alignment commands need of a landmark picking dialog: two points clicked in a
// picture.
#pragma once

#include "AlignmentMath.h"
#include "Picture.h"

#include <array>
#include <optional>

class LandmarkPicker {
public:
    using Points = std::array<AlignmentMath::Point, 2>;

    virtual ~LandmarkPicker() = default;
    // Shows `picture` and takes two distinct points clicked on it, in its pixels; nothing
    // when the user closed the picker before the second. The picture is only borrowed for
    // the time of the call.
    virtual std::optional<Points> pickTwoPoints(const Picture &picture) = 0;
};
