// AseMaterialKeys: the ASE material table. Materials of the material list and their
// submaterials, with their colours, shine, transparency, self-illumination, diffuse
// bitmap and the bitmap's placement (UV offset, tiling and angle, when the options
// keep them). Materials go to the scene as they start; the cursors say which one the
// next key acts on.
//
// Errors: a handler answers false after recording why in the shared LoadError (a
// key outside a material, a bitmap that does not load and that no texture-miss
// handler replaces). Threads: the loading thread.
#pragma once

#include "engine/scene/ase_import_options.h"
#include "engine/scene/ase_keys.h"

#include <vector>

class AseReader;
class LoadError;
class Material;
class SceneBuilder;
class Texture;

class AseMaterialKeys {
public:
    AseMaterialKeys(SceneBuilder& builder, LoadError& error, const AseImportOptions& options, const AseReader& reader);

    bool key(ase::KeyId id, bool onSubmaterial, const char* const* tokens);

private:
    bool bitmap(Material& material, const char* name);
    void mapTransform(Material& material, ase::KeyId id, float value);

    SceneBuilder& builder_;
    LoadError& error_;
    const AseImportOptions& options_;
    const AseReader& reader_;               // for the line a texture miss is on
    Material* material_ = nullptr;          // owned by the scene
    Material* submaterial_ = nullptr;       // owned by its material
    std::vector<Texture*> standIns_;        // given this load, one per path (kept by the scene)
};
