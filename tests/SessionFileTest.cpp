// The session file as plain values: everything written is read back, a folder moved as a
// whole still finds its pictures, later versions' additions are ignored, and damaged,
// truncated, future and hostile files are refused with a reason.
#include "SessionFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using SessionFile::Session;

// ASSERT needs a function returning void and leaves only this one: after a failure here the
// calling test is marked failed but goes on. The folder of `path` must exist, as opening a file
// creates none.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A session with every field away from its default.
Session fullSession(const QDir &dir)
{
    Session s;
    // The checksums are 64 characters long and made of the hex digits a and b, so they pass the
    // check for a SHA-256 sum that refuses "xyz" further down.
    s.picture1 = {dir.filePath("bilder/alt.jpg"), QSize(4000, 3000), QByteArray(64, 'a'), {}};
    s.picture2 = {dir.filePath("bilder/neu.png"), QSize(640, 480), QByteArray(64, 'b'), {}};
    // Filled by position, so a changed order of the fields would silently give the numbers other
    // meanings. The two flags at the end differ, which makes a mix-up of them visible. 111.11 and
    // -3.98 have no exact binary form and come back equal only if enough digits are written.
    s.values = {37, 111.11, 35, 93.5, -70, 12, -3.98, true, false};
    s.mode = Overlay::CompareMode::Split;
    s.splitFraction = 0.3125;
    s.blinking = true;
    s.blinkInterval = 450;
    // The two flags are set the opposite way round in the second pair, so swapping them or the
    // pairs would be noticed.
    s.pairs = {{10.5, 20.25, 11, 19, false, true}, {3000, 2000.5, 500, 400, true, false}};
    s.model = SessionFile::Model::RotationCompression;
    s.scroll = QPoint(-120, 340);
    return s;
}

// The picture files named in the session are never created: saving and loading must work without
// them, as finding them is left to `resolve`.
TEST(SessionFile, EverythingWrittenIsReadBack)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const Session s = fullSession(dir);
    ASSERT_TRUE(SessionFile::save(s, dir.filePath("arbeit.motivo")).ok());
    const Result<Session> read = SessionFile::load(dir.filePath("arbeit.motivo"));
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read.value(), s);
    // fullSession gives no such relative path and the sessions still compare equal, so the
    // comparison leaves it out and it needs a check of its own. It is the path as seen from the
    // folder of the session file.
    EXPECT_EQ(read->picture1.relativePath, "bilder/alt.jpg");
    // Already covered by the comparison of the whole sessions, but a failure here tells which part
    // differs.
    EXPECT_EQ(read->pairs, s.pairs);
    EXPECT_EQ(read->values, s.values);
}

// Every compare mode, the side-by-side one included, comes back as it was written.
TEST(SessionFile, EveryCompareModeIsReadBack)
{
    const QDir dir(QDir::tempPath());
    // The modes are listed by hand, so a new one is tested only once it is added here. The round
    // trip stays in memory; no file is written.
    for (const auto mode : {Overlay::CompareMode::Blend, Overlay::CompareMode::Difference,
                            Overlay::CompareMode::Split, Overlay::CompareMode::Checker,
                            Overlay::CompareMode::Lens, Overlay::CompareMode::SideBySide}) {
        SCOPED_TRACE(int(mode));
        Session s = fullSession(dir);
        s.mode = mode;
        const Result<Session> read = SessionFile::fromJson(SessionFile::toJson(s, dir));
        ASSERT_TRUE(read.ok()) << read.error().toStdString();
        EXPECT_EQ(read->mode, mode);
    }
}

