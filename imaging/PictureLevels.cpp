/*
 * Builds a chain of ever smaller copies of a picture and picks the one to draw from.
 * PictureLevels::make() chooses the first level that fits the memory budget, averages it from the
 * picture and halves each further level from the one before. levelFor() turns a drawn size into a
 * level number, and source() maps that number to a level that exists. LevelMaker runs make() on
 * its runner and publishes the finished set through an atomic pointer, so readers see either
 * nothing or the complete chain.
 */
#include "PictureLevels.h"

#include "BoxReduce.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

// Whether an 8-bit picture's table is the grey ramp, so that averaging its indices
// averages its colours.
bool greyRamp(const Raster::PixelView &picture)
{
    if (picture.bits != 8 || !picture.colors || picture.colorCount != 256)
        return false;
    // Entries are four bytes each; the fourth is ignored. Only the full ramp passes, so an
    // inverted or shortened grey table is treated as colour.
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t *c = picture.colors + 4 * i;
        if (c[0] != i || c[1] != i || c[2] != i)
            return false;
    }
    return true;
}

std::int64_t levelBytes(int width, int height, int k, int bits)
{
    return dibRowStride(Raster::reducedSide(width, k), bits) * Raster::reducedSide(height, k);
}

// Rows reduced between two looks at the stop request.
constexpr int kRowsAtOnce = 16;

} // namespace

int PictureLevels::depthFor(int width, int height)
{
    int depth = 0;
    // The longer side alone decides: 1024 x 100 goes to 512 and then 256, which is a depth of 2.
    for (int side = std::max(width, height); side > kLastSide; side = Raster::reducedSide(side, 1))
        ++depth;
    return depth;
}

PictureLevels PictureLevels::make(const Raster::PixelView &picture, const std::atomic_bool *stop)
{
    PictureLevels out;
    if (picture.empty())
        return out;
    const int depth = depthFor(picture.width, picture.height);
    const bool grey = greyRamp(picture);
    const int bits = grey ? 8 : 24;
    const std::int64_t budget = picture.stride * picture.height / 3;
    // The shallowest first level whose chain to the last fits the budget; at most 4
    // halvings at once (a block of 16 x 16), enough for a 1-bit picture.
    int first = 1;
    // Each level has a quarter of the pixels of the one before, so a chain from level k costs
    // about 4/3 of its first level. A 24-bit picture fits from level 1 on. A 1-bit picture grows
    // 24-fold per pixel: level 3 would need about 32/64 of its bytes, level 4 about 32/256, so it
    // starts at 4. A picture of depth 0 leaves at once with no levels.
    for (;; ++first) {
        if (first > std::min(depth, 4))
            return out;
        std::int64_t chain = 0;
        for (int k = first; k <= depth; ++k)
            chain += levelBytes(picture.width, picture.height, k, bits);
        if (chain <= budget)
            break;
    }
    out.m_first = first;
    // The reservation is needed, not just quick: `from` points at the colour table inside a stored
    // level, and a growing vector would move that level away under it.
    out.m_levels.reserve(std::size_t(depth - first + 1));
    Raster::PixelView from = picture;
    for (int k = first; k <= depth; ++k) {
        ReducedPicture level(Raster::reducedSide(picture.width, k),
                             Raster::reducedSide(picture.height, k), bits);
        // One level that gets no memory discards those already made, so a caller never holds a
        // broken chain.
        if (level.isNull())
            return {};
        const Raster::PixelBuffer buffer{level.pixels(), level.stride(), level.width(),
                                         level.height(), bits};
        // The first level takes all its halvings in one step from the picture, the others one
        // each: with `first` at 2 the shifts are 2, 1, 1 and so on.
        const int shift = k == first ? first : 1;
        for (int y = 0; y < buffer.height; y += kRowsAtOnce) {
            // Relaxed order is enough, as the flag guards no other data.
            if (stop && stop->load(std::memory_order_relaxed))
                return {};
            Raster::boxReduce(from, buffer, shift, y, std::min(kRowsAtOnce, buffer.height - y));
        }
        out.m_levels.push_back(std::move(level));
        from = out.m_levels.back().view();
    }
    return out;
}

