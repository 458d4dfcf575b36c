// Snowfall: an axis-aligned box of the scene filled with drifting snowflakes.
//
// The flakes are halos in the scene's halo list, so the scene draws them (camera-
// facing, farthest first) with a soft round texture the snowfall makes itself; the
// snowfall only moves them. Each frame a flake falls a fixed 3.5 units, sways on
// two sines of its own, fades in over the top quarter of the box and, below the
// box floor, starts again at the top above its home point.
//
//     snowfall.setup(scene, lower, upper, density);   // GL context current
//     snowfall.setVisible(true);                      // the sway clock starts here
//     every frame, after scene.render(): snowfall.frame();
//
// The corners are in unscaled units (the snowfall scales them by 1.75); density is
// flakes per cubic unscaled unit. "snow.cfg" holds the demo time at which the owner
// shows the snow, seconds from 0 to kMaxStartTime; when the file is missing or holds
// anything else the snow shows at 19.5 and settingsReport() says why. The snowfall owns its flakes:
// unload() or the destructor takes them out of the scene's halo list and frees them;
// when the scene goes first it tells the snowfall (SceneListener), so the two can be
// destroyed in either order. Flake positions come from a seeded generator: the clock
// seeds it, except with a fixed time step, where a fixed seed makes runs repeatable.
#pragma once

#include "demo/load_report.h"
#include "demo/snow_flake.h"
#include "engine/math/vector3.h"
#include "engine/platform/layer.h"
#include "engine/core/timer.h"
#include "engine/render/face.h"
#include "engine/render/texture.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene_listener.h"

#include <cstdint>
#include <memory>

class Scene;

class Snowfall : public Layer, public SceneListener {
public:
    static constexpr const char* kSettingsFile = "snow.cfg";
    static constexpr float kDefaultStartTime = 19.5f;   // demo seconds, without "snow.cfg"
    static constexpr float kScale = 1.75f;              // box and quad scale
    static constexpr float kFall = 3.5f;                // scene units per frame
    static constexpr int kTextureSize = 32;             // pixels
    static constexpr uint32_t kFixedSeed = 2004;        // fixed-step runs
    static constexpr int kMaxFlakes = 1 << 20;
    static constexpr float kMaxStartTime = 3600.0f;     // demo seconds
    static constexpr int kSeekThreads = 4;              // a seek replays the flakes on at most these

    Snowfall() = default;
    ~Snowfall() override;

    void setup(Scene* scene, const Vector3& corner1, const Vector3& corner2, float density);
    void setVisible(bool on);       // shows or hides every flake; showing restarts the sway clock
    bool isVisible() const { return visible_; }

    void frame() override;          // moves every flake one step; draws nothing
    // Moves every flake count steps, the time since the last frame shared among them
    // (a show played faster than it was made); 0 steps only takes the lap.
    void frames(int count);
    void start() override;          // sway clock back to 0
    // The flakes as if frame() had been called for `seconds` of frames since the snow
    // was shown (laps of the time source's seek step): each flake's fall and sway are
    // replayed step by step, so a fixed step gives exactly the flakes of that run.
    void seek(float seconds);
    void unload() override;         // flakes out of the scene and freed
    // Every flake back where setup() placed it, with its sway, and the sway clock at 0:
    // the snow as it was before its first frame.
    void rewind();

    // The start time "snow.cfg" gives: false, leaving seconds as it is, when the file
    // cannot be read or holds no number from 0 to kMaxStartTime (report says which).
    static bool readStartTime(float& seconds, LoadReport& report);
    // Why setup() took the default start time; empty when "snow.cfg" gave one.
    const LoadReport& settingsReport() const { return settingsReport_; }
    void setStartTime(float seconds) { startTime_ = seconds; }

    void sceneCleared(Scene& scene) override;

    float startTime() const { return startTime_; }      // demo seconds
    int flakeCount() const { return flakeCount_; }
    SnowFlake* flake(int index) const { return index >= 0 && index < flakeCount_ ? &flakes_[index] : nullptr; }
    const Vector3& boxMinimum() const { return boxMinimum_; }   // scaled
    const Vector3& boxMaximum() const { return boxMaximum_; }
    const Texture& texture() const { return texture_; }
    float swayTime() const { return swayTime_; }

    // The flake texture's alpha at column x, row y of kTextureSize: 1 - sin²(d / 16 × π/2)
    // at distance d from (16, 16), 0 from 16 on.
    static uint8_t textureAlpha(int x, int y);

private:
    void fall(float seconds);       // one frame's step of every flake
    void fallRange(float swayTime, int from, int to);   // the step of flakes from .. to - 1
    void placeFlakes();             // positions and sway drawn from the seed
    float random();                 // 0 … 1, fifteen bits

    float startTime_ = kDefaultStartTime;
    int flakeCount_ = 0;
    float swayTime_ = 0.0f;         // seconds
    Timer timer_;
    Vertex quadCorners_[4];         // shared by the flakes
    Vertex textureCorners_[4];
    Face faces_[2];
    std::unique_ptr<SnowFlake[]> flakes_;
    Texture texture_;
    Vector3 boxMaximum_;
    Vector3 boxMinimum_;
    Scene* scene_ = nullptr;        // the flakes are in its halo list; not owned
    uint32_t seed_ = 0;
    uint32_t firstSeed_ = 0;        // the seed setup() placed the flakes with
    bool visible_ = true;
    LoadReport settingsReport_;
};
