// TimeSource: the one clock every Timer reads.
//
// Normally the monotonic clock (nanosecond ticks). Switched to a fixed step, every
// Timer lap measures exactly that step, so a run replays frame by frame the same way
// (tests, screenshots, video capture).
//
// A clock moved ahead at once (a show started part way in) replays the frames it
// missed in laps of seekStep(): the fixed step, which gives exactly the state a run
// from the start reaches, or in real time a nominal frame of kNominalFrame seconds.
//
// The show's timers (Timer::kShow, the default) run at the show rate: 1 unless set,
// 0 holds every one of them still (a paused show), 0.5 runs them at half speed. With
// a fixed step a show lap measures the step times the rate. Timers of the tools
// around the show (Timer::kWall: the console's slide, the frame-rate display) always
// run at 1.
#pragma once

#include <cstdint>

class TimeSource {
public:
    static int64_t counter();               // ticks
    static int64_t frequency();             // ticks per second
    static void setFixedStep(double seconds);   // 0 or less: the real counter
    static double fixedStep();              // seconds; 0 when real
    static bool isFixed() { return fixedStep() > 0.0; }
    static constexpr double kNominalFrame = 1.0 / 60.0;    // seconds
    static double seekStep() { return isFixed() ? fixedStep() : kNominalFrame; }

    // The show clock: it advances by the real (or fixed) time times the rate, so that
    // a change of rate never moves what it has counted so far.
    static void setShowRate(double rate);   // negative and NaN count as 0
    static double showRate();
    static int64_t showCounter();           // ticks of show time
};
