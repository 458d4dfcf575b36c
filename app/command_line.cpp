/*
 * Turns argv into a CommandLine, or into one message for the user. parseCommandLine walks the
 * options with getopt_long and hands each text value to a small strict parser, which refuses
 * trailing characters and values out of range. Rules that tie two options together wait until the
 * walk is over, because options can come in any order. The first problem ends the parse with
 * false, so out may then be partly filled and only error is meant to be read.
 */
#include "app/command_line.h"

#include "engine/platform/video_encoder.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Seconds as the demo keeps them: a float. The value must survive the conversion:
// finite (not "inf", not 1e39) and, unless zero is allowed, above zero (1e-300 would
// become a zero step and the demo would never advance).
bool parseSeconds(const char* text, bool zeroAllowed, float& seconds)
{
    if (!text || !*text)
        return false;
    // strtod stops at the first character it can't use, so end must have reached the terminator:
    // "2.5s" leaves end at 's' and is refused. errno is cleared first because strtod sets it on
    // overflow but doesn't reset it on success.
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(value))
        return false;
    seconds = static_cast<float>(value);
    // Tested after the narrowing, since that can change the answer: 1e39 is finite as a double but
    // infinite as a float, and 1e-300 becomes 0, which passes only with zeroAllowed.
    return std::isfinite(seconds) && (seconds > 0.0f || (zeroAllowed && seconds == 0.0f));
}

// A whole number in [low, high], nothing else in the text.
bool parseWhole(const char* text, long low, long high, long& value)
{
    // strtol itself would skip a leading space and take a sign, so these are refused before it
    // runs: "+30" is no frame rate here.
    if (!text || !*text || *text == '+' || *text == '-' || *text == ' ')
        return false;
    char* end = nullptr;
    errno = 0;
    // value is written even when the result is false, so callers use it only after a true return.
    value = std::strtol(text, &end, 10);
    return errno == 0 && end && *end == '\0' && value >= low && value <= high;
}

