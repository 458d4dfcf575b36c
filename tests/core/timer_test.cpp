/*
 * Checks that each elapsed() reading starts a new interval, first against real sleeps, then with a
 * fixed step set in TimeSource.
 */
#include "engine/core/time_source.h"
#include "engine/core/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The step is static state shared by the timers, so the destructor sets it to 0 to keep it out of
// later tests.
struct FixedStep {
    explicit FixedStep(double s) { TimeSource::setFixedStep(s); }
    ~FixedStep() { TimeSource::setFixedStep(0); }
};

}  // namespace

TEST(Timer, LapsMeasureOnlyTheirOwnInterval)
{
    Timer timer;
    // Read once, after the loop, so it spans all five sleeps: at least 5 * 4 ms = 0.02 s.
    Timer total;
    timer.reset();
    total.reset();
    EXPECT_LT(timer.elapsed(), 0.05);        // right after reset: close to 0

    double sum = 0;
    for (int i = 0; i < 5; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        const double lap = timer.elapsed();
        EXPECT_GE(lap, 0.003);
        sum += lap;
    }
    // No reading is lost between laps: the laps add up to the whole interval.
    const double whole = total.elapsed();
    EXPECT_NEAR(sum, whole, 0.002);
    EXPECT_GE(whole, 0.02);
}

TEST(Timer, FixedStepMakesEveryLapExact)
{
    FixedStep step(0.02);
    Timer a, b;
    a.reset();
    b.reset();
    for (int i = 0; i < 3; i++) {
        // Reading one timer does not use up the other's step.
        EXPECT_EQ(a.elapsed(), 0.02);
        EXPECT_EQ(b.elapsed(), 0.02);
    }
    TimeSource::setFixedStep(-1);
    EXPECT_FALSE(TimeSource::isFixed());
}
