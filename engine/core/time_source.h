// TimeSource: the one clock every Timer reads.
//
// Normally the monotonic clock (nanosecond ticks). Switched to a fixed step, every
// Timer lap measures exactly that step, so a run replays frame by frame the same way
// (tests, screenshots, video capture).
//
// A clock moved ahead at once (a show started part way in) replays the frames it
// missed in laps of seekStep(): the fixed step, which gives exactly the state a run
// from the start reaches, or in real time a nominal frame of kNominalFrame seconds.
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
};
