// `motivo --stapel`: the list as it is read, and batches of small generated pairs run on
// several threads: the lines in the list's order, the failures in their lines, the stored
// results and a rerun that does nothing twice. Runs under ThreadSanitizer too.
#include "BatchCommand.h"
#include "AlignmentPairs.h"
#include "BatchList.h"
#include "BatchMemory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace {

using ControlPoints::Model;

// --- The list ---

struct ListCase {
    // Ends up as the test's name through the lambda at the end of the instantiation, so it has to
    // be unique and made of letters and digits only.
    const char *name;
    QByteArray text;
    // Each row as "given1|given2|model|error-start", error empty for a pair.
    QStringList rows;
};

// Flattens a row into one string, so that a failed comparison prints whole rows. The error is cut
// to 8 characters, just enough for "Zeile 3:"; the line number is compared but the wording is not,
// and a number of two digits would lose its colon.
QString described(const BatchList::Row &row)
{
    return row.given1 + QLatin1Char('|') + row.given2 + QLatin1Char('|') + row.modelName +
           QLatin1Char('|') + row.error.left(8);
}

class ListReading : public testing::TestWithParam<ListCase> {};

TEST_P(ListReading, GivesEveryRowInOrder)
{
    // The last argument is what a row without a model of its own falls back to: here rotation with
    // the automatic choice off, hence the "rotation" in the rows below whose third value is empty
    // or missing.
    const auto rows =
        BatchList::parse(GetParam().text, QStringLiteral("/liste"), {Model::Rotation, false});
    ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
    QStringList got;
    for (const BatchList::Row &row : rows.value())
        got << described(row);
    EXPECT_EQ(got, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, ListReading,
    testing::Values(
        ListCase{
            "HeaderInAnyCaseIsSkipped", "BILD1, Bild2\na.jpg,b.jpg\n", {"a.jpg|b.jpg|rotation|"}},
        ListCase{"HeaderWithModelColumn",
                 "bild1,bild2,modell\na.jpg,b.jpg,AUTO\nc.jpg,d.jpg,\n",
                 {"a.jpg|b.jpg|auto|", "c.jpg|d.jpg|rotation|"}},
        ListCase{"WithoutHeader", "a.jpg,b.jpg,stauchung\n", {"a.jpg|b.jpg|stauchung|"}},
        ListCase{"SemicolonsKeepCommasInPaths",
                 "bild1;bild2\nUrlaub, Tag 1.jpg;b.jpg;beide\n",
                 {"Urlaub, Tag 1.jpg|b.jpg|beide|"}},
        ListCase{"QuotesMayHoldTheSeparatorAndQuotes",
                 "\"a,1.jpg\",\"sagt \"\"b\"\".jpg\"\n",
                 {"a,1.jpg|sagt \"b\".jpg|rotation|"}},
        ListCase{"ByteOrderMarkCrLfAndEmptyLines",
                 "\xEF\xBB\xBF"
                 "bild1,bild2\r\n\r\na.jpg,b.jpg\r\n   \r\nc.jpg,d.jpg",
                 {"a.jpg|b.jpg|rotation|", "c.jpg|d.jpg|rotation|"}},
        ListCase{"MalformedRowsKeepTheirPlace",
                 "a.jpg\nb.jpg,c.jpg,quer\n\"d.jpg,e.jpg\nf.jpg,g.jpg\n,h.jpg\n",
                 {"a.jpg||rotation|Zeile 1:", "b.jpg|c.jpg|rotation|Zeile 2:",
                  "||rotation|Zeile 3:", "f.jpg|g.jpg|rotation|", "|h.jpg|rotation|Zeile 5:"}}),
    [](const testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

TEST(BatchList, RelativePathsAreTakenFromTheListsFolder)
{
    // The two rows cover the three kinds of path: a plain name gets "/liste/" in front, "../b.jpg"
    // is resolved to "/b.jpg" rather than kept as "/liste/../b.jpg", and an absolute path ignores
    // the folder.
    const auto rows = BatchList::parse("a.jpg,../b.jpg\n/bilder/c.jpg,d.jpg\n",
                                       QStringLiteral("/liste"), {Model::Rotation, true});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).path1, QStringLiteral("/liste/a.jpg"));
    EXPECT_EQ(rows->at(0).path2, QStringLiteral("/b.jpg"));
    EXPECT_EQ(rows->at(1).path1, QStringLiteral("/bilder/c.jpg"));
    // The fallback passed above has the automatic choice on, so a row without a model is named
    // "auto" although the fallback's model is rotation.
    EXPECT_EQ(rows->at(1).modelName, QStringLiteral("auto"));
    EXPECT_TRUE(rows->at(1).model.chooseModel);
}

TEST(BatchList, TheReasonsOfMalformedRowsNameTheLine)
{
    const auto rows =
        BatchList::parse("bild1,bild2\na.jpg\nb.jpg,c.jpg,quer\n", {}, {Model::Rotation, false});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).error, QStringLiteral("Zeile 2: 2 oder 3 Werte erwartet (bild1, bild2, "
                                                "wahlweise modell), gefunden 1."));
    EXPECT_EQ(rows->at(1).error, QStringLiteral("Zeile 3: Unbekanntes Modell „quer“: erlaubt sind "
                                                "rotation, stauchung, beide und auto."));
}

