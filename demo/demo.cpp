#include "demo/demo.h"

#include "engine/core/time_source.h"
#include "engine/math/colour.h"
#include "engine/platform/file_watcher.h"
#include "engine/platform/native_window.h"
#include "engine/platform/viewport.h"
#include "engine/platform/virtual_keys.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene_commands.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <new>

namespace {

struct SnowBox {
    Vector3 lower, upper;       // unscaled scene units
};

const SnowBox kSnowBoxes[Demo::kSnowfallCount] = {
    {{0, -180, -100}, {410, 315, 350}},         // the yard
    {{-200, -330, -100}, {340, -180, 280}},     // beside the house
    {{-200, 320, -100}, {340, 420, 280}},       // beside the house, other side
    {{-200, -180, 150}, {0, 320, 400}},         // above the roof
};

constexpr float kSnowmanFacing = -0.6532937f;   // radians about +z from +x

constexpr float kDollyStep = 5.0f;              // scene units per frame
constexpr float kLevelDone = 0.01f;             // radians
constexpr float kMouseTurn = 0.01f;             // radians per pixel
constexpr float kWalkTurn = 0.5f;               // radians per key press
const Colour kAmbientStep(0.01f, 0.01f, 0.01f, 1.0f);

}  // namespace

Demo::Demo()
{
    viewport = new (std::nothrow) Viewport(kTitle);
    if (viewport)
        registerSceneCommands(viewport->console());
}

Demo::~Demo()
{
    // The camera script's thread reads the scene: it ends before either goes.
    cameraScript.stopThread();
    stop();
    delete viewport;
    viewport = nullptr;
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

    title.load();

    doorDebugFlag = false;
    groundPoints[0].reset(Vector3(0.0f, 0.0f, kGroundZ));
    groundPoints[1].reset(Vector3(0.0f, 1.0f, kGroundZ));
    groundPoints[2].reset(Vector3(1.0f, 0.0f, kGroundZ));
    ground.set(&groundPoints[0], &groundPoints[1], &groundPoints[2]);

    loadContent();
    return true;
}

// The scene, the camera script, the figures, the effects and the music, in the order
// of the show's loading; false when one the show cannot do without did not load (the
// error text is set and the reason is on stderr).
bool Demo::loadContent()
{
    if (!scene->load(kSceneFile)) {
        std::fprintf(stderr, "kelvane: %s\n", scene->lastError().c_str());
        setError("Error loading bola7_copito.ase");
        return false;
    }
    cameraScript.setScene(scene.get());
    // Without its camera script the show would keep its first camera throughout.
    if (!cameraScript.load(kCameraScriptFile)) {
        std::fprintf(stderr, "kelvane: %s\n", cameraScript.report().text().c_str());
        setError("Error loading yvo.script");
        return false;
    }
    LoadReport check = cameraScript.report();
    checkCameraScript(cameraScript, check);
    if (!check.empty())
        std::fprintf(stderr, "kelvane: %s\n", check.text().c_str());

    if (!loadFigures())
        return false;
    loadEffects();
    if (hasError())
        return false;

    scrollerActive = false;
    treeOrnaments.setup(scene.get());
    // Without the music the demo runs silent; a missing or damaged file is named.
    if (!music.load(kMusicFile))
        std::fprintf(stderr, "kelvane: %s: %s\n", kMusicFile, music.error().c_str());
    return true;
}

bool Demo::loadFigures()
{
    snowman.setGround(ground);
    SceneNode* door = scene->findMesh(kDoorMesh);
    Vector3 facing(1.0f, 0.0f, 0.0f);
    facing.rotateAround(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), kSnowmanFacing);
    if (!snowman.load(scene.get(), facing, kSnowmanBody, kSnowmanParts, kSnowmanScript, door)) {
        setError("Error cargando escena");
        return false;
    }
    snowwoman.setGround(ground);
    if (!snowwoman.load(scene.get(), Vector3(1.0f, 0.0f, 0.0f), kSnowwomanBody, kSnowwomanParts, kSnowwomanScript,
                        door)) {
        setError("Error cargando escena");
        return false;
    }
    // A figure whose script is missing stands still; one whose script stops short
    // does what it read before. Either way the show goes on, and says so.
    for (const Character* figure : {&snowman, &snowwoman})
        if (!figure->scriptReport().empty())
            std::fprintf(stderr, "kelvane: %s\n", figure->scriptReport().text().c_str());
    return true;
}

