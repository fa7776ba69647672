// Composes the overlay view into the composite bitmap: white, picture 1 scaled by the
// global zoom, picture 2 over it through the graphics layer's world transform, in one of
// the compare modes.
#pragma once

#include "OverlayGeometry.h"
#include "Picture.h"
#include "Result.h"

#include <QImage>

namespace Overlay {

// The largest composite bitmap we allocate (1 GiB of pixels).
inline constexpr std::int64_t kMaxCompositePixels = std::int64_t(1) << 28;

// How picture 2 meets picture 1. Wherever picture 2 is drawn, its edges are mixed in by
// their coverage as in blending.
enum class CompareMode {
    Blend,      // picture 2 over picture 1 at its opacity
    Difference, // each channel |c1 - c2|, at full opacity; shown by CompareView::difference
    Split,      // picture 1 left of the divider, picture 2 opaque from it on
    Checker,    // tiles alternating between picture 1 and picture 2 opaque
    Lens,       // picture 2 opaque within a disc around the pointer
    SideBySide, // picture 1 left of the divider; from it on picture 2 alone, opaque, in
                // a pane of its own that shows the same part of picture 1's frame
};

inline constexpr int kCheckerTile = 32; // pixels, counted from the composite's top-left
inline constexpr int kLensRadius = 100; // pixels

// How the difference mode shows the difference. Picture 1's colour c1 and picture 2's drawn
// colour c2 (after `match`) give per channel d = min(255, gain |c1 - c2|); m, the largest
// of the three, is the pixel's difference. Where m is below `threshold` no difference is
// shown: black in Grey, the plain grey of both pictures in FalseColour, the faded picture 1
// alone in RedOverFaded. L is a colour's luminance, (77 R + 150 G + 29 B + 128) >> 8.
// Picture 2's edges are mixed over picture 1 by their coverage; where picture 2 does not
// reach the view is picture 1 as in the plain difference. The default style is today's
// difference, drawn as it always was.
enum class DifferenceDisplay {
    Grey,         // each channel d (the plain difference at gain 1 and threshold 0); black
                  // below the threshold
    FalseColour,  // picture 1 in magenta, picture 2 in green: with t = gain (L1 - L2),
                  // R = B = (L1 + L2 + t + 1) / 2, G = (L1 + L2 - t + 1) / 2 within 0 to 255
                  // (the sums first taken into 0 to 510, halves rounded down); at gain 1
                  // R = B = L1 and G = L2, grey where both are equal
    RedOverFaded, // picture 1 in grey at 30 % of its contrast toward white,
                  // F = 255 - (3 (255 - L1) + 5) / 10, with red mixed over it by m / 255
};

struct DifferenceStyle {
    int gain = 1;      // the difference multiplied, 1 to 16 (outside counts as the nearest)
    int threshold = 0; // 0 to 255 (outside counts as the nearest)
    DifferenceDisplay display = DifferenceDisplay::Grey;
    // Picture 2's channels (red, green, blue) taken through round(gain v + offset), within
    // 0 to 255 and offsets in levels, before the difference: a brightness fit. A channel
    // whose gain or offset is not a finite number stays as it is. Neither picture changes.
    struct Match {
        double gain[3] = {1, 1, 1};
        double offset[3] = {0, 0, 0};
    } match;
    // c2 at each pixel is the one among picture 2's drawn values within one composite pixel
    // (the pixel's own and those of its neighbours picture 2 covers wholly) nearest c1, the
    // smallest largest channel of |c1 - c2|: edges that differ only because the pictures
    // lie a fraction of a pixel apart vanish.
    bool suppressSubpixelEdges = false;

    // Whether this is the plain difference, drawn as the graphics layer composes it.
    bool plain() const;
};

struct CompareView {
    CompareMode mode = CompareMode::Blend;
    // Split: picture 2 from column dividerColumn(splitFraction, composite width) on.
    double splitFraction = 0.5;
    // Lens: whether the pointer is over the view, and where, in composite pixels. The
    // disc holds the pixels whose centres lie within kLensRadius of the pointer pixel's.
    bool lensInside = false;
    int lensX = 0, lensY = 0;
    // Lens: the geometry of the lens's own view (lensParams), in which both pictures are
    // drawn within the disc, magnified; none draws the disc at the view's own scale.
    const Geometry *lens = nullptr;
    // Draws the divider or the lens's outline: for the screen, not for output.
    bool marks = false;
    // Difference: how the difference is shown.
    DifferenceStyle difference;
};

// The parameters of the lens's own view: (2 kLensRadius + 1) pixels square, its middle
// pixel on the view's pixel (lensX, lensY), both pictures `magnification` times as large
// as the view `p` draws them, about the point (lensX, lensY): a point d pixels from there
// in the view lies magnification x d pixels from there in the lens. Magnifying about the
// pixel's corner keeps whole magnifications on whole pixels.
Params lensParams(const Params &p, int lensX, int lensY, int magnification);

// Whether a composite of w x h pixels is within the limit; when not, a text that says so.
Status checkCompositeSize(std::int64_t w, std::int64_t h);

// The first column of picture 2 in the split mode: round(fraction x width), ties to even,
// the fraction taken into 0 to 1 (0.5 when it is not a number).
int dividerColumn(double fraction, int width);

// The side-by-side mode's two panes show the same part of the scene: the right pane, from
// the divider's column on, is the left pane moved right by that column. The point of the
// scene (where the other modes draw it) under composite column x, and the column of the
// other pane that shows the same point.
double sceneX(double x, int divider);
double otherPaneX(double x, int divider);

// Resizes `bit` to the composite size and draws into it. Picture 2 is left out in every
// mode when `hidePicture2` is set (the marks stay). Checker tiles whose column plus row is
// even show picture 1 alone. The marks are one pixel wide, dashed in black and white: the
// divider on its column (the last one when it lies past the composite), the lens's
// outline on the disc's boundary pixels. Side by side, the right pane is white where
// picture 2 does not reach; an output of two panes (Params::sideBySide) is divided in the
// middle with a split fraction of 0.5. A composite beyond the limit is refused before
// anything is allocated, with a text that says so. A failure of the graphics layer raises
// GdiplusError; its objects are released on every path.
Status render(QImage &bit, const Geometry &g, const Picture &picture1, const Picture &picture2,
              bool hidePicture2, const CompareView &view = {});

// Picture 2 alone, drawn by `g` as `render` draws it at full opacity, onto a transparent
// composite: premultiplied ARGB whose alpha is each pixel's edge coverage. Laid over
// picture 1 drawn by the same geometry it gives the blend at transparency 0; where picture
// 2 does not reach it is fully transparent. Refuses a composite beyond the limit, like
// `render`.
Result<QImage> renderPicture2(const Geometry &g, const Picture &picture2);

// The difference mode of `render` by `g`, shown by `style`, where picture 2 reaches, with
// alpha its edge coverage (not premultiplied), fully transparent elsewhere.
Result<QImage> renderDifference(const Geometry &g, const Picture &picture1, const Picture &picture2,
                                const DifferenceStyle &style = {});

} // namespace Overlay
