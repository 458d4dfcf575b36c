#include "engine/core/timer.h"

#include "engine/core/time_source.h"

Timer::Timer(Clock clock) : frequency_(TimeSource::frequency()), clock_(clock)
{
}

int64_t Timer::reading() const
{
    return clock_ == kShow ? TimeSource::showCounter() : TimeSource::counter();
}

void Timer::reset()
{
    reference_ = reading();
}

double Timer::elapsed()
{
    const int64_t now = reading();
    const int64_t delta = now - reference_;
    reference_ = now;
    const double step = TimeSource::fixedStep();
    if (step > 0.0)
        return clock_ == kShow ? step * TimeSource::showRate() : step;
    if (frequency_ <= 0)
        return 0.0;
    return static_cast<double>(delta) / static_cast<double>(frequency_);
}
