// The cost of the snow figures on the CPU: one Character::update of a figure of the
// production's size (a body of about 1,000 vertices, nine parts), walking, hopping
// and rocking, with and without a turn under way; and a script catch-up of one
// second (40 re-simulated 25 ms steps in one frame).
#include "demo/character.h"
#include "engine/core/time_source.h"
#include "engine/platform/vfs.h"
#include "engine/render/face.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr float kGroundZ = -145.0f;

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out.append(line, static_cast<size_t>(n > 0 ? n : 0));
}

// A latitude-longitude sphere of rings x segments quads (plus poles) centred at c,
// in scene coordinates, as one *GEOMOBJECT with its pivot at pivot.
struct SphereMesh {
    std::string vertices, faces;
    int vertexCount = 0, faceCount = 0;

    void add(float cx, float cy, float cz, float radius, int rings, int segments)
    {
        const int first = vertexCount;
        const auto vertex = [&](float x, float y, float z) {
            appendf(vertices, "\t\t\t*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f\n", vertexCount++, x, y, z);
        };
        const auto face = [&](int a, int b, int c) {
            appendf(faces, "\t\t\t*MESH_FACE %d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t*MESH_SMOOTHING 1\t*MESH_MTLID 0\n",
                    faceCount++, a, b, c);
        };
        vertex(cx, cy, cz - radius);
        for (int r = 1; r <= rings; r++) {
            const double phi = M_PI * r / (rings + 1) - M_PI / 2;
            for (int s = 0; s < segments; s++) {
                const double theta = 2 * M_PI * s / segments;
                vertex(cx + radius * static_cast<float>(std::cos(phi) * std::cos(theta)),
                       cy + radius * static_cast<float>(std::cos(phi) * std::sin(theta)),
                       cz + radius * static_cast<float>(std::sin(phi)));
            }
        }
        vertex(cx, cy, cz + radius);
        const int top = vertexCount - 1;
        const auto ring = [&](int r, int s) { return first + 1 + (r - 1) * segments + (s % segments); };
        for (int s = 0; s < segments; s++) {
            face(first, ring(1, s + 1), ring(1, s));
            face(top, ring(rings, s), ring(rings, s + 1));
        }
        for (int r = 1; r < rings; r++)
            for (int s = 0; s < segments; s++) {
                face(ring(r, s), ring(r, s + 1), ring(r + 1, s + 1));
                face(ring(r + 1, s + 1), ring(r + 1, s), ring(r, s));
            }
    }

    void write(std::string& out, const char* name, float px, float py, float pz) const
    {
        appendf(out, "*GEOMOBJECT {\n\t*NODE_NAME \"%s\"\n\t*NODE_TM {\n\t\t*NODE_NAME \"%s\"\n", name, name);
        appendf(out, "\t\t*TM_POS %.4f\t%.4f\t%.4f\n\t}\n\t*MESH {\n\t\t*TIMEVALUE 0\n", px, py, pz);
        appendf(out, "\t\t*MESH_NUMVERTEX %d\n\t\t*MESH_NUMFACES %d\n\t\t*MESH_VERTEX_LIST {\n", vertexCount, faceCount);
        out += vertices;
        out += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
        out += faces;
        out += "\t\t}\n\t}\n}\n";
    }
};

// A snowman of the production's size at (160, 330) on the floor: three stacked
// snowballs in one body mesh (1,008 vertices), a hat, a head, a nose, three buttons
// and two arms and a scarf as parts; every pivot at the foot of the body.
std::string generateFigure()
{
    std::string out = "*3DSMAX_ASCIIEXPORT\t200\n*SCENE {\n\t*SCENE_FIRSTFRAME 0\n\t*SCENE_LASTFRAME 100\n"
                      "\t*SCENE_FRAMESPEED 30\n\t*SCENE_TICKSPERFRAME 160\n}\n";
    const float x = 160.0f, y = 330.0f, z = kGroundZ;
    SphereMesh body;
    body.add(x, y, z + 30.0f, 30.0f, 14, 24);
    body.add(x, y, z + 72.0f, 22.0f, 14, 24);
    body.add(x, y, z + 104.0f, 15.0f, 12, 24);
    body.write(out, "pSphere1", x, y, z);
    const struct {
        const char* name;
        float dx, dz, radius;
    } parts[] = {{"pCylinder1", 0, 124, 9}, {"pSphere11_", 0, 104, 15.5f}, {"pSphere2", 15, 106, 3},
                 {"boton1", 21, 80, 2.5f},  {"boton2", 22, 70, 2.5f},       {"boton3", 20, 60, 2.5f},
                 {"pSphere4", 0, 78, 4},    {"pSphere5", 0, 78, 4},         {"pSphere6", 0, 92, 6}};
    for (const auto& p : parts) {
        SphereMesh part;
        part.add(x + p.dx, y, z + p.dz, p.radius, 6, 10);
        part.write(out, p.name, x, y, z);
    }
    return out;
}

