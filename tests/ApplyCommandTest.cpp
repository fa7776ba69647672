// Picture 2 aligned into picture 1's frame as the command line writes it: on pairs with a
// known overlay it gives picture 1 back where picture 2 reaches and is transparent where it
// does not; the transform file written by one call places picture 2 for the next; and every
// file that cannot be read or written is named, with the code the help gives.
#include "ApplyCommand.h"
#include "AlignmentPairs.h"
#include "CommandLine.h"
#include "ImageLibrary.h"
#include "OverlayGeometry.h"
#include "TransformFile.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

using CommandLine::Outcome;
using ControlPoints::Values;

// The weights add up to 1, so the result stays between 0 and 255 and a difference of two results
// is in grey levels. Alpha plays no part.
double grey(QRgb c)
{
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

QRgb pixelOf(const Picture &picture, int x, int y)
{
    // 24-bit rows, stored bottom-up.
    const std::uint8_t *row = picture.record().poi
                                  ? static_cast<const std::uint8_t *>(picture.record().poi) +
                                        (picture.height() - 1 - y) * picture.stride()
                                  : nullptr;
    // The bytes of a pixel are stored as blue, green, red, the reverse of what qRgb takes. The
    // pixel at x = 2 starts at byte 6 of its row.
    return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

// One known placement of picture 2, with zoom and compression in percent and the angle in degrees.
struct KnownCase {
    const char *name;
    double zoom, compression, angle;
    double extent; // of picture 2 over picture 1
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// type. Without it a failure would show the raw bytes of the struct instead of its name.
void PrintTo(const KnownCase &c, std::ostream *os)
{
    *os << c.name;
}

class AlignedOnAKnownOverlay : public ::testing::TestWithParam<KnownCase> {};

// The aligned picture matches picture 1 within 2 grey levels on average over the part that
// picture 2 covers wholly (no JPEG: its noise is not the resampling's), and its alpha is 0
// wherever the true overlay leaves a pixel's centre more than half a pixel outside picture
// 2, 255 wherever it puts it more than half a pixel inside.
TEST_P(AlignedOnAKnownOverlay, GivesPicture1BackWherePicture2Reaches)
{
    const KnownCase &c = GetParam();
    const cv::Size size1(400, 300);
    // The scene is larger than picture 1 in both directions, so there is picture content beyond
    // picture 1's frame as well.
    const cv::Mat scene = AlignmentPairs::photoLikeScene(
        cv::Size(int(size1.width * 1.4), int(size1.height * 1.4)), 21);
    AlignmentPairs::Recipe recipe = AlignmentPairs::recipeFor(
        size1, c.extent, AlignmentPairs::values(c.zoom, c.compression, c.angle), 230, 140, 1, 0);
    // This must come before makePair, which reads the recipe.
    recipe.quality1 = recipe.quality2 = 0;
    Result<AlignmentPairs::Made> made = AlignmentPairs::makePair(scene, recipe);
    ASSERT_TRUE(made.ok()) << made.error().toStdString();

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("ausgerichtet.png"));
    // The true values are passed in, not estimated ones, so an error in finding the alignment
    // cannot enter the measured difference.
    const Status written =
        ApplyCommand::writeAligned(made->picture1, made->picture2, recipe.truth, out, QString());
    ASSERT_TRUE(written.ok()) << written.error().toStdString();
    // PNG keeps colours and alpha without loss, so the file read back can stand for the result
    // itself. Its size must be picture 1's, whatever the size of picture 2.
    const QImage aligned(out);
    ASSERT_EQ(aligned.size(), QSize(size1.width, size1.height));
    ASSERT_TRUE(aligned.hasAlphaChannel());

    const Values &v = recipe.truth;
    // The test works out the placement once more from the same values, to know for each pixel
    // where it falls in picture 2.
    const Overlay::Params p = Overlay::fullSize(
        size1.width, size1.height, made->picture2.width(), made->picture2.height(),
        {v.zoom2, v.compression, v.angle, v.xMove, v.yMove});
    const Overlay::Geometry g = Overlay::compute(p);
    double sum = 0;
    int covered = 0;
    for (int y = 0; y < aligned.height(); ++y) {
        for (int x = 0; x < aligned.width(); ++x) {
            const QRgb a = aligned.pixel(x, y);
            // The half added to x and y asks for the centre of the pixel; the whole numbers would
            // be its top left corner.
            const std::optional<Overlay::Point> q =
                Overlay::pointOfPicture2(g, p, x + 0.5, y + 0.5);
            ASSERT_TRUE(q);
            // These factors turn lengths in picture 2 into lengths in picture 1. At a zoom of
            // 61.25, 10 pixels of picture 2 count as about 6.1, so the limits below mean the same
            // at each zoom.
            const double kx = double(g.W2) / p.pw2, ky = double(g.H2) / p.ph2;
            // The distance to the nearest of the four edges, negative when the point lies outside.
            // The smallest value decides, since being beyond a single edge is enough to be
            // outside.
            const double inside =
                std::min(std::min(q->x, p.pw2 - q->x) * kx, std::min(q->y, p.ph2 - q->y) * ky);
            // Between -0.52 and 0.52 the edge of picture 2 runs through the pixel or close by, so
            // neither its alpha nor its colour is checked there. Further out the alpha must be
            // exactly 0, further in exactly 255.
            if (inside <= -0.52)
                ASSERT_EQ(qAlpha(a), 0) << "at " << x << ", " << y;
            if (inside < 0.52)
                continue;
            ASSERT_EQ(qAlpha(a), 255) << "at " << x << ", " << y;
            sum += std::abs(grey(a) - grey(pixelOf(made->picture1, x, y)));
            ++covered;
        }
    }
    // At least a fifth of picture 1, more than 24000 pixels, must have been compared. This keeps a
    // mean over a few pixels from passing and rules out a division by zero in the next line.
    ASSERT_GT(covered, size1.area() / 5);
    const double mean = sum / covered;
    std::printf("[ %s ] mean grey difference %.3f over %d pixels (limit 2, margin %.3f)\n", c.name,
                mean, covered, 2 - mean);
    EXPECT_LE(mean, 2.0);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits. Together the cases enlarge, reduce and turn picture 2, and one compresses it too.
INSTANTIATE_TEST_SUITE_P(
    ApplyCommand, AlignedOnAKnownOverlay,
    ::testing::Values(KnownCase{"Unscaled", 100, 100, 0, 0.7},
                      KnownCase{"Enlarged", 173.5, 100, 0, 0.6},
                      KnownCase{"Reduced", 61.25, 100, 0, 0.7},
                      KnownCase{"ReducedFar", 27.5, 100, 0, 0.6},
                      KnownCase{"TurnedAndCompressed", 104.5, 91.5, 7.25, 0.6},
                      KnownCase{"TurnedUpsideDownAndReduced", 72.25, 100, 171.5, 0.6}),
    [](const ::testing::TestParamInfo<KnownCase> &info) { return std::string(info.param.name); });

// --- The command: files in, files out ---

class ApplyFiles : public ::testing::Test {
protected:
    // The two pictures differ in size as well as content, so exchanging them would show in the
    // sizes the tests expect.
    void SetUp() override
    {
        const QImage one = pattern(160, 120, 0);
        const QImage two = pattern(100, 80, 77);
        ASSERT_TRUE(one.save(path("eins.png")));
        ASSERT_TRUE(two.save(path("zwei.png")));
    }
    // Red repeats after 256 columns and green after 256 rows, as 7 and 5 share no factor with 256,
    // so within these small pictures a shift or turn changes the colours. The seed moves red and
    // green: with 77 the first pixel is (77, 77, 0).
    static QImage pattern(int w, int h, int seed)
    {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y,
                               qRgb((x * 7 + seed) % 256, (y * 5 + seed) % 256, (x * y) % 256));
        return image;
    }
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    // The five start values differ from one another and from a neutral placement, so two of them
    // exchanged on the way through a file would give another picture.
    Outcome request(Outcome::Action action) const
    {
        Outcome o;
        o.action = action;
        o.files = {path("eins.png"), path("zwei.png")};
        o.start = {Extended(120), Extended(90), Extended(12.5L), Extended(20), Extended(-5)};
        return o;
    }
    // The folder and its files are removed with the fixture. GoogleTest builds a new fixture for
    // each test, so no test finds the files of another.
    QTemporaryDir dir;
};

// What --align or --refine writes as the transform, --apply reads back: the same picture as
// from the values themselves.
TEST_F(ApplyFiles, TheTransformWrittenPlacesPicture2ForApply)
{
    Outcome align = request(Outcome::Align);
    align.transformFile = path("t.json");
    align.outputFile = path("direkt.png");
    Picture pictures[2];
    for (int i = 0; i < 2; ++i)
        pictures[i] = std::move(loadPicture(align.files[i]).value());
    // The outputs are written straight from the start values, without running an alignment first.
    // The placement in the transform file is therefore known, and the pictures are loaded here
    // because run() is not involved.
    ASSERT_TRUE(ApplyCommand::writeOutputs(pictures[0], pictures[1], align.start, align).ok());

    const Result<TransformFile::Transform> t = TransformFile::load(path("t.json"));
    ASSERT_TRUE(t.ok()) << t.error().toStdString();
    // The transform keeps the bare file name without its folder, while the request held the full
    // path.
    EXPECT_EQ(t->file1, "eins.png");
    EXPECT_EQ(t->size2, QSize(100, 80));

    Outcome apply = request(Outcome::Apply);
    // The start values are cleared so that the placement can come from nowhere but the transform
    // file. Left in place, they would hide a file that was ignored.
    apply.start = {};
    apply.transformFile = path("t.json");
    apply.outputFile = path("aus_datei.png");
    apply.differenceFile = path("differenz.png");
    const Outcome done = ApplyCommand::run(apply);
    ASSERT_EQ(done.exitCode, 0) << done.text.toStdString();
    EXPECT_TRUE(done.text.isEmpty());
    // The pictures must agree pixel for pixel, so the values have to survive the way through the
    // JSON text closely enough not to change the resampling.
    EXPECT_EQ(QImage(path("aus_datei.png")), QImage(path("direkt.png")));
    const QImage difference(path("differenz.png"));
    // The difference picture has picture 1's frame, 160 × 120, not the 100 × 80 of picture 2.
    EXPECT_EQ(difference.size(), QSize(160, 120));
    EXPECT_TRUE(difference.hasAlphaChannel());
}

// The change is a plain function pointer, so the lambdas below cannot capture anything; the
// request and the folder reach them as arguments.
struct FailureCase {
    const char *name;
    int exitCode;
    const char *message; // a part of it
    // Changes the request (and the folder) to make the failure.
    void (*make)(Outcome &request, const QTemporaryDir &dir);
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

// The function returns void because ASSERT_TRUE leaves it with a plain return. The file is closed
// when f goes out of scope, so its bytes are on hand before the command reads it.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The fixture already derives from Test through ApplyFiles, so the parameter is added through the
// interface class instead of TestWithParam.
class ApplyFailures : public ApplyFiles, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ApplyFailures, NameTheFileAndEndWithTheirCode)
{
    Outcome r = request(Outcome::Apply);
    // A valid output name is set before the case changes the request, so a case spoils one thing
    // and the rest stays usable.
    r.outputFile = path("aus.png");
    GetParam().make(r, dir);
    const Outcome o = ApplyCommand::run(r);
    // The code tells the two kinds of failure apart: 2 for input that is missing, damaged or does
    // not fit, 3 for an output that cannot be written.
    EXPECT_EQ(o.exitCode, GetParam().exitCode) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains(QString::fromUtf8(GetParam().message))) << o.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ApplyCommand, ApplyFailures,
    ::testing::Values(FailureCase{"PictureMissing", 2, "Bild 2 „",
                                  [](Outcome &r, const QTemporaryDir &d) {
                                      r.files[1] = d.filePath(QStringLiteral("fehlt.png"));
                                  }},
                      FailureCase{"TransformMissing", 2, "lässt sich nicht lesen",
                                  [](Outcome &r, const QTemporaryDir &d) {
                                      r.transformFile = d.filePath(QStringLiteral("fehlt.json"));
                                  }},
                      FailureCase{"TransformDamaged", 2, "kein gültiges JSON",
                                  [](Outcome &r, const QTemporaryDir &d) {
                                      r.transformFile = d.filePath(QStringLiteral("kaputt.json"));
                                      // The text breaks off inside an array, so the parser itself
                                      // must refuse it before any value is looked at.
                                      writeFile(r.transformFile, "{\"values\": [");
                                  }},
                      FailureCase{"TransformForOtherSizes", 2,
                                  "Die Transformation gilt für ein Bild 2 von 300 × 200 Pixel; „",
                                  [](Outcome &r, const QTemporaryDir &d) {
                                      TransformFile::Transform t;
                                      // Size 1 matches the real first picture, so the message must
                                      // come from picture 2, which is 100 × 80 and not 300 × 200.
                                      t.size1 = QSize(160, 120);
                                      t.size2 = QSize(300, 200);
                                      r.transformFile = d.filePath(QStringLiteral("anders.json"));
                                      ASSERT_TRUE(TransformFile::save(t, r.transformFile).ok());
                                  }},
                      FailureCase{"TransformBeyondTheFields", 2, "STAUCHY muss zwischen",
                                  [](Outcome &r, const QTemporaryDir &d) {
                                      TransformFile::Transform t;
                                      // A compression of 0 can be saved, so the range has to be
                                      // checked when the file is applied.
                                      t.placement.compression = 0;
                                      r.transformFile = d.filePath(QStringLiteral("flach.json"));
                                      ASSERT_TRUE(TransformFile::save(t, r.transformFile).ok());
                                  }},
                      FailureCase{"OutputFolderMissing", 3, "Bild 2 ausgerichtet „",
                                  [](Outcome &r, const QTemporaryDir &d) {
                                      // The folder "fehlt" is never created, so the picture is
                                      // worked out and then fails at writing.
                                      r.outputFile = d.filePath(QStringLiteral("fehlt/aus.png"));
                                  }},
                      FailureCase{"OutputOfNoKnownFormat", 3, "lässt sich nicht schreiben",
                                  [](Outcome &r, const QTemporaryDir &d) {
                                      r.outputFile = d.filePath(QStringLiteral("aus.xyz"));
                                  }},
                      FailureCase{"DifferenceFolderMissing", 3, "Das Differenzbild „",
                                  [](Outcome &r, const QTemporaryDir &d) {
                                      // The output name stays valid here, so the message must name
                                      // the difference picture and not the aligned one.
                                      r.differenceFile = d.filePath(QStringLiteral("fehlt/d.png"));
                                  }}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

} // namespace
