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
    bool fpsGiven = false;
    bool quiet = false;             // no progress line
    int msaa = -1;                  // samples a pixel (--msaa); negative: the default of the run
    std::string preset;             // the H.264 encoder's speed preset (--preset); empty: its default
    int crf = -1;                   // the encoder's constant quality (--crf); negative: its default
    bool explore = false;           // the Demo's debug keys and mouse
    bool help = false;
    bool version = false;
};

// The samples a pixel --msaa accepts, and the default of a live show and of a recording.
constexpr int kMaxMsaa = 8, kLiveMsaa = 0, kRecordMsaa = 4;

// Parses argv; on a bad argument writes a message to error and returns false.
// A recording without --mode is made at 640x480. Each option is one row of the table
// in command_line.cpp: its name, its value, its usage text and what it sets.
bool parseCommandLine(int argc, char** argv, CommandLine& out, std::string& error);
// parseCommandLine as the program meets it: --help and --version answered on stdout,
// a usage error said in one line on stderr with "Try 'PROGRAM --help'". Returns the
// exit status (0 after --help or --version, 2 after a usage error), or -1 to go on.
int readCommandLine(int argc, char** argv, CommandLine& options, const char* program = "kelvane");
// "PROGRAM: message" and "Try 'PROGRAM --help' for more information." on stderr;
// returns 2, the exit status of bad usage.
int usageError(const char* program, const std::string& message);
// "Usage: kelvane [options]" and a line or more per option.
const char* usageText();
// The same under another program's name.
std::string usageFor(const char* program);
// "PROGRAM VERSION": the name and the project's version.
std::string versionText(const char* program = "kelvane");
