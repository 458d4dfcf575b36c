// The production's scene as the build made it (build/data/gfx/bola7_copito.ase),
// loaded once through the engine for every test of this folder, with a headless GL
// context (textures and display lists need one).
#pragma once

#include "engine/math/vector3.h"

#include <string>
#include <vector>

class Camera;
class Mesh;
class Scene;

namespace content_test {

constexpr const char* kScenePath = "gfx\\bola7_copito.ase";

// The loaded scene; null (with the reason in error()) when it could not be loaded.
Scene* builtScene();
const std::string& builtSceneError();
std::string dataPath(const std::string& relative);      // below build/data

// World-space axis-aligned box of a mesh's vertices at rest (its translation added).
struct Box {
    Vector3 low, high;
    bool contains(const Vector3& p, float margin = 0.0f) const
    {
        return p.x > low.x - margin && p.x < high.x + margin && p.y > low.y - margin && p.y < high.y + margin &&
               p.z > low.z - margin && p.z < high.z + margin;
    }
    Vector3 centre() const { return (low + high) * 0.5f; }
};
Box worldBox(const Mesh& mesh);

// The meshes the demo looks up by name (the production bible's table).
extern const std::vector<std::string> kDemoMeshes;
extern const std::vector<std::string> kOrnamentMaterials;
extern const std::vector<std::string> kCameras;
// Slot of each camera in the camera script: start and end times, seconds.
struct Slot {
    std::string camera;
    float start, end;
};
extern const std::vector<Slot> kSlots;

}  // namespace content_test
