// The ASE material table: materials of the material list, their submaterials, and
// their colours, shine, transparency, self-illumination and diffuse bitmap.
#include "engine/render/material.h"
#include "engine/scene/ase_loader.h"

#include <cstring>
#include <memory>

using namespace ase;

bool Scene::AseLoader::keyMaterial(KeyId id, bool onSubmaterial, const char* const* t)
{
    if (id == kMaterial) {
        auto created = std::make_unique<Material>();
        material = created.get();
        scene.materials_.insert(created.release(), toInt(t[0]));
        return true;
    }
    if (id == kSubmaterial) {
        if (!material)
            return scene.fail("*SUBMATERIAL outside a material");
        submaterial = material->addSubmaterial(std::make_unique<Material>(), toInt(t[0]));
        return true;
    }
    Material* m = onSubmaterial ? submaterial : material;
    if (!m)
        return scene.fail("material key outside a material");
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
    case kMaterialBitmap: {
        // A name with a drive letter or a colon is taken as it stands; any other is
        // relative to the texture directory.
        const bool ok = std::strchr(t[0], ':') ? m->setTexture(t[0])
                                               : m->setTexture(scene.textureDirectory().c_str(), t[0]);
        if (!ok)
            return scene.fail("cannot load the bitmap \"%s\"", t[0]);
        break;
    }
    default:
        break;
    }
    return true;
}
