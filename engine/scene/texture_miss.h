// TextureMiss: a diffuse bitmap of an ASE text that did not load, as a texture-miss
// handler sees it (Scene::setTextureMissHandler). The handler answers the texture to
// show in the bitmap's place, or null to fail the load.
#pragma once

#include <functional>
#include <memory>

class Texture;

struct TextureMiss {
    const char* scenePath;      // the scene file as given to Scene::load
    int line;                   // 1-based line of its *BITMAP key
    const char* name;           // the bitmap as the file names it
    const char* path;           // where it was looked for
    const char* reason;         // why it did not load ("file not found", a decoder's message)
    bool fileFound;             // the file is there but did not decode
};
using TextureMissHandler = std::function<std::unique_ptr<Texture>(const TextureMiss&)>;
