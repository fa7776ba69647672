/*
 * Stores a comparison session as JSON and reads it back with every field checked. toJson() and
 * fromJson() share the name and range tables below, so both directions agree on keys and
 * spellings. Reading goes from load() through fromJson() to the small read helpers, and the first
 * failure ends it with a text naming the place, so no half-read session gets out. Pictures are
 * stored as references only: resolve() finds their files again, and checksum() gives the SHA-256
 * sum that can be kept with a reference.
 */
#include "SessionFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace SessionFile {

namespace {

// Compared exactly when reading, so changing it would turn away every session saved before.
const QString kFormat = QStringLiteral("motivo-session");

// Used in both directions: toJson() looks up the name by mode, fromJson() the mode by name.
struct ModeName {
    Overlay::CompareMode mode;
    const char *name;
};
// These names are part of the file format. Renaming one makes sessions that hold it fail as
// unknown, and a mode without an entry would be saved without a name and come back as the default.
constexpr std::array<ModeName, 6> kModes{{{Overlay::CompareMode::Blend, "blend"},
                                          {Overlay::CompareMode::Difference, "difference"},
                                          {Overlay::CompareMode::Split, "split"},
                                          {Overlay::CompareMode::Checker, "checker"},
                                          {Overlay::CompareMode::Lens, "lens"},
                                          {Overlay::CompareMode::SideBySide, "sideBySide"}}};

struct ModelName {
    Model model;
    const char *name;
};
// As the command line names them.
constexpr std::array<ModelName, 3> kModels{{{Model::Rotation, "rotation"},
                                            {Model::Compression, "stauchung"},
                                            {Model::RotationCompression, "beide"}}};

// One number of the file: its key, where it goes and the range it must lie in.
struct NumberRule {
    const char *key;
    // A pointer to member, so that one loop can read or write any of the fields in a given Values.
    double Values::*field;
    double minimum, maximum;
};
// A row added here is both saved and read, with its range checked on reading. Both bounds are
// allowed values.
constexpr std::array<NumberRule, 7> kValueRules{{
    {"zoom", &Values::zoom, 1, 30000},
    {"zoom2", &Values::zoom2, 1, 30000},
    {"transparency", &Values::transparency, 0, 100},
    {"compression", &Values::compression, 1, 30000},
    {"xMove", &Values::xMove, -kMaxShift, kMaxShift},
    {"yMove", &Values::yMove, -kMaxShift, kMaxShift},
    {"angle", &Values::angle, -kMaxAngle, kMaxAngle},
}};

QString number(double v)
{
    // For messages only: ten significant digits hide rounding noise, so 0.1 + 0.2 shows as 0.3.
    // The file itself gets the full double.
    return QString::number(v, 'g', 10);
}

// The number under `key` of `o` into `target` when present; refused when it is no number,
// not finite or outside [minimum, maximum]. `where` names the part of the file.
Status readNumber(const QJsonObject &o, const QString &key, double &target, double minimum,
                  double maximum, const QString &where)
{
    const QJsonValue v = o.value(key);
    // A missing key is no error: `target` keeps what the caller put there, which is how defaults
    // survive.
    if (v.isUndefined())
        return {};
    // The finite test has to come before the range test, because NaN compares false with both
    // bounds and would pass it.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return Failure{QStringLiteral("%1: „%2“ ist keine Zahl.").arg(where, key)};
    const double d = v.toDouble();
    if (d < minimum || d > maximum)
        return Failure{QStringLiteral("%1: „%2“ ist %3, erlaubt sind %4 bis %5.")
                           .arg(where, key, number(d), number(minimum), number(maximum))};
    target = d;
    return {};
}

Status readBool(const QJsonObject &o, const QString &key, bool &target, const QString &where)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return {};
    // Strict about the type: 0, 1, "true" and null are all refused, and only a missing key keeps
    // the default.
    if (!v.isBool())
        return Failure{QStringLiteral("%1: „%2“ ist weder true noch false.").arg(where, key)};
    target = v.toBool();
    return {};
}

