/*
 * Turns argv into a checked CommandLine or one error text, and produces the usage and version
 * texts. The table kOptions drives it: getopt_long's table, the short-name string and the usage
 * text are all built from its rows, and the row that getopt_long reports applies its own value.
 * Each value is checked as it is met, while rules between options wait until the whole line is
 * read, because options may come in any order. Parsing uses getopt's global state, so two parses
 * must not run at the same time. readCommandLine sits on top, prints what is needed and turns the
 * outcome into an exit status.
 */
#include "app/command_line.h"

#include "engine/platform/video_encoder.h"
#include "kelvane_version.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// [SECTION] Values

// Seconds as the demo keeps them: a float. The value must survive the conversion:
// finite (not "inf", not 1e39) and, unless zero is allowed, above zero (1e-300 would
// become a zero step and the demo would never advance).
bool parseSeconds(const char* text, bool zeroAllowed, float& seconds)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    // strtod stops at the first character it cannot use, so "2.5s" leaves end on the 's' and is
    // refused below. errno is cleared first because strtod sets it on a range error but does not
    // reset it on success.
    const double value = std::strtod(text, &end);
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(value))
        return false;
    seconds = static_cast<float>(value);
    return std::isfinite(seconds) && (seconds > 0.0f || (zeroAllowed && seconds == 0.0f));
}

// A whole number in [low, high], nothing else in the text.
bool parseWhole(const char* text, long low, long high, long& value)
{
    // strtol would itself take "+30", "-5" or " 30", so a sign or a leading space is turned away
    // before it runs.
    if (!text || !*text || *text == '+' || *text == '-' || *text == ' ')
        return false;
    char* end = nullptr;
    errno = 0;
    // The result is stored before it is checked, so value means something only when the function
    // returns true. A number too big for long sets errno and is refused even though strtol returns
    // a clamped value.
    value = std::strtol(text, &end, 10);
    return errno == 0 && end && *end == '\0' && value >= low && value <= high;
}

