#include "engine/core/timer.h"

#include "engine/core/time_source.h"

Timer::Timer() : frequency_(TimeSource::frequency())
{
}

void Timer::reset()
{
    reference_ = TimeSource::counter();
}

double Timer::elapsed()
{
    const int64_t reading = TimeSource::counter();
    const int64_t delta = reading - reference_;
    reference_ = reading;
    const double step = TimeSource::fixedStep();
    if (step > 0.0)
        return step;
    if (frequency_ <= 0)
        return 0.0;
    return static_cast<double>(delta) / static_cast<double>(frequency_);
}
