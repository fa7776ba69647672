#include "ControlPoints.h"

#include "CsvText.h"
#include "OverlayGeometry.h"
#include "OverlayState.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>

namespace ControlPoints {

namespace {

constexpr Extended kPi = std::numbers::pi_v<Extended>;
// Below this a spread of points, in square pixels, counts as none: far below any click,
// far above the rounding of sums of coordinates up to kMaxCoordinate.
constexpr Extended kNoSpread = 1e-6;
// Points of picture 2 whose narrower spread is below this share of the wider lie on a line.
constexpr Extended kLineShare = 1e-9;
// An error stands out only above this many pixels, whatever the other pairs' errors.
constexpr double kLeastOutlier = 1;
// A CSV line holds five numbers; a file whose text is larger than kMaxPairs lines of this
// length is refused before it is read.
constexpr qint64 kMaxLineBytes = 200;
constexpr qint64 kMaxFileBytes = (kMaxPairs + 1) * kMaxLineBytes;

// Picture coordinates with Y upward, so that the overlay's counter-clockwise angle is the
// usual one.
struct Vec {
    Extended x = 0, y = 0;
};

Vec upward(PointF p)
{
    return {Extended(p.x), -Extended(p.y)};
}

QString pairsNeeded(int missing)
{
    return missing == 1 ? QStringLiteral("Noch 1 Paar nötig")
                        : QStringLiteral("Noch %1 Paare nötig").arg(missing);
}

QString mismatchText()
{
    return QStringLiteral("Die Punkte in Bild 1 und Bild 2 passen nicht zusammen: Bild 2 müsste "
                          "gespiegelt werden (im Menü der Ansicht: Bild 2 spiegeln). Bitte "
                          "prüfen Sie die Paare.");
}

// The continuous fit: zoom (k), compression share (m) and angle (degrees, counter-clockwise).
struct Shape {
    Extended k = 1, m = 1, angle = 0;
};

// The two-point command's construction, for points with fractions: zoom and angle from
// the distance and the direction of the two landmarks, the shift that lays B1 onto A1.
// For whole-pixel points each step is that of AlignmentMath::alignWithRotation.
Values twoPointValues(const Pair &first, const Pair &second, std::int32_t picture2Height,
                      const Rules &rules)
{
    const Extended ax = Extended(second.p1.x) - Extended(first.p1.x);
    const Extended ay = Extended(second.p1.y) - Extended(first.p1.y);
    const Extended bx = Extended(second.p2.x) - Extended(first.p2.x);
    const Extended by = Extended(second.p2.y) - Extended(first.p2.y);
    Values v;
    v.zoom2 = held(rules.zoom2, 100 * std::sqrt(ax * ax + ay * ay) / std::sqrt(bx * bx + by * by));
    v.angle = held(rules.angle, std::atan2(by, bx) * 180 / kPi - std::atan2(ay, ax) * 180 / kPi);
    const Extended theta = v.angle * kPi / 180;
    const Extended p =
        Extended(Numeric::roundEven<std::int32_t>(Extended(picture2Height) * v.zoom2 / 100));
    const Extended q = v.zoom2 * Extended(first.p2.x) / 100;
    const Extended r = v.zoom2 * Extended(first.p2.y) / 100 - p;
    const Extended c = std::cos(theta), s = std::sin(theta);
    const Extended xTurned = c * q + s * r;
    const Extended yTurned = -s * q + c * r;
    // A1 − Round(t), written so that it also holds for A1 with a fraction: rounding to
    // even is symmetric, so for a whole A1 this is exactly the command's shift.
    const auto shift = [](Extended a, Extended t) {
        const Extended whole = std::floor(a);
        return whole + Extended(Numeric::roundEven<std::int64_t>((a - whole) - t));
    };
    v.xMove = held(rules.xMove, shift(Extended(first.p1.x), xTurned));
    v.yMove = held(rules.yMove, shift(Extended(first.p1.y), p + yTurned));
    v.compression = held(rules.compression, 100);
    return v;
}

struct Size {
    std::int32_t w, h;
};

// The overlay's placement of picture 2 for one set of values, computed once for many points.
class Placement {
public:
    Placement(const Values &values, Size picture2)
    {
        m_params.Z = 100;
        Overlay::place(m_params, values);
        m_params.pw2 = picture2.w;
        m_params.ph2 = picture2.h;
        m_geometry = Overlay::compute(m_params);
    }
    PointF land(PointF p2) const
    {
        const Overlay::Point at = Overlay::landing(m_geometry, m_params, p2.x, p2.y);
        return {at.x, at.y};
    }

private:
    Overlay::Params m_params;
    Overlay::Geometry m_geometry;
};

// The whole shift that fits the pairs best with the other values as they are: the mean
// offset rounded per axis (the error is a sum of squares per axis). Gives the sum of the
// squared errors with it.
Extended shiftBest(Values &v, const std::vector<const Pair *> &used, Size picture2,
                   const Rules &rules)
{
    v.xMove = v.yMove = 0;
    const Placement unshifted(v, picture2);
    std::vector<PointF> offsets;
    offsets.reserve(used.size());
    Extended dx = 0, dy = 0;
    for (const Pair *pair : used) {
        const PointF at = unshifted.land(pair->p2);
        offsets.push_back({pair->p1.x - at.x, pair->p1.y - at.y});
        dx += Extended(offsets.back().x);
        dy += Extended(offsets.back().y);
    }
    const Extended n = Extended(used.size());
    v.xMove = held(rules.xMove, dx / n);
    v.yMove = held(rules.yMove, dy / n);
    // The landing shifts by exactly the whole shift at a global zoom of 100 %.
    Extended sum = 0;
    for (const PointF &o : offsets) {
        const Extended ex = Extended(o.x) - v.xMove, ey = Extended(o.y) - v.yMove;
        sum += ex * ex + ey * ey;
    }
    return sum;
}

// The sum of the squared errors of the pairs with `v`.
Extended squaredError(const Values &v, const std::vector<const Pair *> &used, Size picture2)
{
    const Placement placement(v, picture2);
    Extended sum = 0;
    for (const Pair *pair : used) {
        const PointF at = placement.land(pair->p2);
        const Extended ex = Extended(pair->p1.x) - at.x, ey = Extended(pair->p1.y) - at.y;
        sum += ex * ex + ey * ey;
    }
    return sum;
}

// The controls hold their values rounded: the continuous optimum rounded is not always the
// best the controls can hold, and a zoom or angle a step off can place picture 2 a
// fraction of a pixel better. Steps one control at a time while that lowers the error; a
// step may be up to five of the control's, because values of whole shifts and two decimals
// draw picture 2 at whole-pixel sizes, and a zoom a step off may draw it at the same size
// (no lower error) where two steps draw it a pixel larger.
Values bestNearby(Values start, Model model, const std::vector<const Pair *> &used, Size picture2,
                  const Rules &rules)
{
    Values best = start;
    Extended bestSum = shiftBest(best, used, picture2, rules);
    const auto stepOf = [](const SpinValue &r) {
        return r.type == SpinValue::Type::Integer ? Extended(1)
                                                  : std::pow(Extended(10), -r.decimals);
    };
    for (int round = 0; round < 200; ++round) {
        Values found = best;
        Extended foundSum = bestSum;
        const auto tryStep = [&](Extended Values::*field, const SpinValue &r) {
            for (const Extended sign : {Extended(-1), Extended(1), Extended(-2), Extended(2),
                                        Extended(-3), Extended(3), Extended(-5), Extended(5)}) {
                Values v = best;
                v.*field = held(r, v.*field + sign * stepOf(r));
                if (v.*field == best.*field)
                    continue;
                const Extended sum = shiftBest(v, used, picture2, rules);
                if (sum < foundSum) {
                    found = v;
                    foundSum = sum;
                }
            }
        };
        tryStep(&Values::zoom2, rules.zoom2);
        if (model != Model::Compression)
            tryStep(&Values::angle, rules.angle);
        if (model != Model::Rotation)
            tryStep(&Values::compression, rules.compression);
        if (!(foundSum < bestSum))
            break;
        best = found;
        bestSum = foundSum;
    }
    return best;
}

} // namespace

int minimumPairs(Model model)
{
    return model == Model::RotationCompression ? 3 : 2;
}

Rules mainWindowRules()
{
    using V = OverlayState::Value;
    return {OverlayState::rules(V::Zoom2), OverlayState::rules(V::Compression),
            OverlayState::rules(V::Angle), OverlayState::rules(V::XMove),
            OverlayState::rules(V::YMove)};
}

Rules classicRules()
{
    using V = OverlayState::Value;
    return {OverlayState::classicRules(V::Zoom2), OverlayState::classicRules(V::Compression),
            OverlayState::classicRules(V::Angle), OverlayState::classicRules(V::XMove),
            OverlayState::classicRules(V::YMove)};
}

Extended held(const SpinValue &rules, Extended value)
{
    return rules.held(value);
}

PointF landing(const Values &values, PointF p2, std::int32_t picture2Width,
               std::int32_t picture2Height)
{
    return Placement(values, {picture2Width, picture2Height}).land(p2);
}

Orientation orientationOf(const Values &values)
{
    Orientation o{values.mirrorX, values.mirrorY, 0};
    if (std::isfinite(values.angle)) {
        o.quarterTurn = 90 * std::nearbyint(std::remainder(values.angle, Extended(360)) / 90);
        if (o.quarterTurn == -180)
            o.quarterTurn = 180;
    }
    return o;
}

PointF mirrored(PointF p2, const Orientation &o, std::int32_t picture2Width,
                std::int32_t picture2Height)
{
    return {o.mirrorX ? picture2Width - p2.x : p2.x, o.mirrorY ? picture2Height - p2.y : p2.y};
}

Result<Fit> fit(const std::vector<Pair> &pairs, Model model, std::int32_t picture2Width,
                std::int32_t picture2Height, const Rules &rules, const Orientation &orientation)
{
    if (picture2Width <= 0 || picture2Height <= 0)
        return Failure{QStringLiteral("Bild 2 ist leer.")};
    // Fitted as picture 2 mirrored beforehand, placed without mirroring: a mirrored
    // placement lands each point where the unmirrored one lands its mirror image.
    std::vector<Pair> unmirrored = pairs;
    for (Pair &pair : unmirrored)
        pair.p2 = mirrored(pair.p2, orientation, picture2Width, picture2Height);
    std::vector<const Pair *> used;
    for (std::size_t i = 0; i < unmirrored.size(); ++i) {
        const Pair &pair = unmirrored[i];
        for (double c : {pair.p1.x, pair.p1.y, pair.p2.x, pair.p2.y})
            if (!std::isfinite(c) || std::abs(c) > kMaxCoordinate)
                return Failure{QStringLiteral("Paar %1 liegt außerhalb der Bilder.").arg(i + 1)};
        if (!pair.checkPoint)
            used.push_back(&pair);
    }
    // The model without rotation keeps picture 2's quarter turn: picture 1's points turned
    // back by it lie as picture 2's, scaled per axis. Quarter turns are exact.
    const Extended turn = model == Model::Compression ? orientation.quarterTurn : 0;
    const int quarters = int(std::lround(double(turn) / 90)) & 3;
    const auto first = [quarters](PointF p1) {
        const Vec a = upward(p1);
        switch (quarters) {
        case 1:
            return Vec{a.y, -a.x};
        case 2:
            return Vec{-a.x, -a.y};
        case 3:
            return Vec{-a.y, a.x};
        }
        return a;
    };
    const int n = int(used.size());
    if (n < minimumPairs(model))
        return Failure{pairsNeeded(minimumPairs(model) - n)};

    // Centred on their means, the shift drops out of the linear part.
    Vec mean1, mean2;
    for (const Pair *pair : used) {
        const Vec a = first(pair->p1), b = upward(pair->p2);
        mean1.x += a.x, mean1.y += a.y, mean2.x += b.x, mean2.y += b.y;
    }
    mean1 = {mean1.x / n, mean1.y / n};
    mean2 = {mean2.x / n, mean2.y / n};
    // Sums of products: P in picture 1, Q in picture 2.
    Extended pp = 0, uu = 0, vv = 0, uv = 0, xu = 0, yu = 0, xv = 0, yv = 0;
    for (const Pair *pair : used) {
        const Vec a = first(pair->p1), b = upward(pair->p2);
        const Extended px = a.x - mean1.x, py = a.y - mean1.y;
        const Extended qu = b.x - mean2.x, qv = b.y - mean2.y;
        pp += px * px + py * py;
        uu += qu * qu, vv += qv * qv, uv += qu * qv;
        xu += px * qu, yu += py * qu, xv += px * qv, yv += py * qv;
    }
    if (uu + vv <= kNoSpread)
        return Failure{QStringLiteral("Die Punkte in Bild 2 liegen aufeinander: Zoom nicht "
                                      "bestimmbar. Bitte Punkte wählen, die auseinander liegen.")};
    if (pp <= kNoSpread)
        return Failure{QStringLiteral("Die Punkte in Bild 1 liegen aufeinander: Zoom nicht "
                                      "bestimmbar. Bitte Punkte wählen, die auseinander liegen.")};

    Shape shape;
    switch (model) {
    case Model::Rotation: {
        // The similarity x' = a·u − b·v, y' = b·u + a·v.
        const Extended a = (xu + yv) / (uu + vv), b = (yu - xv) / (uu + vv);
        shape = {std::hypot(a, b), 1, std::atan2(b, a) * 180 / kPi};
        break;
    }
    case Model::Compression: {
        if (uu <= kNoSpread)
            return Failure{QStringLiteral(
                "Die Punkte liegen auf einer senkrechten Linie: Zoom nicht bestimmbar")};
        if (vv <= kNoSpread)
            return Failure{QStringLiteral(
                "Die Punkte liegen auf einer waagerechten Linie: Stauchung Y nicht bestimmbar")};
        const Extended k = xu / uu, km = yv / vv;
        if (!(k > 0) || !(km > 0))
            return Failure{mismatchText()};
        shape = {k, km / k, turn};
        break;
    }
    case Model::RotationCompression: {
        // The narrower spread of picture 2's points: the smaller eigenvalue of their scatter.
        const Extended half = (uu + vv) / 2;
        const Extended root = std::hypot((uu - vv) / 2, uv);
        if (half - root <= kLineShare * (half + root) || half - root <= kNoSpread)
            return Failure{
                QStringLiteral("Die Punkte liegen auf einer Linie: Stauchung Y nicht bestimmbar")};
        // Turned back by the angle, picture 1's points are picture 2's scaled per axis; for
        // a given angle the best scales follow in closed form, and the best angle maximises
        // a quadratic form in (cos, sin): its leading eigenvector.
        const Extended m11 = xu * xu / uu + yv * yv / vv;
        const Extended m22 = yu * yu / uu + xv * xv / vv;
        const Extended m12 = xu * yu / uu - yv * xv / vv;
        Extended phi = std::atan2(2 * m12, m11 - m22) / 2;
        Extended c = std::cos(phi), s = std::sin(phi);
        if (c * xu + s * yu < 0) {
            phi += kPi;
            c = -c, s = -s;
        }
        const Extended k = (c * xu + s * yu) / uu;
        const Extended km = (c * yv - s * xv) / vv;
        if (!(k > 0) || !(km > 0))
            return Failure{mismatchText()};
        shape = {k, km / k, phi * 180 / kPi};
        break;
    }
    }

    Fit result;
    Values &v = result.values;
    const Size picture2{picture2Width, picture2Height};
    const bool wholeShifts = rules.xMove.type == SpinValue::Type::Integer;
    if (model == Model::Rotation && n == 2 && wholeShifts) {
        v = twoPointValues(*used[0], *used[1], picture2Height, rules);
    } else {
        const auto nearest = [&](const Rules &r) {
            Values c;
            c.zoom2 = held(r.zoom2, 100 * shape.k);
            // The compression on top of the zoom as its control keeps it.
            c.compression = model == Model::Rotation
                                ? held(r.compression, 100)
                                : held(r.compression, 10000 * shape.k * shape.m / c.zoom2);
            c.angle = held(r.angle, std::remainder(shape.angle, Extended(360)));
            return bestNearby(c, model, used, picture2, r);
        };
        v = nearest(rules);
        // Values of whole shifts and two decimals draw picture 2 at whole-pixel sizes: where
        // the pairs lie as such values place them, those values fit better than any finer.
        if (!wholeShifts) {
            const Values classic = nearest(classicRules());
            if (squaredError(classic, used, picture2) <= squaredError(v, used, picture2))
                v = classic;
        }
    }
    v.mirrorX = orientation.mirrorX;
    v.mirrorY = orientation.mirrorY;

    double sum = 0, checkSum = 0;
    std::vector<double> fittedErrors;
    const Placement placement(v, {picture2Width, picture2Height});
    for (const Pair &pair : pairs) {
        const PointF at = placement.land(pair.p2);
        const double r = std::hypot(pair.p1.x - at.x, pair.p1.y - at.y);
        result.residuals.push_back(r);
        if (pair.checkPoint) {
            checkSum += r * r;
            ++result.checks;
        } else {
            sum += r * r;
            fittedErrors.push_back(r);
            result.largest = std::max(result.largest, r);
            ++result.fitted;
        }
    }
    result.rms = std::sqrt(sum / result.fitted);
    result.outlierLimit = outlierLimit(std::move(fittedErrors));
    result.checkRms = result.checks ? std::sqrt(checkSum / result.checks) : 0;
    return result;
}

double outlierLimit(std::vector<double> fittedErrors)
{
    double median = 0;
    const std::size_t n = fittedErrors.size();
    if (n > 0) {
        const auto middle = fittedErrors.begin() + std::ptrdiff_t(n / 2);
        std::nth_element(fittedErrors.begin(), middle, fittedErrors.end());
        median = *middle;
        if (n % 2 == 0)
            median = (median + *std::max_element(fittedErrors.begin(), middle)) / 2;
    }
    return std::max(3 * median, kLeastOutlier);
}

bool isOutlier(double residual, const Fit &fit)
{
    return residual > fit.outlierLimit;
}

QString decimalText(double v, int decimals)
{
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(v, 'f', decimals);
}

QString summary(const Result<Fit> &fit)
{
    if (!fit)
        return fit.error();
    QString text = QStringLiteral("Mittlerer Fehler %1 px aus %2 Paaren")
                       .arg(decimalText(fit->rms))
                       .arg(fit->fitted);
    if (fit->checks)
        text += QStringLiteral(" · Prüfpunkte %1 px (%2)")
                    .arg(decimalText(fit->checkRms))
                    .arg(fit->checks);
    return text;
}

// --- CSV ---

namespace {

const QByteArray kHeader = "x1,y1,x2,y2,pruefpunkt";
const char *const kColumns[] = {"x1", "y1", "x2", "y2", "pruefpunkt"};

QByteArray number(double v)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return error == std::errc() ? QByteArray(buffer, int(end - buffer)) : QByteArray("0");
}

// A field as the message quotes it: short, printable.
QString quoted(const QByteArray &field)
{
    QString text = QString::fromUtf8(field.left(24));
    for (QChar &c : text)
        if (!c.isPrint())
            c = QLatin1Char('?');
    if (field.size() > 24)
        text += QStringLiteral("…");
    return QStringLiteral("„%1“").arg(text);
}

QString at(int line, int column)
{
    return QStringLiteral("Zeile %1, Spalte %2: ").arg(line).arg(QLatin1String(kColumns[column]));
}

// Of a decimal number that a double cannot hold, as from_chars reads it: whether it is too
// close to zero rather than too large, that is, its first significant digit stands after
// the decimal point.
bool tooSmall(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    const std::size_t e = text.find_first_of("eE");
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        if (digits.starts_with('+'))
            digits.remove_prefix(1);
        const std::errc error =
            std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec;
        // An exponent beyond 64 bits outweighs any digits before it.
        if (error == std::errc::result_out_of_range)
            return digits.starts_with('-');
        text = text.substr(0, e);
    }
    const std::size_t point = std::min(text.find('.'), text.size());
    const std::string_view whole = text.substr(0, point);
    if (const std::size_t first = whole.find_first_not_of('0'); first != std::string_view::npos)
        return std::int64_t(whole.size() - first - 1) + exponent < 0;
    const std::string_view fraction = text.substr(std::min(point + 1, text.size()));
    const std::size_t first = fraction.find_first_not_of('0');
    return first == std::string_view::npos || -std::int64_t(first) - 1 + exponent < 0;
}

