/*
 * Checks how dib records are made, queried, copied and released, and how the screen's depth is
 * reported. A record is a plain struct of pointers and handles: PxNewImage fills it, a copy shares
 * its memory, and FreeDib or PxFreeImage gives the memory back. The memory tests compare
 * GlobalMemory's counters before and after a call. Those counters are shared by the whole process,
 * so only differences mean anything, and the first snapshot must be taken after the test's own
 * allocations.
 */
#include "Pixlane.h"
#include "Gdi.h"
#include "GlobalMemory.h"
#include "ImageLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A record whose carried fields hold recognisable values.
dib recordWithCarriedFields()
{
    dib d;
    // Clearing first leaves both handles and both pointers zero, so a test sets only the ones it
    // needs.
    std::memset(&d, 0, sizeof d);
    d.bytew = 12;
    d.ispal = 1;
    d.pal.ver = 0x300;
    d.pal.num = 7;
    // The last byte of the last palette entry, so a palette cut short would show.
    d.pal.rgb0[255][3] = 0xAB;
    d.NOTUSEDINFIXEDMEMlp = 0x1234;
    d.zoom = 5;
    d.my2 = -9;
    return d;
}

void expectCarriedFieldsKept(const dib &d)
{
    EXPECT_EQ(d.bytew, 12);
    EXPECT_EQ(d.ispal, 1);
    EXPECT_EQ(d.pal.num, 7);
    EXPECT_EQ(d.pal.rgb0[255][3], 0xAB);
    EXPECT_EQ(d.NOTUSEDINFIXEDMEMlp, 0x1234u);
    EXPECT_EQ(d.zoom, 5);
    EXPECT_EQ(d.my2, -9);
}

TEST(FreeDib, SharedBlockIsFreedOnceAndMemoryFieldsCleared)
{
    dib d = recordWithCarriedFields();
    const HGLOBAL block = GlobalAlloc(GHND, 64);
    // Both handles name one block, with the pixels 48 bytes in and 16 bytes left for them. Freeing
    // each handle in turn would release the block twice, and the second attempt would show in
    // badFrees.
    d.pmih = d.poih = block;
    d.pmi = static_cast<BITMAPINFO *>(GlobalLock(block));
    d.poi = static_cast<BYTE *>(GlobalLock(block)) + 48;
    const auto before = GlobalMemory::stats();

    FreeDib(d);

    const auto after = GlobalMemory::stats();
    EXPECT_EQ(after.frees - before.frees, 1u);
    EXPECT_EQ(after.badFrees, before.badFrees);
    EXPECT_FALSE(GlobalMemory::isLive(block));
    EXPECT_EQ(d.pmi, nullptr);
    EXPECT_EQ(d.poi, nullptr);
    EXPECT_EQ(d.poih, 0u);
    EXPECT_EQ(d.pmih, 0u);
    expectCarriedFieldsKept(d);
}

TEST(FreeDib, ZeroHandlesFreeNothing)
{
    dib d = recordWithCarriedFields();
    const auto before = GlobalMemory::stats();
    FreeDib(d);
    const auto after = GlobalMemory::stats();
    EXPECT_EQ(after.frees, before.frees);
    EXPECT_EQ(after.badFrees, before.badFrees);
    expectCarriedFieldsKept(d);
}

TEST(FreeDib, DistinctHandlesAreBothFreed)
{
    dib d = recordWithCarriedFields();
    d.pmih = GlobalAlloc(GHND, 48);
    d.poih = GlobalAlloc(GHND, 100);
    // Kept aside because FreeDib zeroes the handles in the record, and isLive needs them
    // afterwards.
    const HGLOBAL header = d.pmih, pixels = d.poih;
    const auto before = GlobalMemory::stats();

    FreeDib(d);

    const auto after = GlobalMemory::stats();
    EXPECT_EQ(after.frees - before.frees, 2u);
    EXPECT_EQ(after.badFrees, before.badFrees);
    EXPECT_FALSE(GlobalMemory::isLive(header));
    EXPECT_FALSE(GlobalMemory::isLive(pixels));
}

TEST(FreeDib, OnlyAHeaderBlockIsFreed)
{
    dib d = recordWithCarriedFields();
    // poih stays zero from the helper, so exactly one free is expected.
    d.pmih = GlobalAlloc(GHND, 48);
    const auto before = GlobalMemory::stats();
    FreeDib(d);
    EXPECT_EQ(GlobalMemory::stats().frees - before.frees, 1u);
    EXPECT_EQ(GlobalMemory::stats().badFrees, before.badFrees);
}

TEST(DibQueries, EmptyRecordGivesZeroesAndOneColour)
{
    dib d;
    std::memset(&d, 0, sizeof d);
    EXPECT_EQ(DibWidth(d), 0);
    EXPECT_EQ(DibHeight(d), 0);
    EXPECT_EQ(DibBitCount(d), 0);
    // No bits per pixel still means one colour, two to the power of zero.
    EXPECT_EQ(DibColors(d), 1);
}

