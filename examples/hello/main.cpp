// hello: the smallest program on the Kelvane engine. A window, a scene loaded from
// an ASE file and seen through its own camera, a music module, a line of text;
// Escape (or closing the window) quits.
//
//     hello [--data DIR] [--mode WxH] [--frame-step S] [--shot T=FILE.png] [--quit-at T]
//
// Headless, one picture at two seconds, as the tests run it (with
// SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy in the environment):
//     hello --frame-step 0.04 --shot 2=hello.png --quit-at 2
#include "engine/core/time_source.h"
#include "engine/core/timer.h"
#include "engine/math/colour.h"
#include "engine/math/vector3.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/music.h"
#include "engine/platform/native_window.h"
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"
#include "engine/scene/scene.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options {
    std::string data = HELLO_DATA_DIR;  // the folder with hello.ase, snow.jpg, tune.it
    int width = 640, height = 480;
    double frameStep = 0.0;             // seconds; 0: real time
    float shotAt = -1.0f;               // seconds; negative: no picture
    std::string shotFile;
    float quitAt = -1.0f;               // seconds; negative: run until Escape
};

// A number with nothing after it; false otherwise.
bool number(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; i++) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        double seconds = 0.0;
        if (!value)
            return false;
        i++;
        if (std::strcmp(option, "--data") == 0) {
            options.data = value;
        } else if (std::strcmp(option, "--mode") == 0) {
            if (std::sscanf(value, "%dx%d", &options.width, &options.height) != 2 || options.width < 64 ||
                options.height < 64)
                return false;
        } else if (std::strcmp(option, "--frame-step") == 0 && number(value, seconds) && seconds > 0.0) {
            options.frameStep = seconds;
        } else if (std::strcmp(option, "--quit-at") == 0 && number(value, seconds) && seconds >= 0.0) {
            options.quitAt = static_cast<float>(seconds);
        } else if (std::strcmp(option, "--shot") == 0 && std::strchr(value, '=')) {
            const std::string shot = value;
            const size_t equals = shot.find('=');
            if (!number(shot.substr(0, equals).c_str(), seconds) || equals + 1 == shot.size())
                return false;
            options.shotAt = static_cast<float>(seconds);
            options.shotFile = shot.substr(equals + 1);
        } else {
            return false;
        }
    }
    return true;
}

int fail(const char* what, const std::string& why)
{
    std::fprintf(stderr, "hello: %s: %s\n", what, why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: hello [--data DIR] [--mode WxH] [--frame-step S] [--shot T=FILE.png] "
                             "[--quit-at T]\n");
        return 2;
    }
    // Every Timer of the engine reads this clock: a fixed step makes runs repeatable.
    TimeSource::setFixedStep(options.frameStep);
    // Files are read through the engine's archive API, here from a plain folder.
    if (!vfs_init(options.data.c_str(), VFS_PLAIN))
        return fail(options.data.c_str(), "cannot use this data folder");

    Viewport viewport("Hello, Kelvane");
    if (!viewport.create(options.width, options.height, 32, false, true))
        return fail("window", "cannot open one (is there a display, or SDL_VIDEODRIVER=offscreen?)");

    Scene scene;
    if (!scene.load("hello.ase"))
        return fail("hello.ase", scene.lastError());
    scene.setViewport(&viewport);       // its first camera is the current one
    scene.play();

    Music music;                        // without it the program runs silent
    if (!music.load("tune.it"))
        std::fprintf(stderr, "hello: tune.it: %s\n", music.error().c_str());
    music.play();

    Timer timer;
    float time = 0.0f;                  // seconds of the frame being drawn, from the first
    bool shotTaken = false;
    // The moment to read a finished frame back: after drawing, before the swap.
    viewport.setPresentHook([&](Viewport& v) {
        if (shotTaken || options.shotAt < 0.0f || time < options.shotAt)
            return;
        shotTaken = true;
        if (!writePng(options.shotFile, readFramebuffer(v.width(), v.height())))
            std::fprintf(stderr, "hello: cannot write %s\n", options.shotFile.c_str());
    });

    const char* greeting = "Hello from the Kelvane engine";
    while (!viewport.isQuitRequested()) {
        NativeWindow::pumpMessages();   // keys: Escape asks the viewport to quit
        viewport.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render();                 // advances the scene's clock, draws it

        // Text in window pixels, converted to the device coordinates 2D drawing uses.
        Vector3 at((viewport.width() - viewport.font().textWidth(greeting)) * 0.5f, 40.0f, 0.0f);
        viewport.toDevicePoint(at);
        viewport.printText(at, Colour(1.0f, 0.9f, 0.6f, 1.0f), "%s", greeting);

        viewport.present();
        if (options.quitAt >= 0.0f && time >= options.quitAt)
            break;
        time += static_cast<float>(timer.elapsed());
    }
    music.stop();
    viewport.close();
    AudioDevice::shutdown();
    vfs_shutdown();
    return 0;
}
