/*
 * Runs both snow figures through their scripts at a fixed time step and records, frame by frame,
 * where each stands and how the door is turned. The simulation plays on a scene of its own, so the
 * shared one stays at rest, and each finished run is cached by step and length. showRun hands out
 * whole recordings, while figurePosition picks from the 0.02 s recording the frame nearest a given
 * time.
 */
#include "figure_positions.h"

#include "built_scene.h"

#include "demo/character.h"
#include "engine/core/time_source.h"
#include "engine/render/face.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"

#include <cmath>
#include <map>
#include <memory>

namespace content_test {

namespace {

// The name lists handed to Character::load end with a null pointer, so new names go before it.
const char* const kSnowmanBody[] = {"pSphere1", nullptr};
const char* const kSnowmanParts[] = {"pCylinder1", "pSphere11_", "pSphere2", "boton1", "boton2",
                                     "boton3",     "pSphere4",   "pSphere5", "pSphere6", nullptr};
const char* const kSnowwomanBody[] = {"pSphere03", nullptr};
const char* const kSnowwomanParts[] = {"pSphere12_", "boton4", "boton5", "boton6", "pSphere110",
                                       "pSphere09",  "pSphere12", "pSphere11", nullptr};

// The largest plan distance of any vertex from the pivot of the last body mesh, which makes a
// circle that holds the whole figure whichever way it turns about that pivot. Rest positions are
// used, so a deformed pose does not alter it. A vertex at (30, 40) from the pivot gives 50; a
// figure without body meshes gives 0.
float reachOf(const Character& c)
{
    float reach = 0.0f;
    if (c.bodyMeshes().empty())
        return reach;
    const Mesh& body = *c.bodyMeshes().back();
    std::vector<const Mesh*> meshes(c.bodyMeshes().begin(), c.bodyMeshes().end());
    meshes.insert(meshes.end(), c.parts().begin(), c.parts().end());
    for (const Mesh* mesh : meshes) {
        const Vector3 shift = mesh->translation() - body.translation();
        for (const CListObject* o = mesh->vertices().head(); o; o = mesh->vertices().nextOf(o)) {
            const Vector3 v = static_cast<const Vertex*>(o)->restPosition() + shift;
            reach = std::fmax(reach, std::sqrt(v.x * v.x + v.y * v.y));
        }
    }
    return reach;
}

// The mean of the body's vertices as they currently are, so it follows deformation as well as
// translation. Without vertices there is nothing to divide by, and the character's offset stands
// in.
Vector3 bodyCentre(const Character& c)
{
    Vector3 sum;
    int n = 0;
    for (const Mesh* mesh : c.bodyMeshes()) {
        for (const CListObject* o = mesh->vertices().head(); o; o = mesh->vertices().nextOf(o)) {
            sum += *static_cast<const Vertex*>(o) + mesh->translation();
            n++;
        }
    }
    return n ? sum * (1.0f / n) : c.offset();
}

// Where the engine draws a point of a mesh turned by its rotation (GL takes the
// stored row-major matrix as column-major).
Vector3 turned(const Mesh& m, const Vector3& v)
{
    if (!m.rotationInUse())
        return v;
    const Matrix4& r = m.rotation();
    return Vector3(r.at(0, 0) * v.x + r.at(1, 0) * v.y + r.at(2, 0) * v.z, r.at(0, 1) * v.x + r.at(1, 1) * v.y + r.at(2, 1) * v.z,
                   r.at(0, 2) * v.x + r.at(1, 2) * v.y + r.at(2, 2) * v.z);
}

ShowRun run(float step, float seconds)
{
    ShowRun out;
    out.step = step;
    // Called for its side effects as well: it sets up the GL context and the data folder that the
    // second load below relies on.
    if (!builtScene()) {
        out.error = "the built scene does not load: " + builtSceneError();
        return out;
    }
    Scene scene;
    if (!scene.load(kScenePath)) {
        out.error = scene.lastError();
        return out;
    }
    // Three points not on one line, enough to define the level plane z = -145 that both figures
    // stand on.
    Vertex groundPoints[3] = {Vertex(0.0f, 0.0f, -145.0f), Vertex(0.0f, 1.0f, -145.0f), Vertex(1.0f, 0.0f, -145.0f)};
    Face ground;
    ground.set(&groundPoints[0], &groundPoints[1], &groundPoints[2]);
    Mesh* door = scene.findMesh("tabla_puer");
    Character snowman, snowwoman;
    Vector3 facing(1.0f, 0.0f, 0.0f);
    facing.rotateAround(Vector3(), Vector3(0.0f, 0.0f, 1.0f), -0.6532937f);
    snowman.setGround(ground);
    snowman.load(&scene, facing, kSnowmanBody, kSnowmanParts, "snowman.script", door);
    snowwoman.setGround(ground);
    snowwoman.load(&scene, Vector3(1.0f, 0.0f, 0.0f), kSnowwomanBody, kSnowwomanParts, "snowwoman.script", door);
    snowman.rewindDoor();
    out.snowman.body = "pSphere1";
    out.snowwoman.body = "pSphere03";
    // Measured before the first update, while the parts still have the placement that loading gave
    // them.
    out.snowman.reach = reachOf(snowman);
    out.snowwoman.reach = reachOf(snowwoman);

    // The door's leaf at rest: the hinge is its pivot, its free edge the corner farthest from it.
    Vector3 edge;
    // Door vertices are relative to the pivot, so the longest plan vector points to the free edge.
    // Height is dropped because only the plan position is compared. Without a door, edge keeps its
    // initial value and is not used.
    if (door) {
        for (const CListObject* o = door->vertices().head(); o; o = door->vertices().nextOf(o)) {
            const Vector3& v = *static_cast<const Vertex*>(o);
            if (v.x * v.x + v.y * v.y > edge.x * edge.x + edge.y * edge.y)
                edge = Vector3(v.x, v.y, 0.0f);
        }
    }
    // The step is set on the class, not on an object, so it reaches beyond this run; it is put
    // back to 0.0 after the loop.
    TimeSource::setFixedStep(step);
    // Rounds down, so a part of a step left at the end is not played.
    const int frames = static_cast<int>(seconds / step);
    for (int k = 0; k < frames; k++) {
        // Both figures move before anything is recorded, so entry k of the two tracks and of the
        // door list describes the same moment. The three lists end up equally long, which lets
        // callers share one index.
        snowman.update();
        snowwoman.update();
        for (auto [c, track] : {std::make_pair(&snowman, &out.snowman), std::make_pair(&snowwoman, &out.snowwoman)}) {
            FigureFrame f;
            f.time = c->time();
            f.centre = bodyCentre(*c);
            f.started = c->isStarted();
            track->frames.push_back(f);
        }
        DoorFrame d;
        if (door) {
            d.hinge = door->translation();
            d.edge = door->translation() + turned(*door, edge);
        }
        out.door.push_back(d);
    }
    TimeSource::setFixedStep(0.0);
    return out;
}

}  // namespace

const ShowRun& showRun(float step, float seconds)
{
    static std::map<std::pair<float, float>, std::unique_ptr<ShowRun>> cache;
    // The lookup creates an empty entry on first use, filled just below. Map entries do not move
    // when others are added, so returned references stay valid. Steps must be equal as floats to
    // share a run, and a failed run is cached with its error.
    std::unique_ptr<ShowRun>& slot = cache[{step, seconds}];
    if (!slot)
        slot = std::make_unique<ShowRun>(run(step, seconds));
    return *slot;
}

bool figurePosition(Scene& scene, const std::string& name, float time, Vector3& position)
{
    const ShowRun& show = showRun(0.02f);
    // Only the exact names of the two body meshes count as figures. For any other name the result
    // is false and position is left untouched.
    const FigureTrack* track = name == show.snowman.body ? &show.snowman : name == show.snowwoman.body ? &show.snowwoman : nullptr;
    if (!track)
        return false;
    if (track->frames.empty()) {
        // No run (the failure is reported by the choreography test): the figure at rest.
        const Mesh* body = scene.findMesh(name.c_str());
        if (!body)
            return false;
        position = body->translation();
        return true;
    }
    const FigureFrame* best = &track->frames.front();
    // The strict comparison keeps the earlier frame on a tie, and a time beyond the recording gets
    // the frame at that end. With frames at 10.00 and 10.02 s, asking for 10.013 s picks the
    // second.
    for (const FigureFrame& f : track->frames)
        if (std::fabs(f.time - time) < std::fabs(best->time - time))
            best = &f;
    // The height is replaced by the ground's, so callers can add heights measured from the snow.
    position = Vector3(best->centre.x, best->centre.y, -145.0f);
    return true;
}

}  // namespace content_test
