// TimeSource: the one clock every Timer reads.
//
// Normally the monotonic clock (nanosecond ticks). Switched to a fixed step, every
// Timer lap measures exactly that step, so a run replays frame by frame the same way
// (tests, screenshots, video capture).
#pragma once

#include <cstdint>

class TimeSource {
public:
    static int64_t counter();               // ticks
    static int64_t frequency();             // ticks per second
    static void setFixedStep(double seconds);   // 0 or less: the real counter
    static double fixedStep();              // seconds; 0 when real
    static bool isFixed() { return fixedStep() > 0.0; }
};
