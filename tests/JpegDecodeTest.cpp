// JPEG files decoded straight into the record's rows, against Qt's decode of the same bytes:
// every kind of JPEG, the orientations, the cut and damaged files, and the EXIF walk.
#include "GlobalMemory.h"
#include "ImageDecoder.h"
#include "JpegDecoder.h"
#include "Picture.h"
#include "PictureFixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gradients with noise at an odd size, so that the last blocks are partial and every
// subsampling shows.
QImage photo(int width = 67, int height = 45)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 2024;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 26);
            row[x] = qRgb((x * 255 / width + noise) & 0xFF, (y * 255 / height) ^ noise,
                          ((x + y) * 3 + noise) & 0xFF);
        }
    }
    return image;
}

// Encodes with TurboJPEG, which offers what Qt's writer does not: every subsampling,
// progressive and arithmetic coding, and CMYK (written as YCCK).
QByteArray turboEncode(const QImage &image, int subsampling, int flags, bool cmyk = false)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<unsigned char> source(std::size_t(rgb.width()) * rgb.height() * 4);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            unsigned char *p = &source[(std::size_t(y) * rgb.width() + x) * 4];
            if (cmyk) { // inverted, as Adobe writes CMYK JPEGs
                p[0] = uchar(qRed(row[x]));
                p[1] = uchar(qGreen(row[x]));
                p[2] = uchar(qBlue(row[x]));
                p[3] = uchar(255 - (x * 4 % 64));
            } else {
                p[0] = uchar(qBlue(row[x]));
                p[1] = uchar(qGreen(row[x]));
                p[2] = uchar(qRed(row[x]));
                p[3] = 255;
            }
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle, source.data(), rgb.width(), 0, rgb.height(),
                               cmyk ? TJPF_CMYK : TJPF_BGRX, &jpeg, &size, subsampling, 88, flags);
    QByteArray bytes =
        rc == 0 ? QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(size)) : QByteArray();
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

QByteArray qtEncode(const QImage &image)
{
    return PictureFixtures::encode(image, "jpeg", 90);
}

// An APP1 segment with the given data, put right behind the start-of-image marker.
QByteArray withApp1(const QByteArray &jpeg, const QByteArray &data)
{
    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = quint16(data.size() + 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(data);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// EXIF data with one image directory holding the given entries (tag, type, count, value).
struct Entry {
    quint16 tag, type;
    quint32 count;
    quint16 value;
};
QByteArray exif(bool bigEndian, const QList<Entry> &entries, quint32 firstOffset = 8,
                quint32 nextOffset = 0)
{
    QByteArray tiff;
    auto u16 = [&](quint16 v) {
        char b[2];
        bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        tiff.append(b, 2);
    };
    auto u32 = [&](quint32 v) {
        char b[4];
        bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        tiff.append(b, 4);
    };
    tiff.append(bigEndian ? "MM" : "II");
    u16(42);
    u32(firstOffset);
    while (quint32(tiff.size()) < firstOffset)
        tiff.append('\0');
    u16(quint16(entries.size()));
    for (const Entry &e : entries) {
        u16(e.tag), u16(e.type), u32(e.count), u16(e.value), u16(0);
    }
    u32(nextOffset);
    return QByteArray("Exif\0\0", 6) + tiff;
}

// Qt's decode of the bytes, turned by the file's orientation.
QImage qtDecode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    return reader.read();
}

// The largest difference of a channel between the loaded picture and Qt's decode; -1 when
// their sizes differ. A grey picture holds grey levels as the indices of a grey table.
int largestDifference(const Picture &picture, const QImage &qt)
{
    if (picture.isNull() || qt.isNull() || picture.width() != qt.width() ||
        picture.height() != qt.height())
        return -1;
    const bool grey = picture.bits() == 8;
    const QImage reference =
        qt.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    const dib &d = picture.record();
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const BYTE *row = d.poi + std::int64_t(d.bytew) * (picture.height() - 1 - y);
        for (int x = 0; x < picture.width(); ++x) {
            if (grey) {
                worst = std::max(worst, std::abs(int(row[x]) - int(reference.constScanLine(y)[x])));
                continue;
            }
            const QRgb c = reinterpret_cast<const QRgb *>(reference.constScanLine(y))[x];
            worst = std::max({worst, std::abs(row[3 * x] - qBlue(c)),
                              std::abs(row[3 * x + 1] - qGreen(c)),
                              std::abs(row[3 * x + 2] - qRed(c))});
        }
    }
    return worst;
}

