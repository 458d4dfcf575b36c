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

    if (options.width == 0) {
        const int choice = NativeWindow::chooseResolution("Kelvane");
        if (choice < 0)
            return 0;
        highResolutionChoice = choice == 1;
    } else {
        highResolutionChoice = options.width == 800;
    }
    fullscreenChoice = !options.windowed;
    exploreChoice = options.explore;
    TimeSource::setFixedStep(options.frameStep);

    bool started;
    if (!options.dataDir.empty()) {
        started = vfs_init(options.dataDir.c_str(), VFS_PLAIN);
        if (!started)
            std::fprintf(stderr, "kelvane: cannot use the data folder '%s'\n", options.dataDir.c_str());
    } else {
        started = vfs_init(nullptr, 0);
    }
    if (!started) {
        NativeWindow::showMessage("Error", "Error starting virtual fat system");
        return -1;
    }

    Demo* demo = new Demo;
    if (demo->viewport && !options.shots.empty()) {
        demo->viewport->setPresentHook([demo, &options](Viewport& viewport) {
            for (Shot& shot : options.shots) {
                if (shot.taken || demo->demoTime < shot.time)
                    continue;
                shot.taken = true;
                RgbaImage image = readFramebuffer(viewport.width(), viewport.height());
                if (!writePng(shot.file, image))
                    std::fprintf(stderr, "kelvane: cannot write %s\n", shot.file.c_str());
            }
        });
    }

    LoopOptions loop;
    if (options.quitAt >= 0.0f) {
        const float quitAt = options.quitAt;
        loop.quitNow = [quitAt](Application& app) { return app.clock() >= quitAt; };
    }
    const int result = runMainLoop(*demo, loop);
    delete demo;
    AudioDevice::shutdown();
    if (result != 0)
        return result;
    vfs_shutdown();
    return 0;
}
