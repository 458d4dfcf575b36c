// The generated scene as the generator holds it before writing it out: materials,
// meshes (triangle lists in world space with their pivots, texture coordinates and
// keys), cameras, lights and the scene-wide settings. The ASE writer turns it into
// text; a light baker can read the same meshes (world positions, normals from
// faces, the unique texture coordinates of the lightmapped ones).
#pragma once

#include "tools/scenegen/geometry.h"
#include "tools/scenegen/image.h"

#include <deque>
#include <string>
#include <vector>

namespace scenegen {

struct MaterialDef {
    std::string name;                   // as written; may carry a "[cull:...]" tag
    Colour ambient{0.6, 0.6, 0.6};
    Colour diffuse{0.8, 0.8, 0.8};
    Colour specular{0.0, 0.0, 0.0};
    double shine = 10.0;                // sent as GL shininess, 0..128
    double transparency = 0.0;          // 0 opaque
    double selfIllum = 0.0;             // grey emission
    std::string bitmap;                 // file name relative to the scene's directory
    std::vector<MaterialDef> submaterials;
};

// Keys as the modeller writes them. Times are seconds here (the writer converts to
// ticks). Position tangents are velocities in units per second; the in-tangent
// points backward along the curve (the modeller's convention).
struct PositionKey {
    double time = 0.0;
    Vec3 value;
    Vec3 inTangent;
    Vec3 outTangent;
};

// One rotation key: relative to the previous key (the first is absolute), an axis
// and an angle in radians, with tension, continuity and bias.
struct RotationKey {
    double time = 0.0;
    Vec3 axis{0.0, 0.0, 1.0};
    double angle = 0.0;
    double tension = 0.0;
    double continuity = 0.0;
    double bias = 0.0;
};

struct Triangle {
    int v[3] = {0, 0, 0};
    int t[3] = {0, 0, 0};               // texture coordinates; unused when the mesh has none
    int materialId = -1;                // submaterial index, -1 for none
};

struct MeshDef {
    std::string name;                   // node name with its tags ("[halo]", "[bound]", "[parent:x]")
    Vec3 pivot;
    int material = -1;                  // index into SceneModel::materials; -1 for none
    std::vector<Vec3> positions;        // world space
    std::vector<Vec2> uvs;              // u right, v up from the image's bottom row
    std::vector<Triangle> triangles;
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;

    int addVertex(const Vec3& p)
    {
        positions.push_back(p);
        return static_cast<int>(positions.size()) - 1;
    }
    int addUv(const Vec2& uv)
    {
        uvs.push_back(uv);
        return static_cast<int>(uvs.size()) - 1;
    }
    void addTriangle(int a, int b, int c, int ta = 0, int tb = 0, int tc = 0, int materialId = -1)
    {
        Triangle t;
        t.v[0] = a, t.v[1] = b, t.v[2] = c;
        t.t[0] = ta, t.t[1] = tb, t.t[2] = tc;
        t.materialId = materialId;
        triangles.push_back(t);
    }
    bool textured() const { return !uvs.empty(); }
    void bounds(Vec3& low, Vec3& high) const;
    // The unit normal of a triangle, counter-clockwise front.
    Vec3 faceNormal(const Triangle& t) const;
    // Per-vertex normals as the engine makes them for a file without normals: the
    // normalised sum of the normals of the faces that share the vertex.
    std::vector<Vec3> smoothNormals() const;
};

struct CameraDef {
    std::string name;
    double fieldOfView = 45.0;          // vertical, degrees
    double nearClip = 10.0;
    double farClip = 12000.0;
    Vec3 eye;                           // rest pose: the first key's
    Quat rotation;                      // the file's rotation of the rest pose (see camera_track.h)
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
};

struct LightDef {
    std::string name;
    Vec3 position;
    Colour colour{1.0, 1.0, 1.0};
    double intensity = 1.0;
};

struct SceneModel {
    Colour ambient{0.1, 0.1, 0.1};
    Colour background{0.0, 0.0, 0.0};
    int framesPerSecond = 30;
    int ticksPerFrame = 160;
    int lastFrame = 0;
    std::vector<MaterialDef> materials;
    std::deque<MeshDef> meshes;         // a deque: builders keep references while adding more
    std::vector<CameraDef> cameras;
    std::vector<LightDef> lights;

    int ticksPerSecond() const { return framesPerSecond * ticksPerFrame; }
    int findMaterial(const std::string& name) const;
    const MeshDef* findMesh(const std::string& name) const;     // by the name before its first " ["
    size_t triangleCount() const;
};

}  // namespace scenegen
