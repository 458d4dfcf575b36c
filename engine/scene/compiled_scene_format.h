// The compiled scene file's layout, shared by CompiledSceneReader and
// CompiledSceneWriter.
//
// Little-endian: "Q7X[3d]", first frame (int), last frame (int), frames per second
// (byte), ticks per frame (short), ambient and background colours, the material
// records (short count), the render list's mesh records with their children inside
// (int count, mode 2), the light records (short count) and the camera records (short
// count).
//
// The mesh record carries no name, material or flags and halos are not stored, so a
// scene read back from those records alone draws its meshes unlit by their
// materials. After the camera records this engine therefore appends an extension
// that older readers never reach: "Q7X[ex]", then for every mesh record in file
// order (parents before their children) its name, material position, flags, shown
// byte, the submaterial position of each face and its bounding volume, and then the
// halos (mesh record plus the same extras and the blend factors). Optional blocks
// follow, in this order, each only when it has something to hold:
//   "Q7X[uv]"  materials that place their texture with a UV transform: the count,
//              then for each its position among all materials and submaterials
//              (depth first) and offset u, offset v, tiling u, tiling v and angle;
//   "Q7X[pf]"  meshes whose position keys lie in their parent's frame (the
//              modeller's hierarchy): the count, then each one's record position;
//   "Q7X[fs]"  materials whose cull tag chose other faces than the front ones: the
//              count, then for each its position among all materials and
//              submaterials (depth first) and its face selection bits.
// A file without the extension (as the standard records alone make it), or without
// the blocks, loads too; a file cut inside the extension, or with anything after it
// that is not one of these blocks in this order, is broken.
#pragma once

#include <vector>

class Material;
class Mesh;
class ObjectList;

namespace compiled_scene {

constexpr const char* kMagic = "Q7X[3d]";               // each magic 7 bytes, no terminator
constexpr const char* kExtensionMagic = "Q7X[ex]";
constexpr const char* kUvMagic = "Q7X[uv]";
constexpr const char* kParentFrameMagic = "Q7X[pf]";
constexpr const char* kFaceSelectionMagic = "Q7X[fs]";
constexpr int kMagicBytes = 7;
constexpr int kNoSubmaterial = 0xFFFF;                  // a face's submaterial position: none
constexpr int kMaxShort = 0xFFFF;

// Mesh records in file order: each parent before its children.
void collectRecords(const ObjectList& meshes, std::vector<Mesh*>& out);
// Every material and submaterial, depth first.
void collectMaterials(const ObjectList& materials, std::vector<Material*>& out);

}  // namespace compiled_scene
