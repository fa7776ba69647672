// Every valid variant of the accepted formats loads with the pixels Qt's reader gives for
// it: BMP at every depth and coding, stored bottom-up and top-down; PNG, the portable
// formats, TIFF and WebP in their kinds. Files are made byte by byte where Qt's writer
// cannot make the variant.
#include "Picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int kW = 13; // odd: every row of every depth ends in padding
constexpr int kH = 7;

// A colour over white, by its alpha, as the loader flattens transparency.
int overWhite(int value, int alpha)
{
    return (value * alpha + 255 * (255 - alpha) + 127) / 255;
}

// The colour of picture pixel (x, y), y from the top, whatever the record's depth.
QRgb colourAt(const Picture &p, int x, int y)
{
    const dib &d = p.record();
    const BYTE *row = d.poi + std::int64_t(d.bytew) * (p.height() - 1 - y);
    if (p.bits() == 8) {
        const RGBQUAD c = d.pmi->bmiColors[row[x]];
        return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

QImage qtDecode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return reader.read();
}

// The number of pixels whose colour differs from Qt's decode of `reference`, flattened onto
// white; -1 when the sizes differ or either is missing.
int differingPixels(const Picture &picture, const QImage &reference)
{
    if (picture.isNull() || reference.isNull() || picture.width() != reference.width() ||
        picture.height() != reference.height())
        return -1;
    const QImage argb = reference.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = argb.pixel(x, y);
            const int a = qAlpha(c);
            const QRgb want =
                qRgb(overWhite(qRed(c), a), overWhite(qGreen(c), a), overWhite(qBlue(c), a));
            differing += colourAt(picture, x, y) != want;
        }
    return differing;
}

// --- BMP, byte by byte -------------------------------------------------------------------

