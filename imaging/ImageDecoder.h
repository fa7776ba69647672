// Reads a picture file into a QImage, refusing whatever is not a plain, complete picture
// of an accepted format within the size limits. The image library turns the result into
// a picture record.
#pragma once

#include "Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace ImageDecoder {

// Limits on what a file may claim before any pixel memory is given to it. 120 megapixels
// take in the largest camera sensors (100-megapixel medium format) with room; the side
// limit keeps zoomed sizes (up to 300 times the side) within 32 bits.
inline constexpr std::int64_t kMaxPixels = 120'000'000;
inline constexpr int kMaxSide = 65'535;
inline constexpr std::int64_t kMaxFileBytes = std::int64_t(1) << 30;
// Qt's own allocation limit in megabytes, set in code so that the environment cannot
// lower it below what our own cap admits (16-bit formats decode to 8 bytes per pixel).
inline constexpr int kQtAllocationLimitMb = 1024;

// A format that the decoder accepts: Qt's format name, a description for the open dialog
// and the file name patterns.
struct Format {
    QByteArray name;
    QString description;
    QStringList patterns;
};

// The accepted formats for which this machine has a reader, in the order of the open
// dialog.
const QList<Format> &availableFormats();

struct Decoded {
    QImage image;
    QByteArray format; // Qt's name of the file's format
};

// Whether files of Qt's format `name` are accepted and readable here.
bool accepts(const QByteArray &name);

// The bytes of a regular file within the size limit, or why it cannot be read.
Result<QByteArray> readFile(const QString &path);

// The picture, or why it was refused.
Result<Decoded> decodeFile(const QString &path);
Result<Decoded> decodeBytes(const QByteArray &bytes);

} // namespace ImageDecoder
