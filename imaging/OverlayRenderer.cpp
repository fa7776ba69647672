#include "OverlayRenderer.h"

#include "DifferenceDisplay.h"
#include "DrawDib.h"
#include "GdiPlusObjects.h"
#include "Marks.h"
#include "Numeric.h"
#include "PageMemory.h"
#include "PictureLevels.h"
#include "RowRuns.h"
#include "SharedRows.h"

#include <QColor>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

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
    if (Status fits = checkCompositeSize(w, h); !fits)
        return fits;
    if (bit.width() == w && bit.height() == h && bit.format() == QImage::Format_RGB32)
        return {};
    bit = w > 0 && h > 0 ? PageMemory::image(int(w), int(h), QImage::Format_RGB32) : QImage();
    if (w > 0 && h > 0 && bit.isNull())
        return tooLarge(w, h);
    return {};
}

// Paints the composite white outside `covered` (all of it when that is empty).
void fillAround(QImage &bit, const RECT &covered)
{
    if (bit.isNull())
        return;
    if (covered.left >= covered.right || covered.top >= covered.bottom) {
        bit.fill(Qt::white);
        return;
    }
    const auto white = [&bit](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto *row = reinterpret_cast<QRgb *>(bit.scanLine(y));
            std::fill(row + x0, row + x1, QRgb(0xFFFFFFFF));
        }
    };
    const int w = bit.width(), h = bit.height();
    white(0, w, 0, int(covered.top));
    white(0, int(covered.left), int(covered.top), int(covered.bottom));
    white(int(covered.right), w, int(covered.top), int(covered.bottom));
    white(0, w, int(covered.bottom), h);
}

// The parts of the composite where picture 2 is drawn in each mode, and how.
class ModeArea {
public:
    ModeArea(const CompareView &view, int width)
        : m_view(view), m_divider(dividerColumn(view.splitFraction, width)),
          m_checker(kCheckerTile, true), m_lens(view.lensX, view.lensY, kLensRadius)
    {
    }
    // Whether any of picture 2 shows.
    bool showsPicture2() const { return m_view.mode != CompareMode::Lens || m_view.lensInside; }
    bool sideBySide() const { return m_view.mode == CompareMode::SideBySide; }
    int divider() const { return m_divider; }
    float opacity(float blendOpacity) const
    {
        return m_view.mode == CompareMode::Blend ? blendOpacity : 1.0f;
    }
    // Sets the clip and the compositing mode; the world transform must be the identity.
    void restrict(Gp::Graphics &graphics, int width, int height) const
    {
        switch (m_view.mode) {
        case CompareMode::Blend:
            break;
        case CompareMode::Difference:
            graphics.setCompositingMode(CompositingModeDifference);
            break;
        case CompareMode::Split:
        case CompareMode::SideBySide:
            graphics.setClip(m_divider, 0, width - m_divider, height);
            break;
        case CompareMode::Checker:
            graphics.setClipRuns(m_checker);
            break;
        case CompareMode::Lens:
            graphics.setClipRuns(m_lens);
            break;
        }
    }
    void drawMarks(QImage &bit) const
    {
        const Raster::Surface surface{reinterpret_cast<std::uint32_t *>(bit.bits()),
                                      bit.bytesPerLine(), bit.width(), bit.height()};
        if (m_view.mode == CompareMode::Split || m_view.mode == CompareMode::SideBySide)
            Raster::drawDashedColumn(surface, std::min(m_divider, bit.width() - 1));
        else if (m_view.mode == CompareMode::Lens && m_view.lensInside)
            Raster::drawDashedOutline(surface, m_lens);
    }

private:
    const CompareView &m_view;
    int m_divider;
    Raster::CheckerRuns m_checker;
    Raster::DiscRuns m_lens;
};

// What picture 2 is drawn from: under half its size the level just above the drawn size
// once its levels are made, otherwise its own pixels. A level stands for the picture
// reduced by 2^level, its last column and row possibly covering past the picture's edge,
// so the source rectangle is the picture's own size scaled down, not the level's.
struct Drawn {
    const BITMAPINFO *info;
    void *pixels;
    int level;
};

