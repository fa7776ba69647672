#include "OverlayRenderer.h"

#include "DrawDib.h"
#include "GdiPlusObjects.h"
#include "Numeric.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace Overlay {

namespace {

struct DeviceRelease {
    void operator()(DeviceContext *dc) const { Gdi::releaseDC(dc); }
};
using Device = std::unique_ptr<DeviceContext, DeviceRelease>;

Failure tooLarge(std::int64_t w, std::int64_t h)
{
    return Failure{QStringLiteral("Das Bild wäre mit %1 × %2 Pixeln zu groß.").arg(w).arg(h)};
}

// Resizes the composite bitmap, refusing sizes beyond the limit before allocating.
Status resize(QImage &bit, std::int64_t w, std::int64_t h)
{
    w = std::max<std::int64_t>(w, 0);
    h = std::max<std::int64_t>(h, 0);
    if (w > INT_MAX || h > INT_MAX || (w > 0 && h > kMaxCompositePixels / w))
        return tooLarge(w, h);
    if (bit.width() == w && bit.height() == h && bit.format() == QImage::Format_RGB32)
        return {};
    bit = w > 0 && h > 0 ? QImage(int(w), int(h), QImage::Format_RGB32) : QImage();
    if (w > 0 && h > 0 && bit.isNull())
        return tooLarge(w, h);
    return {};
}

} // namespace

Status render(QImage &bit, const Geometry &g, const Picture &picture1, const Picture &picture2,
              bool hidePicture2, const CompareView &)
{
    if (Status sized = resize(bit, g.compositeW, g.compositeH); !sized)
        return sized;
    const Device dc(Gdi::createBitmapDC(&bit));
    Gp::Graphics graphics(dc.get());
    graphics.setSmoothingMode(SmoothingModeAntiAlias);

    bit.fill(Qt::white);
    const auto at = [](std::int64_t v) { return Numeric::saturate<std::int32_t>(v); };
    DrawDib(dc.get(), at(g.ox), at(g.oy), at(g.W1), at(g.H1), picture1.record(), 0, 0,
            picture1.width(), picture1.height(), false, SRCCOPY);

    // Scale, rotation and shift, then the flip that turns the drawn rows upright.
    graphics.setWorldTransform(Gp::Matrix(g.M2).append(Gp::Matrix(g.M1)));
    const dib &record2 = picture2.record();
    const Gp::Bitmap bitmap(record2.pmi, record2.poi);
    const Gp::Opacity opacity(g.f);
    if (!hidePicture2) {
        // The unit square, top row at y = 1: the flip turns it back upright.
        graphics.drawImage(bitmap, {0, 1, 1, -1},
                           {0, 0, float(bitmap.width()), float(bitmap.height())}, opacity);
    }
    graphics.resetWorldTransform();
    return {};
}

} // namespace Overlay
