// Composes the overlay view into the composite bitmap: white, picture 1 scaled by the
// global zoom, picture 2 over it through the graphics layer's world transform.
#pragma once

#include "OverlayGeometry.h"
#include "Picture.h"
#include "Result.h"

#include <QImage>

namespace Overlay {

// The largest composite bitmap we allocate (1 GiB of pixels).
inline constexpr std::int64_t kMaxCompositePixels = std::int64_t(1) << 28;

enum class CompareMode { Blend, Difference, Split, Checker, Lens };
inline constexpr int kCheckerTile = 32;
inline constexpr int kLensRadius = 100;

// How picture 2 is shown over picture 1 besides blending.
struct CompareView {
    CompareMode mode = CompareMode::Blend;
    double splitFraction = 0.5; // Split: picture 2 from this fraction of the width on
    bool lensInside = false;    // Lens: whether the pointer is over the view
    int lensX = 0, lensY = 0;   // Lens: the pointer in composite pixels
    bool marks = false;         // the divider line and the lens outline (the screen only)
};

// Resizes `bit` to the composite size and draws into it. Picture 2 is left out when
// `hidePicture2` is set. A composite beyond the limit is refused before anything is
// allocated, with a text that says so. A failure of the graphics layer raises
// GdiplusError; its objects are released on every path.
Status render(QImage &bit, const Geometry &g, const Picture &picture1, const Picture &picture2,
              bool hidePicture2, const CompareView &view = {});

} // namespace Overlay
