// How far picture 2 still lies from picture 1 where the view shows them: the remaining
// shift, turn and scale of picture 2 in the overlay's current placement, measured from the
// pictures themselves (their grey levels), not from the composed view. Pure work: no
// widgets, callable from any thread.
#pragma once

#include "ControlPoints.h"
#include "Result.h"

#include <QString>

#include <atomic>
#include <optional>
#include <vector>

namespace Misalignment {

class GreyLevels;

// A rectangle of picture 1, in its pixels (pixel i covers [i, i + 1)).
struct Region {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool operator==(const Region &) const = default;
};

// An affine map of picture 1's frame: (x, y) → (m[0] x + m[1] y + m[2], m[3] x + m[4] y + m[5]).
struct Map {
    double m[6] = {1, 0, 0, 0, 1, 0};
    ControlPoints::PointF operator()(ControlPoints::PointF p) const
    {
        return {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]};
    }
};

struct Measurement {
    // Where picture 2 shows the content of picture 1's point p: drawn picture 2 lies off by
    // `drawnAt(p) − p` there. A turn, a scale and a shift, and the little more an affine map
    // holds (picture 2 is drawn at whole-pixel sizes, so its scales across and down differ).
    Map drawnAt;
    ControlPoints::PointF centre; // the middle of the measured overlap, in picture 1
    // At the centre, in pixels of picture 1, x to the right and y downward.
    double shiftX = 0, shiftY = 0;
    // Picture 2's remaining turn, in degrees in the sense of the angle control, and its
    // remaining size in percent of the right one (of the nearest turn and scale).
    double angle = 0, scale = 100;
    // The remaining offset over the overlap: the largest and the root mean square.
    double largest = 0, rms = 0;
    double confidence = 0; // 0 to 1
    int places = 0;        // how many places of the overlap agreed on the result
};

// The text "Versatz nicht messbar": what the meter shows for any failed measurement, and
// the failure of one whose cause the measurement alone cannot tell (picture 2 too far from
// where the values put it, or other pictures; see FineAlignment::reason).
QString notMeasurableText();

// Measures picture 2 placed by `values` against picture 1 within `region`. Fails with a
// reason from Reasons (too little overlap or structure, parts that disagree), with
// notMeasurableText() when it cannot tell why, or with an empty text when `cancel` was set.
Result<Measurement> measure(const GreyLevels &picture1, const GreyLevels &picture2,
                            const ControlPoints::Values &values, const Region &region,
                            const std::atomic_bool *cancel = nullptr);

// Where the overlay puts picture 2 (its own pixels) in picture 1, as a map.
Map placement(const ControlPoints::Values &values, int width2, int height2);
Map inverted(const Map &map);
// a ∘ b: first b, then a.
Map compose(const Map &a, const Map &b);
// The affine map that carries `from` nearest to `to`, by least squares; nothing for fewer
// than three points or points on a line. Affine, not just a turn and a scale: the overlay
// draws picture 2 at whole-pixel sizes, so its scale across and down differ a little.
std::optional<Map> affineFit(const std::vector<ControlPoints::PointF> &from,
                             const std::vector<ControlPoints::PointF> &to);

// "Versatz x +0,4 px, y −1,2 px · Drehung +0,05° · Maßstab 100,2 %", or "Versatz nicht
// messbar".
QString text(const Result<Measurement> &measurement);
// The same for the readout's narrow line: "Versatz +0,4 | −1,2 px · +0,05° · 100,2 %", with
// whole pixels from 10 on and a tenth of a degree from 10° on.
QString shortText(const Result<Measurement> &measurement);

} // namespace Misalignment
