// Loading several pictures at once: results in the order of the names, whichever thread
// finishes first; the caller's events go on meanwhile; the same pixels as one by one. Run
// under ThreadSanitizer too.
#include "ParallelLoad.h"
#include "PictureFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Every test gets its own temporary directory, filled with two JPEGs, a PNG and a text under a
// picture's name. Tests speak of files by bare name and turn them into full paths with path().
class ParallelLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage big(900, 600, QImage::Format_RGB32);
        // The colours vary along both axes, so a shifted or swapped row changes the bytes. At x =
        // 300, y = 5 the pixel is red 44, green 5, blue 41, each cut to its low eight bits.
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                big.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
        write("big.jpg", PictureFixtures::encode(big, "jpeg", 90));
        write("small.png", PictureFixtures::encode(PictureFixtures::quadrants(), "png"));
        write("grey.jpg", PictureFixtures::encode(
                              PictureFixtures::quadrants(QImage::Format_Grayscale8), "jpeg", 90));
        write("text.jpg", "Dies ist kein Bild.\n");
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        // The file closes when f goes out of scope, so the bytes are on disk before a test loads
        // them. A failed open leaves only this helper, but counts as fatal, and the test body is
        // then not run.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    // What each result is: its size, or its error.
    static QStringList describe(const std::vector<Result<Picture>> &results)
    {
        QStringList out;
        // Sizes and error texts share one list, so a single comparison checks successes, failures
        // and their order.
        for (const Result<Picture> &r : results)
            out << (r ? QStringLiteral("%1x%2").arg(r->width()).arg(r->height()) : r.error());
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(ParallelLoad, ResultsComeInTheOrderOfTheNames)
{
    const QString missing = QStringLiteral("Die Datei gibt es nicht.");
    const struct {
        const char *name;
        QStringList files;
        QStringList want;
    } cases[] = {
        {"none", {}, {}},
        {"one", {"small.png"}, {"48x32"}},
        {"the larger first", {"big.jpg", "small.png"}, {"900x600", "48x32"}},
        {"the larger last", {"small.png", "big.jpg"}, {"48x32", "900x600"}},
        {"failures between",
         {"fehlt.jpg", "big.jpg", "fehlt.png", "grey.jpg"},
         {missing, "900x600", missing, "48x32"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList files;
        for (const QString &f : c.files)
            files << path(f);
        // On the thread with the event loop, and on a thread without one.
        EXPECT_EQ(describe(loadPictures(files)), c.want);
        // The join comes before fromWorker is read, so the vector needs no lock.
        std::vector<Result<Picture>> fromWorker;
        std::thread([&] { fromWorker = loadPictures(files); }).join();
        EXPECT_EQ(describe(fromWorker), c.want);
    }
    // A file the general reader refuses: its own reason, not another file's.
    const std::vector<Result<Picture>> r = loadPictures({path("text.jpg"), path("small.png")});
    EXPECT_TRUE(r[0].error().startsWith(QStringLiteral("Das Format der Datei wird nicht")));
    EXPECT_TRUE(r[1].ok());
}

TEST_F(ParallelLoad, TheCallersEventsGoOnWhileItWaits)
{
    bool ran = false;
    // A zero timer fires only when this thread handles events. Nothing here does so after the
    // call, so ran can be true only if loadPictures handled them before it returned.
    QTimer::singleShot(0, [&] { ran = true; });
    const std::vector<Result<Picture>> r = loadPictures({path("big.jpg"), path("big.jpg")});
    EXPECT_TRUE(ran);
    EXPECT_TRUE(r[0].ok() && r[1].ok());
}

TEST_F(ParallelLoad, TogetherGivesThePixelsOfOneByOne)
{
    // The same file stands first and last, so two loads of it may overlap.
    const QStringList files = {path("big.jpg"), path("grey.jpg"), path("small.png"),
                               path("big.jpg")};
    const std::vector<Result<Picture>> together = loadPictures(files);
    ASSERT_EQ(together.size(), std::size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const Result<Picture> alone = loadPicture(files[i]);
        ASSERT_TRUE(alone.ok() && together[std::size_t(i)].ok());
        const Picture &a = alone.value(), &b = together[std::size_t(i)].value();
        // Depth, stride and height must agree first, because the length compared below comes from
        // a alone and would otherwise overrun a smaller b. Padding at the row ends is compared
        // too.
        ASSERT_EQ(a.bits(), b.bits());
        ASSERT_EQ(a.stride(), b.stride());
        ASSERT_EQ(a.height(), b.height());
        EXPECT_EQ(std::memcmp(a.record().poi, b.record().poi, std::size_t(a.stride() * a.height())),
                  0);
    }
}

} // namespace
