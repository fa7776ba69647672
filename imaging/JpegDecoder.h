// Decodes plain JPEG files straight into a picture record's bottom-up rows, in the
// record's byte order, without the general reader's intermediate image. It takes only
// what it can decode exactly as the general reader would: a complete file (its markers
// reach the end-of-image marker) of colour or grey pixels. A file whose EXIF orientation
// turns or mirrors it is decoded into rows of its own first and then turned as Qt's reader
// turns it. Everything else, and every file that raises a warning while decoding, is left
// to the general reader and its guards.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace JpegDecoder {

// What the direct decoding needs to know before any pixel memory is given to it.
struct Plan {
    int width = 0; // as shown, after the orientation
    int height = 0;
    bool grey = false;   // one 8-bit channel instead of blue, green, red
    int orientation = 1; // EXIF: 1 as stored, 2 to 8 mirrored or turned
};

// A plan when the file is a JPEG that can be decoded directly; nothing when the general
// reader must take it. Reads the markers and the header only.
std::optional<Plan> plan(const QByteArray &bytes);

// Decodes into `plan.height` rows of `stride` bytes, the picture's bottom row first (BGR,
// or grey levels for a grey plan). False on any error or warning: the rows are then
// undefined.
bool decodeBottomUp(const QByteArray &bytes, const Plan &plan, std::uint8_t *rows,
                    std::int64_t stride);

// Copies `width` x `height` top-down pixels of `channels` bytes, tightly packed, into
// bottom-up rows of `stride` bytes, turned and mirrored by the EXIF orientation as Qt's
// reader does it (the rows take height x width pixels for orientations 5 to 8).
void orient(const std::uint8_t *source, int width, int height, int channels, int orientation,
            std::uint8_t *rows, std::int64_t stride);

// The EXIF orientation (1 to 8) that Qt's reader finds in the data of a file's APP1
// segments, joined in their order; -1 when there is none or it cannot be read.
int exifOrientation(const QByteArray &app1);

} // namespace JpegDecoder
