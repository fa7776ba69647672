// The main window's side of the misalignment meter: what the view shows, the figure in the
// readout's second line, and the fine alignment (Ctrl+E) as one undo step.
#include "MainUnit.h"

#include "ControlPointLink.h"
#include "HandlerGuard.h"
#include "Messages.h"
#include "SpinEdit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

void TMainForm::createMeter()
{
    meter = std::make_unique<Misalignment::MisalignmentMeter>();
    meter->setObjectName(QStringLiteral("misalignmentMeter"));
    connect(meter.get(), &Misalignment::MisalignmentMeter::measuring, this,
            [this] { showMeasureLine(QStringLiteral("Versatz wird gemessen \u2026")); });
    connect(meter.get(), &Misalignment::MisalignmentMeter::measured, this,
            [this](const Result<Misalignment::Measurement> &m) {
                showMeasureLine(Misalignment::shortText(m));
                // The line is narrow: the figure in words and how sure it is.
                InfoLabel->setToolTip(
                    m ? Misalignment::text(m) +
                            QStringLiteral("\nSicherheit der Messung: %1 % (%2 Stellen "
                                           "verglichen)")
                                .arg(qRound(m->confidence * 100))
                                .arg(m->places)
                      : QString());
            });
    connect(
        meter.get(), &Misalignment::MisalignmentMeter::refined, this,
        [this](const Result<FineAlignment::Outcome> &outcome, const ControlPoints::Values &start) {
            guarded([&] { finishFineAlignment(outcome, start); });
        });
}

Misalignment::MisalignmentMeter::View TMainForm::meterView() const
{
    Overlay::Params p = overlayParams();
    p.exportMode = false;
    return meterView(p, Overlay::compute(p));
}

Misalignment::MisalignmentMeter::View TMainForm::meterView(const Overlay::Params &p,
                                                           const Overlay::Geometry &g) const
{
    Misalignment::MisalignmentMeter::View view;
    view.picture1 = &di;
    view.picture2 = &di0;
    view.values = {Zoomed2->value(), StauchYEd->value(), WinkelEd->value(), XmoveEd->value(),
                   YMoveEd->value()};
    const auto a = Overlay::pointOfPicture1(g, p, 0, 0);
    const auto b = Overlay::pointOfPicture1(g, p, p.viewW, p.viewH);
    if (a && b)
        view.region = {std::min(a->x, b->x), std::min(a->y, b->y), std::max(a->x, b->x),
                       std::max(a->y, b->y)};
    return view;
}

void TMainForm::showMeasureLine(const QString &text)
{
    const QStringList lines = InfoLabel->text().split(QLatin1Char('\n'));
    InfoLabel->setText(lines.value(0) + QLatin1Char('\n') + text);
}

void TMainForm::viewDrawnForMeter(const Overlay::Params &p, const Overlay::Geometry &g)
{
    if (meter->viewDrawn(meterView(p, g)))
        showMeasureLine(QStringLiteral("Versatz wird gemessen \u2026"));
}
