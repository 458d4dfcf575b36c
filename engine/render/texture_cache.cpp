/*
 * Keeps loaded textures in two owned lists: textures_, which find() searches by path, and
 * forgotten_, which holds those forget() took out of lookup while their holders still use them.
 * acquire() loads only when find() misses. release() looks in both lists, so a forgotten texture
 * is still counted down and destroyed by its last holder.
 */
#include "engine/render/texture_cache.h"

#include "engine/render/texture.h"

#include <cstring>
#include <memory>
#include <string>

TextureCache::~TextureCache()
{
    // Textures go whatever their count, so a pointer kept past this point dangles. Each leaves its
    // list before it is deleted, which also brings the next one to the head.
    for (ObjectList* list : {&textures_, &forgotten_}) {
        while (CListObject* object = list->head()) {
            list->remove(object);
            delete static_cast<Texture*>(object);
        }
    }
}

TextureCache& TextureCache::global()
{
    static TextureCache cache;
    return cache;
}

Texture* TextureCache::find(const char* name) const
{
    if (!name)
        return nullptr;
    for (CListObject* object = textures_.head(); object; object = textures_.nextOf(object)) {
        Texture* texture = static_cast<Texture*>(object);
        if (std::strcmp(texture->path(), name) == 0)
            return texture;
    }
    return nullptr;
}

Texture* TextureCache::acquire(const char* name, TextureLoadFailure* failure)
{
    if (!name) {
        if (failure)
            *failure = TextureLoadFailure{"", "no name", false};
        return nullptr;
    }
    if (Texture* texture = find(name)) {
        texture->referenceCount_++;
        return texture;
    }
    auto texture = std::make_unique<Texture>();
    // On failure the unique_ptr destroys the texture at return, so its error text is copied into
    // failure first.
    if (!texture->load(name)) {
        if (failure)
            *failure = TextureLoadFailure{name, texture->loadError(), texture->loadFoundFile()};
        return nullptr;
    }
    texture->referenceCount_ = 1;
    textures_.insert(texture.get());
    return texture.release();
}

Texture* TextureCache::acquire(const char* directory, const char* name, TextureLoadFailure* failure)
{
    if (!directory || !name)
        return acquire(name, failure);
    const std::string joined = std::string(directory) + name;
    return acquire(joined.c_str(), failure);
}

void TextureCache::release(Texture* texture)
{
    if (!texture)
        return;
    // Membership is tested before the texture is dereferenced, so a foreign pointer is only
    // compared.
    ObjectList* list = textures_.contains(texture) ? &textures_ : forgotten_.contains(texture) ? &forgotten_ : nullptr;
    if (!list)
        return;
    if (--texture->referenceCount_ <= 0) {
        list->remove(texture);
        delete texture;
    }
}

void TextureCache::forget(const char* name)
{
    for (CListObject* object = textures_.head(); object;) {
        // Fetched before the removal, since object may no longer lead on through textures_ once it
        // has moved to forgotten_.
        CListObject* next = textures_.nextOf(object);
        Texture* texture = static_cast<Texture*>(object);
        if (!name || std::strcmp(texture->path(), name) == 0) {
            textures_.remove(texture);
            forgotten_.insert(texture);
        }
        object = next;
    }
}
