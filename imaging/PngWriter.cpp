/*
 * Encodes a QImage as an 8-bit RGB or RGBA PNG onto a QIODevice. write() brings the image into one
 * of two pixel layouts, owns the libpng structures and the row buffer, and turns the ending into a
 * Status. writeRows() does the libpng calls between a setjmp and the errors that jump back to it.
 * The callbacks share one Sink, through which the device is reached and the cause of a failure
 * comes back.
 */
#include "PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace PngWriter {

namespace {

// What libpng's callbacks need; plain data, so that the long jump of an error leaves
// nothing to destroy.
struct Sink {
    QIODevice *device = nullptr;
    // Tells a device error from one of libpng's own, so that write() can report the device's text.
    bool deviceFailed = false;
    char message[256] = {};
};

void writeData(png_structp png, png_bytep data, png_size_t length)
{
    auto *sink = static_cast<Sink *>(png_get_io_ptr(png));
    // A short write counts as a failure. png_error() does not return: it goes through onError()
    // back to the setjmp in writeRows().
    if (sink->device->write(reinterpret_cast<const char *>(data), qint64(length)) !=
        qint64(length)) {
        sink->deviceFailed = true;
        png_error(png, "write failed");
    }
}

// Must exist although it does nothing: without a flush function libpng falls back to its own,
// which takes the I/O pointer for a C FILE.
void flushData(png_structp) {}

void onError(png_structp png, png_const_charp message)
{
    auto *sink = static_cast<Sink *>(png_get_error_ptr(png));
    // At most 255 characters are copied into a zeroed buffer, so the text is always terminated.
    std::strncpy(sink->message, message ? message : "", sizeof sink->message - 1);
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}

// Given so that warnings are dropped; libpng's default prints them to stderr.
void onWarning(png_structp, png_const_charp) {}

// One row of the image as the file holds it: RGB or RGBA bytes.
void packRow(const QImage &image, int y, bool alpha, std::uint8_t *out)
{
    const int w = image.width();
    if (alpha) {
        // Format_RGBA8888 already has the file's byte order.
        std::memcpy(out, image.constScanLine(y), std::size_t(w) * 4);
        return;
    }
    // Shifting the QRgb value keeps this independent of the machine's byte order: 0xFF204060 goes
    // out as 20, 40, 60 in hex.
    const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < w; ++x, out += 3) {
        const QRgb c = in[x];
        out[0] = std::uint8_t(c >> 16);
        out[1] = std::uint8_t(c >> 8);
        out[2] = std::uint8_t(c);
    }
}

enum class Ended { Done, Failed, Cancelled };

// The libpng part, apart from any object with a destructor: an error jumps back here.
Ended writeRows(png_structp png, png_infop info, const QImage &image, bool alpha, std::uint8_t *row,
                const Background::CancelToken &cancel, const Background::Progress &progress,
                const Settings &settings)
{
    // Returns 0 when set up and non-zero after a jump. This function's frame must still be active
    // whenever libpng reports an error, so the row calls belong here and not in a caller.
    if (setjmp(png_jmpbuf(png)))
        return Ended::Failed;
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Written only when both resolutions are known and positive, as the chunk holds unsigned
    // values.
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()),
                     png_uint_32(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
    // Filter and zlib settings have to be in place before the first row starts the compressor.
    png_set_compression_level(png, settings.level);
    png_set_compression_strategy(png, settings.rleOnly ? Z_RLE : Z_DEFAULT_STRATEGY);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filter);
    png_write_info(png, info);
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        // Leaves without png_write_end(), so what the device holds by then is no complete PNG.
        if (cancel.isCancelled())
            return Ended::Cancelled;
        packRow(image, y, alpha, row);
        png_write_row(png, row);
        // Reported after every 64th row; the call after the loop covers the rest. An image of 100
        // rows reports 64 and then 100.
        if ((y & 63) == 63)
            progress.set(y + 1, h);
    }
    png_write_end(png, info);
    progress.set(h, h);
    return Ended::Done;
}

} // namespace

Status write(const QImage &source, QIODevice &device, const Background::CancelToken &cancel,
             const Background::Progress &progress, const Settings &settings)
{
    if (source.isNull())
        return Failure{QStringLiteral("Es gibt kein Bild zum Speichern.")};
    const bool alpha = source.hasAlphaChannel();
    // Opaque 32-bit colour is read as it is; anything else is converted once.
    QImage image;
    if (alpha)
        image = source.convertToFormat(QImage::Format_RGBA8888);
    else if (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
        image = source;
    else
        image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return Failure{QStringLiteral("Für das Bild ist nicht genug Speicher frei.")};

    // Lives in this frame because libpng keeps its address until the structure is destroyed.
    Sink sink;
    sink.device = &device;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    if (!png)
        return Failure{QStringLiteral("Für das Bild ist nicht genug Speicher frei.")};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Failure{QStringLiteral("Für das Bild ist nicht genug Speicher frei.")};
    }
    png_set_write_fn(png, &sink, writeData, flushData);
    // Allocated here and passed down as a bare pointer: a jump out of libpng would skip the
    // destructor of a vector made inside writeRows().
    std::vector<std::uint8_t> row(std::size_t(image.width()) * (alpha ? 4 : 3));
    const Ended ended = writeRows(png, info, image, alpha, row.data(), cancel, progress, settings);
    // Reached on all three endings, so the libpng memory is released after an error or a
    // cancellation as well.
    png_destroy_write_struct(&png, &info);
    switch (ended) {
    case Ended::Done:
        return {};
    case Ended::Cancelled:
        return Failure{QStringLiteral("Das Speichern wurde abgebrochen.")};
    case Ended::Failed:
        break;
    }
    if (sink.deviceFailed)
        return Failure{device.errorString()};
    return Failure{QStringLiteral("Die PNG-Datei konnte nicht geschrieben werden (%1).")
                       .arg(QString::fromUtf8(sink.message))};
}

} // namespace PngWriter
