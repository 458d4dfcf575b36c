/*
 * Builds a box of flakes, registers them with the scene and moves them on. setup() turns density
 * into a flake count, makes the shared texture and quad, and lets placeFlakes() draw positions and
 * sway from a recorded seed, so that rewind() can repeat them. Live frames and seeks both end in
 * fallRange(), which reads a sway time and writes to the flakes of its range alone; that is what
 * lets seek() split the work among threads. The scene's halo list refers to elements of flakes_,
 * so unload() takes them out before it frees the array, unless sceneCleared() has already dropped
 * the scene.
 */
#include "demo/snowfall.h"

#include "engine/core/time_source.h"
#include "engine/math/scalar.h"
#include "engine/platform/vfs.h"
#include "engine/scene/scene.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <vector>
#include <string>

namespace {

constexpr float kRandomScale = 3.0518509e-05f;     // 1 / 32767
constexpr float kInverseScaleCubed = 0.18658893f;  // 1 / 1.75³: flakes per scaled cubic unit
constexpr int kFetchAhead = 4;                     // flakes asked for ahead of use

}  // namespace

Snowfall::~Snowfall()
{
    // The flakes must leave the scene's list while the array still exists, so this cannot be left
    // to the members' own destructors.
    unload();
}

float Snowfall::random()
{
    // The classic C library generator: fifteen bits a draw, the same sequence for
    // the same seed on every platform.
    seed_ = seed_ * 214013u + 2531011u;
    // The low sixteen bits of the state are dropped. From seed 2004 the state becomes 431413063,
    // its upper part is 6582, and the result is about 0.2009. Both 0 and 1 can come out.
    return static_cast<float>((seed_ >> 16) & 0x7FFF) * kRandomScale;
}

uint8_t Snowfall::textureAlpha(int x, int y)
{
    const int dx = x - kTextureSize / 2;
    const int dy = y - kTextureSize / 2;
    const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    float a = 0.0f;
    if (d <= 16.0f) {
        // The angle runs from 0 at the centre to a quarter turn at distance 16. At distance 8 the
        // sine squared is one half, so the alpha byte is 127 after truncation.
        const float s = std::sin(d / 16.0f * kmath::kQuarterTurn);
        a = 1.0f - s * s;
    }
    return static_cast<uint8_t>(a * 255.0f);
}

