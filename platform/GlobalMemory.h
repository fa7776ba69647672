// Movable global memory blocks addressed by handles, as the picture records hold them.
// Every block is registered, so that a wrong or repeated release is refused instead of
// corrupting memory, and tests can see what is live.
#pragma once

#include "WinTypes.h"

#include <cstddef>

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Returns 0 when the size is zero or the memory cannot be had.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void *GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
// Returns 0 on success, the handle itself when it names no live block.
HGLOBAL GlobalFree(HGLOBAL block);

namespace GlobalMemory {
struct Stats {
    std::size_t liveBlocks = 0;
    std::size_t liveBytes = 0;
    std::size_t allocations = 0; // since program start
    std::size_t frees = 0;       // successful releases since program start
    std::size_t badFrees = 0;    // releases of handles that named no live block
};
Stats stats();
bool isLive(HGLOBAL block);
} // namespace GlobalMemory