// "WxH" within the sizes a window or a recording can have.
bool parseMode(const char* text, int& width, int& height, std::string& error)
{
    // Splits at the first 'x': "1280x720" gives 1280 and 720, while "1280x720x2" fails because
    // "720x2" isn't a whole number.
    const char* x = std::strchr(text, 'x');
    long w = 0, h = 0;
    // The null test must come first, as the length x - text has no meaning without an 'x'. The
    // wide limit of 100000 lets a well-formed but unusable size such as 5000x5000 through to the
    // range message below, which is more helpful than "unknown mode".
    if (!x || !parseWhole(std::string(text, static_cast<size_t>(x - text)).c_str(), 1, 100000, w) ||
        !parseWhole(x + 1, 1, 100000, h)) {
        error = std::string("unknown mode '") + text + "' (WIDTHxHEIGHT, for example 1280x720)";
        return false;
    }
    if (w < kMinModeWidth || h < kMinModeHeight || w > kMaxModeWidth || h > kMaxModeHeight) {
        error = std::string("mode ") + text + " is out of range: from " + std::to_string(kMinModeWidth) + "x" +
                std::to_string(kMinModeHeight) + " up to " + std::to_string(kMaxModeWidth) + "x" +
                std::to_string(kMaxModeHeight);
        return false;
    }
    // Written only once both numbers have passed, so a refused mode leaves width and height
    // untouched.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

// The sizes and the default rate are spelled out by hand in this text: a change to the limits in
// the header, or to the option table in parseCommandLine, has to be repeated here.
const char* usageText()
{
    return "Usage: kelvane [options]\n"
           "  --mode WxH          the picture's size, 320x240 up to 3840x2160 (the setup dialog\n"
           "                      offers 640x480 and 800x600); skips the dialog\n"
           "  --windowed          a window instead of full screen\n"
           "  --data DIR          read the data files from DIR instead of the archive\n"
           "  --frame-step S      fixed time step: every frame lasts S seconds\n"
           "  --shot T=FILE.png   save the first frame presented at demo time >= T (repeatable)\n"
           "  --quit-at T         end normally at the first frame at demo time >= T\n"
           "  --start-at T        begin the show at demo time T (seconds)\n"
           "  --record FILE       render the show headless into a video with its music:\n"
           "                      .mp4 or .mov (H.264 + AAC), .mkv (H.264 + Opus), .webm (VP9 + Opus)\n"
           "  --fps N             frames a second of the recording (default 30); each frame is\n"
           "                      exactly 1/N s of the show\n"
           "  --quiet             no progress line while recording\n"
           "  --explore           debug keys and mouse: fly the camera, freeze the scene,\n"
           "                      toggle the drawing aids (the README lists the keys)\n"
           "  -h, --help          this text\n";
}

bool parseCommandLine(int argc, char** argv, CommandLine& out, std::string& error)
{
    // Values from 1000 up can't collide with the characters getopt_long also returns: 'h', ':' and
    // '?'.
    enum { kMode = 1000, kWindowed, kData, kFrameStep, kShot, kQuitAt, kStartAt, kRecord, kFps, kQuiet, kExplore };
    static const option options[] = {
        {"mode", required_argument, nullptr, kMode},
        {"windowed", no_argument, nullptr, kWindowed},
        {"data", required_argument, nullptr, kData},
        {"frame-step", required_argument, nullptr, kFrameStep},
        {"shot", required_argument, nullptr, kShot},
        {"quit-at", required_argument, nullptr, kQuitAt},
        {"start-at", required_argument, nullptr, kStartAt},
        {"record", required_argument, nullptr, kRecord},
        {"fps", required_argument, nullptr, kFps},
        {"quiet", no_argument, nullptr, kQuiet},
        {"explore", no_argument, nullptr, kExplore},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // Starts from the defaults, so nothing from an earlier parse into the same object remains, its
    // list of shots included.
    out = CommandLine();
    bool fpsGiven = false;
    // getopt keeps its position in globals; resetting optind lets the function run more than once
    // in a process. With opterr at 0 getopt prints nothing itself, and the messages go through
    // error instead.
    optind = 1;
    opterr = 0;
    for (;;) {
        // The leading ':' in the short options makes a missing value come back as ':' instead of
        // '?', which is what separates "needs a value" from "unknown option" below.
        const int c = getopt_long(argc, argv, ":h", options, nullptr);
        if (c == -1)
            break;
        // Declared ahead of the switch because C++ doesn't let a case label jump over an
        // initialised variable; cases with locals of their own need braces for the same reason.
        float seconds = 0.0f;
        switch (c) {
        case kMode:
            if (!parseMode(optarg, out.width, out.height, error))
                return false;
            break;
        case kWindowed:
            out.windowed = true;
            break;
        case kData:
            out.dataDir = optarg;
            break;
        case kFrameStep:
            // Zero is refused because frameStep 0 already means real time. The upper limit itself
            // is accepted: 10 passes, 10.5 doesn't.
            if (!parseSeconds(optarg, false, seconds) || seconds > kMaxFrameStep) {
                error = std::string("bad frame step '") + optarg + "' (seconds, above 0)";
                return false;
            }
            out.frameStep = seconds;
            break;
        case kShot: {
            // Only the first '=' separates, so the file name may contain more: "12.5=a=b.png"
            // saves to a=b.png at 12.5 s. "5=" fails for want of a name and "=a.png" for want of a
            // time.
            const char* equals = std::strchr(optarg, '=');
            Shot shot;
            if (!equals || !equals[1] ||
                !parseSeconds(std::string(optarg, static_cast<size_t>(equals - optarg)).c_str(), true, seconds)) {
                error = std::string("bad shot '") + optarg + "' (T=FILE.png)";
                return false;
            }
            shot.time = seconds;
            shot.file = equals + 1;
            // Shots add up, while a repeated option with a single value, such as --mode, keeps the
            // last one given.
            out.shots.push_back(shot);
            break;
        }
        case kQuitAt:
            // Zero is allowed: the run ends after its first frame.
            if (!parseSeconds(optarg, true, seconds)) {
                error = std::string("bad quit time '") + optarg + "'";
                return false;
            }
            out.quitAt = seconds;
            break;
        case kStartAt:
            if (!parseSeconds(optarg, true, seconds)) {
                error = std::string("bad start time '") + optarg + "' (demo seconds, 0 or more)";
                return false;
            }
            out.startAt = seconds;
            break;
        case kRecord:
            // The name is checked during the parse, so an unusable extension is reported before
            // main starts loading the show.
            if (!VideoEncoder::containerFor(optarg)) {
                error = std::string("unknown kind of video file '") + optarg + "' (the name must end in " +
                        VideoEncoder::knownExtensions() + ")";
                return false;
            }
            out.record = optarg;
            break;
        case kFps: {
            long fps = 0;
            if (!parseWhole(optarg, kMinFps, kMaxFps, fps)) {
                error = std::string("bad frame rate '") + optarg + "' (whole frames a second, " +
                        std::to_string(kMinFps) + " to " + std::to_string(kMaxFps) + ")";
                return false;
            }
            out.fps = static_cast<int>(fps);
            // fps holds its default when the option is absent, so its value can't show whether
            // --fps was given; the check after the loop needs this flag.
            fpsGiven = true;
            break;
        }
        case kQuiet:
            out.quiet = true;
            break;
        case kExplore:
            out.explore = true;
            break;
        case 'h':
            // The parse goes on after -h, so a bad argument elsewhere on the line still wins over
            // the help text.
            out.help = true;
            break;
        case ':':
            error = std::string("option ") + argv[optind - 1] + " needs a value";
            return false;
        default:
            error = std::string("unknown option ") + argv[optind - 1];
            return false;
        }
    }
    // getopt_long stops at the first argument that belongs to no option, having moved such
    // arguments behind the options where the platform's getopt does so.
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
    }
    if (fpsGiven && out.record.empty()) {
        error = "--fps is the frame rate of a recording: give --record FILE too";
        return false;
    }
    if (!out.record.empty()) {
        // main sets frameStep to 1/fps for a recording, 1/30 s by default, so a step given by the
        // user would be overwritten without a word.
        if (out.frameStep > 0.0) {
            error = "a recording steps 1/fps seconds a frame: leave --frame-step out (or use --fps)";
            return false;
        }
        // A width of 0 would make main open the setup dialog, which a headless recording can't
        // use.
        if (out.width == 0) {
            out.width = 640;
            out.height = 480;
        }
        // The range check in parseMode lets odd sizes through, since a window can have them:
        // 641x480 plays but isn't recorded.
        if (out.width % 2 || out.height % 2) {
            error = "a recording needs an even width and height (its colours are stored at half size), not " +
                    std::to_string(out.width) + "x" + std::to_string(out.height);
            return false;
        }
    }
    return true;
}
