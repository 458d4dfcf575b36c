// What to bake for a scene, from a small text file beside the scene's sources: which
// meshes receive lightmaps and at what size, which are left out or cast no shadow,
// the lights, the tone mapping and the sampling.
//
//     # one statement per line; "#" starts a comment
//     lightmap suelo 1024                 # mesh name (up to its first space), size [height]
//     ignore pSphere* tabla_puer          # neither receive nor cast: moving things
//     noshadow farol_cristal*             # lit, but let light through
//     moon direction -0.55 0.2 0.8 angle 2.3 irradiance 0.62 0.68 0.8 samples 24
//     lamp position 90 -250 50 radius 6 irradiance 1 0.62 0.28 reference 150 range 420 clearance 20
//     lamp position 8 350 -40 radius 20 ... axis 1 0 -0.3 lobe 1.5
//     sky irradiance 0.22 0.27 0.42 bounce 0.35 samples 64
//     tone exposure 1.1 knee 0.8 gamma 2.2
//     quality texel 4 seed 1 jpeg 92
//     litpass off                         # the meshes are drawn without their lit pass
//
// Each light statement takes "property values" pairs in any order; the ones left out
// keep the defaults of bake_scene.h. The moon's angle is its angular radius in
// degrees. Names match in any letter case; a trailing "*" matches any rest.
#pragma once

#include "tools/lightbake/bake_scene.h"
#include "tools/lightbake/tone_map.h"

#include <string>
#include <vector>

namespace lightbake {

struct BakeConfig {
    struct Receiver {
        std::string pattern;
        int width = 0;
        int height = 0;
        int line = 0;
    };
    std::vector<Receiver> lightmaps;
    std::vector<std::string> ignored;           // patterns
    std::vector<std::string> shadowless;        // patterns
    std::vector<DiscLight> moons;
    std::vector<PointLight> lamps;
    std::vector<SkyLight> skies;
    ToneMapping tone;
    int texelSamples = 4;
    uint32_t seed = 1;
    int jpegQuality = 92;
    // Whether the receiving meshes are drawn with their lit pass under the lightmap
    // pass (the engine's default); off: the lightmap holds all of the light.
    bool litPass = true;
};

// False with "line N: why" on a statement, property or number it does not know.
bool parseBakeConfig(const std::string& text, BakeConfig& config, std::string& error);

// Whether a node name (compared up to its first space, in any letter case) matches a
// pattern (a trailing "*" matches any rest).
bool nameMatches(const std::string& pattern, const std::string& nodeName);

}  // namespace lightbake
