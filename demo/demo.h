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
// A data file the show cannot do without (the scene, the camera script, the credits)
// that does not load ends the loading with an error (the main loop shows it and the
// program fails); what was wrong, with the file and line, goes to stderr. Files the
// show can do without (the music, "snow.cfg", a figure script) are said on stderr and
// the show plays on without them.
//
// With exploreChoice set (the --explore option) the Demo listens to the viewport's
// keys and mouse: fly the camera, freeze the scene, toggle the drawing aids, and the
// maker's transport: pause the whole show, seek, play slower or faster, jump between
// camera cuts, the timeline along the bottom of the picture, and, with the data read
// from a folder, every data file read again when it changes (demo_transport.cpp,
// demo_reload.cpp). The console keeps the keyboard while it is open and takes the
// transport's commands (seek, pause, play, speed, cut, reload). A show explored to
// its end holds its last picture instead of ending the program.
#pragma once

#include "demo/application.h"
#include "demo/camera_script.h"
#include "demo/character.h"
#include "demo/credits_scroller.h"
#include "demo/fade_overlay.h"
#include "demo/load_report.h"
#include "demo/snowfall.h"
#include "demo/timeline_overlay.h"
#include "demo/title_greeting.h"
#include "demo/tree_ornaments.h"
#include "engine/math/vector3.h"
#include "engine/platform/music.h"
#include "engine/core/timer.h"
#include "engine/render/face.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"

#include <memory>
#include <string>
#include <vector>

class FileWatcher;
class Viewport;

class Demo : public Application {
public:
    static constexpr const char* kTitle = "Kelvane - New Year 2004 - the Kelvane team - Kelvane engine 1.0";
    static constexpr const char* kSceneFile = "gfx\\bola7_copito.ase";
    static constexpr const char* kCameraScriptFile = "yvo.script";
    static constexpr const char* kMusicFile = "sound\\yvo.it";
    static constexpr const char* kSnowmanScript = "snowman.script";
    static constexpr const char* kSnowwomanScript = "snowwoman.script";
    static constexpr const char* kDoorMesh = "tabla_puer";
    // The figures' meshes: the body whose shape each rewrites, the parts it carries.
    static constexpr const char* kSnowmanBody[] = {"pSphere1", nullptr};
    static constexpr const char* kSnowmanParts[] = {"pCylinder1", "pSphere11_", "pSphere2", "boton1", "boton2",
                                                    "boton3", "pSphere4", "pSphere5", "pSphere6", nullptr};
    static constexpr const char* kSnowwomanBody[] = {"pSphere03", nullptr};
    static constexpr const char* kSnowwomanParts[] = {"pSphere12_", "boton4", "boton5", "boton6", "pSphere110",
                                                      "pSphere09", "pSphere12", "pSphere11", nullptr};
    static constexpr int kSnowfallCount = 4;
    static constexpr float kSnowDensity = 6.0000002e-06f;      // flakes per cubic unscaled unit
    static constexpr float kGroundZ = -145.0f;
    static constexpr float kFadeOutTime = 160.0f;               // demo seconds
    static constexpr float kGreetingTime = 162.5f;
    static constexpr float kEndDelay = 1.0f;                    // after the greeting finished

    // The transport's speeds, slowest first; kNormalSpeed is the show as made.
    static constexpr float kSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
    static constexpr int kSpeedCount = 5;
    static constexpr int kNormalSpeed = 2;
    static constexpr float kSeekStep = 5.0f;                    // seconds, Left and Right
    static constexpr float kFineSeekStep = 1.0f;                // with Shift

    // What a data file feeds, for reading it again.
    enum Feed { kSceneFeed, kCameraFeed, kSnowmanFeed, kSnowwomanFeed, kSnowFeed, kCreditsFeed, kMusicFeed, kFeedCount };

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

    // The transport (demo_transport.cpp). Requests made between frames (keys, mouse,
    // console) take effect at the start of the next frame; seekTo acts at once.
    // seekTo: the show from the start brought to `seconds` (0 .. length()), so that
    // the next frame is the picture --start-at gives for that time.
    void seekTo(float seconds);
    void requestSeek(float seconds);            // clamped; the latest request wins
    float seekTarget() const;                   // the pending request, else the clock
    void setPaused(bool on);
    bool isPaused() const { return paused_; }
    void setSpeedIndex(int index);              // into kSpeeds, clamped
    int speedIndex() const { return speedIndex_; }
    float speed() const { return kSpeeds[speedIndex_]; }
    // The cut after (+1) or before (-1) the pending seek or the clock; false when none.
    bool requestCut(int direction);
    const std::vector<CameraScript::Cut>& cuts() const { return cuts_; }
    void setOverlayShown(bool on) { overlayShown_ = on; }
    bool isOverlayShown() const { return overlayShown_; }
    bool isExploring() const { return exploring_; }
    const TimelineOverlay& overlay() const { return overlay_; }

