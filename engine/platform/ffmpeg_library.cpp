#include "engine/platform/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

#define KELVANE_STRING(x) #x
#define KELVANE_SONAME(name, major) "lib" #name ".so." KELVANE_STRING(major)

// In dependency order: each library finds the ones before it already loaded.
struct LibraryFile {
    const char* key;        // as the function list names it
    const char* file;
    const char* package;    // Debian's
    void* handle;
};
LibraryFile gFiles[] = {
    {"avutil", KELVANE_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), "libavutil", nullptr},
    {"swresample", KELVANE_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR), "libswresample", nullptr},
    {"swscale", KELVANE_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), "libswscale", nullptr},
    {"avcodec", KELVANE_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), "libavcodec", nullptr},
    {"avformat", KELVANE_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), "libavformat", nullptr},
};

FfmpegLibrary gLibrary;
std::string gError;
bool gLoaded = false;

std::string packageOf(const LibraryFile& file)
{
    // Debian names the package after the library and its major version.
    const std::string name = file.file;
    return std::string(file.package) + name.substr(name.rfind('.') + 1);
}

void* handleFor(const char* key)
{
    for (const LibraryFile& file : gFiles)
        if (std::string(file.key) == key)
            return file.handle;
    return nullptr;
}

bool loadFiles()
{
    for (LibraryFile& file : gFiles) {
        file.handle = dlopen(file.file, RTLD_NOW | RTLD_LOCAL);
        if (!file.handle) {
            const char* why = dlerror();
            gError = std::string("FFmpeg's ") + file.file + " cannot be loaded (" + (why ? why : "not found") +
                     "); recording needs it: install " + packageOf(file);
            return false;
        }
    }
    return true;
}

template <typename Pointer>
bool resolve(Pointer& pointer, const char* key, const char* name)
{
    pointer = reinterpret_cast<Pointer>(dlsym(handleFor(key), name));
    if (!pointer)
        gError = std::string("FFmpeg's lib") + key + " has no " + name + ": it is not the version this program was built with";
    return pointer != nullptr;
}

bool resolveAll()
{
#define KELVANE_FFMPEG_RESOLVE(library, name) \
    if (!resolve(gLibrary.name, #library, #name)) \
        return false;
    KELVANE_FFMPEG_FUNCTIONS(KELVANE_FFMPEG_RESOLVE)
#undef KELVANE_FFMPEG_RESOLVE
    return true;
}

}  // namespace

const FfmpegLibrary* FfmpegLibrary::load(std::string& error)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (!gLoaded) {
        gLoaded = true;
        if (!loadFiles() || !resolveAll())
            gLibrary = FfmpegLibrary();
    }
    if (!gError.empty()) {
        error = gError;
        return nullptr;
    }
    return &gLibrary;
}

std::string FfmpegLibrary::fileNames()
{
    std::string names;
    for (const LibraryFile& file : gFiles)
        names += (names.empty() ? "" : ", ") + std::string(file.file);
    return names;
}
