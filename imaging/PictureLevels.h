// The reduced levels of a picture: halvings by area averaging, each made from the one
// before, the last at or under 256 pixels on its longer side. Picture 2 is drawn from the
// level just above its drawn size when that is under half its own size, so that a
// reduction never skips pixels (which shows fine regular detail as false bands) and reads
// a fraction of the picture's memory.
#pragma once

#include "Background.h"
#include "Picture.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// One level: a header as the graphics layer takes it (with a grey table for 8 bits) and
// rows bottom-up. Its memory is the picture's own, not a record of the image library.
class ReducedPicture {
public:
    // Pixels zeroed; empty when the memory cannot be had.
    ReducedPicture(int width, int height, int bits);

    bool isNull() const { return !m_pixels; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bits() const { return m_bits; }
    std::int64_t stride() const { return m_stride; }
    const BITMAPINFO *info() const { return reinterpret_cast<const BITMAPINFO *>(m_header); }
    std::uint8_t *pixels() const { return m_pixels.get(); }
    Raster::PixelView view() const;

private:
    struct Free {
        void operator()(std::uint8_t *p) const { std::free(p); }
    };
    int m_width, m_height, m_bits;
    std::int64_t m_stride;
    alignas(BITMAPINFO) std::uint8_t m_header[sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)]{};
    std::unique_ptr<std::uint8_t, Free> m_pixels;
};

class PictureLevels {
public:
    static constexpr int kLastSide = 256;

    // How many halvings a picture of this size has: until its longer side is at or under
    // kLastSide; none for a picture that is already.
    static int depthFor(int width, int height);

    // Makes the levels of `picture` (pixels of any depth; 8-bit grey ramps stay 8-bit,
    // everything else becomes 24-bit). Together they take at most a third of the
    // picture's pixel bytes: where the halvings from the first on would take more (a
    // picture of fewer bits than its levels), the first ones are left out and the first
    // level made averages its blocks straight from the picture. Returns no levels when
    // `stop` is set or memory runs out.
    static PictureLevels make(const Raster::PixelView &picture,
                              const std::atomic_bool *stop = nullptr);

    bool empty() const { return m_levels.empty(); }
    // The first and last level made (level k is reduced by 2^k); 0 for both when none.
    int first() const { return empty() ? 0 : m_first; }
    int last() const { return empty() ? 0 : m_first + int(m_levels.size()) - 1; }
    // Level k, nil when it was not made.
    const ReducedPicture *level(int k) const;
    // The level to draw from when level `wanted` is the one just above the drawn size: the
    // smallest made level that is not smaller than it, nil when that is the picture itself.
    // `chosen` receives its number (0 for the picture).
    const ReducedPicture *source(int wanted, int *chosen = nullptr) const;
    // The pixel bytes of all levels.
    std::int64_t bytes() const;

private:
    int m_first = 0;
    std::vector<ReducedPicture> m_levels; // level m_first + i
};

// The level just above a drawn size of a picture: 0 (the picture itself) when it is drawn
// at half its size or more on either side, otherwise the largest k for which the picture
// reduced by 2^k is still at least the drawn size on both sides. The larger scale decides,
// so that no side is drawn from a level smaller than itself (which would blur it); a side
// compressed to under half of the other is sampled coarser than the level rule asks. That
// takes the "Stauchung Y" of everyday use (a few percent) without a loss either way, and
// one-pixel detail, gone from every level, stays even wherever both sides are under half.
int levelFor(std::int64_t drawnWidth, std::int64_t drawnHeight, int width, int height);

// Makes a picture's levels on a runner of its own and hands them over once made. Owned by
// the picture (see Picture::prepareLevels), on the picture's owner thread; its end stops
// and joins the runner's thread.
class LevelMaker {
public:
    // Starts making the levels of `picture`, whose memory must outlive this maker.
    explicit LevelMaker(const Raster::PixelView &picture);
    ~LevelMaker() = default; // the runner, the last member, stops and is joined first
    LevelMaker(const LevelMaker &) = delete;
    LevelMaker &operator=(const LevelMaker &) = delete;

    // The levels once made, nil before; safe from any thread.
    const PictureLevels *levels() const { return m_made.load(std::memory_order_acquire); }
    // Calls `ready` on the owner's thread, through its event loop, once the levels are
    // made, unless they already are; replaces a call asked for before and not yet made.
    void whenReady(std::function<void()> ready);
    // Blocks until the levels are made (or their making failed); needs no event loop.
    const PictureLevels *wait();

private:
    PictureLevels m_levels; // written by the runner's work, read once m_made points at it
    std::atomic<const PictureLevels *> m_made{nullptr};
    std::function<void()> m_ready; // the owner's thread only
    Background::Runner m_runner;
};