Result<double> coordinate(const QByteArray &raw, bool decimalComma, int line, int column)
{
    const QByteArray field = raw.trimmed();
    QByteArray text = field;
    if (decimalComma)
        text.replace(',', '.');
    double v = 0;
    const char *begin = text.constData(), *end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [stop, error] = std::from_chars(begin, end, v);
    if (text.isEmpty() || stop != end ||
        (error != std::errc() && error != std::errc::result_out_of_range))
        return Failure{at(line, column) + QStringLiteral("%1 ist keine Zahl.").arg(quoted(field))};
    // Closer to zero than a double holds: as good as zero for a pixel.
    if (error == std::errc::result_out_of_range && tooSmall(std::string_view(begin, end))) {
        v = 0;
        error = std::errc();
    }
    if (error == std::errc::result_out_of_range || !std::isfinite(v) ||
        std::abs(v) > kMaxCoordinate)
        return Failure{at(line, column) +
                       QStringLiteral("%1 ist keine Koordinate (erlaubt sind Zahlen von "
                                      "−10000000 bis 10000000 Pixeln).")
                           .arg(quoted(field))};
    return v;
}

Result<bool> checkFlag(const QByteArray &raw, int line)
{
    const QByteArray field = raw.trimmed().toLower();
    if (field == "0" || field == "nein" || field.isEmpty())
        return false;
    if (field == "1" || field == "ja")
        return true;
    return Failure{at(line, 4) +
                   QStringLiteral("%1: erwartet ist 0 oder 1.").arg(quoted(raw.trimmed()))};
}

