#include "JpegDecoder.h"

#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace JpegDecoder {

namespace {

struct HandleCloser {
    void operator()(void *handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// What a walk over the file's markers found.
struct Markers {
    bool complete = false; // the end-of-image marker lies within the bytes
    QByteArray app1;       // the data of the APP1 segments before the first scan, joined
};

// Walks the segments from the start-of-image marker to the end-of-image marker, skipping
// the entropy-coded data of every scan. A file cut anywhere before its end-of-image marker
// is found incomplete, which is how a truncated file is told from one that only ends in
// padding. Anything unusual (bytes between segments, a bad length) counts as incomplete
// too: the general reader then decides.
Markers walkMarkers(const QByteArray &bytes)
{
    Markers found;
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return found;
    std::size_t i = 2;
    bool scanned = false;
    while (i < n) {
        if (p[i] != 0xFF)
            return found;
        while (i < n && p[i] == 0xFF) // fill bytes before a marker
            ++i;
        if (i >= n)
            return found;
        const std::uint8_t marker = p[i++];
        if (marker == 0xD9) {
            found.complete = true;
            return found;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a segment
        if (marker == 0xD8 || marker == 0x00 || i + 2 > n)
            return found;
        const std::size_t length = std::size_t(p[i]) << 8 | p[i + 1];
        if (length < 2 || i + length > n)
            return found;
        if (marker == 0xE1 && !scanned)
            found.app1.append(reinterpret_cast<const char *>(p + i + 2), qsizetype(length - 2));
        i += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: a 0xFF byte is followed by a stuffed zero, a restart marker,
        // more fill bytes, or the next marker.
        scanned = true;
        for (;;) {
            const void *ff = std::memchr(p + i, 0xFF, n - i);
            if (!ff)
                return found;
            i = std::size_t(static_cast<const std::uint8_t *>(ff) - p);
            std::size_t next = i + 1;
            while (next < n && p[next] == 0xFF)
                ++next;
            if (next >= n)
                return found;
            if (p[next] == 0x00 || (p[next] >= 0xD0 && p[next] <= 0xD7)) {
                i = next + 1;
                continue;
            }
            i = next - 1; // the marker's own 0xFF
            break;
        }
    }
    return found;
}

// Reads numbers from EXIF data in the byte order its TIFF header names.
class ExifReader {
public:
    explicit ExifReader(const QByteArray &data) : m_data(data) {}
    void setBigEndian(bool big) { m_big = big; }
    bool has(qint64 at, qint64 bytes) const { return at >= 0 && at + bytes <= m_data.size(); }
    quint16 u16(qint64 at) const
    {
        const auto b0 = quint8(m_data[at]), b1 = quint8(m_data[at + 1]);
        return m_big ? quint16(b0 << 8 | b1) : quint16(b1 << 8 | b0);
    }
    quint32 u32(qint64 at) const
    {
        const quint32 a = u16(at), b = u16(at + 2);
        return m_big ? (a << 16 | b) : (b << 16 | a);
    }

private:
    const QByteArray &m_data;
    bool m_big = false;
};

} // namespace

int exifOrientation(const QByteArray &app1)
{
    // The same walk as Qt's reader makes, so that both agree on every file: the EXIF
    // header, the byte order, then at most ten image directories, never going backwards.
    constexpr qint64 header = 6;
    if (app1.size() < header || std::memcmp(app1.constData(), "Exif\0\0", 6) != 0)
        return -1;
    ExifReader r(app1);
    if (!r.has(header, 8))
        return -1;
    const quint16 order = quint16(quint8(app1[6]) << 8 | quint8(app1[7]));
    if (order == 0x4949)
        r.setBigEndian(false);
    else if (order == 0x4D4D)
        r.setBigEndian(true);
    else
        return -1;
    if (r.u16(header + 2) != 0x2A)
        return -1;
    quint32 offset = r.u32(header + 4);
    qint64 pos = header + 8;
    for (int ifd = 0; ifd < 10; ++ifd) {
        if (qint64(offset) < pos - header || qint64(offset) + header >= app1.size())
            return -1;
        pos = header + offset;
        if (!r.has(pos, 2))
            return -1;
        int entries = r.u16(pos);
        pos += 2;
        for (; entries > 0; --entries, pos += 12) {
            if (!r.has(pos, 12))
                return -1;
            if (r.u16(pos) != 0x0112)
                continue;
            const quint16 type = r.u16(pos + 2);
            const quint32 count = r.u32(pos + 4);
            const quint16 value = r.u16(pos + 8);
            if (count != 1 || type != 3 || value < 1 || value > 8)
                return -1;
            return value;
        }
        if (!r.has(pos, 4))
            return -1;
        offset = r.u32(pos);
        pos += 4;
        if (offset == 0)
            break;
    }
    return -1;
}

std::optional<Plan> plan(const QByteArray &bytes)
{
    const Markers markers = walkMarkers(bytes);
    if (!markers.complete)
        return std::nullopt;
    const int orientation = markers.app1.isEmpty() ? -1 : exifOrientation(markers.app1);
    const Handle handle(tjInitDecompress());
    if (!handle)
        return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(),
                            reinterpret_cast<const unsigned char *>(bytes.constData()),
                            static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                            &colorspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    Plan plan{width, height, false, orientation > 1 ? orientation : 1};
    if (plan.orientation >= 5)
        std::swap(plan.width, plan.height);
    switch (colorspace) {
    case TJCS_YCbCr:
    case TJCS_RGB:
        return plan;
    case TJCS_GRAY:
        plan.grey = true;
        return plan;
    default: // CMYK and YCCK: the general reader converts them
        return std::nullopt;
    }
}

void orient(const std::uint8_t *source, int width, int height, int channels, int orientation,
            std::uint8_t *rows, std::int64_t stride)
{
    // Output pixel (X, Y) comes from source pixel (x0 + X * xx + Y * xy, y0 + X * yx + Y *
    // yy). Qt mirrors and flips first, then turns a quarter clockwise; 8 is a quarter back.
    const int w = width - 1, h = height - 1;
    struct Walk {
        int x0, y0, xx, xy, yx, yy;
    };
    const Walk walks[9] = {
        {0, 0, 1, 0, 0, 1},   {0, 0, 1, 0, 0, 1},   {w, 0, -1, 0, 0, 1},
        {w, h, -1, 0, 0, -1}, {0, h, 1, 0, 0, -1},  {0, 0, 0, 1, 1, 0},
        {0, h, 0, 1, -1, 0},  {w, h, 0, -1, -1, 0}, {w, 0, 0, -1, 1, 0},
    };
    const Walk &k = walks[orientation >= 1 && orientation <= 8 ? orientation : 1];
    const bool turned = orientation >= 5 && orientation <= 8;
    const int outW = turned ? height : width;
    const int outH = turned ? width : height;
    const std::int64_t step = (std::int64_t(k.yx) * width + k.xx) * channels;
    for (int y = 0; y < outH; ++y) {
        std::uint8_t *out = rows + stride * (outH - 1 - y);
        const std::uint8_t *in = source + ((std::int64_t(k.y0) + std::int64_t(y) * k.yy) * width +
                                           k.x0 + std::int64_t(y) * k.xy) *
                                              channels;
        if (channels == 3) {
            for (int x = 0; x < outW; ++x, in += step, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        } else {
            for (int x = 0; x < outW; ++x, in += step)
                *out++ = *in;
        }
    }
}

bool decodeBottomUp(const QByteArray &bytes, const Plan &plan, std::uint8_t *rows,
                    std::int64_t stride)
{
    if (!rows || stride > INT32_MAX)
        return false;
    const Handle handle(tjInitDecompress());
    if (!handle)
        return false;
    // The accurate inverse transform and smooth upsampling, as Qt's reader decodes at its
    // default quality, so that both give the same pixels. A warning (a premature end, bad
    // data) fails the call; the general reader then decides about the file.
    const int flags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING;
    const auto *jpeg = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    const int format = plan.grey ? TJPF_GRAY : TJPF_BGR;
    if (plan.orientation == 1)
        return tjDecompress2(handle.get(), jpeg, size, rows, plan.width, int(stride), plan.height,
                             format, flags | TJFLAG_BOTTOMUP) == 0;

    // Turned or mirrored: decoded as stored into rows of its own, then copied into place.
    const bool turned = plan.orientation >= 5;
    const int width = turned ? plan.height : plan.width;
    const int height = turned ? plan.width : plan.height;
    const int channels = plan.grey ? 1 : 3;
    std::vector<std::uint8_t> stored;
    try {
        stored.resize(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (tjDecompress2(handle.get(), jpeg, size, stored.data(), width, 0, height, format, flags) !=
        0)
        return false;
    orient(stored.data(), width, height, channels, plan.orientation, rows, stride);
    return true;
}

} // namespace JpegDecoder
