// Glade: "Lantern Glade", a short production on the Kelvane engine. A clearing in a
// pine wood at dusk with one lamp; a snow figure hops in and dances round it, snow
// falls, three cameras cut between shots, a few credits rise and the picture fades
// out; about forty seconds of music play throughout. Then the show ends by itself.
//
// Everything it reads comes from the archive appended to its executable (see
// CMakeLists.txt): the scene "gfx\glade.ase" that scenegen builds from scene/, the
// camera script, the figure's script, "snow.cfg", the credits ("message.txt",
// "scroller.cfg") and the module "sound\glade.it" that itcompose builds from music/.
//
// Timeline in show seconds (its own clock, from start()): fade in over 5 s; the snow
// from the time in "snow.cfg"; the credits from the time in "scroller.cfg"; the fade
// to black from kFadeOutTime; the end at kLength.
#pragma once

#include "demo/application.h"
#include "demo/camera_script.h"
#include "demo/character.h"
#include "demo/credits_scroller.h"
#include "demo/fade_overlay.h"
#include "demo/snowfall.h"
#include "engine/core/timer.h"
#include "engine/platform/music.h"
#include "engine/platform/viewport.h"
#include "engine/render/face.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"

#include <memory>

class Glade : public Application {
public:
    static constexpr const char* kTitle = "Lantern Glade - a production on the Kelvane engine";
    static constexpr const char* kSceneFile = "gfx\\glade.ase";
    static constexpr const char* kCameraScriptFile = "cameras.script";
    static constexpr const char* kFigureScriptFile = "nina.script";
    static constexpr const char* kMusicFile = "sound\\glade.it";
    static constexpr float kFadeOutTime = 33.0f;    // show seconds
    static constexpr float kLength = 38.5f;         // show seconds: the end

    Glade();
    ~Glade() override;

    bool loadStep(int step) override;
    void start() override;
    void frame() override;
    void stop() override;
    void seek(float seconds) override;
    Viewport* mainViewport() const override { return viewport_.get(); }
    float clock() const override { return time_; }
    float length() const override { return kLength; }

private:
    bool loadFigure();
    void switchEffects();

    Scene scene_;
    CameraScript cameraScript_;         // reads the scene: declared after it, so it goes first
    Vertex groundPoints_[3];            // the clearing's plane z = 0
    Face ground_;
    Character figure_;
    Snowfall snow_;
    CreditsScroller credits_;
    bool creditsLoaded_ = false;
    bool creditsActive_ = false;
    FadeOverlay fadeIn_;
    FadeOverlay fadeOut_;
    Music music_;
    Timer timer_;
    float time_ = 0.0f;                 // seconds since start()
    std::unique_ptr<Viewport> viewport_;    // goes first of all, as the Demo's does
};
