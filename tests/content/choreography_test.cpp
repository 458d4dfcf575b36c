// The two snow figures through their whole scripts on the built scene, with the
// engine's own Character, at the frame steps of the demo's captures and of a slow
// and a fast machine: they stay in the yard (or go into the cottage through its open
// door), and never pass through the tree, a fence, a lamp post, a wall, the door or
// each other.
#include "built_scene.h"
#include "figure_positions.h"

#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace content_test;

namespace {

constexpr float kGround = -145.0f;
constexpr float kFigureHeight = 140.0f;     // the snowman's hat

// Plan rectangle.
struct Rect {
    float x0, y0, x1, y1;
};

Rect planOf(const Box& b) { return {b.low.x, b.low.y, b.high.x, b.high.y}; }

bool circleMeetsRect(const Vector3& c, float r, const Rect& q)
{
    const float dx = std::fmax(std::fmax(q.x0 - c.x, 0.0f), c.x - q.x1);
    const float dy = std::fmax(std::fmax(q.y0 - c.y, 0.0f), c.y - q.y1);
    return dx * dx + dy * dy < r * r;
}

bool circleInsideRect(const Vector3& c, float r, const Rect& q)
{
    return c.x - r >= q.x0 && c.x + r <= q.x1 && c.y - r >= q.y0 && c.y + r <= q.y1;
}

float planDistance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

float distanceToSegment(const Vector3& p, const Vector3& a, const Vector3& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float l2 = dx * dx + dy * dy;
    float t = l2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0f;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    return std::hypot(a.x + dx * t - p.x, a.y + dy * t - p.y);
}

// An upright post: a plan circle around a mesh's pivot that holds the mesh's
// vertices up to a figure's height.
struct Post {
    std::string name;
    Vector3 centre;
    float radius = 0.0f;
};

Post postOf(const Mesh& mesh)
{
    Post p;
    p.name = mesh.name();
    p.centre = mesh.translation();
    for (const CListObject* o = mesh.vertices().head(); o; o = mesh.vertices().nextOf(o)) {
        const Vector3 v = *static_cast<const Vertex*>(o) + mesh.translation();
        if (v.z < kGround + kFigureHeight)
            p.radius = std::fmax(p.radius, planDistance(v, p.centre));
    }
    return p;
}

// The yard as the built scene has it.
struct Yard {
    Rect cottage{};         // the walls' outside
    Rect room{};            // the room inside
    float doorLow = 0.0f, doorHigh = 0.0f;     // the door opening's span in y
    Rect yard{};            // between the cottage's front and the three fences
    std::vector<Post> posts;
};

bool yardOf(Scene& scene, Yard& y, std::string& why)
{
    const Mesh* walls = scene.findMesh("casa");
    const Mesh* room = scene.findMesh("habitacion");
    const Mesh* door = scene.findMesh("tabla_puer");
    const Mesh* front = scene.findMesh("valla_frente");
    const Mesh* south = scene.findMesh("valla_sur");
    const Mesh* north = scene.findMesh("valla_norte");
    if (!walls || !room || !door || !front || !south || !north) {
        why = "the scene lacks the cottage, its room, its door or a fence";
        return false;
    }
    y.cottage = planOf(worldBox(*walls));
    y.room = planOf(worldBox(*room));
    const Box d = worldBox(*door);
    y.doorLow = d.low.y;
    y.doorHigh = d.high.y;
    y.yard = {y.cottage.x1, planOf(worldBox(*south)).y1, planOf(worldBox(*front)).x0, planOf(worldBox(*north)).y0};
    for (const char* name : {"arbol", "farol1", "farol2"}) {
        const Mesh* m = scene.findMesh(name);
        if (!m) {
            why = std::string("the scene lacks ") + name;
            return false;
        }
        y.posts.push_back(postOf(*m));
    }
    return true;
}

// Why a figure of plan reach r at c breaks the yard's rules (empty: it does not).
std::string breaks(const Yard& y, const Vector3& c, float r, const DoorFrame& door)
{
    if (circleMeetsRect(c, r, y.cottage)) {
        const bool inRoom = circleInsideRect(c, r, y.room);
        const bool inDoorway = c.y - r >= y.doorLow && c.y + r <= y.doorHigh && c.x - r < y.cottage.x1 && c.x + r > y.room.x1;
        if (!inRoom && !inDoorway)
            return "passes through a wall of the cottage";
    } else if (!circleInsideRect(c, r, y.yard)) {
        return c.x + r > y.yard.x1 || c.y - r < y.yard.y0 || c.y + r > y.yard.y1 ? "leaves the yard through a fence"
                                                                                 : "leaves the yard";
    }
    for (const Post& p : y.posts)
        if (planDistance(c, p.centre) < r + p.radius)
            return "passes through " + p.name;
    if (distanceToSegment(c, door.hinge, door.edge) < r + 3.0f)
        return "passes through the door";
    return {};
}

class Choreography : public ::testing::TestWithParam<float> {};

TEST_P(Choreography, FiguresKeepToTheYardAndTheOpenDoor)
{
    Scene* scene = builtScene();
    ASSERT_NE(scene, nullptr) << builtSceneError();
    Yard yard;
    std::string why;
    ASSERT_TRUE(yardOf(*scene, yard, why)) << why;
    const ShowRun& show = showRun(GetParam());
    ASSERT_TRUE(show.error.empty()) << show.error;
    ASSERT_FALSE(show.snowman.frames.empty());
    EXPECT_LT(show.snowman.reach, 40.0f) << "the snowman's arms would not pass the door";
    EXPECT_LT(show.snowwoman.reach, 40.0f);

    int failures = 0;
    auto report = [&](const char* who, const FigureFrame& f, const std::string& what) {
        if (++failures <= 8) {
            char where[96];
            std::snprintf(where, sizeof where, " at %.2f s, (%.0f, %.0f): ", f.time, f.centre.x, f.centre.y);
            ADD_FAILURE() << who << where << what;
        }
    };
    float closest = 1e9f, closestAt = 0.0f;
    for (size_t k = 0; k < show.door.size(); k++) {
        const FigureFrame& a = show.snowman.frames[k];
        const FigureFrame& b = show.snowwoman.frames[k];
        for (auto [who, f, reach] : {std::make_tuple("the snowman", &a, show.snowman.reach),
                                     std::make_tuple("the snowwoman", &b, show.snowwoman.reach)}) {
            if (!f->started)
                continue;
            const std::string broken = breaks(yard, f->centre, reach, show.door[k]);
            if (!broken.empty())
                report(who, *f, broken);
        }
        if (a.started && b.started) {
            const float gap = planDistance(a.centre, b.centre);
            if (gap < closest)
                closest = gap, closestAt = a.time;
            if (gap < show.snowman.reach + show.snowwoman.reach)
                report("the snowman", a, "runs into the snowwoman");
        }
    }
    EXPECT_EQ(failures, 0) << failures << " frames break the rules; closest the figures came: " << closest << " at "
                           << closestAt << " s";

    // Both go in for the night, and the door shuts behind them.
    const FigureFrame& lastA = show.snowman.frames.back();
    const FigureFrame& lastB = show.snowwoman.frames.back();
    EXPECT_TRUE(circleInsideRect(lastA.centre, show.snowman.reach, yard.room)) << "the snowman ends in the room";
    EXPECT_TRUE(circleInsideRect(lastB.centre, show.snowwoman.reach, yard.room)) << "the snowwoman ends in the room";
    EXPECT_LT(planDistance(show.door.back().edge, show.door.back().hinge + Vector3(0.0f, 100.0f, 0.0f)), 20.0f)
        << "the door ends shut";
}

// The demo's captures run at 0.02 and 0.04 s a frame; a real machine varies around them.
INSTANTIATE_TEST_SUITE_P(FrameSteps, Choreography, ::testing::Values(0.01f, 0.02f, 1.0f / 30.0f, 0.04f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Step%dms", static_cast<int>(std::lround(info.param * 1000.0f)));
                             return std::string(name);
                         });

}  // namespace