void Demo::setUpSnow()
{
    for (int i = 0; i < kSnowfallCount; i++)
        snowfalls[i].setup(scene.get(), kSnowBoxes[i].lower, kSnowBoxes[i].upper, kSnowDensity);
    snowfallActive = false;
    for (Snowfall& snowfall : snowfalls)
        snowfall.setVisible(false);
}

void Demo::loadEffects()
{
    wireframe = false;
    setUpSnow();
    if (!snowfalls[0].settingsReport().empty())
        std::fprintf(stderr, "kelvane: %s\n", snowfalls[0].settingsReport().text().c_str());

    scroller.load();
    if (scroller.hasError()) {
        // The credits cannot run without their text, settings and font: the show
        // ends, and says which file failed and why.
        if (!scroller.report().empty())
            std::fprintf(stderr, "kelvane: %s\n", scroller.report().text().c_str());
        setError("Error loading scroller");
    }
}

void Demo::start()
{
    scene->setViewport(viewport);
    mouseDrag = false;
    dollySpeed = 0.0f;
    levelCamera = false;
    savedCameraPosition = Vector3();
    beginShow(true);
    if (exploreChoice && viewport && !listening_) {
        viewport->addKeyListener(this);
        viewport->addMouseListener(this);
        listening_ = true;
        startTransport();
    }
}

void Demo::beginShow(bool withMusic)
{
    // The frames clear to the colour the scene's last render chose: the first one
    // too, whichever moment it shows (the loading screen left black).
    const Colour& sky = scene->background();
    glClearColor(sky.r, sky.g, sky.b, 1.0f);
    if (withMusic)
        music.play();
    treeOrnaments.start();
    scene->play();
    snowman.rewindDoor();           // the door is shared: rewinding it once serves both
    cameraScript.startThread();

    demoTime = 0.0f;
    timer.reset();
    fadeIn.setFadeIn();
    fadeOut.setFadeOut();
    fadeIn.start();
    fadeOut.start();
}

void Demo::stepCamera()
{
    Camera* camera = scene->activeCamera();
    if (!camera)
        return;
    camera->moveForward(dollySpeed);
    if (!levelCamera)
        return;
    const Vector3 up = camera->up();
    const float length = up.length();
    if (length <= 0.0f) {
        levelCamera = false;
        return;
    }
    // Rounding may push the cosine just outside [-1, 1], where acos has no answer.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, up.dot(Vector3(0.0f, 0.0f, 1.0f)) / length));
    const float angle = std::acos(cosine);
    camera->rotateAroundEye(up.cross(Vector3(0.0f, 0.0f, 1.0f)), angle * 0.1f);
    if (angle < kLevelDone)
        levelCamera = false;
}

void Demo::keepPartsCompiled(const Character& figure)
{
    // A figure that starts moving marks all its meshes for drawing vertex by vertex.
    // Its body changes every frame, but its parts (hat, nose, buttons, arms) only move
    // as a whole by their matrices, which a display list leaves live: the same picture
    // from a recording, at a fraction of the cost.
    for (Mesh* part : figure.parts())
        if (part && !part->isCompiled())
            part->compile();
}

void Demo::drawTime()
{
    if (!showTime)
        return;
    std::snprintf(timeText, sizeof timeText, "%.2f", static_cast<double>(scene->clock()));
    const Font& font = viewport->font();
    Vector3 at(static_cast<float>(viewport->width() - font.textWidth(timeText) - 10),
               static_cast<float>(font.lineHeight()), 0.0f);
    viewport->toDevicePoint(at);
    glDisable(GL_TEXTURE_2D);
    font.drawText(at, Colour(1.0f, 1.0f, 1.0f, 1.0f), timeText);
}

void Demo::frame()
{
    const FrameHold hold = beginFrameTransport();
    viewport->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawScene(hold == kHoldAll);
    if (hold == kHoldEffects)
        holdRestOfFrame();
    drawEffects(hold != kMoving);
    advanceTimeline();
    endFrameTransport();
}

// The camera, the figures and the scene; holding, the figures stay as they are.
void Demo::drawScene(bool holding)
{
    // In fixed-step runs the camera script's cuts land on the same frame every time:
    // its thread has caught up with the scene clock before the camera is applied.
    cameraScript.settle();
    stepCamera();
    if (!holding) {
        snowman.update();
        snowwoman.update();
    }
    keepPartsCompiled(snowman);
    keepPartsCompiled(snowwoman);
    scene->render();
}