Drawn drawnFrom(const Geometry &g, const Picture &picture2)
{
    if (const PictureLevels *levels = picture2.levels()) {
        int level = 0;
        if (const ReducedPicture *source =
                levels->source(levelFor(g.W2, g.H2, picture2.width(), picture2.height()), &level))
            return {source->info(), source->pixels(), level};
    }
    return {picture2.record().pmi, picture2.record().poi, 0};
}

// The lens's own view drawn by `lens` (lensParams), copied into the disc of `bit`.
Status drawLens(QImage &bit, const Geometry &lens, const Picture &picture1, const Picture &picture2,
                bool hidePicture2, const CompareView &view)
{
    CompareView inner;
    inner.mode = CompareMode::Lens;
    inner.lensInside = true;
    inner.lensX = inner.lensY = kLensRadius;
    QImage drawn;
    if (Status rendered = render(drawn, lens, picture1, picture2, hidePicture2, inner); !rendered)
        return rendered;
    const Raster::DiscRuns disc(view.lensX, view.lensY, kLensRadius);
    const int left = view.lensX - kLensRadius, top = view.lensY - kLensRadius;
    std::vector<Raster::Run> runs;
    for (int y = std::max(0, top); y < std::min(bit.height(), top + drawn.height()); ++y) {
        runs.clear();
        disc.runs(y, std::max(0, left), std::min(bit.width(), left + drawn.width()), runs);
        auto *to = reinterpret_cast<QRgb *>(bit.scanLine(y));
        const auto *from = reinterpret_cast<const QRgb *>(drawn.constScanLine(y - top));
        for (const Raster::Run &run : runs)
            std::copy(from + (run.begin - left), from + (run.end - left), to + run.begin);
    }
    return {};
}

// Picture 2 drawn by `g` onto `surface`, which is black, with `colours`: its own at full
// opacity, or white, which leaves each pixel's weight.
void drawAlone(QImage &surface, const Geometry &g, const Picture &picture2,
               Gp::Opacity::Colours colours)
{
    const Device dc(Gdi::createBitmapDC(&surface));
    Gp::Graphics graphics(dc.get());
    graphics.setSmoothingMode(SmoothingModeAntiAlias);
    graphics.setWorldTransform(Gp::Matrix(g.M2).append(Gp::Matrix(g.M1)));
    const Drawn drawn = drawnFrom(g, picture2);
    const Gp::Bitmap bitmap(drawn.info, drawn.pixels);
    const Gp::Opacity opacity(1.0f, colours);
    const Gp::RectF whole =
        drawn.level == 0 ? Gp::RectF{0, 0, float(bitmap.width()), float(bitmap.height())}
                         : Gp::RectF{0, 0, float(picture2.width() / double(1 << drawn.level)),
                                     float(picture2.height() / double(1 << drawn.level))};
    graphics.drawImage(bitmap, {0, 1, 1, -1}, whole, opacity);
}

// The weight picture 2 is drawn with at each pixel, 0 to 255, in the blue channel.
Result<QImage> coverage(const Geometry &g, const Picture &picture2)
{
    QImage weights;
    if (Status sized = resize(weights, g.compositeW, g.compositeH); !sized)
        return Failure{sized.error()};
    if (weights.isNull())
        return weights;
    weights.fill(QColor(Qt::black));
    drawAlone(weights, g, picture2, Gp::Opacity::Colours::White);
    return weights;
}

// Picture 2's two drawings for the difference displays, kept by each thread between
// renders up to the size of a large screen, so that a keystroke's render reuses their
// memory instead of having fresh pages cleared for it.
struct DrawnScratch {
    QImage colours, weights;
};
constexpr std::int64_t kKeptScratchPixels = std::int64_t(1) << 23;

// Clears an image's pixels to 0 in one pass.
void clear(QImage &image)
{
    std::memset(image.bits(), 0, std::size_t(image.sizeInBytes()));
}

