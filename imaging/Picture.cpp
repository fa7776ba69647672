/*
 * Ties a record's pixel memory to one object and keeps the reduced levels in step with it. Records
 * come in through adopt or blank, fromImage fills a blank one, and reset or release ends the
 * ownership. The level maker reads the pixel memory through a view, so whatever frees that memory,
 * releases it or opens it for writing drops the maker first.
 */
#include "Picture.h"

#include "ImageLibrary.h"
#include "PictureLevels.h"
#include "PixelRead.h"
#include "RasterOp.h"
#include "RowConvert.h"

#include <cstring>
#include <utility>

Picture::Picture() = default;

QImage Picture::toImage() const
{
    if (isNull())
        return {};
    const Raster::PixelView pixels = view();
    QImage image(pixels.width, pixels.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const Raster::ColorTable table(pixels);
    for (int y = 0; y < pixels.height; ++y)
        Raster::convertRow(pixels, pixels.topRow(y), 0, pixels.width,
                           reinterpret_cast<std::uint32_t *>(image.scanLine(y)), table.data(),
                           Raster::kCopy);
    return image;
}

Picture::Picture(dib record) : m_record(record) {}

Picture::~Picture()
{
    reset();
}

// The levels' maker moves along: it reads the pixel memory, which stays where it is.
Picture::Picture(Picture &&other) noexcept
    : m_record(std::exchange(other.m_record, dib{})), m_levels(std::move(other.m_levels))
{
}

Picture &Picture::operator=(Picture &&other) noexcept
{
    // Without this test, assigning a picture to itself would free its own pixels and leave it
    // empty.
    if (this != &other) {
        reset();
        m_record = std::exchange(other.m_record, dib{});
        m_levels = std::move(other.m_levels);
    }
    return *this;
}

Picture Picture::adopt(dib record)
{
    return Picture(record);
}

Picture Picture::blank(std::int32_t width, std::int32_t height, std::int32_t bits,
                       std::uint8_t fill)
{
    dib record;
    PxNewImage(&record, width, height, bits, nullptr, 0);
    // No pixel memory means the record could not be made; the picture returned then counts as
    // null.
    if (record.poi)
        std::memset(record.poi, fill, std::size_t(record.bytew) * std::size_t(height));
    return Picture(record);
}

Picture Picture::fromImage(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage rows = image.convertToFormat(QImage::Format_BGR888);
    if (rows.isNull())
        return {};
    Picture picture = blank(rows.width(), rows.height(), 24);
    if (picture.isNull())
        return {};
    // Stored rows run bottom-up.
    const int h = rows.height();
    // With 3 rows, image row 0 lands in stored row 2. Width x 3 bytes are copied rather than a
    // stride, as the two row paddings may differ.
    for (int y = 0; y < h; ++y)
        std::memcpy(picture.pixels() + picture.stride() * (h - 1 - y), rows.constScanLine(y),
                    std::size_t(rows.width()) * 3);
    return picture;
}

Raster::PixelView Picture::view() const
{
    if (isNull())
        return {};
    // The colour table is looked for biSize bytes past the header's start, so longer headers work
    // too. The view borrows the memory and must not outlive it.
    const BITMAPINFOHEADER &h = m_record.pmi->bmiHeader;
    return Raster::PixelView{
        m_record.poi,      m_record.bytew,
        h.biWidth,         h.biHeight,
        h.biBitCount,      reinterpret_cast<const std::uint8_t *>(m_record.pmi) + h.biSize,
        dibTableEntries(h)};
}

std::uint8_t *Picture::pixels()
{
    m_levels.reset();
    return m_record.poi;
}

void Picture::prepareLevels(std::function<void()> ready) const
{
    // For an empty or too small picture no maker is created, and `ready` is never called.
    if (isNull() || PictureLevels::depthFor(width(), height()) == 0)
        return;
    if (!m_levels)
        m_levels = std::make_unique<LevelMaker>(view());
    if (ready)
        m_levels->whenReady(std::move(ready));
}

const PictureLevels *Picture::levels() const
{
    return m_levels ? m_levels->levels() : nullptr;
}

const PictureLevels *Picture::waitForLevels() const
{
    prepareLevels();
    // Still no maker after prepareLevels means there are no levels to wait for.
    return m_levels ? m_levels->wait() : nullptr;
}

void Picture::reset()
{
    m_levels.reset();
    // FreeDib empties only the memory fields; the whole record goes.
    FreeDib(m_record);
    m_record = dib{};
}

dib Picture::release()
{
    m_levels.reset();
    // The emptied record keeps the destructor from freeing what the caller now owns.
    return std::exchange(m_record, dib{});
}
