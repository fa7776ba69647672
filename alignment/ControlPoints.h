// Control points: pairs of landmarks in picture 1 and picture 2, the least-squares fit of
// the overlay parameters to them, the error of each pair, and the pairs as a CSV file.
// Pure arithmetic and file work; no widgets.
#pragma once

#include "Numeric.h"
#include "OverlayGeometry.h"
#include "Result.h"
#include "SpinValue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace ControlPoints {

// A point in pixels of one picture, fractions allowed, in the frame in which the overlay
// places picture 2 (Overlay::landing) and in which AlignmentMath reads its whole-pixel
// points: pixel (X, Y) covers [X, X + 1) × [Y, Y + 1), its centre is (X + 0.5, Y + 0.5).
struct PointF {
    double x = 0, y = 0;
    bool operator==(const PointF &) const = default;
};

struct Pair {
    PointF p1, p2;           // in picture 1 and picture 2
    bool checkPoint = false; // left out of the fit; its error shown on its own
    bool automatic = false;  // found by the automatic search (replaced by the next search)
    bool operator==(const Pair &) const = default;
};

// "Mit Rotation": zoom, angle, shift. "Ohne Rotation, mit Stauchung Y": zoom, compression,
// shift. "Rotation und Stauchung Y": all of them.
enum class Model { Rotation, Compression, RotationCompression };

// The fitted pairs a model needs at least.
int minimumPairs(Model model);

// The overlay values as the main window's controls hold them (their rounding and limits).
using Values = Overlay::Placement;

// The value rules of the five controls the fit writes: Zoomed2, StauchYEd, WinkelEd,
// XmoveEd, YMoveEd.
struct Rules {
    SpinValue zoom2, compression, angle, xMove, yMove;
};
// The rules as the main window sets them up.
Rules mainWindowRules();
// The rules the fields had before the placement carried fractions: whole shifts, two
// decimals, as the two-point commands place.
Rules classicRules();
// `value` as a control with `rules` keeps it once written: limited and rounded to its
// precision.
Extended held(const SpinValue &rules, Extended value);

// How picture 2 lies before the fit's own turn and scale: mirrored as the view mirrors it,
// and the quarter turn that the model without rotation keeps (a multiple of 90 degrees).
struct Orientation {
    bool mirrorX = false, mirrorY = false;
    Extended quarterTurn = 0;
    bool operator==(const Orientation &) const = default;
};
// The orientation of picture 2 placed by `values`: its mirroring, and its angle to the
// nearest quarter turn, within -180 to 180 degrees.
Orientation orientationOf(const Values &values);
// A point of picture 2 mirrored as `o` mirrors it; its own inverse.
PointF mirrored(PointF p2, const Orientation &o, std::int32_t picture2Width,
                std::int32_t picture2Height);

struct Fit {
    Values values;
    std::vector<double> residuals; // per pair, in pixels of picture 1, after the controls' rounding
    double rms = 0;                // mean error ("Mittlerer Fehler") over the fitted pairs
    double checkRms = 0;           // over the check points
    double outlierLimit = 0;       // errors above it stand out: see outlierLimit()
    double largest = 0;            // the largest error of the fitted pairs
    int fitted = 0, checks = 0;
};

// Least squares over the pairs that are not check points, in the main window's geometry
// (picture 2's size matters for the pivot, as in AlignmentMath). Fails with the German
// text that says what is missing ("Noch 1 Paar nötig", "Die Punkte liegen auf einer Linie:
// Stauchung Y nicht bestimmbar", ...). With exactly two fitted pairs and Model::Rotation
// the values are those of AlignmentMath::alignWithRotation. The values are mirrored as
// `orientation` says; the model without rotation keeps its quarter turn as the angle.
Result<Fit> fit(const std::vector<Pair> &pairs, Model model, std::int32_t picture2Width,
                std::int32_t picture2Height, const Rules &rules = mainWindowRules(),
                const Orientation &orientation = {});

// Where point `p2` of picture 2 lands in picture 1 with the overlay `values`, as the main
// window draws it at a global zoom of 100 %.
PointF landing(const Values &values, PointF p2, std::int32_t picture2Width,
               std::int32_t picture2Height);

// Where an error starts to stand out among the errors of the fitted pairs: three times
// their median, which wild pairs cannot raise as they raise a mean, and at least 1 px, so
// that a fit near exact marks no pair for a fraction of a pixel.
double outlierLimit(std::vector<double> fittedErrors);
// Whether a pair's error stands out: above the fit's outlierLimit.
bool isOutlier(double residual, const Fit &fit);

// `v` as the dialogs and messages write a number: German decimal comma, `decimals` places,
// no group separators.
QString decimalText(double v, int decimals = 2);

// The summary line under the table: "Mittlerer Fehler 0,42 px aus 5 Paaren · Prüfpunkte
// 0,65 px (1)", or the failure's text.
QString summary(const Result<Fit> &fit);

// --- The pairs as a CSV file: header x1,y1,x2,y2,pruefpunkt, one pair a line ---

// More pairs than this are refused; also a bound on the lines read.
inline constexpr int kMaxPairs = 10000;
// Coordinates beyond this many pixels, either way, are refused.
inline constexpr double kMaxCoordinate = 1e7;

QByteArray toCsv(const std::vector<Pair> &pairs);
// The pairs of a CSV text, or the German text that says what is wrong and where. Reads
// what spreadsheets write: "," or ";" with decimal commas, quoted fields, CR, LF or CRLF
// line ends, UTF-8 and UTF-16 with a byte order mark.
Result<std::vector<Pair>> parseCsv(const QByteArray &text);
// Reads and parses a file; refuses files too large to hold kMaxPairs pairs.
Result<std::vector<Pair>> loadCsv(const QString &path);
// Writes atomically: the old file stays whole when writing fails.
Status saveCsv(const QString &path, const std::vector<Pair> &pairs);

} // namespace ControlPoints
