// snowicon: draws the demo's icon, a snowflake on night blue, into PNG files.
#include "snowflake.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Parses the command line, draws the icon at the requested size and writes it to the one output
// path. Bad usage ends the program with status 2 before anything is drawn, and a failed write
// gives status 1.
const char* const kUsage =
    "Usage: snowicon [--size N] OUT.png\n"
    "Draws the Kelvane icon (a snowflake on a rounded square of night blue) as an\n"
    "N x N RGBA PNG (default 256, from 8 to 1024). The same size gives the same bytes.\n"
    "Exit status: 0 success, 1 the file cannot be written, 2 bad usage.\n";

int usageError(const std::string& message)
{
    std::fprintf(stderr, "snowicon: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    static const option options[] = {
        {"size", required_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    int size = 256;
    // getopt's own messages are silenced in favour of usageError; the leading ':' in the option
    // string makes a missing value come back as ':' instead of '?'.
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":s:h", options, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 's': {
            char* end = nullptr;
            errno = 0;
            const long value = std::strtol(optarg, &end, 10);
            // `*end` rejects trailing text such as \"64x\". An empty value passes that test but
            // parses as 0, which the range refuses. Without the range check drawSnowflakeIcon
            // would quietly clamp the size.
            if (errno || !end || *end || value < kMinIconSize || value > kMaxIconSize)
                return usageError(std::string("bad size '") + optarg + "'");
            size = static_cast<int>(value);
            break;
        }
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        case ':':
            return usageError(std::string("option ") + argv[optind - 1] + " needs a value");
        default:
            return usageError(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (optind != argc - 1)
        return usageError("one output file, please");
    const std::string out = argv[optind];
    if (!writePng(out, drawSnowflakeIcon(size))) {
        std::fprintf(stderr, "snowicon: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
