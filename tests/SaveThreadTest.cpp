// Saving on a runner as the main window does: the output rendered from pictures the window
// keeps drawing from, then written; a save cancelled half-way leaves no file and an older
// one as it was. Runs under ThreadSanitizer too.
#include "Background.h"
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "PictureFile.h"
#include "TestPictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

// The work of a save: the output rendered from the borrowed pictures, then written.
auto saveWork(const Overlay::Geometry &g, const Picture &picture1, const Picture &picture2,
              const QString &file, const Background::Progress &progress)
{
    // The pictures are captured as addresses and not copied, so both must outlive the run. The
    // geometry, the file name and the progress are captured by value.
    return [g, p1 = &picture1, p2 = &picture2, file,
            progress](const Background::CancelToken &cancel) -> Result<bool> {
        QImage composed;
        if (const Status rendered = Overlay::render(composed, g, *p1, *p2, false); !rendered)
            return Failure{rendered.error()};
        // The token and the progress reach only the writing, so the progress cannot rise before
        // the rendering is done. The lambda holds a copy of the progress while the cancelling test
        // reads its own, so copies have to share one count.
        if (const Status saved = PictureFile::save(composed, file, {}, cancel, progress); !saved)
            return Failure{saved.error()};
        return true;
    };
}

// How a save ended, as delivered.
struct Ended {
    // A save that failed has both flags false and tells its reason in `error`.
    bool cancelled = false, saved = false;
    QString error;
};

// The callback writes through a reference, so the optional must still exist at delivery. Until
// then it is empty, which is what the tests wait on.
auto hear(std::optional<Ended> &heard)
{
    return [&heard](const Background::Outcome<bool> &outcome) {
        heard = Ended{outcome.isCancelled(), outcome.ok(),
                      outcome.isCancelled() || outcome.ok() ? QString() : outcome.result().error()};
    };
}

Overlay::Params outputOf(const Picture &picture1, const Picture &picture2)
{
    Overlay::Params p;
    p.pw1 = picture1.width();
    p.ph1 = picture1.height();
    p.pw2 = picture2.width();
    p.ph2 = picture2.height();
    p.exportMode = true;
    p.phi = 5;
    p.XM = 12;
    p.L = p.O = 3;
    return p;
}

TEST(SaveThread, TheOutputIsRenderedAndWrittenWhileTheWindowDrawsFromTheSamePictures)
{
    // The colours change from pixel to pixel, so a shifted row or column shows in the comparison.
    // qRgb keeps the low eight bits: x = 299 gives red 43.
    const Picture picture1 =
        TestPictures::painted(300, 200, [](int x, int y) { return qRgb(x, y, (x ^ y) & 255); });
    const Picture picture2 =
        TestPictures::painted(120, 90, [](int x, int y) { return qRgb(255 - x, 2 * y, 40); });
    const Overlay::Geometry g = Overlay::compute(outputOf(picture1, picture2));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ausgabe.png"));

    Background::Runner runner;
    std::optional<Ended> heard;
    runner.run(saveWork(g, picture1, picture2, file, {}), hear(heard));
    // Meanwhile the view keeps rendering from the same pictures on this thread.
    QImage view;
    // The same pictures and values, but for a view of 200 × 150 instead of the output.
    Overlay::Params screen = outputOf(picture1, picture2);
    screen.exportMode = false;
    screen.viewW = 200;
    screen.viewH = 150;
    while (runner.busy())
        ASSERT_TRUE(
            Overlay::render(view, Overlay::compute(screen), picture1, picture2, false).ok());
    // qWaitFor runs the event loop, so an outcome posted to this thread can arrive; after 20
    // seconds the wait counts as failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 20000));
    ASSERT_TRUE(heard->saved) << heard->error.toStdString();

    // PNG keeps pixels exactly, so the file must equal a rendering of the same geometry made here
    // afterwards. The conversion is needed because images of different formats compare unequal.
    QImage expected;
    ASSERT_TRUE(Overlay::render(expected, g, picture1, picture2, false).ok());
    EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB32), expected);
}

TEST(SaveThread, ACancelHalfWayLeavesNoFileAndTheOlderOneAsItWas)
{
    // Six million pixels with hardly repeating colours keep the writer busy long enough to be
    // stopped midway.
    const Picture picture1 = TestPictures::painted(3000, 2000, [](int x, int y) {
        return qRgb((x * 7 + y) & 255, (x * y) & 255, (y * 3) & 255);
    });
    const Picture picture2 = TestPictures::white(10, 10);
    const Overlay::Geometry g = Overlay::compute(outputOf(picture1, picture2));
    QTemporaryDir dir;
    // Two cases in one loop: a PNG that does not exist yet and a BMP that does.
    for (const QString &name : {QStringLiteral("neu.png"), QStringLiteral("alt.bmp")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir.filePath(name);
        const bool older = name.startsWith(QStringLiteral("alt"));
        if (older) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("older contents");
        }
        // New in each round: a count left from the round before would end the waiting loop at
        // once.
        const Background::Progress progress;
        Background::Runner runner;
        std::optional<Ended> heard;
        runner.run(saveWork(g, picture1, picture2, file, progress), hear(heard));
        // Stopped as soon as the first rows are out, long before the last.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The loop also ends at the deadline, so the check after it tells whether writing really
        // began.
        while (progress.permille() <= 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GT(progress.permille(), 0);
        runner.cancel();
        // Waiting comes after the cancel and before the folder is looked at, so the run no longer
        // works on the files when they are checked.
        runner.wait();
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000));
        EXPECT_TRUE(heard->cancelled);
        // Below 1000 shows that the cancel came before the end of the writing, not after a
        // complete save.
        EXPECT_LT(progress.permille(), 1000);
        if (older) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), "older contents");
        } else {
            EXPECT_FALSE(QFile::exists(file));
        }
        // No temporary file stays behind either.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  older ? QStringList{name} : QStringList{});
    }
}

} // namespace
