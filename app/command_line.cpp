#include "app/command_line.h"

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
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(value))
        return false;
    seconds = static_cast<float>(value);
    return std::isfinite(seconds) && (seconds > 0.0f || (zeroAllowed && seconds == 0.0f));
}

}  // namespace

const char* usageText()
{
    return "Usage: kelvane [options]\n"
           "  --mode WxH          640x480 or 800x600; skips the setup dialog\n"
           "  --windowed          a window instead of full screen\n"
           "  --data DIR          read the data files from DIR instead of the archive\n"
           "  --frame-step S      fixed time step: every frame lasts S seconds\n"
           "  --shot T=FILE.png   save the first frame presented at demo time >= T (repeatable)\n"
           "  --quit-at T         end normally at the first frame at demo time >= T\n"
           "  --explore           debug keys and mouse: fly the camera, freeze the scene,\n"
           "                      toggle the drawing aids (the README lists the keys)\n"
           "  -h, --help          this text\n";
}

bool parseCommandLine(int argc, char** argv, CommandLine& out, std::string& error)
{
    enum { kMode = 1000, kWindowed, kData, kFrameStep, kShot, kQuitAt, kExplore };
    static const option options[] = {
        {"mode", required_argument, nullptr, kMode},
        {"windowed", no_argument, nullptr, kWindowed},
        {"data", required_argument, nullptr, kData},
        {"frame-step", required_argument, nullptr, kFrameStep},
        {"shot", required_argument, nullptr, kShot},
        {"quit-at", required_argument, nullptr, kQuitAt},
        {"explore", no_argument, nullptr, kExplore},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    out = CommandLine();
    optind = 1;
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":h", options, nullptr);
        if (c == -1)
            break;
        float seconds = 0.0f;
        switch (c) {
        case kMode:
            if (std::strcmp(optarg, "640x480") == 0) {
                out.width = 640;
                out.height = 480;
            } else if (std::strcmp(optarg, "800x600") == 0) {
                out.width = 800;
                out.height = 600;
            } else {
                error = std::string("unknown mode '") + optarg + "' (640x480 or 800x600)";
                return false;
            }
            break;
        case kWindowed:
            out.windowed = true;
            break;
        case kData:
            out.dataDir = optarg;
            break;
        case kFrameStep:
            if (!parseSeconds(optarg, false, seconds) || seconds > kMaxFrameStep) {
                error = std::string("bad frame step '") + optarg + "' (seconds, above 0)";
                return false;
            }
            out.frameStep = seconds;
            break;
        case kShot: {
            const char* equals = std::strchr(optarg, '=');
            Shot shot;
            if (!equals || !equals[1] ||
                !parseSeconds(std::string(optarg, static_cast<size_t>(equals - optarg)).c_str(), true, seconds)) {
                error = std::string("bad shot '") + optarg + "' (T=FILE.png)";
                return false;
            }
            shot.time = seconds;
            shot.file = equals + 1;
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
        case kExplore:
            out.explore = true;
            break;
        case 'h':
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
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
    }
    return true;
}
