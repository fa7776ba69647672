#include "ImageDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ImageDecoder {

namespace {

// A read-only device over bytes in memory that notes when a reader asks for data beyond
// the end. Decoders that meet a truncated stream (JPEG above all) fill the missing part
// with grey and still report success; asking past the end is how we know.
class EndWatchingDevice : public QIODevice {
public:
    explicit EndWatchingDevice(const QByteArray &bytes) : m_bytes(bytes) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool askedPastEnd() const { return m_askedPastEnd; }
    void resetWatch() { m_askedPastEnd = false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 available = qMax<qint64>(0, m_bytes.size() - at);
        if (maxSize > 0 && available == 0)
            m_askedPastEnd = true;
        const qint64 n = qMin(maxSize, available);
        if (n > 0)
            memcpy(data, m_bytes.constData() + at, size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    bool m_askedPastEnd = false;
};

QList<Format> makeAvailableFormats()
{
    const QList<Format> accepted = {
        {"jpeg", QStringLiteral("JPEG"), {"*.jpg", "*.jpeg", "*.jpe", "*.jfif"}},
        {"png", QStringLiteral("PNG"), {"*.png"}},
        {"bmp", QStringLiteral("Windows-Bitmap"), {"*.bmp", "*.dib"}},
        {"gif", QStringLiteral("GIF"), {"*.gif"}},
        {"tiff", QStringLiteral("TIFF"), {"*.tif", "*.tiff"}},
        {"webp", QStringLiteral("WebP"), {"*.webp"}},
        {"pbm", QStringLiteral("Portable Bitmap"), {"*.pbm"}},
        {"pgm", QStringLiteral("Portable Graymap"), {"*.pgm"}},
        {"ppm", QStringLiteral("Portable Pixmap"), {"*.ppm", "*.pnm"}},
        {"tga", QStringLiteral("Targa"), {"*.tga"}},
    };
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QList<Format> result;
    for (const Format &f : accepted) {
        if (readable.contains(f.name))
            result.append(f);
    }
    return result;
}

// Uncompressed BMP readers stop quietly at the end of the data and leave the missing rows
// blank: the header tells how many bytes the pixel rows need.
bool bmpRowsMissing(const QByteArray &b)
{
    if (b.size() < 26)
        return false;
    const auto u8 = [&b](int i) { return quint32(quint8(b[i])); };
    const auto u16 = [&](int i) { return u8(i) | u8(i + 1) << 8; };
    const auto u32 = [&](int i) { return u16(i) | u16(i + 2) << 16; };
    const std::int64_t offBits = u32(10);
    const quint32 headerSize = u32(14);
    std::int64_t width = 0, height = 0, bits = 0, compression = 0;
    if (headerSize == 12) {
        width = u16(18), height = u16(20), bits = u16(24);
    } else if (headerSize >= 40 && b.size() >= 34) {
        width = qint32(u32(18)), height = qint32(u32(22)), bits = u16(28), compression = u32(30);
    } else {
        return false;
    }
    if (compression != 0 && compression != 3 && compression != 6)
        return false; // run-length coded: no fixed size
    const std::int64_t stride = ((std::abs(width) * bits + 31) / 32) * 4;
    return std::int64_t(b.size()) < offBits + stride * std::abs(height);
}

Failure fail(const QString &why)
{
    return Failure{why};
}

// Why a file did not open, from the system's error number.
QString openFailure(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Die Datei gibt es nicht.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Die Datei darf nicht gelesen werden.");
    default:
        return QStringLiteral("Die Datei lässt sich nicht öffnen.");
    }
}

// The accepted formats for a message: "JPEG, PNG und BMP".
QString formatNames()
{
    QStringList names;
    for (const Format &f : availableFormats())
        names << f.name.toUpper();
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
}

} // namespace

const QList<Format> &availableFormats()
{
    static const QList<Format> formats = makeAvailableFormats();
    return formats;
}

bool accepts(const QByteArray &name)
{
    for (const Format &f : availableFormats()) {
        if (f.name == name)
            return true;
    }
    return false;
}

Result<Decoded> decodeBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return fail(QStringLiteral("Die Datei ist leer."));
    // Set once, before the first reader: pictures may be decoded on several threads.
    [[maybe_unused]] static const bool limitSet = [] {
        QImageReader::setAllocationLimit(kQtAllocationLimitMb);
        return true;
    }();

