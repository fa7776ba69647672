// Our PNG writer read back by Qt's reader: the same pixels for opaque and transparent
// images of awkward sizes; cancelling and failing devices. Saving picture files by name:
// the formats offered, an unknown extension, transparency kept where the format has it,
// and a cancelled save leaving an older file as it was.
#include "PngWriter.h"
#include "PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The seed makes the pixels repeatable: the same arguments give the same image. Random values fill
// all four channels first, alpha included, and only then is the image converted, so formats with
// transparency get every degree of it and RGB32 or grey simply lose it.
QImage noise(int w, int h, QImage::Format format, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, random.generate());
    return image.convertToFormat(format);
}

// Naming the format keeps Qt from accepting another one. If decoding fails the result is a null
// image of size 0 x 0, which callers notice by comparing sizes.
QImage readPng(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "png").read();
}

// A device that takes `room` bytes and then fails, or cancels `token` on its first write.
class LimitedDevice : public QIODevice {
public:
    // The token is held by pointer, not owned, and must outlive the device; null means that
    // writing cancels nothing.
    explicit LimitedDevice(qint64 room, const Background::CancelToken *cancelOnWrite = nullptr)
        : m_room(room), m_cancel(cancelOnWrite)
    {
        // A QIODevice refuses writes until it is open, so the device opens itself and is ready as
        // soon as it is built.
        open(QIODevice::WriteOnly);
    }
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        // Cancelling does not fail the write: the block is still counted and accepted, so the
        // writer can learn of it only from the token.
        if (m_cancel)
            m_cancel->cancel();
        // A block is taken whole or not at all. With room for 100 and 60 written, a block of 50
        // fails and `written` stays 60.
        if (written + len > m_room) {
            setErrorString(QStringLiteral("Kein Platz mehr."));
            return -1;
        }
        written += len;
        return len;
    }

private:
    qint64 m_room;
    const Background::CancelToken *m_cancel;
};

struct RoundTrip {
    // Becomes part of the test's name, so it must be unique in the list and made of letters,
    // digits or underscores.
    const char *name;
    QSize size;
    QImage::Format format;
};

class PngRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(PngRoundTrip, QtReadsBackTheSamePixels)
{
    const RoundTrip c = GetParam();
    const QImage image = noise(c.size.width(), c.size.height(), c.format, 7);
    QByteArray bytes;
    // QBuffer writes straight into `bytes`, which can therefore be read below without closing the
    // buffer first.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(PngWriter::write(image, buffer).ok());
    const QImage read = readPng(bytes);
    ASSERT_EQ(read.size(), c.size);
    // Transparency is kept with straight colours; opaque images stay without an alpha.
    EXPECT_EQ(read.hasAlphaChannel(), image.hasAlphaChannel());
    // Qt's reader may choose another pixel format than the source had, and images of different
    // formats do not compare equal. Both sides are brought to one format first; a premultiplied
    // source must come out with the same rounding as Qt's own conversion.
    const QImage::Format compared =
        image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    EXPECT_EQ(read.convertToFormat(compared), image.convertToFormat(compared));
}

