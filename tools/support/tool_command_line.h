// What the command lines of the tools in tools/ share: the program's own name in
// every message (getopt's too, which would name the path typed), one "--version"
// answer, usage errors said in one line with where to look instead of the whole
// usage, and the output folder made before any work is done.
//
//     static const option options[] = {..., tool::kVersionEntry, {nullptr, 0, nullptr, 0}};
//     tool::setProgramName(argv, "aseview");
//     while ((c = getopt_long(argc, argv, "h", options, nullptr)) != -1)
//         switch (c) {
//         case tool::kVersionOption: return tool::printVersion();
//         case 'h': usage(stdout); return 0;
//         default: return tool::usageError();          // getopt said why
//         }
//     if (optind == argc) return tool::usageError("no scene file given");
#pragma once

#include <getopt.h>

#include <string>

namespace tool {

// What getopt_long answers for --version: above every character, below the tools' own
// option codes (which start at 1000).
constexpr int kVersionOption = 999;
inline constexpr option kVersionEntry = {"version", no_argument, nullptr, kVersionOption};

// Names the program for the calls below and for getopt's own messages (it names
// argv[0]). Call before the first getopt_long.
void setProgramName(char** argv, const char* name);
const char* programName();

// "NAME VERSION" (the project's version) on stdout. Returns 0, the exit status.
int printVersion();

// A usage error on stderr: "NAME: message", then "Try 'NAME --help' for more
// information.". Returns 2, the exit status of bad usage. Without a message, only
// the second line (after getopt's own message).
int usageError();
__attribute__((format(printf, 1, 2))) int usageError(const char* format, ...);

// Makes the folder and the folders above it that are missing. False, with the
// reason in why, when one cannot be made or a file of that name is in the way.
bool makeFolder(const std::string& path, std::string& why);

}  // namespace tool