    // Reading the data again (demo_reload.cpp). Each feed that loads replaces what
    // it fed; one that does not keeps the last good content and its problem is told on
    // stderr, in the console and on the screen until it loads. Then the show is sought
    // back to the time it was at. False when any feed did not load.
    bool reload(const std::vector<Feed>& feeds);
    bool reloadAll();
    // What the file (as a data folder names it, "gfx/x.jpeg") feeds; kFeedCount for none.
    static Feed feedOf(const std::string& name);
    const std::string& problem(Feed feed) const { return problems_[feed]; }
    // Starts watching the data folder (--data) for changes; false, said on stderr, when
    // it cannot be watched.
    bool watchFolder(const std::string& folder);

    Timer timer;
    float demoTime = 0.0f;              // seconds since start()
    TreeOrnaments treeOrnaments;
    bool doorDebugFlag = false;         // the Z key's next door move is a close
    char timeText[19] = {};
    CameraScript cameraScript;
    std::unique_ptr<Scene> scene{std::make_unique<Scene>()};   // never null; replaced whole when read again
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
    bool loadContent();
    bool loadFigures();
    void loadEffects();
    void setUpSnow();                   // the four boxes of snow in the scene, hidden
    void beginShow(bool withMusic);     // start()'s work from the music to the fades
    void stepCamera();
    void keepPartsCompiled(const Character& figure);
    void drawTime();
    // How much of a frame moves on: all of it; the scene and the figures but not the
    // effects after them (a paused show's first frame after a seek: the picture
    // --start-at gives, then held); nothing (a paused show).
    enum FrameHold { kMoving, kHoldEffects, kHoldAll };
    void drawScene(bool holding);
    void drawEffects(bool holding);
    void advanceTimeline();             // the clock and the effects switched on by time
    void setSnowfallActive(bool on);
    void turnSnowman(float angle);
    void toggleSnowmanFlag(int flag);

    // Transport (demo_transport.cpp).
    void startTransport();
    void restartShow();                 // the show as start() left it, the content as loaded
    void applyRate();                   // the show clock's rate and the music for the state
    FrameHold beginFrameTransport();
    void holdRestOfFrame();             // the show clock stands for the rest of this frame
    void endFrameTransport();
    int snowSteps();                    // falls of the snow this frame at the speed
    bool transportKey(uint32_t key, uint32_t flags);     // true when the key was the transport's
    void holdAtEnd();
    void updateMarks();
    void drawOverlay();

    // Reading again (demo_reload.cpp).
    bool reloadScene(LoadReport& report);
    bool reloadCameraScript(LoadReport& report);
    bool checkCameraScript(const CameraScript& script, LoadReport& report) const;
    bool reloadMusic(LoadReport& report);
    bool reloadFeed(Feed feed, LoadReport& report);
    void pollWatcher();
    void say(const char* text);         // a line in the console and on stderr

    bool listening_ = false;            // registered with the viewport's listeners
    bool exploring_ = false;            // the transport is on (start() with exploreChoice)
    bool paused_ = false;
    int speedIndex_ = kNormalSpeed;
    float pendingSeek_ = -1.0f;         // demo seconds; negative: none
    bool landing_ = false;              // the next frame draws as the first after a seek
    bool aheadOfClock_ = false;         // a paused landing moved the scene and figures a frame past the clock
    float snowDebt_ = 0.0f;             // snow falls owed at speeds other than 1
    bool shiftDown_ = false;
    bool scrubbing_ = false;            // the left button went down on the timeline
    bool heldAtEnd_ = false;
    bool overlayShown_ = true;
    std::vector<CameraScript::Cut> cuts_;
    TimelineOverlay overlay_;
    std::string problems_[kFeedCount];  // why a feed did not load again; empty: it did
    std::unique_ptr<FileWatcher> watcher_;
    std::vector<std::string> changed_;  // the watcher's answer, kept to reuse its storage
};
