// The runner of work off the user-interface thread: newer jobs outdate older ones, each job
// is delivered exactly once and on the runner's thread, cancelled work is told apart from
// failed work, and a runner that goes takes its work along. Runs under ThreadSanitizer too.
#include "Background.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

using Background::CancelToken;
using Background::Outcome;
using Background::Runner;

// What was delivered, in order, by generation: "1:5" for job 1's value 5, "2:cancelled",
// "3:error <text>".
struct Heard {
    auto record()
    {
        return [this](const Outcome<int> &outcome, quint64 job) {
            QString what = outcome.isCancelled() ? QStringLiteral("cancelled")
                           : outcome.ok()        ? QString::number(outcome.result().value())
                                          : QStringLiteral("error ") + outcome.result().error();
            deliveries << QStringLiteral("%1:%2").arg(job).arg(what);
            threads.push_back(QThread::currentThread());
        };
    }
    bool waitFor(qsizetype count)
    {
        return QTest::qWaitFor([&] { return deliveries.size() >= count; }, 10000);
    }
    QStringList deliveries;
    std::vector<QThread *> threads;
};

// Work that says it started and then holds until its token is set, returning a value even
// then: the runner, not the work, decides that it was cancelled.
auto heldUntilCancelled(std::latch &started)
{
    return [&started](const CancelToken &token) -> Result<int> {
        started.count_down();
        while (!token.isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 99;
    };
}

auto value(int v)
{
    return [v](const CancelToken &) -> Result<int> { return v; };
}

TEST(Runner, ANewerJobOutdatesTheOlderOnesAndEachIsDeliveredOnce)
{
    Runner runner;
    Heard heard;
    std::latch started(1);
    std::atomic<int> waitingRan{0};
    EXPECT_EQ(runner.run(heldUntilCancelled(started), heard.record()), 1u);
    started.wait();
    // Job 2 waits behind job 1 and is outdated by job 3 before it starts.
    runner.run(
        [&](const CancelToken &) -> Result<int> {
            ++waitingRan;
            return 2;
        },
        heard.record());
    EXPECT_EQ(runner.run(value(3), heard.record()), 3u);
    EXPECT_EQ(runner.generation(), 3u);
    ASSERT_TRUE(heard.waitFor(3));
    QTest::qWait(20);
    EXPECT_EQ(heard.deliveries, QStringList({"1:cancelled", "2:cancelled", "3:3"}));
    EXPECT_EQ(waitingRan, 0) << "an outdated job that had not started is not run";
    EXPECT_FALSE(runner.busy());

    // A job that finished but is not yet delivered is outdated too.
    runner.run(value(4), heard.record());
    runner.wait();
    runner.run(value(5), heard.record());
    ASSERT_TRUE(heard.waitFor(5));
    EXPECT_EQ(heard.deliveries.mid(3), QStringList({"4:cancelled", "5:5"}));
}

TEST(Runner, CancelEndsTheRunningTheWaitingAndTheUndeliveredJob)
{
    Runner runner;
    Heard heard;
    std::latch started(1);
    runner.run(heldUntilCancelled(started), heard.record());
    started.wait();
    runner.run(value(2), heard.record());
    runner.cancel();
    ASSERT_TRUE(heard.waitFor(2));
    EXPECT_EQ(heard.deliveries, QStringList({"1:cancelled", "2:cancelled"}));

    runner.run(value(3), heard.record());
    runner.wait(); // done, its delivery queued
    runner.cancel();
    ASSERT_TRUE(heard.waitFor(3));
    EXPECT_EQ(heard.deliveries.at(2), "3:cancelled");

    // The runner goes on after a cancel; a failure with an empty text is a failure.
    runner.run([](const CancelToken &) -> Result<int> { return Failure{}; }, heard.record());
    runner.run(value(5), heard.record()); // outdates 4, which may or may not have run
    runner.run([](const CancelToken &) -> Result<int> { return Failure{}; }, heard.record());
    ASSERT_TRUE(heard.waitFor(6));
    EXPECT_EQ(heard.deliveries.mid(3), QStringList({"4:cancelled", "5:cancelled", "6:error "}));
}

TEST(Runner, AnExceptionFromTheWorkBecomesItsError)
{
    const struct {
        const char *name;
        std::function<void()> raise;
        QString error;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); },
         "Für die Arbeit ist nicht genug Speicher frei. Schließen Sie andere Bilder oder "
         "Programme und versuchen Sie es noch einmal."},
        {"standard", [] { throw std::runtime_error("Datei zu kurz"); },
         "Bei der Arbeit ist ein unerwarteter Fehler aufgetreten: Datei zu kurz"},
        {"anything", [] { throw 42; }, "Bei der Arbeit ist ein unerwarteter Fehler aufgetreten."},
    };
    Runner runner;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Outcome<int>> heard;
        runner.run(
            [&c](const CancelToken &) -> Result<int> {
                c.raise();
                return 0;
            },
            [&](const Outcome<int> &outcome) { heard = outcome; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000));
        ASSERT_FALSE(heard->isCancelled());
        ASSERT_FALSE(heard->ok());
        EXPECT_EQ(heard->result().error(), c.error);
    }
}

