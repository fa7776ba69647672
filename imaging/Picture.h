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
#include <functional>
#include <memory>

class LevelMaker;
class PictureLevels;

class Picture {
public:
    // An empty picture: no record.
    Picture();
    ~Picture();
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
    // The pixels as an RGB32 image, any depth read as the view reads it; a null image for
    // an empty picture or when memory runs out.
    QImage toImage() const;

    bool isNull() const { return !m_record.poi; }
    std::int32_t width() const { return DibWidth(m_record); }
    std::int32_t height() const { return DibHeight(m_record); }
    std::int32_t bits() const { return DibBitCount(m_record); }

    // The record, for the routines that take one; it stays the owner's.
    const dib &record() const { return m_record; }
    // The stored rows, bottom-up, stride() bytes each: for writing pixels. Drops the
    // reduced levels, which showed the pixels as they were.
    std::uint8_t *pixels();
    std::int64_t stride() const { return m_record.bytew; }
    // The pixels as the raster kernels read them.
    Raster::PixelView view() const;

    // The reduced levels (see PictureLevels), made off the owner's thread once per
    // picture: prepareLevels starts them (again and again is fine: it is cheap once
    // started) and `ready`, when given, is called once they are made, unless they already
    // are: on the owner's thread, through its event loop, so that it may touch windows
    // directly. Until then drawing takes the picture itself. Like the rest of a picture
    // these belong to the owner's thread; only the making runs elsewhere.
    void prepareLevels(std::function<void()> ready = {}) const;
    // The levels once made, nil before, after pixels() and for pictures too small to have
    // any (see PictureLevels::depthFor).
    const PictureLevels *levels() const;
    // Starts the levels if need be and waits for them, with or without an event loop: for
    // tests and measurements.
    const PictureLevels *waitForLevels() const;

    // Releases the memory; the picture is empty afterwards.
    void reset();
    // Hands the record and its memory to the caller, who releases them with FreeDib.
    dib release();

private:
    explicit Picture(dib record);
    dib m_record{};
    // Reads m_record's pixels; dropped (its runner stopped and joined) before they go.
    mutable std::unique_ptr<LevelMaker> m_levels;
};

// Loads a picture file: the picture, or why it cannot be read.
Result<Picture> loadPicture(const QString &fileName);
// The same from the bytes of a picture file already in memory.
Result<Picture> loadPicture(const QByteArray &bytes);
