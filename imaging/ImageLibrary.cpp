/*
 * Loads, creates, edits and halftones device-independent bitmaps held in `dib` records. Loading
 * tries a direct JPEG path first and otherwise decodes to a QImage, which is copied into an 8-bit
 * or 24-bit record; the exported Px functions wrap this for callers that hold plain records. Every
 * record is built by allocateRecord, which sets up memory and header, then gets its colours and
 * pixels, and last its carried fields, which are copied from the finished colour table. Rows are
 * stored bottom-up, so copies from a QImage reverse the row order. Functions that fill an `out`
 * record leave it zeroed on failure.
 */
#include "ImageLibrary.h"

#include "GlobalMemory.h"
#include "Halftone.h"
#include "ImageDecoder.h"
#include "JpegDecoder.h"
#include "Picture.h"
#include "PixelRead.h"

#include <QString>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

namespace {

bool validBitCount(std::int32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The carried fields, as this library fills them.
void fillCarried(dib &d, const RGBQUAD *table, int entries)
{
    // `table` may be null when `entries` is 0, as for 24-bit pictures. `entries` must not exceed
    // 256.
    d.ispal = entries > 0 ? 1 : 0;
    d.pal.ver = 0x300;
    d.pal.num = WORD(entries);
    std::memset(d.pal.rgb0, 0, sizeof d.pal.rgb0);
    for (int i = 0; i < entries; ++i) {
        // The carried palette runs red, green, blue, whereas RGBQUAD starts with blue, so the
        // channels are moved one by one instead of copied as a block.
        d.pal.rgb0[i][0] = table[i].rgbRed;
        d.pal.rgb0[i][1] = table[i].rgbGreen;
        d.pal.rgb0[i][2] = table[i].rgbBlue;
        d.pal.rgb0[i][3] = 0;
    }
    d.NOTUSEDINFIXEDMEMlp = 0;
    d.zoom = 100;
    d.scx = d.scy = 0;
    d.mx1 = d.my1 = d.mx2 = d.my2 = 0;
}

// Allocates a zeroed record of the given geometry, header and pixels in one block or in
// two. Every size is formed in 64 bits and checked before anything is allocated.
bool allocateRecord(dib &d, std::int32_t width, std::int32_t height, std::int32_t bits,
                    bool oneBlock)
{
    // Clearing comes before the checks, so a refused geometry leaves the caller with an empty
    // record and not with stale handles.
    std::memset(&d, 0, sizeof d);
    if (width <= 0 || height <= 0 || !validBitCount(bits) ||
        std::int64_t(width) * height > ImageDecoder::kMaxPixels)
        return false;
    const std::int64_t stride = dibRowStride(width, bits);
    // The stride is later stored in the 32-bit field `bytew`.
    if (stride > INT32_MAX)
        return false;
    const std::int64_t pixelBytes = stride * height;
    const int entries = bits <= 8 ? (1 << bits) : 0;
    // BITMAPINFO itself contains one colour entry, so room for at least one is kept even when the
    // depth has no table. At 24 bits that makes 40 + 4 = 44 bytes; at 8 bits, 40 + 1024 = 1064.
    const std::int64_t headerBytes = std::int64_t(sizeof(BITMAPINFOHEADER)) +
                                     std::int64_t(sizeof(RGBQUAD)) * std::max(entries, 1);
    // The first test keeps the sum in the second from overflowing; the second keeps the sizes
    // within size_t where that is 32 bits wide.
    if (pixelBytes > INT64_MAX / 2 || pixelBytes + headerBytes > std::int64_t(SIZE_MAX / 2))
        return false;

    BYTE *header = nullptr;
    BYTE *pixels = nullptr;
    if (oneBlock) {
        // The pixels start on an 8-byte boundary behind the header and colour table.
        const std::int64_t pixelOffset = (headerBytes + 7) / 8 * 8;
        // Both handles name the same block, which is how a one-block record differs from a
        // two-block one. GHND zeroes the memory, so row padding and colour entries that nobody
        // sets stay 0. With a 44-byte header part the pixels start at offset 48.
        d.pmih = d.poih = GlobalAlloc(GHND, std::size_t(pixelOffset + pixelBytes));
        if (!d.pmih)
            return false;
        header = static_cast<BYTE *>(GlobalLock(d.pmih));
        pixels = header + pixelOffset;
    } else {
        d.pmih = GlobalAlloc(GHND, std::size_t(headerBytes));
        d.poih = GlobalAlloc(GHND, std::size_t(pixelBytes));
        // Only one of the two allocations may have failed, so the other has to be given back.
        if (!d.pmih || !d.poih) {
            FreeDib(d);
            return false;
        }
        header = static_cast<BYTE *>(GlobalLock(d.pmih));
        pixels = static_cast<BYTE *>(GlobalLock(d.poih));
    }
    d.pmi = reinterpret_cast<BITMAPINFO *>(header);
    d.poi = pixels;
    d.bytew = std::int32_t(stride);
    BITMAPINFOHEADER &h = d.pmi->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = pixelBytes <= UINT32_MAX ? DWORD(pixelBytes) : 0;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 3780; // 96 pixels per inch
    // PxNewImage reads this count back as the size of the colour table: 2, 16 or 256, or 0 above 8
    // bits.
    h.biClrUsed = DWORD(entries);
    h.biClrImportant = 0;
    return true;
}

RGBQUAD *colorTable(const dib &d)
{
    return d.pmi->bmiColors;
}

// A colour over white, by its alpha.
BYTE overWhite(int value, int alpha)
{
    // Adding 127 rounds to nearest. Alpha 255 returns the value unchanged and alpha 0 gives 255;
    // black at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
    return BYTE((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// GIF frames decode to 32 bits, though a frame has at most 256 colours: flattened onto
// white they are turned back into a palette picture without losing a colour.
QImage paletteFromGif(const QImage &frame)
{
    QImage flat(frame.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // ARGB32 holds colours that are not premultiplied by alpha, which is what overWhite expects.
    const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(flat.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(src[x]);
            dst[x] = qRgb(overWhite(qRed(src[x]), a), overWhite(qGreen(src[x]), a),
                          overWhite(qBlue(src[x]), a));
        }
    }
    return flat.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

// Decides between fill8 and fill24. 16-bit grey counts here too and is reduced to 8 bits by fill8.
bool isPaletteOrGrey(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return true;
    default:
        return false;
    }
}

bool fill8(dib &d, const QImage &source)
{
    QImage image = source;
    QList<QRgb> table;
    if (image.format() == QImage::Format_Grayscale8 ||
        image.format() == QImage::Format_Grayscale16) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
        // With this ramp, index i is grey level i, so the grey bytes can be stored as indices
        // unchanged.
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, i, i));
    } else {
        // One- and two-colour images with packed bits become one byte per pixel here, which the
        // row copy below depends on.
        image = image.convertToFormat(QImage::Format_Indexed8);
        table = image.colorTable();
    }
    if (image.isNull() || !allocateRecord(d, image.width(), image.height(), 8, false))
        return false;
    RGBQUAD *entries = colorTable(d);
    for (int i = 0; i < 256; ++i) {
        // The picture's table may be shorter than 256 entries; the rest are set to black.
        // Transparency sits in the table for indexed images, so blending the entries flattens all
        // pixels at once.
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        const int a = qAlpha(c);
        entries[i] =
            RGBQUAD{overWhite(qBlue(c), a), overWhite(qGreen(c), a), overWhite(qRed(c), a), 0};
    }
    const int h = image.height();
    // QImage has its top row first: with h = 3, row 0 goes to stored row 2. Only the width is
    // copied, since the two row strides may differ.
    for (int y = 0; y < h; ++y)
        std::memcpy(d.poi + std::int64_t(d.bytew) * (h - 1 - y), image.constScanLine(y),
                    std::size_t(image.width()));
    fillCarried(d, entries, 256);
    return true;
}

bool fill24(dib &d, const QImage &source)
{
    const bool alpha = source.hasAlphaChannel();
    // 32-bit pixels without alpha (what the JPEG reader gives) go straight into the rows;
    // everything else is converted first.
    const bool direct = source.format() == QImage::Format_RGB32;
    // With alpha, ARGB32 is needed for blending onto white. Without it, BGR888 already has the
    // byte order of the stored rows, so each row can be copied whole.
    const QImage image =
        direct ? source
               : source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (image.isNull() || !allocateRecord(d, image.width(), image.height(), 24, false))
        return false;
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        BYTE *row = d.poi + std::int64_t(d.bytew) * (h - 1 - y);
        if (direct) {
            const QRgb *src = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                row[x * 3] = BYTE(qBlue(src[x]));
                row[x * 3 + 1] = BYTE(qGreen(src[x]));
                row[x * 3 + 2] = BYTE(qRed(src[x]));
            }
            continue;
        }
        if (!alpha) {
            std::memcpy(row, image.constScanLine(y), std::size_t(w) * 3);
            continue;
        }
        const QRgb *src = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(src[x]);
            row[x * 3] = overWhite(qBlue(src[x]), a);
            row[x * 3 + 1] = overWhite(qGreen(src[x]), a);
            row[x * 3 + 2] = overWhite(qRed(src[x]), a);
        }
    }
    fillCarried(d, nullptr, 0);
    return true;
}

