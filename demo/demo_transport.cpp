// The Demo's transport while it is explored: pause, seek, speed, the cuts, the keys
// and the timeline. A seek plays the show from its start to the time asked for,
// through the same seeking as --start-at, so that the first frame after it is the
// picture --start-at gives there; a paused show draws that frame and then holds it.
#include "demo/demo.h"

#include "demo/demo_commands.h"
#include "engine/core/time_source.h"
#include "engine/platform/viewport.h"
#include "engine/platform/virtual_keys.h"
#include "engine/render/camera.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr float kCutTolerance = 0.25f;     // seconds: "previous" from just after a cut goes one further

// The wall clock of the overlay's notices, in seconds.
double wallSeconds()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Demo::startTransport()
{
    exploring_ = true;
    paused_ = false;
    heldAtEnd_ = false;
    speedIndex_ = kNormalSpeed;
    pendingSeek_ = -1.0f;
    landing_ = false;
    snowDebt_ = 0.0f;
    overlay_.setLength(length());
    updateMarks();
    registerTransportCommands(viewport->console(), *this);
    if (!dataFolderChoice.empty())
        watchFolder(dataFolderChoice);
}

// Every mark of the timeline: the cuts of the camera script, the moments the show
// switches its effects on.
void Demo::updateMarks()
{
    cuts_ = cameraScript.cuts();
    std::stable_sort(cuts_.begin(), cuts_.end(), [](const CameraScript::Cut& a, const CameraScript::Cut& b) {
        return a.time < b.time;
    });
    std::vector<TimelineOverlay::Mark> marks;
    for (const CameraScript::Cut& cut : cuts_)
        marks.push_back({cut.time, true});
    for (const float effect : {snowfalls[0].startTime(), scroller.startTime(), kFadeOutTime, kGreetingTime})
        marks.push_back({effect, false});
    overlay_.setMarks(std::move(marks));
}

// [SECTION] Seeking

void Demo::restartShow()
{
    cameraScript.stopThread();
    music.stop();
    scene->rewind();
    scene->setActiveCamera(static_cast<Camera*>(scene->cameras().head()));
    snowman.rewind();
    snowwoman.rewind();
    for (Snowfall& snowfall : snowfalls)
        snowfall.rewind();
    setSnowfallActive(false);
    scrollerActive = false;
    scroller.setHolding(false);
    title.rewind();
    titleLastShown = 0.0f;
    beginShow(false);
}

void Demo::seekTo(float seconds)
{
    if (!(seconds >= 0.0f))
        seconds = 0.0f;
    seconds = std::min(seconds, length());
    pendingSeek_ = -1.0f;
    heldAtEnd_ = false;
    aheadOfClock_ = false;
    restartShow();
    if (seconds > 0.0f)
        seek(seconds);
    else
        music.seek(0.0);
    landing_ = true;
    snowDebt_ = 0.0f;
    applyRate();
}

void Demo::requestSeek(float seconds)
{
    if (!(seconds >= 0.0f))
        seconds = 0.0f;
    pendingSeek_ = std::min(seconds, length());
}

float Demo::seekTarget() const
{
    return pendingSeek_ >= 0.0f ? pendingSeek_ : demoTime;
}

bool Demo::requestCut(int direction)
{
    // A cut is sought a frame past its time stamp: the first frame that shows its camera.
    const float landing = static_cast<float>(TimeSource::seekStep());
    const float from = seekTarget();
    if (direction > 0) {
        for (const CameraScript::Cut& cut : cuts_)
            if (cut.time + landing > from + 1e-3f) {
                requestSeek(cut.time + landing);
                return true;
            }
        return false;
    }
    for (auto it = cuts_.rbegin(); it != cuts_.rend(); ++it)
        if (it->time + landing < from - kCutTolerance) {
            requestSeek(it->time + landing);
            return true;
        }
    return false;
}

// [SECTION] Pause and speed

// A show that stops holds the frame it would draw next, drawn whole: the picture a
// show started at its clock shows first (see beginFrameTransport).
void Demo::setPaused(bool on)
{
    if (on && !paused_ && !heldAtEnd_)
        landing_ = true;
    paused_ = on;
    if (!on && heldAtEnd_) {
        // Play from the end starts the show again.
        requestSeek(0.0f);
        heldAtEnd_ = false;
    } else if (!on && aheadOfClock_) {
        // The held picture has the scene and the figures a frame past the clock. With
        // a fixed step the show plays on exactly as one started at the clock does;
        // in real time a frame's lead is nothing to wait for a seek over.
        if (TimeSource::isFixed() && pendingSeek_ < 0.0f)
            requestSeek(demoTime);
        aheadOfClock_ = false;
    }
    applyRate();
}

