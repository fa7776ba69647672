// The fuzzer's road through loading, drawing and rendering, taken by every sample picture
// and every hostile file, and by every input kept in the regressions folder (inputs that
// once broke it), from its file and from its bytes alike.
#include "LoadDrawRender.h"
#include "ImageLibrary.h"
#include "PictureFixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Readable and hostile files share one list and one path; only the count at the end tells them
// apart.
TEST(LoadDrawRender, EverySampleAndHostileFileGoesThroughWithoutFault)
{
    QList<QPair<QString, QByteArray>> files;
    for (const PictureFixtures::Sample &s : PictureFixtures::readableSamples())
        files.append({s.name, s.bytes});
    for (const PictureFixtures::Hostile &h : PictureFixtures::hostileSamples())
        files.append({h.name, h.bytes});
    int loaded = 0;
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        dib d;
        PxOpenImageBytes(&d, bytes.constData(), std::size_t(bytes.size()));
        // Has to be read before exercise(), which leaves the record empty.
        loaded += d.poi ? 1 : 0;
        // No faults join to an empty string, so a failure prints the whole list of them.
        EXPECT_EQ(LoadDrawRender::exercise(d).join("; ").toStdString(), "");
    }
    // A readable sample that fails to load lowers the count, and a hostile one that loads raises
    // it.
    EXPECT_EQ(loaded, PictureFixtures::readableSamples().size());
}

TEST(FuzzRegressions, EveryKeptPictureGoesThroughWithoutFault)
{
    const QDir dir(QStringLiteral(MOTIVO_FUZZ_REGRESSIONS));
    // Sorted by name, so the inputs run in the same order each time.
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    if (names.isEmpty())
        GTEST_SKIP() << "no kept pictures in " << dir.path().toStdString();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        QFile file(path);
        // Ends the test at once, as an unread file would otherwise be compared as empty bytes.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        dib fromFile;
        PxOpenImage(&fromFile, QFile::encodeName(path).constData(), 0, 0);
        dib fromBytes;
        PxOpenImageBytes(&fromBytes, bytes.constData(), std::size_t(bytes.size()));
        // Both ways of loading must agree on success, size and depth. This comes before
        // exercise(), which releases the records.
        EXPECT_EQ(fromFile.poi != nullptr, fromBytes.poi != nullptr);
        EXPECT_EQ(DibWidth(fromFile), DibWidth(fromBytes));
        EXPECT_EQ(DibHeight(fromFile), DibHeight(fromBytes));
        EXPECT_EQ(DibBitCount(fromFile), DibBitCount(fromBytes));

        // Each record owns its memory and goes through separately; the second is still live during
        // the first run and is part of that run's baseline.
        EXPECT_EQ(LoadDrawRender::exercise(fromFile).join("; ").toStdString(), "");
        EXPECT_EQ(LoadDrawRender::exercise(fromBytes).join("; ").toStdString(), "");
    }
}

} // namespace
