/*
 * Hands out number handles for memory blocks and keeps a table from handle to address, size and
 * origin. GlobalAlloc gets the memory first and enters it under the mutex; the other calls look
 * the handle up there, and GlobalFree releases the memory and drops the entry. The mutex guards
 * the table and counters, not the bytes in a block.
 */
#include "GlobalMemory.h"

#include "PageMemory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
    void *memory;
    std::size_t bytes;
    bool paged; // from PageMemory, zeroed as it comes
};

void releaseBlock(const Block &b)
{
    if (b.paged)
        PageMemory::release(b.memory, b.bytes);
    else
        std::free(b.memory);
}

struct Registry {
    std::mutex mutex;
    std::unordered_map<HGLOBAL, Block> blocks;
    // Not wound back by a free: after 0x1000 comes 0x1010, so a second free of 0x1000 finds no
    // entry.
    HGLOBAL nextHandle = 0x1000;
    GlobalMemory::Stats stats;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes)
{
    if (bytes == 0)
        return 0;
    // Pictures' pixels are large blocks: their memory comes in huge pages.
    const bool paged = bytes >= PageMemory::kLargeBytes;
    // The large path ignores GMEM_ZEROINIT because its pages arrive zeroed; only smaller blocks
    // choose between calloc and malloc.
    void *memory = paged                     ? PageMemory::allocate(bytes)
                   : (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes)
                                             : std::malloc(bytes);
    if (!memory)
        return 0;
    const Block block{memory, bytes, paged};
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const HGLOBAL handle = r.nextHandle;
    r.nextHandle += 0x10;
    // The table itself may run out of memory; the block then has no owner and must be released
    // here, before any counter has moved.
    try {
        r.blocks.emplace(handle, block);
    } catch (const std::bad_alloc &) {
        releaseBlock(block);
        return 0;
    }
    ++r.stats.allocations;
    ++r.stats.liveBlocks;
    r.stats.liveBytes += bytes;
    return handle;
}

void *GlobalLock(HGLOBAL block)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.blocks.find(block);
    return it == r.blocks.end() ? nullptr : it->second.memory;
}

BOOL GlobalUnlock(HGLOBAL)
{
    // Blocks never move, so locking keeps no count.
    return 0;
}

std::size_t GlobalSize(HGLOBAL block)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.blocks.find(block);
    return it == r.blocks.end() ? 0 : it->second.bytes;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.blocks.find(block);
    if (it == r.blocks.end()) {
        ++r.stats.badFrees;
        return block;
    }
    releaseBlock(it->second);
    --r.stats.liveBlocks;
    // Must come before the erase, which destroys the entry holding the size.
    r.stats.liveBytes -= it->second.bytes;
    ++r.stats.frees;
    r.blocks.erase(it);
    return 0;
}

namespace GlobalMemory {

Stats stats()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.stats;
}

bool isLive(HGLOBAL block)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.blocks.count(block) != 0;
}

} // namespace GlobalMemory
