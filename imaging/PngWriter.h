// Writes PNG files through libpng, row by row, at a fast compression: the general writer
// compresses a large composite at its strongest level and takes many seconds for it.
// Opaque images are written as 24-bit RGB, images with an alpha channel as 32-bit RGBA
// (premultiplied colours are divided out first).
#pragma once

#include "Background.h"
#include "Result.h"

#include <QIODevice>
#include <QImage>

namespace PngWriter {

// How the rows are compressed. The defaults were measured fastest on a photo-like
// 24-megapixel composite (bench/SaveBench.cpp), and gave the smallest file of the fast
// settings there: each byte less the one above it, then zlib's run-length strategy at
// level 1.
struct Settings {
    int level = 1;       // zlib level, 0 to 9
    int filter = 0x20;   // PNG_FILTER_UP (a mask of PNG_FILTER_* values)
    bool rleOnly = true; // zlib's Z_RLE strategy instead of the default one
};

// Writes `image` to `device`. Looks at `cancel` between rows and then stops with an error
// (the caller drops what was written); sets `progress` as the rows go out.
Status write(const QImage &image, QIODevice &device, const Background::CancelToken &cancel = {},
             const Background::Progress &progress = {}, const Settings &settings = {});

} // namespace PngWriter
