/*
 * Measures a view in the background once it has stood still, and runs the fine alignment on the
 * same runner. viewDrawn() restarts a single-shot timer whose timeout submits the measurement,
 * while refine() submits its job at once; both drop earlier work first. The jobs get the view and
 * the measuring function as copies, so later changes to those members do not reach them. The grey
 * copies are shared instead: the jobs fill and read them, and forgetPictures() clears them.
 */
#include "MisalignmentMeter.h"

#include "GreyLevels.h"
#include "Reasons.h"

namespace Misalignment {

namespace {

// The view counts as settled after this long without a render.
constexpr int kSettleMs = 150;
// The thread's niceness: a keystroke's render and its helper thread come first.
constexpr int kNiceness = 10;

} // namespace

MisalignmentMeter::MisalignmentMeter(QObject *parent)
    : QObject(parent), m_measure(&Misalignment::measure)
{
    m_settle.setObjectName(QStringLiteral("meterSettle"));
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (!m_view)
            return;
        measureView(*m_view);
        emit measuring();
    });
    m_runner.setObjectName(QStringLiteral("MisalignmentMeter"));
    m_runner.setNiceness(kNiceness);
}

MisalignmentMeter::~MisalignmentMeter() = default;

void MisalignmentMeter::setMeasure(Measure measure)
{
    m_measure = std::move(measure);
}

bool MisalignmentMeter::busy() const
{
    return m_runner.busy() || m_settle.isActive();
}

void MisalignmentMeter::dropWork()
{
    m_settle.stop();
    m_runner.cancel();
    // Told at once: the dropped job's own delivery, Cancelled, is not passed on.
    if (m_refining) {
        // Cleared before the signal, so that a slot that comes back into dropWork() does not
        // report the same job twice. The values sent are those refine() started from, as m_view is
        // replaced only after this call.
        m_refining = false;
        emit refined(Background::Cancelled{}, m_view ? m_view->values : ControlPoints::Values{});
    }
}

bool MisalignmentMeter::viewDrawn(const View &view)
{
    // An empty m_view equals no view, so the first one counts as new. Pictures compare by address,
    // not by content.
    if (m_view == view)
        return false;
    dropWork();
    // Kept even without both pictures, so the same incomplete view drawn again does not emit
    // measured() a second time.
    m_view = view;
    if (!view.picture1 || !view.picture2 || view.picture1->isNull() || view.picture2->isNull()) {
        emit measured(Failure{notMeasurableText()});
        return false;
    }
    m_settle.start();
    return true;
}

void MisalignmentMeter::measureView(const View &view)
{
    m_runner.run(
        [this, view,
         measure = m_measure](const Background::CancelToken &token) -> Result<Measurement> {
            if (!grey(view, token.flag()))
                return Failure{notMeasurableText()};
            return measure(*m_grey1, *m_grey2, view.values, view.region, token.flag());
        },
        [this](const Background::Outcome<Measurement> &outcome) {
            // Only the view that is still shown gets its figure.
            if (!outcome.isCancelled())
                emit measured(outcome.result());
        });
}

void MisalignmentMeter::refine(const View &view, const ControlPoints::Rules &rules)
{
    dropWork();
    m_view = view;
    m_refining = true;
    m_runner.run(
        [this, view, rules, measure = m_measure](
            const Background::CancelToken &token) -> Result<FineAlignment::Outcome> {
            if (!view.picture1 || !view.picture2)
                return Failure{Reasons::noPictures()};
            if (const std::optional<QString> why =
                    Reasons::unusable(*view.picture1, *view.picture2))
                return Failure{*why};
            // An empty text stands for cancellation; otherwise missing grey levels are put down to
            // memory.
            if (!grey(view, token.flag()))
                return Failure{token.isCancelled() ? QString() : Reasons::outOfMemory()};
            const GreyLevels &grey1 = *m_grey1, &grey2 = *m_grey2;
            Result<FineAlignment::Outcome> outcome = FineAlignment::refine(
                view.values,
                [&](const ControlPoints::Values &values) {
                    return measure(grey1, grey2, values, view.region, token.flag());
                },
                view.region, view.picture2->width(), view.picture2->height(), rules);
            if (!outcome)
                return Failure{FineAlignment::reason(outcome.error(), *view.picture1,
                                                     *view.picture2, view.values, token.flag())};
            return outcome;
        },
        [this, start = view.values](const Background::Outcome<FineAlignment::Outcome> &outcome) {
            // A dropped fine alignment was reported when it was dropped; one not dropped is
            // the latest job.
            if (outcome.isCancelled())
                return;
            m_refining = false;
            emit refined(outcome, start);
        });
}

void MisalignmentMeter::forgetPictures()
{
    dropWork();
    m_view.reset();
    // A dropped job may still be reading the pictures and the grey copies, so nothing may go
    // before it has ended.
    m_runner.wait();
    // A new picture could lie at the old address and would otherwise be given the old grey levels.
    m_grey1For = m_grey2For = nullptr;
    m_grey1.reset();
    m_grey2.reset();
}

bool MisalignmentMeter::grey(const View &view, const std::atomic_bool *cancel)
{
    // A failed attempt leaves the key null, so the next job tries again; picture 1's copy stays
    // even if picture 2's fails.
    if (m_grey1For != view.picture1 || !m_grey1) {
        m_grey1 = GreyLevels::make(*view.picture1, cancel);
        m_grey1For = m_grey1 ? view.picture1 : nullptr;
    }
    if (m_grey2For != view.picture2 || !m_grey2) {
        m_grey2 = GreyLevels::make(*view.picture2, cancel);
        m_grey2For = m_grey2 ? view.picture2 : nullptr;
    }
    return m_grey1 && m_grey2;
}

} // namespace Misalignment