// Picture 2 drawn by `g` alone: onto black at full opacity into `scratch.colours`, in
// white onto black into `scratch.weights` (its coverage).
Status drawPicture2(DrawnScratch &scratch, const Geometry &g, const Picture &picture2)
{
    QImage &colours = scratch.colours, &weights = scratch.weights;
    for (QImage *image : {&colours, &weights})
        if (Status sized = resize(*image, g.compositeW, g.compositeH); !sized)
            return sized;
    if (colours.isNull())
        return {};
    clear(weights);
    drawAlone(weights, g, picture2, Gp::Opacity::Colours::White);
    clear(colours);
    drawAlone(colours, g, picture2, Gp::Opacity::Colours::Own);
    return {};
}

Raster::DifferenceLookParams lookParams(const DifferenceStyle &style)
{
    Raster::DifferenceLookParams p;
    p.look = style.display == DifferenceDisplay::FalseColour ? Raster::DifferenceLook::FalseColour
             : style.display == DifferenceDisplay::RedOverFaded
                 ? Raster::DifferenceLook::RedOverFaded
                 : Raster::DifferenceLook::Grey;
    p.gain = std::clamp(style.gain, 1, 16);
    p.threshold = std::clamp(style.threshold, 0, 255);
    p.suppressSubpixelEdges = style.suppressSubpixelEdges;
    return p;
}

// The difference shown by `style` over picture 1's composite `bit`.
Status drawStyledDifference(QImage &bit, const Geometry &g, const Picture &picture2,
                            const DifferenceStyle &style)
{
    // The table's channels are blue, green, red; the style's red, green, blue.
    const auto &m = style.match;
    const Raster::MatchTable match = Raster::matchTable({m.gain[2], m.gain[1], m.gain[0]},
                                                        {m.offset[2], m.offset[1], m.offset[0]});
    thread_local DrawnScratch scratch;
    // A large output's drawings are let go of once it is done.
    struct Release {
        DrawnScratch &scratch;
        ~Release()
        {
            if (std::int64_t(scratch.colours.width()) * scratch.colours.height() >
                kKeptScratchPixels)
                scratch = {};
        }
    } release{scratch};
    if (Status drawn = drawPicture2(scratch, g, picture2); !drawn)
        return drawn;
    QImage &colours = scratch.colours;
    const QImage &weights = scratch.weights;
    if (colours.isNull() || bit.isNull())
        return {};
    const Raster::MatchTable *const matching = Raster::isIdentity(match) ? nullptr : &match;
    const Raster::DifferenceLookParams params = lookParams(style);
    const int w = bit.width(), h = bit.height();
    // Rows on two threads, each writing its own row only; the pixels are taken once, as
    // taking a row would count a change of the image.
    uchar *const bits = bit.bits();
    const qsizetype stride = bit.bytesPerLine();
    const auto rowOf = [](const QImage &image, int y) {
        return reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
    };
    if (!style.suppressSubpixelEdges) {
        // Each row of picture 2's values made just before it is used.
        Raster::forEachRowShared(0, h - 1, w, [&](int y) {
            thread_local std::vector<std::uint32_t> drawn;
            drawn.resize(std::size_t(w));
            Raster::drawnRow(rowOf(colours, y), rowOf(weights, y), matching, drawn.data(), w);
            auto *row = reinterpret_cast<std::uint32_t *>(bits + stride * y);
            Raster::differenceRow(params, row, {nullptr, drawn.data(), nullptr}, row, w);
        });
        return {};
    }
    // Suppression reads the rows above and below: all of picture 2's values are made first.
    uchar *const drawnBits = colours.bits();
    const qsizetype drawnStride = colours.bytesPerLine();
    Raster::forEachRowShared(0, h - 1, w, [&](int y) {
        auto *row = reinterpret_cast<std::uint32_t *>(drawnBits + drawnStride * y);
        Raster::drawnRow(row, rowOf(weights, y), matching, row, w);
    });
    const auto drawnRow = [&](int y) { return y < 0 || y >= h ? nullptr : rowOf(colours, y); };
    Raster::forEachRowShared(0, h - 1, w, [&](int y) {
        auto *row = reinterpret_cast<std::uint32_t *>(bits + stride * y);
        Raster::differenceRow(params, row, {drawnRow(y - 1), drawnRow(y), drawnRow(y + 1)}, row, w);
    });
    return {};
}

} // namespace

