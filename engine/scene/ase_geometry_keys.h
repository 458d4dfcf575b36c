// AseGeometryKeys: the ASE geometry table. Geometry objects with their node transform
// and name tags, the mesh counts, vertices, faces, texture coordinates and normals,
// the material reference and the wireframe colour; the list lines come either key by
// key (key) or straight from the text (shortcut, and takeLine from the list readers).
//
// The objects are kept here, in file order, until the whole text is read; finish()
// then makes each one's geometry relative to its pivot, with its normals, face
// materials and passes (on two threads when a ParallelListReader is at hand), and
// hands them to the scene: halos to the halo list, bounding volumes to the meshes
// they bound, plain meshes to the mesh list with the parents they name.
//
// Errors: a handler answers false after recording why in the shared LoadError (a
// count out of range, a list line beyond its count or naming what does not exist);
// a material reference the list does not hold leaves the mesh without material and
// is noted through SceneBuilder::warn.
// Counts and indices from the file are never trusted. Threads: the loading thread
// (finish() shares its work with the helper's thread).
#pragma once

#include "engine/math/matrix4.h"
#include "engine/platform/vfs_folder.h"
#include "engine/scene/ase_import_options.h"
#include "engine/scene/ase_keys.h"
#include "engine/scene/ase_list_reader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AseReader;
class Face;
class LoadError;
class Mesh;
class PageArena;
class ParallelListReader;
class SceneBuilder;

class AseGeometryKeys : public AseListSink {
public:
    // textSize bounds every count; the meshes' storage comes from arena (null: the heap).
    AseGeometryKeys(SceneBuilder& builder, LoadError& error, const AseImportOptions& options,
                    const AseReader& reader, size_t textSize, std::shared_ptr<PageArena> arena);
    ~AseGeometryKeys();

    bool key(ase::KeyId id, int tokenCount, const char* const* tokens);
    // A list line read straight from the text after its key: applied when its tokens
    // are plain numbers where numbers are read (true, *end where they end, or null
    // when the line was refused); false: not taken, to be read as tokens.
    bool shortcut(const ase::KeyRow* row, const char* tokens, const char** end);
    bool takeLine(ase::KeyId id, const AseListLine& line) override;
    // A normal row with too few tokens still says the file gives normals.
    void noteNormals();
    bool hasMesh() const { return mesh_ != nullptr; }

    // After the last key: every object finished and given to the scene.
    void finish(ParallelListReader* helper);
    // After a failure: the objects read so far given to the scene as they are.
    void handOverUnfinished();

private:
    bool geometryObject();
    bool nodeName(const char* name);
    bool count(ase::KeyId id, const char* const* tokens);
    bool face(const char* const* tokens);
    bool wireframeColour(const char* const* tokens);
    bool materialReference(int position);
    bool vertexLine(int number, const Vector3& position);
    bool texCoordLine(int number, float u, float v, float w);
    bool faceLine(int number, const int corners[3]);
    bool materialIdLine(int id);
    bool texFaceLine(int index, int a, int b, int c);
    bool normalLine(ase::KeyId id, int index, float x, float y, float z);
    void beginMesh(std::unique_ptr<Mesh> mesh);
    void handOver();

    SceneBuilder& builder_;
    LoadError& error_;
    const AseImportOptions& options_;
    const AseReader& reader_;               // for the line a note is on
    size_t textSize_;
    std::shared_ptr<PageArena> arena_;
    VfsFolder lightmapFolder_;              // the texture directory, where lightmaps are looked for
    std::vector<std::unique_ptr<Mesh>> meshes_;     // every object read, in file order
    std::unordered_map<const Mesh*, std::string> parents_;     // named by *NODE_PARENT

    // The object being read (the last one), its counters and cursors.
    Mesh* mesh_ = nullptr;
    Face* face_ = nullptr;                  // the last face read or given a normal
    int vertexCounter_ = 0;
    int faceCounter_ = 0;
    int texCoordCounter_ = 0;
    bool vertexCountSeen_ = false;          // each count key once per mesh
    bool faceCountSeen_ = false;
    bool texCoordCountSeen_ = false;
    // Normal rotation of the current mesh, rebuilt when its rest rotation changes.
    bool normalMatrixValid_ = false;
    Matrix4 normalMatrix_;
};
