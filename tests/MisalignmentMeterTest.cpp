// The meter's thread: a render never waits for it, a new view drops the measurement under
// way, the same view again measures nothing new, a fine alignment that a new view or
// another fine alignment overtakes is reported as cancelled, and the pictures are let go
// before they are replaced.
// Runs under ThreadSanitizer too.
#include "MisalignmentMeter.h"
#include "Reasons.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using Misalignment::Measurement;
using Misalignment::MisalignmentMeter;

// A measurement that holds until released (or cancelled) and reads the shift from the
// values, so that each result tells which view it belongs to.
class HeldMeasure {
public:
    MisalignmentMeter::Measure function()
    {
        return [this](const Misalignment::GreyLevels &, const Misalignment::GreyLevels &,
                      const ControlPoints::Values &values, const Misalignment::Region &,
                      const std::atomic_bool *cancel) -> Result<Measurement> {
            std::unique_lock lock(m_mutex);
            ++m_started;
            m_changed.notify_all();
            while (m_holding && !(cancel && cancel->load()))
                m_changed.wait_for(lock, std::chrono::milliseconds(2));
            // What a cancelled measurement returns does not matter: the runner drops it.
            if (cancel && cancel->load())
                return Failure{QStringLiteral("abgebrochen")};
            Measurement m;
            m.shiftX = double(values.xMove);
            return m;
        };
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    // Runs the event loop meanwhile: the meter's settle timer lives there.
    bool waitForStart(int count)
    {
        for (int waited = 0; waited < 10000; waited += 5) {
            {
                std::lock_guard lock(m_mutex);
                if (m_started >= count)
                    return true;
            }
            QTest::qWait(5);
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = true;
    int m_started = 0;
};

// What the meter reported, in order.
struct Heard {
    explicit Heard(MisalignmentMeter &meter)
    {
        QObject::connect(&meter, &MisalignmentMeter::measured,
                         [this](const Result<Measurement> &r) { measured.push_back(r); });
        QObject::connect(&meter, &MisalignmentMeter::refined,
                         [this](const Background::Outcome<FineAlignment::Outcome> &r,
                                const ControlPoints::Values &start) {
                             refined.push_back(r);
                             refinedFrom.push_back(start.xMove);
                         });
    }
    std::vector<Result<Measurement>> measured;
    std::vector<Background::Outcome<FineAlignment::Outcome>> refined;
    std::vector<int> refinedFrom;
};

class MeterThread : public ::testing::Test {
protected:
    MisalignmentMeter::View view(int xMove) const
    {
        MisalignmentMeter::View v;
        v.picture1 = &picture1;
        v.picture2 = &picture2;
        v.values.xMove = xMove;
        v.region = {0, 0, 64, 48};
        return v;
    }
    Picture picture1 = Picture::blank(64, 48, 24, 90);
    Picture picture2 = Picture::blank(64, 48, 24, 120);
    HeldMeasure held;
};

TEST_F(MeterThread, ANewViewDropsTheMeasurementUnderWayAndNeverWaitsForIt)
{
    MisalignmentMeter meter;
    meter.setSettleInterval(10);
    meter.setMeasure(held.function());
    Heard heard(meter);

    EXPECT_TRUE(meter.viewDrawn(view(1)));
    ASSERT_TRUE(held.waitForStart(1));
    // The thread is stuck in view 1's measurement; a new view returns at once.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(meter.viewDrawn(view(2)));
    EXPECT_LT(clock.elapsed(), 1000);
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(heard.measured.size(), std::size_t(1), 10000);
    QTest::qWait(50);
    ASSERT_EQ(heard.measured.size(), 1u) << "view 1's figure is dropped";
    const auto result = heard.measured.at(0);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->shiftX, 2);
    EXPECT_FALSE(meter.busy());
}

TEST_F(MeterThread, TheSameViewAgainMeasuresNothingNew)
{
    MisalignmentMeter meter;
    meter.setSettleInterval(10);
    held.release();
    meter.setMeasure(held.function());
    Heard heard(meter);
    EXPECT_TRUE(meter.viewDrawn(view(3)));
    QTRY_COMPARE_WITH_TIMEOUT(heard.measured.size(), std::size_t(1), 10000);
    ASSERT_EQ(heard.measured.size(), 1u);
    // A blink or another transparency draws the same view.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(meter.viewDrawn(view(3)));
    QTest::qWait(100);
    EXPECT_EQ(heard.measured.size(), 1u);
    EXPECT_FALSE(meter.busy());
}

TEST_F(MeterThread, AFineAlignmentOvertakenByANewViewIsReportedAsDropped)
{
    MisalignmentMeter meter;
    meter.setSettleInterval(10);
    meter.setMeasure(held.function());
    Heard heard(meter);
    meter.refine(view(4), ControlPoints::mainWindowRules());
    ASSERT_TRUE(held.waitForStart(1));
    meter.viewDrawn(view(5));
    ASSERT_EQ(heard.refined.size(), 1u);
    EXPECT_TRUE(heard.refined.at(0).isCancelled());
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(heard.measured.size(), std::size_t(1), 10000);
    QTest::qWait(50);
    EXPECT_EQ(heard.refined.size(), 1u) << "the overtaken fine alignment reports nothing more";
}

TEST_F(MeterThread, AFineAlignmentAskedForAgainReportsEachOnceAndTheLatestWithItsResult)
{
    MisalignmentMeter meter;
    meter.setMeasure(held.function());
    Heard heard(meter);
    meter.refine(view(4), ControlPoints::mainWindowRules());
    ASSERT_TRUE(held.waitForStart(1));
    meter.refine(view(9), ControlPoints::mainWindowRules()); // Ctrl+E again
    ASSERT_EQ(heard.refined.size(), 1u);
    EXPECT_TRUE(heard.refined.at(0).isCancelled());
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(heard.refined.size(), std::size_t(2), 10000);
    QTest::qWait(50);
    ASSERT_EQ(heard.refined.size(), 2u);
    EXPECT_EQ(heard.refinedFrom, (std::vector<int>{4, 9}));
    ASSERT_TRUE(heard.refined.at(1).ok());
    EXPECT_EQ(heard.refined.at(1).result()->values.xMove, 9);
    EXPECT_FALSE(meter.busy());
    // Nothing left to drop: a new view reports no fine alignment.
    meter.viewDrawn(view(10));
    EXPECT_EQ(heard.refined.size(), 2u);
}

TEST_F(MeterThread, ForgettingThePicturesWaitsForTheThreadToLetGo)
{
    MisalignmentMeter meter;
    meter.setSettleInterval(10);
    meter.setMeasure(held.function());
    Heard heard(meter);
    meter.viewDrawn(view(6));
    ASSERT_TRUE(held.waitForStart(1));
    meter.forgetPictures();
    EXPECT_FALSE(meter.busy());
    // The thread no longer reads them: replacing them is safe.
    picture1 = Picture::blank(32, 32, 24, 10);
    picture2 = Picture::blank(32, 32, 24, 20);
    held.release();
    meter.viewDrawn(view(7));
    QTRY_COMPARE_WITH_TIMEOUT(heard.measured.size(), std::size_t(1), 10000);
    ASSERT_EQ(heard.measured.size(), 1u);
    EXPECT_EQ(heard.measured.at(0)->shiftX, 7);
}

TEST_F(MeterThread, GoingAwayInTheMiddleOfAMeasurementCancelsIt)
{
    auto meter = std::make_unique<MisalignmentMeter>();
    meter->setSettleInterval(10);
    meter->setMeasure(held.function());
    meter->viewDrawn(view(8));
    ASSERT_TRUE(held.waitForStart(1));
    meter.reset(); // would hang if the held measurement were not cancelled
    SUCCEED();
}

TEST_F(MeterThread, WithoutBothPicturesThereIsNothingToMeasure)
{
    MisalignmentMeter meter;
    Heard heard(meter);
    picture2 = Picture();
    EXPECT_FALSE(meter.viewDrawn(view(1)));
    ASSERT_EQ(heard.measured.size(), 1u);
    EXPECT_EQ(heard.measured.at(0).error(), QStringLiteral("Versatz nicht messbar"));
    EXPECT_FALSE(meter.busy());
}

// The real measurement on the thread, on pictures too flat to measure.
TEST_F(MeterThread, FlatPicturesAreReportedAsNotMeasurable)
{
    MisalignmentMeter meter;
    meter.setSettleInterval(10);
    Heard heard(meter);
    meter.viewDrawn(view(0));
    QTRY_COMPARE_WITH_TIMEOUT(heard.measured.size(), std::size_t(1), 10000);
    ASSERT_EQ(heard.measured.size(), 1u);
    const auto result = heard.measured.at(0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), Reasons::tooLittleStructure());
    EXPECT_EQ(Misalignment::shortText(result), QStringLiteral("Versatz nicht messbar"));
}

} // namespace
