// Timer: a lap timer over the process-wide TimeSource.
//
// elapsed() returns the seconds since the previous elapsed() or reset() and starts
// the next lap, so summing laps loses nothing. Call reset() before the first lap.
// A show timer (the default) reads the show clock, which a paused or slowed show
// holds or slows (TimeSource::setShowRate); a wall timer always reads real time.
#pragma once

#include <cstdint>

class Timer {
public:
    enum Clock { kShow, kWall };

    explicit Timer(Clock clock = kShow);
    virtual ~Timer() = default;

    void reset();
    double elapsed();       // seconds

private:
    int64_t reading() const;

    int64_t frequency_ = 0;     // ticks per second
    int64_t reference_ = 0;     // counter at the last reset or lap
    Clock clock_ = kShow;
};
