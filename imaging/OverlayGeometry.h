// Where the overlay view puts picture 1 and picture 2: the drawn sizes, the corners, the
// composite bitmap's size, the matrices that place picture 2 and its opacity. Pure
// arithmetic, in extended precision as the controls hold their values.
#pragma once

#include "Numeric.h"

#include <cstdint>
#include <optional>

namespace Overlay {

// Picture 2's place over picture 1: the five values that aligning it sets, and whether
// picture 2 is mirrored: left and right exchanged (mirrorX), top and bottom (mirrorY), in
// its own frame before it is zoomed, compressed, turned and shifted.
struct Placement {
    Extended zoom2 = 100, compression = 100, angle = 0, xMove = 0, yMove = 0;
    bool mirrorX = false, mirrorY = false;
    bool operator==(const Placement &) const = default;
};

struct Params {
    Extended Z = 100;        // global zoom, percent
    Extended Z2 = 100;       // zoom of picture 2 on top of Z
    Extended S = 100;        // vertical scale of picture 2 on top of Z and Z2
    Extended T = 50;         // transparency of picture 2, percent
    Extended phi = 0;        // angle of picture 2, degrees, counter-clockwise on screen
    Extended XM = 0, YM = 0; // shift of picture 2 in pixels of picture 1 at zoom 100
    bool mirrorX = false, mirrorY = false; // picture 2 mirrored in its own frame
    std::int32_t pw1 = 0, ph1 = 0, pw2 = 0, ph2 = 0;
    bool exportMode = false;
    // Screen mode: the scroll bar positions and the view's size.
    std::int32_t scrollX = 0, scrollY = 0;
    std::int32_t viewW = 0, viewH = 0;
    // Export mode: the margins left, top, right, bottom.
    Extended L = 0, O = 0, R = 0, U = 0;
    // Export mode: two panes side by side, picture 1 with its margins and to its right
    // picture 2 in the same frame; the composite is twice as wide.
    bool sideBySide = false;
};

// `p` with picture 2 placed by `placement`: the one way from the five values to Params.
void place(Params &p, const Placement &placement);

// Picture 2 placed over picture 1 at full size, in picture 1's frame without margins: the
// output of picture 2 aligned, whose composite is picture 1's pixels one to one. Picture 2
// is drawn opaque.
Params fullSize(std::int32_t pw1, std::int32_t ph1, std::int32_t pw2, std::int32_t ph2,
                const Placement &placement);

struct Geometry {
    // Sizes and places in 64 bits: at the largest zooms the drawn size of picture 2
    // passes 2^31. W2, H2, px and py are picture 2's drawn size and corner in whole
    // pixels, as the fields' values of whole shifts and two decimals have always drawn it.
    std::int64_t W1, H1, W2, H2;
    std::int64_t ox, oy, px, py;
    // Where picture 2 is drawn: its size and corner, the whole ones above while the values
    // are at that precision (placedExactly() is false), else the exact ones of the values,
    // fractions of a pixel and all. The matrix and every point of picture 2 go by these.
    double w2, h2, x2, y2;
    std::int64_t compositeW, compositeH;
    float M1[6]; // turns the destination upside down within H2
    float M2[6]; // mirroring, scale, rotation and shift of picture 2
    float f;     // opacity of picture 2
    // What mirroring adds to M2's shift: M2[4] is px plus mirrorShiftX, M2[5] minus py
    // plus mirrorShiftY.
    double mirrorShiftX = 0, mirrorShiftY = 0;
};

// Nearest integer, ties to the even one; drop the fraction. Both saturate at the limits of
// 64 bits instead of overflowing.
std::int64_t Round(Extended v);
std::int64_t Trunc(Extended v);

// Whether picture 2 is drawn at the exact size and place of its values: as soon as a shift
// has a fraction, or the zoom of picture 2, the compression or the angle a third decimal.
// Values without those draw as they always have: picture 2 at whole-pixel sizes and
// shifts. The one place of that rule.
bool placedExactly(const Params &p);

Geometry compute(const Params &p);

// The largest global zoom, at most `cap`, at which the output of `p` (export mode: picture
// 1 with its margins) fits into maxW x maxH pixels. Margins keep their pixels; when they
// alone fill the room, the zoom that leaves picture 1 one pixel.
Extended fittingZoom(const Params &p, std::int64_t maxW, std::int64_t maxH, Extended cap);

// `g` moved right by `dx` composite pixels: the same drawing as from a scroll position
// `dx` further left.
Geometry shifted(const Geometry &g, std::int64_t dx);

// Where point (sx, sy) of picture 2 (its own pixels, y downward) lands in the composite,
// by the placement above. A mirrored picture 2 lands as its mirror image would unmirrored:
// (pw2 - sx) for sx, (ph2 - sy) for sy.
struct Point {
    double x, y;
};
Point landing(const Geometry &g, const Params &p, double sx, double sy);

// The inverse of `landing`: the point of picture 2 (its own pixels, y downward) that lands
// on composite point (x, y). Nothing when picture 2 is drawn with no area.
std::optional<Point> pointOfPicture2(const Geometry &g, const Params &p, double x, double y);

// The point of picture 1 (its own pixels) under composite point (x, y). Nothing when
// picture 1 is drawn with no area.
std::optional<Point> pointOfPicture1(const Geometry &g, const Params &p, double x, double y);

// The smallest rectangle around both drawn pictures, in composite pixels: left and top
// inclusive, right and bottom exclusive.
struct Extent {
    double left, top, right, bottom;
};
Extent drawnExtent(const Geometry &g, const Params &p);

// The shift of picture 2 (in the units of Params::XM and YM, unrounded) that, with its
// angle changed from p.phi to `angle`, keeps the point of picture 2 on composite point
// (x, y) where it is: picture 2 turns about that point.
struct Shift2 {
    Extended XM, YM;
};
Shift2 shiftTurningAbout(const Geometry &g, const Params &p, double x, double y, Extended angle);

} // namespace Overlay
