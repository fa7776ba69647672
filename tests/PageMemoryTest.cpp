// Memory for large pictures and composites: images over it behave as Qt's own, large
// global blocks come zeroed and aligned for huge pages, and all of it is given back.
#include "PageMemory.h"
#include "GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

TEST(PageMemory, ImagesAreLaidOutAsQtsOwn)
{
    struct Case {
        const char *name;
        int width, height;
        QImage::Format format;
    };
    const Case cases[] = {
        {"small: the ordinary heap", 64, 48, QImage::Format_RGB32},
        {"large 32-bit composite", 3001, 1000, QImage::Format_RGB32},
        {"large 24-bit rows padded to whole words", 2999, 1500, QImage::Format_RGB888},
    };
    for (const Case &c : cases) {
        const QImage made = PageMemory::image(c.width, c.height, c.format);
        const QImage own(c.width, c.height, c.format);
        ASSERT_FALSE(made.isNull()) << c.name;
        EXPECT_EQ(made.size(), own.size()) << c.name;
        EXPECT_EQ(made.format(), own.format()) << c.name;
        EXPECT_EQ(made.bytesPerLine(), own.bytesPerLine()) << c.name;
    }
    EXPECT_TRUE(PageMemory::image(0, 10, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(PageMemory::image(10, -1, QImage::Format_RGB32).isNull());
}

TEST(PageMemory, LargeImageCopiesDetachOnWrite)
{
    QImage image = PageMemory::image(2048, 1024, QImage::Format_RGB32);
    ASSERT_GE(std::size_t(image.sizeInBytes()), PageMemory::kLargeBytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.constBits()) % kHugePage, 0u);
    image.fill(0xFF102030);
    QImage copy = image;
    copy.setPixel(5, 7, 0xFFFFFFFF); // the copy detaches; the original keeps its pixels
    EXPECT_EQ(image.pixel(5, 7), 0xFF102030u);
    EXPECT_EQ(copy.pixel(5, 7), 0xFFFFFFFFu);
    EXPECT_EQ(copy.pixel(2047, 1023), 0xFF102030u);
    image = QImage(); // the last copy of the block: released here (ASan's leak check)
    EXPECT_EQ(copy.pixel(0, 0), 0xFF102030u);
}

TEST(PageMemory, LargeGlobalBlocksComeZeroedAndAreFreed)
{
    const GlobalMemory::Stats before = GlobalMemory::stats();
    const std::size_t bytes = PageMemory::kLargeBytes + 12345;
    const HGLOBAL block = GlobalAlloc(GHND, bytes);
    ASSERT_NE(block, HGLOBAL(0));
    auto *memory = static_cast<std::uint8_t *>(GlobalLock(block));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kHugePage, 0u);
    EXPECT_EQ(GlobalSize(block), bytes);
    bool zero = true;
    for (std::size_t i = 0; i < bytes; i += 4093)
        zero = zero && memory[i] == 0;
    EXPECT_TRUE(zero && memory[bytes - 1] == 0);
    std::memset(memory, 0xAB, bytes); // all of it writable
    EXPECT_EQ(GlobalFree(block), HGLOBAL(0));
    EXPECT_EQ(GlobalFree(block), block); // a second release is refused
    const GlobalMemory::Stats after = GlobalMemory::stats();
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.frees, before.frees + 1);
}

} // namespace
