// Lightmap: a mesh's private texture of precomputed lighting, drawn on the second
// texture unit over the mesh's faces with the mesh's own texture coordinates.
//
// The file is named after the mesh: setup() takes the scene directory and the node
// name as read, tags included. The base name is the lower-cased name up to its
// first space less its last character (Box01 -> box0); the image is
// <directory><base>_lightmap.jpeg unless the name carries "lightmap=<file>"; the
// tags "lightcoords=<file>" and "lmsize=<n>" are recorded too. Tags match in any
// case and their values come out lower-cased. A missing image is no error: the mesh
// then draws no lightmap pass. Not shared through the TextureCache.
#pragma once

#include "engine/render/texture.h"

#include <string>

class VfsFolder;

class Lightmap : public Texture {
public:
    static constexpr int kDefaultSize = 256;

    // The names a node name gives, without loading anything (the light baker writes
    // its images under the same names the loader will look for).
    struct Names {
        std::string base;               // lower-cased, up to the first space less one character
        std::string imageFile;          // "lightmap=" tag, else <base>_lightmap.jpeg
        std::string coordinatesFile;    // "lightcoords=" tag, else <base>_lightmap.coords
        int size = kDefaultSize;        // "lmsize=" tag, else kDefaultSize
    };
    static Names deriveNames(const char* nodeName);

    // Sampled bilinearly from the full image near and far: baked light is smooth, and
    // the soft edges of its shadows stay sharp where OpenGL's default would step them
    // (nearest texels) or blur them (a smaller level), at the cost of one texture read.
    Lightmap();
    ~Lightmap() override = default;

    // Derives the names, then loads the image and uploads it (upload needs the GL
    // context; without one the image stays in memory, not uploaded). Returns whether
    // the image loaded.
    // With a folder (the directory's), an image the folder does not hold is not looked
    // for: setup then ends as it does when the file is missing.
    bool setup(const char* directory, const char* nodeName, VfsFolder* folder = nullptr);
    void clearNames();

    const std::string& baseName() const { return baseName_; }
    int size() const { return size_; }                      // from "lmsize=", else 256
    const std::string& coordinatesFileName() const { return coordinatesFileName_; }
    const std::string& imageFileName() const { return imageFileName_; }
    const std::string& imagePath() const { return imagePath_; }           // directory + image file
    const std::string& coordinatesPath() const { return coordinatesPath_; }

private:
    std::string baseName_;
    int size_ = 0;
    std::string coordinatesFileName_;
    std::string imageFileName_;
    std::string imagePath_;
    std::string coordinatesPath_;
};