// The object under `key`, or an empty one when the key is missing; refused when it is
// something else.
Result<QJsonObject> readObject(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // Null counts as missing here, unlike in readNumber() and readBool(), where it is refused.
    if (v.isUndefined() || v.isNull())
        return QJsonObject();
    if (!v.isObject())
        return Failure{QStringLiteral("„%1“ ist kein JSON-Objekt.").arg(key)};
    return v.toObject();
}

QJsonObject pictureJson(const PictureRef &p, const QDir &sessionDir)
{
    QJsonObject o;
    // Both paths are stored: the relative one survives moving the folder as a whole, the absolute
    // one moving the session alone. Where no relative path exists, as between two Windows drives,
    // Qt returns the absolute one, which resolve() can handle too. Forward slashes keep the text
    // the same on each platform.
    o.insert(QStringLiteral("path"),
             QDir::fromNativeSeparators(sessionDir.relativeFilePath(p.path)));
    o.insert(QStringLiteral("absolutePath"), QDir::fromNativeSeparators(p.path));
    o.insert(QStringLiteral("width"), p.size.width());
    o.insert(QStringLiteral("height"), p.size.height());
    // Left out while no sum is known; readPicture() then leaves the field empty.
    if (!p.sha256.isEmpty())
        o.insert(QStringLiteral("sha256"), QString::fromLatin1(p.sha256));
    return o;
}

Result<PictureRef> readPicture(const QJsonObject &root, const QString &key, const QString &name)
{
    const Result<QJsonObject> read = readObject(root, key);
    if (!read)
        return Failure{read.error()};
    const QJsonObject &o = read.value();
    PictureRef p;
    // A missing, null or empty object all mean that the session has no such picture, which is a
    // valid state.
    if (o.isEmpty())
        return p; // no file for this picture
    const QJsonValue relative = o.value(QStringLiteral("path"));
    const QJsonValue absolute = o.value(QStringLiteral("absolutePath"));
    // Types are checked before toString(), which would turn a number or a list into an empty text
    // and hide the mistake.
    if ((!relative.isUndefined() && !relative.isString()) ||
        (!absolute.isUndefined() && !absolute.isString()))
        return Failure{QStringLiteral("%1: der Pfad ist kein Text.").arg(name)};
    p.relativePath = relative.toString();
    p.path = absolute.toString();
    // One of the two paths is enough, as resolve() tries each that is present.
    if (p.path.isEmpty() && p.relativePath.isEmpty())
        return Failure{QStringLiteral("%1: die Datei ist nicht genannt.").arg(name)};
    // A relative text here would be looked up from the process's working directory and could name
    // a different file on each start.
    if (!p.path.isEmpty() && QDir::isRelativePath(p.path))
        return Failure{QStringLiteral("%1: „absolutePath“ ist kein absoluter Pfad.").arg(name)};
    // JSON strings can carry a null character, which system calls take as the end of a path.
    if (p.path.contains(QChar(0)) || p.relativePath.contains(QChar(0)))
        return Failure{QStringLiteral("%1: der Pfad enthält ein Nullzeichen.").arg(name)};
    double w = 0, h = 0;
    for (auto [k, target] :
         {std::pair{QStringLiteral("width"), &w}, std::pair{QStringLiteral("height"), &h}}) {
        // Once a picture is named its size is required, so absence is caught here; readNumber()
        // alone would let it pass and leave 0.
        if (!o.contains(k))
            return Failure{QStringLiteral("%1: „%2“ fehlt.").arg(name, k)};
        if (const Status s = readNumber(o, k, *target, 1, kMaxSide, name); !s)
            return Failure{s.error()};
        // The range test lets 12.5 through; this one refuses it, so the conversion to int below
        // loses nothing.
        if (*target != std::floor(*target))
            return Failure{QStringLiteral("%1: „%2“ ist keine ganze Zahl.").arg(name, k)};
    }
    p.size = QSize(int(w), int(h));
    const QJsonValue sum = o.value(QStringLiteral("sha256"));
    if (!sum.isUndefined()) {
        // Lower case matches what checksum() produces, so sums can be compared byte by byte even
        // when a file spells them in capitals.
        const QByteArray hex = sum.toString().toLatin1().toLower();
        static const QByteArray digits("0123456789abcdef");
        const bool isHex =
            std::all_of(hex.begin(), hex.end(), [](char c) { return digits.contains(c); });
        // The length test matters on its own, because all_of() is true for an empty text. SHA-256
        // has 32 bytes, hence 64 hex digits.
        if (!sum.isString() || hex.size() != 64 || !isHex)
            return Failure{QStringLiteral("%1: die Prüfsumme ist keine SHA-256-Summe.").arg(name)};
        p.sha256 = hex;
    }
    return p;
}