Params lensParams(const Params &p, int lensX, int lensY, int magnification)
{
    // In the view, point v shows the point at v + scroll of the drawing at zoom Z; in the
    // magnified drawing that point lies m times as far out, so the scroll that keeps
    // (lensX, lensY) in place is m x scroll + (m - 1) x lensX, and the lens's own view
    // starts kLensRadius before it.
    const std::int64_t m = std::max(magnification, 1);
    const auto scroll = [m](std::int32_t s, int at) {
        return Numeric::saturate<std::int32_t>(m * s + (m - 1) * at + (at - kLensRadius));
    };
    Params lens = p;
    lens.exportMode = false;
    lens.Z = p.Z * Extended(m);
    lens.scrollX = scroll(p.scrollX, lensX);
    lens.scrollY = scroll(p.scrollY, lensY);
    lens.viewW = lens.viewH = 2 * kLensRadius + 1;
    return lens;
}

bool DifferenceStyle::plain() const
{
    const DifferenceStyle none;
    return std::clamp(gain, 1, 16) == 1 && std::clamp(threshold, 0, 255) == 0 &&
           display == DifferenceDisplay::Grey && !suppressSubpixelEdges &&
           std::equal(std::begin(match.gain), std::end(match.gain), std::begin(none.match.gain)) &&
           std::equal(std::begin(match.offset), std::end(match.offset),
                      std::begin(none.match.offset));
}

Status checkCompositeSize(std::int64_t w, std::int64_t h)
{
    w = std::max<std::int64_t>(w, 0);
    h = std::max<std::int64_t>(h, 0);
    if (w > INT_MAX || h > INT_MAX || (w > 0 && h > kMaxCompositePixels / w))
        return tooLarge(w, h);
    return {};
}

double sceneX(double x, int divider)
{
    return x >= divider ? x - divider : x;
}

double otherPaneX(double x, int divider)
{
    return x >= divider ? x - divider : x + divider;
}

int dividerColumn(double fraction, int width)
{
    const double f = std::isnan(fraction) ? 0.5 : std::clamp(fraction, 0.0, 1.0);
    return int(std::nearbyint(f * std::max(width, 0)));
}

