// The transform file: written and read back, read from a matrix alone as another program
// writes it, and refused with a reason when it is no transform Motivo can hold.
#include "TransformFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

using TransformFile::Transform;

Transform sample()
{
    Transform t;
    t.placement = {111.11L, 97.5L, -4.05L, -70, 23, false, true};
    t.zoom = 42;
    t.transparency = 35;
    t.size1 = QSize(3000, 2000);
    t.size2 = QSize(2400, 1700);
    t.file1 = QStringLiteral("vorher.jpg");
    t.file2 = QStringLiteral("nachher „neu“.jpg");
    return t;
}

// Values go through doubles in the file: what comes back is the nearest double.
Overlay::Placement viaDouble(const Overlay::Placement &p)
{
    return {Extended(double(p.zoom2)),
            Extended(double(p.compression)),
            Extended(double(p.angle)),
            Extended(double(p.xMove)),
            Extended(double(p.yMove)),
            p.mirrorX,
            p.mirrorY};
}

TEST(TransformFile, RoundTripsThroughAFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.json"));
    const Transform t = sample();
    ASSERT_TRUE(TransformFile::save(t, name).ok());
    const Result<Transform> read = TransformFile::load(name);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    Transform want = t;
    want.placement = viaDouble(t.placement);
    EXPECT_EQ(read.value(), want);
}

// A program that writes only the matrix and the sizes gets the values back from it, to
// the precision the fields hold. A mirroring matrix is picture 2 with left and right
// exchanged; top and bottom exchanged is the same map, read as left and right exchanged
// and turned by half a turn more; both ways exchanged is half a turn.
TEST(TransformFile, ReadsTheValuesFromAMatrixAlone)
{
    const struct {
        const char *name;
        Overlay::Placement placement;
        bool sameValues = true; // else the same map by other values
    } cases[] = {
        {"Identity", {100, 100, 0, 0, 0}},
        {"TurnedAndShifted", {100, 100, 12.5L, -30, 44}},
        {"ZoomedCompressedTurned", {111.11L, 97.5L, -4.05L, -70, 23}},
        {"UpsideDown", {80, 100, 180, 2500, 1900}},
        {"MirroredLeftRight", {111.11L, 97.5L, 30, -70, 23, true, false}},
        {"MirroredBothWays", {100, 100, 90, 1700, 100, true, true}, false},
        {"MirroredTopBottom", {120, 100, -20, 40, 30, false, true}, false},
    };
    for (const auto &c : cases) {
        const QSize size1(3000, 2000), size2(2400, 1700);
        const TransformFile::Matrix m = TransformFile::matrix(size1, size2, c.placement);
        const QString json = QStringLiteral("{\"matrix\": [[%1, %2, %3], [%4, %5, %6], [0, 0, 1]],"
                                            " \"picture2\": {\"width\": 2400, \"height\": 1700}}")
                                 .arg(m[0], 0, 'g', 17)
                                 .arg(m[1], 0, 'g', 17)
                                 .arg(m[2], 0, 'g', 17)
                                 .arg(m[3], 0, 'g', 17)
                                 .arg(m[4], 0, 'g', 17)
                                 .arg(m[5], 0, 'g', 17);
        const Result<Transform> read = TransformFile::fromJson(json.toUtf8());
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().toStdString();
        const Overlay::Placement &p = read->placement;
        EXPECT_EQ(p.mirrorX, c.placement.mirrorX != c.placement.mirrorY) << c.name;
        EXPECT_FALSE(p.mirrorY) << c.name;
        if (c.sameValues) {
            // Zoom and compression are drawn at whole-pixel sizes: the matrix holds the drawn
            // size, which the values meet to its rounding.
            EXPECT_NEAR(double(p.zoom2), double(c.placement.zoom2), 100.0 / 2400) << c.name;
            EXPECT_NEAR(double(p.compression), double(c.placement.compression), 0.1) << c.name;
            EXPECT_NEAR(std::remainder(double(p.angle - c.placement.angle), 360.0), 0, 1e-9)
                << c.name;
            EXPECT_NEAR(double(p.xMove), double(c.placement.xMove), 1e-6) << c.name;
            EXPECT_NEAR(double(p.yMove), double(c.placement.yMove), 1e-6) << c.name;
        }
        // And the values read give the same matrix again.
        const TransformFile::Matrix again = TransformFile::matrix(size1, size2, p);
        // Other values for the same map may need a shift between whole pixels: the fields
        // hold the nearest.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(again[std::size_t(i)], m[std::size_t(i)],
                        !c.sameValues && (i == 2 || i == 5) ? 0.5 : 1e-6)
                << c.name << " " << i;
    }
}