void Snowfall::setup(Scene* scene, const Vector3& corner1, const Vector3& corner2, float density)
{
    // A repeated setup must first take the old flakes out of the old scene, because replacing
    // flakes_ below frees them.
    unload();

    settingsReport_.clear();
    // A failed read leaves startTime_ as it was, perhaps from an earlier setup, so the default is
    // assigned explicitly and added to the reason.
    if (!readStartTime(startTime_, settingsReport_)) {
        startTime_ = kDefaultStartTime;
        char fallback[64];
        std::snprintf(fallback, sizeof fallback, "; the snow starts at %g s", static_cast<double>(kDefaultStartTime));
        settingsReport_.what += fallback;
    }

    boxMaximum_ = corner2 * kScale;
    boxMinimum_ = corner1 * kScale;
    const Vector3& lo = boxMinimum_;
    const Vector3& hi = boxMaximum_;
    // The edges are already scaled, hence the inverse cube. A box of 10 units a side measures 17.5
    // here, and density 1 gives about 1000 flakes. A NaN fails both comparisons below and also
    // gives none.
    const float count = density * kInverseScaleCubed * (hi.z - lo.z) * (hi.y - lo.y) * (hi.x - lo.x);
    // An inverted box or a silly density gives no flakes rather than a huge allocation.
    flakeCount_ = (count > 0.0f && count < static_cast<float>(kMaxFlakes)) ? static_cast<int>(count) : 0;
    if (flakeCount_ > 0)
        flakes_.reset(new (std::nothrow) SnowFlake[static_cast<size_t>(flakeCount_)]);
    // Covers both a count of 0 and a failed allocation; the loops over flakeCount_ then never
    // touch a null array.
    if (!flakes_)
        flakeCount_ = 0;

    // The pixels are all white and differ in alpha alone, so the soft edge comes from blending.
    // They must be filled in before the upload.
    texture_.create(kTextureSize, kTextureSize, 32);
    for (int r = 0; r < kTextureSize; r++)
        for (int c = 0; c < kTextureSize; c++)
            texture_.setPixel(c, r, static_cast<uint32_t>(textureAlpha(c, r)) << 24 | 0xFFFFFFu);
    texture_.upload();

    // A flat square in the xz plane, 4 units a side and 7 after scaling, split into two triangles
    // along the diagonal from corner 0 to corner 2.
    const Vector3 corners[4] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    const Vector3 texCoords[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Vector3 up(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < 4; i++) {
        quadCorners_[i].reset(corners[i] * kScale);
        quadCorners_[i].setNormal(up);
        textureCorners_[i].reset(texCoords[i]);
    }
    faces_[0].set(&quadCorners_[0], &quadCorners_[1], &quadCorners_[2]);
    faces_[0].setTexCoords(&textureCorners_[0], &textureCorners_[1], &textureCorners_[2]);
    faces_[1].set(&quadCorners_[0], &quadCorners_[2], &quadCorners_[3]);
    faces_[1].setTexCoords(&textureCorners_[0], &textureCorners_[2], &textureCorners_[3]);
    for (Face& face : faces_) {
        face.computeNormal();
        for (int i = 0; i < 3; i++)
            face.setCornerNormal(i, up);
    }

    seed_ = TimeSource::isFixed() ? kFixedSeed : static_cast<uint32_t>(std::time(nullptr));
    // random() overwrites seed_ with every draw, so the starting value is kept apart for
    // placeFlakes().
    firstSeed_ = seed_;

    for (int i = 0; i < flakeCount_; i++) {
        SnowFlake& flake = flakes_[i];
        // The material lives inside the flake, which gives every flake its own opacity. The
        // pointer stays good because the array is never resized.
        flake.setMaterial(&flake.flakeMaterial);
        flake.flakeMaterial.useTexture(&texture_);

        // Every flake links the same shared corners and faces in the same order, so
        // the intrusive links agree whichever flake's list wrote them last.
        for (Vertex& corner : quadCorners_)
            flake.vertices().insert(&corner);
        for (Vertex& corner : textureCorners_)
            flake.texCoords().insert(&corner);
        for (Face& face : faces_)
            flake.faces().insert(&face);

        flake.setBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        flake.setType(Mesh::kHalo);
        flake.setVisible(true);
        if (scene)
            scene->halos().insert(&flake);
    }
    placeFlakes();
    visible_ = true;
    // scene_ is set only when flakes really went into a list, so unload() has nothing to undo
    // after a setup without a scene or without flakes.
    if (scene && flakeCount_ > 0) {
        scene_ = scene;
        scene_->addListener(this);
    }
    start();
}

// The draws in the order setup() has always made them, so that a seed gives the
// same snow in every run and again after a rewind.
void Snowfall::placeFlakes()
{
    seed_ = firstSeed_;
    const Vector3& lo = boxMinimum_;
    const Vector3& hi = boxMaximum_;
    for (int i = 0; i < flakeCount_; i++) {
        SnowFlake& flake = flakes_[i];
        flake.flakeMaterial.setColour(Colour(1.0f, 1.0f, 1.0f, 1.0f));
        // Seven draws are made per flake: four for the sway, three for the position. Adding,
        // removing or reordering one changes the snow a given seed produces.
        flake.swayAmplitudeX = random() * 0.175f;
        flake.swayAmplitudeY = random() * 0.175f;
        // Between pi and 4 pi radians per second, that is from half a swing to two full swings a
        // second.
        flake.swayFrequencyX = random() * 9.42477f + 3.14159f;
        flake.swayFrequencyY = random() * 9.42477f + 3.14159f;

        // Separate statements fix the order of the draws; as arguments of one call they could be
        // evaluated in any order.
        const float x = lo.x + random() * (hi.x - lo.x);
        const float y = lo.y + random() * (hi.y - lo.y);
        const float z = lo.z + random() * (hi.z - lo.z);
        flake.setPosition(Vector3(x, y, z));
        // The home point fallRange() returns the flake to, in x and y, after it has passed the
        // floor.
        flake.setInitialTranslation(Vector3(x, y, z));
        flake.setShown(true);
        flake.computeCentre();
    }
}

void Snowfall::rewind()
{
    placeFlakes();
    // placeFlakes() shows every flake, so a snowfall that was hidden has to be hidden again.
    for (int i = 0; i < flakeCount_; i++)
        flakes_[i].setShown(visible_);
    start();
}

bool Snowfall::readStartTime(float& seconds, LoadReport& report)
{
    VFILE* file = vfs_fopen(kSettingsFile, "rb");
    if (!file) {
        report.set(kSettingsFile, 0, std::string("cannot be read (") + vfs_lastErrorText() + ")");
        return false;
    }
    char text[33];
    const size_t length = vfs_fread(text, 1, 32, file);
    // At most 32 bytes are read into 33, which leaves room for the terminator. Anything later in
    // the file is ignored.
    text[length] = '\0';
    vfs_fclose(file);
    const char* p = text + byteOrderMarkLength(text, length);
    const char* begin = p;
    while (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n')
        begin++;
    const int line = lineAt(p, static_cast<size_t>(begin - p));
    float value = 0.0f;
    int used = 0;
    // The conversion count leaves out %n, so 1 means a number was read, and used is then its
    // length for the message below. Text after the number is accepted.
    if (std::sscanf(begin, "%f%n", &value, &used) != 1) {
        const char* end = begin;
        while (*end && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')
            end++;
        report.set(kSettingsFile, line, *begin ? quotedWord(begin, static_cast<size_t>(end - begin)) + " is not a time in seconds"
                                               : std::string("holds no time in seconds"));
        return false;
    }
    // Written as a negated range so that a NaN, which sscanf can read, is refused too.
    if (!(value >= 0.0f && value <= kMaxStartTime)) {
        report.set(kSettingsFile, line, quotedWord(begin, static_cast<size_t>(used)) + " is not a time from 0 to " +
                                            std::to_string(static_cast<int>(kMaxStartTime)) + " seconds");
        return false;
    }
    seconds = value;
    return true;
}

void Snowfall::setVisible(bool on)
{
    // Repeating true leaves a running sway alone. Hiding does not stop the flakes: fall() moves
    // them whether shown or not.
    if (on && !visible_)
        start();
    visible_ = on;
    for (int i = 0; i < flakeCount_; i++)
        flakes_[i].setShown(on);
}

void Snowfall::start()
{
    timer_.reset();
    swayTime_ = 0.0f;
}

void Snowfall::frame()
{
    fall(static_cast<float>(timer_.elapsed()));
}

void Snowfall::frames(int count)
{
    // Four steps over a lap of 0.04 s advance the sway by 0.01 s each but drop a flake by four
    // full falls, 14 units. With count 0 the division is never reached.
    const float lap = static_cast<float>(timer_.elapsed());
    for (int i = 0; i < count; i++)
        fall(lap / static_cast<float>(count));
}

// The flakes move independently of one another: the frames are replayed on a few
// threads, each over its share of the flakes, with the same sums as one thread makes.
void Snowfall::seek(float seconds)
{
    const float step = static_cast<float>(TimeSource::seekStep());
    int frames = 0;
    // The half step rounds to the nearest whole frame and absorbs float error in the sum: with a
    // step of 0.25, both 1.0 and 1.1 seconds give 4 frames.
    for (float framed = 0.0f; framed + step * 0.5f < seconds; framed += step)
        frames++;
    const float sway = swayTime_;
    const auto replay = [this, frames, step, sway](int from, int to) {
        float time = sway;
        for (int k = 0; k < frames; k++) {
            time += step;
            fallRange(time, from, to);
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // A thread is worth starting for 64 flakes or more: 1000 flakes on eight cores make 4 shares,
    // 100 flakes make one, which runs on the calling thread.
    const int shares = std::max(1, std::min({static_cast<int>(cores), kSeekThreads, flakeCount_ / 64}));
    std::vector<std::thread> threads;
    int from = 0;
    for (int i = 0; i < shares; i++) {
        // Multiplying before dividing leaves no flake out: 257 flakes in 4 shares end at 64, 128,
        // 192 and 257.
        const int to = flakeCount_ * (i + 1) / shares;
        try {
            if (i + 1 < shares)
                threads.emplace_back(replay, from, to);
            else
                replay(from, to);
        } catch (const std::system_error&) {
            replay(from, to);       // no thread to be had: this one does the share
        }
        from = to;
    }
    for (std::thread& thread : threads)
        thread.join();
    // Added step by step, as the replay does, because one multiplication could round differently
    // from the live run.
    for (int k = 0; k < frames; k++)
        swayTime_ += step;
    // Keeps the time spent seeking out of the next frame's lap.
    timer_.reset();
}

void Snowfall::fall(float seconds)
{
    swayTime_ += seconds;
    fallRange(swayTime_, 0, flakeCount_);
}

void Snowfall::fallRange(float swayTime, int from, int to)
{
    const Vector3& lo = boxMinimum_;
    const Vector3& hi = boxMaximum_;
    // A quarter of the height, negative: for z from 0 to 100 it is -25, so a flake at 90 gets
    // alpha 0.4 and one at 75 or lower gets 1.
    const float fadeDepth = hi.z - (hi.z - lo.z) * 0.25f - hi.z;     // negative
    for (int i = from; i < to; i++) {
        // The flakes are large objects: ask for the ones a few steps on ahead of use.
        if (i + kFetchAhead < to) {
            const SnowFlake& later = flakes_[i + kFetchAhead];
            later.prefetch();
            later.flakeMaterial.prefetch();
            __builtin_prefetch(&later.swayAmplitudeX);
        }
        SnowFlake& flake = flakes_[i];
        const Vector3& p = flake.translation();
        const Vector3& home = flake.initialTranslation();
        float z = p.z - kFall;
        // The fall is fixed per step, while the sway depends on the clock. The offset is added to
        // the current position, at most amplitude times frequency: 0.1 at 5 radians per second
        // moves up to 0.5 units a step.
        float x = std::cos(swayTime * flake.swayFrequencyX) * flake.swayFrequencyX * flake.swayAmplitudeX + p.x;
        float y = std::sin(swayTime * flake.swayFrequencyY) * flake.swayAmplitudeY * flake.swayFrequencyY + p.y;
        if (z < lo.z) {
            // Back at the top the alpha below works out as 0, so the jump is not seen.
            z = hi.z;
            x = home.x;
            y = home.y;
        }
        // Outside the box the sway turns back; this step's position stands.
        if (x <= lo.x || x >= hi.x)
            flake.swayAmplitudeX = -flake.swayAmplitudeX;
        if (y <= lo.y || y >= hi.y)
            flake.swayAmplitudeY = -flake.swayAmplitudeY;

        float alpha = (z - hi.z) / fadeDepth;
        if (alpha < 0.0f)
            alpha = 0.0f;
        if (alpha > 1.0f)
            alpha = 1.0f;
        Colour colour = flake.flakeMaterial.colour();
        colour.a = alpha;
        flake.flakeMaterial.setColour(colour);
        flake.setPosition(Vector3(x, y, z));
    }
}

void Snowfall::unload()
{
    // Null after sceneCleared() or an earlier unload, which makes a second call harmless.
    if (scene_) {
        for (int i = 0; i < flakeCount_; i++)
            scene_->halos().remove(&flakes_[i]);
        scene_->removeListener(this);
        scene_ = nullptr;
    }
    flakes_.reset();
    flakeCount_ = 0;
}

void Snowfall::sceneCleared(Scene& scene)
{
    // The scene is going away, so unload() must not touch its list or listeners later. The flakes
    // themselves stay allocated until then.
    if (&scene == scene_)
        scene_ = nullptr;
}
