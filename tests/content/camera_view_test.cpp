// Every camera at the start, the middle and the end of its slot: its eye is outside
// every solid thing, above the snow, its horizon level, and what its shot is about
// (one of the subjects cameras.txt names) is in the picture and not hidden behind
// the cottage, the tree or a pine.
#include "built_scene.h"
#include "camera_view.h"
#include "figure_positions.h"

#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"
#include "tools/scenegen/scene_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace content_test;

namespace {

constexpr float kGround = -145.0f;

// Matches by prefix, so numbered copies count as well: "pino3" is an occluder through "pino".
bool isOccluder(const char* name)
{
    static const char* const kOccluders[] = {"casa", "tejado", "arbol", "pino"};
    for (const char* o : kOccluders)
        if (std::strncmp(name, o, std::strlen(o)) == 0)
            return true;
    return false;
}

// Points of a subject that a shot must show: for a figure, its middle and its head
// where the choreography has it at that time; for anything else, the centre and the
// top of its box.
std::vector<Vector3> subjectPoints(Scene& scene, const std::string& name, float time)
{
    Vector3 base;
    // A figure's position comes back at ground height, -145, so these two points lie at z = -90
    // and z = -45.
    if (figurePosition(scene, name, time, base))
        return {base + Vector3(0.0f, 0.0f, 55.0f), base + Vector3(0.0f, 0.0f, 100.0f)};
    const Mesh* mesh = scene.findMesh(name.c_str());
    // Halos are searched only if findMesh found nothing, and the loop stops at the first match.
    for (const CListObject* o = scene.halos().head(); o && !mesh; o = scene.halos().nextOf(o)) {
        if (Scene::nodeNameMatches(static_cast<const Mesh*>(o)->name(), name.c_str()))
            mesh = static_cast<const Mesh*>(o);
    }
    if (!mesh)
        return {};
    const Box box = worldBox(*mesh);
    Vector3 top = box.centre();
    // Taken a tenth of the height below the real top: a box from z = 0 to z = 200 gives 180.
    top.z = box.high.z - (box.high.z - box.low.z) * 0.1f;
    return {box.centre(), top};
}

TEST(CameraViews, EyesOutsideSolidsAndSubjectsInView)
{
    Scene* scene = builtScene();
    ASSERT_NE(scene, nullptr) << builtSceneError();
    const std::vector<scenegen::ShotPlan> shots = scenegen::readShotPlans(testing_support::sourcePath("content/scene"));
    ASSERT_EQ(shots.size(), kSlots.size());
    for (size_t k = 0; k < kSlots.size(); k++) {
        const Slot& slot = kSlots[k];
        const scenegen::ShotPlan& shot = shots[k];
        ASSERT_EQ(shot.camera, slot.camera);
        ASSERT_FALSE(shot.subjects.empty()) << slot.camera;
        Camera* camera = scene->findCamera(slot.camera.c_str());
        ASSERT_NE(camera, nullptr);
        for (const float time : {slot.start + 0.05f, (slot.start + slot.end) * 0.5f, slot.end - 0.05f}) {
            const View view = viewAt(*camera, time);
            const std::string where = slot.camera + " at " + std::to_string(time) + " s";
            EXPECT_GT(view.eye.z, kGround + 8.0f) << where << ": the eye is in the snow";
            EXPECT_LT(std::fabs(view.right.z), 0.03f) << where << ": the horizon is not level";
            for (const CListObject* o = scene->meshes().head(); o; o = scene->meshes().nextOf(o)) {
                const Mesh& mesh = *static_cast<const Mesh*>(o);
                if (!mesh.boundingVolume())
                    continue;
                Box box = worldBox(*mesh.boundingVolume());
                box.low = box.low - mesh.boundingVolume()->translation() + mesh.translation();
                box.high = box.high - mesh.boundingVolume()->translation() + mesh.translation();
                EXPECT_FALSE(box.contains(view.eye, view.nearClip)) << where << ": the eye is inside " << mesh.name();
            }
            std::string shown;
            for (const std::string& subject : shot.subjects) {
                const std::vector<Vector3> points = subjectPoints(*scene, subject, time);
                ASSERT_FALSE(points.empty()) << where << ": no subject " << subject;
                int seen = 0;
                for (const Vector3& p : points) {
                    const Vector3 ndc = view.project(p);
                    const bool framed = ndc.z > view.nearClip && std::fabs(ndc.x) < 0.92f && std::fabs(ndc.y) < 0.92f;
                    bool hidden = false;
                    for (const CListObject* o = scene->renderList().head(); o && framed && !hidden; o = scene->renderList().nextOf(o)) {
                        const Mesh& mesh = *static_cast<const Mesh*>(o);
                        if (isOccluder(mesh.name()) && subject.compare(0, std::strlen(mesh.name()), mesh.name()) != 0)
                            hidden = crosses(mesh, view.eye, p);
                    }
                    seen += framed && !hidden;
                }
                if (seen > 0)
                    shown += " " + subject;
            }
            EXPECT_FALSE(shown.empty()) << where << ": none of its subjects is in the picture";
        }
        camera->rewind();
    }
}

}  // namespace

namespace {

// Between its keys a camera turns by spherical interpolation, which can tilt a
// level view: the horizon stays level all through every slot.
TEST(CameraViews, HorizonsStayLevelThroughEverySlot)
{
    Scene* scene = builtScene();
    ASSERT_NE(scene, nullptr) << builtSceneError();
    for (const Slot& slot : kSlots) {
        Camera* camera = scene->findCamera(slot.camera.c_str());
        ASSERT_NE(camera, nullptr);
        float worst = 0.0f, worstAt = slot.start;
        for (float t = slot.start; t <= slot.end; t += 0.25f) {
            const View view = viewAt(*camera, t);
            if (std::fabs(view.right.z) > worst)
                worst = std::fabs(view.right.z), worstAt = t;
        }
        EXPECT_LT(worst, 0.03f) << slot.camera << " tilts most at " << worstAt << " s";
        camera->rewind();
    }
}

}  // namespace
