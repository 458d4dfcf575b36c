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

struct CommandLine {
    int width = 0, height = 0;      // 0: ask with the setup dialog
    bool windowed = false;
    std::string dataDir;            // empty: the archive in the executable
    double frameStep = 0.0;         // seconds; 0: real time
    std::vector<Shot> shots;
    float quitAt = -1.0f;           // demo seconds; negative: never
    bool explore = false;           // the Demo's debug keys and mouse
    bool help = false;
};

// Parses argv; on a bad argument writes a message to error and returns false.
bool parseCommandLine(int argc, char** argv, CommandLine& out, std::string& error);
const char* usageText();