    EndWatchingDevice device(bytes);
    // Unbuffered: a buffering device reads ahead past the end of any file by itself.
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    auto candidate = std::make_unique<QImageReader>(&device);
    candidate->setDecideFormatFromContent(true);
    QByteArray format = candidate->format();
    // Targa files carry no signature, and the header of a true-colour one passes for an
    // icon's: what no accepted format claims is tried as Targa.
    if (!accepts(format) && accepts("tga")) {
        device.seek(0);
        auto targa = std::make_unique<QImageReader>(&device, "tga");
        if (targa->canRead()) {
            candidate = std::move(targa);
            format = "tga";
        }
    }
    if (format.isEmpty() || !accepts(format))
        return fail(QStringLiteral("Das Format der Datei wird nicht gelesen. Gelesen werden "
                                   "%1.")
                        .arg(formatNames()));
    QImageReader &reader = *candidate;
    reader.setAutoTransform(true);

    // The claimed size, checked before any pixel memory is allocated. A BMP stored top-down
    // gives its height as negative, and Qt's reader passes the sign on.
    QSize claimed = reader.size();
    if (format == "bmp" && claimed.height() < 0 && claimed.height() > INT_MIN)
        claimed.setHeight(-claimed.height());
    if (!claimed.isValid() || claimed.isEmpty())
        return fail(QStringLiteral("Die Datei ist beschädigt: sie nennt keine Bildgröße."));
    if (claimed.width() > kMaxSide || claimed.height() > kMaxSide ||
        std::int64_t(claimed.width()) * claimed.height() > kMaxPixels)
        return fail(QStringLiteral("Das Bild ist mit %1 × %2 Pixeln zu groß. Gelesen werden Bilder "
                                   "bis %3 Millionen Pixel und %4 Pixel je Seite.")
                        .arg(claimed.width())
                        .arg(claimed.height())
                        .arg(kMaxPixels / 1'000'000)
                        .arg(kMaxSide));

    device.resetWatch();
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(QStringLiteral("Die Datei ist beschädigt oder unvollständig."));
    if (device.askedPastEnd() || (format == "bmp" && bmpRowsMissing(bytes)))
        return fail(QStringLiteral("Die Datei ist unvollständig: sie endet vor dem Bild."));
    // Orientation may swap the sides, never change the area.
    const QSize got = image.size();
    if (got != claimed && got != claimed.transposed())
        return fail(QStringLiteral("Die Datei ist beschädigt: das Bild hat eine andere Größe, "
                                   "als die Datei nennt."));
    return Decoded{image, format};
}

Result<QByteArray> readFile(const QString &path)
{
    QFile file;
#ifdef Q_OS_UNIX
    // Open without blocking (a named pipe would wait for a writer forever), then accept
    // only a regular file: no device, directory or pipe, whatever a link points to.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(openFailure(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("Das ist keine gewöhnliche Datei, sondern ein Ordner, ein "
                                   "Gerät oder eine Pipe."));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(openFailure(EIO));
    }
#else
    file.setFileName(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(openFailure(QFileInfo::exists(path) ? EIO : ENOENT));
#endif
    const qint64 size = file.size();
    if (size <= 0)
        return fail(QStringLiteral("Die Datei ist leer."));
    if (size > kMaxFileBytes)
        return fail(QStringLiteral("Die Datei ist mit %1 MB zu groß; gelesen werden Dateien bis "
                                   "%2 MB.")
                        .arg(size >> 20)
                        .arg(kMaxFileBytes >> 20));
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return fail(QStringLiteral("Die Datei ließ sich nicht ganz lesen."));
    return bytes;
}

Result<Decoded> decodeFile(const QString &path)
{
    const Result<QByteArray> bytes = readFile(path);
    if (!bytes)
        return Failure{bytes.error()};
    return decodeBytes(bytes.value());
}

} // namespace ImageDecoder