class FigureScene {
public:
    FigureScene()
    {
        char pattern[] = "/tmp/kelvane-bench-XXXXXX";
        if (mkdtemp(pattern))
            directory_ = pattern;
        path_ = directory_ + "/figure.ase";
        std::ofstream(path_, std::ios::binary) << generateFigure();
        vfs_init(nullptr, VFS_PLAIN);
        loaded_ = !directory_.empty() && scene_.load(path_.c_str());
        points_[0].reset(Vector3(0, 0, kGroundZ));
        points_[1].reset(Vector3(0, 1, kGroundZ));
        points_[2].reset(Vector3(1, 0, kGroundZ));
        ground_.set(&points_[0], &points_[1], &points_[2]);
    }
    ~FigureScene()
    {
        vfs_shutdown();
        std::remove(path_.c_str());
        std::remove(scriptPath_.c_str());
        rmdir(directory_.c_str());
    }

    bool loaded() const { return loaded_; }
    std::string error() const { return scene_.lastError(); }

    void loadFigure(Character& figure, const std::string& script)
    {
        static const char* const body[] = {"pSphere1", nullptr};
        static const char* const parts[] = {"pCylinder1", "pSphere11_", "pSphere2", "boton1", "boton2",
                                            "boton3",     "pSphere4",   "pSphere5", "pSphere6", nullptr};
        scriptPath_ = directory_ + "/figure.script";
        std::ofstream(scriptPath_, std::ios::binary) << script;
        figure.setGround(ground_);
        Vector3 facing(1.0f, 0.0f, 0.0f);
        facing.rotateAround(Vector3(), Vector3(0.0f, 0.0f, 1.0f), -0.6532937f);
        figure.load(&scene_, facing, body, parts, scriptPath_.c_str(), scene_.findMesh("tabla_puer"));
    }

    int bodyVertices() { return scene_.findMesh("pSphere1")->vertices().count(); }

private:
    std::string directory_, path_, scriptPath_;
    Scene scene_;
    Vertex points_[3];
    Face ground_;
    bool loaded_ = false;
};

// One frame of a figure walking and hopping at 60 frames a second; with turning,
// a new direction every frame keeps a turn under way (the rest shape and the
// orientation turn too).
void BM_CharacterUpdate(benchmark::State& state)
{
    const bool turning = state.range(0) != 0;
    FigureScene scene;
    if (!scene.loaded()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    Character figure;
    scene.loadFigure(figure, "0 start\n0 walking on\n");
    TimeSource::setFixedStep(1.0 / 60.0);
    for (int i = 0; i < 120; i++)
        figure.update();
    float angle = 0.0f;
    for (auto _ : state) {
        if (turning) {
            angle += 0.01f;
            figure.setDirection(Vector3(200.0f * std::cos(angle), 200.0f * std::sin(angle), 0.0f));
        }
        figure.update();
    }
    TimeSource::setFixedStep(0.0);
    if (!std::isfinite(figure.offset().x))
        state.SkipWithError("the figure left the float range");
    state.counters["body vertices"] = scene.bodyVertices();
    state.counters["parts"] = static_cast<double>(figure.parts().size());
}
BENCHMARK(BM_CharacterUpdate)->Arg(0)->Arg(1)->ArgName("turning")->Unit(benchmark::kMicrosecond);

// A frame that comes one second late past a command: 40 updates of 25 ms in one
// call. The script holds a command every second, half a second into it.
void BM_CatchUpOneSecond(benchmark::State& state)
{
    FigureScene scene;
    if (!scene.loaded()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    std::string script = "0 start\n0 walking on\n";
    for (int k = 0; k < 20000; k++)
        appendf(script, "%d.5 turn %s 10\n", k, k % 2 ? "left" : "right");
    Character figure;
    scene.loadFigure(figure, script);
    TimeSource::setFixedStep(1.0);
    figure.update();
    figure.update();
    int steps = 0;
    for (auto _ : state) {
        if (figure.isScriptFinished()) {
            state.PauseTiming();
            scene.loadFigure(figure, script);
            figure.update();
            figure.update();
            state.ResumeTiming();
        }
        const float before = figure.lastScriptTime();
        figure.update();
        steps = static_cast<int>(std::lround((figure.time() - before) / Character::kCatchUpStep));
    }
    TimeSource::setFixedStep(0.0);
    state.counters["steps"] = steps;
}
BENCHMARK(BM_CatchUpOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
