#include "Picture.h"

#include "ImageLibrary.h"

#include <cstring>
#include <utility>

Picture::Picture(Picture &&other) noexcept : m_record(other.release()) {}

Picture &Picture::operator=(Picture &&other) noexcept
{
    if (this != &other) {
        reset();
        m_record = other.release();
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
    for (int y = 0; y < h; ++y)
        std::memcpy(picture.pixels() + picture.stride() * (h - 1 - y), rows.constScanLine(y),
                    std::size_t(rows.width()) * 3);
    return picture;
}

Raster::PixelView Picture::view() const
{
    if (isNull())
        return {};
    const BITMAPINFOHEADER &h = m_record.pmi->bmiHeader;
    return Raster::PixelView{
        m_record.poi,      m_record.bytew,
        h.biWidth,         h.biHeight,
        h.biBitCount,      reinterpret_cast<const std::uint8_t *>(m_record.pmi) + h.biSize,
        dibTableEntries(h)};
}

void Picture::reset()
{
    // FreeDib empties only the memory fields; the whole record goes.
    FreeDib(m_record);
    m_record = dib{};
}

dib Picture::release()
{
    return std::exchange(m_record, dib{});
}
