/*
 * Loads the demo's scene once, on the first call of any accessor that needs it, and keeps the
 * result for the rest of the process. One shared state holds the GL context, the scene and the
 * error text; builtScene and builtSceneError both read it, so either may be called first. The
 * constant tables beside it hold the mesh, material and camera names and the camera slots the
 * tests check against. worldBox keeps no state and works on whatever mesh it is given.
 */
#include "built_scene.h"

#include "engine/platform/vfs.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"
#include "support/headless_gl.h"
#include "support/test_support.h"

#include <algorithm>
#include <memory>

namespace content_test {

const std::vector<std::string> kDemoMeshes = {
    "tabla_puer",
    "pSphere1", "pCylinder1", "pSphere11_", "pSphere2", "boton1", "boton2", "boton3", "pSphere4", "pSphere5", "pSphere6",
    "pSphere03", "pSphere12_", "boton4", "boton5", "boton6", "pSphere110", "pSphere09", "pSphere12", "pSphere11",
    "bolas_arbo", "bolas_arb7", "bolas_ar10", "bolas_ar11", "bolas_ar12", "bolas_ar14", "bolas_ar15", "bolas_ar16",
    "bolas_arb2", "bolas_arb4", "bolas_arb6", "bolas_arb8",
    "bolas_arb1", "bolas_arb3", "bolas_arb5", "bolas_arb9", "bolas_ar13",
    "estrella",
};
const std::vector<std::string> kOrnamentMaterials = {"AdornoRojo", "AdornoVerde", "AdornoAzul"};
const std::vector<std::string> kCameras = {"Camera01", "Camera02", "Camera03", "Camera04", "Camera05",
                                           "Camera06", "Camera07", "Camera08", "Camera09"};
// The last slot runs until the show ends: the fade to black from 160 s, the greeting
// from 162.5 s for seven seconds.
const std::vector<Slot> kSlots = {
    {"Camera01", 0.0f, 17.8f},   {"Camera02", 17.8f, 47.0f},  {"Camera03", 47.0f, 60.0f},
    {"Camera04", 60.0f, 70.0f},  {"Camera05", 70.0f, 83.0f},  {"Camera06", 83.0f, 100.0f},
    {"Camera07", 100.0f, 117.0f}, {"Camera08", 117.0f, 132.0f}, {"Camera09", 132.0f, 165.0f},
};

namespace {

// Members are destroyed in reverse order, so the scene goes before the GL context it was loaded
// under. Keep gl declared first.
struct Loaded {
    std::unique_ptr<testing_support::HeadlessGl> gl;
    std::unique_ptr<Scene> scene;
    std::string error;
};

Loaded& loaded()
{
    // A function-local static: the lambda runs on the first call only. A failure is kept too, so
    // later calls report the same error rather than trying again.
    static Loaded state = [] {
        Loaded l;
        l.gl = std::make_unique<testing_support::HeadlessGl>(64, 48);
        if (!l.gl->ok()) {
            l.error = "no GL context: " + l.gl->error();
            return l;
        }
        if (!vfs_init(testing_support::binaryPath("data").c_str(), VFS_PLAIN)) {
            l.error = "cannot open build/data";
            return l;
        }
        l.scene = std::make_unique<Scene>();
        if (!l.scene->load(kScenePath)) {
            l.error = l.scene->lastError();
            // The error text is copied before the reset, because lastError belongs to the scene
            // being destroyed. The null pointer left behind is how callers learn of the failure.
            l.scene.reset();
        }
        return l;
    }();
    return state;
}

}  // namespace

Scene* builtScene() { return loaded().scene.get(); }
const std::string& builtSceneError() { return loaded().error; }
std::string dataPath(const std::string& relative) { return testing_support::binaryPath("data/" + relative); }

Box worldBox(const Mesh& mesh)
{
    Box box;
    // The first vertex seeds both corners, so the default corner values never widen the box. A
    // mesh without vertices returns the box as it was constructed.
    bool first = true;
    for (const CListObject* o = mesh.vertices().head(); o; o = mesh.vertices().nextOf(o)) {
        const Vector3 p = *static_cast<const Vertex*>(o) + mesh.translation();
        if (first) {
            box.low = box.high = p;
            first = false;
        }
        box.low = Vector3(std::min(box.low.x, p.x), std::min(box.low.y, p.y), std::min(box.low.z, p.z));
        box.high = Vector3(std::max(box.high.x, p.x), std::max(box.high.y, p.y), std::max(box.high.z, p.z));
    }
    return box;
}

}  // namespace content_test