Result<std::vector<Pair>> readPairs(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return std::vector<Pair>{};
    if (!v.isArray())
        return Failure{QStringLiteral("Die Passpunkte sind keine Liste.")};
    const QJsonArray list = v.toArray();
    // Checked before reserve(), so that the memory set aside is bounded by kMaxPairs and not by
    // the file.
    if (list.size() > kMaxPairs)
        return Failure{QStringLiteral("Die Datei enthält %1 Passpunktpaare, höchstens %2 sind "
                                      "erlaubt.")
                           .arg(list.size())
                           .arg(kMaxPairs)};
    std::vector<Pair> pairs;
    pairs.reserve(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Messages count from 1, so the entry at index 0 is "Passpunktpaar 1".
        const QString where = QStringLiteral("Passpunktpaar %1").arg(i + 1);
        if (!list.at(i).isObject())
            return Failure{QStringLiteral("%1 ist kein JSON-Objekt.").arg(where)};
        const QJsonObject o = list.at(i).toObject();
        Pair p;
        // All four coordinates are required, for a pair lacking one would silently sit at a
        // default position. The pointers lead into `p`, which is copied to the list only after
        // every check.
        for (auto [key, target] :
             {std::pair{QStringLiteral("x1"), &p.x1}, std::pair{QStringLiteral("y1"), &p.y1},
              std::pair{QStringLiteral("x2"), &p.x2}, std::pair{QStringLiteral("y2"), &p.y2}}) {
            if (!o.contains(key))
                return Failure{QStringLiteral("%1: „%2“ fehlt.").arg(where, key)};
            if (const Status s =
                    readNumber(o, key, *target, -kMaxCoordinate, kMaxCoordinate, where);
                !s)
                return Failure{s.error()};
        }
        // The two flags may be missing and then keep the defaults of Pair.
        if (const Status s = readBool(o, QStringLiteral("checkPoint"), p.checkPoint, where); !s)
            return Failure{s.error()};
        if (const Status s = readBool(o, QStringLiteral("automatic"), p.automatic, where); !s)
            return Failure{s.error()};
        pairs.push_back(p);
    }
    return pairs;
}

} // namespace