TEST(JpegDecoder, EveryKindOfJpegDecodesAsQtDecodesIt)
{
    const QImage source = photo();
    const QByteArray plain = qtEncode(source);
    const struct {
        const char *name;
        QByteArray bytes;
        bool direct; // decoded straight into the rows, not by the general reader
        int bits;
    } cases[] = {
        {"Qt's writer", plain, true, 24},
        {"4:4:4", turboEncode(source, TJSAMP_444, 0), true, 24},
        {"4:2:2", turboEncode(source, TJSAMP_422, 0), true, 24},
        {"4:2:0", turboEncode(source, TJSAMP_420, 0), true, 24},
        {"4:4:0", turboEncode(source, TJSAMP_440, 0), true, 24},
        {"4:1:1", turboEncode(source, TJSAMP_411, 0), true, 24},
        {"grey", turboEncode(source, TJSAMP_GRAY, 0), true, 8},
        {"progressive", turboEncode(source, TJSAMP_420, TJFLAG_PROGRESSIVE), true, 24},
        {"progressive grey", turboEncode(source, TJSAMP_GRAY, TJFLAG_PROGRESSIVE), true, 8},
        {"one pixel", qtEncode(photo(1, 1)), true, 24},
        {"CMYK", turboEncode(source, TJSAMP_444, 0, true), false, 24},
        {"bytes behind the end marker", plain + QByteArray(300, '\x5A'), true, 24},
        {"EXIF orientation 1", withApp1(plain, exif(false, {{0x0112, 3, 1, 1}})), true, 24},
        {"EXIF without orientation", withApp1(plain, exif(true, {{0x010F, 2, 4, 0}})), true, 24},
        {"APP1 that is not EXIF", withApp1(plain, QByteArray("http://ns.adobe.com/xap/1.0/")), true,
         24},
        {"bytes between segments", plain.left(2) + QByteArray(7, '\x11') + plain.mid(2), false, 24},
    };
    // Every EXIF orientation, colour and grey: turned and mirrored as Qt's reader does it.
    const QByteArray grey = turboEncode(source, TJSAMP_GRAY, 0);
    std::vector<std::pair<std::string, QByteArray>> turned;
    for (quint16 orientation = 2; orientation <= 8; ++orientation) {
        const QByteArray tag = exif(orientation % 2 == 0, {{0x0112, 3, 1, orientation}});
        turned.emplace_back("orientation " + std::to_string(orientation), withApp1(plain, tag));
        turned.emplace_back("grey, orientation " + std::to_string(orientation),
                            withApp1(grey, tag));
    }
    for (const auto &[name, bytes] : turned) {
        SCOPED_TRACE(name);
        const std::optional<JpegDecoder::Plan> plan = JpegDecoder::plan(bytes);
        ASSERT_TRUE(plan.has_value());
        EXPECT_GT(plan->orientation, 1);
        const Result<Picture> loaded = loadPicture(bytes);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        EXPECT_EQ(largestDifference(loaded.value(), qtDecode(bytes)), 0);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_EQ(JpegDecoder::plan(c.bytes).has_value(), c.direct);
        const QImage qt = qtDecode(c.bytes);
        ASSERT_FALSE(qt.isNull());
        const Result<Picture> loaded = loadPicture(c.bytes);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        EXPECT_EQ(loaded->bits(), c.bits);
        // The same library and the same settings as Qt's reader: the same pixels exactly.
        EXPECT_EQ(largestDifference(loaded.value(), qt), 0);
    }
}

