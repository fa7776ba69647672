// Writing pictures to files, whole or not at all.
#pragma once

#include "Background.h"
#include "Result.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace PictureFile {

// A format the program writes: its writer's name ("png"), the save dialog's filter
// ("PNG-Bild (*.png)") and its extensions, the first one the usual one.
struct Format {
    QByteArray name;
    QString filter;
    QStringList suffixes;
};

// The formats that can be written here, in the order the save dialog offers them: PNG,
// JPEG, TIFF, BMP, WebP, each only when a writer for it is installed (PNG and BMP are
// always there: they are written by our own writers).
const QList<Format> &writableFormats();

// The writable format for a file name's extension, or empty.
QByteArray formatFor(const QString &fileName);
// Whether a file name's extension names a writable format; when not, a text that says which
// ones do.
Status checkFormat(const QString &fileName);

struct SaveOptions {
    int jpegQuality = 90; // 1 to 100
};

// Writes `image` to `fileName` in the format its extension names, through a temporary file
// beside it that is renamed into place, so that an existing file stays untouched unless
// the new one is complete. Images with an alpha channel keep it in PNG, TIFF and WebP.
// Looks at `cancel` as it goes (between rows for PNG and BMP) and then leaves no file;
// sets `progress` where the writer tells. On failure or cancellation, says why.
Status save(const QImage &image, const QString &fileName, const SaveOptions &options = {},
            const Background::CancelToken &cancel = {}, const Background::Progress &progress = {});

} // namespace PictureFile
