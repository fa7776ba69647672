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

// Resizes `bit` to the composite size and draws into it. Picture 2 is left out when
// `hidePicture2` is set. A composite beyond the limit is refused before anything is
// allocated, with a text that says so. A failure of the graphics layer raises
// GdiplusError; its objects are released on every path.
Status render(QImage &bit, const Geometry &g, const Picture &picture1, const Picture &picture2,
              bool hidePicture2);

} // namespace Overlay
