// The image library's operations as the system calls them: loading picture files into
// records, blank and temporary images, single pixels, halftoning and the open dialog's
// filter. Records are filled in place (out records) or passed as copies, which share
// the original's memory.
#pragma once

#include "Pixlane.h"

#include <cstddef>
#include <cstdint>

// Fills `out` in every case; success is `out->poi` non-nil, and after a failure nothing
// needs releasing. The file name is UTF-8, so that every name a user can pick opens.
// `flags` and `window` are accepted for the caller's convenience and not used.
void PxOpenImage(dib *out, const char *fileName, std::int32_t flags, HWND window);
// The same from the bytes of a picture file already in memory.
void PxOpenImageBytes(dib *out, const void *bytes, std::size_t size);

// A blank image of the given size and bit count (1, 4, 8, 16, 24 or 32), pixel bytes zero,
// with `colors` colour-table entries copied from `colorSource` when it is given. Header
// and pixels lie in one block. An invalid or too large request leaves `out` empty.
void PxNewImage(dib *out, std::int32_t width, std::int32_t height, std::int32_t bits,
                const BITMAPINFO *colorSource, std::int32_t colors);

// Releases the memory of an image made by PxNewImage, PxHalftone or PxHalftoneScaled.
void PxFreeImage(dib image);

// The pixel in column x of stored row y (row 0 is the first stored row): the palette
// index for 1, 4 and 8 bits, blue | green << 8 | red << 16 for 24 bits, the stored bytes
// for 16 and 32 bits. Pixels outside the picture read as 0 and are not written.
std::uint32_t PxReadPixel(dib image, std::int32_t x, std::int32_t y);
void PxWritePixel(dib image, std::int32_t x, std::int32_t y, std::uint32_t value);

// An 8-bit image of at most 256 colours showing the 24-bit source; the scaled variant at
// the new size, reduced by area averaging. An unsuitable source leaves `out` empty.
void PxHalftone(dib *out, dib source);
void PxHalftoneScaled(dib *out, dib source, std::int32_t width, std::int32_t height);

// The open dialog's filter: an entry for all pictures, then one per format, descriptions
// and patterns separated by vertical bars. UTF-8, valid for the program's lifetime.
const char *PxOpenFilter();