void Demo::setSpeedIndex(int index)
{
    speedIndex_ = std::clamp(index, 0, kSpeedCount - 1);
    snowDebt_ = 0.0f;
    applyRate();
}

void Demo::holdAtEnd()
{
    heldAtEnd_ = true;
    landing_ = true;
    applyRate();
}

// The show clock runs at the speed, or stands; the music plays along at the speed the
// show was made for and is silent otherwise.
void Demo::applyRate()
{
    const bool standing = paused_ || heldAtEnd_;
    TimeSource::setShowRate(standing ? 0.0 : static_cast<double>(kSpeeds[speedIndex_]));
    if (standing || speedIndex_ != kNormalSpeed) {
        music.stop();
        return;
    }
    if (!music.isPlaying()) {
        music.seek(demoTime);
        music.resume();
    }
}

int Demo::snowSteps()
{
    // The snow falls a fixed distance a frame: at other speeds it falls as many
    // times a frame as the speed says, a quarter speed once every fourth frame.
    if (!exploring_ || speedIndex_ == kNormalSpeed || landing_)
        return 1;
    snowDebt_ += kSpeeds[speedIndex_];
    const int steps = static_cast<int>(snowDebt_);
    snowDebt_ -= static_cast<float>(steps);
    return steps;
}

// [SECTION] Frames

Demo::FrameHold Demo::beginFrameTransport()
{
    if (!exploring_)
        return kMoving;
    if (pendingSeek_ >= 0.0f)
        seekTo(pendingSeek_);
    pollWatcher();
    const bool standing = paused_ || heldAtEnd_;
    if (!landing_)
        return standing ? kHoldAll : kMoving;
    // The first frame after a seek draws what the first frame of --start-at draws;
    // a paused show then holds that picture: what its frame would move on after the
    // scene is drawn stays where the seek left it, and so does the show's clock.
    TimeSource::setShowRate(1.0);
    aheadOfClock_ = standing;
    return standing ? kHoldEffects : kMoving;
}

void Demo::holdRestOfFrame()
{
    TimeSource::setShowRate(0.0);
}

void Demo::endFrameTransport()
{
    if (!exploring_)
        return;
    drawOverlay();
    if (landing_) {
        landing_ = false;
        applyRate();
    }
}

void Demo::drawOverlay()
{
    TimelineOverlay::State state;
    state.time = demoTime;
    const Camera* camera = scene->activeCamera();
    state.camera = camera ? camera->name() : "";
    state.paused = paused_;
    state.speed = kSpeeds[speedIndex_];
    state.atEnd = heldAtEnd_;
    overlay_.draw(*viewport, state, problems_, kFeedCount, overlayShown_, wallSeconds());
}

// [SECTION] Keys

bool Demo::transportKey(uint32_t key, uint32_t flags)
{
    const bool repeat = (flags & (1u << 30)) != 0;
    const float step = shiftDown_ ? kFineSeekStep : kSeekStep;
    switch (key) {
    case VK_SHIFT:
        shiftDown_ = true;
        return true;
    case VK_SPACE:
        if (!repeat)
            setPaused(!(paused_ || heldAtEnd_));
        return true;
    case VK_LEFT:
        requestSeek(seekTarget() - step);
        return true;
    case VK_RIGHT:
        requestSeek(seekTarget() + step);
        return true;
    case VK_UP:
        requestCut(-1);
        return true;
    case VK_DOWN:
        requestCut(+1);
        return true;
    case VK_HOME:
        requestSeek(0.0f);
        return true;
    case VK_OEM_4:      // [
    case VK_OEM_6:      // ]
        if (!repeat)
            setSpeedIndex(speedIndex_ + (key == VK_OEM_6 ? 1 : -1));
        return true;
    case VK_BACK:
        setSpeedIndex(kNormalSpeed);
        return true;
    case 'O':
        if (!repeat)
            overlayShown_ = !overlayShown_;
        return true;
    case VK_F1 + 4:     // F5
        if (!repeat)
            reloadAll();
        return true;
    default:
        return false;
    }
}
