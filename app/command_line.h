// The demo's command line. With no arguments the program behaves as shipped: setup
// dialog, full screen, data from the archive appended to the executable.
#pragma once

#include <string>
#include <vector>

struct Shot {
    float time = 0.0f;      // demo seconds
    std::string file;       // PNG path
    bool taken = false;
};

// The longest fixed frame step accepted, seconds.
constexpr float kMaxFrameStep = 10.0f;
// The sizes --mode accepts, pixels.
constexpr int kMinModeWidth = 320, kMinModeHeight = 240;
constexpr int kMaxModeWidth = 3840, kMaxModeHeight = 2160;
// The frame rates --fps accepts, and the rate of a recording without it.
constexpr int kMinFps = 1, kMaxFps = 240, kDefaultFps = 30;

struct CommandLine {
    int width = 0, height = 0;      // 0: ask with the setup dialog
    bool windowed = false;
    std::string dataDir;            // empty: the archive in the executable
    double frameStep = 0.0;         // seconds; 0: real time
    std::vector<Shot> shots;
    float quitAt = -1.0f;           // demo seconds; negative: never
    float startAt = 0.0f;           // demo seconds the show begins at
    std::string record;             // the video file to record; empty: play
    int fps = kDefaultFps;          // pictures a second of a recording
    bool quiet = false;             // no progress line
    bool explore = false;           // the Demo's debug keys and mouse
    bool help = false;
};

// Parses argv; on a bad argument writes a message to error and returns false.
// A recording without --mode is made at 640x480.
bool parseCommandLine(int argc, char** argv, CommandLine& out, std::string& error);
const char* usageText();
