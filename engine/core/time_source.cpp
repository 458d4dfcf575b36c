#include "engine/core/time_source.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

namespace {

std::atomic<double> gFixedStep{0.0};

// The show clock: showBase ticks at the wall reading wallBase, counting on at rate.
struct ShowClock {
    std::mutex mutex;
    double rate = 1.0;
    int64_t showBase = 0;
    int64_t wallBase = 0;
    bool changed = false;           // until the first rate change the show clock is the wall clock

    int64_t at(int64_t wall) const
    {
        if (!changed)
            return wall;
        return showBase + static_cast<int64_t>(std::llround(static_cast<double>(wall - wallBase) * rate));
    }
};

ShowClock& showClock()
{
    static ShowClock clock;
    return clock;
}

}  // namespace

// The real counter is the monotonic clock in nanoseconds: it never steps back when
// the wall clock is set, which a frame time must not do.
int64_t TimeSource::counter()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

int64_t TimeSource::frequency()
{
    return 1000000000;
}

void TimeSource::setFixedStep(double seconds)
{
    gFixedStep.store(seconds > 0.0 ? seconds : 0.0);
}

double TimeSource::fixedStep()
{
    return gFixedStep.load();
}

void TimeSource::setShowRate(double rate)
{
    if (!(rate > 0.0))
        rate = 0.0;
    ShowClock& clock = showClock();
    std::lock_guard<std::mutex> lock(clock.mutex);
    const int64_t wall = counter();
    clock.showBase = clock.at(wall);
    clock.wallBase = wall;
    clock.rate = rate;
    clock.changed = true;
}

double TimeSource::showRate()
{
    ShowClock& clock = showClock();
    std::lock_guard<std::mutex> lock(clock.mutex);
    return clock.rate;
}

int64_t TimeSource::showCounter()
{
    ShowClock& clock = showClock();
    std::lock_guard<std::mutex> lock(clock.mutex);
    return clock.at(counter());
}
