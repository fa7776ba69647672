#include "PictureFile.h"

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

bool save(const QImage &image, const QString &fileName, QString *error)
{
    const QByteArray format = formatFor(fileName);
    if (format.isEmpty()) {
        *error = QStringLiteral("Unbekanntes Dateiformat. Möglich sind .bmp, .png, .jpg und .tif.");
        return false;
    }
    if (image.isNull()) {
        *error = QStringLiteral("Es gibt kein Bild zum Speichern.");
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, format);
    if (format == "jpeg")
        writer.setQuality(95);
    // Pictures are opaque: written as 24-bit colour.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace PictureFile
