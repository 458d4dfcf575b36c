#include "demo/demo.h"

#include "engine/math/colour.h"
#include "engine/math/vector3.h"
#include "engine/platform/viewport.h"
#include "engine/scene/scene_commands.h"

#include <GL/gl.h>

#include <cstdio>
#include <new>

Demo::Demo()
{
    viewport = new (std::nothrow) Viewport(kTitle);
    if (viewport)
        registerSceneCommands(viewport->console());
}

Demo::~Demo()
{
    delete viewport;
}

bool Demo::loadStep(int step)
{
    int width = 0, height = 0;
    chosenSize(width, height);
    if (!viewport || !viewport->create(width, height, 32, fullscreenChoice, true)) {
        setError("Unable to start viewport");
        return true;
    }

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    viewport->clear(GL_COLOR_BUFFER_BIT);
    const float w = static_cast<float>(viewport->width());
    const float h = static_cast<float>(viewport->height());
    const float t = static_cast<float>(viewport->font().textWidth("Loading..."));
    Vector3 at((w - t) * 0.5f, h * 0.5f, 0.0f);
    viewport->toDevicePoint(at);
    viewport->printText(at, Colour(1, 1, 1, 1), "Loading...");
    viewport->present();

    // Without the music the demo runs silent; a missing or damaged file is named.
    if (!music.load(kMusicFile))
        std::fprintf(stderr, "kelvane: %s: %s\n", kMusicFile, music.error().c_str());
    return true;
}

void Demo::start()
{
    music.play();
    demoTime = 0.0f;
    timer.reset();
}

void Demo::frame()
{
    viewport->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    demoTime += static_cast<float>(timer.elapsed());
}

void Demo::seek(float seconds)
{
    demoTime = seconds;
    music.seek(seconds);
}

void Demo::stop()
{
    if (viewport)
        viewport->close();
}

void Demo::unload()
{
}
