/*
 * Turns a loaded scene and a parsed bake description into plain arrays that can be ray traced
 * after the engine's scene is gone. prepareSceneBake walks the scene's meshes, takes a lightmap
 * size from the first matching entry and has addMesh copy the faces into world space. For
 * receiving meshes addMesh also stores the colour litPassColour computes at the corners, or black
 * when the lit pass is off. Meshes and image names are appended in step, so one index serves both.
 * A failure returns false with a message and may leave the result partly filled.
 */
#include "tools/lightbake/scene_bake.h"

#include "engine/render/face.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/render/lightmap.h"
#include "engine/scene/scene.h"
#include "tools/lightbake/bake_math.h"

#include <algorithm>
#include <cmath>

namespace lightbake {

namespace {

Float3 toFloat3(const Vector3& v) { return Float3(v.x, v.y, v.z); }
Float3 rgb(const Colour& c) { return Float3(c.r, c.g, c.b); }

// An empty list matches nothing, so a description without such patterns excludes no mesh.
bool matchesAny(const std::vector<std::string>& patterns, const std::string& name)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return nameMatches(p, name); });
}

// A file name the output directory can hold as it stands: no directories, no way up.
bool plainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// Where the mesh's vertices sit at rest: its translation plus its parents' (children
// keep translations relative to their parent).
Float3 restOffset(const Mesh& mesh)
{
    Float3 offset;
    for (const SceneNode* node = &mesh; node; node = node->parent()) {
        // The cast is unchecked: whatever stands in the parent chain has to be a Mesh. Only
        // translations are summed, so a child at (1, 0, 0) under a parent at (0, 2, 0) rests at
        // (1, 2, 0).
        const Mesh* m = static_cast<const Mesh*>(node);
        offset = offset + toFloat3(m->initialTranslation());
    }
    return offset;
}

// The mesh's faces in world space, with the lit pass's colour at every corner of a
// receiving mesh.
bool addMesh(const Scene& scene, const Mesh& engineMesh, int width, int height, bool litPass, BakeMesh& mesh,
             std::string& error)
{
    mesh.name = engineMesh.name();
    mesh.width = width;
    mesh.height = height;
    // Asked after the size is stored, since the size is what sets a receiving mesh apart here.
    const bool receives = mesh.receives();
    const Float3 offset = restOffset(engineMesh);
    for (int f = 0; f < engineMesh.faceStorageSize(); f++) {
        // Storage slots can be empty and faces can lack a vertex; both are skipped, so the f in
        // the message below is a slot number, not a count of copied faces.
        const Face* face = engineMesh.faceAt(f);
        if (!face || !face->vertex(0) || !face->vertex(1) || !face->vertex(2))
            continue;
        if (receives && !face->hasTexCoords()) {
            error = "\"" + mesh.name + "\": face " + std::to_string(f) + " has no texture coordinates for its lightmap";
            return false;
        }
        // The face's own material wins over the mesh's. Both may be null, which litPassColour
        // accepts.
        const Material* material = face->material() ? face->material() : engineMesh.material();
        for (int i = 0; i < 3; i++) {
            const Vertex* v = face->vertex(i);
            const Float3 position = toFloat3(*v) + offset;
            const Float3 normal = toFloat3(face->cornerNormal(i));
            // The index is taken before the push, so it names the corner about to be added.
            // Corners are not shared between faces: the first face gets 0, 1, 2 and the next 3, 4,
            // 5, which lets normals and texture coordinates differ where faces meet.
            mesh.indices.push_back(static_cast<uint32_t>(mesh.positions.size()));
            mesh.positions.push_back(position);
            mesh.normals.push_back(normal);
            if (receives) {
                // The loader stores t = -v and the lightmap repeats: the file's v = 1
                // (t = -1) is the image's top row, v = 0 its bottom.
                const Vertex* t = face->texCoord(i);
                // A stored t of -0.25 becomes 0.75, three quarters of the way down the image.
                mesh.uvs.push_back({t->x, 1.0f + t->y});
                // Black is pushed when the lit pass is off, so that uvs and underlay keep one
                // entry per corner.
                mesh.underlay.push_back(litPass ? litPassColour(scene, material, position, normal) : Float3());
            }
        }
    }
    return true;
}

}  // namespace

