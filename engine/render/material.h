// Material: how the faces that use it are lit and textured.
//
// Four lighting colours, a shininess, a plain colour whose alpha is the opacity, an
// optional diffuse texture shared through TextureCache::global(), the faces it adds
// to a mesh's own face bits (the "[cull:…]" tag of its name) and a list of owned
// submaterials, which faces pick by their material id. apply() sends the colours
// (and binds the texture); the mesh drawing code switches texturing, blending and
// culling. A material is opaque when its colour alpha and diffuse alpha are both 1.
#pragma once

#include "engine/core/object_list.h"
#include "engine/core/serializable.h"
#include "engine/math/colour.h"

#include <memory>
#include <string>

class Texture;
struct TextureLoadFailure;

// How a material's texture lies on its texture coordinates, as the modeller sets it
// for a map: moved by the offset (in map sizes), repeated by the tiling and turned by
// the angle (radians, counter-clockwise as u runs right and v up) about the map's
// centre. A point (u, v) of the surface shows the map at
//     S · R(−angle) · ((u, v) − (½, ½)) + (½, ½) − offset,     S = diag(tiling).
struct UvTransform {
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    float tilingU = 1.0f;
    float tilingV = 1.0f;
    float angle = 0.0f;         // radians

    bool isIdentity() const;
    // The same for the engine's coordinates (s = u, t = −v, rows top first) as an
    // OpenGL texture matrix, column-major.
    void textureMatrix(float m[16]) const;
    // Where the engine coordinates (s, t) look into the texture: the matrix applied.
    void apply(float s, float t, float& outS, float& outT) const;
};

class Material : public CListObject, public virtual Serializable {
public:
    static constexpr int kMaxNameLength = 1023;     // characters kept by setName
    static constexpr int kFrontFaces = 4;           // face selection bits, as the mesh flags
    static constexpr int kBackFaces = 8;
    static constexpr int kMaxLoadDepth = 16;        // submaterial nesting accepted by load()

    Material() = default;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    ~Material() override;       // gives the texture back, destroys the submaterials

    // Reads the cull tag ("[cull:back]" 4, "[cull:front]" 8, "[cull:both]" 0, any
    // other value 12; without tag 4) and stores the name cut before the last cull tag
    // and the spaces before it, at most 1023 characters.
    void setName(const char* name);
    const char* name() const { return name_.c_str(); }
    int faceSelection() const { return faceSelection_; }
    void setFaceSelection(int bits) { faceSelection_ = bits; }

    // Gives back the held texture, then acquires directory + name from the global
    // cache (a null directory counts as "") and, when a GL context is current,
    // uploads it (otherwise the first bind does). True when the texture was obtained
    // and, with a context, uploaded; false without texture when it did not load
    // (failure, when given, says why), false with the texture held when the upload
    // failed.
    bool setTexture(const char* directory, const char* name, TextureLoadFailure* failure = nullptr);
    bool setTexture(const char* name) { return setTexture(nullptr, name); }
    // A texture the caller owns and keeps alive (generated images): not counted,
    // never released by the material; null removes the texture.
    void useTexture(Texture* texture);
    Texture* texture() const { return texture_; }
    // The map's placement on the texture coordinates (identity unless set); the mesh
    // drawing code loads it into texture unit 0's matrix.
    const UvTransform& uvTransform() const { return uvTransform_; }
    void setUvTransform(const UvTransform& transform) { uvTransform_ = transform; }

    // In this order: bind the texture (if any), glColor4f(colour), then the emission,
    // ambient, diffuse, specular and shininess of the front faces.
    void apply() const;

    bool isOpaque() const { return colour_.a == 1.0f && diffuse_.a == 1.0f; }
    // Asks the processor for the colour and texture a halo draws with. A hint only.
    void prefetch() const { __builtin_prefetch(&colour_); __builtin_prefetch(&texture_); }

    const Colour& colour() const { return colour_; }
    const Colour& ambient() const { return ambient_; }
    const Colour& diffuse() const { return diffuse_; }
    const Colour& specular() const { return specular_; }
    const Colour& emission() const { return emission_; }
    float shininess() const { return shininess_; }      // GL_SHININESS, 0..128
    void setColour(const Colour& c) { colour_ = c; }
    void setAmbient(const Colour& c) { ambient_ = c; }
    void setDiffuse(const Colour& c) { diffuse_ = c; }
    void setSpecular(const Colour& c) { specular_ = c; }
    void setEmission(const Colour& c) { emission_ = c; }
    void setShininess(float s) { shininess_ = s; }
    // Colour alpha and diffuse alpha together (1 - transparency).
    void setOpacity(float alpha);

    // index < 0 or beyond the end appends; the material owns what it receives.
    Material* addSubmaterial(std::unique_ptr<Material> material, int index = -1);
    Material* submaterial(int index) const;            // null outside 0..count-1
    int submaterialCount() const { return submaterials_.count(); }
    const ObjectList& submaterials() const { return submaterials_; }

    // Name, colour, ambient, diffuse, specular, emission, shininess, texture file
    // name ("" without texture), submaterial count (short), each submaterial.
    void save(FileStream& stream, int mode) const override;
    // Reads that record into a fresh material; a texture that does not load leaves
    // the material without one. Throws CError("Read error") on a short read and on
    // submaterials nested deeper than kMaxLoadDepth.
    void load(FileStream& stream, int mode) override;

private:
    void releaseTexture();
    void loadRecord(FileStream& stream, int mode, int depth);

    int faceSelection_ = kFrontFaces;
    ObjectList submaterials_;           // owned
    float shininess_ = 0.0f;
    Colour emission_;
    Colour ambient_;
    Colour diffuse_;
    Colour specular_;
    Colour colour_;
    Texture* texture_ = nullptr;
    bool textureCounted_ = false;       // held through the global cache
    UvTransform uvTransform_;
    std::string name_;
};
