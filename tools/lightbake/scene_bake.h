// An engine scene, loaded as the demo loads it, and a bake description (bake_config.h)
// turned into the baker's input.
//
// Every solid mesh of the scene becomes a bake mesh in world space (halos, bounding
// volumes and the ignored meshes are left out); the named ones receive lightmaps,
// addressed by the mesh's own texture coordinates as the lightmap pass reads them,
// and written under the file name the loader derives from the mesh's name. Each
// corner of a receiving mesh carries the colour the engine's lit pass gives it (the
// fixed-function lighting of the scene's lights on the face's material), so that the
// lightmap adds only what that pass lacks.
#pragma once

#include "tools/lightbake/bake_config.h"

#include <string>
#include <vector>

class Material;
class Scene;

namespace lightbake {

struct SceneBake {
    BakeScene scene;
    BakeSettings settings;
    std::vector<std::string> imageFiles;        // one per scene.meshes entry; empty for meshes that only cast
};

// False with a message when a "lightmap" line names no mesh of the scene, when two
// receiving meshes would share one image file, when an image name is not a plain file
// name, or when a receiving mesh lacks texture coordinates.
bool prepareSceneBake(const Scene& scene, const BakeConfig& config, SceneBake& bake, std::string& error);

// The colour OpenGL's lighting gives a vertex at rest, as the scene sets it up: the
// material's emission, the scene's ambient light on its ambient colour, and every
// light (the first eight) with its attenuation and spot cone on its diffuse colour;
// each channel clamped to [0, 1]. Without a material, OpenGL's default material.
Float3 litPassColour(const Scene& scene, const Material* material, const Float3& position, const Float3& normal);

}  // namespace lightbake
