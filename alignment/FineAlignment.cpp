/*
 * Moves picture 2's overlay values step by step until the measured misalignment is small or stops
 * shrinking. The refine that takes pictures prepares their grey levels and passes a measuring
 * function to the other refine, which alternates between measuring and corrected. That function
 * turns a measurement into point pairs and lets ControlPoints::fit find new values. A failure with
 * an empty text means cancelled, and it has to stay empty on its way out through reason.
 */
#include "FineAlignment.h"

#include "GreyLevels.h"
#include "PointSearch.h"
#include "Reasons.h"

#include <algorithm>
#include <cmath>

namespace FineAlignment {

using ControlPoints::PointF;

Result<ControlPoints::Values> corrected(const ControlPoints::Values &values,
                                        const Misalignment::Measurement &measured,
                                        const Misalignment::Region &region, int width2, int height2,
                                        const ControlPoints::Rules &rules)
{
    // Pairs over the region: picture 2's point drawn at p shows picture 1's point
    // drawnAt⁻¹(p), so that is where it belongs.
    const Misalignment::Map toPicture2 =
        Misalignment::inverted(Misalignment::placement(values, width2, height2));
    const Misalignment::Map belongs = Misalignment::inverted(measured.drawnAt);
    std::vector<ControlPoints::Pair> pairs;
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            // Five by five points, edges included: a region 400 wide is sampled at 0, 100, 200,
            // 300 and 400 from its left side.
            const PointF p{region.left + region.width() * i / 4,
                           region.top + region.height() * j / 4};
            pairs.push_back({belongs(p), toPicture2(p)});
        }
    }
    // The compression stays as it is unless the controls hold one already.
    const ControlPoints::Model model = values.compression == 100
                                           ? ControlPoints::Model::Rotation
                                           : ControlPoints::Model::RotationCompression;
    const Result<ControlPoints::Fit> fit = ControlPoints::fit(pairs, model, width2, height2, rules,
                                                              ControlPoints::orientationOf(values));
    if (!fit)
        return Failure{fit.error()};
    return fit->values;
}

// Without a first measurement there is nothing to improve on, so its failure is returned. Later
// failures, unless cancelled, end the rounds and keep the best values so far.
Result<Outcome> refine(const ControlPoints::Values &start, const Measure &measure,
                       const Misalignment::Region &region, int width2, int height2,
                       const ControlPoints::Rules &rules)
{
    Result<Misalignment::Measurement> first = measure(start);
    if (!first)
        return Failure{first.error()};
    Outcome outcome{start, first.value(), 0};
    while (outcome.rounds < kMostRounds && outcome.remaining.largest >= kCloseEnough) {
        const Result<ControlPoints::Values> next =
            corrected(outcome.values, outcome.remaining, region, width2, height2, rules);
        // Equal values would only be measured again with the same result.
        if (!next || next.value() == outcome.values)
            break; // nothing the controls can hold does better
        Result<Misalignment::Measurement> after = measure(next.value());
        if (!after) {
            if (after.error().isEmpty())
                return Failure{QString()}; // cancelled
            break;
        }
        // A round that leaves picture 2 no closer ends the rounds; its values are dropped.
        if (!(after->largest < outcome.remaining.largest))
            break;
        // Values and measurement change together, so `remaining` describes `values`. If the
        // largest error goes from 5 to 0.8 to 0.9, with 0.8 not yet close enough, the outcome
        // keeps 0.8 and counts one round.
        outcome.values = next.value();
        outcome.remaining = after.value();
        ++outcome.rounds;
    }
    return outcome;
}

QString reason(const QString &failure, const Picture &picture1, const Picture &picture2,
               const ControlPoints::Values &values, const std::atomic_bool *cancel)
{
    // Only the general "not measurable" text is worth the search for a cause; other failures, the
    // empty one included, pass unchanged.
    if (failure.isEmpty() || failure != Misalignment::notMeasurableText())
        return failure;
    const QString why = ControlPoints::whyNotMeasurable(picture1, picture2, values, cancel);
    // Tested after the search, since a cancel during it could leave `why` empty and the fallback
    // text would then hide the cancellation.
    if (cancel && cancel->load())
        return {};
    return why.isEmpty() ? QStringLiteral("Der Versatz lässt sich nicht messen: Wo sich die "
                                          "Bilder überlappen, passen sie nicht gut genug "
                                          "zueinander.")
                         : why;
}

Result<Outcome> refine(const Picture &picture1, const Picture &picture2,
                       const ControlPoints::Values &start, const Misalignment::Region &region,
                       const ControlPoints::Rules &rules, const std::atomic_bool *cancel)
{
    if (const std::optional<QString> why = Reasons::unusable(picture1, picture2))
        return Failure{*why};
    // Made once and shared by all rounds, as only the overlay values change between measurements.
    const auto grey1 = Misalignment::GreyLevels::make(picture1, cancel);
    const auto grey2 = Misalignment::GreyLevels::make(picture2, cancel);
    // Missing grey levels mean either a cancel or too little memory; the flag tells which.
    // `cancel` may be null.
    if (!grey1 || !grey2)
        return Failure{cancel && cancel->load() ? QString() : Reasons::outOfMemory()};
    Result<Outcome> outcome = refine(
        start,
        [&](const ControlPoints::Values &values) {
            return Misalignment::measure(*grey1, *grey2, values, region, cancel);
        },
        region, picture2.width(), picture2.height(), rules);
    // `start` fits as the values to explain: the inner refine passes on a measuring error only
    // from its first measurement, and later it fails only when cancelled.
    if (!outcome)
        return Failure{reason(outcome.error(), picture1, picture2, start, cancel)};
    return outcome;
}

} // namespace FineAlignment
