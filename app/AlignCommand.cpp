/*
 * Runs the automatic alignment and the fine alignment from the command line and turns their
 * results into one JSON line. run loads both pictures, has align search for pairs and report fit
 * and judge a model; refine starts from given values and skips the pair search. Both write the
 * requested files through ApplyCommand::writeOutputs before they hand back the JSON, so code 0
 * means that those writes reported success. Failures travel up as a Result and become an exit code
 * only in load, run and refine.
 */
#include "AlignCommand.h"

#include "ApplyCommand.h"
#include "FineAlignment.h"
#include "FitCheck.h"
#include "Picture.h"
#include "PointSearch.h"
#include "Reasons.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace AlignCommand {

namespace {

// Both pictures of `request`, or the outcome that tells which one cannot be loaded.
std::optional<CommandLine::Outcome> load(const CommandLine::Outcome &request,
                                         Picture (&pictures)[2])
{
    // Stops at the first picture that fails, so when neither can be loaded only picture 1 is
    // named. files.value(i) yields an empty name when the request holds fewer than two.
    for (int i = 0; i < 2; ++i) {
        Result<Picture> loaded = loadNumbered(i + 1, request.files.value(i));
        if (!loaded)
            return CommandLine::ending(CommandLine::kUsageError, loaded.error());
        pictures[i] = std::move(loaded.value());
    }
    return std::nullopt;
}

} // namespace

Result<Picture> loadNumbered(int number, const QString &fileName, const QString &shownName)
{
    Result<Picture> loaded = loadPicture(fileName);
    // The number goes in first, then name and reason together in one arg call, so a file name that
    // itself contains %3 is not filled in.
    if (!loaded)
        return Failure{QStringLiteral("Bild %1 „%2“ lässt sich nicht laden: %3")
                           .arg(number)
                           .arg(shownName.isEmpty() ? fileName : shownName, loaded.error())};
    return loaded;
}

QJsonObject valuesObject(const ControlPoints::Values &v)
{
    QJsonObject o;
    o.insert(QStringLiteral("Zoomed2"), double(v.zoom2));
    o.insert(QStringLiteral("StauchYEd"), double(v.compression));
    o.insert(QStringLiteral("WinkelEd"), double(v.angle));
    o.insert(QStringLiteral("XmoveEd"), double(v.xMove));
    o.insert(QStringLiteral("YMoveEd"), double(v.yMove));
    return o;
}

// Keeps three decimals: 1.23456 becomes 1235 / 1000 = 1.235.
double rounded(double v)
{
    return std::round(v * 1000) / 1000;
}

// The keys come out sorted, as QJsonObject keeps them, whatever the order of the insert calls.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString json(const ControlPoints::Fit &fit, int pairs)
{
    QJsonObject o = valuesObject(fit.values);
    o.insert(QStringLiteral("rms"), rounded(fit.rms));
    o.insert(QStringLiteral("pairs"), pairs);
    return compact(o);
}

QString json(const Report &report)
{
    return compact(object(report));
}

QJsonObject object(const Report &report)
{
    QJsonObject o = valuesObject(report.values);
    o.insert(QStringLiteral("model"), ControlPoints::commandName(report.model));
    o.insert(QStringLiteral("rms"), rounded(report.rms));
    o.insert(QStringLiteral("largest"), rounded(report.largest));
    o.insert(QStringLiteral("pairs"), report.pairs);
    o.insert(QStringLiteral("coverage"), std::round(report.coverage * 100) / 100);
    QJsonObject models;
    // The model's enum value is the index into an array of three, so it must stay within 0 to 2. A
    // model without a fit still gets its key, with null as the value.
    for (const ControlPoints::Model m : ControlPoints::kModels) {
        const std::optional<double> &mean = report.models[std::size_t(m)];
        models.insert(ControlPoints::commandName(m),
                      mean ? QJsonValue(rounded(*mean)) : QJsonValue(QJsonValue::Null));
    }
    o.insert(QStringLiteral("models"), models);
    o.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(report.warnings));
    return o;
}

