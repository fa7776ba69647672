#include "GlobalMemory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
    void *memory;
    std::size_t bytes;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<HGLOBAL, Block> blocks;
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
    void *memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!memory)
        return 0;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const HGLOBAL handle = r.nextHandle;
    r.nextHandle += 0x10;
    try {
        r.blocks.emplace(handle, Block{memory, bytes});
    } catch (const std::bad_alloc &) {
        std::free(memory);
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
    std::free(it->second.memory);
    --r.stats.liveBlocks;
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
