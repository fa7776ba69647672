/*
 * Turns clicks into picture points, and two landmark pairs into the zoom, angle, shift and
 * compression that lay picture 2 over picture 1. Each of the two align functions computes one
 * value, hands it to `store`, and goes on with what `store` returns, so the shift fits the zoom
 * and angle really kept. The formulas themselves write nothing and share no state.
 * plausibilityWarning runs the same formulas beforehand, with ranges in place of the controls, and
 * only returns text.
 */
#include "AlignmentMath.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace AlignmentMath {

namespace {

constexpr Extended kPi = std::numbers::pi_v<Extended>;
std::int32_t saturated(std::int64_t v)
{
    return Numeric::saturate<std::int32_t>(v);
}

// Coordinate differences in 64 bits: two 32-bit coordinates can lie 2^32 apart.
std::int64_t delta(std::int32_t from, std::int32_t to)
{
    return std::int64_t(to) - std::int64_t(from);
}

Extended absDelta(std::int32_t a, std::int32_t b)
{
    return std::abs(Extended(delta(a, b)));
}

} // namespace

std::int32_t roundToInt32(Extended value)
{
    return Numeric::roundEven<std::int32_t>(value);
}

std::int32_t zoomedExtent(std::int32_t extent, Extended zoom)
{
    const Extended v = Extended(extent) * zoom / 100;
    // Written as a negation so that NaN also ends here. Ties go to the even number: 333 pixels at
    // 50 percent make 166.5 and give 166.
    if (!(v > 0))
        return 0;
    if (v >= kMaxExtent)
        return kMaxExtent;
    return roundToInt32(v);
}

std::optional<Point> pictureSpot(Point click, Extended zoom)
{
    if (!(zoom > 0))
        return std::nullopt;
    // The product is formed in 64 bits, as a coordinate times 100 can leave the 32-bit range. At
    // 300 percent, clicks 5 to 7 all give picture pixel 2.
    return Point{roundToInt32(Extended(std::int64_t(click.X) * 100) / zoom),
                 roundToInt32(Extended(std::int64_t(click.Y) * 100) / zoom)};
}

std::int32_t zoomedCoordinate(std::int32_t coordinate, Extended zoom)
{
    return roundToInt32(zoom * Extended(coordinate) / 100);
}

std::array<Pixel, 20> crossPixels(std::int64_t cx, std::int64_t cy)
{
    std::array<Pixel, 20> pixels;
    // Both strokes pass through (cx, cy) at i = 5, so the 20 entries hold 19 distinct pixels.
    for (int i = 0; i < 10; ++i) {
        pixels[std::size_t(i)] = {cx - 5 + i, cy - 5 + i};
        pixels[std::size_t(10 + i)] = {cx + 5 - i, cy - 5 + i};
    }
    return pixels;
}

Extended distance(Point from, Point to)
{
    // Each square is below 2^64 and so exact in a 64-bit mantissa.
    const Extended dx = Extended(delta(from.X, to.X));
    const Extended dy = Extended(delta(from.Y, to.Y));
    return std::sqrt(dx * dx + dy * dy);
}

Extended direction(Point from, Point to)
{
    // atan2 takes the Y difference first. A point straight below gives 90, one straight to the
    // left 180, and two equal points 0.
    return std::atan2(Extended(delta(from.Y, to.Y)), Extended(delta(from.X, to.X))) * 180 / kPi;
}

Extended rotationZoom(const Landmarks &m)
{
    // Divides by the distance in picture 2, so callers must rule out B1 == B2 first.
    return 100 * distance(m.A1, m.A2) / distance(m.B1, m.B2);
}

Extended rotationAngle(const Landmarks &m)
{
    return direction(m.B1, m.B2) - direction(m.A1, m.A2);
}