// Where pixel (x, y) of stored row y lies, or nil outside the picture.
BYTE *pixelAddress(const dib &d, std::int32_t x, std::int32_t y)
{
    // Below 8 bits the address is that of the byte holding the pixel: x = 5 at 4 bits gives 20 / 8
    // = 2. The pixel functions use the result only as a bounds check.
    if (!d.pmi || !d.poi || x < 0 || y < 0 || x >= DibWidth(d) || y >= DibHeight(d))
        return nullptr;
    return d.poi + std::int64_t(d.bytew) * y + (std::int64_t(x) * DibBitCount(d)) / 8;
}

bool halftoneSource(const dib &s)
{
    return s.pmi && s.poi && DibBitCount(s) == 24 && DibWidth(s) > 0 && DibHeight(s) > 0;
}

void makeHalftone(dib *out, const std::uint8_t *bgr, int w, int h)
{
    // On failure allocateRecord has already zeroed the geometry fields or never set them, so there
    // is nothing to diffuse into.
    if (!allocateRecord(*out, w, h, 8, true))
        return;
    // bmiColors is declared with a single element, but an 8-bit record reserves 256 entries, so
    // viewing it as a full table stays inside the block. The palette must be filled before
    // fillCarried copies it.
    Halftone::fillPalette(*reinterpret_cast<RGBQUAD(*)[256]>(colorTable(*out)));
    Halftone::diffuse(bgr, w, h, out->poi, out->bytew);
    fillCarried(*out, colorTable(*out), 256);
}

