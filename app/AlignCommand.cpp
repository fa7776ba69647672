#include "AlignCommand.h"

#include "FineAlignment.h"
#include "Picture.h"
#include "PointSearch.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace AlignCommand {

namespace {

CommandLine::Outcome ending(int code, const QString &text)
{
    CommandLine::Outcome o;
    o.action = CommandLine::Outcome::Exit;
    o.exitCode = code;
    o.text = text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n');
    return o;
}

// Both pictures of `request`, or the outcome that tells which one cannot be loaded.
std::optional<CommandLine::Outcome> load(const CommandLine::Outcome &request,
                                         Picture (&pictures)[2])
{
    for (int i = 0; i < 2; ++i) {
        Result<Picture> loaded = loadPicture(request.files.value(i));
        if (!loaded) {
            return ending(CommandLine::kUsageError,
                          QStringLiteral("Bild %1 „%2“ lässt sich nicht laden: %3")
                              .arg(i + 1)
                              .arg(request.files.value(i), loaded.error()));
        }
        pictures[i] = std::move(loaded.value());
    }
    return std::nullopt;
}

} // namespace

QString json(const ControlPoints::Fit &fit, int pairs)
{
    const ControlPoints::Values &v = fit.values;
    QJsonObject o;
    o.insert(QStringLiteral("Zoomed2"), double(v.zoom2));
    o.insert(QStringLiteral("StauchYEd"), double(v.compression));
    o.insert(QStringLiteral("WinkelEd"), double(v.angle));
    o.insert(QStringLiteral("XmoveEd"), qint64(std::llround(double(v.xMove))));
    o.insert(QStringLiteral("YMoveEd"), qint64(std::llround(double(v.yMove))));
    o.insert(QStringLiteral("rms"), std::round(fit.rms * 1000) / 1000);
    o.insert(QStringLiteral("pairs"), pairs);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

CommandLine::Outcome run(const CommandLine::Outcome &request)
{
    Picture pictures[2];
    if (std::optional<CommandLine::Outcome> failed = load(request, pictures))
        return *failed;
    const Result<std::vector<ControlPoints::Pair>> pairs =
        ControlPoints::searchPairs(pictures[0], pictures[1], request.model);
    if (!pairs)
        return ending(kNothingFound, pairs.error());
    const Result<ControlPoints::Fit> fit =
        ControlPoints::fit(pairs.value(), request.model, pictures[1].width(), pictures[1].height());
    if (!fit)
        return ending(kNothingFound, fit.error());
    return ending(0, json(fit.value(), int(pairs->size())));
}

} // namespace AlignCommand

namespace AlignCommand {

CommandLine::Outcome refine(const CommandLine::Outcome &request)
{
    Picture pictures[2];
    if (std::optional<CommandLine::Outcome> failed = load(request, pictures))
        return *failed;
    const Misalignment::Region whole{0, 0, double(pictures[0].width()),
                                     double(pictures[0].height())};
    const Result<FineAlignment::Outcome> outcome = FineAlignment::refine(
        pictures[0], pictures[1], request.start, whole, ControlPoints::mainWindowRules());
    if (!outcome)
        return ending(kNothingFound, outcome.error());
    ControlPoints::Fit fit;
    fit.values = outcome->values;
    fit.rms = outcome->remaining.rms;
    return ending(0, json(fit, outcome->remaining.places));
}

} // namespace AlignCommand
