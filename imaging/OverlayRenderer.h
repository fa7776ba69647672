// Composes the overlay view into the composite bitmap: white, picture 1 scaled by the
// global zoom, picture 2 over it through the graphics layer's world transform.
#pragma once

#include "OverlayGeometry.h"
#include "Pixlane.h"

#include <QImage>

#include <stdexcept>

namespace Overlay {

// The largest composite bitmap we allocate (1 GiB of pixels).
inline constexpr std::int64_t kMaxCompositePixels = std::int64_t(1) << 28;

// A composite bitmap too large to allocate.
class CompositeTooLarge : public std::runtime_error {
public:
    CompositeTooLarge(std::int64_t width, std::int64_t height);
};

// Resizes `bit` to the composite size and draws into it. Picture 2 is left out when
// `hidePicture2` is set. Raises GdiplusError when the graphics layer fails and
// CompositeTooLarge before allocating a bitmap beyond the limit; graphics objects are
// released on every path.
void render(QImage &bit, const Geometry &g, const dib &di, const dib &di0, bool hidePicture2);

} // namespace Overlay
