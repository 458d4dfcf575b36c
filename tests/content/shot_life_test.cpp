// Shots with life: no camera holds still for more than about ten seconds of its slot,
// and the Christmas tree spans no more than about a third of the picture in a shot
// that is not about it (at the classic and the wide picture's shape).
#include "built_scene.h"
#include "camera_view.h"

#include "engine/render/camera.h"
#include "engine/render/face.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"
#include "tools/scenegen/scene_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace content_test;

namespace {

constexpr float kLongestStill = 10.5f;   // seconds
constexpr float kStep = 0.25f;
// How far the picture must move from where a stretch began for the camera to have
// moved, in radians: the view's turn and the eye's travel as seen from a subject at
// a shot's usual distance (a push, a crane, a track shift the picture by about that).
constexpr float kMove = 0.2f;
constexpr float kSubjectDistance = 400.0f;
constexpr float kMostTree = 0.34f;       // of the picture

float poseChange(const View& a, const View& b)
{
    const float turn = std::acos(std::clamp(a.forward.dot(b.forward), -1.0f, 1.0f));
    return turn + (b.eye - a.eye).length() / kSubjectDistance;
}

// The longest stretch of the slot over which the camera stays within kMove of the
// pose it had at the stretch's start; `from` gets its start.
float longestStill(Camera& camera, const Slot& slot, float& from)
{
    std::vector<View> views;
    for (float t = slot.start; t <= slot.end + 1e-3f; t += kStep)
        views.push_back(viewAt(camera, std::min(t, slot.end)));
    camera.rewind();
    float longest = 0.0f;
    for (size_t i = 0; i < views.size(); i++) {
        size_t j = i + 1;
        while (j < views.size() && poseChange(views[i], views[j]) < kMove)
            j++;
        const float still = (j - 1 - i) * kStep;
        if (still > longest)
            longest = still, from = slot.start + i * kStep;
    }
    return longest;
}

TEST(ShotLife, NoCameraHoldsStillForMoreThanTenSeconds)
{
    Scene* scene = builtScene();
    ASSERT_NE(scene, nullptr) << builtSceneError();
    for (const Slot& slot : kSlots) {
        Camera* camera = scene->findCamera(slot.camera.c_str());
        ASSERT_NE(camera, nullptr) << slot.camera;
        float from = slot.start;
        const float still = longestStill(*camera, slot, from);
        EXPECT_LE(still, kLongestStill) << slot.camera << " holds still for " << still << " s from " << from << " s";
    }
}

// The share of the picture that the mesh spans: the box round its vertices in front
// of the eye, as the frame holds it.
float coverage(const Mesh& mesh, const View& view)
{
    float left = 1.0f, right = -1.0f, bottom = 1.0f, top = -1.0f;
    const Vector3& t = mesh.translation();
    for (const CListObject* o = mesh.faces().head(); o; o = mesh.faces().nextOf(o)) {
        const Face* f = static_cast<const Face*>(o);
        for (int i = 0; i < 3; i++) {
            const Vector3 p = view.project(*f->vertex(i) + t);
            if (p.z <= view.nearClip)
                continue;
            left = std::min(left, p.x), right = std::max(right, p.x);
            bottom = std::min(bottom, p.y), top = std::max(top, p.y);
        }
    }
    const float width = std::min(right, 1.0f) - std::max(left, -1.0f);
    const float height = std::min(top, 1.0f) - std::max(bottom, -1.0f);
    return width > 0.0f && height > 0.0f ? width * height / 4.0f : 0.0f;
}

TEST(ShotLife, TheTreeTakesAThirdAtMostWhereTheShotIsNotAboutIt)
{
    Scene* scene = builtScene();
    ASSERT_NE(scene, nullptr) << builtSceneError();
    const Mesh* tree = scene->findMesh("arbol");
    ASSERT_NE(tree, nullptr);
    const std::vector<scenegen::ShotPlan> shots = scenegen::readShotPlans(testing_support::sourcePath("content/scene"));
    ASSERT_EQ(shots.size(), kSlots.size());
    int checked = 0;
    for (size_t k = 0; k < kSlots.size(); k++) {
        const Slot& slot = kSlots[k];
        const std::vector<std::string>& subjects = shots[k].subjects;
        if (std::find(subjects.begin(), subjects.end(), "arbol") != subjects.end())
            continue;
        Camera* camera = scene->findCamera(slot.camera.c_str());
        ASSERT_NE(camera, nullptr);
        for (const float aspect : {kClassicAspect, kWideAspect}) {
            float most = 0.0f, mostAt = slot.start;
            for (float t = slot.start; t <= slot.end; t += 0.5f) {
                const float share = coverage(*tree, viewAt(*camera, t, aspect));
                if (share > most)
                    most = share, mostAt = t;
            }
            EXPECT_LE(most, kMostTree) << slot.camera << ": the tree takes " << most * 100.0f << "% of the "
                                       << (aspect > 1.5f ? "wide" : "classic") << " picture at " << mostAt << " s";
        }
        camera->rewind();
        checked++;
    }
    EXPECT_GT(checked, 3) << "nearly every shot names the tree as what it is about";
}

}  // namespace
