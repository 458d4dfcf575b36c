// creditcontrast: the contrast of each credits line of a frame against the pixels
// round its glyphs, from the frame and the same moment with the lines blanked.
#include "credit_contrast.h"
#include "tools/support/tool_command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads the two frames, has credit_contrast::measure() find the lines of text in them, prints a
// row for each line and then the lowest ratio among the counted ones. The options are checked in
// full before a file is opened, so bad usage ends the run before an image is read. The distances
// are scaled by the height of the first frame, and a radius given by hand replaces just that one
// setting afterwards. The exit status follows from the lowest ratio, which is held against the
// minimum asked for.
const char* const kUsage =
    "Usage: creditcontrast [--radius N] [--min R] WITH.png BLANKED.png\n"
    "Prints each line of text found in WITH.png (a frame of the show with its credits)\n"
    "against BLANKED.png (the same moment with the credits' lines blanked): its rows,\n"
    "the relative luminance of its glyphs and of the pixels within N of them (default\n"
    "3 on pictures 480 to 600 rows high, scaled as the letters on others) and their\n"
    "contrast ratio.\n"
    "'*' marks the lines of the middle half of the picture, which count; the last\n"
    "line is the lowest ratio of those.\n"
    "  -r, --radius N  pixels round the glyphs that are measured\n"
    "  -m, --min R     fail when a counted line is under R:1\n"
    "  --version       the program's version\n"
    "  -h, --help      this text\n"
    "Exit status: 0 success, 1 a file cannot be read or the frames differ, or a counted\n"
    "line is under R (--min), 2 bad usage.\n";

// The whole text has to be a number: "4.5x" stops short of the terminator and an empty text moves
// end nowhere. errno is cleared first because strtod sets it on a range error but does not reset
// it, so an old value would refuse a good number.
bool parseNumber(const char* text, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

}  // namespace

int main(int argc, char** argv)
{
    static const option options[] = {
        {"radius", required_argument, nullptr, 'r'},
        {"min", required_argument, nullptr, 'm'},
        {"help", no_argument, nullptr, 'h'},
        tool::kVersionEntry,
        {nullptr, 0, nullptr, 0},
    };
    tool::setProgramName(argv, "creditcontrast");
    // -1 stands for "not given", since 0 is a radius one may ask for.
    int radius = -1;
    double minimum = 0.0;
    // Silences getopt's own messages. The ':' that opens the option string makes a missing value
    // come back as ':' instead of '?', so the two cases get separate messages below.
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":r:m:h", options, nullptr);
        if (c == -1)
            break;
        double value = 0.0;
        switch (c) {
        case 'r':
            // The range is tested before the cast, so the value fits an int; the floor test
            // refuses 2.5.
            if (!parseNumber(optarg, value) || value < 0 || value > 64 || value != std::floor(value))
                return tool::usageError("--radius takes a whole number of pixels from 0 to 64, not '%s'", optarg);
            radius = static_cast<int>(value);
            break;
        case 'm':
            if (!parseNumber(optarg, value) || value < 1.0)
                return tool::usageError("--min takes a ratio of 1 or more, not '%s'", optarg);
            minimum = value;
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        case tool::kVersionOption:
            return tool::printVersion();
        case ':':
            return tool::usageError("option %s needs a value", argv[optind - 1]);
        default:
            return tool::usageError("unknown option %s", argv[optind - 1]);
        }
    }
    if (argc - optind != 2)
        return tool::usageError("two PNG files are needed");
    RgbaImage frames[2];
    for (int i = 0; i < 2; i++) {
        if (!readPng(argv[optind + i], frames[i])) {
            std::fprintf(stderr, "creditcontrast: %s: not a PNG file that can be read\n", argv[optind + i]);
            return 1;
        }
    }
    credit_contrast::Options settings = credit_contrast::Options::forHeight(frames[0].height);
    if (radius >= 0)
        settings.radius = radius;
    std::vector<credit_contrast::Line> lines;
    std::string error;
    if (!credit_contrast::measure(frames[0], frames[1], settings, lines, error)) {
        std::fprintf(stderr, "creditcontrast: %s, %s: %s\n", argv[optind], argv[optind + 1], error.c_str());
        return 1;
    }
    double lowest = 0.0;
    bool any = false;
    for (const credit_contrast::Line& line : lines) {
        std::printf("%c rows %4d-%4d  glyphs %6.4f  around %6.4f  %5.2f:1\n", line.counted ? '*' : ' ', line.top,
                    line.bottom, line.glyph, line.around, line.ratio);
        // The first counted line sets the lowest ratio through any, because the starting 0.0 lies
        // below every ratio.
        if (line.counted && (!any || line.ratio < lowest))
            lowest = line.ratio, any = true;
    }
    if (!any) {
        std::printf("no line in the middle half\n");
        return 0;
    }
    std::printf("lowest %.2f:1\n", lowest);
    // The unrounded ratio is compared: 4.496 prints as 4.50 and still fails --min 4.5, while
    // exactly 4.5 passes.
    return minimum > 0.0 && lowest < minimum ? 1 : 0;
}
