/*
 * Compares two pictures and returns the regions where they differ as one JSON object, optionally
 * with a marked difference picture. Both pictures are loaded, and picture 2 is aligned by the
 * given values or by values searched for here. The brightness match is computed on the aligned
 * pixels, and both the search for changes and the marked picture build on it. The first step that
 * fails ends the run with its own message and exit code, so no JSON is returned unless everything
 * before it succeeded.
 */
#include "ChangeCommand.h"

#include "AlignCommand.h"
#include "ChangeInputs.h"
#include "PictureFile.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace ChangeCommand {

namespace {

// Scales, rounds to a whole number and scales back: 1.23456 with 4 decimals becomes 12345.6, then
// 12346, then 1.2346. Halves go away from zero.
double rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

} // namespace

// `aligned` tells a reader whether the values were searched for or came with the request. The
// moves are written as whole numbers, while zoom, compression and angle keep their full precision.
QJsonObject object(const ControlPoints::Values &values, bool aligned,
                   const BrightnessMatch::Match &match, const ChangeFinder::Changes &changes)
{
    QJsonObject o;
    o.insert(QStringLiteral("Zoomed2"), double(values.zoom2));
    o.insert(QStringLiteral("StauchYEd"), double(values.compression));
    o.insert(QStringLiteral("WinkelEd"), double(values.angle));
    o.insert(QStringLiteral("XmoveEd"), qint64(std::llround(double(values.xMove))));
    o.insert(QStringLiteral("YMoveEd"), qint64(std::llround(double(values.yMove))));
    o.insert(QStringLiteral("aligned"), aligned);
    QJsonArray gain, offset;
    // One entry per colour channel, in the same order in both arrays. The gain is a factor and
    // keeps more decimals than the offset, as a small error in it grows with the pixel's value.
    for (int c = 0; c < 3; ++c) {
        gain.append(rounded(match.gain[c], 4));
        offset.append(rounded(match.offset[c], 2));
    }
    QJsonObject brightness;
    brightness.insert(QStringLiteral("gain"), gain);
    brightness.insert(QStringLiteral("offset"), offset);
    brightness.insert(QStringLiteral("pixels"), qint64(match.pixels));
    brightness.insert(QStringLiteral("overlap"), qint64(match.overlap));
    brightness.insert(QStringLiteral("measured"), match.measured);
    o.insert(QStringLiteral("brightness"), brightness);
    o.insert(QStringLiteral("noise"), rounded(changes.noise, 2));
    o.insert(QStringLiteral("overlap"), qint64(changes.overlap));
    QJsonArray regions;
    for (const ChangeFinder::Region &r : changes.regions) {
        QJsonObject region;
        region.insert(QStringLiteral("x"), r.x);
        region.insert(QStringLiteral("y"), r.y);
        region.insert(QStringLiteral("w"), r.w);
        region.insert(QStringLiteral("h"), r.h);
        // Rounded to a whole number: 41.6 is written as 42.
        region.insert(QStringLiteral("score"), rounded(r.score, 0));
        regions.append(region);
    }
    o.insert(QStringLiteral("regions"), regions);
    return o;
}

// A picture that cannot be loaded gives kUsageError, a difference picture that cannot be written
// kWriteError, and a failed alignment or comparison kCannotCompare, so a caller can tell the cases
// apart by the exit code.
CommandLine::Outcome run(const CommandLine::Outcome &request)
{
    // A file that cannot be written is told before the work, not after it.
    if (!request.outputFile.isEmpty())
        if (Status s = PictureFile::checkFormat(request.outputFile); !s)
            return CommandLine::ending(
                CommandLine::kWriteError,
                QStringLiteral("Das Differenzbild „%1“ lässt sich nicht schreiben: %2")
                    .arg(request.outputFile, s.error()));
    Picture pictures[2];
    for (int i = 0; i < 2; ++i) {
        Result<Picture> loaded = AlignCommand::loadNumbered(i + 1, request.files.value(i));
        if (!loaded)
            return CommandLine::ending(CommandLine::kUsageError, loaded.error());
        pictures[i] = std::move(loaded.value());
    }
    ControlPoints::Values values = request.start;
    // Given values are used as they are, without a search. Otherwise the search is limited to the
    // Rotation model, with no choice between models.
    if (!request.valuesGiven) {
        const Result<AlignCommand::Report> r =
            AlignCommand::align(pictures[0], pictures[1], ControlPoints::Model::Rotation, false);
        if (!r)
            return CommandLine::ending(kCannotCompare, r.error());
        values = r->values;
    }
    const Result<ChangeFinder::Inputs> in = ChangeFinder::inputs(pictures[0], pictures[1], values);
    if (!in)
        return CommandLine::ending(kCannotCompare, in.error());
    const BrightnessMatch::ArgbPixels p1 = ChangeFinder::argbPixels(in->picture1);
    const BrightnessMatch::ArgbPixels p2 = ChangeFinder::argbPixels(in->aligned2);
    const BrightnessMatch::Match match = BrightnessMatch::match(p1, p2);
    const Result<ChangeFinder::Changes> changes = ChangeFinder::find(p1, p2, match);
    if (!changes)
        return CommandLine::ending(kCannotCompare, changes.error());
    // Drawn after the regions are known, because they are marked in it, and saved before the JSON
    // is returned: if saving fails, the caller gets the message instead of the result.
    if (!request.outputFile.isEmpty()) {
        const QImage marked = ChangeFinder::markedDifference(p1, p2, match, changes->regions);
        // A null image stands for a picture that could not be allocated; it becomes a failure
        // here, so both causes end in the same message below.
        const Status s =
            marked.isNull()
                ? Status(Failure{QStringLiteral("Der Speicher reicht nicht für das Bild.")})
                : PictureFile::save(marked, request.outputFile);
        if (!s)
            return CommandLine::ending(
                CommandLine::kWriteError,
                QStringLiteral("Das Differenzbild „%1“ lässt sich nicht schreiben: %2")
                    .arg(request.outputFile, s.error()));
    }
    // `aligned` is the opposite of valuesGiven: true when the values were found above.
    return CommandLine::ending(
        0, QString::fromUtf8(
               QJsonDocument(object(values, !request.valuesGiven, match, changes.value()))
                   .toJson(QJsonDocument::Compact)));
}

} // namespace ChangeCommand
