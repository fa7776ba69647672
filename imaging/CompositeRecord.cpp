/*
 * Converts a composite to 24-bit pixels and copies them, flipped, into a newly allocated record.
 */
#include "CompositeRecord.h"

#include "ImageLibrary.h"

#include <cstring>

dib recordFromComposite(const QImage &composite)
{
    dib record{};
    if (composite.isNull())
        return record;
    // This format already has the bitmap's blue, green, red byte order.
    const QImage rows = composite.convertToFormat(QImage::Format_BGR888);
    if (rows.isNull())
        return record;
    PxNewImage(&record, rows.width(), rows.height(), 24, nullptr, 0);
    if (!record.poi)
        return record;
    // Stored rows run bottom-up.
    const int h = rows.height();
    // Row strides may differ, so only pixel bytes are copied; with h = 3, y = 0 fills stored row
    // 2.
    for (int y = 0; y < h; ++y)
        std::memcpy(record.poi + std::int64_t(record.bytew) * (h - 1 - y), rows.constScanLine(y),
                    std::size_t(rows.width()) * 3);
    return record;
}
