/*
 * Keeps one program name for the whole process and puts it before the version and usage messages,
 * whose return values serve as exit statuses. The name is set first; until then a default stands
 * in. Folder creation is independent of it and reports through its return value and a reason text.
 */
#include "tools/support/tool_command_line.h"

#include "kelvane_version.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tool {

namespace {

const char* gName = "kelvane-tool";

}  // namespace

void setProgramName(char** argv, const char* name)
{
    // Only the pointer is kept, here and in argv[0], so the text must outlive both uses; a literal
    // does.
    gName = name;
    if (argv && argv[0])
        argv[0] = const_cast<char*>(name);
}

const char* programName()
{
    return gName;
}

int printVersion()
{
    std::printf("%s %s\n", gName, KELVANE_VERSION);
    return 0;
}

int usageError()
{
    std::fprintf(stderr, "Try '%s --help' for more information.\n", gName);
    return 2;
}

int usageError(const char* format, ...)
{
    std::fprintf(stderr, "%s: ", gName);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return usageError();
}

bool makeFolder(const std::string& path, std::string& why)
{
    if (path.empty()) {
        why = "no folder named";
        return false;
    }
    // Each folder from the top down; one that is there already is fine.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        // For "a/b" this gives "a", then "a/b" when find returns npos. Searching from 1 skips a
        // leading slash.
        const std::string part = path.substr(0, end);
        struct stat info {};
        if (::stat(part.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                why = part + ": not a folder";
                return false;
            }
        } else if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            why = part + ": " + std::strerror(errno);
            return false;
        }
        if (end == std::string::npos)
            return true;
    }
}

}  // namespace tool
