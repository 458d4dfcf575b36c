// The credits rise up the middle of the picture until the fade at 160 s, and the
// shots of that stretch keep the cottage out from behind them: the night sky, the
// dark forest or the ground lie behind the text, not the lit log wall or the snowy
// roof. Rays from the eye through a grid of the credits' band (the middle half of
// the picture's height, its centre 70% across) may meet the cottage along the
// band's edge only, at every sampled moment, at 4:3 and at 16:9.
#include "built_scene.h"
#include "camera_view.h"

#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace content_test;

namespace {

// The first line reaches the middle half a second or so after Camera08 begins; the
// fade to black ends what is seen of the last.
constexpr float kFrom = 117.0f;
constexpr float kUntil = 160.0f;
constexpr float kStep = 1.0f;              // seconds: the cameras of the stretch move slowly
constexpr float kBandHalfWidth = 0.7f;     // of the picture's half width
constexpr float kBandHalfHeight = 0.5f;    // of its half height
constexpr int kColumns = 28, kRows = 20;
constexpr float kRayLength = 20000.0f;     // past everything of the yard, short of the sky
constexpr float kMostCottage = 0.15f;      // of the band: a sliver along its lower edge

struct Solid {
    const Mesh* mesh;
    Box box;
};

// The cottage's face as the picture shows it: walls, roof, windows and the door (as
// it stands closed); empty when one is missing.
std::vector<Solid> cottageOf(Scene& scene)
{
    std::vector<Solid> solids;
    for (const char* name : {"casa", "tejado", "ventanas", "tabla_puer"}) {
        const Mesh* mesh = scene.findMesh(name);
        if (!mesh)
            return {};
        solids.push_back({mesh, worldBox(*mesh)});
    }
    return solids;
}

// The share of the band's rays that meet one of the solids.
float bandCovered(const std::vector<Solid>& solids, const View& view)
{
    int hit = 0;
    for (int row = 0; row < kRows; row++) {
        for (int column = 0; column < kColumns; column++) {
            const float x = kBandHalfWidth * ((column + 0.5f) * 2.0f / kColumns - 1.0f);
            const float y = kBandHalfHeight * ((row + 0.5f) * 2.0f / kRows - 1.0f);
            const Vector3 far = view.eye + view.through(x, y).normalize() * kRayLength;
            for (const Solid& solid : solids) {
                if (crosses(*solid.mesh, solid.box, view.eye, far)) {
                    hit++;
                    break;
                }
            }
        }
    }
    return static_cast<float>(hit) / (kRows * kColumns);
}

TEST(CreditsBand, TheCottageStaysOutFromBehindTheRisingCredits)
{
    Scene* scene = builtScene();
    ASSERT_NE(scene, nullptr) << builtSceneError();
    const std::vector<Solid> cottage = cottageOf(*scene);
    ASSERT_FALSE(cottage.empty()) << "no cottage in the scene";
    int sampled = 0;
    for (const Slot& slot : kSlots) {
        const float from = std::max(slot.start, kFrom), until = std::min(slot.end, kUntil);
        if (from >= until)
            continue;
        Camera* camera = scene->findCamera(slot.camera.c_str());
        ASSERT_NE(camera, nullptr) << slot.camera;
        for (const float aspect : {kClassicAspect, kWideAspect}) {
            float most = 0.0f, mostAt = from;
            for (float t = from + 0.05f; t < until; t += kStep) {
                const float share = bandCovered(cottage, viewAt(*camera, t, aspect));
                if (share > most)
                    most = share, mostAt = t;
                sampled++;
            }
            EXPECT_LE(most, kMostCottage) << slot.camera << ": the cottage lies behind " << most * 100.0f
                                          << "% of the credits' band of the " << (aspect > 1.5f ? "wide" : "classic")
                                          << " picture at " << mostAt << " s";
        }
        camera->rewind();
    }
    EXPECT_GT(sampled, 0) << "no camera films the credits";
}

// The measure itself, from the yard's middle: facing the front wall the band is all
// cottage; turned to the sky, or away from the cottage (behind the eye), it is clear.
TEST(CreditsBand, TheMeasureSeesTheCottageWhereItIs)
{
    Scene* scene = builtScene();
    ASSERT_NE(scene, nullptr) << builtSceneError();
    const std::vector<Solid> cottage = cottageOf(*scene);
    ASSERT_FALSE(cottage.empty()) << "no cottage in the scene";
    struct Case {
        const char* what;
        Vector3 eye, look;
        float least, most;
    } cases[] = {
        {"the door from the yard's middle", Vector3(300, 120, -40), Vector3(0, 120, -40), 0.95f, 1.0f},
        {"the sky over the yard", Vector3(300, 120, -40), Vector3(600, 120, 400), 0.0f, 0.0f},
        {"the fence, the cottage behind the eye", Vector3(300, 120, -40), Vector3(700, 120, -40), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        View view;
        view.eye = c.eye;
        view.forward = (c.look - c.eye).normalize();
        view.right = view.forward.cross(Vector3(0, 0, 1)).normalize();
        view.up = view.right.cross(view.forward);
        view.tanHalf = 0.5f;
        const float share = bandCovered(cottage, view);
        EXPECT_GE(share, c.least) << c.what;
        EXPECT_LE(share, c.most) << c.what;
    }
}

}  // namespace
