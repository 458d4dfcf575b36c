// Demo: the production. Owns its output viewport, its clock and all its content
// (the scene, the camera script, the music, the two snow figures, the falling snow,
// the blinking ornaments, the credits, the fades and the closing greeting), and is
// driven by the main loop through Application.
//
// Timeline in demo seconds (its own clock, from start()): the picture fades in over
// 5 s; the snow falls from the time in "snow.cfg" (19.5); the credits rise from the
// time in "scroller.cfg" (114.5); the picture fades to black from 160; the greeting
// shows from 162.5; the program ends one second after the greeting has faded out.
//
// Members are declared (and so constructed) in the order below; the viewport is
// allocated after all of them and deleted before them. The camera script's thread
// is stopped and joined in stop() and again in the destructor, before the script
// and the scene go, whichever way the program ends.
//
// With exploreChoice set (the --explore option) the Demo listens to the viewport's
// keys and mouse: fly the camera, freeze the scene, toggle the drawing aids (see
// keyDown in demo.cpp). The console keeps the keyboard while it is open.
#pragma once

#include "demo/application.h"
#include "demo/camera_script.h"
#include "demo/character.h"
#include "demo/credits_scroller.h"
#include "demo/fade_overlay.h"
#include "demo/snowfall.h"
#include "demo/title_greeting.h"
#include "demo/tree_ornaments.h"
#include "engine/math/vector3.h"
#include "engine/platform/music.h"
#include "engine/core/timer.h"
#include "engine/render/face.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"

class Viewport;

class Demo : public Application {
public:
    static constexpr const char* kTitle = "Kelvane - New Year 2004 - the Kelvane team - Kelvane engine 1.0";
    static constexpr const char* kSceneFile = "gfx\\bola7_copito.ase";
    static constexpr const char* kCameraScriptFile = "yvo.script";
    static constexpr const char* kMusicFile = "sound\\yvo.it";
    static constexpr const char* kDoorMesh = "tabla_puer";
    static constexpr int kSnowfallCount = 4;
    static constexpr float kSnowDensity = 6.0000002e-06f;      // flakes per cubic unscaled unit
    static constexpr float kGroundZ = -145.0f;
    static constexpr float kFadeOutTime = 160.0f;               // demo seconds
    static constexpr float kGreetingTime = 162.5f;
    static constexpr float kEndDelay = 1.0f;                    // after the greeting finished

    Demo();
    ~Demo() override;

    bool loadStep(int step) override;
    void start() override;
    void frame() override;
    void stop() override;
    void unload() override;
    Viewport* mainViewport() const override { return viewport; }
    float clock() const override { return demoTime; }
    // Starts the show part way in (after start()): every clock brought to `seconds` as
    // a play from 0 at the current frame step would have (see seek in demo.cpp).
    void seek(float seconds) override;
    // Where the timeline ends by itself: one second after the greeting finished.
    float length() const override { return kGreetingTime + TitleGreeting::duration() + kEndDelay; }

    // Debug controls (registered only with exploreChoice).
    void keyDown(uint32_t key, uint32_t flags) override;
    void keyUp(uint32_t key, uint32_t flags) override;
    void buttonDown(int button, int x, int y, uint32_t keys) override;
    void buttonUp(int button, int x, int y, uint32_t keys) override;
    void mouseMove(int x, int y, int dx, int dy, uint32_t keys) override;

    Timer timer;
    float demoTime = 0.0f;              // seconds since start()
    TreeOrnaments treeOrnaments;
    bool doorDebugFlag = false;         // the Z key's next door move is a close
    char timeText[19] = {};
    CameraScript cameraScript;
    Scene scene;
    bool wireframe = false;
    bool scrollerActive = false;
    CreditsScroller scroller;
    Snowfall snowfalls[kSnowfallCount];
    Vertex groundPoints[3];             // the ground plane z = -145
    Face ground;                        // refers to groundPoints
    Vector3 savedCameraPosition;
    Music music;
    bool levelCamera = false;           // the camera's up vector turns toward +z
    float dollySpeed = 0.0f;            // scene units per frame along the view
    bool mouseDrag = false;
    Character snowman;
    Character snowwoman;
    Viewport* viewport = nullptr;       // owned; null when its allocation failed
    TitleGreeting title;
    float titleLastShown = 0.0f;        // last demo time at which the greeting had not finished
    FadeOverlay fadeIn;
    FadeOverlay fadeOut;
    bool showTime = false;              // draw the scene clock (the G key)
    bool snowfallActive = false;

private:
    void stepCamera();
    void keepPartsCompiled(const Character& figure);
    void drawTime();
    void setSnowfallActive(bool on);
    void turnSnowman(float angle);
    void toggleSnowmanFlag(int flag);
    bool listening_ = false;            // registered with the viewport's listeners
};