TEST(BatchList, UndecodableTextFails)
{
    // Undecodable bytes fail the list as a whole instead of giving a row with an error. The
    // literal is split so that "a" stays a character of its own and is not taken into the escape
    // \xFE.
    EXPECT_FALSE(BatchList::parse(QByteArray("\xFF\xFE"
                                             "a",
                                             3),
                                  {}, {Model::Rotation, false})
                     .ok());
}

// --- Memory ---

TEST(BatchMemory, AClaimLargerThanTheBudgetRunsAlone)
{
    BatchMemory::Budget budget(100);
    {
        // The full 500 is counted, not a value cut to the budget of 100. The inner scope matters:
        // the claim has to be given back before the next ones, which would otherwise wait on this
        // same thread for good.
        const BatchMemory::Claim big(budget, 500); // alone: granted at once
        EXPECT_EQ(budget.inUse(), 500);
    }
    const BatchMemory::Claim a(budget, 40);
    // 40 + 60 reaches the budget of 100 exactly and has to be granted; if a full budget counted as
    // exceeded, this line would hang instead of failing.
    const BatchMemory::Claim b(budget, 60); // fits beside the first
    EXPECT_EQ(budget.inUse(), 100);
}

TEST(BatchMemory, AClaimThatDoesNotFitWaitsForTheMemoryToBeGiven)
{
    BatchMemory::Budget budget(100);
    // Held in an optional so that it can be given back in the middle of the test; std::in_place
    // builds the claim inside it without a copy or a move.
    std::optional<BatchMemory::Claim> first(std::in_place, budget, 60);
    // Written by the second thread and read here only after join(), which orders the two accesses,
    // so it needs no atomic.
    std::int64_t seen = 0;
    std::thread second([&] {
        // 60 + 60 is more than 100, so this blocks until the first claim is gone. The value seen
        // then tells the cases apart: 60 after a proper wait, 120 if both were held together.
        const BatchMemory::Claim claim(budget, 60);
        seen = budget.inUse();
    });
    // Time for the second claim to be granted wrongly before the first is given back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Has to come before the join: the second thread waits for this memory, and joining first
    // would block both.
    first.reset();
    second.join();
    EXPECT_EQ(seen, 60);
    // The second claim went out of scope at the end of the lambda, so after the join nothing is
    // held.
    EXPECT_EQ(budget.inUse(), 0);
}

TEST(BatchMemory, PairsGrowWithTheirPixelsAndUnreadableOnesCountNothing)
{
    const auto small = BatchMemory::pairBytes(QSize(300, 200), QSize(300, 200));
    const auto large = BatchMemory::pairBytes(QSize(6000, 4000), QSize(6000, 4000));
    EXPECT_GT(large, small);
    // Both decoded at 4 bytes a pixel at least.
    EXPECT_GT(large, std::int64_t(2) * 4 * 6000 * 4000);
    // An invalid size stands for a picture whose header could not be read; one such side is enough
    // to make the whole pair count 0.
    EXPECT_EQ(BatchMemory::pairBytes(QSize(), QSize(300, 200)), 0);
}