TEST(DibQueries, ColoursFollowTheBitCount)
{
    const struct {
        int bits;
        std::int32_t colors;
    } cases[] = {{1, 2}, {4, 16}, {8, 256}, {16, 65536}, {24, 16777216}};
    for (const auto &c : cases) {
        dib d;
        PxNewImage(&d, 3, 2, c.bits, nullptr, 0);
        ASSERT_NE(d.poi, nullptr) << c.bits;
        EXPECT_EQ(DibWidth(d), 3);
        EXPECT_EQ(DibHeight(d), 2);
        EXPECT_EQ(DibBitCount(d), c.bits);
        EXPECT_EQ(DibColors(d), c.colors) << c.bits;
        PxFreeImage(d);
    }
}

TEST(DibRecord, CopySharesTheOwnersPixels)
{
    dib owner;
    PxNewImage(&owner, 4, 4, 24, nullptr, 0);
    ASSERT_NE(owner.poi, nullptr);
    // A plain struct copy takes the pointers, not the pixels, so a write through owner shows in
    // copy. Only owner is freed; after that the pointers in copy are stale and must not be used or
    // freed.
    const dib copy = owner; // as a dialog receives it
    PxWritePixel(owner, 2, 3, 0x00112233);
    EXPECT_EQ(PxReadPixel(copy, 2, 3), 0x00112233u);
    EXPECT_EQ(copy.poi, owner.poi);
    FreeDib(owner);
}

TEST(DibRecord, NewImageIsOneBlockOfZeroesWithTheColoursCopied)
{
    dib source;
    PxNewImage(&source, 2, 2, 8, nullptr, 0);
    // Blue rises while green falls, so an entry copied to the wrong place is noticed: entry 200
    // holds blue 200 and green 55.
    for (int i = 0; i < 256; ++i)
        source.pmi->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), 7, 0};

    dib d;
    PxNewImage(&d, 5, 3, 8, source.pmi, 256);
    ASSERT_NE(d.poi, nullptr);
    EXPECT_EQ(d.poih, d.pmih);
    // Five pixels of one byte are padded to a multiple of four, giving 8 bytes a row and 24 bytes
    // to check below.
    EXPECT_EQ(d.bytew, 8);
    EXPECT_GT(d.pmi->bmiHeader.biHeight, 0);
    for (int i = 0; i < 3 * d.bytew; ++i)
        ASSERT_EQ(d.poi[i], 0) << i;
    EXPECT_EQ(d.pmi->bmiColors[200].rgbBlue, 200);
    EXPECT_EQ(d.pmi->bmiColors[200].rgbGreen, 55);

    dib partial;
    // Only entries 0 to 9 are copied. Entry 10 has green 245 in the source, so zero here shows
    // that the copying stopped in time.
    PxNewImage(&partial, 1, 1, 8, source.pmi, 10);
    EXPECT_EQ(partial.pmi->bmiColors[9].rgbBlue, 9);
    EXPECT_EQ(partial.pmi->bmiColors[10].rgbGreen, 0);

    PxFreeImage(partial);
    PxFreeImage(d);
    PxFreeImage(source);
}

TEST(DibRecord, ImpossibleNewImagesStayEmpty)
{
    const auto before = GlobalMemory::stats();
    // Besides zero or negative sides and odd depths, two cases are too large: 70000 x 70000 at 32
    // bits needs 19.6 billion bytes, and the widest int times 24 bits overflows 32-bit arithmetic.
    const struct {
        int w, h, bits;
    } cases[] = {{0, 5, 24}, {5, 0, 24},         {-3, 5, 8},         {5, 5, 7},
                 {5, 5, 0},  {70000, 70000, 32}, {2147483647, 2, 24}};
    for (const auto &c : cases) {
        dib d;
        // Filled with junk, so the null fields below must have been written by PxNewImage itself.
        std::memset(&d, 0xEE, sizeof d);
        PxNewImage(&d, c.w, c.h, c.bits, nullptr, 0);
        EXPECT_EQ(d.pmi, nullptr) << c.w << "x" << c.h << "x" << c.bits;
        EXPECT_EQ(d.poi, nullptr);
        EXPECT_EQ(d.poih, 0u);
    }
    EXPECT_EQ(GlobalMemory::stats().liveBlocks, before.liveBlocks);
}

TEST(ScreenBitsPerPixel, FollowsTheDesktopAndLeavesNothingBehind)
{
    const int objects = Gdi::liveObjects();
    setDesktopBitsPerPixel(8);
    EXPECT_EQ(ScreenBitsPerPixel(), 8);
    setDesktopBitsPerPixel(32);
    EXPECT_EQ(ScreenBitsPerPixel(), 32);
    setDesktopBitsPerPixel(0);
    // With zero set, the answer must still be a usable depth; which one is left open.
    EXPECT_GT(ScreenBitsPerPixel(), 0);
    EXPECT_EQ(Gdi::liveObjects(), objects);
}

} // namespace
