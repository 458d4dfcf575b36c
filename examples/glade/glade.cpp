/*
 * Loads and runs a short timed show. loadStep builds the scene, camera script, figure, snow,
 * credits and music; start sets them going together, and frame then draws one picture per call.
 * The show's own clock, time_, decides when snow and credits join, when the fade to black is drawn
 * and when quitFlag ends the run. seek moves that clock and those of the other parts to the same
 * moment, and relies on start having run, since Scene::seek returns at once unless the scene is
 * playing.
 */
#include "glade.h"

#include "engine/render/mesh.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

namespace {

// Both name lists end in a null pointer, as no count is passed with them to figure_.load.
const char* const kFigureBody[] = {"nina", nullptr};
const char* const kFigureParts[] = {"nina_gorro", "nina_nariz", "nina_ojo1", "nina_ojo2", "nina_boton1",
                                    "nina_boton2", "nina_boton3", "nina_chal", nullptr};
constexpr float kFigureHeading = 35.0f;         // degrees about +z from +x, as scene/world.txt builds her

// The snow: one box over the clearing, in unscaled units (the snowfall scales by 1.75).
const Vector3 kSnowLower(-400.0f, -400.0f, 0.0f);
const Vector3 kSnowUpper(400.0f, 400.0f, 400.0f);
// The box is 800 x 800 x 400 = 256,000,000 cubic units, so this density comes to 1536 flakes.
constexpr float kSnowDensity = 6.0e-6f;         // flakes per cubic unscaled unit

}  // namespace

Glade::Glade() : viewport_(std::make_unique<Viewport>(kTitle))
{
}

// The script thread works on scene_, so it must end before the members are destroyed.
Glade::~Glade()
{
    cameraScript_.stopThread();
    stop();
}

// Does all the loading in one call, whatever the step, and returns true on failure too; setError
// tells the two apart. Only the viewport, scene and figure are essential: without the camera
// script, credits or music the show still runs.
bool Glade::loadStep(int step)
{
    int width = 0, height = 0;
    chosenSize(width, height);
    if (!viewport_->create(width, height, 32, fullscreenChoice, true)) {
        setError("Unable to start viewport");
        return true;
    }
    if (!scene_.load(kSceneFile)) {
        setError((std::string("Error loading glade.ase: ") + scene_.lastError()).c_str());
        return true;
    }
    cameraScript_.setScene(&scene_);
    if (!cameraScript_.load(kCameraScriptFile))
        std::fprintf(stderr, "glade: %s: cannot read it; the scene's first camera stays\n", kCameraScriptFile);
    if (!loadFigure())
        return true;
    snow_.setup(&scene_, kSnowLower, kSnowUpper, kSnowDensity);
    snow_.setVisible(false);
    // Without its texts or font the show goes on without credits, and says why.
    credits_.load();
    creditsLoaded_ = !credits_.hasError();
    if (!creditsLoaded_)
        std::fprintf(stderr, "glade: no credits: %s\n", credits_.errorText());
    if (!music_.load(kMusicFile))
        std::fprintf(stderr, "glade: %s: %s\n", kMusicFile, music_.error().c_str());
    return true;
}

bool Glade::loadFigure()
{
    groundPoints_[0].reset(Vector3(0.0f, 0.0f, 0.0f));
    groundPoints_[1].reset(Vector3(0.0f, 1.0f, 0.0f));
    groundPoints_[2].reset(Vector3(1.0f, 0.0f, 0.0f));
    ground_.set(&groundPoints_[0], &groundPoints_[1], &groundPoints_[2]);
    figure_.setGround(ground_);
    // 35 degrees is about 0.611 radians, giving a facing of roughly (0.819, 0.574, 0).
    const float heading = kFigureHeading * 3.14159265f / 180.0f;
    const Vector3 facing(std::cos(heading), std::sin(heading), 0.0f);
    figure_.load(&scene_, facing, kFigureBody, kFigureParts, kFigureScriptFile, nullptr);
    if (figure_.bodyMeshes().empty()) {
        setError("Error loading glade.ase: it holds no figure \"nina\"");
        return false;
    }
    return true;
}

void Glade::start()
{
    scene_.setViewport(viewport_.get());
    music_.play();
    scene_.play();
    cameraScript_.startThread();
    time_ = 0.0f;
    timer_.reset();
    fadeIn_.setFadeIn();
    fadeOut_.setFadeOut();
    fadeIn_.start();
    fadeOut_.start();
}

void Glade::frame()
{
    viewport_->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    cameraScript_.settle();
    figure_.update();
    // Her parts move as a whole by their matrices: their display lists stay good.
    for (Mesh* part : figure_.parts())
        if (part && !part->isCompiled())
            part->compile();
    scene_.render();
    if (snow_.isVisible())
        snow_.frame();
    if (creditsActive_)
        credits_.frame();
    // The clock moves on after the scene is drawn, so effects switched on below first appear in
    // the next frame.
    time_ += static_cast<float>(timer_.elapsed());
    switchEffects();
    // The fades are drawn last so that they cover the scene, snow and credits alike.
    if (!fadeIn_.isFinished())
        fadeIn_.frame();
    if (time_ >= kFadeOutTime)
        fadeOut_.frame();
    if (time_ >= kLength)
        quitFlag = true;
}

// Effects come on at the end of the frame whose clock reached their time.
void Glade::switchEffects()
{
    if (!snow_.isVisible() && time_ >= snow_.startTime())
        snow_.setVisible(true);
    if (creditsLoaded_ && !creditsActive_ && time_ >= credits_.startTime()) {
        creditsActive_ = true;
        credits_.start();
    }
}

// --start-at: every clock moved by the object that owns it.
void Glade::seek(float seconds)
{
    time_ = seconds;
    // Drops the time spent before the jump, which the next frame would otherwise add to time_.
    timer_.reset();
    music_.seek(seconds);
    scene_.seek(seconds);
    cameraScript_.seek();
    figure_.seek(seconds);
    fadeIn_.seek(seconds);
    if (seconds >= snow_.startTime()) {
        snow_.setVisible(true);
        // Later effects get the time since their own start: a seek to 35 s puts the fade-out, due
        // at 33 s, 2 s in.
        snow_.seek(seconds - snow_.startTime());
    }
    if (creditsLoaded_ && seconds >= credits_.startTime()) {
        creditsActive_ = true;
        credits_.start();
        credits_.seek(seconds - credits_.startTime());
    }
    if (seconds >= kFadeOutTime)
        fadeOut_.seek(seconds - kFadeOutTime);
}

void Glade::stop()
{
    // Also reached from the destructor, so it may run twice.
    cameraScript_.stopThread();
    if (viewport_)
        viewport_->close();
}