Shift rotationShift(const Landmarks &m, Extended zoom2, Extended angle, std::int32_t picture2Height)
{
    const Extended theta = angle * kPi / 180;
    // How far the pivot, picture 2's bottom-left corner, lies below its top edge.
    const std::int32_t p = roundToInt32(Extended(picture2Height) * zoom2 / 100);
    // B1 scaled, measured from the pivot. Kept unrounded: rounding it before the turn
    // as well as after it would let B1 miss A1 by up to one and a half pixels.
    const Extended q = zoom2 * Extended(m.B1.X) / 100;
    const Extended r = zoom2 * Extended(m.B1.Y) / 100 - Extended(p);
    // The same offset turned counter-clockwise on the screen.
    const Extended c = std::cos(theta), s = std::sin(theta);
    // At 90 degrees the offset (10, -20), right of and above the pivot, becomes (-20, -10).
    const Extended xTurned = c * q + s * r;
    const Extended yTurned = -s * q + c * r;
    // The turned offset counts from the pivot, so `p` is added back to measure Y from the top edge
    // again. The difference is taken in 64 bits and then limited, since two 32-bit values can
    // differ by more than 32 bits hold.
    return {saturated(std::int64_t(m.A1.X) - roundToInt32(xTurned)),
            saturated(std::int64_t(m.A1.Y) - roundToInt32(Extended(p) + yTurned))};
}

std::optional<Extended> horizontalZoom(const Landmarks &m)
{
    const Extended b = absDelta(m.B1.X, m.B2.X);
    if (b == 0)
        return std::nullopt;
    return 100 * absDelta(m.A1.X, m.A2.X) / b;
}

std::optional<Extended> verticalCompression(const Landmarks &m, Extended zoom2)
{
    const Extended b = absDelta(m.B1.Y, m.B2.Y);
    // A zoom of NaN fails the comparison too, and an infinite one would yield a compression of 0.
    if (b == 0 || !(zoom2 > 0) || std::isinf(zoom2))
        return std::nullopt;
    // The factor is 100 × 100 because zoom and compression are both percentages. Distances of 150
    // and 200 at zoom 150 give 10000 × 150 / (200 × 150) = 50.
    return 10000 * absDelta(m.A1.Y, m.A2.Y) / (b * zoom2);
}

Shift straightShift(const Landmarks &m, Extended zoom2, Extended compression)
{
    // With A1 (500, 400), B1 (100, 100), zoom 150 and compression 50, B1 lands on (150, 75), so
    // the shift is (350, 325).
    return {roundToInt32(Extended(m.A1.X) - Extended(m.B1.X) * zoom2 / 100),
            roundToInt32(Extended(m.A1.Y) - Extended(m.B1.Y) * zoom2 * compression / 10000)};
}

QString noHorizontalDistanceText()
{
    return QStringLiteral(
        "Die beiden Punkte in Bild 2 liegen senkrecht übereinander. Daraus lässt sich der Zoom "
        "von Bild 2 nicht berechnen. Bitte wählen Sie zwei Punkte, die waagerecht auseinander "
        "liegen.");
}

QString noVerticalDistanceText()
{
    return QStringLiteral(
        "Die beiden Punkte in Bild 2 liegen waagerecht nebeneinander. Daraus lässt sich die "
        "Stauchung Y nicht berechnen. Bitte wählen Sie zwei Punkte, die senkrecht auseinander "
        "liegen.");
}

void alignWithRotation(const Landmarks &m, std::int32_t picture2Height, const Store &store)
{
    // Equal points have no direction, and their distance of 0 would make the zoom 0 or divide by
    // zero.
    if (m.A1 == m.A2 || m.B1 == m.B2)
        return;
    const Extended zoom2 = store(Parameter::Zoom2, rotationZoom(m));
    const Extended angle = store(Parameter::Angle, rotationAngle(m));
    const Shift shift = rotationShift(m, zoom2, angle, picture2Height);
    store(Parameter::XMove, shift.x);
    store(Parameter::YMove, shift.y);
    // The shift above assumes the neutral compression.
    store(Parameter::Compression, 100);
}

Status alignWithoutRotation(const Landmarks &m, const Store &store)
{
    if (m.A1 == m.A2 || m.B1 == m.B2)
        return {};
    const std::optional<Extended> zoom = horizontalZoom(m);
    // Checked before the first `store`, so this failure leaves every parameter as it was.
    if (!zoom)
        return Failure{noHorizontalDistanceText()};
    const Extended zoom2 = store(Parameter::Zoom2, *zoom);
    store(Parameter::Angle, 0);
    // Needs the zoom as stored: if the control keeps 150 for a computed 150.4, the compression
    // makes up the vertical difference, which the unrounded zoom would leave in.
    const std::optional<Extended> compression = verticalCompression(m, zoom2);
    if (!compression)
        return Failure{noVerticalDistanceText()};
    const Extended storedCompression = store(Parameter::Compression, *compression);
    const Shift shift = straightShift(m, zoom2, storedCompression);
    store(Parameter::XMove, shift.x);
    store(Parameter::YMove, shift.y);
    return {};
}