enum Header { Core = 12, Info = 40, V5 = 124 };
enum Coding { Plain = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

struct BmpKind {
    const char *name;
    int bits;
    Coding coding;
    Header header;
    quint32 masks[4]; // red, green, blue, alpha, for bit fields
};

void put16(QByteArray &b, quint32 v)
{
    char c[2];
    qToLittleEndian<quint16>(quint16(v), c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian<quint32>(v, c);
    b.append(c, 4);
}

// The stored value of each pixel, row by row from the top, random with a fixed seed; a
// palette kind gets as many random colours as its depth holds.
struct BmpContent {
    std::vector<quint32> values;
    std::vector<QRgb> palette;
};

BmpContent content(const BmpKind &k)
{
    QRandomGenerator random(quint32(k.bits * 31 + k.coding));
    BmpContent c;
    if (k.bits <= 8)
        for (int i = 0; i < (1 << k.bits); ++i)
            c.palette.push_back(random.generate() & 0xFFFFFF);
    for (int i = 0; i < kW * kH; ++i) {
        quint32 v = random.generate();
        if (k.bits <= 8)
            v &= (1u << k.bits) - 1;
        else if (k.bits == 16)
            v &= 0xFFFF;
        else if (k.bits == 24)
            v &= 0xFFFFFF;
        // Runs, so that run-length coding has some to code.
        if (k.coding == Rle8 || k.coding == Rle4)
            v = quint32((i / 3 * 7) % (1 << k.bits));
        c.values.push_back(v);
    }
    return c;
}

// One stored row of plain or bit-field pixels, padded to four bytes.
QByteArray plainRow(const BmpKind &k, const BmpContent &c, int y)
{
    QByteArray row;
    quint32 acc = 0;
    int filled = 0;
    for (int x = 0; x < kW; ++x) {
        const quint32 v = c.values[std::size_t(y * kW + x)];
        if (k.bits < 8) {
            acc = acc << k.bits | v;
            filled += k.bits;
            if (filled == 8) {
                row.append(char(acc)), acc = 0, filled = 0;
            }
        } else {
            for (int byte = 0; byte < k.bits / 8; ++byte)
                row.append(char(v >> (8 * byte)));
        }
    }
    if (filled > 0)
        row.append(char(acc << (8 - filled)));
    while (row.size() % 4)
        row.append('\0');
    return row;
}

// One stored row run-length coded: runs of up to 255 pixels, then the end of the line.
QByteArray rleRow(const BmpKind &k, const BmpContent &c, int y)
{
    QByteArray row;
    int x = 0;
    while (x < kW) {
        int run = 1;
        const quint32 v = c.values[std::size_t(y * kW + x)];
        const bool four = k.coding == Rle4;
        // RLE4 alternates two indices in a run; these runs repeat one.
        while (x + run < kW && run < 255 && c.values[std::size_t(y * kW + x + run)] == v)
            ++run;
        row.append(char(run)).append(char(four ? (v << 4 | v) : v));
        x += run;
    }
    row.append('\0').append('\0');
    return row;
}

QByteArray bmpFile(const BmpKind &k, bool topDown)
{
    const BmpContent c = content(k);
    QByteArray pixels;
    for (int stored = 0; stored < kH; ++stored) {
        const int y = topDown ? stored : kH - 1 - stored;
        pixels += (k.coding == Rle8 || k.coding == Rle4) ? rleRow(k, c, y) : plainRow(k, c, y);
    }
    if (k.coding == Rle8 || k.coding == Rle4)
        pixels.append('\0').append('\1');

    QByteArray info;
    put32(info, k.header);
    if (k.header == Core) {
        put16(info, kW), put16(info, kH), put16(info, 1), put16(info, quint32(k.bits));
    } else {
        put32(info, kW), put32(info, quint32(topDown ? -kH : kH)), put16(info, 1),
            put16(info, quint32(k.bits));
        put32(info, k.coding), put32(info, quint32(pixels.size())), put32(info, 2835),
            put32(info, 2835), put32(info, quint32(c.palette.size())), put32(info, 0);
        if (k.header == V5) {
            for (quint32 m : k.masks)
                put32(info, m);
            put32(info, 0x73524742); // sRGB
            info.append(QByteArray(k.header - info.size(), '\0'));
        } else if (k.coding == BitFields) {
            for (int i = 0; i < 3; ++i)
                put32(info, k.masks[i]);
        }
    }
    for (QRgb colour : c.palette) {
        info.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
        if (k.header != Core)
            info.append('\0');
    }
    QByteArray file("BM");
    put32(file, quint32(14 + info.size() + pixels.size()));
    put32(file, 0);
    put32(file, quint32(14 + info.size()));
    return file + info + pixels;
}

TEST(FormatVariants, EveryBmpKindLoadsAsQtReadsItStoredEitherWay)
{
    const BmpKind kinds[] = {
        {"1 bit", 1, Plain, Info, {}},
        {"4 bits", 4, Plain, Info, {}},
        {"8 bits", 8, Plain, Info, {}},
        {"16 bits, 5-5-5", 16, Plain, Info, {}},
        {"16 bits, 5-6-5 fields", 16, BitFields, Info, {0xF800, 0x07E0, 0x001F, 0}},
        {"24 bits", 24, Plain, Info, {}},
        {"32 bits", 32, Plain, Info, {}},
        {"32 bits, fields", 32, BitFields, Info, {0xFF0000, 0xFF00, 0xFF, 0}},
        {"32 bits, fields and alpha", 32, BitFields, V5, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"8 bits, run-length", 8, Rle8, Info, {}},
        {"4 bits, run-length", 4, Rle4, Info, {}},
        {"OS/2, 24 bits", 24, Plain, Core, {}},
        {"OS/2, 8 bits", 8, Plain, Core, {}},
    };
    for (const BmpKind &k : kinds) {
        SCOPED_TRACE(k.name);
        const QByteArray bottomUp = bmpFile(k, false);
        const QImage reference = qtDecode(bottomUp);
        ASSERT_EQ(reference.size(), QSize(kW, kH));
        const Result<Picture> loaded = loadPicture(bottomUp);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        EXPECT_EQ(differingPixels(loaded.value(), reference), 0);
        // Top-down storage (a negative height) exists for uncoded pixels only.
        if (k.coding == Rle8 || k.coding == Rle4 || k.header == Core)
            continue;
        const Result<Picture> topDown = loadPicture(bmpFile(k, true));
        ASSERT_TRUE(topDown.ok()) << topDown.error().toStdString();
        EXPECT_EQ(topDown->bits(), loaded->bits());
        EXPECT_EQ(differingPixels(topDown.value(), reference), 0);
    }
}

TEST(FormatVariants, TopDownBmpKeepsTheGuards)
{
    const BmpKind rgb{"24 bits", 24, Plain, Info, {}};
    const QByteArray topDown = bmpFile(rgb, true);
    // Cut in the pixel rows, or claiming more pixels than allowed: refused as bottom-up ones.
    const Result<Picture> cut = loadPicture(topDown.left(topDown.size() - 5));
    EXPECT_EQ(cut.error(), QStringLiteral("Die Datei ist unvollständig: sie endet vor dem Bild."));
    QByteArray huge = topDown;
    qToLittleEndian<qint32>(-11000, huge.data() + 22);
    qToLittleEndian<qint32>(11000, huge.data() + 18);
    EXPECT_TRUE(loadPicture(huge).error().startsWith(QStringLiteral("Das Bild ist mit")))
        << loadPicture(huge).error().toStdString();
}

// --- The other formats -------------------------------------------------------------------

QImage noise(QImage::Format format, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(kW, kH, QImage::Format_ARGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            image.setPixel(x, y, random.generate() | (x % 3 == 0 ? 0xFF000000u : 0u));
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono)
        return image.convertToFormat(QImage::Format_RGB32)
            .convertToFormat(format, Qt::ThresholdDither | Qt::AvoidDither);
    return image.convertToFormat(format);
}

QByteArray written(const QImage &image, const char *format, int quality = -1, int compression = -1,
                   const QByteArray &subType = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    if (!subType.isEmpty())
        writer.setSubType(subType);
    return writer.write(image) ? bytes : QByteArray();
}

// A portable bitmap, greymap or pixmap in its text form: P1, P2 or P3.
QByteArray portableText(const QImage &image, int kind)
{
    QByteArray out = "P" + QByteArray::number(kind) + "\n# made by hand\n" +
                     QByteArray::number(image.width()) + " " + QByteArray::number(image.height()) +
                     "\n";
    if (kind != 1)
        out += "255\n";
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (kind == 1)
                out += qGray(c) < 128 ? "1 " : "0 "; // 1 is black
            else if (kind == 2)
                out += QByteArray::number(qGray(c)) + " ";
            else
                out += QByteArray::number(qRed(c)) + " " + QByteArray::number(qGreen(c)) + " " +
                       QByteArray::number(qBlue(c)) + " ";
        }
        out += "\n";
    }
    return out;
}

