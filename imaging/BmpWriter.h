// Writes a picture as a 24-bit Windows bitmap in one pass over its rows: the rows bottom-up,
// blue, green, red, padded to four bytes, behind the 40-byte header Qt's writer gives
// (the resolution from the image). Saving the composite of a large export as BMP is the
// one place where the general writer's two conversions of the whole picture show.
#pragma once

#include "Background.h"
#include "Result.h"

#include <QIODevice>
#include <QImage>

namespace BmpWriter {

// Any image; 32-bit colour images are written without a conversion first, others as
// their 24-bit colour conversion. Looks at `cancel` between blocks of rows and then stops
// with an error; sets `progress` as the rows go out.
Status write(const QImage &image, QIODevice &device, const Background::CancelToken &cancel = {},
             const Background::Progress &progress = {});

} // namespace BmpWriter
