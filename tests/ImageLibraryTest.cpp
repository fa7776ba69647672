/*
 * Exercises loading picture files into bitmap records, pixel access at several depths, and the
 * text of the file filter. The file tests write generated pictures into a temporary directory,
 * load them by path and read colours back, converting between top-down picture rows and the
 * record's bottom-up rows. Refused files must leave an empty record and unchanged memory counters.
 * The decoder tests skip the record and look at the result or error text for bytes given directly.
 */
#include "ImageLibrary.h"
#include "GlobalMemory.h"
#include "ImageDecoder.h"
#include "PictureFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PictureFixtures::kHeight;
using PictureFixtures::kWidth;

// A short write counts as failure, so a test does not go on with a half-written sample. The
// destructor closes the file, so it can be opened by path once this returns.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The colour of picture pixel (x, y), y from the top, whatever the record's depth.
QColor colorAt(const dib &d, int x, int y)
{
    // Rows are stored bottom-up: in a picture 48 rows high, y = 0 is stored row 47.
    const int stored = DibHeight(d) - 1 - y;
    const std::uint32_t v = PxReadPixel(d, x, stored);
    if (DibBitCount(d) == 24)
        return QColor(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF));
    const RGBQUAD c = d.pmi->bmiColors[v];
    return QColor(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The name is handed over as UTF-8 bytes. A record that comes back with pixels belongs to the
// caller, who gives it back with FreeDib.
dib open(const QString &path)
{
    dib d;
    std::memset(&d, 0xCD, sizeof d); // the library fills the whole record in every case
    PxOpenImage(&d, path.toUtf8().constData(), 0, 0);
    return d;
}

class PictureFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

TEST_F(PictureFiles, EveryFormatLoadsWithItsSizeDepthOrientationAndColours)
{
    for (const PictureFixtures::Sample &s : PictureFixtures::readableSamples()) {
        SCOPED_TRACE(s.name.toStdString());
        ASSERT_FALSE(s.bytes.isEmpty()) << "no writer for this format on this machine";
        ASSERT_TRUE(writeFile(path(s.name), s.bytes));
        dib d = open(path(s.name));
        ASSERT_NE(d.poi, nullptr) << ImageDecoder::decodeFile(path(s.name)).error().toStdString();
        EXPECT_EQ(DibWidth(d), s.width);
        EXPECT_EQ(DibHeight(d), s.height);
        EXPECT_EQ(DibBitCount(d), s.bits);
        EXPECT_EQ(d.bytew % 4, 0);
        // Only a lower bound, because rows are padded to four bytes: 5 pixels at 24 bits need 15
        // bytes and take 16.
        EXPECT_GE(d.bytew, s.width * s.bits / 8);
        if (s.bits == 8) {
            EXPECT_EQ(d.pmi->bmiHeader.biClrUsed, 256u);
        }

        const QList<QColor> want = PictureFixtures::quadrantColors(s.grey);
        // Centres of the quadrants in the order top left, top right, bottom left, bottom right,
        // away from the borders where lossy formats blur. A picture loaded upside down would swap
        // 0 with 2 and 1 with 3.
        const int qx[4] = {kWidth / 4, 3 * kWidth / 4, kWidth / 4, 3 * kWidth / 4};
        const int qy[4] = {kHeight / 4, kHeight / 4, 3 * kHeight / 4, 3 * kHeight / 4};
        if (s.name.startsWith(QLatin1String("mono"))) {
            EXPECT_TRUE(near(colorAt(d, qx[0], qy[0]), Qt::black, 0));
            EXPECT_TRUE(near(colorAt(d, qx[3], qy[3]), Qt::white, 0));
        } else {
            for (int q = 0; q < 4; ++q) {
                const QColor got = colorAt(d, qx[q], qy[q]);
                EXPECT_TRUE(near(got, want[q], s.tolerance))
                    << "quadrant " << q << " is " << got.name().toStdString() << ", wanted "
                    << want[q].name().toStdString();
            }
        }
        FreeDib(d);
    }
}

TEST_F(PictureFiles, LargeFilesOfEveryFormatAreNotTakenForTruncated)
{
    // Larger than any read-ahead buffer: a complete file must never look truncated.
    QImage noisy(1200, 900, QImage::Format_RGB32);
    // A fixed seed gives the same noise in each run. Its top byte fills the blue channel, which
    // compresses badly and so helps the files exceed the 65536 bytes demanded below.
    quint32 seed = 1;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noisy.setPixel(x, y, (x * 255 / 1200) << 16 | (y * 255 / 900) << 8 | (seed >> 24));
        }
    for (const char *format : {"jpeg", "png", "bmp", "tiff", "webp", "ppm", "pgm", "gif"}) {
        const QImage image =
            qstrcmp(format, "gif") == 0 ? noisy.convertToFormat(QImage::Format_Indexed8) : noisy;
        const QByteArray bytes = PictureFixtures::encode(image, format, 90);
        ASSERT_GT(bytes.size(), 65536) << format;
        const Result<ImageDecoder::Decoded> r = ImageDecoder::decodeBytes(bytes);
        EXPECT_TRUE(r.error().isEmpty()) << format << ": " << r.error().toStdString();
        ASSERT_TRUE(r.ok()) << format;
        EXPECT_EQ(r->image.size(), noisy.size()) << format;
    }
}

