// Kelvane: entry point. Setup dialog (or --mode), the archive appended to this very
// executable (or --data DIR), the Demo, the main loop; or, with --record, the show
// rendered headless into a video file.
#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/recorder.h"
#include "demo/demo.h"
#include "engine/core/time_source.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/font_match.h"
#include "engine/platform/native_window.h"
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"

#include <csignal>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr const char* kProgramName = "kelvane";   // the desktop's name for the window
constexpr const char* kIconFile = "icon.png";       // in the archive

volatile std::sig_atomic_t gInterrupted = 0;        // Ctrl+C or a termination request while recording

void interrupt(int)
{
    gInterrupted = 1;
}

// The resolution from --mode, else from the setup dialog; false when the dialog was
// closed (the program then ends at once). A recording has no window to fill.
bool chooseMode(const CommandLine& options)
{
    if (options.width == 0) {
        const int choice = NativeWindow::chooseResolution("Kelvane");
        if (choice < 0)
            return false;
        highResolutionChoice = choice == 1;
    } else {
        highResolutionChoice = options.width == 800 && options.height == 600;
        widthChoice = options.width;
        heightChoice = options.height;
    }
    fullscreenChoice = !options.windowed && options.record.empty();
    exploreChoice = options.explore;
    return true;
}

// The window's icon, drawn by tools/snowicon into the archive; without it the window
// keeps the system's.
void loadIcon(Viewport& viewport)
{
    VFILE* file = vfs_fopen(kIconFile, "rb");
    if (!file)
        return;
    std::vector<uint8_t> bytes;
    long size = -1;
    if (vfs_fseek(file, 0, SEEK_END) == 0 && (size = vfs_ftell(file)) > 0 && size < (1 << 24) &&
        vfs_fseek(file, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<size_t>(size));
        bytes.resize(vfs_fread(bytes.data(), 1, bytes.size(), file));
    }
    vfs_fclose(file);
    RgbaImage icon;
    if (!bytes.empty() && readPng(bytes.data(), bytes.size(), icon))
        viewport.setIcon(icon);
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

// What each present does besides showing the frame: --shot saves the first frame
// presented at or after each time as a PNG, --record reads every frame of the show.
void installPresentHook(Demo& demo, CommandLine& options, Recorder* recorder)
{
    if (!demo.viewport || (options.shots.empty() && !recorder))
        return;
    demo.viewport->setPresentHook([&demo, &options, recorder](Viewport& viewport) {
        for (Shot& shot : options.shots) {
            if (shot.taken || demo.demoTime < shot.time)
                continue;
            shot.taken = true;
            RgbaImage image = readFramebuffer(viewport.width(), viewport.height());
            if (!writePng(shot.file, image))
                std::fprintf(stderr, "kelvane: cannot write %s\n", shot.file.c_str());
        }
        if (recorder)
            recorder->capture(viewport);
    });
}

// Where the run stops by itself: the show's end, or --quit-at before it.
float endOfRun(const Demo& demo, const CommandLine& options)
{
    float end = demo.length();
    if (options.quitAt >= 0.0f && (end <= 0.0f || options.quitAt < end))
        end = options.quitAt;
    return end;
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
    NativeWindow::setApplicationName(kProgramName);
    addFontFolder(KELVANE_FONT_FOLDER);
    const bool recording = !options.record.empty();
    if (recording) {
        // Headless, every frame 1/fps s of the show, the music mixed on request.
        NativeWindow::preferHeadless();
        AudioDevice::openCapture();
        options.frameStep = 1.0 / options.fps;
        std::signal(SIGINT, interrupt);
        std::signal(SIGTERM, interrupt);
    }
    if (!chooseMode(options))
        return 0;
    TimeSource::setFixedStep(options.frameStep);
    if (!startArchive(options)) {
        NativeWindow::showMessage("Error", "Error starting virtual fat system");
        return -1;
    }

    auto demo = std::make_unique<Demo>();
    if (options.startAt > 0.0f && demo->length() > 0.0f && options.startAt >= demo->length()) {
        std::fprintf(stderr, "kelvane: --start-at %g is past the end of the show (%.1f s)\n%s",
                     static_cast<double>(options.startAt), static_cast<double>(demo->length()), usageText());
        return 2;
    }
    if (demo->viewport)
        loadIcon(*demo->viewport);

    std::unique_ptr<Recorder> recorder;
    if (recording) {
        Recorder::Settings settings;
        settings.path = options.record;
        settings.width = options.width;
        settings.height = options.height;
        settings.fps = options.fps;
        settings.startAt = options.startAt;
        settings.endAt = endOfRun(*demo, options);
        settings.quiet = options.quiet;
        recorder = std::make_unique<Recorder>(settings);
        std::string error;
        if (!recorder->open(error)) {
            std::fprintf(stderr, "kelvane: %s\n", error.c_str());
            return 1;
        }
    }
    installPresentHook(*demo, options, recorder.get());

    LoopOptions loop;
    loop.quitAt = options.quitAt;
    loop.startAt = options.startAt;
    if (recorder) {
        loop.onFrame = [&recorder](Application& app) { recorder->frameDone(app.clock()); };
        loop.quitNow = [&recorder](Application&) { return gInterrupted || recorder->failed(); };
    }
    const int result = runMainLoop(*demo, loop);

    int status = result;
    if (recorder) {
        std::string error;
        if (result != 0) {
            recorder->abort();
        } else if (gInterrupted) {
            recorder->abort();
            std::fprintf(stderr, "kelvane: interrupted: %s was not written\n", options.record.c_str());
            status = 1;
        } else if (recorder->frames() == 0) {
            // The show ended while loading (a file it needs was missing or damaged and
            // said so): an empty video is no recording.
            recorder->abort();
            std::fprintf(stderr, "kelvane: the show ended before its first frame: %s was not written\n",
                         options.record.c_str());
            status = 1;
        } else if (!recorder->finish(error)) {
            std::fprintf(stderr, "kelvane: %s (nothing was written to %s)\n", error.c_str(), options.record.c_str());
            status = 1;
        } else if (!options.quiet) {
            std::fprintf(stderr, "kelvane: %s\n", recorder->summary().c_str());
        }
    }
    demo.reset();
    recorder.reset();
    AudioDevice::shutdown();
    if (result != 0)
        return result;      // the archive is left open on an error, as the loop found it
    vfs_shutdown();
    return status;
}