Result<Report> report(const ControlPoints::Found &found, ControlPoints::Model model,
                      bool chooseModel, const ControlPoints::Sizes &sizes)
{
    using ControlPoints::Model;
    const Model first = chooseModel ? found.model : model;
    ControlPoints::Assessment a = ControlPoints::assess(
        found.pairs, first, sizes, ControlPoints::mainWindowRules(), found.explained);
    // With a free choice the search's own model is only the first guess. A better one is assessed
    // anew, so that the fit, the coverage and the warnings below all describe the model that is
    // reported.
    if (chooseModel && a.better)
        a = ControlPoints::assess(found.pairs, *a.better, sizes, ControlPoints::mainWindowRules(),
                                  found.explained);
    if (!a.fit())
        return Failure{a.fit().error()};
    // A better model alone is no reason to refuse the chosen one; it must also fit well itself.
    // Its fit is then read for the message.
    if (a.better && a.betterFitsWell) {
        return Failure{
            Reasons::wrongModel(a.chosen, a.fit()->rms, *a.better, a.fitOf(*a.better)->rms) +
            QStringLiteral(" Mit --modell %1 oder --modell auto passt es.")
                .arg(ControlPoints::commandName(*a.better))};
    }
    // Where the model holds nowhere exactly, the values that leave picture 2 least off over
    // the whole overlap, as the fine alignment would leave them.
    const Result<ControlPoints::Fit> fit =
        a.fit()->rms < ControlPoints::kPoorFit
            ? a.fit()
            : ControlPoints::fitOverOverlap(found.pairs, a.chosen, sizes);
    if (!fit)
        return Failure{fit.error()};
    Report r;
    r.values = fit->values;
    r.model = a.chosen;
    r.pairs = fit->fitted;
    // Over the whole overlap where the pairs can tell; else over the pairs themselves.
    const std::optional<ControlPoints::OverlapError> overlap =
        ControlPoints::overlapError(found.pairs, fit->values, sizes);
    // rms and largest come from the same source, the overlap or the fit. They need not equal this
    // model's entry in models, which is taken from the assessed fit.
    r.rms = overlap ? overlap->rms : fit->rms;
    r.largest = overlap ? overlap->largest : fit->largest;
    r.coverage = a.coverage.share;
    for (const Model m : ControlPoints::kModels)
        if (const Result<ControlPoints::Fit> &f = a.fitOf(m))
            r.models[std::size_t(m)] = f->rms;
    r.warnings = a.warnings;
    return r;
}

Result<Report> align(const Picture &picture1, const Picture &picture2, ControlPoints::Model model,
                     bool chooseModel)
{
    // The search is given the model even when the choice is free; report then starts from
    // found.model instead.
    const Result<ControlPoints::Found> found =
        ControlPoints::searchPairs(picture1, picture2, model);
    if (!found)
        return Failure{found.error()};
    const ControlPoints::Sizes sizes{picture1.width(), picture1.height(), picture2.width(),
                                     picture2.height()};
    return report(found.value(), model, chooseModel, sizes);
}

CommandLine::Outcome run(const CommandLine::Outcome &request)
{
    Picture pictures[2];
    if (std::optional<CommandLine::Outcome> failed = load(request, pictures))
        return *failed;
    const Result<Report> r = align(pictures[0], pictures[1], request.model, request.chooseModel);
    if (!r)
        return CommandLine::ending(kNothingFound, r.error());
    if (Status s = ApplyCommand::writeOutputs(pictures[0], pictures[1], r->values, request); !s)
        return CommandLine::ending(CommandLine::kWriteError, s.error());
    return CommandLine::ending(0, json(r.value()));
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
        return CommandLine::ending(kNothingFound, outcome.error());
    // The Fit serves only to reach the shorter JSON form: values and rms are set, its other fields
    // keep their defaults, and the number of compared places goes out under the key for pairs.
    ControlPoints::Fit fit;
    fit.values = outcome->values;
    fit.rms = outcome->remaining.rms;
    if (Status s = ApplyCommand::writeOutputs(pictures[0], pictures[1], fit.values, request); !s)
        return CommandLine::ending(CommandLine::kWriteError, s.error());
    return CommandLine::ending(0, json(fit, outcome->remaining.places));
}

} // namespace AlignCommand
