/*
 * Places picture 2 by known values and writes the aligned picture and the difference image,
 * without any search. run takes the values from the request or from a transform file, compares the
 * recorded sizes with the pictures and calls writeAligned. writeOutputs is the entrance for values
 * that were just measured: it can save them as a transform first, then goes the same way through
 * writeAligned. The first failure ends the work, and files written before it stay on disk.
 */
#include "ApplyCommand.h"

#include "ImageLibrary.h"
#include "OverlayRenderer.h"
#include "PictureFile.h"
#include "TransformFile.h"

#include <QFileInfo>

namespace ApplyCommand {

namespace {

// Filled by position, so the order here must match the order of the fields in Overlay::Placement.
Overlay::Placement placementOf(const ControlPoints::Values &v)
{
    return {v.zoom2, v.compression, v.angle, v.xMove, v.yMove};
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1 × %2 Pixel").arg(size.width()).arg(size.height());
}

// Failed renders come through here as well as failed saves, so the user gets the same sentence,
// with output and file named, in both cases.
Status written(const QString &what, const QString &fileName, const Status &status)
{
    if (status)
        return status;
    return Failure{QStringLiteral("%1 „%2“ lässt sich nicht schreiben: %3")
                       .arg(what, fileName, status.error())};
}

} // namespace

Status writeAligned(const Picture &picture1, const Picture &picture2,
                    const ControlPoints::Values &values, const QString &output,
                    const QString &difference)
{
    // Leaves before the wait for the levels and the geometry, so a command that wants only the
    // numbers does not pay for them.
    if (output.isEmpty() && difference.isEmpty())
        return {};
    // Reduced, picture 2 is drawn from its levels, as the view draws it once they are made.
    picture2.waitForLevels();
    // One geometry serves both outputs, so the difference shows picture 2 just where the aligned
    // file has it.
    const Overlay::Geometry g =
        Overlay::compute(Overlay::fullSize(picture1.width(), picture1.height(), picture2.width(),
                                           picture2.height(), placementOf(values)));
    if (!output.isEmpty()) {
        const Result<QImage> aligned = Overlay::renderPicture2(g, picture2);
        if (!aligned)
            return written(QStringLiteral("Bild 2 ausgerichtet"), output, Failure{aligned.error()});
        if (Status s = written(QStringLiteral("Bild 2 ausgerichtet"), output,
                               PictureFile::save(aligned.value(), output));
            !s)
            return s;
    }
    if (!difference.isEmpty()) {
        const Result<QImage> diff = Overlay::renderDifference(g, picture1, picture2);
        if (!diff)
            return written(QStringLiteral("Das Differenzbild"), difference, Failure{diff.error()});
        if (Status s = written(QStringLiteral("Das Differenzbild"), difference,
                               PictureFile::save(diff.value(), difference));
            !s)
            return s;
    }
    return {};
}

Status writeOutputs(const Picture &picture1, const Picture &picture2,
                    const ControlPoints::Values &values, const CommandLine::Outcome &request)
{
    // For Apply, transformFile names the file the values are read from, so saving here would
    // overwrite the input.
    if (!request.transformFile.isEmpty() && request.action != CommandLine::Outcome::Apply) {
        TransformFile::Transform t;
        t.placement = placementOf(values);
        t.size1 = QSize(picture1.width(), picture1.height());
        t.size2 = QSize(picture2.width(), picture2.height());
        t.file1 = QFileInfo(request.files.value(0)).fileName();
        t.file2 = QFileInfo(request.files.value(1)).fileName();
        if (Status s = written(QStringLiteral("Die Transformation"), request.transformFile,
                               TransformFile::save(t, request.transformFile));
            !s)
            return s;
    }
    return writeAligned(picture1, picture2, values, request.outputFile, request.differenceFile);
}

CommandLine::Outcome run(const CommandLine::Outcome &request)
{
    // The start values count only when no transform file is given; the values of a file replace
    // them all.
    ControlPoints::Values values = request.start;
    std::optional<TransformFile::Transform> transform;
    if (!request.transformFile.isEmpty()) {
        Result<TransformFile::Transform> read = TransformFile::load(request.transformFile);
        if (!read)
            return CommandLine::ending(
                CommandLine::kUsageError,
                QStringLiteral("Die Transformation „%1“ lässt sich nicht lesen: %2")
                    .arg(request.transformFile, read.error()));
        const Overlay::Placement &p = read->placement;
        // p refers into read, so the values must be taken out before read is moved into transform
        // below.
        const Result<ControlPoints::Values> held =
            CommandLine::heldValues({p.zoom2, p.compression, p.angle, p.xMove, p.yMove});
        if (!held)
            return CommandLine::ending(
                CommandLine::kUsageError,
                QStringLiteral("Die Transformation „%1“ hat Werte, die Motivo nicht "
                               "halten kann: %2")
                    .arg(request.transformFile, held.error()));
        values = held.value();
        transform = std::move(read.value());
    }
    Picture pictures[2];
    // Picture 1 is loaded and its size checked before picture 2 is opened, so a mismatch there
    // ends the command early.
    for (int i = 0; i < 2; ++i) {
        Result<Picture> loaded = loadPicture(request.files.value(i));
        if (!loaded)
            return CommandLine::ending(CommandLine::kUsageError,
                                       QStringLiteral("Bild %1 „%2“ lässt sich nicht laden: %3")
                                           .arg(i + 1)
                                           .arg(request.files.value(i), loaded.error()));
        pictures[i] = std::move(loaded.value());
        const QSize size(pictures[i].width(), pictures[i].height());
        // Without a transform the expected size is the picture's own, so the check passes; a size
        // missing from the file passes too. A transform made for 4000 × 3000 ends the command for
        // a picture of 4000 × 2000, where AlignedOutput::loadTransform would ask the user.
        const QSize expected = transform ? (i == 0 ? transform->size1 : transform->size2) : size;
        if (expected.isValid() && expected != size)
            return CommandLine::ending(
                CommandLine::kUsageError,
                QStringLiteral("Die Transformation gilt für ein Bild %1 von %2; „%3“ "
                               "hat %4.")
                    .arg(i + 1)
                    .arg(sizeText(expected), request.files.value(i), sizeText(size)));
    }
    if (Status s = writeAligned(pictures[0], pictures[1], values, request.outputFile,
                                request.differenceFile);
        !s)
        return CommandLine::ending(CommandLine::kWriteError, s.error());
    return CommandLine::ending(0, QString());
}

} // namespace ApplyCommand
