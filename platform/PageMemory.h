// Large blocks of memory straight from the system, in 2 MiB pages where the system gives
// them. The first touch of fresh memory costs a page fault a page, and under a virtual
// machine a fault of a 4 KiB page costs more than writing it several times over: a
// 24-megapixel composite would spend most of its time in faults. Large pictures and
// composites come from here; small ones keep the ordinary heap.
#pragma once

#include <QImage>

#include <cstddef>

namespace PageMemory {

// Blocks from this size on come from the system; smaller ones are not worth it.
inline constexpr std::size_t kLargeBytes = std::size_t(4) << 20;

// `bytes` of zeroed memory, aligned to 2 MiB, or nullptr when the system refuses them (or
// `bytes` is 0). Release with release() and the same size.
void *allocate(std::size_t bytes);
void release(void *memory, std::size_t bytes);

// An image of the given size and format, its pixels undefined, as QImage(width, height,
// format) makes it; large ones over memory from allocate(), released with the image's
// last copy. Null when the size is not positive or the memory cannot be had.
QImage image(int width, int height, QImage::Format format);

} // namespace PageMemory
