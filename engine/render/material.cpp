#include "engine/render/material.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/render/name_tags.h"
#include "engine/render/texture.h"
#include "engine/render/texture_cache.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

bool UvTransform::isIdentity() const
{
    return offsetU == 0.0f && offsetV == 0.0f && tilingU == 1.0f && tilingV == 1.0f && angle == 0.0f;
}

// In the modeller's axes the lookup is A·p + b with A = S·R(−angle) and
// b = c − offset − A·c. The engine's t is −v: conjugating by diag(1, −1) flips the
// signs of A's off-diagonal terms and of b's second row.
void UvTransform::textureMatrix(float m[16]) const
{
    const float c = std::cos(angle), s = std::sin(angle);
    const float a00 = tilingU * c, a01 = tilingU * s;
    const float a10 = -tilingV * s, a11 = tilingV * c;
    const float b0 = 0.5f - offsetU - (a00 + a01) * 0.5f;
    const float b1 = 0.5f - offsetV - (a10 + a11) * 0.5f;
    for (int i = 0; i < 16; i++)
        m[i] = 0.0f;
    m[0] = a00;
    m[1] = -a10;
    m[4] = -a01;
    m[5] = a11;
    m[10] = 1.0f;
    m[12] = b0;
    m[13] = -b1;
    m[15] = 1.0f;
}

void UvTransform::apply(float s, float t, float& outS, float& outT) const
{
    float m[16];
    textureMatrix(m);
    outS = m[0] * s + m[4] * t + m[12];
    outT = m[1] * s + m[5] * t + m[13];
}

Material::~Material()
{
    releaseTexture();
    while (CListObject* object = submaterials_.head()) {
        submaterials_.remove(object);
        delete static_cast<Material*>(object);
    }
}

void Material::setName(const char* name)
{
    if (!name)
        name = "";
    faceSelection_ = kFrontFaces;
    const size_t length = std::strlen(name);
    size_t kept = length;
    forEachNameTag(name, [&](const NameTag& tag) {
        if (tag.key != "cull")
            return;
        // The name ends before the tag; the value picks the faces not drawn.
        size_t cut = static_cast<size_t>(tag.open - name);
        while (cut > 0 && name[cut - 1] == ' ')
            cut--;
        kept = cut;
        faceSelection_ = kFrontFaces | kBackFaces;
        if (tag.hasValue && tag.value == "back")
            faceSelection_ = kFrontFaces;
        else if (tag.hasValue && tag.value == "front")
            faceSelection_ = kBackFaces;
        else if (tag.hasValue && tag.value == "both")
            faceSelection_ = 0;
    });
    if (kept > static_cast<size_t>(kMaxNameLength))
        kept = kMaxNameLength;
    name_.assign(name, kept);
}

void Material::releaseTexture()
{
    if (texture_ && textureCounted_)
        TextureCache::global().release(texture_);
    texture_ = nullptr;
    textureCounted_ = false;
}

bool Material::setTexture(const char* directory, const char* name, TextureLoadFailure* failure)
{
    releaseTexture();
    Texture* texture = TextureCache::global().acquire(directory ? directory : "", name, failure);
    if (!texture)
        return false;
    texture_ = texture;
    textureCounted_ = true;
    // Without a GL context (a scene read only to be counted or saved) the GL texture
    // is made by the first bind.
    return !Texture::glContextCurrent() || texture_->upload();
}

void Material::useTexture(Texture* texture)
{
    releaseTexture();
    texture_ = texture;
    textureCounted_ = false;
}

void Material::setOpacity(float alpha)
{
    colour_.a = alpha;
    diffuse_.a = alpha;
}

void Material::apply() const
{
    if (texture_)
        texture_->bind();
    glColor4f(colour_.r, colour_.g, colour_.b, colour_.a);
    glMaterialfv(GL_FRONT, GL_EMISSION, emission_.data());
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient_.data());
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse_.data());
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular_.data());
    glMaterialf(GL_FRONT, GL_SHININESS, shininess_);
}

Material* Material::addSubmaterial(std::unique_ptr<Material> material, int index)
{
    if (!material)
        return nullptr;
    Material* added = material.release();
    submaterials_.insert(added, index);
    return added;
}

Material* Material::submaterial(int index) const
{
    return static_cast<Material*>(submaterials_.at(index));
}

void Material::save(FileStream& stream, int mode) const
{
    stream.writeString(name_.c_str());
    colour_.save(stream, mode);
    ambient_.save(stream, mode);
    diffuse_.save(stream, mode);
    specular_.save(stream, mode);
    emission_.save(stream, mode);
    stream.writeFloat(shininess_);
    stream.writeString(texture_ ? texture_->path() : "");
    if (submaterials_.count() > 0xFFFF)
        throw CError("Write error");
    stream.writeShort(submaterials_.count());
    for (const CListObject* m = submaterials_.head(); m; m = submaterials_.nextOf(m))
        static_cast<const Material*>(m)->save(stream, mode);
}

void Material::load(FileStream& stream, int mode)
{
    loadRecord(stream, mode, 0);
}

void Material::loadRecord(FileStream& stream, int mode, int depth)
{
    if (depth > kMaxLoadDepth)
        throw CError("Read error");
    const std::string name = stream.readString();
    name_.assign(name, 0, std::min(name.size(), static_cast<size_t>(kMaxNameLength)));
    colour_.load(stream, mode);
    ambient_.load(stream, mode);
    diffuse_.load(stream, mode);
    specular_.load(stream, mode);
    emission_.load(stream, mode);
    shininess_ = stream.readFloat();
    const std::string textureName = stream.readString();
    releaseTexture();
    if (!textureName.empty())
        setTexture(textureName.c_str());
    const int count = stream.readShort();
    for (int i = 0; i < count; i++) {
        auto submaterial = std::make_unique<Material>();
        submaterial->loadRecord(stream, mode, depth + 1);
        addSubmaterial(std::move(submaterial));
    }
}
