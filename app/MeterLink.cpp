/*
 * Shows in the compare view how far the two pictures are out of line, and runs the fine alignment
 * that moves picture 2 to fit. After a draw, the view's parameters and geometry become a meter
 * view, and the meter's signals bring back the text to show. A fine alignment starts from the
 * action, holds a flag and a busy cursor while it runs, and ends in the refined signal, where both
 * are cleared before the result is judged.
 */
#include "MeterLink.h"

#include "CompareView.h"
#include "HandlerGuard.h"
#include "Messages.h"
#include "OverlayState.h"
#include "UndoHistory.h"

#include <QAction>
#include <QGuiApplication>

#include <algorithm>

namespace {

const QString kMeasuring = QStringLiteral("Versatz wird gemessen \u2026");

} // namespace

MeterLink::MeterLink(OverlayState &state, UndoHistory &history, CompareView &view,
                     const Picture &picture1, const Picture &picture2, QObject *parent)
    : QObject(parent), m_state(state), m_history(history), m_view(view), m_picture1(picture1),
      m_picture2(picture2), m_meter(std::make_unique<Misalignment::MisalignmentMeter>())
{
    m_meter->setObjectName(QStringLiteral("misalignmentMeter"));
    connect(m_meter.get(), &Misalignment::MisalignmentMeter::measuring, this,
            [this] { m_view.setMeasureText(kMeasuring); });
    // A confidence of 0.87 reads as 87 %. When measuring fails, the tooltip carries the error, but
    // stays empty for the plain "not measurable" text or an empty error.
    connect(m_meter.get(), &Misalignment::MisalignmentMeter::measured, this,
            [this](const Result<Misalignment::Measurement> &m) {
                // The line is narrow: the figure in words and how sure it is in the tooltip.
                m_view.setMeasureText(
                    Misalignment::shortText(m),
                    m ? Misalignment::text(m) +
                            QStringLiteral("\nSicherheit der Messung: %1 % (%2 Stellen "
                                           "verglichen)")
                                .arg(qRound(m->confidence * 100))
                                .arg(m->places)
                    : Misalignment::notMeasurableText() == m.error() || m.error().isEmpty()
                        ? QString()
                        : m.error());
            });
    connect(m_meter.get(), &Misalignment::MisalignmentMeter::refined, this,
            [this](const Background::Outcome<FineAlignment::Outcome> &outcome,
                   const ControlPoints::Values &start) {
                guarded([&] { finishFineAlignment(outcome, start); });
            });
    connect(&m_view, &CompareView::drawn, this,
            [this](const Overlay::Params &p, const Overlay::Geometry &g) {
                if (m_meter->viewDrawn(meterView(p, g)))
                    m_view.setMeasureText(kMeasuring);
            });

    // Qt's line edit takes Ctrl+E for the end of the line: the number fields pass it on.
    fineAlignAction = new QAction(QStringLiteral("Feinabgleich"), &m_view);
    fineAlignAction->setObjectName(QStringLiteral("fineAlignAction"));
    fineAlignAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // With the window context the shortcut works while another widget of the same window has the
    // focus, not just the view.
    fineAlignAction->setShortcutContext(Qt::WindowShortcut);
    m_view.addAction(fineAlignAction);
    m_view.addMenuAction(fineAlignAction);
    connect(fineAlignAction, &QAction::triggered, this,
            [this] { guarded([this] { fineAlign(); }); });
}

MeterLink::~MeterLink()
{
    // Override cursors form an application-wide stack, so one left behind would keep the busy
    // pointer after this object is gone.
    if (m_fineAligning)
        QGuiApplication::restoreOverrideCursor();
}

// meterView() hands the meter the addresses of the pictures, so this belongs before they are
// replaced.
void MeterLink::forgetPictures()
{
    m_meter->forgetPictures();
}

Misalignment::MisalignmentMeter::View MeterLink::meterView(const Overlay::Params &p,
                                                           const Overlay::Geometry &g) const
{
    Misalignment::MisalignmentMeter::View view;
    view.picture1 = &m_picture1;
    view.picture2 = &m_picture2;
    view.values = m_state.placement();
    // Two opposite corners of the view, mapped into picture 1, give the visible region. Min and
    // max put them in order: (300, 200) and (100, 50) become 100, 50, 300, 200. If either corner
    // has no point, the region keeps its initial value.
    const auto a = Overlay::pointOfPicture1(g, p, 0, 0);
    const auto b = Overlay::pointOfPicture1(g, p, p.viewW, p.viewH);
    if (a && b)
        view.region = {std::min(a->x, b->x), std::min(a->y, b->y), std::max(a->x, b->x),
                       std::max(a->y, b->y)};
    return view;
}

void MeterLink::fineAlign()
{
    m_history.checkpoint();
    if (m_fineAligning)
        return;
    // Set before refine(), because finishFineAlignment() ignores a result that comes while the
    // flag is clear. It also keeps a second call from pushing another cursor.
    m_fineAligning = true;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_meter->refine(meterView(m_state.params(), m_state.geometry()),
                    ControlPoints::mainWindowRules());
}

void MeterLink::finishFineAlignment(const Background::Outcome<FineAlignment::Outcome> &outcome,
                                    const ControlPoints::Values &start)
{
    // Without a run started here there is no cursor of ours to restore; going on could pop one set
    // elsewhere.
    if (!m_fineAligning)
        return;
    // Cleared ahead of the returns below, so a cancelled, failed or outdated run also frees the
    // command, and the message appears without the busy cursor.
    m_fineAligning = false;
    QGuiApplication::restoreOverrideCursor();
    // Dropped because the view changed: nothing to tell.
    if (outcome.isCancelled())
        return;
    if (!outcome.ok()) {
        showMessage(QStringLiteral("Feinabgleich nicht möglich. ") + outcome.result().error(),
                    MessageKind::Information);
        return;
    }
    // A result fits only the placement it started from; if picture 2 was moved during the run, the
    // newer placement stays.
    if (!(m_state.placement() == start))
        return; // the values changed meanwhile
    m_history.step([&] { m_state.setPlacement(outcome.result()->values); });
}
