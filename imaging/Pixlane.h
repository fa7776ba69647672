// The picture record shared with the image library, and the routines that query and
// release it.
#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>

// The image library's palette: laid out like a logical palette with room for 256 entries.
struct LPAL {
    WORD ver;
    WORD num;
    BYTE rgb0[256][4];
};
static_assert(sizeof(LPAL) == 1028);
static_assert(alignof(LPAL) == 2);

// A device-independent bitmap with the handles of the memory that holds it. The record
// is a value: copies share the owner's memory and never free it. Rows are stored
// bottom-up, `bytew` bytes each. An empty record has `pmi` nil.
struct dib {
    BITMAPINFO *pmi;    // header and colour table
    HGLOBAL poih;       // block holding the pixel rows
    HGLOBAL pmih;       // block holding the header; equal to poih when one block holds both
    BYTE *poi;          // first stored row (the bottom row of the picture)
    std::int32_t bytew; // bytes per stored row
    std::uint8_t ispal; // carried: palette flag of the library
    LPAL pal;           // carried: palette of the library
    HPALETTE NOTUSEDINFIXEDMEMlp; // carried
    std::int32_t zoom;            // carried
    std::int32_t scx;             // carried
    std::int32_t scy;             // carried
    std::int32_t mx1;             // carried
    std::int32_t my1;             // carried
    std::int32_t mx2;             // carried
    std::int32_t my2;             // carried
};

// The layout is exchanged as raw memory: fixed field order, natural alignment, pointers
// and handles as wide as the platform's.
constexpr std::size_t kPtr = sizeof(void *);
static_assert(offsetof(dib, pmi) == 0);
static_assert(offsetof(dib, poih) == 1 * kPtr);
static_assert(offsetof(dib, pmih) == 2 * kPtr);
static_assert(offsetof(dib, poi) == 3 * kPtr);
static_assert(offsetof(dib, bytew) == 4 * kPtr);
static_assert(offsetof(dib, ispal) == 4 * kPtr + 4);
static_assert(offsetof(dib, pal) == 4 * kPtr + 6);
static_assert(offsetof(dib, NOTUSEDINFIXEDMEMlp) == (4 * kPtr + 6 + 1028 + kPtr - 1) / kPtr * kPtr);
static_assert(offsetof(dib, zoom) == offsetof(dib, NOTUSEDINFIXEDMEMlp) + kPtr);
static_assert(offsetof(dib, my2) == offsetof(dib, zoom) + 24);
static_assert(kPtr != 4 || sizeof(dib) == 1084);
static_assert(kPtr != 8 || sizeof(dib) == 1112);

// Releases the record's memory blocks (a shared block once) and empties its four memory
// fields; every other field keeps its value.
void FreeDib(dib &d);

std::int32_t DibWidth(const dib &d);
std::int32_t DibHeight(const dib &d);
std::int32_t DibBitCount(const dib &d);
// 2 to the power of the bit count: 1 for an empty record.
std::int32_t DibColors(const dib &d);
// The colour depth of the desktop display.
std::int32_t ScreenBitsPerPixel();
