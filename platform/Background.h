// Work off the user-interface thread. A Runner has a thread of its own that does one job at a
// time; a newer job outdates the ones before it, and every job's outcome comes back on the
// runner's own thread, through its event loop: the result, or Cancelled when the job was
// outdated or cancelled. Nothing here shows anything.
#pragma once

#include "Result.h"

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace Background {

// Set when the work is to stop; the work looks at it now and then and may return anything
// once it is set (the runner reports the job as cancelled). Copies share one flag.
class CancelToken {
public:
    CancelToken() : m_flag(std::make_shared<std::atomic_bool>(false)) {}

    bool isCancelled() const { return m_flag->load(std::memory_order_acquire); }
    // For the routines that take `const std::atomic_bool *`; lives as long as a copy.
    const std::atomic_bool *flag() const { return m_flag.get(); }
    void cancel() const { m_flag->store(true, std::memory_order_release); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

// How far a job has come, in thousandths, set by the work and read by the window while it
// waits; unknown (-1) until the work says. Copies share one value.
class Progress {
public:
    Progress() : m_value(std::make_shared<std::atomic_int>(-1)) {}

    void set(int permille) const { m_value->store(permille, std::memory_order_relaxed); }
    // Part `done` of `total`, when the total is not 0.
    void set(qint64 done, qint64 total) const
    {
        if (total > 0)
            set(int(done * 1000 / total));
    }
    int permille() const { return m_value->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic_int> m_value;
};

struct Cancelled {};

// How a piece of work ended: its result (a value or an error text), or cancelled.
template <class T> class Outcome {
public:
    Outcome(Result<T> result) : m_result(std::move(result)) {}
    Outcome(Failure failure) : m_result(Result<T>(std::move(failure))) {}
    Outcome(Cancelled) {}

    bool isCancelled() const { return !m_result.has_value(); }
    // Only when not cancelled.
    const Result<T> &result() const { return *m_result; }
    Result<T> &result() { return *m_result; }
    // Not cancelled, and the result holds a value.
    bool ok() const { return m_result && m_result->ok(); }

private:
    std::optional<Result<T>> m_result;
};

namespace Detail {

template <class R> struct ResultValue {
    static constexpr bool isResult = false;
};
template <class T> struct ResultValue<Result<T>> {
    static constexpr bool isResult = true;
    using type = T;
};

// The error text of an exception that left the work.
QString failureText(std::exception_ptr error);

} // namespace Detail

// Runs work on a thread of its own, started with the first job and joined when the runner
// goes. One job at a time; each new job outdates those before it: a job not yet started
// is dropped without running, the one under way is asked to stop through its token.
//
// Every job's `deliver` is called exactly once while the runner lives, on the thread the
// runner lives in, through that thread's event loop: with the job's result when it is
// still the latest and was not cancelled, otherwise with Cancelled. Deliveries come in the
// order of the jobs. Exceptions that leave the work become its error. A runner that goes
// drops the deliveries not yet made: nothing is delivered after its end.
//
// run(), cancel() and generation() belong to the runner's thread; wait() and busy() may be
// called from any thread.
class Runner : public QObject {
    Q_OBJECT
public:
    explicit Runner(QObject *parent = nullptr);
    // Cancels what is under way and waits for the thread to end.
    ~Runner() override;
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    // The nice value of the thread on Linux (from its next job on): higher yields to the
    // user interface.
    void setNiceness(int niceness);

    // Work: Result<T>(const CancelToken &), run on the runner's thread; its captures are let
    // go there once it has run. Deliver: void(Outcome<T>), or void(Outcome<T>, quint64
    // generation) to know which job it is; the outcome is taken by value, const or rvalue
    // reference, and a value that cannot be copied is moved in. Returns the job's
    // generation.
    template <class Work, class Deliver> quint64 run(Work work, Deliver deliver)
    {
        using R = std::invoke_result_t<Work &, const CancelToken &>;
        static_assert(Detail::ResultValue<R>::isResult, "the work returns a Result<T>");
        using T = typename Detail::ResultValue<R>::type;
        return submit(
            std::make_unique<Task<T, Work, Deliver>>(std::move(work), std::move(deliver)));
    }
    // The job under way, the waiting ones and a finished one not yet delivered end as
    // Cancelled.
    void cancel();
    // Blocks until no job waits or runs; the thread has then let go of what the work
    // borrowed. Deliveries still come through the event loop.
    void wait();
    // wait(), then makes the deliveries queued for this runner at once: for a runner on a
    // thread that runs no event loop. The runner's thread only.
    void deliverNow();
    // Whether a job waits or runs (its delivery may still be to come when not).
    bool busy() const;
    // The generation of the latest job; 0 before the first.
    quint64 generation() const { return m_generation; }

private:
    class Job {
    public:
        virtual ~Job() = default;
        // On the runner's thread: the work, its result kept and its captures let go.
        virtual void work() = 0;
        // The same without running it.
        virtual void drop() = 0;
        // On the runner's owner thread.
        virtual void deliver() = 0;
        CancelToken token;
        quint64 generation = 0;
    };

    template <class T, class Work, class Deliver> class Task final : public Job {
    public:
        Task(Work work, Deliver deliver) : m_work(std::move(work)), m_deliver(std::move(deliver)) {}
        void work() override
        {
            try {
                m_result.emplace((*m_work)(std::as_const(token)));
            } catch (...) {
                m_result.emplace(Failure{Detail::failureText(std::current_exception())});
            }
            m_work.reset();
        }
        void drop() override { m_work.reset(); }
        void deliver() override
        {
            if (token.isCancelled() || !m_result) {
                m_result.reset();
                call(Outcome<T>(Cancelled{}));
                return;
            }
            Outcome<T> outcome(std::move(*m_result));
            m_result.reset();
            call(std::move(outcome));
        }

    private:
        void call(Outcome<T> &&outcome)
        {
            if constexpr (std::is_invocable_v<Deliver &, Outcome<T> &&, quint64>)
                m_deliver(std::move(outcome), generation);
            else
                m_deliver(std::move(outcome));
        }

        std::optional<Work> m_work;
        Deliver m_deliver;
        std::optional<Result<T>> m_result;
    };

    class Delivery;
    bool event(QEvent *event) override;
    quint64 submit(std::unique_ptr<Job> job);
    void loop();

    quint64 m_generation = 0;
    // The latest job's token. Each new job cancels the one before, so cancelling the
    // latest leaves no job that could still deliver a result.
    std::optional<CancelToken> m_latest;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<std::unique_ptr<Job>> m_queue;
    bool m_running = false, m_quit = false;
    int m_niceness = 0;
    std::thread m_thread;
};

// Runs each of `jobs` (Result<T>(const CancelToken &)) on a runner of its own, all at the
// same time, and hands back their results in the jobs' order. The calling thread waits:
// one with an event loop (the user-interface thread) runs a local loop meanwhile, so that
// windows keep painting while input waits; a thread without one waits for the runners and
// takes their deliveries straight from its queue. Nothing cancels the jobs; a cancelled
// one would give `cancelledText`.
template <class T, class Job>
std::vector<Result<T>> runEachAndWait(const std::vector<Job> &jobs, const QString &runnerName,
                                      const QString &cancelledText)
{
    const std::size_t count = jobs.size();
    std::vector<std::optional<Result<T>>> done(count);
    std::size_t pending = count;
    // A thread that has never had an event loop has no dispatcher, and a local loop could
    // not wait there.
    std::optional<QEventLoop> loop;
    if (QThread::currentThread()->eventDispatcher() != nullptr)
        loop.emplace();

    // Declared last: they go first, and by then every delivery has come.
    std::vector<std::unique_ptr<Runner>> runners;
    runners.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto &runner = runners.emplace_back(std::make_unique<Runner>());
        runner->setObjectName(runnerName);
        runner->run(jobs[i], [&, i](Outcome<T> outcome) {
            done[i].emplace(outcome.isCancelled() ? Result<T>(Failure{cancelledText})
                                                  : std::move(outcome.result()));
            if (--pending == 0 && loop)
                loop->quit();
        });
    }
    if (loop) {
        if (pending > 0)
            loop->exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        // All done before the first delivery: each reads the whole queue of this thread.
        for (const auto &runner : runners)
            runner->wait();
        for (const auto &runner : runners)
            runner->deliverNow();
    }
    std::vector<Result<T>> results;
    results.reserve(count);
    for (std::optional<Result<T>> &slot : done)
        results.push_back(std::move(*slot));
    return results;
}

} // namespace Background
