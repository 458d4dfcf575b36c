// AseImportOptions: how an ASE text is to be read, as the scene's load options set it
// (Scene::setTextureDirectory, setTextureMissHandler, setUvTransforms,
// setCameraSamples).
#pragma once

#include "engine/scene/texture_miss.h"

#include <string>

struct AseImportOptions {
    std::string scenePath;              // as given to Scene::load, for messages
    std::string textureDirectory;       // of relative bitmap and lightmap names, with its separator
    TextureMissHandler textureMiss;     // empty: a bitmap that does not load fails the load
    bool uvTransforms = false;          // the maps' offset, tiling and angle keys are kept
    bool cameraSamples = false;         // cameras follow their sampled tracks
};
