// Basic types of the drawing layer: the device-independent bitmap header, colour table
// entries and handle types that picture records and device contexts exchange.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = int;

// Handles are as wide as a pointer on this platform.
using HGLOBAL = std::uintptr_t;
using HPALETTE = std::uintptr_t;
using HWND = std::uintptr_t;

constexpr DWORD BI_RGB = 0;

#pragma pack(push, 2)
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1]; // followed by the rest of the colour table
};

// Bytes per stored row of a device-independent bitmap: rows are padded to 4 bytes.
// Computed in 64 bits; callers check the result against their own limits.
constexpr std::int64_t dibRowStride(std::int64_t width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

// Number of colour-table entries that a header implies.
inline int dibTableEntries(const BITMAPINFOHEADER &h)
{
    if (h.biBitCount > 8)
        return 0;
    if (h.biClrUsed != 0 && h.biClrUsed <= (1u << h.biBitCount))
        return int(h.biClrUsed);
    return 1 << h.biBitCount;
}