QString tooManyPairs()
{
    return QStringLiteral("Die Datei enthält mehr als %1 Paare; so viele werden nicht geladen.")
        .arg(kMaxPairs);
}

QString unclosedQuote(int line)
{
    return QStringLiteral("Zeile %1: Ein Anführungszeichen wird in dieser Zeile nicht "
                          "geschlossen.")
        .arg(line);
}

bool namesTheColumns(const QList<QByteArray> &names)
{
    if (names.size() != int(std::size(kColumns)))
        return false;
    for (int i = 0; i < names.size(); ++i) {
        QByteArray name = names[i].trimmed().toLower();
        name.replace(' ', "");
        if (name != kColumns[i])
            return false;
    }
    return true;
}

// The separator of the header's columns: spreadsheets with a decimal comma write semicolons.
Result<char> headerSeparator(QByteArrayView line, int number)
{
    bool unclosed = false;
    for (const char separator : {',', ';'}) {
        const std::optional<QList<QByteArray>> names = CsvText::fields(line, separator);
        if (!names)
            unclosed = true;
        else if (namesTheColumns(*names))
            return separator;
    }
    if (unclosed)
        return Failure{unclosedQuote(number)};
    return Failure{QStringLiteral("Zeile %1: Die erste Zeile muss „%2“ lauten; dies "
                                  "ist keine Passpunkt-Datei.")
                       .arg(number)
                       .arg(QLatin1String(kHeader))};
}

