// TreeOrnaments: the Christmas tree's ornaments blinking. Three groups of balls (red,
// green, blue) and the star on top each switch between their look as loaded and a
// glowing look, on their own phase of a two-second cycle, so the colours chase each
// other around the tree.
//
//     ornaments.setup(scene);     // after the scene compiled its meshes; GL current
//     ornaments.start();          // blink clock at 0
//     every frame, after scene.render(): ornaments.frame();
//
// setup() records a second display list per ornament mesh with a strong emission
// colour in its material; frame() only tells each mesh which of its two lists to
// call, so blinking costs no recompilation and the choice shows in the next frame.
// The emission colours stay in the materials; the lit lists live until release().
// Names the scene does not hold are skipped; a group takes at most 32 meshes.
#pragma once

#include "engine/platform/layer.h"
#include "engine/core/timer.h"

class Material;
class Mesh;
class Scene;

class TreeOrnaments : public Layer {
public:
    static constexpr int kMaxGroupSize = 32;
    enum Group { kRed, kGreen, kBlue, kGroups };

    TreeOrnaments() = default;

    void setup(Scene* scene);
    // Gives every ornament mesh back the list it had and deletes the lit lists (GL
    // current): before the scene goes, or before setup() on another.
    void release();
    void start() override;
    void frame() override;
    // The blink clock at `seconds` since start() as a run of frames reaches it (laps of
    // the time source's seek step), each ornament showing the look chosen there.
    void seek(float seconds);

    // Whether a group (or the star) glows at blink time t, seconds.
    static bool isGroupLit(int group, float t);
    static bool isStarLit(float t);

    int groupSize(int group) const { return groupSizes_[group]; }
    Mesh* star() const { return star_; }
    unsigned unlitList(int group, int index) const { return lists_[group][index].unlit; }
    unsigned litList(int group, int index) const { return lists_[group][index].lit; }
    float blinkTime() const { return blinkTime_; }

private:
    void chooseLists();             // each mesh's look for the blink clock

    struct ListPair {
        unsigned unlit = 0;     // GL display list names
        unsigned lit = 0;
    };

    ListPair lists_[kGroups][kMaxGroupSize];
    unsigned starUnlit_ = 0;
    unsigned starLit_ = 0;
    // Plain arrays, not object lists: the meshes already use their list links in
    // the scene's own lists.
    Mesh* groups_[kGroups][kMaxGroupSize] = {};     // not owned
    int groupSizes_[kGroups] = {};
    Mesh* star_ = nullptr;              // not owned
    float blinkTime_ = 0.0f;            // seconds since start
    Timer timer_;
    Material* materials_[kGroups] = {}; // not owned
};
