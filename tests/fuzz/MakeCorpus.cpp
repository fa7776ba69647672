// Writes the fuzzer's seed corpus into a folder: every readable sample and every hostile
// blob, of each readable sample cut-off and corrupted variants, and pictures of odd sizes
// and of encodings that the samples leave out. The decoders are not instrumented, so the
// fuzzer learns little of their formats by itself: the seeds have to bring the variety.
//   make_corpus FOLDER
#include "PictureFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <functional>
#include <random>

namespace {

bool write(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    return false;
}

// Cuts at fixed fractions and just short of the end, where decoders are most tempted to
// make up the missing rows.
QList<QByteArray> truncated(const QByteArray &bytes)
{
    QList<QByteArray> out;
    for (const int permille : {100, 250, 500, 750, 900})
        out << bytes.left(bytes.size() * permille / 1000);
    out << bytes.left(bytes.size() - 1) << bytes.left(bytes.size() - 16);
    return out;
}

// Flips bytes in the header, in the middle and everywhere, from a fixed seed so that the
// corpus is the same on every run.
QList<QByteArray> corrupted(const QByteArray &bytes, std::mt19937 &random)
{
    QList<QByteArray> out;
    const auto flipped = [&](int from, int to, int count) {
        QByteArray b = bytes;
        if (to <= from)
            return b;
        std::uniform_int_distribution<int> at(from, to - 1), value(0, 255);
        for (int i = 0; i < count; ++i)
            b[at(random)] = char(value(random));
        return b;
    };
    const int n = int(bytes.size());
    out << flipped(0, qMin(n, 64), 1) << flipped(0, qMin(n, 64), 4) << flipped(n / 3, n, 8)
        << flipped(0, n, 32);
    return out;
}

QByteArray encoded(const QImage &image, const char *format,
                   const std::function<void(QImageWriter &)> &options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    options(writer);
    return writer.write(image) ? bytes : QByteArray();
}

void append16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF));
}

void append32(QByteArray &b, qint64 v)
{
    append16(b, int(v & 0xFFFF));
    append16(b, int(v >> 16 & 0xFFFF));
}

// A BMP with a 40-byte header: 16 bits in 5-6-5 bit fields, or 8 bits run-length coded.
QByteArray bmp(int width, int height, int bits, int compression, const QByteArray &table,
               const QByteArray &pixels)
{
    QByteArray b("BM");
    const int offset = 14 + 40 + int(table.size());
    append32(b, offset + pixels.size());
    append32(b, 0);
    append32(b, offset);
    append32(b, 40);
    append32(b, width);
    append32(b, height);
    append16(b, 1);
    append16(b, bits);
    append32(b, compression);
    append32(b, pixels.size());
    append32(b, 2835);
    append32(b, 2835);
    append32(b, bits <= 8 ? (1 << bits) : 0);
    append32(b, 0);
    return b + table + pixels;
}

QByteArray bmp565(int width, int height)
{
    QByteArray masks;
    append32(masks, 0xF800);
    append32(masks, 0x07E0);
    append32(masks, 0x001F);
    QByteArray pixels;
    const int stride = (width * 2 + 3) / 4 * 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            append16(pixels, (x * 31 / width) << 11 | (y * 63 / height) << 5);
        pixels.append(QByteArray(stride - width * 2, '\0'));
    }
    return bmp(width, height, 16, 3, masks, pixels);
}

QByteArray bmpRle8(int width, int height)
{
    QByteArray table;
    for (int i = 0; i < 256; ++i)
        table.append(char(i)).append(char(255 - i)).append(char(i / 2)).append('\0');
    QByteArray pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 8)
            pixels.append(char(qMin(8, width - x))).append(char(x + y));
        pixels.append('\0').append('\0'); // end of line
    }
    pixels.append('\0').append('\1'); // end of picture
    return bmp(width, height, 8, 1, table, pixels);
}