// The effects drawn over the scene; holding, none of them moves on.
void Demo::drawEffects(bool holding)
{
    if (snowfallActive) {
        const int steps = holding ? 0 : snowSteps();
        for (Snowfall& snowfall : snowfalls) {
            if (steps == 1)
                snowfall.frame();
            else
                snowfall.frames(steps);
        }
    }
    if (scrollerActive) {
        scroller.setHolding(holding);
        scroller.frame();
    }
    drawTime();
    treeOrnaments.frame();
}

void Demo::advanceTimeline()
{
    demoTime += static_cast<float>(timer.elapsed());

    if (!snowfallActive && demoTime >= snowfalls[0].startTime())
        setSnowfallActive(true);
    if (!scrollerActive && demoTime >= scroller.startTime()) {
        scrollerActive = true;
        scroller.start();
    }
    if (!fadeIn.isFinished())
        fadeIn.frame();
    if (demoTime < kFadeOutTime)
        return;
    fadeOut.frame();
    if (demoTime >= kGreetingTime && !title.isFinished())
        title.frame();
    if (!title.isFinished()) {
        titleLastShown = demoTime;
        return;
    }
    if (demoTime - titleLastShown >= kEndDelay) {
        if (exploring_)
            holdAtEnd();
        else
            quitFlag = true;
    }
}

// Each clock of the show is moved by the object that owns it, as frames of a play
// from 0 would have moved it. The Demo replays only its own timeline, in laps of the
// time source's seek step, to learn when each effect was switched on (its first frame)
// and so how long it has run by the frame at `seconds`; that frame's clock is where the
// replay lands (the same float sums as the play's, at a fixed step).
void Demo::seek(float seconds)
{
    const float step = static_cast<float>(TimeSource::seekStep());
    constexpr float kNever = -1.0f;
    float t = demoTime;
    float snowFrom = kNever, scrollerFrom = kNever, fadeOutFrom = kNever, greetingFrom = kNever;
    while (t + step * 0.5f < seconds) {
        const float next = t + step;            // the clock at the end of the frame drawn at t
        // Switched on at the end of the frame: drawn from the next one.
        if (snowFrom == kNever && next >= snowfalls[0].startTime())
            snowFrom = next;
        if (scrollerFrom == kNever && next >= scroller.startTime())
            scrollerFrom = next;
        // Drawn from this very frame.
        if (fadeOutFrom == kNever && next >= kFadeOutTime)
            fadeOutFrom = t;
        if (greetingFrom == kNever && next >= kGreetingTime)
            greetingFrom = t;
        t = next;
    }
    demoTime = t;
    timer.reset();

    scene->seek(t);
    cameraScript.seek();
    snowman.seek(t);
    snowwoman.seek(t);
    treeOrnaments.seek(t);
    fadeIn.seek(t);
    if (snowFrom != kNever) {
        setSnowfallActive(true);
        for (Snowfall& snowfall : snowfalls)
            snowfall.seek(t - snowFrom);
    }
    if (scrollerFrom != kNever) {
        scrollerActive = true;
        scroller.start();
        scroller.seek(t - scrollerFrom);
    }
    if (fadeOutFrom != kNever)
        fadeOut.seek(t - fadeOutFrom);
    if (greetingFrom != kNever)
        title.seek(t - greetingFrom);
    titleLastShown = t;
    // Last: the music plays on while the rest is replayed, and would run ahead of
    // the pictures by the time that takes.
    music.seek(t);
}

void Demo::stop()
{
    cameraScript.stopThread();
    watcher_.reset();
    if (exploring_) {
        // The show clock is the process's: a show that ends leaves it running.
        TimeSource::setShowRate(1.0);
        music.stop();
        exploring_ = false;
    }
    if (viewport && listening_) {
        viewport->removeKeyListener(this);
        viewport->removeMouseListener(this);
        listening_ = false;
    }
    if (viewport)
        viewport->close();
}

void Demo::unload()
{
}

void Demo::setSnowfallActive(bool on)
{
    snowfallActive = on;
    for (Snowfall& snowfall : snowfalls)
        snowfall.setVisible(on);
}

// --- debug controls ----------------------------------------------------------------

