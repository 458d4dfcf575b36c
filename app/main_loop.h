// The program's one loop: load, start, frames; errors end it with an "Error" box.
#pragma once

#include <functional>

class Application;

// The loop's three stages, in the order it passes through them.
enum class LoopStage {
    kLoading,       // loadStep(0), loadStep(1), ... until one returns true
    kStarting,      // start(), once
    kFrames,        // frame(), every pass from then on
};

// The run's settings: what the command line and the tests choose about the loop.
struct LoopOptions {
    // Demo seconds (--quit-at): the loop ends normally at the end of the first pass,
    // from start() on, whose clock has reached it. Negative: never.
    float quitAt = -1.0f;
    // Demo seconds (--start-at): the application is sought there right after start().
    float startAt = 0.0f;
    // Called after each frame(), before the frame is presented (a recording arms its
    // capture here).
    std::function<void(Application&)> onFrame;
    // Called after each frame; returning true ends the loop normally.
    std::function<bool(Application&)> quitNow;
    // Pumps window messages once per pass (tests may replace it).
    std::function<void()> pumpMessages;
    // Shows an error text to the user (tests may replace it).
    std::function<void(const char* text)> showError;
    bool sleep = true;                  // Sleep(1) at the end of each pass
};

// Runs the loop on an application already constructed. Returns 0 after a normal
// end and -1 when the application reported an error (it has then been stopped and
// unloaded, but not deleted).
int runMainLoop(Application& app, const LoopOptions& options);
