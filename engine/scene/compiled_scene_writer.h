// CompiledSceneWriter: writes a finished scene as a compiled scene file (the layout
// is in compiled_scene_format.h), through a BinaryFileStream.
//
//     if (!CompiledSceneWriter::write(scene, "scene.q7x")) ...
//
// Errors: false when the file cannot be opened for writing (the archive in archive
// mode never can) or a write comes up short; what was written until then stays in
// the file. The scene is only read.
#pragma once

class Scene;

class CompiledSceneWriter {
public:
    static bool write(const Scene& scene, const char* path);
};