// Encodings and sizes beyond the samples: single pixels, odd widths that need row padding,
// progressive and compressed variants, formats that Qt cannot write.
QList<QPair<QString, QByteArray>> variety()
{
    QList<QPair<QString, QByteArray>> out;
    const auto none = [](QImageWriter &) {};
    const QImage quadrants = PictureFixtures::quadrants();
    for (const QSize size : {QSize(1, 1), QSize(3, 5), QSize(333, 1), QSize(1, 257)}) {
        const QImage picture = quadrants.scaled(size);
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        for (const char *format : {"png", "bmp", "jpeg", "ppm", "tiff", "webp"})
            out.append({QStringLiteral("size%1.%2").arg(tag, QLatin1String(format)),
                        encoded(picture, format, none)});
        out.append({QStringLiteral("size%1-indexed.png").arg(tag),
                    encoded(picture.convertToFormat(QImage::Format_Indexed8), "png", none)});
    }
    // The longest sides the loader takes, one pixel across.
    for (const QSize size : {QSize(65535, 1), QSize(1, 65535)}) {
        const QImage line = quadrants.scaled(size);
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        out.append({QStringLiteral("size%1.png").arg(tag), encoded(line, "png", none)});
        out.append({QStringLiteral("size%1.bmp").arg(tag),
                    encoded(line.convertToFormat(QImage::Format_Indexed8), "bmp", none)});
    }
    // Portable maps in text and with 16-bit samples, which Qt does not write.
    out.append({QStringLiteral("text.pbm"), QByteArray("P1\n# comment\n4 2\n1 0 1 0\n0 1 0 1\n")});
    out.append({QStringLiteral("text.pgm"), QByteArray("P2\n3 2\n1000\n0 500 1000\n1 2 3\n")});
    out.append({QStringLiteral("text.ppm"), QByteArray("P3\n2 1\n255\n255 0 0 0 0 255\n")});
    QByteArray pgm16("P5\n3 2\n65535\n");
    QByteArray ppm16("P6\n3 2\n65535\n");
    for (int i = 0; i < 6; ++i) {
        pgm16.append(char(i * 40)).append(char(i * 7));
        for (int c = 0; c < 3; ++c)
            ppm16.append(char(i * 40 + c)).append(char(c * 90));
    }
    out.append({QStringLiteral("deep.pgm"), pgm16});
    out.append({QStringLiteral("deep.ppm"), ppm16});
    const QImage large = quadrants.scaled(640, 400);
    out.append({QStringLiteral("large.jpg"),
                encoded(large, "jpeg", [](QImageWriter &w) { w.setQuality(60); })});
    out.append({QStringLiteral("progressive.jpg"), encoded(quadrants, "jpeg", [](QImageWriter &w) {
                    w.setProgressiveScanWrite(true);
                })});
    out.append({QStringLiteral("lzw.tif"),
                encoded(quadrants, "tiff", [](QImageWriter &w) { w.setCompression(1); })});
    out.append({QStringLiteral("alpha.png"),
                encoded(quadrants.convertToFormat(QImage::Format_ARGB32), "png", none)});
    out.append({QStringLiteral("alpha.webp"),
                encoded(quadrants.convertToFormat(QImage::Format_ARGB32), "webp", none)});
    out.append({QStringLiteral("alpha.tif"),
                encoded(quadrants.convertToFormat(QImage::Format_ARGB32), "tiff", none)});
    out.append({QStringLiteral("mono.tif"),
                encoded(quadrants.convertToFormat(QImage::Format_Mono), "tiff", none)});
    out.append({QStringLiteral("rgb565.bmp"), bmp565(37, 11)});
    out.append({QStringLiteral("rle8.bmp"), bmpRle8(37, 11)});
    QImage transparentGif = PictureFixtures::quadrants(QImage::Format_Indexed8);
    out.append({QStringLiteral("transparent.gif"),
                PictureFixtures::gifWithTransparency(transparentGif, 0)});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path()))
        return 1;

    std::mt19937 random(20240508);
    bool ok = true;
    int written = 0;
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        ok = write(dir, name, bytes) && ok;
        ++written;
    };
    for (const PictureFixtures::Sample &s : PictureFixtures::readableSamples()) {
        put(QStringLiteral("sample-%1").arg(s.name), s.bytes);
        int i = 0;
        for (const QByteArray &b : truncated(s.bytes))
            put(QStringLiteral("cut%1-%2").arg(i++).arg(s.name), b);
        i = 0;
        for (const QByteArray &b : corrupted(s.bytes, random))
            put(QStringLiteral("flip%1-%2").arg(i++).arg(s.name), b);
    }
    for (const auto &[name, bytes] : variety()) {
        if (!bytes.isEmpty())
            put(QStringLiteral("variety-%1").arg(name), bytes);
    }
    for (const PictureFixtures::Hostile &h : PictureFixtures::hostileSamples())
        put(QStringLiteral("hostile-%1").arg(h.name), h.bytes);
    std::printf("%d files in %s\n", written, qPrintable(dir.path()));
    return ok ? 0 : 1;
}
