#include "MisalignmentMeter.h"

#include "GreyLevels.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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
        submit({*m_view, std::nullopt, m_generation});
        emit measuring();
    });
    m_thread = std::thread([this] { work(); });
}

MisalignmentMeter::~MisalignmentMeter()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.reset();
        if (m_cancel)
            m_cancel->store(true);
    }
    m_wake.notify_all();
    m_thread.join();
}

void MisalignmentMeter::setMeasure(Measure measure)
{
    std::lock_guard lock(m_mutex);
    m_measure = std::move(measure);
}

bool MisalignmentMeter::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_working || m_pending || m_settle.isActive();
}

void MisalignmentMeter::dropWork()
{
    m_settle.stop();
    ++m_generation;
    m_latest.store(m_generation);
    {
        std::lock_guard lock(m_mutex);
        m_pending.reset();
        if (m_cancel)
            m_cancel->store(true);
    }
    if (m_refining) {
        m_refining = false;
        emit refined(Failure{QString()}, m_view ? m_view->values : ControlPoints::Values{});
    }
}

bool MisalignmentMeter::viewDrawn(const View &view)
{
    if (m_view == view)
        return false;
    dropWork();
    m_view = view;
    if (!view.picture1 || !view.picture2 || view.picture1->isNull() || view.picture2->isNull()) {
        emit measured(Failure{notMeasurableText()});
        return false;
    }
    m_settle.start();
    return true;
}

void MisalignmentMeter::refine(const View &view, const ControlPoints::Rules &rules)
{
    dropWork();
    m_view = view;
    m_refining = true;
    submit({view, rules, m_generation});
}

void MisalignmentMeter::forgetPictures()
{
    dropWork();
    m_view.reset();
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_working; });
    m_grey1For = m_grey2For = nullptr;
    m_grey1.reset();
    m_grey2.reset();
}

void MisalignmentMeter::submit(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(job);
    }
    m_wake.notify_one();
}

void MisalignmentMeter::work()
{
#ifdef __linux__
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kNiceness);
#endif
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_pending; });
        if (m_quit)
            return;
        const Job job = std::move(*m_pending);
        m_pending.reset();
        m_working = true;
        const auto cancel = std::make_shared<std::atomic_bool>(job.generation != m_latest.load());
        m_cancel = cancel;
        lock.unlock();
        run(job, *cancel);
        lock.lock();
        m_cancel.reset();
        m_working = false;
        m_idle.notify_all();
    }
}

bool MisalignmentMeter::grey(const View &view, const std::atomic_bool &cancel)
{
    if (m_grey1For != view.picture1 || !m_grey1) {
        m_grey1 = GreyLevels::make(*view.picture1, &cancel);
        m_grey1For = m_grey1 ? view.picture1 : nullptr;
    }
    if (m_grey2For != view.picture2 || !m_grey2) {
        m_grey2 = GreyLevels::make(*view.picture2, &cancel);
        m_grey2For = m_grey2 ? view.picture2 : nullptr;
    }
    return m_grey1 && m_grey2;
}

void MisalignmentMeter::run(const Job &job, const std::atomic_bool &cancel)
{
    Measure measure;
    {
        std::lock_guard lock(m_mutex);
        measure = m_measure;
    }
    const quint64 generation = job.generation;
    const auto report = [this, generation](auto deliver) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, deliver] {
                // Only the view that is still shown gets its figure.
                if (generation == m_generation)
                    deliver();
            },
            Qt::QueuedConnection);
    };
    if (cancel.load())
        return;
    if (!grey(job.view, cancel)) {
        if (!cancel.load()) {
            const Result<Measurement> none = Failure{notMeasurableText()};
            if (job.refineWith)
                report([this, start = job.view.values] {
                    m_refining = false;
                    emit refined(Failure{notMeasurableText()}, start);
                });
            else
                report([this, none] { emit measured(none); });
        }
        return;
    }
    const GreyLevels &grey1 = *m_grey1, &grey2 = *m_grey2;
    if (!job.refineWith) {
        Result<Measurement> result =
            measure(grey1, grey2, job.view.values, job.view.region, &cancel);
        if (!cancel.load())
            report([this, result] { emit measured(result); });
        return;
    }
    Result<FineAlignment::Outcome> outcome = FineAlignment::refine(
        job.view.values,
        [&](const ControlPoints::Values &values) {
            return measure(grey1, grey2, values, job.view.region, &cancel);
        },
        job.view.region, job.view.picture2->width(), job.view.picture2->height(), *job.refineWith);
    if (!cancel.load())
        report([this, outcome, start = job.view.values] {
            m_refining = false;
            emit refined(outcome, start);
        });
}

} // namespace Misalignment
