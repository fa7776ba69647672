// Writing the composed view to a file, whole or not at all.
#pragma once

#include "Result.h"

#include <QImage>
#include <QString>

namespace PictureFile {

// The format for a file name's extension (bmp, png, jpg/jpeg, tif/tiff), or empty.
QByteArray formatFor(const QString &fileName);

// Writes `image` to `fileName` in the format its extension names, through a temporary file
// beside it that is renamed into place, so that an existing file stays untouched unless
// the new one is complete. On failure, says why.
Status save(const QImage &image, const QString &fileName);

} // namespace PictureFile