Result<Pair> pairOf(QByteArrayView line, char separator, int number)
{
    const std::optional<QList<QByteArray>> fields = CsvText::fields(line, separator);
    if (!fields)
        return Failure{unclosedQuote(number)};
    if (fields->size() != 5)
        return Failure{QStringLiteral("Zeile %1: 5 Werte erwartet (x1, y1, x2, y2, "
                                      "pruefpunkt), gefunden %2.")
                           .arg(number)
                           .arg(fields->size())};
    double c[4];
    for (int i = 0; i < 4; ++i) {
        const Result<double> v = coordinate((*fields)[i], separator == ';', number, i);
        if (!v)
            return Failure{v.error()};
        c[i] = v.value();
    }
    const Result<bool> check = checkFlag((*fields)[4], number);
    if (!check)
        return Failure{check.error()};
    return Pair{{c[0], c[1]}, {c[2], c[3]}, check.value(), false};
}

} // namespace

QByteArray toCsv(const std::vector<Pair> &pairs)
{
    QByteArray text = kHeader + '\n';
    for (const Pair &p : pairs) {
        text += number(p.p1.x) + ',' + number(p.p1.y) + ',' + number(p.p2.x) + ',' +
                number(p.p2.y) + ',' + (p.checkPoint ? '1' : '0') + '\n';
    }
    return text;
}

