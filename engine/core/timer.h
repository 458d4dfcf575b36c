// Timer: a lap timer over the process-wide TimeSource.
//
// elapsed() returns the seconds since the previous elapsed() or reset() and starts
// the next lap, so summing laps loses nothing. Call reset() before the first lap.
#pragma once

#include <cstdint>

class Timer {
public:
    Timer();
    virtual ~Timer() = default;

    void reset();
    double elapsed();       // seconds

private:
    int64_t frequency_ = 0;     // ticks per second
    int64_t reference_ = 0;     // counter at the last reset or lap
};