TEST(FormatVariants, OtherFormatsLoadInEveryKindAsQtReadsThem)
{
    const QImage rgb = noise(QImage::Format_RGB32, 1);
    const QImage argb = noise(QImage::Format_ARGB32, 2);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"PNG, grey", written(noise(QImage::Format_Grayscale8, 3), "png")},
        {"PNG, grey 16 bits", written(noise(QImage::Format_Grayscale16, 4), "png")},
        {"PNG, palette", written(noise(QImage::Format_Indexed8, 5), "png")},
        {"PNG, one bit", written(noise(QImage::Format_Mono, 6), "png")},
        {"PNG, colour", written(rgb, "png")},
        {"PNG, colour and alpha", written(argb, "png")},
        {"PNG, 16 bits a channel with alpha", written(noise(QImage::Format_RGBA64, 7), "png")},
        {"PNG, uncompressed", written(rgb, "png", -1, 0)},
        {"PPM, binary", written(rgb, "ppm")},
        {"PPM, text", portableText(rgb, 3)},
        {"PGM, binary", written(noise(QImage::Format_Grayscale8, 8), "pgm")},
        {"PGM, text", portableText(rgb, 2)},
        {"PBM, binary", written(noise(QImage::Format_Mono, 9), "pbm")},
        {"PBM, text", portableText(rgb, 1)},
        {"TIFF, plain", written(rgb, "tiff", -1, 0)},
        {"TIFF, LZW", written(rgb, "tiff", -1, 1)},
        {"TIFF, alpha", written(argb, "tiff")},
        {"TIFF, palette", written(noise(QImage::Format_Indexed8, 10), "tiff")},
        {"TIFF, grey", written(noise(QImage::Format_Grayscale8, 11), "tiff")},
        {"TIFF, one bit", written(noise(QImage::Format_Mono, 12), "tiff")},
        {"WebP, lossless", written(rgb, "webp", 100)},
        {"WebP, lossy", written(rgb, "webp", 60)},
        {"WebP, alpha", written(argb, "webp", 100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty()) << "no writer for this kind";
        const QImage reference = qtDecode(c.bytes);
        ASSERT_FALSE(reference.isNull());
        const Result<Picture> loaded = loadPicture(c.bytes);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        EXPECT_EQ(differingPixels(loaded.value(), reference), 0);
    }
}

} // namespace
