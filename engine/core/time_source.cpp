#include "engine/core/time_source.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<double> gFixedStep{0.0};
}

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
