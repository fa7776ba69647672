/*
 * Converts a placement of picture 2 over picture 1 to and from a JSON file that holds it twice: as
 * the values of the input fields and as a 3x3 matrix in full-size pixels. Writing runs from save()
 * through toJson(), which derives the matrix from the placement with the overlay's own geometry.
 * Reading runs from load() through fromJson(), which takes the values when they are there and
 * otherwise has placementOf() work them out from the matrix. Problems come back as a Failure with
 * a text for the user, and the functions share nothing but the constants for the format, the keys
 * and the tolerance.
 */
#include "TransformFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <numbers>
#include <optional>
#include <tuple>

namespace TransformFile {

namespace {

// fromJson compares this exactly when the key is there. A file without a format key is still
// accepted, which lets in a bare matrix from another program.
const QString kFormat = QStringLiteral("motivo-transform");
constexpr int kVersion = 1;

// The keys of the seven values: the names of the fields that hold them.
const QString kZoom = QStringLiteral("zoomed");
// Keys are matched with their exact spelling and case, so changing one makes the values in
// existing files unreadable.
const QString kZoom2 = QStringLiteral("Zoomed2");
const QString kTransparency = QStringLiteral("TransEd");
const QString kCompression = QStringLiteral("StauchYEd");
const QString kXMove = QStringLiteral("XmoveEd");
const QString kYMove = QStringLiteral("YMoveEd");
const QString kAngle = QStringLiteral("WinkelEd");
const QString kMirrorX = QStringLiteral("mirrorX"); // not a field: the view menu's mirroring
const QString kMirrorY = QStringLiteral("mirrorY");

// A turn and scales this close to a pure one are taken as one: what doubles written with
// their shortest digits and read back may differ by.
constexpr double kTolerance = 1e-9;

// An empty size is left out rather than written as 0, because pixels() refuses anything below 1
// and the file could not be read back.
QJsonObject pictureObject(QSize size, const QString &file)
{
    QJsonObject o;
    o.insert(QStringLiteral("file"), file);
    if (!size.isEmpty()) {
        o.insert(QStringLiteral("width"), size.width());
        o.insert(QStringLiteral("height"), size.height());
    }
    return o;
}

// A positive whole number of pixels, or nothing.
std::optional<int> pixels(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is checked before the conversion, since converting a double that does not fit an
    // int is undefined. Written as a negated condition, the test also refuses NaN. 640.0 gives
    // 640, while 640.5 and 0 give nothing.
    if (!(d >= 1 && d <= 2147483647.0) || d != std::floor(d))
        return std::nullopt;
    return int(d);
}

// A size that is missing altogether is no error and gives an invalid QSize; only placementOf()
// insists on one, for picture 2. With just one of width and height present, or one that is no
// positive whole number, reading fails.
Result<QSize> pictureSize(const QJsonObject &root, const QString &key, const QString &name)
{
    const QJsonValue v = root.value(key);
    const QJsonObject o = v.toObject();
    if (v.isUndefined() || (o.value(QStringLiteral("width")).isUndefined() &&
                            o.value(QStringLiteral("height")).isUndefined()))
        return QSize();
    const std::optional<int> w = pixels(o.value(QStringLiteral("width")));
    const std::optional<int> h = pixels(o.value(QStringLiteral("height")));
    if (!v.isObject() || !w || !h)
        return Failure{QStringLiteral("Die Größe von %1 ist keine Zahl von Pixeln.").arg(name)};
    return QSize(*w, *h);
}

// Stores the rows one after the other: row r, column c is at r * 3 + c, so the shift is in m[2]
// for x and in m[5] for y. matrix() and placementOf() rely on this layout.
Result<Matrix> readMatrix(const QJsonValue &v)
{
    const QString wrong = QStringLiteral("Die Matrix muss aus drei Zeilen mit je drei Zahlen "
                                         "bestehen, die letzte 0 0 1.");
    const QJsonArray rows = v.toArray();
    if (!v.isArray() || rows.size() != 3)
        return Failure{wrong};
    Matrix m{};
    for (int r = 0; r < 3; ++r) {
        const QJsonArray row = rows[r].toArray();
        if (!rows[r].isArray() || row.size() != 3)
            return Failure{wrong};
        for (int c = 0; c < 3; ++c) {
            if (!row[c].isDouble() || !std::isfinite(row[c].toDouble()))
                return Failure{wrong};
            m[std::size_t(r * 3 + c)] = row[c].toDouble();
        }
    }
    // Compared exactly, without a tolerance: a last row of 0 0 2 is refused too, although dividing
    // by 2 would make it affine.
    if (m[6] != 0 || m[7] != 0 || m[8] != 1)
        return Failure{wrong + QStringLiteral(" Eine perspektivische Transformation kann "
                                              "Motivo nicht darstellen.")};
    return m;
}

// The values present in `o`: a number each, finite.
Result<bool> readValue(const QJsonObject &o, const QString &key, Extended &target, bool needed)
{
    // Returns true when `target` was set and false when an optional value is absent, in which case
    // `target` keeps its default. A value that is present but is no finite number fails even when
    // it is optional.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() && !needed)
        return false;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return Failure{QStringLiteral("Der Wert %1 fehlt oder ist keine Zahl.").arg(key)};
    target = Extended(v.toDouble());
    return true;
}

} // namespace

// Asks the overlay's geometry where three points of picture 2 land instead of repeating its
// formulas, so the mirroring, turn and scales in the placement are all included. An affine map is
// fixed by three points: the landing of (0, 0) is the shift, and the differences to it from (1, 0)
// and (0, 1) are the first and second columns. If (0, 0) lands at (10, 20) and (1, 0) at (12, 20),
// the first column is (2, 0).
Matrix matrix(QSize size1, QSize size2, const Overlay::Placement &placement)
{
    const Overlay::Params p =
        Overlay::fullSize(size1.width(), size1.height(), size2.width(), size2.height(), placement);
    const Overlay::Geometry g = Overlay::compute(p);
    const Overlay::Point t = Overlay::landing(g, p, 0, 0);
    const Overlay::Point ex = Overlay::landing(g, p, 1, 0);
    const Overlay::Point ey = Overlay::landing(g, p, 0, 1);
    return {ex.x - t.x, ey.x - t.x, t.x, ex.y - t.y, ey.y - t.y, t.y, 0, 0, 1};
}

// The reverse of matrix(), for matrices made of mirroring, turn, two scales and shift. The size of
// picture 2 is needed because mirroring works across its width and the turn leaves its lower left
// corner in place.
Result<Overlay::Placement> placementOf(const Matrix &given, QSize size2)
{
    if (size2.isEmpty())
        return Failure{QStringLiteral("Ohne die Größe von Bild 2 lässt sich die Matrix nicht in "
                                      "Werte umrechnen.")};
    // A matrix that mirrors is picture 2 with left and right exchanged, placed without
    // mirroring: x goes to (width - x) first. Mirrored top and bottom instead is the same
    // picture turned by half a turn more.
    Matrix m = given;
    // A negative determinant means that the map reverses orientation, which no turn or positive
    // scale can do.
    const bool mirrored = m[0] * m[4] - m[1] * m[3] < 0;
    if (mirrored) {
        // The shift has to be changed first, as it needs m[0] and m[3] with their old signs. For a
        // width of 640 and the first row -1 0 640, m[2] becomes 640 - 640 = 0 and m[0] becomes 1:
        // mirrored, but neither turned nor shifted.
        m[2] += m[0] * size2.width();
        m[5] += m[3] * size2.width();
        m[0] = -m[0];
        m[3] = -m[3];
    }
    // Across picture 2: kx (cos, -sin); down: ky (sin, cos), as the view turns it.
    const double kx = std::hypot(m[0], m[3]);
    // The lengths of the two columns are the scales. A zero length would be divided by below, and
    // the negated comparisons catch NaN as well.
    const double ky = std::hypot(m[1], m[4]);
    if (!(kx > 0) || !(ky > 0))
        return Failure{QStringLiteral("Die Matrix bildet Bild 2 auf keine Fläche ab.")};
    // The angle comes from the first column alone; the second must then match it, or the matrix
    // shears. Dividing by ky makes the tolerance independent of the scale.
    const double theta = std::atan2(-m[3], m[0]);
    const double c = std::cos(theta), s = std::sin(theta);
    if (std::abs(m[1] / ky - s) > kTolerance || std::abs(m[4] / ky - c) > kTolerance)
        return Failure{QStringLiteral("Die Matrix schert Bild 2; Motivo kann nur spiegeln, "
                                      "drehen, zoomen, stauchen und verschieben.")};
    // The height of picture 2 as placed. The lower left corner lands at (xMove, yMove + h2)
    // whatever the angle, so the shift is worked out from there and not from the upper left corner
    // that m[2] and m[5] describe. With h2 = 100 and a turn of 90 degrees, xMove is m[2] + 100 and
    // yMove is m[5] - 100.
    const double h2 = ky * size2.height();
    Overlay::Placement placement;
    placement.zoom2 = Extended(kx) * 100;
    // Compression is the vertical scale as a percentage of the horizontal one: kx = 2 and ky = 1
    // give zoom2 = 200 and compression = 50.
    placement.compression = Extended(ky) / Extended(kx) * 100;
    placement.angle = Extended(theta) * 180 / std::numbers::pi_v<Extended>;
    placement.xMove = Extended(m[2] + h2 * s);
    placement.yMove = Extended(m[5] - h2 * (1 - c));
    placement.mirrorX = mirrored;
    return placement;
}

// The matrix is computed afresh from the placement at each call, so both forms in the file agree.
QByteArray toJson(const Transform &t)
{
    const Matrix m = matrix(t.size1, t.size2, t.placement);
    QJsonArray rows;
    for (int r = 0; r < 3; ++r)
        rows.append(QJsonArray{m[std::size_t(r * 3)], m[std::size_t(r * 3 + 1)],
                               m[std::size_t(r * 3 + 2)]});
    // Explanations for whoever reads the file; fromJson does not look at them.
    QJsonObject conventions;
    conventions.insert(QStringLiteral("maps"),
                       QStringLiteral("Punkte von Bild 2 auf Punkte von Bild 1: (x1, y1, 1) = "
                                      "matrix · (x2, y2, 1)"));
    conventions.insert(QStringLiteral("units"), QStringLiteral("Pixel der Bilder in voller Größe"));
    conventions.insert(QStringLiteral("origin"),
                       QStringLiteral("die linke obere Ecke des Bildes; die Mitte des Pixels "
                                      "(i, j) liegt bei (i + 0.5, j + 0.5)"));
    conventions.insert(QStringLiteral("y"), QStringLiteral("nach unten"));
    conventions.insert(QStringLiteral("angle"),
                       QStringLiteral("WinkelEd in Grad, auf dem Bildschirm gegen den "
                                      "Uhrzeigersinn"));
    QJsonObject values;
    values.insert(kZoom, double(t.zoom));
    values.insert(kZoom2, double(t.placement.zoom2));
    values.insert(kTransparency, double(t.transparency));
    values.insert(kCompression, double(t.placement.compression));
    values.insert(kXMove, double(t.placement.xMove));
    values.insert(kYMove, double(t.placement.yMove));
    values.insert(kAngle, double(t.placement.angle));
    values.insert(kMirrorX, t.placement.mirrorX);
    values.insert(kMirrorY, t.placement.mirrorY);
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormat);
    root.insert(QStringLiteral("version"), kVersion);
    root.insert(QStringLiteral("matrix"), rows);
    root.insert(QStringLiteral("conventions"), conventions);
    root.insert(QStringLiteral("values"), values);
    root.insert(QStringLiteral("picture1"), pictureObject(t.size1, t.file1));
    root.insert(QStringLiteral("picture2"), pictureObject(t.size2, t.file2));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// When there is a values object the matrix is not even looked at, so editing only the matrix in
// such a file changes nothing.
Result<Transform> fromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Failure{QStringLiteral("Die Datei ist keine Transformation: kein gültiges JSON.")};
    const QJsonObject root = doc.object();
    const QJsonValue format = root.value(QStringLiteral("format"));
    if (!format.isUndefined() && format.toString() != kFormat)
        return Failure{QStringLiteral("Die Datei ist keine Transformation von Motivo.")};
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (!version.isUndefined() && !version.isDouble())
        return Failure{QStringLiteral("Die Version der Datei ist keine Zahl.")};
    // A missing version counts as the current one.
    if (version.toDouble(kVersion) > kVersion)
        return Failure{QStringLiteral("Die Datei stammt aus einer neueren Version von Motivo "
                                      "(Format %1, diese Version liest %2).")
                           .arg(version.toDouble())
                           .arg(kVersion)};
    Transform t;
    for (auto [key, size, file, name] :
         {std::tuple{QStringLiteral("picture1"), &t.size1, &t.file1, QStringLiteral("Bild 1")},
          std::tuple{QStringLiteral("picture2"), &t.size2, &t.file2, QStringLiteral("Bild 2")}}) {
        const Result<QSize> read = pictureSize(root, key, name);
        if (!read)
            return Failure{read.error()};
        *size = read.value();
        *file = root.value(key).toObject().value(QStringLiteral("file")).toString();
    }
    const QJsonValue values = root.value(QStringLiteral("values"));
    if (values.isObject()) {
        const QJsonObject v = values.toObject();
        // These five make up the placement and are required: a default silently standing in for
        // one would put picture 2 in the wrong place.
        for (const auto &[key, target] :
             {std::pair{kZoom2, &t.placement.zoom2},
              std::pair{kCompression, &t.placement.compression},
              std::pair{kAngle, &t.placement.angle}, std::pair{kXMove, &t.placement.xMove},
              std::pair{kYMove, &t.placement.yMove}}) {
            if (const Result<bool> read = readValue(v, key, *target, true); !read)
                return Failure{read.error()};
        }
        // Zoom and transparency do not enter the matrix, so they may be missing and then keep the
        // defaults of Transform.
        for (const auto &[key, target] :
             {std::pair{kZoom, &t.zoom}, std::pair{kTransparency, &t.transparency}}) {
            if (const Result<bool> read = readValue(v, key, *target, false); !read)
                return Failure{read.error()};
        }
        for (const auto &[key, target] : {std::pair{kMirrorX, &t.placement.mirrorX},
                                          std::pair{kMirrorY, &t.placement.mirrorY}}) {
            const QJsonValue flag = v.value(key);
            if (!flag.isUndefined() && !flag.isBool())
                return Failure{QStringLiteral("Der Wert %1 ist weder true noch false.").arg(key)};
            *target = flag.toBool(false);
        }
        return t;
    }
    if (!values.isUndefined())
        return Failure{QStringLiteral("Die Werte der Datei sind kein JSON-Objekt.")};
    // A matrix alone, as another program may write it.
    const QJsonValue m = root.value(QStringLiteral("matrix"));
    if (m.isUndefined())
        return Failure{QStringLiteral("Die Datei enthält weder Werte noch eine Matrix.")};
    const Result<Matrix> read = readMatrix(m);
    if (!read)
        return Failure{read.error()};
    // Only the size of picture 2 is needed here; that of picture 1 may be missing.
    const Result<Overlay::Placement> placement = placementOf(read.value(), t.size2);
    if (!placement)
        return Failure{placement.error()};
    t.placement = placement.value();
    return t;
}

Status save(const Transform &t, const QString &fileName)
{
    // QSaveFile writes to a temporary file and puts it in place of the target in commit(), so a
    // failure before that leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{file.errorString()};
    const QByteArray json = toJson(t);
    // A short write counts as a failure too, and cancelling keeps the incomplete text from
    // replacing the target.
    if (file.write(json) != json.size()) {
        file.cancelWriting();
        return Failure{file.errorString()};
    }
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
}

Result<Transform> load(const QString &fileName)
{
    QFile file(fileName);
    // A transform is a few hundred bytes; anything far larger is no transform.
    constexpr qint64 kLargest = 1 << 20;
    if (!file.open(QIODevice::ReadOnly))
        return Failure{file.errorString()};
    // The size is checked before reading, so that a huge file chosen by mistake is not loaded into
    // memory; the limit on read() holds even if the file grows in between.
    if (file.size() > kLargest)
        return Failure{QStringLiteral("Die Datei ist zu groß für eine Transformation.")};
    return fromJson(file.read(kLargest));
}

} // namespace TransformFile
