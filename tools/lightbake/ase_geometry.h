// The static geometry of an ASE scene, as the light baker needs it: every geometry
// object's name, world-space vertices, faces, texture coordinates and normals.
//
// Read with the engine's AseReader and the engine loader's conventions: vertices,
// faces and texture coordinates fill their lists in file order, a face's texture
// corners come from the "*MESH_TFACE" line that names it, the modeller's vertex
// positions are world positions, and the last bracketed tag of a name marks a halo
// or a bounding volume. Texture coordinates are kept as the file writes them (v up);
// toBakeMesh turns them into lightmap coordinates (v down the image rows).
#pragma once

#include "tools/lightbake/bake_scene.h"

#include <array>
#include <string>
#include <vector>

namespace lightbake {

struct AseGeometry {
    std::string name;                               // as written, tags included
    int line = 0;                                   // of its "*GEOMOBJECT"
    bool halo = false;                              // "[halo]": drawn as a glow, not a surface
    bool boundingVolume = false;                    // "[bound]"
    std::vector<Float3> vertices;
    std::vector<Float2> texCoords;                  // u, v as in the file
    std::vector<std::array<int, 3>> faces;          // vertex indices
    std::vector<std::array<int, 3>> texFaces;       // texture-coordinate indices per face; -1 when none given
    std::vector<std::array<Float3, 3>> cornerNormals; // from the file; zero when none given
    int facesRead = 0;                              // while reading: face lines so far
};

// Reads every geometry object of an ASE text. False with "line N: why" when the text
// is broken or an index points outside its list.
bool readAseGeometry(const std::string& text, std::vector<AseGeometry>& objects, std::string& error);

// A bake mesh of one object (one vertex per face corner). With a lightmap size, every
// face must have texture coordinates in [0, 1]; false with a message naming the
// object otherwise.
bool toBakeMesh(const AseGeometry& object, int width, int height, BakeMesh& mesh, std::string& error);

}  // namespace lightbake
