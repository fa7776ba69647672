// Arithmetic of the alignment assistant, apart from the widgets: how a click in the
// landmark picking dialog becomes a picture point, and which overlay parameters lay
// picture 2's two landmarks onto picture 1's.
#pragma once

#include "Numeric.h"
#include "Result.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace AlignmentMath {

// A point in pixels of one picture: origin at its top-left pixel, X to the right, Y down.
struct Point {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const Point &) const = default;
};

// The nearest integer, ties to the even one, limited to the 32-bit range; NaN gives 0.
std::int32_t roundToInt32(Extended value);

// --- The landmark picking dialog ---

// The largest width or height a widget can take.
inline constexpr std::int32_t kMaxExtent = 16777215;

// The extent of a picture side at `zoom` percent: Round(extent × zoom / 100), limited to
// 0..kMaxExtent, so that a zoom of 0 or less gives no area.
std::int32_t zoomedExtent(std::int32_t extent, Extended zoom);

// The picture pixel under the paint box pixel `click` at `zoom` percent:
// Round(click × 100 / zoom) on each axis. Nothing when the zoom is not positive.
std::optional<Point> pictureSpot(Point click, Extended zoom);

// A picture coordinate in paint box pixels at `zoom` percent: Round(zoom × coordinate / 100).
std::int32_t zoomedCoordinate(std::int32_t coordinate, Extended zoom);

// A pixel of the paint box; wide, so that a cross near the edge of the 32-bit range
// cannot overflow.
struct Pixel {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Pixel &) const = default;
};

// The pixels of the cross that marks the first point, centred at (cx, cy): a stroke from
// (cx - 5, cy - 5) toward (cx + 5, cy + 5), then one from (cx + 5, cy - 5) toward
// (cx - 5, cy + 5), each without its end pixel, so 10 pixels each.
std::array<Pixel, 20> crossPixels(std::int64_t cx, std::int64_t cy);

// --- Two-point alignment ---

// A1, A2 picked in picture 1, B1, B2 in picture 2, each pair in the order clicked.
struct Landmarks {
    Point A1;
    Point A2;
    Point B1;
    Point B2;
};

// The overlay parameters of picture 2 that the commands write.
enum class Parameter { Zoom2, Angle, XMove, YMove, Compression };

// Writes a value into the control of a parameter and returns the value as the control
// keeps it (rounded to its precision, limited to its range): later steps go on with that.
using Store = std::function<Extended(Parameter, Extended)>;

// Why the command without rotation stops: picture 2's landmarks lie on one vertical line
// (nothing is written), or on one horizontal line (the zoom and the angle are written, the
// rest is not).
QString noHorizontalDistanceText();
QString noVerticalDistanceText();

// The distance between two points: the squares summed exactly, the root in extended
// precision.
Extended distance(Point from, Point to);

// The direction from one point to another in degrees, -180 to 180; as Y grows downward,
// angles turn clockwise on the screen.
Extended direction(Point from, Point to);

// With rotation: 100 × |A1A2| / |B1B2|, the uniform zoom of picture 2.
Extended rotationZoom(const Landmarks &m);

// With rotation: the angle of picture 2, direction of B1B2 minus direction of A1A2; not
// normalised, so between -360 and 360 degrees.
Extended rotationAngle(const Landmarks &m);

struct Shift {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Shift &) const = default;
};

// With rotation: the shift that puts B1, scaled by `zoom2` and turned by `angle` degrees
// about picture 2's bottom-left corner, onto A1. `zoom2` and `angle` are the values as
// stored; `picture2Height` is picture 2's height in pixels. The pivot's depth is rounded
// as the overlay rounds picture 2's drawn height; B1's offset from it is turned unrounded,
// and only the shift is rounded.
Shift rotationShift(const Landmarks &m, Extended zoom2, Extended angle,
                    std::int32_t picture2Height);

// Without rotation: 100 × |A1.X − A2.X| / |B1.X − B2.X|, the horizontal zoom of picture 2.
// Nothing when B1 and B2 share their X.
std::optional<Extended> horizontalZoom(const Landmarks &m);

// Without rotation: the vertical compression in percent that, on top of the stored
// `zoom2`, scales picture 2's vertical landmark distance to picture 1's:
// 10000 × |A1.Y − A2.Y| / (|B1.Y − B2.Y| × zoom2). Nothing when B1 and B2 share their Y
// or `zoom2` is not positive.
std::optional<Extended> verticalCompression(const Landmarks &m, Extended zoom2);

// Without rotation: the shift that puts B1 onto A1 at the stored `zoom2` and
// `compression`, each axis rounded to the nearest pixel.
Shift straightShift(const Landmarks &m, Extended zoom2, Extended compression);

// The command with rotation: writes Zoom2, Angle, XMove, YMove and Compression (100), in
// this order, each later step using the values as stored. Two equal points in one picture
// write nothing.
void alignWithRotation(const Landmarks &m, std::int32_t picture2Height, const Store &store);

// The command without rotation: writes Zoom2, Angle (0), Compression, XMove and YMove, in
// this order. The horizontal and the vertical scale each come from the landmark distances
// along their own axis, so both landmark pairs meet; the shift makes the first ones meet.
// Two equal points in one picture write nothing; landmarks that give no scale end the
// command with the text that says why.
Status alignWithoutRotation(const Landmarks &m, const Store &store);

// --- Plausibility ---

// Landmarks of one picture closer than this, in pixels, make the result doubtful: a
// click a pixel off turns the zoom and the angle far.
inline constexpr Extended kMinLandmarkDistance = 5;

// The ranges of the controls that receive the zoom of picture 2 and the compression.
struct Limits {
    Extended zoom2Min = 1, zoom2Max = 30000;
    Extended compressionMin = 1, compressionMax = 30000;
};

enum class Command { WithRotation, WithoutRotation };

// What makes the result of a command doubtful, said for the user with what to do; empty
// when nothing does. Doubtful are two distinct landmarks of one picture closer than
// kMinLandmarkDistance, and a zoom of picture 2 or a compression that its control would
// have to limit. Equal landmarks and landmarks on one line are left to the commands.
QString plausibilityWarning(const Landmarks &m, Command command, const Limits &limits);

} // namespace AlignmentMath
