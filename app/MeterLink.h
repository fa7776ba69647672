// The misalignment meter in the main window: it measures each new view once the view is
// still, and its figure goes into the view's readout; Ctrl+E "Feinabgleich" puts right
// what it measures, as one undo step.
#pragma once

#include "MisalignmentMeter.h"

#include <QObject>

#include <memory>

class CompareView;
class OverlayState;
class QAction;
class UndoHistory;

class MeterLink : public QObject {
    Q_OBJECT
public:
    // The pictures are borrowed: forgetPictures() before either is replaced.
    MeterLink(OverlayState &state, UndoHistory &history, CompareView &view, const Picture &picture1,
              const Picture &picture2, QObject *parent = nullptr);
    ~MeterLink() override;

    QAction *fineAlignAction; // Ctrl+E, "Feinabgleich"

    Misalignment::MisalignmentMeter *meter() const { return m_meter.get(); }
    void forgetPictures();
    // Puts right what the meter measures in the view, in rounds, as one undo step.
    void fineAlign();
    // Whether a fine alignment is under way.
    bool fineAligning() const { return m_fineAligning; }

private:
    Misalignment::MisalignmentMeter::View meterView(const Overlay::Params &p,
                                                    const Overlay::Geometry &g) const;
    void finishFineAlignment(const Background::Outcome<FineAlignment::Outcome> &outcome,
                             const ControlPoints::Values &start);

    OverlayState &m_state;
    UndoHistory &m_history;
    CompareView &m_view;
    const Picture &m_picture1, &m_picture2;
    std::unique_ptr<Misalignment::MisalignmentMeter> m_meter;
    bool m_fineAligning = false;
};
