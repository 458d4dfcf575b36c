// An ASE scene and a bake description (bake_config.h) turned into the baker's input:
// every static surface becomes a bake mesh (halos, bounding volumes and ignored
// objects are left out), the named ones receive lightmaps, and each receiving mesh
// gets the image file name the engine's loader derives from its node name, so that
// the scene finds its lightmaps where they are written.
#pragma once

#include "tools/lightbake/ase_geometry.h"
#include "tools/lightbake/bake_config.h"

#include <string>
#include <vector>

namespace lightbake {

struct SceneBake {
    BakeScene scene;
    BakeSettings settings;
    std::vector<std::string> imageFiles;        // one per scene.meshes entry; empty for meshes that only cast
};

// False with a message when a "lightmap" line names no object of the scene, when two
// receiving meshes would share one image file, when an image name is not a plain file
// name, or when a receiving object lacks texture coordinates.
bool prepareSceneBake(const std::vector<AseGeometry>& objects, const BakeConfig& config, SceneBake& bake,
                      std::string& error);

}  // namespace lightbake
