#include "BatchMemory.h"

#include <QFile>
#include <QImageReader>

namespace BatchMemory {

namespace {

std::int64_t pixels(QSize size)
{
    return size.isValid() ? std::int64_t(size.width()) * size.height() : 0;
}

} // namespace

std::int64_t pairBytes(QSize size1, QSize size2)
{
    // Measured with /usr/bin/time -v on --align --ausgabe (peak resident memory above the
    // program's own 28 MB): a 4000 × 3000 and a 3600 × 2720 picture 180 MB, the examples
    // (1000 × 750, 900 × 680) 30 MB. The pictures at 3 bytes a pixel and the search's grey
    // copies take about 4.4 bytes a pixel of both; the output drawn at 4 bytes a pixel of
    // picture 1 and its copy for the PNG writer about 7 more. Rounded up, so that the
    // estimate stays above what was measured.
    constexpr std::int64_t kPerPixel = 5;
    constexpr std::int64_t kPerOutputPixel = 8;
    constexpr std::int64_t kBase = 16 << 20; // the libraries' own buffers for one pair
    const std::int64_t p1 = pixels(size1), p2 = pixels(size2);
    if (p1 == 0 || p2 == 0)
        return 0;
    return kBase + kPerPixel * (p1 + p2) + kPerOutputPixel * p1;
}

std::int64_t pairBytes(const QString &file1, const QString &file2)
{
    return pairBytes(QImageReader(file1).size(), QImageReader(file2).size());
}

std::int64_t defaultBudget()
{
    constexpr std::int64_t kFallback = std::int64_t(2) << 30;
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly))
        return kFallback;
    while (!info.atEnd()) {
        const QByteArray line = info.readLine();
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        bool ok = false;
        const std::int64_t kib = words.value(1).toLongLong(&ok);
        return ok && kib > 0 ? kib * 1024 / 2 : kFallback;
    }
    return kFallback;
}

void Budget::take(std::int64_t bytes)
{
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return m_used == 0 || m_used + bytes <= m_total; });
    m_used += bytes;
}

void Budget::give(std::int64_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_used -= bytes;
    }
    m_freed.notify_all();
}

std::int64_t Budget::inUse() const
{
    std::lock_guard lock(m_mutex);
    return m_used;
}

} // namespace BatchMemory
