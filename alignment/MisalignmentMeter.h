// The live misalignment meter: once the view has been still for a moment, measures how far
// picture 2 lies from picture 1 where the view shows them, on a runner of its own, and
// reports the figure unless the view changed in the meantime. Also runs the fine alignment
// there. The render never waits for it: a new view drops what is under way.
#pragma once

#include "Background.h"
#include "FineAlignment.h"
#include "Misalignment.h"
#include "Picture.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Misalignment {

class GreyLevels;

class MisalignmentMeter : public QObject {
    Q_OBJECT
public:
    // What the view shows: the pictures (borrowed until forgetPictures()), the overlay
    // values as the controls hold them and the part of picture 1 in view.
    struct View {
        const Picture *picture1 = nullptr, *picture2 = nullptr;
        ControlPoints::Values values;
        Region region;
        bool operator==(const View &) const = default;
    };
    // The measurement itself, replaceable for tests.
    using Measure = std::function<Result<Measurement>(const GreyLevels &, const GreyLevels &,
                                                      const ControlPoints::Values &, const Region &,
                                                      const std::atomic_bool *)>;

    explicit MisalignmentMeter(QObject *parent = nullptr);
    ~MisalignmentMeter() override;

    // The view was drawn. A view other than the last drops the work under way and is
    // measured once no other view came for settleInterval(); the same view again (a blink,
    // a changed transparency) changes nothing. Whether a measurement is now to come; without
    // both pictures, measured() says at once that there is nothing to measure.
    bool viewDrawn(const View &view);
    // Fine alignment from `view`, reported by refined(): its outcome, or Cancelled at once
    // when another view comes first.
    void refine(const View &view, const ControlPoints::Rules &rules);
    // Drops all work and the grey copies of the pictures and waits until the thread has let
    // go of them: before a picture is replaced or goes.
    void forgetPictures();

    int settleInterval() const { return m_settle.interval(); }
    void setSettleInterval(int ms) { m_settle.setInterval(ms); }
    void setMeasure(Measure measure);
    // Whether a measurement or fine alignment is waiting or under way.
    bool busy() const;

signals:
    // The settled view is being measured.
    void measuring();
    void measured(const Result<Misalignment::Measurement> &result);
    // The fine alignment from `start`, or why there is none; Cancelled when a new view or
    // forgetPictures() dropped it.
    void refined(const Background::Outcome<FineAlignment::Outcome> &result,
                 const ControlPoints::Values &start);

private:
    void measureView(const View &view);
    // Drops the work under way or waiting; a fine alignment among it is reported as
    // Cancelled.
    void dropWork();
    // The grey levels of the view's pictures, made once per picture and kept: touched by
    // the runner's work, and by forgetPictures() once the runner is idle.
    bool grey(const View &view, const std::atomic_bool *cancel);

    QTimer m_settle;
    std::optional<View> m_view; // the last view drawn
    bool m_refining = false;    // a fine alignment is waiting or under way
    Measure m_measure;
    const Picture *m_grey1For = nullptr, *m_grey2For = nullptr;
    std::shared_ptr<const GreyLevels> m_grey1, m_grey2;
    // Last: it goes first, and its work, which reads the members above, stops with it.
    Background::Runner m_runner;
};

} // namespace Misalignment