QByteArray toJson(const Session &s, const QDir &sessionDir)
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormat);
    root.insert(QStringLiteral("version"), kVersion);
    // A picture that is not loaded gets no key at all, which readPicture() takes as no picture.
    if (s.picture1.loaded())
        root.insert(QStringLiteral("picture1"), pictureJson(s.picture1, sessionDir));
    if (s.picture2.loaded())
        root.insert(QStringLiteral("picture2"), pictureJson(s.picture2, sessionDir));

    QJsonObject values;
    // Covers all numbers of the rule table; the two mirror flags are no doubles and follow by
    // hand.
    for (const NumberRule &r : kValueRules)
        values.insert(QLatin1String(r.key), s.values.*r.field);
    values.insert(QStringLiteral("mirrorX"), s.values.mirrorX);
    values.insert(QStringLiteral("mirrorY"), s.values.mirrorY);
    root.insert(QStringLiteral("values"), values);

    QJsonObject view;
    for (const ModeName &m : kModes)
        if (m.mode == s.mode)
            view.insert(QStringLiteral("mode"), QLatin1String(m.name));
    view.insert(QStringLiteral("split"), s.splitFraction);
    view.insert(QStringLiteral("scrollX"), s.scroll.x());
    view.insert(QStringLiteral("scrollY"), s.scroll.y());
    root.insert(QStringLiteral("view"), view);

    QJsonObject blink;
    blink.insert(QStringLiteral("on"), s.blinking);
    blink.insert(QStringLiteral("interval"), s.blinkInterval);
    root.insert(QStringLiteral("blink"), blink);

    QJsonObject points;
    for (const ModelName &m : kModels)
        if (m.model == s.model)
            points.insert(QStringLiteral("model"), QLatin1String(m.name));
    QJsonArray pairs;
    // The array keeps the order of the pairs, and readPairs() restores it.
    for (const Pair &p : s.pairs) {
        QJsonObject o;
        o.insert(QStringLiteral("x1"), p.x1);
        o.insert(QStringLiteral("y1"), p.y1);
        o.insert(QStringLiteral("x2"), p.x2);
        o.insert(QStringLiteral("y2"), p.y2);
        o.insert(QStringLiteral("checkPoint"), p.checkPoint);
        o.insert(QStringLiteral("automatic"), p.automatic);
        pairs.append(o);
    }
    points.insert(QStringLiteral("pairs"), pairs);
    root.insert(QStringLiteral("controlPoints"), points);
    // QJsonObject sorts its keys, so the order of the insertions above has no effect on the text.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Result<Session> fromJson(const QByteArray &json)
{
    // Repeated from load(), because this function can also be given bytes from elsewhere; it keeps
    // oversized input from the parser.
    if (json.size() > kMaxBytes)
        return Failure{QStringLiteral("Die Datei ist zu groß für eine Sitzung.")};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Valid JSON with an array at the top is refused as well: everything below needs named keys.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Failure{QStringLiteral("Die Datei ist keine Sitzung von Motivo oder beschädigt "
                                      "(kein gültiges JSON).")};
    const QJsonObject root = doc.object();
    // Format and version come before any content, so that a foreign or newer file is reported as
    // such and not as one with a damaged field.
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        return Failure{QStringLiteral("Die Datei ist keine Sitzung von Motivo.")};
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (!version.isDouble() || !std::isfinite(version.toDouble()) || version.toDouble() < 1)
        return Failure{QStringLiteral("Die Version der Sitzung fehlt oder ist keine Zahl.")};
    // Versions from 1 up to kVersion read through the same code; what an older file lacks keeps
    // its default.
    if (version.toDouble() > kVersion)
        return Failure{QStringLiteral("Die Sitzung stammt aus einer neueren Version von Motivo "
                                      "(Format %1, diese Version liest bis %2).")
                           .arg(number(version.toDouble()))
                           .arg(kVersion)};

    Session s;
    // The key is for the file, the German name for the messages. `read` is not const, so its value
    // can be moved out.
    for (auto [key, target, name] :
         {std::tuple{QStringLiteral("picture1"), &s.picture1, QStringLiteral("Bild 1")},
          std::tuple{QStringLiteral("picture2"), &s.picture2, QStringLiteral("Bild 2")}}) {
        Result<PictureRef> read = readPicture(root, key, name);
        if (!read)
            return Failure{read.error()};
        *target = std::move(read.value());
    }

    const Result<QJsonObject> values = readObject(root, QStringLiteral("values"));
    if (!values)
        return Failure{values.error()};
    // Each value lands directly in `s`, which is discarded on failure. A missing "values" object
    // reads as an empty one, so all defaults stay.
    for (const NumberRule &r : kValueRules)
        if (const Status st = readNumber(values.value(), QLatin1String(r.key), s.values.*r.field,
                                         r.minimum, r.maximum, QStringLiteral("Werte"));
            !st)
            return Failure{st.error()};
    // Files of sessions before mirroring was known have none: not mirrored.
    for (const auto &[key, target] : {std::pair{QStringLiteral("mirrorX"), &s.values.mirrorX},
                                      std::pair{QStringLiteral("mirrorY"), &s.values.mirrorY}})
        if (const Status st = readBool(values.value(), key, *target, QStringLiteral("Werte")); !st)
            return Failure{st.error()};

    const Result<QJsonObject> view = readObject(root, QStringLiteral("view"));
    if (!view)
        return Failure{view.error()};
    const QJsonValue mode = view->value(QStringLiteral("mode"));
    if (!mode.isUndefined()) {
        // A mode that is no string reads as empty text, matches no name and is refused below.
        const auto m = std::find_if(kModes.begin(), kModes.end(), [&](const ModeName &n) {
            return mode.toString() == QLatin1String(n.name);
        });
        if (m == kModes.end())
            return Failure{QStringLiteral("Die Ansicht „%1“ ist unbekannt.").arg(mode.toString())};
        s.mode = m->mode;
    }
    const QString viewName = QStringLiteral("Ansicht");
    if (const Status st =
            readNumber(view.value(), QStringLiteral("split"), s.splitFraction, 0, 1, viewName);
        !st)
        return Failure{st.error()};
    // Read as doubles because readNumber() works on those. Missing keys leave 0, so an absent
    // position scrolls to the origin.
    double scrollX = 0, scrollY = 0;
    for (auto [key, target] : {std::pair{QStringLiteral("scrollX"), &scrollX},
                               std::pair{QStringLiteral("scrollY"), &scrollY}})
        if (const Status st =
                readNumber(view.value(), key, *target, -kMaxShift, kMaxShift, viewName);
            !st)
            return Failure{st.error()};
    // Rounds halves away from zero: 12.5 becomes 13 and -12.5 becomes -13. The range check has
    // already limited both to kMaxShift.
    s.scroll = QPoint(int(std::lround(scrollX)), int(std::lround(scrollY)));

    const Result<QJsonObject> blink = readObject(root, QStringLiteral("blink"));
    if (!blink)
        return Failure{blink.error()};
    const QString blinkName = QStringLiteral("Blinken");
    if (const Status st = readBool(blink.value(), QStringLiteral("on"), s.blinking, blinkName); !st)
        return Failure{st.error()};
    // Both ends count, so an interval of 0 is refused.
    if (const Status st = readNumber(blink.value(), QStringLiteral("interval"), s.blinkInterval, 1,
                                     30000, blinkName);
        !st)
        return Failure{st.error()};

    const Result<QJsonObject> points = readObject(root, QStringLiteral("controlPoints"));
    if (!points)
        return Failure{points.error()};
    const QJsonValue model = points->value(QStringLiteral("model"));
    // Treated like the view mode: absent keeps the default, an unknown name refuses the file.
    if (!model.isUndefined()) {
        const auto m = std::find_if(kModels.begin(), kModels.end(), [&](const ModelName &n) {
            return model.toString() == QLatin1String(n.name);
        });
        if (m == kModels.end())
            return Failure{QStringLiteral("Das Modell „%1“ der Passpunkte ist unbekannt.")
                               .arg(model.toString())};
        s.model = m->model;
    }
    // Absent pairs give an empty list. Not const, so that the vector is moved into the session and
    // not copied.
    Result<std::vector<Pair>> pairs = readPairs(points->value(QStringLiteral("pairs")));
    if (!pairs)
        return Failure{pairs.error()};
    s.pairs = std::move(pairs.value());
    return s;
}

