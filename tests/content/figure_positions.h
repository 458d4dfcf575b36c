// Where the snow figures are at a time of the show, for the camera tests: the
// figure's body mesh name and the demo time give its position on the ground.
#pragma once

#include "engine/math/vector3.h"

#include <string>

class Scene;

namespace content_test {

// False when `name` is not a figure's body mesh.
bool figurePosition(Scene& scene, const std::string& name, float time, Vector3& position);

}  // namespace content_test