Result<std::vector<Pair>> parseCsv(const QByteArray &input)
{
    if (input.size() > CsvText::maxFileBytes(input, kMaxFileBytes))
        return Failure{tooManyPairs()};
    const Result<QByteArray> text = CsvText::toUtf8(input);
    if (!text)
        return Failure{text.error()};
    CsvText::Lines lines(text.value());
    std::optional<char> separator;
    std::vector<Pair> pairs;
    QByteArrayView line;
    while (lines.next(line)) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (!separator) {
            const Result<char> found = headerSeparator(line, lines.number());
            if (!found)
                return Failure{found.error()};
            separator = found.value();
            continue;
        }
        if (int(pairs.size()) >= kMaxPairs)
            return Failure{tooManyPairs()};
        const Result<Pair> pair = pairOf(line, *separator, lines.number());
        if (!pair)
            return Failure{pair.error()};
        pairs.push_back(pair.value());
    }
    if (!separator)
        return Failure{QStringLiteral("Die Datei ist leer.")};
    return pairs;
}

Result<std::vector<Pair>> loadCsv(const QString &path)
{
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("Die Datei „%1“ lässt sich nicht öffnen: %2")
                           .arg(name, file.errorString())};
    // A UTF-16 file may take twice the bytes of the same pairs in UTF-8.
    const qint64 limit = CsvText::maxFileBytes(file.peek(4), kMaxFileBytes);
    if (file.size() > limit)
        return Failure{
            QStringLiteral("Die Datei „%1“ ist zu groß für eine Passpunkt-Datei.").arg(name)};
    const QByteArray text = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return Failure{QStringLiteral("Die Datei „%1“ lässt sich nicht lesen: %2")
                           .arg(name, file.errorString())};
    Result<std::vector<Pair>> pairs = parseCsv(text);
    if (!pairs)
        return Failure{QStringLiteral("„%1“: %2").arg(name, pairs.error())};
    return pairs;
}

Status saveCsv(const QString &path, const std::vector<Pair> &pairs)
{
    QSaveFile file(path);
    const QByteArray text = toCsv(pairs);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return Failure{QStringLiteral("Die Datei „%1“ lässt sich nicht speichern: %2")
                           .arg(QFileInfo(path).fileName(), file.errorString())};
    return {};
}

} // namespace ControlPoints