Status render(QImage &bit, const Geometry &g, const Picture &picture1, const Picture &picture2,
              bool hidePicture2, const CompareView &view)
{
    if (Status sized = resize(bit, g.compositeW, g.compositeH); !sized)
        return sized;
    const Device dc(Gdi::createBitmapDC(&bit));
    Gp::Graphics graphics(dc.get());
    graphics.setSmoothingMode(SmoothingModeAntiAlias);

    const auto at = [](std::int64_t v) { return Numeric::saturate<std::int32_t>(v); };
    // White where picture 1 leaves the composite alone: a composite of 24 megapixels is
    // one pass over 96 MB less when picture 1 covers it.
    fillAround(bit,
               DrawDibCoverage(dc.get(), at(g.ox), at(g.oy), at(g.W1), at(g.H1), picture1.record(),
                               0, 0, picture1.width(), picture1.height(), false));
    DrawDib(dc.get(), at(g.ox), at(g.oy), at(g.W1), at(g.H1), picture1.record(), 0, 0,
            picture1.width(), picture1.height(), false, SRCCOPY);

    const ModeArea area(view, bit.width());
    // Side by side, picture 2 has a white pane of its own, drawn as the left pane would
    // show it.
    const Geometry &g2 = area.sideBySide() ? shifted(g, area.divider()) : g;
    if (area.sideBySide())
        fillAround(bit, RECT{0, 0, std::min(area.divider(), bit.width()), bit.height()});
    area.restrict(graphics, bit.width(), bit.height());
    // Scale, rotation and shift, then the flip that turns the drawn rows upright.
    graphics.setWorldTransform(Gp::Matrix(g2.M2).append(Gp::Matrix(g2.M1)));
    const Drawn drawn = drawnFrom(g, picture2);
    const Gp::Bitmap bitmap(drawn.info, drawn.pixels);
    const Gp::Opacity opacity(area.opacity(g.f));
    // A magnifying lens draws its disc from a view of its own.
    const bool magnified = view.mode == CompareMode::Lens && view.lensInside && view.lens;
    // A difference shown otherwise than plainly needs picture 2's values apart from
    // picture 1's: it is drawn alone and the two combined pixel by pixel.
    const bool styled = view.mode == CompareMode::Difference && !view.difference.plain();
    if (styled && !hidePicture2) {
        if (Status shown = drawStyledDifference(bit, g, picture2, view.difference); !shown)
            return shown;
    } else if (!hidePicture2 && area.showsPicture2() && !magnified) {
        // The unit square, top row at y = 1: the flip turns it back upright.
        const Gp::RectF whole =
            drawn.level == 0 ? Gp::RectF{0, 0, float(bitmap.width()), float(bitmap.height())}
                             : Gp::RectF{0, 0, float(picture2.width() / double(1 << drawn.level)),
                                         float(picture2.height() / double(1 << drawn.level))};
        graphics.drawImage(bitmap, {0, 1, 1, -1}, whole, opacity);
    }
    graphics.resetWorldTransform();
    if (magnified && !bit.isNull())
        if (Status drawn = drawLens(bit, *view.lens, picture1, picture2, hidePicture2, view);
            !drawn)
            return drawn;
    if (view.marks && !bit.isNull())
        area.drawMarks(bit);
    return {};
}

Result<QImage> renderPicture2(const Geometry &g, const Picture &picture2)
{
    Result<QImage> weights = coverage(g, picture2);
    if (!weights)
        return weights;
    QImage colours;
    if (Status sized = resize(colours, g.compositeW, g.compositeH); !sized)
        return Failure{sized.error()};
    if (colours.isNull())
        return colours;
    colours.fill(QColor(Qt::black));
    drawAlone(colours, g, picture2, Gp::Opacity::Colours::Own);
    // Drawn onto black, each channel is already weight x colour: premultiplied. A channel
    // never exceeds its alpha, whichever way the kernel rounded.
    for (int y = 0; y < colours.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(colours.scanLine(y));
        const auto *w = reinterpret_cast<const QRgb *>(weights->constScanLine(y));
        for (int x = 0; x < colours.width(); ++x) {
            const int a = qBlue(w[x]);
            out[x] = qRgba(std::min(qRed(out[x]), a), std::min(qGreen(out[x]), a),
                           std::min(qBlue(out[x]), a), a);
        }
    }
    colours.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return colours;
}

Result<QImage> renderDifference(const Geometry &g, const Picture &picture1, const Picture &picture2,
                                const DifferenceStyle &style)
{
    Result<QImage> weights = coverage(g, picture2);
    if (!weights)
        return weights;
    QImage difference;
    CompareView view;
    view.mode = CompareMode::Difference;
    view.difference = style;
    if (Status rendered = render(difference, g, picture1, picture2, false, view); !rendered)
        return Failure{rendered.error()};
    for (int y = 0; y < difference.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(difference.scanLine(y));
        const auto *w = reinterpret_cast<const QRgb *>(weights->constScanLine(y));
        for (int x = 0; x < difference.width(); ++x) {
            const int a = qBlue(w[x]);
            out[x] = a == 0 ? 0 : qRgba(qRed(out[x]), qGreen(out[x]), qBlue(out[x]), a);
        }
    }
    difference.reinterpretAsFormat(QImage::Format_ARGB32);
    return difference;
}

} // namespace Overlay
