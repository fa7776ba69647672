// The two alignment commands of the main window: two landmarks picked in picture 1 and
// then in picture 2, and the values of picture 2 that lay them onto each other written
// into the window's state one by one, each drawn as it is written.
#pragma once

#include "AlignmentMath.h"
#include "OverlayState.h"
#include "Picture.h"

namespace TwoPointAlignment {

void align(OverlayState &state, const Picture &picture1, const Picture &picture2,
           AlignmentMath::Command command);

} // namespace TwoPointAlignment