// `from` is the folder the session was saved in, `to` the one it is read from. Each picture is
// stored with a relative and an absolute path, and `resolve` is given the folder to apply the
// relative one to.
TEST(SessionFile, AFolderMovedAsAWholeStillFindsItsPictures)
{
    QTemporaryDir before, after;
    const QDir from(before.path()), to(after.path());
    ASSERT_TRUE(from.mkdir("bilder") && to.mkdir("bilder"));
    writeFile(to.filePath("bilder/alt.jpg"), "x");
    // Only the moved copy exists: found relative to the session's folder.
    const QByteArray json = SessionFile::toJson(fullSession(from), from);
    const Result<Session> read = SessionFile::fromJson(json);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(SessionFile::resolve(read->picture1, to), to.filePath("bilder/alt.jpg"));
    // Picture 2 is nowhere: nothing is found.
    EXPECT_EQ(SessionFile::resolve(read->picture2, to), QString());
    // Without a file beside the session, the absolute path is the fallback.
    writeFile(from.filePath("bilder/neu.png"), "y");
    // `to` has a folder "bilder" but no neu.png in it, so the relative path leads nowhere and the
    // file in the old folder is taken.
    EXPECT_EQ(SessionFile::resolve(read->picture2, to), from.filePath("bilder/neu.png"));
}

TEST(SessionFile, UnknownKeysAreIgnoredAndMissingOnesKeepTheirDefaults)
{
    // Format and version alone make a valid session; everything else then equals a
    // default-constructed one.
    const Result<Session> minimal =
        SessionFile::fromJson(R"({"format":"motivo-session","version":1})");
    ASSERT_TRUE(minimal.ok()) << minimal.error().toStdString();
    EXPECT_EQ(minimal.value(), Session{});

    // Foreign keys stand at the top level ("mirror") and inside "values", "view" and a pair, so
    // ignoring them is tested at each of these depths.
    const Result<Session> extended = SessionFile::fromJson(R"({
        "format": "motivo-session", "version": 1, "mirror": {"picture2": true},
        "values": {"zoom2": 120, "sharpness": 3},
        "view": {"mode": "difference", "sideBySide": false},
        "controlPoints": {"pairs": [{"x1": 1, "y1": 2, "x2": 3, "y2": 4, "colour": "red"}]}})");
    ASSERT_TRUE(extended.ok()) << extended.error().toStdString();
    EXPECT_EQ(extended->values.zoom2, 120);
    // An object given in part keeps the defaults of its other values: zoom2 is set to 120, zoom
    // stays at 100.
    EXPECT_EQ(extended->values.zoom, 100);
    EXPECT_EQ(extended->mode, Overlay::CompareMode::Difference);
    ASSERT_EQ(extended->pairs.size(), 1u);
    // The flags of a pair may be left out and are then false, whereas a missing coordinate is
    // refused (see PairIncomplete). The extra parentheses keep the macro from splitting the braces
    // at their commas.
    EXPECT_EQ(extended->pairs[0], (SessionFile::Pair{1, 2, 3, 4, false, false}));
}

struct Refused {
    const char *name;
    QByteArray json;
    const char *reason; // a part of the message
};

// GoogleTest finds this by the type of its argument and prints the name of the case; without it a
// failure would show the bytes of the struct.
void PrintTo(const Refused &c, std::ostream *os)
{
    *os << c.name;
}

// A valid session with `key` of the object `part` set to the JSON value `value`.
QByteArray with(const char *part, const char *key, const char *value)
{
    // `value` is inserted as it stands, so a JSON text must bring its own quotes. with("values",
    // "zoom2", "0") gives {"format":"motivo-session","version":1,"values":{"zoom2":0}}.
    return QByteArray(R"({"format":"motivo-session","version":1,")") + part + R"(":{")" + key +
           R"(":)" + value + "}}";
}

class RefusedSession : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedSession, SaysWhy)
{
    const Refused &c = GetParam();
    const Result<Session> read = SessionFile::fromJson(c.json);
    // This has to end the test, since there is an error to read only when the session was refused.
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().contains(QString::fromUtf8(c.reason))) << read.error().toStdString();
}

// Built before main runs and from a folder that need not exist, as only the text is wanted. It
// stands above the list because that list cuts it in half.
const QByteArray kWhole = SessionFile::toJson(fullSession(QDir("/srv/fotos")), QDir("/srv/fotos"));

