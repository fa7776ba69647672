// The BMP writer against Qt's own: the same bytes for every kind of image, and a failing
// device reported.
#include "BmpWriter.h"
#include "PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The same seed gives the same picture in every run. Alpha is random too and is lost or kept by
// the conversion: RGB32 drops it, ARGB32 keeps it, and Indexed8 reduces the colours to a palette.
QImage noise(int w, int h, QImage::Format format, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, random.generate());
    return image.convertToFormat(format);
}

// What the program wrote before: the image as 24-bit colour through Qt's writer.
QByteArray qtBmp(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(image.convertToFormat(QImage::Format_RGB888));
    return bytes;
}

QByteArray ourBmp(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image goes in as it is, without the conversion to RGB888 that the Qt side makes first;
    // the writer has to reach the same bytes from each format.
    const Status written = BmpWriter::write(image, buffer);
    EXPECT_TRUE(written.ok()) << written.error().toStdString();
    return bytes;
}

TEST(BmpWriter, WritesTheBytesOfQtsWriter)
{
    QImage noResolution = noise(5, 4, QImage::Format_RGB32, 7);
    noResolution.setDotsPerMeterX(0);
    noResolution.setDotsPerMeterY(0);
    QImage printResolution = noise(6, 2, QImage::Format_RGB32, 8);
    // The two directions differ on purpose, 11811 against 5906, so that swapping them in the
    // header would show.
    printResolution.setDotsPerMeterX(11811); // 300 pixels per inch
    printResolution.setDotsPerMeterY(5906);
    // BMP rows are filled up to a multiple of four bytes: 13 pixels take 39 bytes and one of
    // padding, 4 pixels take 12 and none.
    const struct {
        const char *name;
        QImage image;
    } cases[] = {
        {"one pixel", noise(1, 1, QImage::Format_RGB32, 1)},
        {"odd width: padded rows", noise(13, 7, QImage::Format_RGB32, 2)},
        {"rows a multiple of four", noise(4, 3, QImage::Format_RGB32, 3)},
        {"more rows than one block", noise(700, 600, QImage::Format_RGB32, 4)},
        {"with alpha", noise(9, 5, QImage::Format_ARGB32, 5)},
        {"premultiplied", noise(9, 5, QImage::Format_ARGB32_Premultiplied, 6)},
        {"24-bit", noise(11, 3, QImage::Format_RGB888, 9)},
        {"palette", noise(10, 4, QImage::Format_Indexed8, 10)},
        {"no resolution", noResolution},
        {"print resolution", printResolution},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray ours = ourBmp(c.image);
        const QByteArray qt = qtBmp(c.image);
        ASSERT_EQ(ours.size(), qt.size());
        // The first 54 bytes are the file header (14) and the info header (40). Compared as hex
        // text, a difference there can be read in the failure message; the pixels below are
        // compared as a whole, without printing them.
        EXPECT_EQ(ours.left(54).toHex(' ').toStdString(), qt.left(54).toHex(' ').toStdString());
        EXPECT_TRUE(ours == qt);
    }
}

TEST(BmpWriter, SavingAsBmpWritesThemAndRefusesWhatCannotBeWritten)
{
    QTemporaryDir dir;
    const QImage image = noise(31, 17, QImage::Format_RGB32, 11);
    const QString path = dir.filePath("export.bmp");
    // The large one passes the size from which the file's writeback is started early.
    for (const QImage &saved : {image, noise(2000, 1500, QImage::Format_RGB32, 12)}) {
        // Both images go to the same path, so the second save also has to replace an existing
        // file. It holds 2000 * 3 * 1500 = 9,000,000 bytes of pixels.
        ASSERT_TRUE(PictureFile::save(saved, path).ok());
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll() == qtBmp(saved)) << saved.width() << " x " << saved.height();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    EXPECT_FALSE(BmpWriter::write(QImage(), file).ok()); // nothing to write
    EXPECT_FALSE(BmpWriter::write(image, file).ok());    // a device open for reading only
}

} // namespace
