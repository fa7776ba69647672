// The live misalignment meter: once the view has been still for a moment, measures how far
// picture 2 lies from picture 1 where the view shows them, on a thread of its own, and
// reports the figure unless the view changed in the meantime. Also runs the fine alignment
// there. The render never waits for it: a new view drops what is under way.
#pragma once

#include "FineAlignment.h"
#include "Misalignment.h"
#include "Picture.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
    // Fine alignment from `view`, reported by refined() unless another view comes first.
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
    // The fine alignment from `start`, or why there is none.
    void refined(const Result<FineAlignment::Outcome> &result, const ControlPoints::Values &start);

private:
    struct Job {
        View view;
        std::optional<ControlPoints::Rules> refineWith; // a fine alignment, else a measure
        quint64 generation = 0;
    };
    void submit(Job job);
    // A fine alignment under way that a new view drops is reported as dropped.
    bool m_refining = false;
    void dropWork();
    void work();
    void run(const Job &job, const std::atomic_bool &cancel);
    bool grey(const View &view, const std::atomic_bool &cancel);

    QTimer m_settle;
    std::optional<View> m_view; // the last view drawn
    quint64 m_generation = 0;   // the user interface's count of views; only its thread

    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::optional<Job> m_pending;
    bool m_working = false, m_quit = false;
    std::shared_ptr<std::atomic_bool> m_cancel; // of the job under way
    std::atomic<quint64> m_latest{0};           // the generation whose result counts
    Measure m_measure;
    // Only the thread touches these while it works; forgetPictures() clears them when idle.
    const Picture *m_grey1For = nullptr, *m_grey2For = nullptr;
    std::shared_ptr<const GreyLevels> m_grey1, m_grey2;
    std::thread m_thread;
};

} // namespace Misalignment
