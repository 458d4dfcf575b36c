// The light baker: ray traced lightmaps for static meshes, on Embree.
//
//     lightbake::BakeScene scene;            // meshes, lights (bake_scene.h)
//     std::vector<lightbake::IrradianceMap> maps;
//     std::string error;
//     if (!lightbake::bakeLightmaps(scene, {}, maps, error)) ...
//     lightbake::writeLightmap("gfx/box0_lightmap.jpeg", maps[i], tone);   // tone_map.h
//
// Each covered texel is sampled over the part of its faces that lies inside it (see
// texel_coverage.h) and lit by every light with shadow rays: the distant discs with
// soft shadows, the point lights with their falloff and the skies with their
// occlusion. Uncovered texels are then filled from their neighbours.
//
// The result depends only on the scene, the settings and the seed: each texel's
// samples come from a hash of its position, every value is summed in a fixed order
// and only occlusion (a yes or no that does not depend on how Embree built its
// hierarchy) is asked of the ray tracer, so any number of threads gives the same maps.
#pragma once

#include "tools/lightbake/bake_scene.h"
#include "tools/lightbake/irradiance_map.h"

#include <string>
#include <vector>

namespace lightbake {

struct BakeStats {
    long long texels = 0;               // covered texels baked
    long long rays = 0;                 // shadow and occlusion rays traced
    double seconds = 0.0;               // wall-clock time of the whole bake
};

// Bakes every receiving mesh: maps[i] belongs to scene.meshes[i] and is empty for a
// mesh that only casts shadows. False with a message naming the mesh on bad input
// (indices out of range, coordinates outside [0, 1], sizes beyond kMaxLightmapSize,
// numbers that are not finite) or when Embree cannot start.
bool bakeLightmaps(const BakeScene& scene, const BakeSettings& settings, std::vector<IrradianceMap>& maps,
                   std::string& error, BakeStats* stats = nullptr);

constexpr int kMaxLightmapSize = 4096;

}  // namespace lightbake
