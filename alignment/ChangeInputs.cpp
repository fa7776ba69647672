/*
 * Turns two pictures and a placement into the images the change search reads: the placement
 * becomes a geometry, picture 2 is drawn with it, then picture 1 is converted. The first step to
 * fail ends the call with its reason.
 */
#include "ChangeInputs.h"

#include "OverlayRenderer.h"

namespace ChangeFinder {

QImage rgb32(const Picture &picture)
{
    return picture.toImage();
}

Result<Inputs> inputs(const Picture &picture1, const Picture &picture2,
                      const ControlPoints::Values &values)
{
    const Overlay::Placement placement{values.zoom2, values.compression, values.angle, values.xMove,
                                       values.yMove};
    const Overlay::Geometry g = Overlay::compute(Overlay::fullSize(
        picture1.width(), picture1.height(), picture2.width(), picture2.height(), placement));
    Result<QImage> aligned = Overlay::renderPicture2(g, picture2);
    if (!aligned)
        return Failure{aligned.error()};
    Inputs in;
    in.picture1 = rgb32(picture1);
    // rgb32 reports a lack of memory as a null image, which becomes a failure with a message here.
    if (in.picture1.isNull())
        return Failure{QStringLiteral("Für Bild 1 reicht der Speicher nicht.")};
    in.aligned2 = std::move(aligned.value());
    if (in.aligned2.size() != in.picture1.size() ||
        in.aligned2.format() != QImage::Format_ARGB32_Premultiplied)
        in.aligned2 = in.aligned2.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return in;
}

} // namespace ChangeFinder
