// The generator's working state while it builds the production's scene from its
// sources: the model being filled, the texture definitions, and the atlases of the
// meshes whose texture coordinates are unique (they are painted once every mesh is
// built). Builders (one per kind of statement of world.txt) add meshes through it.
#pragma once

#include "tools/scenegen/atlas.h"
#include "tools/scenegen/scene_model.h"
#include "tools/scenegen/shapes.h"
#include "tools/scenegen/statements.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scenegen {

// Chart patterns of the atlas painters.
enum Pattern {
    kPatternSnow,           // fresh snow: the ground, roof tops, sills, caps
    kPatternPlanks,         // horizontal wall planks
    kPatternBoards,         // vertical boards (the door, the gables' trim)
    kPatternStone,          // the plinth and the chimney
    kPatternTrim,           // painted frames and fascias
    kPatternRafter,         // the roof's underside
    kPatternFloor,          // the room's floor
    kPatternRoomWall,       // the room's walls
    kPatternHearth,         // the fireplace on the room's back wall
    kPatternCeiling,        // the room's ceiling
};

struct TextureSpec {
    Statement source;
    std::string file;
    int width = 0;
    int height = 0;
    int quality = 85;
    bool used = false;
};

struct AtlasJob {
    MeshDef* mesh = nullptr;            // in the model
    std::string texture;                // file painted through the atlas
    std::unique_ptr<Atlas> atlas;
};

class World {
public:
    SceneModel model;
    std::map<std::string, TextureSpec> textures;   // by file name
    std::vector<AtlasJob> atlases;
    double ground = -145.0;                         // z of the yard

    // A material by name; a statement error when there is none.
    int material(const Statement& s, const std::string& name) const;
    int material(const Statement& s, const char* property, const char* fallback) const;
    // The texture that a material's bitmap names (none: a statement error).
    TextureSpec& textureOf(const Statement& s, int material);

    // A material whose submaterials are copies of the named ones, in order (faces
    // pick them by their material id); made once per name.
    int multiMaterial(const Statement& s, const std::string& name, const std::vector<int>& parts);

    // A new mesh in the model (references stay valid as more are added).
    MeshDef& addMesh(const std::string& name, const Vec3& pivot, int material);

    // A mesh whose texture coordinates are unique: its atlas is packed to the size
    // of the material's texture by packAtlas(), after the builder has added every
    // chart. Returns the atlas.
    Atlas& beginAtlas(const Statement& s, MeshDef& mesh);
    void packAtlas(const Statement& s, const MeshDef& mesh, int gutter = 3);

    // A box-shaped bounding volume "<target> [bound]" around the mesh (its pivot).
    void addBound(const MeshDef& target, double margin = 2.0);
    // A camera-facing glow "<name> [halo]": a square of `size` units at `centre`.
    void addHalo(const std::string& name, const Vec3& centre, double size, int material);

    // Unique mesh names (the demo looks meshes up by name).
    void checkNames() const;
};

}  // namespace scenegen