// Several widths leave padding at the end of a scan line: 37 pixels of RGB888 are 111 bytes in a
// line of 112, and 13 grey pixels take 16. A writer that took the padding for pixels would fail
// here.
INSTANTIATE_TEST_SUITE_P(
    Images, PngRoundTrip,
    ::testing::Values(RoundTrip{"OnePixel", {1, 1}, QImage::Format_RGB32},
                      RoundTrip{"OnePixelWithAlpha", {1, 1}, QImage::Format_ARGB32},
                      RoundTrip{"OddWidthRgb32", {641, 3}, QImage::Format_RGB32},
                      RoundTrip{"OddWidthRgb888", {37, 5}, QImage::Format_RGB888},
                      RoundTrip{"OneColumn", {1, 9}, QImage::Format_RGB32},
                      RoundTrip{"Argb32", {33, 17}, QImage::Format_ARGB32},
                      RoundTrip{"Premultiplied", {31, 7}, QImage::Format_ARGB32_Premultiplied},
                      RoundTrip{"Grey", {13, 11}, QImage::Format_Grayscale8}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PngWriter, StopsBetweenRowsWhenCancelledAndSaysWhyADeviceFailed)
{
    const QImage image = noise(200, 300, QImage::Format_RGB32, 3);
    {
        // The first block out cancels: the writer stops long before the last row.
        const Background::CancelToken token;
        // Room for 1 GiB, far more than the picture needs, so that only the token can end this
        // write.
        LimitedDevice device(qint64(1) << 30, &token);
        const Status written = PngWriter::write(image, device, token);
        EXPECT_FALSE(written.ok());
        EXPECT_TRUE(written.error().contains("abgebrochen")) << written.error().toStdString();
        // The pixels are 200 * 300 * 3 = 180000 bytes and noise hardly compresses, so staying
        // below 90000 shows that the writer stopped early.
        EXPECT_LT(device.written, 200 * 300 * 3 / 2);
    }
    {
        // Noise of this size cannot fit into 100 bytes, so the device must fail, and its own error
        // string has to arrive unchanged in the status.
        LimitedDevice device(100);
        const Status written = PngWriter::write(image, device);
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(written.error(), "Kein Platz mehr.");
    }
}

TEST(PngWriter, ReportsItsProgressToTheEnd)
{
    const Background::Progress progress;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(
        PngWriter::write(noise(10, 200, QImage::Format_RGB32, 1), buffer, {}, progress).ok());
    EXPECT_EQ(progress.permille(), 1000);
}

// Each test gets its own fixture and so a fresh, empty folder, which is removed with it.
class SaveByName : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(SaveByName, PngAndBmpAreAlwaysOfferedAndTheExtensionChoosesTheFormat)
{
    QStringList names;
    for (const PictureFile::Format &f : PictureFile::writableFormats())
        names << QString::fromLatin1(f.name);
    EXPECT_TRUE(names.contains("png"));
    EXPECT_TRUE(names.contains("bmp"));
    EXPECT_EQ(PictureFile::writableFormats().constFirst().filter, "PNG-Bild (*.png)");

    const QImage image = noise(20, 10, QImage::Format_RGB32, 5);
    for (const PictureFile::Format &f : PictureFile::writableFormats()) {
        // The upper-case suffix, such as PNG for png, also checks that the extension is matched
        // regardless of case.
        const QString file = path("bild." + f.suffixes.constLast().toUpper());
        ASSERT_TRUE(PictureFile::save(image, file).ok()) << file.toStdString();
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), f.name == "tiff" ? QByteArray("tiff") : f.name)
            << file.toStdString();
        EXPECT_EQ(reader.size(), image.size());
    }
}

TEST_F(SaveByName, AnUnknownExtensionIsRefusedAndNamesTheKnownOnes)
{
    const Status saved = PictureFile::save(noise(4, 4, QImage::Format_RGB32, 1), path("bild.xyz"));
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().startsWith("Unbekanntes Dateiformat")) << saved.error().toStdString();
    EXPECT_TRUE(saved.error().contains(".png")) << saved.error().toStdString();
    EXPECT_FALSE(QFile::exists(path("bild.xyz")));
}

TEST_F(SaveByName, TransparencyStaysInPngAndTiffAndGoesInJpeg)
{
    const QImage image = noise(16, 8, QImage::Format_ARGB32, 9);
    for (const char *name : {"a.png", "a.tif"}) {
        // A format that is not available here is skipped, not counted as a failure.
        if (PictureFile::formatFor(path(name)).isEmpty())
            continue;
        ASSERT_TRUE(PictureFile::save(image, path(name)).ok());
        const QImage read(path(name));
        EXPECT_TRUE(read.hasAlphaChannel()) << name;
        // TIFF keeps premultiplied colours: compared as such, the pixels are the same.
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << name;
    }
    // JPEG has no alpha channel: saving a transparent picture must still succeed, just without its
    // transparency.
    ASSERT_TRUE(PictureFile::save(image, path("a.jpg")).ok());
    EXPECT_FALSE(QImage(path("a.jpg")).hasAlphaChannel());
}

TEST_F(SaveByName, TheJpegQualityIsTheOneGiven)
{
    const QImage image = noise(64, 64, QImage::Format_RGB32, 2);
    ASSERT_TRUE(PictureFile::save(image, path("low.jpg"), {10}).ok());
    ASSERT_TRUE(PictureFile::save(image, path("high.jpg"), {95}).ok());
    // Noise keeps the file size strongly dependent on the quality, so a factor of two is a safe
    // margin. Both saves are asserted first, because a missing file would count as size 0.
    EXPECT_LT(QFile(path("low.jpg")).size() * 2, QFile(path("high.jpg")).size());
}

TEST_F(SaveByName, ACancelledSaveLeavesNoFileAndAnOlderOneAsItWas)
{
    const QImage image = noise(30, 20, QImage::Format_RGB32, 4);
    const Background::CancelToken cancelled;
    // Cancelled before any save starts, so the outcome does not depend on timing.
    cancelled.cancel();
    for (const char *name : {"neu.png", "neu.bmp", "neu.jpg"}) {
        const Status saved = PictureFile::save(image, path(name), {}, cancelled);
        EXPECT_FALSE(saved.ok());
        EXPECT_FALSE(QFile::exists(path(name))) << name;
    }
    QFile old(path("alt.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older contents");
    // Closing flushes the text to disk before the save is tried, and lets the same QFile be
    // reopened for reading.
    old.close();
    EXPECT_FALSE(PictureFile::save(image, path("alt.png"), {}, cancelled).ok());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "older contents");
    // Listing the whole folder also catches a partial or temporary file left under another name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"alt.png"});
}

} // namespace
