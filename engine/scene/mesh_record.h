// MeshRecord: a Mesh's record in the compiled scene file.
//
// Record: normals byte (mode 0 or 1: the mode itself; otherwise the mesh's
// normals-needed byte), the scene node, vertices, texture coordinates, the index
// widths, the faces and the children (same mode). Vertices and texture coordinates
// are written in list order and faces index them by list position.
//
// Errors: both throw CError ("Write error", "Read error"), as the stream does: save
// on a face that refers to an unlisted vertex or a list too long for an index; load
// on a short read and on any count, width or index out of range. Nothing from the
// file is trusted, and everything is read before anything is allocated from a count.
#pragma once

#include <memory>
#include <vector>

class FileStream;
class Mesh;

class MeshRecord {
public:
    static constexpr int kMaxDepth = 64;        // child nesting accepted by load()

    // Which faces store their texture coordinates: those of a mesh or face with a
    // material (the record as the format has it), or every face that has them (a
    // bounding volume's, whose material no record keeps).
    enum class Coordinates { kWithMaterial, kWhereGiven };

    static void save(const Mesh& mesh, FileStream& stream, int mode,
                     Coordinates coordinates = Coordinates::kWithMaterial);
    // Reads one record into a fresh mesh: storage sized from the data actually read,
    // every face in the faces list and the opaque list. The record's children, each a
    // fresh Mesh linked to its parent, are appended to children (parents before their
    // own children); with children null, a record that has any is refused.
    static void load(Mesh& mesh, FileStream& stream, int mode, std::vector<std::unique_ptr<Mesh>>* children);

private:
    static void load(Mesh& mesh, FileStream& stream, int mode, std::vector<std::unique_ptr<Mesh>>* children,
                     int depth);
};
