#include "BmpWriter.h"

#include "RowConvert.h"

#include <QFileDevice>
#include <QtEndian>

#ifdef __linux__
#include <fcntl.h>
#endif

#include <cstdint>
#include <vector>

namespace BmpWriter {

namespace {

void put16(std::uint8_t *at, std::uint32_t v)
{
    qToLittleEndian<quint16>(quint16(v), at);
}

void put32(std::uint8_t *at, std::uint32_t v)
{
    qToLittleEndian<quint32>(quint32(v), at);
}

// Starts the disk's writing of bytes [from, to) of the file behind `device`, without
// waiting for it: a save that ends by waiting for the disk (as a safe save's commit does)
// then finds much of the file written while the rest was being converted.
void startWriteback(QIODevice &device, qint64 from, qint64 to)
{
#ifdef __linux__
    if (const auto *file = qobject_cast<QFileDevice *>(&device); file && file->handle() >= 0)
        sync_file_range(file->handle(), from, to - from, SYNC_FILE_RANGE_WRITE);
#else
    (void)device, (void)from, (void)to;
#endif
}

// How much is written before its writeback is started.
constexpr qint64 kWritebackBytes = qint64(8) << 20;

} // namespace

Status write(const QImage &source, QIODevice &device, const Background::CancelToken &cancel,
             const Background::Progress &progress)
{
    if (source.isNull())
        return Failure{QStringLiteral("Es gibt kein Bild zum Speichern.")};
    // 32-bit colour is read as it is, alpha left out; everything else is first made 24-bit
    // colour as the general writer would make it.
    const bool direct =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32;
    const QImage image = direct ? source : source.convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return Failure{QStringLiteral("Für das Bild ist nicht genug Speicher frei.")};
    const int w = image.width(), h = image.height();
    const std::int64_t rowBytes = (std::int64_t(w) * 3 + 3) / 4 * 4;
    const std::int64_t pixelBytes = rowBytes * h;
    if (54 + pixelBytes > std::int64_t(UINT32_MAX))
        return Failure{QStringLiteral("Das Bild ist zu groß für eine BMP-Datei.")};

    std::uint8_t header[54] = {'B', 'M'};
    put32(header + 2, std::uint32_t(54 + pixelBytes));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, std::uint32_t(w));
    put32(header + 22, std::uint32_t(h));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, std::uint32_t(pixelBytes));
    // As Qt's writer: an image without a resolution is written at 72 pixels per inch.
    put32(header + 38, std::uint32_t(image.dotsPerMeterX() ? image.dotsPerMeterX() : 2834));
    put32(header + 42, std::uint32_t(image.dotsPerMeterY() ? image.dotsPerMeterY() : 2834));
    if (device.write(reinterpret_cast<const char *>(header), sizeof header) != sizeof header)
        return Failure{device.errorString()};

    // Rows are gathered into blocks of about a megabyte, so that the device sees few writes.
    const int rowsPerBlock = int(std::max<std::int64_t>(1, (1 << 20) / rowBytes));
    std::vector<std::uint8_t> block(std::size_t(rowBytes) * std::size_t(rowsPerBlock), 0);
    qint64 written = sizeof header, writtenBack = 0;
    for (int first = h - 1; first >= 0; first -= rowsPerBlock) {
        if (cancel.isCancelled())
            return Failure{QStringLiteral("Das Speichern wurde abgebrochen.")};
        const int rows = std::min(rowsPerBlock, first + 1);
        for (int r = 0; r < rows; ++r) {
            std::uint8_t *out = block.data() + std::size_t(rowBytes) * std::size_t(r);
            if (direct) {
                Raster::rgb32ToBgr(
                    reinterpret_cast<const std::uint32_t *>(image.constScanLine(first - r)), out,
                    w);
            } else {
                const std::uint8_t *in = image.constScanLine(first - r);
                for (int x = 0; x < w; ++x, out += 3, in += 3) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
            }
        }
        const qint64 bytes = rowBytes * rows;
        if (device.write(reinterpret_cast<const char *>(block.data()), bytes) != bytes)
            return Failure{device.errorString()};
        written += bytes;
        progress.set(h - first + rows - 1, h);
        if (written - writtenBack >= kWritebackBytes) {
            startWriteback(device, writtenBack, written);
            writtenBack = written;
        }
    }
    return {};
}

} // namespace BmpWriter