// Evaluates OpenGL's fixed-function lighting at one vertex: emission, scene ambient, then ambient
// and diffuse from the lights. Specular light and shadows are left out.
Float3 litPassColour(const Scene& scene, const Material* material, const Float3& position, const Float3& normal)
{
    // OpenGL's default material where none is applied.
    Float3 emission, ambient(0.2f, 0.2f, 0.2f), diffuse(0.8f, 0.8f, 0.8f);
    if (material) {
        emission = rgb(material->emission());
        ambient = rgb(material->ambient());
        diffuse = rgb(material->diffuse());
    }
    Float3 colour = emission + multiply(ambient, rgb(scene.ambient()));
    const Float3 n = normalize(normal);
    int applied = 0;
    const ObjectList& lights = scene.lights();
    // Stops after eight lights in list order, the number OpenGL guarantees; a ninth adds nothing.
    for (const CListObject* o = lights.head(); o && applied < 8; o = lights.nextOf(o), applied++) {
        const Light& light = *static_cast<const Light*>(o);
        const Float3 toLight = toFloat3(light.position()) - position;
        const float distance = length(toLight);
        // A light exactly on the vertex has no direction. The zero vector avoids dividing by zero
        // and drops its diffuse part, while its ambient part remains.
        const Float3 l = distance > 0.0f ? toLight * (1.0f / distance) : Float3();
        const Vector3& k = light.attenuation();
        // Constant, linear and quadratic terms: k = (1, 0, 0.25) at distance 2 gives 1 + 0 + 1 =
        // 2, hence a factor of 0.5.
        const float denominator = k.x + k.y * distance + k.z * distance * distance;
        float factor = denominator > 0.0f ? 1.0f / denominator : 0.0f;
        // A cutoff of 180 is OpenGL's value for a light without a cone.
        if (light.spotCutoff() != 180.0f) {
            const Float3 axis = normalize(toFloat3(light.spotDirection()));
            const float c = dot(l * -1.0f, axis);
            const float cutoff = std::cos(light.spotCutoff() * 0.017453293f);
            // A larger cosine means a smaller angle, so a 60 degree cutoff lets through c of 0.5
            // and above. Outside the cone the light's ambient part vanishes too, as factor scales
            // both.
            factor *= c >= cutoff ? std::pow(std::max(c, 0.0f), light.spotExponent()) : 0.0f;
        }
        const float lambert = std::max(0.0f, dot(n, l));
        colour = colour + (multiply(ambient, rgb(light.ambient())) + multiply(diffuse, rgb(light.diffuse())) * lambert) *
                              factor;
    }
    // Clamped once after the sum, so two lights of 0.7 give 1.0.
    return Float3(std::clamp(colour.x, 0.0f, 1.0f), std::clamp(colour.y, 0.0f, 1.0f),
                  std::clamp(colour.z, 0.0f, 1.0f));
}

bool prepareSceneBake(const Scene& scene, const BakeConfig& config, SceneBake& bake, std::string& error)
{
    bake = SceneBake();
    error.clear();
    std::vector<int> receiverUses(config.lightmaps.size(), 0);
    const ObjectList& meshes = scene.meshes();
    for (const CListObject* o = meshes.head(); o; o = meshes.nextOf(o)) {
        const Mesh& engineMesh = *static_cast<const Mesh*>(o);
        const std::string name = engineMesh.name();
        if (engineMesh.type() != Mesh::kSolid || matchesAny(config.ignored, name))
            continue;
        int width = 0, height = 0;
        // The first matching entry decides the size, and only that entry is marked as used. An
        // entry whose meshes are all claimed by earlier ones therefore fails the check at the end.
        for (size_t r = 0; r < config.lightmaps.size(); r++) {
            if (nameMatches(config.lightmaps[r].pattern, name)) {
                width = config.lightmaps[r].width;
                height = config.lightmaps[r].height;
                receiverUses[r]++;
                break;
            }
        }
        BakeMesh mesh;
        if (!addMesh(scene, engineMesh, width, height, config.litPass, mesh, error))
            return false;
        mesh.castsShadows = !matchesAny(config.shadowless, name);
        std::string imageFile;
        if (mesh.receives()) {
            imageFile = Lightmap::deriveNames(name.c_str()).imageFile;
            if (!plainFileName(imageFile)) {
                error = "\"" + name + "\": its lightmap name \"" + imageFile + "\" is not a plain file name";
                return false;
            }
            // Two meshes with one image name would overwrite each other's file. The empty names of
            // meshes without a lightmap cannot collide, as imageFile has passed plainFileName and
            // is not empty.
            for (size_t m = 0; m < bake.imageFiles.size(); m++) {
                if (bake.imageFiles[m] == imageFile) {
                    error = "\"" + bake.scene.meshes[m].name + "\" and \"" + name + "\" would share the lightmap \"" +
                            imageFile + "\"";
                    return false;
                }
            }
        }
        // Both lists grow together, with an empty name for a mesh without a lightmap, because main
        // looks them up by the same index.
        bake.scene.meshes.push_back(std::move(mesh));
        bake.imageFiles.push_back(imageFile);
    }
    // An unused entry is an error, so a misspelt name does not pass unnoticed. This can be judged
    // only after the whole mesh list has been walked.
    for (size_t r = 0; r < config.lightmaps.size(); r++) {
        if (receiverUses[r] == 0) {
            error = "line " + std::to_string(config.lightmaps[r].line) + ": lightmap " + config.lightmaps[r].pattern +
                    ": no mesh of that name in the scene";
            return false;
        }
    }
    bake.scene.discLights = config.moons;
    bake.scene.pointLights = config.lamps;
    bake.scene.skies = config.skies;
    // The thread count is not part of the description; the caller sets it afterwards.
    bake.settings.texelSamples = config.texelSamples;
    bake.settings.seed = config.seed;
    return true;
}

}  // namespace lightbake
