// Kelvane: entry point. Setup dialog (or --mode), the archive appended to this very
// executable (or --data DIR), the Demo, the main loop.
#include "app/command_line.h"
#include "app/main_loop.h"
#include "demo/demo.h"
#include "engine/core/time_source.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/native_window.h"
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>
#include <memory>

namespace {

// The resolution from --mode, else from the setup dialog; false when the dialog was
// closed (the program then ends at once).
bool chooseMode(const CommandLine& options)
{
    if (options.width == 0) {
        const int choice = NativeWindow::chooseResolution("Kelvane");
        if (choice < 0)
            return false;
        highResolutionChoice = choice == 1;
    } else {
        highResolutionChoice = options.width == 800;
    }
    fullscreenChoice = !options.windowed;
    exploreChoice = options.explore;
    return true;
}

// The data: a folder (--data) or the archive at the end of this executable. A failure
// says why on stderr before the message box.
bool startArchive(const CommandLine& options)
{
    if (!options.dataDir.empty()) {
        if (vfs_init(options.dataDir.c_str(), VFS_PLAIN))
            return true;
        std::fprintf(stderr, "kelvane: cannot use the data folder '%s'\n", options.dataDir.c_str());
        return false;
    }
    if (vfs_init(nullptr, 0))
        return true;
    std::fprintf(stderr, "kelvane: the data archive appended to this program: %s\n", vfs_errorText(vfs_lastError()));
    return false;
}

// --shot: the first frame presented at or after each time is saved as a PNG.
void installShots(Demo& demo, CommandLine& options)
{
    if (!demo.viewport || options.shots.empty())
        return;
    demo.viewport->setPresentHook([&demo, &options](Viewport& viewport) {
        for (Shot& shot : options.shots) {
            if (shot.taken || demo.demoTime < shot.time)
                continue;
            shot.taken = true;
            RgbaImage image = readFramebuffer(viewport.width(), viewport.height());
            if (!writePng(shot.file, image))
                std::fprintf(stderr, "kelvane: cannot write %s\n", shot.file.c_str());
        }
    });
}

}  // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // Mesa's bitmap text path grows and frees megabytes on every draw; with glibc's
    // default thresholds each draw maps fresh pages. Keep them in the heap instead.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    CommandLine options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "kelvane: %s\n%s", error.c_str(), usageText());
        return 2;
    }
    if (options.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (!chooseMode(options))
        return 0;
    TimeSource::setFixedStep(options.frameStep);
    if (!startArchive(options)) {
        NativeWindow::showMessage("Error", "Error starting virtual fat system");
        return -1;
    }

    auto demo = std::make_unique<Demo>();
    installShots(*demo, options);
    LoopOptions loop;
    loop.quitAt = options.quitAt;
    const int result = runMainLoop(*demo, loop);
    demo.reset();
    AudioDevice::shutdown();
    if (result != 0)
        return result;      // the archive is left open on an error, as the loop found it
    vfs_shutdown();
    return 0;
}