QString resolve(const PictureRef &picture, const QDir &sessionDir)
{
    // The place relative to the session comes first, so a folder copied elsewhere uses its own
    // pictures. With "img/a.png", a session copied from /old to /new finds /new/img/a.png even
    // while /old/img/a.png still exists.
    if (!picture.relativePath.isEmpty()) {
        const QString beside = QDir::cleanPath(sessionDir.absoluteFilePath(picture.relativePath));
        if (QFileInfo::exists(beside))
            return beside;
    }
    // Only existence is tested, so the result can still be a folder or a device;
    // checkPictureFile() tells those apart.
    if (!picture.path.isEmpty() && QFileInfo::exists(picture.path))
        return QDir::cleanPath(picture.path);
    // Empty means that neither place has the file.
    return {};
}

Status checkPictureFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Failure{QStringLiteral("Die Datei gibt es nicht.")};
    if (info.isDir())
        return Failure{QStringLiteral("Das ist ein Ordner, keine Bilddatei.")};
    // What exists but is neither folder nor regular file ends here, because reading from a device
    // or pipe could block or never end.
    if (!info.isFile())
        return Failure{QStringLiteral("Das ist keine gewöhnliche Datei, sondern ein Gerät oder "
                                      "eine Verbindung.")};
    return {};
}