namespace {

// A number as the user reads it: whole numbers without decimals, others with two.
QString number(Extended v)
{
    QLocale german(QLocale::German, QLocale::Germany);
    // Otherwise 30000 would read 30.000, with a dot that can be taken for a decimal point.
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    // Wholeness is tested before rounding, so 4.999 reads 5,00 and only an exact 5 reads 5.
    return german.toString(double(v), 'f', v == std::trunc(v) ? 0 : 2);
}

QString tooClose(int picture, Extended apart)
{
    return QStringLiteral("Die beiden Punkte in Bild %1 liegen nur %2 Pixel auseinander. So "
                          "nah beieinander verschieben schon kleine Ungenauigkeiten beim Klicken "
                          "Zoom und Winkel stark. Bitte wählen Sie Punkte, die weit auseinander "
                          "liegen.")
        .arg(picture)
        .arg(number(apart));
}

QString limited(const QString &what, Extended value, Extended min, Extended max)
{
    // Expects a value already found outside the range, since anything not below `min` is reported
    // as limited to `max`: 45000 in a range of 1 to 30000 names 30000. The single `arg` call fills
    // all places in one pass, so inserted text is not searched for further place markers.
    return QStringLiteral("%1 wäre %2 % und liegt außerhalb des möglichen Bereichs von %3 bis "
                          "%4; es würde auf %5 % begrenzt. Bitte prüfen Sie, ob die Punkte in "
                          "beiden Bildern einander entsprechen.")
        .arg(what, number(value), number(min), number(max), number(value < min ? min : max));
}

bool outside(Extended v, Extended min, Extended max)
{
    // Both bounds count as inside.
    return v < min || v > max;
}

} // namespace

QString plausibilityWarning(const Landmarks &m, Command command, const Limits &limits)
{
    const Extended apart1 = distance(m.A1, m.A2), apart2 = distance(m.B1, m.B2);
    if (apart1 == 0 || apart2 == 0)
        return {}; // the commands write nothing then
    QStringList doubts;
    // Exactly 5 pixels apart, such as 3 across and 4 down, raises no doubt.
    if (apart1 < kMinLandmarkDistance)
        doubts << tooClose(1, apart1);
    if (apart2 < kMinLandmarkDistance)
        doubts << tooClose(2, apart2);
    {
        const QString zoomName = QStringLiteral("Der berechnete Zoom von Bild 2");
        // Only the zoom is checked here, because this command always stores a compression of 100.
        if (command == Command::WithRotation) {
            const Extended zoom = rotationZoom(m);
            if (outside(zoom, limits.zoom2Min, limits.zoom2Max))
                doubts << limited(zoomName, zoom, limits.zoom2Min, limits.zoom2Max);
        } else if (const std::optional<Extended> zoom = horizontalZoom(m)) {
            if (outside(*zoom, limits.zoom2Min, limits.zoom2Max))
                doubts << limited(zoomName, *zoom, limits.zoom2Min, limits.zoom2Max);
            // The compression is derived from the zoom as its control keeps it.
            const Extended kept = std::clamp(*zoom, limits.zoom2Min, limits.zoom2Max);
            // If the X distances are 5000 and 10, the zoom of 50000 is held to 30000; Y distances
            // of 3000 and 10 then need a compression of 100, not the 60 that the unlimited zoom
            // would suggest.
            if (const std::optional<Extended> compression = verticalCompression(m, kept);
                compression && outside(*compression, limits.compressionMin, limits.compressionMax))
                doubts << limited(QStringLiteral("Die berechnete Stauchung Y"), *compression,
                                  limits.compressionMin, limits.compressionMax);
        }
    }
    return doubts.join(QStringLiteral("\n\n"));
}

} // namespace AlignmentMath
