// TextureCache: the textures of materials, shared by file name and reference
// counted, so that a file is decoded once however many materials use it.
//
// acquire() returns the texture named by a path (byte-exact, case-sensitive),
// loading it on first use; every acquire is matched by one release(), and the
// last release destroys the texture. The cache never uploads: the holder does.
// TextureCache::global() is the process's instance, destroyed after main returns.
#pragma once

#include "engine/core/object_list.h"

#include <string>

class Texture;

// Why acquire() returned nothing.
struct TextureLoadFailure {
    std::string path;           // the name that was looked up
    std::string reason;         // Texture::loadError() of the failed load
    bool fileFound = false;     // the file exists but did not decode
};

class TextureCache {
public:
    TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    virtual ~TextureCache();        // destroys every texture still held

    static TextureCache& global();

    // Null when the file does not load (nothing is cached then); failure, when given,
    // then says why.
    Texture* acquire(const char* name, TextureLoadFailure* failure = nullptr);
    // directory and name joined as they stand (no separator added); null directory
    // is the same as acquire(name).
    Texture* acquire(const char* directory, const char* name, TextureLoadFailure* failure = nullptr);
    // Ignores null and textures that are not in this cache.
    void release(Texture* texture);
    // Stops sharing the textures held so far (null: all of them, else the one of that
    // name) without destroying them: their holders keep them until they release them,
    // and the next acquire of such a name reads the file anew (it changed on disk).
    void forget(const char* name = nullptr);

    Texture* find(const char* name) const;      // no reference taken
    int count() const { return textures_.count(); }
    const ObjectList& textures() const { return textures_; }

private:
    ObjectList textures_;       // owned
    ObjectList forgotten_;      // owned, no longer found by name
};