ReducedPicture::ReducedPicture(int width, int height, int bits)
    : m_width(width), m_height(height), m_bits(bits), m_stride(dibRowStride(width, bits))
{
    BITMAPINFOHEADER &h = *reinterpret_cast<BITMAPINFOHEADER *>(m_header);
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // A positive height marks the rows as bottom-up.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = BI_RGB;
    h.biClrUsed = bits == 8 ? 256 : 0;
    auto *table = reinterpret_cast<RGBQUAD *>(m_header + sizeof(BITMAPINFOHEADER));
    // Filled for 24 bits too, where biClrUsed and the view's colour count of 0 keep it out of use.
    for (int i = 0; i < 256; ++i)
        table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    // Zeroed memory of this size comes fresh from the system: no pass to clear it.
    m_pixels.reset(static_cast<std::uint8_t *>(std::calloc(std::size_t(m_stride) * height, 1)));
}

Raster::PixelView ReducedPicture::view() const
{
    if (isNull())
        return {};
    return Raster::PixelView{m_pixels.get(),
                             m_stride,
                             m_width,
                             m_height,
                             m_bits,
                             m_header + sizeof(BITMAPINFOHEADER),
                             m_bits == 8 ? 256 : 0};
}

const ReducedPicture *PictureLevels::level(int k) const
{
    if (empty() || k < first() || k > last())
        return nullptr;
    return &m_levels[std::size_t(k - m_first)];
}

const ReducedPicture *PictureLevels::source(int wanted, int *chosen) const
{
    // A wish past the end gets the smallest level, one before the first gets nil. With levels 2 to
    // 5, wanting 7 yields level 5 and wanting 1 yields the picture itself, with `chosen` at 0.
    const int k = std::min(wanted, last());
    const ReducedPicture *picture = level(k);
    if (chosen)
        *chosen = picture ? k : 0;
    return picture;
}

std::int64_t PictureLevels::bytes() const
{
    std::int64_t sum = 0;
    for (const ReducedPicture &level : m_levels)
        sum += level.stride() * level.height();
    return sum;
}

int levelFor(std::int64_t drawnWidth, std::int64_t drawnHeight, int width, int height)
{
    // Drawn sizes saturate at the limits of 64 bits at huge zooms: anything past 32 bits is
    // far over half of any picture, and keeps the doubling below from overflowing.
    const auto magnitude = [](std::int64_t v) {
        // Mirrored drawings have negative sizes. INT64_MIN has no positive counterpart, so it is
        // replaced before the negation.
        const std::int64_t m = v == INT64_MIN ? INT64_MAX : v < 0 ? -v : v;
        return std::min<std::int64_t>(m, INT32_MAX);
    };
    const std::int64_t w = magnitude(drawnWidth), h = magnitude(drawnHeight);
    if (width <= 0 || height <= 0 || 2 * w >= width || 2 * h >= height)
        return 0;
    int k = 1;
    // A 4000 x 3000 picture drawn at 450 x 300 reaches k = 3: eight times the drawn size is 3600 x
    // 2400 and still fits, sixteen times does not. The bound of 30 ends the loop for a drawn size
    // of 0, which would fit at any k.
    while (k < 30 && (w << (k + 1)) <= width && (h << (k + 1)) <= height)
        ++k;
    return k;
}

LevelMaker::LevelMaker(const Raster::PixelView &picture)
{
    m_runner.setObjectName(QStringLiteral("PictureLevels"));
    m_runner.run(
        [this, picture](const Background::CancelToken &token) -> Status {
            PictureLevels made = PictureLevels::make(picture, token.flag());
            // A cancelled run publishes nothing, so levels() stays nil.
            if (token.isCancelled())
                return {};
            // Published here, not in the delivery, so that wait() needs no event loop.
            m_levels = std::move(made);
            // The release pairs with the acquire in levels(): whoever sees the pointer also sees
            // the finished contents. An empty set is published too, so a non-nil pointer does not
            // promise a level to draw from.
            m_made.store(&m_levels, std::memory_order_release);
            return {};
        },
        [this](const Background::Outcome<void> &outcome) {
            if (!outcome.ok() || !levels())
                return;
            // Emptied before the call, so that `ready` runs at most once and its captures are
            // released afterwards.
            if (const std::function<void()> ready = std::exchange(m_ready, {}))
                ready();
        });
}

void LevelMaker::whenReady(std::function<void()> ready)
{
    // With the levels already published, `ready` is dropped without being called; the caller has
    // to look at levels() itself.
    if (!levels())
        m_ready = std::move(ready);
}

const PictureLevels *LevelMaker::wait()
{
    m_runner.wait();
    return levels();
}