TEST_F(PictureFiles, TransparencyIsFlattenedOntoWhite)
{
    // Blending onto white gives (c * a + 255 * (255 - a)) / 255 per channel. Black at alpha 128
    // becomes 127; blue at alpha 64 becomes 255 - 64 = 191 in red and green and stays 255 in blue.
    // The tolerance of 1 allows for rounding.
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 0));   // invisible
    image.setPixel(1, 0, qRgba(255, 0, 0, 255)); // opaque red
    image.setPixel(2, 0, qRgba(0, 0, 0, 128));   // half black
    image.setPixel(3, 0, qRgba(0, 0, 255, 64));  // a quarter blue
    ASSERT_TRUE(writeFile(path("alpha.png"), PictureFixtures::encode(image, "png")));

    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(0, 255, 0)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    ASSERT_TRUE(writeFile(path("alpha.gif"), PictureFixtures::gifWithTransparency(indexed, 0)));

    dib d = open(path("alpha.png"));
    ASSERT_NE(d.poi, nullptr);
    EXPECT_EQ(DibBitCount(d), 24);
    EXPECT_TRUE(near(colorAt(d, 0, 0), QColor(255, 255, 255), 0));
    EXPECT_TRUE(near(colorAt(d, 1, 0), QColor(255, 0, 0), 0));
    EXPECT_TRUE(near(colorAt(d, 2, 0), QColor(127, 127, 127), 1));
    EXPECT_TRUE(near(colorAt(d, 3, 0), QColor(191, 191, 255), 1));
    FreeDib(d);

    dib g = open(path("alpha.gif"));
    ASSERT_NE(g.poi, nullptr);
    EXPECT_EQ(DibBitCount(g), 8);
    // Index 0 is black in the source's colour table, so white here shows that the transparent
    // index was replaced, while the picture kept its 8 bits.
    EXPECT_TRUE(near(colorAt(g, 0, 0), QColor(255, 255, 255), 0));
    EXPECT_TRUE(near(colorAt(g, 1, 0), QColor(0, 255, 0), 0));
    FreeDib(g);
}

TEST_F(PictureFiles, NamesWithUmlautsSpacesAndAnyUtf8Open)
{
    const QByteArray png = PictureFixtures::encode(PictureFixtures::quadrants(), "png");
    const QStringList names = {
        QStringLiteral("Bäume und Häuser.png"), QStringLiteral("ß ü ö Ä.png"),
        QStringLiteral("日本語 – ελληνικά.png"), QStringLiteral("emoji 😀.png")};
    for (const QString &name : names) {
        ASSERT_TRUE(writeFile(path(name), png));
        dib d = open(path(name));
        EXPECT_NE(d.poi, nullptr) << name.toStdString();
        FreeDib(d);
    }
}

TEST_F(PictureFiles, HostileFilesAreRefusedCleanly)
{
    const auto before = GlobalMemory::stats();
    QStringList names;
    for (const PictureFixtures::Hostile &h : PictureFixtures::hostileSamples()) {
        ASSERT_TRUE(writeFile(path(h.name), h.bytes));
        names << path(h.name);
    }
    // Special files: a directory with a picture's name, a named pipe (which would block a
    // plain open forever), links to a device, to nowhere and in a loop, a missing file and
    // an unreadable one.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    names << path("folder.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0600), 0);
    names << path("pipe.jpg");
    // /dev/zero has no end, so reading it until end of file would not return.
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.jpg")));
    names << path("zero.jpg");
    ASSERT_TRUE(QFile::link(path("nowhere.jpg"), path("dangling.jpg")));
    names << path("dangling.jpg");
    ASSERT_TRUE(QFile::link(path("loop-b.jpg"), path("loop-a.jpg")));
    ASSERT_TRUE(QFile::link(path("loop-a.jpg"), path("loop-b.jpg")));
    names << path("loop-a.jpg") << path("missing.jpg") << QString();
    // Root can read a file whatever its permission bits say, so this case only makes sense for
    // other users.
    if (::geteuid() != 0) {
        ASSERT_TRUE(writeFile(path("locked.png"),
                              PictureFixtures::encode(PictureFixtures::quadrants(), "png")));
        QFile::setPermissions(path("locked.png"), QFileDevice::Permissions());
        names << path("locked.png");
    }

    for (const QString &name : names) {
        dib d = open(name);
        EXPECT_EQ(d.poi, nullptr) << name.toStdString();
        EXPECT_EQ(d.pmi, nullptr) << name.toStdString();
        EXPECT_EQ(d.poih, 0u);
        EXPECT_EQ(d.pmih, 0u);
    }
    const auto after = GlobalMemory::stats();
    // Unchanged live blocks mean that nothing stays held; unchanged allocations mean that each
    // refusal came before a block was taken, even briefly.
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.allocations, before.allocations);
}