struct BadFile {
    const char *name;
    const char *json;
    const char *reason; // a part of the message
};

void PrintTo(const BadFile &c, std::ostream *os)
{
    *os << c.name;
}

class ReadingBadTransform : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReadingBadTransform, SaysWhy)
{
    const Result<Transform> read = TransformFile::fromJson(GetParam().json);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().contains(QString::fromUtf8(GetParam().reason)))
        << read.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    TransformFile, ReadingBadTransform,
    ::testing::Values(
        BadFile{"NotJson", "Zoom 100", "kein gültiges JSON"},
        BadFile{"AnArray", "[1, 2, 3]", "kein gültiges JSON"},
        BadFile{"AnotherFormat", R"({"format": "etwas anderes"})", "keine Transformation von"},
        BadFile{"NewerVersion", R"({"format": "motivo-transform", "version": 7})",
                "neueren Version"},
        BadFile{"NothingInIt", R"({"format": "motivo-transform", "version": 1})",
                "weder Werte noch eine Matrix"},
        BadFile{"ValueMissing",
                R"({"values": {"Zoomed2": 100, "StauchYEd": 100, "WinkelEd": 0, "XmoveEd": 0}})",
                "YMoveEd"},
        BadFile{"ValueAText",
                R"({"values": {"Zoomed2": "groß", "StauchYEd": 100, "WinkelEd": 0,
                    "XmoveEd": 0, "YMoveEd": 0}})",
                "Zoomed2"},
        BadFile{"SizeNotWhole", R"({"picture2": {"width": 10.5, "height": 3}, "matrix": []})",
                "Größe von Bild 2"},
        BadFile{"SizeNegative", R"({"picture1": {"width": -10, "height": 3}, "matrix": []})",
                "Größe von Bild 1"},
        BadFile{"MatrixTooShort",
                R"({"picture2": {"width": 10, "height": 10}, "matrix": [[1, 0], [0, 1]]})",
                "drei Zeilen"},
        BadFile{"MatrixPerspective",
                R"({"picture2": {"width": 10, "height": 10},
                    "matrix": [[1, 0, 0], [0, 1, 0], [0.001, 0, 1]]})",
                "perspektivische"},
        BadFile{"MatrixSheared",
                R"({"picture2": {"width": 10, "height": 10},
                    "matrix": [[1, 0.2, 0], [0, 1, 0], [0, 0, 1]]})",
                "schert"},
        BadFile{"MatrixMirroredAndSheared",
                R"({"picture2": {"width": 10, "height": 10},
                    "matrix": [[-1, 0.2, 0], [0, 1, 0], [0, 0, 1]]})",
                "schert"},
        BadFile{"MatrixFlat",
                R"({"picture2": {"width": 10, "height": 10},
                    "matrix": [[0, 0, 5], [0, 0, 5], [0, 0, 1]]})",
                "keine Fläche"},
        BadFile{"MatrixWithoutSize", R"({"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]]})",
                "Größe von Bild 2"}),
    [](const ::testing::TestParamInfo<BadFile> &info) { return std::string(info.param.name); });

TEST(TransformFile, AFailedSaveSaysWhy)
{
    QTemporaryDir dir;
    const Status saved =
        TransformFile::save(sample(), dir.filePath(QStringLiteral("fehlt/t.json")));
    ASSERT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error().isEmpty());
}

TEST(TransformFile, RefusesAFileFarTooLarge)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("gross.json"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2 << 20, ' '));
    f.close();
    const Result<Transform> read = TransformFile::load(name);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().contains("zu groß"));
    EXPECT_FALSE(TransformFile::load(dir.filePath(QStringLiteral("fehlt.json"))).ok());
}

} // namespace
