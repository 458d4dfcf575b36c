// A baked lightmap before tone mapping: linear irradiance per texel, and which
// texels a face covers.
//
// fillUncovered() gives every texel outside all faces the mean of its nearest filled
// neighbours, ring by ring outward, so that the bilinear filter and the mipmaps that
// reach past a face's edge read the face's own light, never an unset black. The rings
// wrap around the image's borders the way the engine's texture coordinates repeat.
#pragma once

#include "tools/lightbake/bake_scene.h"

#include <cstdint>
#include <vector>

namespace lightbake {

struct IrradianceMap {
    int width = 0;
    int height = 0;
    std::vector<Float3> texels;         // linear irradiance, top row first
    std::vector<Float3> underlay;       // the lit pass's share at each texel (see BakeMesh::underlay)
    std::vector<uint8_t> covered;       // 1 where a face covers the texel

    void resize(int w, int h);
    Float3& at(int x, int y) { return texels[static_cast<size_t>(y) * width + x]; }
    const Float3& at(int x, int y) const { return texels[static_cast<size_t>(y) * width + x]; }
    bool isCovered(int x, int y) const { return covered[static_cast<size_t>(y) * width + x] != 0; }

    // Fills every uncovered texel (irradiance and underlay) from its neighbours. A map
    // that no face covers stays as it is.
    void fillUncovered();
};

}  // namespace lightbake
