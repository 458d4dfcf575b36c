#include "engine/scene/ase_material_keys.h"

#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/ase_reader.h"
#include "engine/scene/load_error.h"
#include "engine/scene/scene_builder.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace ase;

AseMaterialKeys::AseMaterialKeys(SceneBuilder& builder, LoadError& error, const AseImportOptions& options,
                                 const AseReader& reader)
    : builder_(builder), error_(error), options_(options), reader_(reader)
{
}

bool AseMaterialKeys::key(KeyId id, bool onSubmaterial, const char* const* t)
{
    if (id == kMaterial) {
        material_ = builder_.addMaterial(std::make_unique<Material>(), toInt(t[0]));
        return true;
    }
    if (id == kSubmaterial) {
        if (!material_)
            return error_.fail("*SUBMATERIAL outside a material");
        submaterial_ = material_->addSubmaterial(std::make_unique<Material>(), toInt(t[0]));
        return true;
    }
    Material* m = onSubmaterial ? submaterial_ : material_;
    if (!m)
        return error_.fail("material key outside a material");
    switch (id) {
    case kMaterialName:
        m->setName(t[0]);
        break;
    case kMaterialAmbient:
        m->setAmbient(colour3(t));
        break;
    case kMaterialDiffuse:
        m->setDiffuse(colour3(t));
        break;
    case kMaterialSpecular:
        m->setSpecular(colour3(t));
        break;
    case kMaterialShine:
        m->setShininess(toFloat(t[0]));
        break;
    case kMaterialTransparency:
        m->setOpacity(1.0f - toFloat(t[0]));
        break;
    case kMaterialSelfIllum: {
        const float v = toFloat(t[0]);
        m->setEmission(Colour(v, v, v, 1.0f));
        break;
    }
    case kMaterialBitmap:
        return bitmap(*m, t[0]);
    case kMapUOffset:
    case kMapVOffset:
    case kMapUTiling:
    case kMapVTiling:
    case kMapAngle:
        mapTransform(*m, id, toFloat(t[0]));
        break;
    default:
        break;
    }
    return true;
}

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Where a bitmap name points:
//   - a name with a colon (a drive letter) is taken as it stands;
//   - a rooted name ("/maps/a.png", "\\maps\\a.png") likewise;
//   - a name that starts with two separators ("//base/textures/stone", the
//     modellers' "relative to this file") is relative, the separators dropped;
//   - any other name is relative to the texture directory.
// When the bitmap does not load, a texture-miss handler may give a stand-in (one per
// path, kept by the scene); without one the load fails.
bool AseMaterialKeys::bitmap(Material& m, const char* name)
{
    const char* relative = nullptr;
    if (!std::strchr(name, ':')) {
        if (isSeparator(name[0]) && isSeparator(name[1])) {
            relative = name;
            while (isSeparator(*relative))
                relative++;
        } else if (!isSeparator(name[0])) {
            relative = name;
        }
    }
    TextureLoadFailure failure;
    const bool ok = relative ? m.setTexture(options_.textureDirectory.c_str(), relative, &failure)
                             : m.setTexture(nullptr, name, &failure);
    if (ok)
        return true;
    if (m.texture())            // a texture that loaded but cannot upload fails too
        return error_.fail("cannot load the bitmap \"%s\" (%s: cannot make a GL texture of it)", name,
                           m.texture()->path());
    if (!options_.textureMiss)
        return error_.fail("cannot load the bitmap \"%s\" (%s: %s)", name, failure.path.c_str(), failure.reason.c_str());
    Texture* standIn = nullptr;
    for (Texture* held : standIns_) {
        if (failure.path == held->path())
            standIn = held;
    }
    if (!standIn) {
        const TextureMiss miss{options_.scenePath.c_str(), reader_.errorLine(), name,
                               failure.path.c_str(),       failure.reason.c_str(), failure.fileFound};
        std::unique_ptr<Texture> made = options_.textureMiss(miss);
        if (!made)
            return error_.fail("cannot load the bitmap \"%s\" (%s: %s)", name, failure.path.c_str(),
                               failure.reason.c_str());
        made->setFileName(failure.path.c_str());
        made->upload();     // without a GL context the first drawing uploads it
        standIn = builder_.keepTexture(std::move(made));
        standIns_.push_back(standIn);
    }
    m.useTexture(standIn);
    return true;
}

// The map's placement, kept only when the options ask for UV transforms.
void AseMaterialKeys::mapTransform(Material& m, KeyId id, float value)
{
    if (!options_.uvTransforms || !std::isfinite(value))
        return;
    UvTransform transform = m.uvTransform();
    switch (id) {
    case kMapUOffset:
        transform.offsetU = value;
        break;
    case kMapVOffset:
        transform.offsetV = value;
        break;
    case kMapUTiling:
        transform.tilingU = value;
        break;
    case kMapVTiling:
        transform.tilingV = value;
        break;
    case kMapAngle:
        transform.angle = value;
        break;
    default:
        break;
    }
    m.setUvTransform(transform);
}
