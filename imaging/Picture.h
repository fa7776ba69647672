// The owner of a picture: holds its record and the record's memory and releases both when
// it goes. Move-only: a picture has one owner, and everyone else borrows it by reference
// for the time of a call.
#pragma once

#include "PixelView.h"
#include "Pixlane.h"
#include "Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

class Picture {
public:
    // An empty picture: no record.
    Picture() = default;
    ~Picture() { reset(); }
    Picture(Picture &&other) noexcept;
    Picture &operator=(Picture &&other) noexcept;
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    // Takes over a record whose memory nobody else releases.
    static Picture adopt(dib record);
    // A picture of the given size and bit count (as PxNewImage makes it) with every pixel
    // byte set to `fill`; empty when the size is impossible.
    static Picture blank(std::int32_t width, std::int32_t height, std::int32_t bits = 24,
                         std::uint8_t fill = 0);
    // The pixels of `image` as a 24-bit picture; empty when the image is null or too large
    // for a record.
    static Picture fromImage(const QImage &image);

    bool isNull() const { return !m_record.poi; }
    std::int32_t width() const { return DibWidth(m_record); }
    std::int32_t height() const { return DibHeight(m_record); }
    std::int32_t bits() const { return DibBitCount(m_record); }

    // The record, for the routines that take one; it stays the owner's.
    const dib &record() const { return m_record; }
    // The stored rows, bottom-up, stride() bytes each: for writing pixels.
    std::uint8_t *pixels() { return m_record.poi; }
    std::int64_t stride() const { return m_record.bytew; }
    // The pixels as the raster kernels read them.
    Raster::PixelView view() const;

    // Releases the memory; the picture is empty afterwards.
    void reset();
    // Hands the record and its memory to the caller, who releases them with FreeDib.
    dib release();

private:
    explicit Picture(dib record) : m_record(record) {}
    dib m_record{};
};

// Loads a picture file: the picture, or why it cannot be read.
Result<Picture> loadPicture(const QString &fileName);
// The same from the bytes of a picture file already in memory.
Result<Picture> loadPicture(const QByteArray &bytes);
