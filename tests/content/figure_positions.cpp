#include "figure_positions.h"

#include "built_scene.h"

#include "engine/render/mesh.h"
#include "engine/scene/scene.h"

namespace content_test {

bool figurePosition(Scene& scene, const std::string& name, float time, Vector3& position)
{
    if (name != "pSphere1" && name != "pSphere03")
        return false;
    const Mesh* body = scene.findMesh(name.c_str());
    if (!body)
        return false;
    position = body->translation();
    return true;
}

}  // namespace content_test