TEST(JpegDecoder, CutFilesAreRefusedBeforeAnyPixelMemory)
{
    const QByteArray plain = qtEncode(photo(160, 120));
    const QByteArray progressive = turboEncode(photo(160, 120), TJSAMP_420, TJFLAG_PROGRESSIVE);
    const QString incomplete =
        QStringLiteral("Die Datei ist unvollständig: sie endet vor dem Bild.");
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"without the end marker", plain.left(plain.size() - 2)},
        {"one byte short", plain.left(plain.size() - 1)},
        {"in the middle of the scan", plain.left(plain.size() / 2)},
        {"progressive, between its scans", progressive.left(progressive.size() * 3 / 5)},
        {"progressive, without the end marker", progressive.left(progressive.size() - 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(JpegDecoder::plan(c.bytes).has_value());
        const auto before = GlobalMemory::stats();
        const Result<Picture> loaded = loadPicture(c.bytes);
        EXPECT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error(), incomplete);
        EXPECT_EQ(GlobalMemory::stats().allocations, before.allocations);
    }
    // Cut within the header: refused too, for whatever the reader finds missing.
    EXPECT_FALSE(loadPicture(plain.left(120)).ok());
}

TEST(JpegDecoder, DamagedScansGetTheGeneralReadersVerdict)
{
    // Complete in their markers, wrong in their data: the direct decoding warns and steps
    // back, and the file fares exactly as it does with the general reader.
    const QByteArray plain = turboEncode(photo(160, 120), TJSAMP_420, 0);
    for (const int at : {plain.size() / 3, plain.size() / 2, plain.size() - 40}) {
        SCOPED_TRACE(at);
        QByteArray damaged = plain;
        for (int i = at; i < at + 16; ++i)
            damaged[i] = char(0x5A ^ i);
        ASSERT_TRUE(JpegDecoder::plan(damaged).has_value());
        const Result<Picture> loaded = loadPicture(damaged);
        const Result<ImageDecoder::Decoded> general = ImageDecoder::decodeBytes(damaged);
        ASSERT_EQ(loaded.ok(), general.ok()) << loaded.error().toStdString();
        if (general.ok())
            EXPECT_EQ(largestDifference(loaded.value(), general->image), 0);
        else
            EXPECT_EQ(loaded.error(), general.error());
    }
}

TEST(JpegDecoder, SizeLimitsHoldBeforeDirectDecoding)
{
    // A header claiming 12000 x 10001 pixels, just over the cap: the general reader refuses
    // it with its text, before any memory is given to it.
    QByteArray wide = qtEncode(photo(16, 16));
    const int sof = wide.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    wide[sof + 5] = char(0x27), wide[sof + 6] = char(0x11); // height 10001
    wide[sof + 7] = char(0x2E), wide[sof + 8] = char(0xE0); // width 12000
    const auto before = GlobalMemory::stats();
    const Result<Picture> loaded = loadPicture(wide);
    EXPECT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().startsWith(QStringLiteral("Das Bild ist mit")))
        << loaded.error().toStdString();
    EXPECT_EQ(GlobalMemory::stats().allocations, before.allocations);
}

TEST(JpegDecoder, ExifOrientationIsReadAsQtReadsIt)
{
    using JpegDecoder::exifOrientation;
    const Entry turned{0x0112, 3, 1, 6};
    const Entry other{0x010F, 2, 4, 0};
    QByteArray beyond = exif(false, {turned});
    qToLittleEndian<quint32>(400, beyond.data() + 10); // the first directory's offset
    const struct {
        const char *name;
        QByteArray app1;
        int orientation;
    } cases[] = {
        {"little-endian", exif(false, {turned}), 6},
        {"big-endian", exif(true, {turned}), 6},
        {"behind another tag", exif(false, {other, {0x0112, 3, 1, 8}}), 8},
        {"upright", exif(true, {{0x0112, 3, 1, 1}}), 1},
        {"no orientation", exif(false, {other}), -1},
        {"value 0", exif(false, {{0x0112, 3, 1, 0}}), -1},
        {"value 9", exif(false, {{0x0112, 3, 1, 9}}), -1},
        {"not a short", exif(false, {{0x0112, 4, 1, 6}}), -1},
        {"two values", exif(false, {{0x0112, 3, 2, 6}}), -1},
        {"directory further on", exif(false, {turned}, 20), 6},
        {"directory before the header's end", exif(false, {turned}, 4), -1},
        {"directory beyond the data", beyond, -1},
        {"unknown byte order", QByteArray("Exif\0\0XX\0\x2A", 10) + QByteArray(20, '\0'), -1},
        {"not EXIF", QByteArray("http://ns.adobe.com/xap/1.0/"), -1},
        {"cut in the entry", exif(false, {turned}).left(20), -1},
        {"empty", QByteArray(), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exifOrientation(c.app1), c.orientation);
    }
}

} // namespace