void Demo::keyDown(uint32_t key, uint32_t flags)
{
    if (exploring_ && transportKey(key, flags))
        return;
    // Toggles act once per press, not again on the keyboard's auto-repeat.
    if (flags & kKeyWasDown)
        return;
    switch (key) {
    case VK_RETURN:
        if (viewport)
            viewport->setFullscreen(!viewport->isFullscreen());
        break;
    case 'A':
        dollySpeed = -kDollyStep;
        break;
    case 'Q':
        dollySpeed = kDollyStep;
        break;
    case 'S':
        levelCamera = true;
        break;
    case 'B':
    case 'D': {
        Colour ambient = scene->ambient();
        if (key == 'B')
            ambient.addClamped(kAmbientStep);
        else
            ambient.subtractClamped(kAmbientStep);
        scene->setAmbient(ambient);
        break;
    }
    case 'C':
        setSnowfallActive(!snowfallActive);
        break;
    case 'F':
        if (viewport)
            viewport->setShowFps(!viewport->showFps());
        break;
    case 'G':
        showTime = !showTime;
        break;
    case 'K':
        scene->setFlags(Mesh::kDynamicLighting, !scene->hasFlags(Mesh::kDynamicLighting));
        break;
    case 'L':
        scene->setFlags(Mesh::kLightmapping, !scene->hasFlags(Mesh::kLightmapping));
        break;
    case 'M':
        wireframe = !wireframe;
        glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
        break;
    case 'N': {
        GLboolean fog = GL_FALSE;
        glGetBooleanv(GL_FOG, &fog);
        if (fog)
            glDisable(GL_FOG);
        else
            glEnable(GL_FOG);
        break;
    }
    case 'I':
        turnSnowman(-kWalkTurn);
        break;
    case 'U':
        turnSnowman(kWalkTurn);
        break;
    case 'J':
        toggleSnowmanFlag(Character::kJumping);
        break;
    case 'W':
        toggleSnowmanFlag(Character::kWalking);
        break;
    case 'V':
        toggleSnowmanFlag(Character::kBackward);
        break;
    case 'P':
        if (scene->isPlaying()) {
            scene->stop();
        } else {
            scene->play();
            snowman.rewindDoor();
        }
        break;
    case 'Z':
        if (doorDebugFlag)
            snowman.closeDoor();
        else
            snowman.openDoor();
        doorDebugFlag = !doorDebugFlag;
        break;
    case 'T':
        scrollerActive = !scrollerActive;
        if (scrollerActive)
            scroller.start();
        break;
    default:
        break;
    }
}

void Demo::turnSnowman(float angle)
{
    Vector3 direction = snowman.walkDirection();
    direction.rotateAround(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), angle);
    snowman.setDirection(direction);
}

void Demo::toggleSnowmanFlag(int flag)
{
    if (snowman.hasFlags(flag))
        snowman.clearFlags(flag);
    else
        snowman.setFlags(flag);
}

void Demo::keyUp(uint32_t key, uint32_t flags)
{
    if (key == VK_SHIFT)
        shiftDown_ = false;
    if (key == 'A' && dollySpeed == -kDollyStep)
        dollySpeed = 0.0f;
    else if (key == 'Q' && dollySpeed == kDollyStep)
        dollySpeed = 0.0f;
}

void Demo::buttonDown(int button, int x, int y, uint32_t keys)
{
    // A click on the timeline seeks, and a drag along it scrubs.
    if (exploring_ && overlayShown_ && button == 0 && viewport && overlay_.hits(*viewport, x, y)) {
        scrubbing_ = true;
        requestSeek(overlay_.timeAt(*viewport, x));
        return;
    }
    mouseDrag = true;
    if (button == 2)
        if (const Camera* camera = scene->activeCamera())
            savedCameraPosition = camera->eye();
}

void Demo::buttonUp(int button, int x, int y, uint32_t keys)
{
    mouseDrag = false;
    scrubbing_ = false;
}

void Demo::mouseMove(int x, int y, int dx, int dy, uint32_t keys)
{
    if (scrubbing_ && viewport) {
        requestSeek(overlay_.timeAt(*viewport, x));
        return;
    }
    if (!mouseDrag)
        return;
    if (Camera* camera = scene->activeCamera()) {
        camera->yaw(static_cast<float>(dx) * kMouseTurn);
        camera->pitch(static_cast<float>(dy) * kMouseTurn);
    }
}