TEST(ImageDecoder, TruncatedJpegIsRefusedThoughQtReadsIt)
{
    const QByteArray jpg = PictureFixtures::encode(PictureFixtures::quadrants(), "jpeg", 90);
    // The whole file has to pass first, or the refusal below could have another cause than the
    // missing 30 bytes, which include the end marker.
    ASSERT_TRUE(ImageDecoder::decodeBytes(jpg).error().isEmpty());
    const Result<ImageDecoder::Decoded> r = ImageDecoder::decodeBytes(jpg.left(jpg.size() - 30));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), QStringLiteral("Die Datei ist unvollständig: sie endet vor dem Bild."));
}

TEST(ImageDecoder, SizeCapHoldsInBothOrientations)
{
    using ImageDecoder::kMaxSide;
    // The first two cases exceed the side limit with a small area. 12000 passes as a side, so
    // 11000 x 11000 is refused for its area: 121 million pixels, whereas 12000 x 10000, exactly
    // 120 million, still gets through.
    const struct {
        quint32 w, h;
        bool refused;
    } cases[] = {{kMaxSide + 1u, 10, true}, {10, kMaxSide + 1u, true}, {11000, 11000, true},
                 {12001, 10000, true},      {12000, 10000, false},     {20, 20, false}};
    for (const auto &c : cases) {
        const QString error =
            ImageDecoder::decodeBytes(PictureFixtures::pngClaimingSize(c.w, c.h)).error();
        // Claims within the cap get past the size check and fail later on the missing data.
        EXPECT_EQ(error.startsWith(QStringLiteral("Das Bild ist mit")), c.refused)
            << c.w << " x " << c.h << ": " << error.toStdString();
    }
}

TEST(PixelAccess, ReadWriteRoundTripsAtEveryDepth)
{
    const struct {
        int bits;
        std::uint32_t value;
    } cases[] = {{1, 1}, {4, 0xA}, {8, 0xC3}, {16, 0xBEEF}, {24, 0x123456}, {32, 0x89ABCDEF}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        dib d;
        PxNewImage(&d, 11, 3, c.bits, nullptr, 0);
        ASSERT_NE(d.poi, nullptr);
        // Neighbours on both sides of each written pixel stay untouched.
        for (int x : {0, 1, 7, 8, 10}) {
            // At 1 bit, pixels 7 and 8 are the last of one byte and the first of the next; at 4
            // bits, 0 and 1 share a byte. 10 is the last column.
            PxWritePixel(d, x, 1, c.value);
            EXPECT_EQ(PxReadPixel(d, x, 1), c.value) << x;
            if (x > 0 && x != 8) {
                EXPECT_EQ(PxReadPixel(d, x - 1, 1), x - 1 == 0 || x - 1 == 7 ? c.value : 0u);
            }
            EXPECT_EQ(PxReadPixel(d, x, 0), 0u);
            EXPECT_EQ(PxReadPixel(d, x, 2), 0u);
        }
        // The right neighbour of pixel 1, which shares its byte at 1 bit.
        EXPECT_EQ(PxReadPixel(d, 2, 1), 0u);
        // Outside the picture: reads 0, writes nothing.
        PxWritePixel(d, 11, 1, c.value);
        PxWritePixel(d, -1, 1, c.value);
        PxWritePixel(d, 0, 3, c.value);
        EXPECT_EQ(PxReadPixel(d, 11, 1), 0u);
        EXPECT_EQ(PxReadPixel(d, 0, -1), 0u);
        // At 32 bits a row takes 44 bytes with no padding, so an unchecked write to column 11 of
        // row 1 would land on this pixel.
        EXPECT_EQ(PxReadPixel(d, 0, 2), 0u);
        PxFreeImage(d);
    }
}

TEST(OpenFilter, ListsAllPicturesFirstThenEachFormat)
{
    const QString filter = QString::fromUtf8(PxOpenFilter());
    const QStringList parts = filter.split(QLatin1Char('|'));
    // The text is a flat list of pairs, description then patterns, separated by bars. An odd count
    // would shift descriptions and patterns against each other.
    ASSERT_EQ(parts.size() % 2, 0);
    ASSERT_GE(parts.size(), 2 * 8);
    EXPECT_TRUE(parts[0].startsWith(QLatin1String("Alle Bilder (")));
    for (const char *pattern :
         {"*.jpg", "*.png", "*.bmp", "*.gif", "*.tif", "*.webp", "*.pgm", "*.ppm"})
        EXPECT_TRUE(parts[1].split(QLatin1Char(';')).contains(QLatin1String(pattern))) << pattern;
    EXPECT_TRUE(parts.contains(QStringLiteral("*.jpg;*.jpeg;*.jpe;*.jfif")));
    // Starts at 2 to pass over the pair for all pictures. Each description must end with its own
    // patterns in parentheses, so what the user reads matches what is filtered.
    for (int i = 2; i < parts.size(); i += 2)
        EXPECT_TRUE(parts[i].endsWith(QLatin1String("(") + parts[i + 1] + QLatin1String(")")));
}

} // namespace
