#include "app/player.h"

#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/recorder.h"
#include "demo/application.h"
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
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t gInterrupted = 0;        // the signal that stopped a recording; 0: none
bool gShotFailed = false;                           // a --shot could not be written
bool gFrameDrawn = false;                           // a frame of the show awaits its present

void interrupt(int signal)
{
    gInterrupted = signal;
}

// The resolution from --mode, else from the setup dialog; false when the dialog was
// closed (the program then ends at once). A recording has no window to fill.
bool chooseMode(const CommandLine& options, const PlayerInfo& info)
{
    if (options.width == 0) {
        const int choice = NativeWindow::chooseResolution(info.dialogTitle);
        if (choice < 0)
            return false;
        highResolutionChoice = choice == 1;
    } else {
        highResolutionChoice = options.width == 800 && options.height == 600;
        widthChoice = options.width;
        heightChoice = options.height;
    }
    fullscreenChoice = !options.windowed && options.record.empty();
    // A recording plays the show untouched: no transport, no timeline over it.
    exploreChoice = options.explore && options.record.empty();
    dataFolderChoice = options.dataDir;
    return true;
}

// The window's icon, a PNG in the archive; without it the window keeps the system's.
void loadIcon(Viewport& viewport, const char* iconFile)
{
    if (!iconFile)
        return;
    VFILE* file = vfs_fopen(iconFile, "rb");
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
bool startArchive(const CommandLine& options, const char* name)
{
    if (!options.dataDir.empty()) {
        if (vfs_init(options.dataDir.c_str(), VFS_PLAIN))
            return true;
        std::fprintf(stderr, "%s: cannot use the data folder '%s': %s\n", name, options.dataDir.c_str(),
                     vfs_lastErrorText());
        return false;
    }
    if (vfs_init(nullptr, 0))
        return true;
    std::fprintf(stderr, "%s: the data archive appended to this program: %s\n", name, vfs_lastErrorText());
    return false;
}

// What each present does besides showing the frame: --shot saves the first frame
// presented at or after each time as a PNG, --record reads every frame of the show.
void installPresentHook(Application& app, CommandLine& options, Recorder* recorder, const char* name)
{
    Viewport* viewport = app.mainViewport();
    if (!viewport || (options.shots.empty() && !recorder))
        return;
    viewport->setPresentHook([&app, &options, recorder, name](Viewport& viewport) {
        // The loading screen is the picture of time 0; the present that follows a
        // start part way in (--start-at) still shows it at a later time, which no
        // frame has been drawn for yet: that present is no shot.
        const bool stale = !gFrameDrawn && app.clock() > 0.0f;
        gFrameDrawn = false;
        for (Shot& shot : options.shots) {
            if (stale)
                break;
            if (shot.taken || app.clock() < shot.time)
                continue;
            shot.taken = true;
            if (!writePng(shot.file, viewport.readPicture())) {
                std::fprintf(stderr, "%s: cannot write %s\n", name, shot.file.c_str());
                gShotFailed = true;
            }
        }
        if (recorder)
            recorder->capture(viewport);
    });
}

// Where the run stops by itself: the show's end, or --quit-at before it.
float endOfRun(const Application& app, const CommandLine& options)
{
    float end = app.length();
    if (options.quitAt >= 0.0f && (end <= 0.0f || options.quitAt < end))
        end = options.quitAt;
    return end;
}

// A run that shows nothing and that nothing ends but the show's own end (no
// recording, no --shot, no --quit-at) is refused where there is no display: it would
// play invisibly at full speed, and no key could stop it.
bool canBeSeen(const CommandLine& options, const char* name)
{
    if (!options.record.empty() || !options.shots.empty() || options.quitAt >= 0.0f || NativeWindow::hasDisplay())
        return true;
    std::fprintf(stderr, "%s: no display to show on (DISPLAY and WAYLAND_DISPLAY are not set); "
                         "record the show to a video instead: %s --record show.mp4\n", name, name);
    return false;
}

// The file of --record, opened before the show loads; null with the reason on stderr.
std::unique_ptr<Recorder> openRecorder(const Application& app, const CommandLine& options, const char* name)
{
    Recorder::Settings settings;
    settings.path = options.record;
    settings.width = options.width;
    settings.height = options.height;
    settings.fps = options.fps;
    settings.startAt = options.startAt;
    settings.endAt = endOfRun(app, options);
    settings.quiet = options.quiet;
    settings.samples = options.msaa >= 0 ? options.msaa : kRecordMsaa;
    settings.preset = options.preset;
    settings.quality = options.crf;
    auto recorder = std::make_unique<Recorder>(settings);
    std::string error;
    if (!recorder->open(error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return nullptr;
    }
    return recorder;
}

// Completes or removes the recording once the loop has ended; the exit status.
int finishRecording(Recorder& recorder, Viewport* viewport, int result, const CommandLine& options,
                    const char* name)
{
    if (viewport)
        recorder.detach(*viewport);
    std::string error;
    if (result != 0) {
        recorder.abort();
        return result;
    }
    if (gInterrupted) {
        recorder.abort();
        std::fprintf(stderr, "%s: interrupted: %s was not written\n", name, options.record.c_str());
        return 128 + gInterrupted;
    }
    if (recorder.frames() == 0) {
        // The show ended while loading (a file it needs was missing or damaged and
        // said so): an empty video is no recording.
        recorder.abort();
        std::fprintf(stderr, "%s: the show ended before its first frame: %s was not written\n", name,
                     options.record.c_str());
        return 1;
    }
    if (!recorder.finish(error)) {
        std::fprintf(stderr, "%s: %s (nothing was written to %s)\n", name, error.c_str(), options.record.c_str());
        return 1;
    }
    if (!options.quiet)
        std::fprintf(stderr, "%s: %s\n", name, recorder.summary().c_str());
    return 0;
}

// The process before the production is made: allocator, window name, fonts, a
// recording's headless set-up, the resolution, the clock and the archive. False with
// the exit status when the program ends here.
bool prepare(CommandLine& options, const PlayerInfo& info, int& status)
{
#if defined(__GLIBC__)
    // Mesa's bitmap text path grows and frees megabytes on every draw; with glibc's
    // default thresholds each draw maps fresh pages. Keep them in the heap instead.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    NativeWindow::setApplicationName(info.name);
    if (!canBeSeen(options, info.name)) {
        status = 1;
        return false;
    }
    if (info.fontFolder)
        addFontFolder(info.fontFolder);
    if (!options.record.empty()) {
        // Headless, every frame 1/fps s of the show, the music mixed on request.
        NativeWindow::preferHeadless();
        AudioDevice::openCapture();
        options.frameStep = 1.0 / options.fps;
        // A recording stopped by the terminal, a user or the system removes its file.
        std::signal(SIGINT, interrupt);
        std::signal(SIGTERM, interrupt);
        std::signal(SIGHUP, interrupt);
    }
    status = 0;
    if (!chooseMode(options, info))
        return false;
    TimeSource::setFixedStep(options.frameStep);
    if (!startArchive(options, info.name)) {
        NativeWindow::showMessage("Error", "Error starting virtual fat system");
        status = -1;
        return false;
    }
    return true;
}

}  // namespace

int runPlayer(int argc, char** argv, const PlayerInfo& info, const ApplicationFactory& makeApplication)
{
    CommandLine options;
    int status = readCommandLine(argc, argv, options, info.name);
    if (status >= 0)
        return status;
    if (!prepare(options, info, status))
        return status;

    std::unique_ptr<Application> app = makeApplication();
    if (!app) {
        std::fprintf(stderr, "%s: the production could not be made\n", info.name);
        return -1;
    }
    if (options.startAt > 0.0f && app->length() > 0.0f && options.startAt >= app->length()) {
        char why[160];
        std::snprintf(why, sizeof why, "--start-at %g is past the end of the show (%.1f s)",
                      static_cast<double>(options.startAt), static_cast<double>(app->length()));
        return usageError(info.name, why);
    }
    const bool recording = !options.record.empty();
    if (Viewport* viewport = app->mainViewport()) {
        loadIcon(*viewport, info.iconFile);
        viewport->setSamples(options.msaa >= 0 ? options.msaa : recording ? kRecordMsaa : kLiveMsaa);
    }

    std::unique_ptr<Recorder> recorder;
    if (recording && !(recorder = openRecorder(*app, options, info.name)))
        return 1;
    if (recorder && app->mainViewport())
        recorder->attach(*app->mainViewport());
    installPresentHook(*app, options, recorder.get(), info.name);

    LoopOptions loop;
    loop.quitAt = options.quitAt;
    loop.startAt = options.startAt;
    loop.onFrame = [](Application&) { gFrameDrawn = true; };
    if (recorder) {
        // A recording ends with the show (whose own end, after a start part way in,
        // would come late) or at --quit-at.
        const float end = endOfRun(*app, options);
        loop.quitAt = end > 0.0f ? end : options.quitAt;
        loop.onFrame = [&recorder](Application& app) {
            gFrameDrawn = true;
            recorder->frameDone(app.clock());
        };
        loop.quitNow = [&recorder](Application&) { return gInterrupted || recorder->failed(); };
    }
    const int result = runMainLoop(*app, loop);

    status = recorder ? finishRecording(*recorder, app->mainViewport(), result, options, info.name) : result;
    if (status == 0 && gShotFailed)
        status = 1;
    app.reset();
    recorder.reset();
    AudioDevice::shutdown();
    if (result != 0)
        return result;      // the archive is left open on an error, as the loop found it
    vfs_shutdown();
    return status;
}