// Each row breaks one rule and expects the part of the message that names it. 1e308 still fits a
// double and is refused by the range of the zoom, while 1e999 does not and already fails as JSON.
// Pairs are counted from 1 in the messages. The last rows spell out the whole text because `with`
// can set only one key, and a picture needs its path, width and height before the value under test
// is the one at fault.
INSTANTIATE_TEST_SUITE_P(
    SessionFile, RefusedSession,
    ::testing::Values(
        Refused{"Empty", "", "kein gültiges JSON"},
        Refused{"Truncated", kWhole.left(kWhole.size() / 2), "kein gültiges JSON"},
        Refused{"NotAnObject", "[1, 2]", "kein gültiges JSON"},
        Refused{"OtherFormat", R"({"format":"motivo-transform","version":1})",
                "keine Sitzung von Motivo"},
        Refused{"NoFormat", R"({"version":1})", "keine Sitzung von Motivo"},
        Refused{"FutureVersion", R"({"format":"motivo-session","version":2})",
                "neueren Version von Motivo"},
        Refused{"VersionAsText", R"({"format":"motivo-session","version":"1"})",
                "Version der Sitzung"},
        Refused{"ValuesNotAnObject", R"({"format":"motivo-session","version":1,"values":[]})",
                "„values“ ist kein JSON-Objekt"},
        Refused{"ZoomTooLarge", with("values", "zoom", "1e308"), "„zoom“ ist"},
        Refused{"ZoomZero", with("values", "zoom2", "0"), "erlaubt sind 1 bis 30000"},
        Refused{"NumberBeyondDouble", with("values", "angle", "1e999"), "kein gültiges JSON"},
        Refused{"ShiftAsText", with("values", "xMove", R"("12")"), "„xMove“ ist keine Zahl"},
        Refused{"TransparencyNegative", with("values", "transparency", "-1"), "„transparency“"},
        Refused{"MirrorAsNumber", with("values", "mirrorX", "1"), "„mirrorX“ ist weder true"},
        Refused{"ScrollHuge", with("view", "scrollX", "1e15"), "„scrollX“"},
        Refused{"SplitOutside", with("view", "split", "1.5"), "„split“"},
        Refused{"UnknownMode", with("view", "mode", R"("mirror")"), "„mirror“ ist unbekannt"},
        Refused{"BlinkIntervalZero", with("blink", "interval", "0"), "„interval“"},
        Refused{"BlinkNotABool", with("blink", "on", "1"), "weder true noch false"},
        Refused{"UnknownModel", with("controlPoints", "model", R"("perspektive")"),
                "„perspektive“"},
        Refused{"PairsNotAList", with("controlPoints", "pairs", "{}"), "keine Liste"},
        Refused{"PairCoordinateHuge",
                with("controlPoints", "pairs", R"([{"x1":1e300,"y1":0,"x2":0,"y2":0}])"),
                "Passpunktpaar 1: „x1“"},
        Refused{"PairIncomplete", with("controlPoints", "pairs", R"([{"x1":1,"y1":2,"x2":3}])"),
                "„y2“ fehlt"},
        Refused{"PictureSizeMissing", with("picture1", "absolutePath", R"("/tmp/a.jpg")"),
                "Bild 1: „width“ fehlt"},
        Refused{"PictureWithoutFile", with("picture2", "width", "10"), "Bild 2: die Datei"},
        Refused{
            "PicturePathRelativeAsAbsolute",
            R"({"format":"motivo-session","version":1,"picture1":{"absolutePath":"a.jpg","width":1,"height":1}})",
            "kein absoluter Pfad"},
        Refused{
            "PictureSizeFractional",
            R"({"format":"motivo-session","version":1,"picture1":{"path":"a.jpg","width":1.5,"height":1}})",
            "keine ganze Zahl"},
        Refused{
            "PictureSizeHuge",
            R"({"format":"motivo-session","version":1,"picture1":{"path":"a.jpg","width":1e12,"height":1}})",
            "„width“"},
        Refused{
            "ChecksumNotHex",
            R"({"format":"motivo-session","version":1,"picture1":{"path":"a.jpg","width":1,"height":1,"sha256":"xyz"}})",
            "keine SHA-256-Summe"}));