// Turns a decoded picture into a picture of its own.
Result<Picture> fromDecoded(const Result<ImageDecoder::Decoded> &decoded)
{
    if (!decoded)
        return Failure{decoded.error()};
    // The conditional yields a temporary image, which the const reference keeps alive to the end
    // of the function. A flattened GIF is Indexed8 and therefore goes to fill8.
    const QImage &image =
        decoded->format == "gif" ? paletteFromGif(decoded->image) : decoded->image;
    dib record{};
    if (!(isPaletteOrGrey(image) ? fill8(record, image) : fill24(record, image)))
        return Failure{QStringLiteral("Für das Bild ist nicht genug Speicher frei.")};
    return Picture::adopt(record);
}

// A JPEG decoded straight into the record's rows, when the direct decoder takes the file
// and it lies within the size limits; nothing when the general reader must decide.
std::optional<Picture> directJpeg(const QByteArray &bytes)
{
    // Without this test, JPEG could be read here although the list of accepted formats leaves it
    // out.
    if (!ImageDecoder::accepts("jpeg"))
        return std::nullopt;
    const std::optional<JpegDecoder::Plan> plan = JpegDecoder::plan(bytes);
    // The same limits as in the general reader. An oversized file is not refused here but passed
    // on, so that the general reader words the error.
    if (!plan || plan->width > ImageDecoder::kMaxSide || plan->height > ImageDecoder::kMaxSide ||
        std::int64_t(plan->width) * plan->height > ImageDecoder::kMaxPixels)
        return std::nullopt;
    dib record{};
    if (!allocateRecord(record, plan->width, plan->height, plan->grey ? 8 : 24, false))
        return std::nullopt;
    // Some rows may already be written when decoding fails, so the record is dropped and the
    // general reader starts afresh from the bytes.
    if (!JpegDecoder::decodeBottomUp(bytes, *plan, record.poi, record.bytew)) {
        FreeDib(record);
        return std::nullopt;
    }
    if (plan->grey) {
        RGBQUAD *entries = colorTable(record);
        for (int i = 0; i < 256; ++i)
            entries[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        fillCarried(record, entries, 256);
    } else {
        fillCarried(record, nullptr, 0);
    }
    return Picture::adopt(record);
}

// Fills `out` with the picture, or leaves every byte of it zero, padding included, as
// callers of the library see an empty record.
void openInto(dib *out, Result<Picture> loaded)
{
    std::memset(out, 0, sizeof *out);
    if (loaded)
        *out = loaded->release();
}

} // namespace

Result<Picture> loadPicture(const QString &fileName)
{
    const Result<QByteArray> bytes = ImageDecoder::readFile(fileName);
    if (!bytes)
        return Failure{bytes.error()};
    return loadPicture(bytes.value());
}

// The direct path gives no reason when it declines; any error text comes from decodeBytes, which
// sees the same bytes again.
Result<Picture> loadPicture(const QByteArray &bytes)
{
    if (std::optional<Picture> direct = directJpeg(bytes))
        return std::move(*direct);
    return fromDecoded(ImageDecoder::decodeBytes(bytes));
}

// The name is taken as UTF-8. The last two parameters are ignored, and the reason for a failure is
// not passed on: the caller sees only an empty record.
void PxOpenImage(dib *out, const char *fileName, std::int32_t, HWND)
{
    if (!out)
        return;
    if (!fileName || !*fileName)
        std::memset(out, 0, sizeof *out);
    else
        openInto(out, loadPicture(QString::fromUtf8(fileName)));
}