TEST(Runner, WorkRunsOnItsThreadAndIsDeliveredOnTheRunnersOwn)
{
    Runner runner;
    runner.setNiceness(10);
    Heard heard;
    std::atomic<QThread *> workedOn{nullptr};
    std::atomic<int> niceness{0};
    runner.run(
        [&](const CancelToken &) -> Result<int> {
            workedOn = QThread::currentThread();
#ifdef __linux__
            niceness = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
#endif
            return 1;
        },
        heard.record());
    ASSERT_TRUE(heard.waitFor(1));
    EXPECT_NE(workedOn.load(), QThread::currentThread());
    EXPECT_EQ(heard.threads.at(0), QThread::currentThread());
#ifdef __linux__
    EXPECT_EQ(niceness, 10);
#endif

    // A runner of a thread without an event loop: its deliveries wait in that thread's queue
    // until it asks for them.
    QStringList fromWorker;
    bool deliveredOnIt = false;
    std::thread([&] {
        Runner own;
        Heard there;
        own.run(value(7), there.record());
        own.wait();
        EXPECT_TRUE(there.deliveries.isEmpty());
        own.deliverNow();
        fromWorker = there.deliveries;
        deliveredOnIt = there.threads.size() == 1 && there.threads[0] == QThread::currentThread();
    }).join();
    EXPECT_EQ(fromWorker, QStringList({"1:7"}));
    EXPECT_TRUE(deliveredOnIt);
}

TEST(Runner, WaitReturnsOnceTheWorkIsDoneAndLetGoOfWhatItHeld)
{
    Runner runner;
    EXPECT_FALSE(runner.busy());
    runner.wait(); // nothing to wait for, no thread yet
    Heard heard;
    auto borrowed = std::make_shared<int>(3);
    std::latch release(1);
    std::atomic<bool> done{false};
    runner.run(
        [&, borrowed](const CancelToken &) -> Result<int> {
            release.wait();
            done = true;
            return *borrowed;
        },
        heard.record());
    EXPECT_TRUE(runner.busy());
    EXPECT_EQ(borrowed.use_count(), 2);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.count_down();
    });
    runner.wait();
    releaser.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(runner.busy());
    EXPECT_EQ(borrowed.use_count(), 1) << "the work's captures go with the work";
    EXPECT_TRUE(heard.deliveries.isEmpty()) << "delivered through the event loop only";
    ASSERT_TRUE(heard.waitFor(1));
    EXPECT_EQ(heard.deliveries, QStringList({"1:3"}));
}

TEST(Runner, ARunnerThatGoesWithWorkUnderWayDeliversNothing)
{
    // Work under way, work waiting and work done but not delivered, each when the runner goes.
    for (int round = 0; round < 3; ++round) {
        Heard heard;
        auto held = std::make_shared<int>(0);
        {
            Runner runner;
            std::latch started(1);
            if (round == 2) {
                runner.run(value(1), heard.record());
                runner.wait();
            } else {
                runner.run(heldUntilCancelled(started), heard.record());
                started.wait();
            }
            if (round >= 1)
                runner.run([held](const CancelToken &) -> Result<int> { return *held; },
                           heard.record());
        }
        QCoreApplication::processEvents();
        QTest::qWait(20);
        EXPECT_TRUE(heard.deliveries.isEmpty()) << round;
        EXPECT_EQ(held.use_count(), 1) << round;
    }
}

} // namespace