TEST(SessionFile, TooManyPairsAreRefused)
{
    QByteArray pairs = "[";
    // Running up to and including kMaxPairs makes one pair too many: 10001 with a limit of 10000.
    // Only the first entry goes without a comma before it.
    for (int i = 0; i <= SessionFile::kMaxPairs; ++i)
        pairs += QByteArray(i ? "," : "") + R"({"x1":1,"y1":2,"x2":3,"y2":4})";
    pairs += "]";
    const Result<Session> read = SessionFile::fromJson(with("controlPoints", "pairs", pairs));
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().contains("10001 Passpunktpaare")) << read.error().toStdString();
}

// What is no session file at all is refused before anything is parsed: a folder, a
// device that never ends, and ten megabytes of JSON.
TEST(SessionFile, FilesThatAreNoSessionAreRefusedBeforeReading)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    // Well-formed JSON with a known format and version and an unknown key, which would be ignored:
    // its size is the one reason to refuse it. The padding alone has 10 × 1048576 = 10485760
    // bytes.
    QByteArray huge = R"({"format":"motivo-session","version":1,"padding":")";
    huge += QByteArray(10 << 20, 'x');
    huge += "\"}";
    writeFile(dir.filePath("gross.motivo"), huge);
    ASSERT_TRUE(dir.mkdir("ordner.motivo"));
    // Reading /dev/zero to its end would never return, so the test finishes only if the kind of
    // file is checked first. "fehlt.motivo" is never created.
    const struct {
        QString file;
        const char *reason;
    } cases[] = {
        {dir.filePath("gross.motivo"), "zu groß"},
        {dir.filePath("ordner.motivo"), "Ordner"},
        {"/dev/zero", "Gerät"},
        {dir.filePath("fehlt.motivo"), "gibt es nicht"},
    };
    for (const auto &c : cases) {
        const Result<Session> read = SessionFile::load(c.file);
        ASSERT_FALSE(read.ok()) << c.file.toStdString();
        EXPECT_TRUE(read.error().contains(QString::fromUtf8(c.reason)))
            << c.file.toStdString() << ": " << read.error().toStdString();
    }
    // The same text handed over directly is refused by its size too.
    EXPECT_FALSE(SessionFile::fromJson(huge).ok());
}

TEST(SessionFile, OnlyRegularFilesCountAsPictureFiles)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    writeFile(dir.filePath("bild.jpg"), "x");
    EXPECT_TRUE(SessionFile::checkPictureFile(dir.filePath("bild.jpg")).ok());
    // A folder, a device and a missing file. The checksum must refuse them by itself as well:
    // hashing /dev/zero would not come to an end.
    for (const QString &bad :
         {tmp.path(), QStringLiteral("/dev/zero"), dir.filePath("fehlt.jpg")}) {
        EXPECT_FALSE(SessionFile::checkPictureFile(bad).ok()) << bad.toStdString();
        EXPECT_FALSE(SessionFile::checksum(bad).ok()) << bad.toStdString();
    }
}

TEST(SessionFile, ChecksumsAreTheFilesSha256InTheOrderOfTheNames)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    writeFile(dir.filePath("abc"), "abc");
    writeFile(dir.filePath("leer"), "");
    // Larger than one block read.
    writeFile(dir.filePath("gross"), QByteArray(3 << 20, 'a'));
    // One result for each name, at the same position: the missing file fails at index 1 without
    // stopping the two after it.
    const std::vector<Result<QByteArray>> sums = SessionFile::checksums(
        {dir.filePath("abc"), dir.filePath("fehlt"), dir.filePath("leer"), dir.filePath("gross")});
    ASSERT_EQ(sums.size(), 4u);
    ASSERT_TRUE(sums[0].ok());
    EXPECT_EQ(sums[0].value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(sums[1].ok());
    ASSERT_TRUE(sums[2].ok());
    // The SHA-256 sum of no bytes at all: an empty file has a checksum and is not an error.
    EXPECT_EQ(sums[2].value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    ASSERT_TRUE(sums[3].ok());
    // Hashed here in one piece of 3145728 bytes, so a block lost or taken twice while reading the
    // file would give another sum. toHex writes lower-case digits, as the sums above have them.
    EXPECT_EQ(
        sums[3].value(),
        QCryptographicHash::hash(QByteArray(3 << 20, 'a'), QCryptographicHash::Sha256).toHex());
}

} // namespace