// "WxH" within the sizes a window or a recording can have.
bool parseMode(const char* text, int& width, int& height, std::string& error)
{
    const char* x = std::strchr(text, 'x');
    long w = 0, h = 0;
    // The text splits at the first 'x': "1280x720" gives "1280" and "720", while "640x480x2" fails
    // on "480x2". The bound of 100000 is wider than the real limits on purpose of the messages:
    // 5000x5000 reads as a mode here and gets the range message below, not the one about the
    // format.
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
    // width and height are written only once both numbers have passed, so a refused mode leaves
    // them as they were.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// --msaa, --preset and --crf, read into `out`.
bool parsePictureOption(const std::string& name, const char* text, CommandLine& out, std::string& error)
{
    long value = 0;
    if (name == "msaa") {
        // value & (value - 1) is zero for 0 and for powers of two: 4 & 3 is 0, but 6 & 5 is 4 and
        // is refused. That test lets 1 through as well, so 1 is excluded by name.
        if (!parseWhole(text, 0, kMaxMsaa, value) || (value & (value - 1)) != 0 || value == 1) {
            error = std::string("bad --msaa '") + text + "' (samples a pixel: 0, 2, 4 or 8)";
            return false;
        }
        out.msaa = static_cast<int>(value);
    } else if (name == "preset") {
        if (!VideoEncoder::isPreset(text)) {
            error = std::string("unknown --preset '") + text + "' (" + VideoEncoder::presetNames() + ")";
            return false;
        }
        out.preset = text;
    } else {
        // Only the encoder's overall upper bound is applied here. Whether the number suits the
        // chosen video file is left to checkPictureOptions, as --record may still follow on the
        // command line.
        if (!parseWhole(text, 0, VideoEncoder::kMaxQuality, value)) {
            error = std::string("bad --crf '") + text + "' (a whole number, 0 to " +
                    std::to_string(VideoEncoder::kMaxQuality) + ")";
            return false;
        }
        out.crf = static_cast<int>(value);
    }
    return true;
}

// What --preset and --crf need: a recording, and an encoder that takes them.
bool checkPictureOptions(const CommandLine& out, std::string& error)
{
    // An empty preset and a negative crf mean "not given". If both were given without --record,
    // the message names --preset.
    if ((!out.preset.empty() || out.crf >= 0) && out.record.empty()) {
        error = std::string(out.preset.empty() ? "--crf" : "--preset") + " is about the video: give --record FILE too";
        return false;
    }
    if (out.record.empty())
        return true;
    return VideoEncoder::checkQuality(out.record, out.preset, out.crf, error);
}

// [SECTION] The options, one row each

// What an option does with its value (null for a flag); false refuses it with error.
using ApplyOption = bool (*)(const char* value, CommandLine& out, std::string& error);

// One option. The value field does two jobs: it is printed in the usage text, and its being
// non-null tells getopt_long that an argument is required, so apply gets a null value only for
// flags.
struct OptionRow {
    const char* name;           // the long name, without the dashes
    const char* value;          // the value in the usage text; null: a flag
    const char* help;           // the usage text; a line feed starts a further line
    ApplyOption apply;
    char shortName = 0;         // a one-letter alias, or 0
};

// Row order is the order of the usage text, and a row's index is what getopt_long's answer is
// decoded from. A new option needs just a new row, since the count and the other tables follow
// from this one. The lambdas must stay without captures to convert to the plain function pointer
// ApplyOption.
const OptionRow kOptions[] = {
    {"mode", "WxH",
     "the picture's size, 320x240 up to 3840x2160 (the setup dialog\n"
     "offers 640x480 and 800x600); skips the dialog",
     [](const char* v, CommandLine& o, std::string& e) { return parseMode(v, o.width, o.height, e); }},
    {"windowed", nullptr, "a window instead of full screen",
     [](const char*, CommandLine& o, std::string&) { return o.windowed = true; }},
    {"data", "DIR", "read the data files from DIR instead of the archive",
     [](const char* v, CommandLine& o, std::string&) {
         o.dataDir = v;
         return true;
     }},
    {"frame-step", "S", "fixed time step: every frame lasts S seconds",
     [](const char* v, CommandLine& o, std::string& e) {
         float seconds = 0.0f;
         // Zero is refused because a frameStep of 0 stands for real time in CommandLine.
         if (!parseSeconds(v, false, seconds) || seconds > kMaxFrameStep) {
             e = std::string("bad frame step '") + v + "' (seconds, above 0)";
             return false;
         }
         o.frameStep = seconds;
         return true;
     }},
    {"shot", "T=FILE.png", "save the first frame presented at demo time >= T (repeatable)",
     [](const char* v, CommandLine& o, std::string& e) {
         // The first '=' ends the time, so a file name may contain more of them: "2.5=a=b.png" is
         // time 2.5 and file "a=b.png".
         const char* equals = std::strchr(v, '=');
         Shot shot;
         // The null test must come first, as the later tests read past equals and measure the
         // time's length from it. An empty file name ("2=") and an empty time ("=a.png") are both
         // refused.
         if (!equals || !equals[1] ||
             !parseSeconds(std::string(v, static_cast<size_t>(equals - v)).c_str(), true, shot.time)) {
             e = std::string("bad shot '") + v + "' (T=FILE.png)";
             return false;
         }
         shot.file = equals + 1;
         o.shots.push_back(shot);
         return true;
     }},
    {"quit-at", "T", "end normally at the first frame at demo time >= T (a recording\nends there too)",
     [](const char* v, CommandLine& o, std::string& e) {
         // Zero is allowed: the run ends after its first frame.
         if (!parseSeconds(v, true, o.quitAt)) {
             e = std::string("bad quit time '") + v + "' (demo seconds, 0 or more)";
             return false;
         }
         return true;
     }},
    {"start-at", "T", "begin the show at demo time T (seconds)",
     [](const char* v, CommandLine& o, std::string& e) {
         if (!parseSeconds(v, true, o.startAt)) {
             e = std::string("bad start time '") + v + "' (demo seconds, 0 or more)";
             return false;
         }
         return true;
     }},
    {"record", "FILE",
     "render the show headless into a video with its music:\n"
     ".mp4 or .mov (H.264 + AAC), .mkv (H.264 + Opus), .webm (VP9 + Opus)",
     [](const char* v, CommandLine& o, std::string& e) {
         if (!VideoEncoder::containerFor(v)) {
             e = std::string("unknown kind of video file '") + v + "' (the name must end in " +
                 VideoEncoder::knownExtensions() + ")";
             return false;
         }
         o.record = v;
         return true;
     }},
    {"fps", "N", "frames a second of the recording (default 30); each frame is\nexactly 1/N s of the show",
     [](const char* v, CommandLine& o, std::string& e) {
         long fps = 0;
         if (!parseWhole(v, kMinFps, kMaxFps, fps)) {
             e = std::string("bad frame rate '") + v + "' (whole frames a second, " + std::to_string(kMinFps) +
                 " to " + std::to_string(kMaxFps) + ")";
             return false;
         }
         o.fps = static_cast<int>(fps);
         // fps already holds a default, so "--fps 30" would look the same as no --fps. This flag
         // lets checkCombination tell them apart.
         o.fpsGiven = true;
         return true;
     }},
    {"quiet", nullptr, "no progress line while recording",
     [](const char*, CommandLine& o, std::string&) { return o.quiet = true; }},
    {"preset", "NAME",
     "H.264's speed against size: ultrafast, superfast, veryfast (default),\n"
     "faster, fast, medium, slow, slower, veryslow; a slower preset\n"
     "records more slowly into a smaller file of the same quality",
     [](const char* v, CommandLine& o, std::string& e) { return parsePictureOption("preset", v, o, e); }},
    {"crf", "N",
     "the video's constant quality: lower is better and larger\n"
     "(H.264 0-51, default 16; VP9 0-63, default 24)",
     [](const char* v, CommandLine& o, std::string& e) { return parsePictureOption("crf", v, o, e); }},
    {"msaa", "N",
     "samples a pixel, 0, 2, 4 or 8 (lowered to what the driver offers):\n"
     "smooth edges at a cost; default 0 live, 4 in a recording",
     [](const char* v, CommandLine& o, std::string& e) { return parsePictureOption("msaa", v, o, e); }},
    {"explore", nullptr,
     "the maker's loop: Space pause, Left/Right seek 5 s (Shift: 1 s),\n"
     "Up/Down camera cuts, Home start, [ ] speed, O timeline; console\n"
     "seek, pause, play, speed, cut, reload; --data files read again\n"
     "when they change; and the debug keys (docs/making-your-own-show.md)",
     [](const char*, CommandLine& o, std::string&) { return o.explore = true; }},
    {"version", nullptr, "the program's version",
     [](const char*, CommandLine& o, std::string&) { return o.version = true; }},
    {"help", nullptr, "this text", [](const char*, CommandLine& o, std::string&) { return o.help = true; }, 'h'},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
// getopt_long answers a row's index plus this; below it, a short name or an error.
constexpr int kFirstRow = 1000;

// [SECTION] Parsing

// getopt_long's table, built from the rows.
const option* longOptions()
{
    // Static, so the returned pointer outlives the call. The extra last row stays all zero, which
    // is how getopt_long finds the end of the table.
    static option table[kOptionCount + 1] = {};
    // With a null flag pointer getopt_long returns the row's last field, here kFirstRow plus the
    // index.
    for (int i = 0; i < kOptionCount; i++)
        table[i] = {kOptions[i].name, kOptions[i].value ? required_argument : no_argument, nullptr, kFirstRow + i};
    return table;
}

// ":h" and the like: the short names, errors reported as ':' for a missing value.
std::string shortOptions()
{
    std::string text = ":";
    for (const OptionRow& row : kOptions)
        if (row.shortName) {
            text += row.shortName;
            if (row.value)
                text += ':';
        }
    return text;
}

// Maps getopt_long's answer to its row: 1000 is the first row, 'h' is found by its short name, and
// the error answers ':' and '?' match no row and give null. kFirstRow lies above the character
// codes, so the two ranges cannot meet.
const OptionRow* rowFor(int c)
{
    if (c >= kFirstRow && c < kFirstRow + kOptionCount)
        return &kOptions[c - kFirstRow];
    for (const OptionRow& row : kOptions)
        if (row.shortName && c == row.shortName)
            return &row;
    return nullptr;
}

// Options that are each fine but not together, and what a recording implies.
bool checkCombination(CommandLine& out, std::string& error)
{
    // This and the --fps check come before the early return, because they also refuse options
    // given without a recording.
    if (!checkPictureOptions(out, error))
        return false;
    if (out.fpsGiven && out.record.empty()) {
        error = "--fps is the frame rate of a recording: give --record FILE too";
        return false;
    }
    if (out.record.empty())
        return true;
    // The recording's step is derived from fps later, in prepare(), which overwrites frameStep; a
    // value given here would be lost.
    if (out.frameStep > 0.0) {
        error = "a recording steps 1/fps seconds a frame: leave --frame-step out (or use --fps)";
        return false;
    }
    // Width 0 means no --mode. Filling in a size here also keeps a recording from opening the
    // setup dialog, which chooseMode shows for width 0.
    if (out.width == 0) {
        out.width = 640;
        out.height = 480;
    }
    if (out.width % 2 || out.height % 2) {
        error = "a recording needs an even width and height (its colours are stored at half size), not " +
                std::to_string(out.width) + "x" + std::to_string(out.height);
        return false;
    }
    return true;
}

// The rows' usage, the help column aligned; built once.
std::string buildUsage()
{
    constexpr size_t kHelpColumn = 22;
    std::string text = "Usage: kelvane [options]\n";
    for (const OptionRow& row : kOptions) {
        std::string lead = row.shortName ? std::string("  -") + row.shortName + ", --" : std::string("  --");
        lead += row.name;
        if (row.value)
            lead += std::string(" ") + row.value;
        // Pads to column 22, but keeps at least one space after a longer lead. "  --shot
        // T=FILE.png" has 19 characters and gets three spaces.
        lead.resize(std::max(lead.size() + 1, kHelpColumn), ' ');
        text += lead;
        for (const char* p = row.help; *p; p++) {
            text += *p;
            if (*p == '\n')
                text += std::string(kHelpColumn, ' ');
        }
        text += '\n';
    }
    return text;
}

}  // namespace

const char* usageText()
{
    // The static string is built on the first call and kept, so the returned pointer stays valid
    // for later callers.
    static const std::string text = buildUsage();
    return text.c_str();
}

bool parseCommandLine(int argc, char** argv, CommandLine& out, std::string& error)
{
    // Starting from defaults keeps shots and flags of an earlier parse out of this one. After a
    // failure, out may hold the options read before the bad one.
    out = CommandLine();
    const std::string shortNames = shortOptions();
    // getopt keeps its position in globals; this makes another call in the same process begin at
    // the first argument again. opterr 0 silences getopt's own messages, as the caller gets the
    // text in error.
    optind = 1;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, shortNames.c_str(), longOptions(), nullptr)) != -1;) {
        if (const OptionRow* row = rowFor(c)) {
            // Rows apply in command-line order, so a repeated option overwrites the earlier value,
            // except --shot, which adds to the list.
            if (!row->apply(optarg, out, error))
                return false;
        } else if (c == ':') {
            error = std::string("option ") + argv[optind - 1] + " needs a value";
            return false;
        } else {
            error = std::string("unknown option ") + argv[optind - 1];
            return false;
        }
    }
    // What getopt_long leaves over is not an option. The program takes no plain arguments, so the
    // first one is an error.
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
    }
    return checkCombination(out, error);
}

std::string usageFor(const char* program)
{
    std::string text = usageText();
    const std::string shipped = "Usage: kelvane ";
    // The replacement happens only if the text still starts with the expected words; for "frost"
    // the line becomes "Usage: frost [options]".
    if (text.compare(0, shipped.size(), shipped) == 0)
        text.replace(0, shipped.size(), std::string("Usage: ") + program + " ");
    return text;
}

std::string versionText(const char* program)
{
    // The space and the version are joined as adjacent literals, so KELVANE_VERSION must be a
    // string literal.
    return std::string(program) + " " KELVANE_VERSION;
}

int readCommandLine(int argc, char** argv, CommandLine& options, const char* program)
{
    std::string error;
    // Parsing comes first, so a usage error anywhere on the line wins over --help and --version.
    if (!parseCommandLine(argc, argv, options, error))
        return usageError(program, error);
    if (options.help) {
        std::fputs(usageFor(program).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", versionText(program).c_str());
        return 0;
    }
    // Negative because runPlayer treats 0 and above as an exit status and returns at once.
    return -1;
}

// Shared with runPlayer, which reports a --start-at past the show's end this way once the length
// is known.
int usageError(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, message.c_str(), program);
    return 2;
}
