// snowicon: draws the demo's icon, a snowflake on night blue, into PNG files.
#include "snowflake.h"
#include "tools/support/tool_command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The default and the limits are written out here by hand; they have to change together with size
// in main and kMinIconSize and kMaxIconSize.
const char* const kUsage =
    "Usage: snowicon [--size N] OUT.png\n"
    "Draws the Kelvane icon (a snowflake on a rounded square of night blue) as an\n"
    "N x N RGBA PNG (default 256, from 8 to 1024). The same size gives the same bytes.\n"
    "  -s, --size N   the icon's size in pixels\n"
    "  --version      the program's version\n"
    "  -h, --help     this text\n"
    "Exit status: 0 success, 1 the file cannot be written, 2 bad usage.\n";

}  // namespace

int main(int argc, char** argv)
{
    static const option options[] = {
        {"size", required_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        tool::kVersionEntry,
        {nullptr, 0, nullptr, 0},
    };
    tool::setProgramName(argv, "snowicon");
    int size = 256;
    // getopt's own messages are off, so the cases below word the errors. The leading colon in
    // ":s:h" makes a missing value come back as ':' instead of '?', which tells it apart from an
    // unknown option.
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":s:h", options, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 's': {
            char* end = nullptr;
            // strtol reports overflow only through errno, which it doesn't clear itself. The check
            // on *end refuses trailing text such as "64px"; an empty value parses as 0 and fails
            // the lower limit.
            errno = 0;
            const long value = std::strtol(optarg, &end, 10);
            if (errno || !end || *end || value < kMinIconSize || value > kMaxIconSize)
                return tool::usageError("bad size '%s' (%d to %d pixels)", optarg, kMinIconSize, kMaxIconSize);
            size = static_cast<int>(value);
            break;
        }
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
    // Exactly one operand must remain after the options: both none and two are refused.
    if (optind != argc - 1)
        return tool::usageError("one output file, please");
    const std::string out = argv[optind];
    if (!writePng(out, drawSnowflakeIcon(size))) {
        std::fprintf(stderr, "snowicon: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
