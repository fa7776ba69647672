#include "PictureFile.h"

#include "BmpWriter.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace PictureFile {

QByteArray formatFor(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        return "bmp";
    if (suffix == QLatin1String("png"))
        return "png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "jpeg";
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return "tiff";
    return {};
}

Status save(const QImage &image, const QString &fileName)
{
    const QByteArray format = formatFor(fileName);
    if (format.isEmpty()) {
        return Failure{
            QStringLiteral("Unbekanntes Dateiformat. Möglich sind .bmp, .png, .jpg und .tif.")};
    }
    if (image.isNull()) {
        return Failure{QStringLiteral("Es gibt kein Bild zum Speichern.")};
    }
    QSaveFile file(fileName);
    // The BMP writer hands over large blocks, which a buffer would only cut up; the other
    // writers write in small pieces and keep the buffer.
    if (!file.open(format == "bmp" ? QIODevice::WriteOnly | QIODevice::Unbuffered
                                   : QIODevice::WriteOnly))
        return Failure{file.errorString()};
    if (format == "bmp") {
        if (const Status written = BmpWriter::write(image, file); !written) {
            file.cancelWriting();
            return written;
        }
        if (!file.commit())
            return Failure{file.errorString()};
        return {};
    }
    QImageWriter writer(&file, format);
    if (format == "jpeg")
        writer.setQuality(95);
    // Opaque pictures are written as 24-bit colour; picture 2 aligned keeps its alpha where
    // the format has one.
    const bool alpha = image.hasAlphaChannel() && format != "jpeg";
    if (!writer.write(
            image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888))) {
        file.cancelWriting();
        return Failure{writer.errorString()};
    }
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
}

} // namespace PictureFile
