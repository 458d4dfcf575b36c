#include "tools/lightbake/scene_bake.h"

#include "engine/scene/lightmap.h"

#include <algorithm>

namespace lightbake {

namespace {

bool matchesAny(const std::vector<std::string>& patterns, const std::string& name)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return nameMatches(p, name); });
}

// A file name the output directory can hold as it stands: no directories, no way up.
bool plainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

bool prepareSceneBake(const std::vector<AseGeometry>& objects, const BakeConfig& config, SceneBake& bake,
                      std::string& error)
{
    bake = SceneBake();
    error.clear();
    std::vector<int> receiverUses(config.lightmaps.size(), 0);
    for (const AseGeometry& object : objects) {
        if (object.halo || object.boundingVolume || matchesAny(config.ignored, object.name))
            continue;
        int width = 0, height = 0;
        for (size_t r = 0; r < config.lightmaps.size(); r++) {
            if (nameMatches(config.lightmaps[r].pattern, object.name)) {
                width = config.lightmaps[r].width;
                height = config.lightmaps[r].height;
                receiverUses[r]++;
                break;
            }
        }
        BakeMesh mesh;
        if (!toBakeMesh(object, width, height, mesh, error))
            return false;
        mesh.castsShadows = !matchesAny(config.shadowless, object.name);
        std::string imageFile;
        if (mesh.receives()) {
            imageFile = Lightmap::deriveNames(object.name.c_str()).imageFile;
            if (!plainFileName(imageFile)) {
                error = "\"" + object.name + "\": its lightmap name \"" + imageFile + "\" is not a plain file name";
                return false;
            }
            for (size_t m = 0; m < bake.imageFiles.size(); m++) {
                if (bake.imageFiles[m] == imageFile) {
                    error = "\"" + bake.scene.meshes[m].name + "\" and \"" + object.name +
                            "\" would share the lightmap \"" + imageFile + "\"";
                    return false;
                }
            }
        }
        bake.scene.meshes.push_back(std::move(mesh));
        bake.imageFiles.push_back(imageFile);
    }
    for (size_t r = 0; r < config.lightmaps.size(); r++) {
        if (receiverUses[r] == 0) {
            error = "line " + std::to_string(config.lightmaps[r].line) + ": lightmap " + config.lightmaps[r].pattern +
                    ": no static mesh of that name in the scene";
            return false;
        }
    }
    bake.scene.discLights = config.moons;
    bake.scene.pointLights = config.lamps;
    bake.scene.skies = config.skies;
    bake.settings.texelSamples = config.texelSamples;
    bake.settings.seed = config.seed;
    return true;
}

}  // namespace lightbake