Result<QByteArray> checksum(const QString &path, const Background::CancelToken &token)
{
    // Comes before the opening, so that a device is never opened for its sum.
    if (const Status ok = checkPictureFile(path); !ok)
        return Failure{ok.error()};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{file.errorString()};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // One block of 1 MiB is reused for the whole file, so memory use does not grow with the
    // picture. It needs no clearing, as only bytes that were read are hashed.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        // Looked at once per block, so a cancellation waits for one read of 1 MiB at most.
        if (token.isCancelled())
            return Failure{QStringLiteral("Abgebrochen.")};
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return Failure{file.errorString()};
        if (n == 0)
            break;
        // Takes the `n` bytes just read and not the whole block: 2.5 MiB arrive as 1, 1 and 0.5
        // MiB, and the rest of the last block is old data.
        hash.addData(QByteArrayView(block.constData(), n));
    }
    // Gives 64 lower-case digits, the form readPicture() accepts.
    return hash.result().toHex();
}

std::vector<Result<QByteArray>> checksums(const QStringList &paths)
{
    std::vector<std::function<Result<QByteArray>(const Background::CancelToken &)>> jobs;
    // Each job holds its own copy of the path and reports in its own Result, so a file that cannot
    // be read does not spoil the sums of the others.
    for (const QString &path : paths)
        jobs.emplace_back(
            [path](const Background::CancelToken &token) { return checksum(path, token); });
    return Background::runEachAndWait<QByteArray>(jobs, QStringLiteral("Checksum"),
                                                  QStringLiteral("Abgebrochen."));
}

Status save(const Session &s, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{file.errorString()};
    // Relative picture paths count from the folder of the final file. absoluteDir() makes this
    // work for a bare file name too, which then means the current folder.
    const QByteArray json = toJson(s, QFileInfo(fileName).absoluteDir());
    // A partial write is treated as a failure, so a truncated session never replaces a good one.
    if (file.write(json) != json.size()) {
        file.cancelWriting();
        return Failure{file.errorString()};
    }
    // The existing session is replaced only here; until then the text sits in a temporary file.
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
}

Result<Session> load(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return Failure{QStringLiteral("Die Datei gibt es nicht.")};
    // Refused before opening, since a folder cannot be read and a device may have no end.
    if (!info.isFile())
        return Failure{QStringLiteral("Das ist keine Sitzungsdatei, sondern ein Ordner oder "
                                      "ein Gerät.")};
    // Spares opening a file that is plainly too large; the limit that holds is the one on the
    // bytes read below.
    if (info.size() > kMaxBytes)
        return Failure{QStringLiteral("Die Datei ist zu groß für eine Sitzung.")};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{file.errorString()};
    // No more than the limit, also when the file grew since it was looked at.
    const QByteArray json = file.read(kMaxBytes + 1);
    // The read asks for one byte over the limit to make an excess visible: exactly kMaxBytes pass,
    // one more is refused and not silently cut off.
    if (json.size() > kMaxBytes)
        return Failure{QStringLiteral("Die Datei ist zu groß für eine Sitzung.")};
    return fromJson(json);
}

} // namespace SessionFile
