#include "PageMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace PageMemory {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

struct ImageBlock {
    void *memory;
    std::size_t bytes;
};

void releaseImage(void *info)
{
    const auto *block = static_cast<ImageBlock *>(info);
    release(block->memory, block->bytes);
    delete block;
}

} // namespace

void *allocate(std::size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const std::size_t size = roundedUp(bytes);
    // Mapped with a huge page to spare, then trimmed to a huge-page boundary at both ends:
    // the kernel backs only aligned 2 MiB stretches with huge pages.
    void *mapped =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned; tail > 0)
        munmap(reinterpret_cast<void *>(aligned + size), tail);
    void *memory = reinterpret_cast<void *>(aligned);
    // Only advice: where huge pages are off or used up, the block is made of small ones.
    madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

void release(void *memory, std::size_t bytes)
{
    if (memory)
        munmap(memory, roundedUp(bytes));
}

QImage image(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows as QImage lays them out: whole 32-bit words.
    const std::int64_t bytesPerLine = (std::int64_t(width) * depth + 31) / 32 * 4;
    const std::int64_t bytes = bytesPerLine * height;
    if (depth <= 0 || std::uint64_t(bytes) < kLargeBytes || bytesPerLine > INT32_MAX)
        return QImage(width, height, format);
    void *memory = allocate(std::size_t(bytes));
    if (!memory)
        return QImage();
    auto *block = new (std::nothrow) ImageBlock{memory, std::size_t(bytes)};
    if (!block) {
        release(memory, std::size_t(bytes));
        return QImage();
    }
    QImage made(static_cast<uchar *>(memory), width, height, qsizetype(bytesPerLine), format,
                releaseImage, block);
    if (made.isNull())
        releaseImage(block);
    return made;
}

} // namespace PageMemory
