/*
 * Reads size and depth of a dib from its header, taking an empty record as 0, frees its global
 * memory blocks, and asks the desktop for its own depth.
 */
#include "Pixlane.h"

#include "Gdi.h"
#include "GlobalMemory.h"

void FreeDib(dib &d)
{
    // Equal handles mean one shared block, which is left for the second test so that it is freed
    // once.
    if (d.poih != d.pmih && d.poih != 0)
        GlobalFree(d.poih);
    if (d.pmih != 0)
        GlobalFree(d.pmih);
    d.pmih = 0;
    d.pmi = nullptr;
    d.poih = 0;
    d.poi = nullptr;
}

std::int32_t DibWidth(const dib &d)
{
    return d.pmi ? d.pmi->bmiHeader.biWidth : 0;
}

std::int32_t DibHeight(const dib &d)
{
    return d.pmi ? d.pmi->bmiHeader.biHeight : 0;
}

std::int32_t DibBitCount(const dib &d)
{
    return d.pmi ? std::int32_t(d.pmi->bmiHeader.biBitCount) : 0;
}

std::int32_t DibColors(const dib &d)
{
    // Doubling in 32-bit arithmetic; a 32-bit picture wraps to 0 as the plain shift would.
    std::uint32_t colors = 1;
    for (std::int32_t i = 0; i < DibBitCount(d); ++i)
        colors *= 2;
    return std::int32_t(colors);
}

std::int32_t ScreenBitsPerPixel()
{
    const HWND desktop = GetDesktopWindow();
    const HDC dc = GetDC(desktop);
    // A bitmap compatible with the screen takes on its depth. `info` starts zeroed, so a failed
    // query reports 0.
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    ReleaseDC(desktop, dc);
    return info.bmBitsPixel;
}
