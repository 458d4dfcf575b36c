// CompiledSceneReader: reads a compiled scene file (the layout is in
// compiled_scene_format.h) into a scene through its SceneBuilder: the mirror of
// CompiledSceneWriter. The records hold finished objects (prepared tracks, geometry
// relative to each pivot); the reader sorts each mesh's faces into their passes, sets
// up the lightmaps named by the meshes and measures the centres.
//
//     CompiledSceneReader reader(builder, textureDirectory);
//     if (!reader.read(path)) report(reader.error());
//
// Errors: false, with the reason naming the file and the part that broke, when it
// cannot be opened or its records are cut short or broken (the extension of this
// engine included); materials, lights and cameras read until then stay in the scene.
// Nothing from the file is trusted.
#pragma once

#include "engine/scene/load_error.h"

#include <memory>
#include <string>
#include <vector>

class FileStream;
class Mesh;
class SceneBuilder;

class CompiledSceneReader {
public:
    // Lightmaps are looked for in textureDirectory (with its separator).
    CompiledSceneReader(SceneBuilder& builder, std::string textureDirectory);
    ~CompiledSceneReader();

    bool read(const char* path);
    const std::string& error() const { return error_.text(); }

private:
    void readHeader(FileStream& stream);
    void readRecords(FileStream& stream);
    void readExtension(FileStream& stream);
    void readHalos(FileStream& stream);
    void readOptionalBlocks(FileStream& stream);
    void readExtras(FileStream& stream, Mesh& mesh);
    void finish();
    void handOver();

    SceneBuilder& builder_;
    std::string textureDirectory_;
    LoadError error_;
    const char* section_ = "header";               // what was being read, for the error
    std::vector<std::unique_ptr<Mesh>> meshes_;     // every mesh record, in file order
    std::vector<std::unique_ptr<Mesh>> halos_;
};
