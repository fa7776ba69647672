/*
 * Saves a QImage under a file name whose extension picks the encoder. save() settles the format
 * and the image first, then streams into a QSaveFile through BmpWriter, PngWriter or QImageWriter,
 * and a commit at the very end puts the result in place. The list behind writableFormats() feeds
 * the extension lookup, the error text and the writer's name alike, so a format that is not in it
 * cannot be saved. Outcomes travel as Status: an empty one is success, a Failure carries the text
 * to show.
 */
#include "PictureFile.h"

#include "BmpWriter.h"
#include "PngWriter.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>

namespace PictureFile {

namespace {

Failure cancelled()
{
    return Failure{QStringLiteral("Das Speichern wurde abgebrochen.")};
}

bool ownWriter(const QByteArray &format)
{
    return format == "png" || format == "bmp";
}

} // namespace

const QList<Format> &writableFormats()
{
    // Built on the first call and kept for the life of the program, so the installed writers are
    // asked for once and the returned reference stays valid.
    static const QList<Format> formats = [] {
        const QList<Format> all = {
            {"png", QStringLiteral("PNG-Bild (*.png)"), {QStringLiteral("png")}},
            {"jpeg",
             QStringLiteral("JPEG-Bild (*.jpg *.jpeg)"),
             {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
            {"tiff",
             QStringLiteral("TIFF-Bild (*.tif *.tiff)"),
             {QStringLiteral("tif"), QStringLiteral("tiff")}},
            {"bmp", QStringLiteral("BMP-Bild (*.bmp)"), {QStringLiteral("bmp")}},
            {"webp", QStringLiteral("WebP-Bild (*.webp)"), {QStringLiteral("webp")}},
        };
        const QList<QByteArray> installed = QImageWriter::supportedImageFormats();
        QList<Format> usable;
        for (const Format &f : all)
            if (ownWriter(f.name) || installed.contains(f.name))
                usable << f;
        return usable;
    }();
    return formats;
}

QByteArray formatFor(const QString &fileName)
{
    // Only the part after the last dot counts, in lower case: "Scan.01.JPG" gives "jpg" and so
    // "jpeg". A name without a dot has an empty suffix, which no entry lists.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const Format &f : writableFormats())
        if (f.suffixes.contains(suffix))
            return f.name;
    return {};
}

Status checkFormat(const QString &fileName)
{
    if (!formatFor(fileName).isEmpty())
        return {};
    QStringList suffixes;
    for (const Format &f : writableFormats())
        suffixes << QLatin1Char('.') + f.suffixes.constFirst();
    return Failure{
        QStringLiteral("Unbekanntes Dateiformat. Bitte eine dieser Endungen verwenden: %1.")
            .arg(suffixes.join(QStringLiteral(", ")))};
}

Status save(const QImage &image, const QString &fileName, const SaveOptions &options,
            const Background::CancelToken &cancel, const Background::Progress &progress)
{
    if (Status known = checkFormat(fileName); !known)
        return known;
    // Cannot be empty here, since checkFormat() has just made the same lookup.
    const QByteArray format = formatFor(fileName);
    if (image.isNull())
        return Failure{QStringLiteral("Es gibt kein Bild zum Speichern.")};
    if (cancel.isCancelled())
        return cancelled();
    QSaveFile file(fileName);
    // The BMP writer hands over large blocks, which a buffer would only cut up; the other
    // writers write in small pieces and keep the buffer.
    if (!file.open(format == "bmp" ? QIODevice::WriteOnly | QIODevice::Unbuffered
                                   : QIODevice::WriteOnly))
        return Failure{file.errorString()};
    Status written;
    if (format == "bmp") {
        written = BmpWriter::write(image, file, cancel, progress);
    } else if (format == "png") {
        written = PngWriter::write(image, file, cancel, progress);
    } else {
        QImageWriter writer(&file, format);
        if (format == "jpeg")
            writer.setQuality(std::clamp(options.jpegQuality, 1, 100));
        // Transparency is kept where the format has it; JPEG gets 24-bit colour.
        const bool alpha = image.hasAlphaChannel() && format != "jpeg";
        const QImage converted =
            image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
        if (converted.isNull())
            written = Failure{QStringLiteral("Für das Bild ist nicht genug Speicher frei.")};
        else if (!writer.write(converted))
            written = Failure{writer.errorString()};
    }
    // QImageWriter knows nothing of `cancel`, so a request that arrives while it runs is noticed
    // only here, before the commit. A writer that already failed keeps its own message.
    if (written && cancel.isCancelled())
        written = cancelled();
    if (!written) {
        file.cancelWriting();
        return written;
    }
    // The rename can still fail after every write has succeeded, so success is reported only past
    // this point.
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
}

} // namespace PictureFile