// --- Batches of pairs ---

// A picture's pixels as an image to save.
QImage imageOf(Picture &picture)
{
    // The copy below takes three bytes a pixel, so any other depth would give a wrong image.
    // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
    // form.
    EXPECT_EQ(picture.bits(), 24);
    QImage image(picture.width(), picture.height(), QImage::Format_BGR888);
    // These rows run from the bottom up while QImage's run from the top down, so the order is
    // turned: with a height of 200, image row 0 comes from row 199 here. Only width * 3 bytes are
    // copied, since the padding at the end of a row may differ between the two.
    const std::uint8_t *rows = picture.pixels();
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(image.scanLine(y), rows + (picture.height() - 1 - y) * picture.stride(),
                    std::size_t(picture.width()) * 3);
    return image;
}

// What one run gave back: the exit code, the lines of the output stream (one JSON object each) and
// those of the error stream (progress and messages).
struct Printed {
    int code = -1;
    QStringList lines;
    QStringList progress;
};

// Text that is not JSON gives an empty object and no failure here; the tests notice it by the
// fields they then miss.
QJsonObject objectOf(const QString &line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

// The pictures are costly to make and shared by the suite; the list, the unreadable file and the
// output folder are put back before each test, because tests change them.
class BatchRun : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        // Made larger and reduced: detail enough for the search in small pictures.
        cv::Mat scene;
        // Reduced by 3 in both directions, so INTER_AREA averages blocks of 3 by 3 pixels.
        cv::resize(AlignmentPairs::photoLikeScene(cv::Size(1260, 840), 11), scene,
                   cv::Size(420, 280), 0, 0, cv::INTER_AREA);
        const cv::Size size1(300, 200);
        const auto recipeA = AlignmentPairs::recipeFor(
            size1, 0.8, AlignmentPairs::values(110, 100, 3), 150, 100, 0.9, 5);
        const auto recipeB = AlignmentPairs::recipeFor(
            size1, 0.7, AlignmentPairs::values(95, 100, -2), 140, 95, 1.1, -5);
        Result<AlignmentPairs::Made> a = AlignmentPairs::makePair(scene, recipeA);
        Result<AlignmentPairs::Made> b = AlignmentPairs::makePair(scene, recipeB);
        ASSERT_TRUE(a.ok() && b.ok());
        cv::Mat other;
        cv::resize(AlignmentPairs::photoLikeScene(cv::Size(900, 600), 99), other,
                   cv::Size(300, 200), 0, 0, cv::INTER_AREA);
        // The other scene is just 300 by 200, as large as picture 1, so the origin is set to its
        // corner; the remaining values stay those of pair A.
        AlignmentPairs::Recipe unrelated = recipeA;
        unrelated.origin = cv::Point(0, 0);
        unrelated.size1 = cv::Size(300, 200);
        Result<AlignmentPairs::Made> u = AlignmentPairs::makePair(other, unrelated);
        ASSERT_TRUE(u.ok());
        ASSERT_TRUE(imageOf(a->picture1).save(path("a1.png")));
        ASSERT_TRUE(imageOf(a->picture2).save(path("a2.png")));
        // The space in the name is intended: the list gives this file in quotes.
        ASSERT_TRUE(imageOf(b->picture1).save(path("b 1.png")));
        ASSERT_TRUE(imageOf(b->picture2).save(path("b2.png")));
        // Only picture 2 is needed, as the list sets it against a1.png from the first scene.
        ASSERT_TRUE(imageOf(u->picture2).save(path("fremd.png")));
        s_truthA = recipeA.truth;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static QString path(const QString &name) { return s_dir->filePath(name); }

    // Opening for writing truncates, which also undoes the readable copy that the rerun test
    // leaves in place of kaputt.png.
    void SetUp() override
    {
        QFile broken(path("kaputt.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("kein Bild");
        broken.close();
        QFile list(path("liste.csv"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(kList);
        list.close();
        // Stored results would make a later test skip its pairs. Removing a folder that does not
        // exist does no harm.
        QDir(path("aus")).removeRecursively();
    }

    // Starts below the parsing of arguments, with the request filled in by hand. The input is
    // needed only when the list file is "-".
    static Printed run(const QString &listFile, const QString &outputFolder = QString(),
                       QIODevice *input = nullptr)
    {
        CommandLine::Outcome request;
        request.action = CommandLine::Outcome::Batch;
        request.listFile = listFile;
        request.outputFolder = outputFolder;
        QBuffer output, errors;
        output.open(QIODevice::WriteOnly);
        errors.open(QIODevice::WriteOnly);
        Printed r;
        // Two workers whatever the machine: the pairs really run side by side.
        r.code = BatchCommand::run(request, {input, &output, &errors}, 2);
        // Skipping empty parts drops the piece after the last line break, so that the size of the
        // list is the number of lines.
        r.lines = QString::fromUtf8(output.data()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.progress = QString::fromUtf8(errors.data()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return r;
    }

    // Two pairs that align, one unrelated, one unreadable file, two malformed rows.
    static constexpr const char *kList = "Bild1;Bild2;Modell\n"
                                         "a1.png;a2.png\n"
                                         "\"b 1.png\";b2.png;auto\n"
                                         "a1.png;fremd.png\n"
                                         "a1.png;kaputt.png\n"
                                         "a1.png\n"
                                         "a1.png;a2.png;quer\n";
    static constexpr int kRows = 6;

    static inline QTemporaryDir *s_dir = nullptr;
    static inline ControlPoints::Values s_truthA;
};

TEST_F(BatchRun, GivesOneLineARowInTheListsOrderWithTheFailuresInTheirLines)
{
    const Printed r = run(path("liste.csv"));
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.lines.size(), kRows) << r.lines.join(QLatin1Char('\n')).toStdString();
    // The row with a single value has no second name, while the row with the unknown model keeps
    // both of its names.
    const QStringList given2 = {"a2.png", "b2.png", "fremd.png", "kaputt.png", "", "a2.png"};
    for (int i = 0; i < kRows; ++i) {
        const QJsonObject o = objectOf(r.lines[i]);
        EXPECT_EQ(o.value("bild2").toString(), given2[i]) << i;
        // Rows 0 and 1 align; the unrelated pair, the unreadable file and the two malformed rows,
        // 2 to 5, carry an error. The exit code is still 0.
        EXPECT_EQ(o.contains("error"), i >= 2) << r.lines[i].toStdString();
    }
    const QJsonObject a = objectOf(r.lines[0]);
    EXPECT_EQ(a.value("bild1").toString(), QStringLiteral("a1.png"));
    EXPECT_NEAR(a.value("Zoomed2").toDouble(), double(s_truthA.zoom2), 0.5);
    EXPECT_NEAR(a.value("WinkelEd").toDouble(), double(s_truthA.angle), 0.2);
    EXPECT_EQ(a.value("model").toString(), QStringLiteral("rotation"));
    EXPECT_EQ(objectOf(r.lines[1]).value("bild1").toString(), QStringLiteral("b 1.png"));
    EXPECT_TRUE(objectOf(r.lines[1]).contains("Zoomed2"));
    EXPECT_TRUE(objectOf(r.lines[3])
                    .value("error")
                    .toString()
                    .startsWith(QStringLiteral("Bild 2 „kaputt.png“ lässt sich nicht laden: ")));
    EXPECT_TRUE(objectOf(r.lines[4]).value("error").toString().startsWith("Zeile 6:"));
    EXPECT_TRUE(objectOf(r.lines[5]).value("error").toString().startsWith("Zeile 7:"));

    // One progress line a pair and the summary.
    ASSERT_EQ(r.progress.size(), kRows + 1);
    EXPECT_EQ(r.progress.filter(QStringLiteral(": ausgerichtet (")).size(), 2);
    EXPECT_EQ(r.progress.filter(QStringLiteral(": fehlgeschlagen: ")).size(), 4);
    EXPECT_TRUE(r.progress.last().startsWith(
        QStringLiteral("Fertig: 6 Paare, 2 ausgerichtet, 0 übersprungen, 4 fehlgeschlagen")));
}

TEST_F(BatchRun, StoresTheAlignedPicturesAndARerunDoesNoWorkTwice)
{
    // Two levels that do not exist, as SetUp removed "aus", so the run has to create both.
    const QString folder = path("aus/neu");
    const Printed first = run(path("liste.csv"), folder);
    ASSERT_EQ(first.code, 0);
    ASSERT_EQ(first.lines.size(), kRows);
    QDir out(folder);
    const QStringList pictures = out.entryList({"*.png"}, QDir::Files);
    ASSERT_EQ(pictures.size(), 2) << pictures.join(' ').toStdString();
    for (const QString &name : pictures) {
        // An aligned picture 2 takes the size of picture 1, 300 by 200.
        EXPECT_EQ(QImage(out.filePath(name)).size(), QSize(300, 200)) << name.toStdString();
        EXPECT_TRUE(name.startsWith("a2-") || name.startsWith("b2-")) << name.toStdString();
    }
    // The aligned pairs and the unrelated one; the unreadable file is tried again.
    QStringList results = out.entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(results.size(), 3) << results.join(' ').toStdString();
    QList<QDateTime> times;
    for (const QString &name : results)
        times << QFileInfo(out.filePath(name)).lastModified();

    const Printed second = run(path("liste.csv"), folder);
    EXPECT_EQ(second.code, 0);
    // Skipped pairs still print their lines, the same as in the first run, including the stored
    // failure of the unrelated pair.
    EXPECT_EQ(second.lines, first.lines);
    EXPECT_EQ(second.progress.filter(QStringLiteral(": übersprungen (schon fertig)")).size(), 3);
    EXPECT_EQ(second.progress.filter(QStringLiteral("kaputt.png: fehlgeschlagen")).size(), 1);
    EXPECT_EQ(out.entryList({"*.json"}, QDir::Files), results);
    for (int i = 0; i < results.size(); ++i)
        EXPECT_EQ(QFileInfo(out.filePath(results[i])).lastModified(), times[i]);

    // Once the file can be read, the pair is done and stored.
    QFile::remove(path("kaputt.png"));
    // QFile::copy does not overwrite, so it would return false if the broken file were still
    // there.
    ASSERT_TRUE(QFile::copy(path("a2.png"), path("kaputt.png")));
    const Printed third = run(path("liste.csv"), folder);
    EXPECT_FALSE(objectOf(third.lines[3]).contains("error")) << third.lines[3].toStdString();
    EXPECT_EQ(out.entryList({"*.json"}, QDir::Files).size(), 4);
}

TEST_F(BatchRun, ReadsTheListFromAStreamWithPathsFromTheCurrentFolder)
{
    // The current folder belongs to the whole process. It is put back before the first check on
    // the result, so that a failing check cannot leave it changed for later tests.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(s_dir->path()));
    QBuffer input;
    input.setData("bild1,bild2\na1.png,a2.png\n");
    input.open(QIODevice::ReadOnly);
    const Printed r = run(QStringLiteral("-"), QString(), &input);
    QDir::setCurrent(before);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_FALSE(objectOf(r.lines[0]).contains("error")) << r.lines[0].toStdString();
}

TEST_F(BatchRun, AListThatCannotBeReadEndsWithCode2)
{
    const Printed missing = run(path("fehlt.csv"));
    EXPECT_EQ(missing.code, CommandLine::kUsageError);
    EXPECT_TRUE(missing.lines.isEmpty());
    // The message is the only line on the error stream: no progress and no summary, because no
    // pair was begun.
    ASSERT_EQ(missing.progress.size(), 1);
    EXPECT_TRUE(missing.progress[0].startsWith(QStringLiteral("Die Liste „")))
        << missing.progress[0].toStdString();

    QFile odd(path("utf16.csv"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write("\xFF\xFE"
              "a",
              3);
    odd.close();
    EXPECT_EQ(run(path("utf16.csv")).code, CommandLine::kUsageError);
}

} // namespace