void PxOpenImageBytes(dib *out, const void *bytes, std::size_t size)
{
    if (!out)
        return;
    // readFile enforces the file size limit for named files; bytes from memory bypass it, so the
    // limit is applied here.
    if (!bytes || size == 0 || size > std::size_t(ImageDecoder::kMaxFileBytes))
        std::memset(out, 0, sizeof *out);
    else // decoded in place: the bytes are read only within this call
        openInto(out, loadPicture(QByteArray::fromRawData(static_cast<const char *>(bytes),
                                                          qsizetype(size))));
}

void PxNewImage(dib *out, std::int32_t width, std::int32_t height, std::int32_t bits,
                const BITMAPINFO *colorSource, std::int32_t colors)
{
    if (!out)
        return;
    if (!allocateRecord(*out, width, height, bits, true))
        return;
    const int entries = int(out->pmi->bmiHeader.biClrUsed);
    // Limits the copy to what the new table can hold: 300 colours for a 4-bit picture become 16, a
    // negative count becomes 0, and a 24-bit picture takes none. `colorSource` must really hold
    // that many entries; table entries beyond them stay black.
    const int copied = colorSource ? std::clamp(colors, 0, entries) : 0;
    if (copied > 0)
        std::memcpy(colorTable(*out), colorSource->bmiColors,
                    sizeof(RGBQUAD) * std::size_t(copied));
    fillCarried(*out, colorTable(*out), entries);
}

// The record comes by value, so the caller's own copy still shows the old handles and pointers and
// must not be used or freed again.
void PxFreeImage(dib image)
{
    FreeDib(image);
}

// Returns 0 outside the picture, which a caller cannot tell from a stored 0. `y` counts stored
// rows, so in records made here row 0 is the bottom one.
std::uint32_t PxReadPixel(dib image, std::int32_t x, std::int32_t y)
{
    if (!pixelAddress(image, x, y))
        return 0;
    // The start of the row and x are passed, not the pixel's address, because below 8 bits several
    // pixels share a byte.
    return Raster::storedValue(DibBitCount(image), image.poi + std::int64_t(image.bytew) * y, x);
}

void PxWritePixel(dib image, std::int32_t x, std::int32_t y, std::uint32_t value)
{
    if (!pixelAddress(image, x, y))
        return;
    Raster::storeValue(DibBitCount(image), image.poi + std::int64_t(image.bytew) * y, x, value);
}

void PxHalftone(dib *out, dib source)
{
    if (!out)
        return;
    // `source` is a copy of the caller's record, so clearing `out` does not change the values read
    // below.
    std::memset(out, 0, sizeof *out);
    if (!halftoneSource(source))
        return;
    const int w = DibWidth(source);
    const int h = DibHeight(source);
    // Tightly packed copy of the rows for the diffusion.
    std::vector<std::uint8_t> bgr(std::size_t(w) * 3 * std::size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(bgr.data() + std::size_t(y) * w * 3,
                    source.poi + std::int64_t(source.bytew) * y, std::size_t(w) * 3);
    makeHalftone(out, bgr.data(), w, h);
}

void PxHalftoneScaled(dib *out, dib source, std::int32_t width, std::int32_t height)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof *out);
    // The target size is tested before scaling, because scaleArea allocates its buffers from it
    // well before allocateRecord would refuse it.
    if (!halftoneSource(source) || width <= 0 || height <= 0 ||
        std::int64_t(width) * height > ImageDecoder::kMaxPixels)
        return;
    // scaleArea takes the stride and returns packed rows, so no packed copy of the source is
    // needed.
    const std::vector<std::uint8_t> scaled = Halftone::scaleArea(
        source.poi, DibWidth(source), DibHeight(source), source.bytew, width, height);
    makeHalftone(out, scaled.data(), width, height);
}

const char *PxOpenFilter()
{
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid and the caller must not free it.
    static const std::string filter = [] {
        QStringList all;
        QStringList entries;
        for (const ImageDecoder::Format &f : ImageDecoder::availableFormats()) {
            const QString patterns = f.patterns.join(QLatin1Char(';'));
            all += f.patterns;
            entries << QStringLiteral("%1 (%2)").arg(f.description, patterns) << patterns;
        }
        const QString allPatterns = all.join(QLatin1Char(';'));
        // The patterns go in first and the label second, so the label ends up in front. The result
        // alternates label and patterns, split by bars: "Alle Bilder (...)|...|PNG (*.png)|*.png".
        entries.prepend(allPatterns);
        entries.prepend(QStringLiteral("Alle Bilder (%1)").arg(allPatterns));
        return entries.join(QLatin1Char('|')).toStdString();
    }();
    return filter.c_str();
}
