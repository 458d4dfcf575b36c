// Large ASE texts have their long lists read on two threads. Whatever the text holds
// in the middle of a long list (a quoted token, a "}" inside quotes, a nested block,
// a broken line), the scene, or the error and its line, must be exactly what reading
// on one thread gives.
#include "engine/platform/vfs.h"
#include "engine/render/face.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/scene/ase_importer.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using testing_support::ScratchDir;

namespace {

// One mesh of a grid of rows x columns vertices with texture coordinates and file
// normals: about 1.3 MB of list lines for the default size, so that every list is
// cut into many slices. `quirk` replaces the line of list `list` at `index`.
struct Quirk {
    std::string list;       // "vertex", "face", "tvert", "tface", "normal"
    int index = -1;
    std::string line;
};

std::string gridScene(const Quirk& quirk, int rows = 60, int columns = 100)
{
    const int vertices = rows * columns;
    const int faces = 2 * (rows - 1) * (columns - 1);
    std::string text = "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n\t*NODE_NAME \"Grid\"\n\t*MESH {\n";
    char line[256];
    std::snprintf(line, sizeof line, "\t\t*MESH_NUMVERTEX %d\n\t\t*MESH_NUMFACES %d\n\t\t*MESH_VERTEX_LIST {\n", vertices, faces);
    text += line;
    auto put = [&](const char* list, int index, const char* formatted) {
        text += quirk.list == list && quirk.index == index ? quirk.line + "\n" : std::string(formatted);
    };
    for (int v = 0; v < vertices; v++) {
        std::snprintf(line, sizeof line, "\t\t\t*MESH_VERTEX %5d\t%.4f\t%.4f\t%.4f\n", v, (v % columns) * 1.25f,
                      (v / columns) * -0.5f, (v % 7) * 0.0625f);
        put("vertex", v, line);
    }
    text += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
    std::vector<int> corners;
    for (int r = 0; r + 1 < rows; r++) {
        for (int c = 0; c + 1 < columns; c++) {
            const int a = r * columns + c;
            const int quad[2][3] = {{a, a + 1, a + columns + 1}, {a, a + columns + 1, a + columns}};
            for (const auto& t : quad) {
                const int f = static_cast<int>(corners.size() / 3);
                corners.insert(corners.end(), t, t + 3);
                std::snprintf(line, sizeof line,
                              "\t\t\t*MESH_FACE %5d:    A: %5d B: %5d C: %5d AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID %d\n",
                              f, t[0], t[1], t[2], f % 3);
                put("face", f, line);
            }
        }
    }
    std::snprintf(line, sizeof line, "\t\t}\n\t\t*MESH_NUMTVERTEX %d\n\t\t*MESH_TVERTLIST {\n", vertices);
    text += line;
    for (int v = 0; v < vertices; v++) {
        std::snprintf(line, sizeof line, "\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000\n", v, (v % columns) / 100.0f,
                      (v / columns) / 60.0f);
        put("tvert", v, line);
    }
    text += "\t\t}\n\t\t*MESH_NUMTVFACES " + std::to_string(faces) + "\n\t\t*MESH_TFACELIST {\n";
    for (int f = 0; f < faces; f++) {
        std::snprintf(line, sizeof line, "\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\n", f, corners[3 * f], corners[3 * f + 1],
                      corners[3 * f + 2]);
        put("tface", f, line);
    }
    text += "\t\t}\n\t\t*MESH_NORMALS {\n";
    for (int f = 0; f < faces; f++) {
        std::snprintf(line, sizeof line, "\t\t\t*MESH_FACENORMAL %d\t0.0000\t%.4f\t1.0000\n", f, (f % 5) * 0.01f);
        put("normal", 4 * f, line);
        for (int k = 0; k < 3; k++) {
            std::snprintf(line, sizeof line, "\t\t\t\t*MESH_VERTEXNORMAL %d\t%.4f\t0.0000\t1.0000\n", corners[3 * f + k],
                          k * 0.02f);
            put("normal", 4 * f + 1 + k, line);
        }
    }
    text += "\t\t}\n\t}\n}\n";
    return text;
}

// Everything the lists fill, flattened (a failed load may leave entries unmade).
std::vector<float> contents(const Scene& scene)
{
    constexpr float kUnmade = -7.0f;
    std::vector<float> out;
    const Mesh* mesh = scene.findMesh("Grid");
    if (!mesh)
        return out;
    auto points = [&](const Vertex* point) {
        if (point)
            out.insert(out.end(), {point->x, point->y, point->z});
        else
            out.push_back(kUnmade);
    };
    for (int v = 0; v < mesh->vertexStorageSize(); v++)
        points(mesh->vertexAt(v));
    for (int t = 0; t < mesh->texCoordStorageSize(); t++)
        points(mesh->texCoordAt(t));
    for (int f = 0; f < mesh->faceStorageSize(); f++) {
        const Face* face = mesh->faceAt(f);
        if (!face) {
            out.push_back(kUnmade);
            continue;
        }
        out.push_back(static_cast<float>(face->materialId()));
        for (int k = 0; k < 3; k++) {
            out.push_back(face->vertex(k) ? static_cast<float>(face->vertex(k) - mesh->vertexAt(0)) : kUnmade);
            out.push_back(face->texCoord(k) ? static_cast<float>(face->texCoord(k) - mesh->texCoordAt(0)) : -1.0f);
            const Vector3 n = face->cornerNormal(k);
            out.insert(out.end(), {n.x, n.y, n.z});
        }
        const Vector3 n = face->normal();
        out.insert(out.end(), {n.x, n.y, n.z});
    }
    return out;
}

struct Outcome {
    bool loaded;
    std::string error;
    std::vector<float> contents;
};

Outcome load(const std::string& path, bool parallel)
{
    AseImporter::setParallelLoading(parallel);
    Scene scene;
    Outcome outcome{scene.load(path.c_str()), scene.lastError(), {}};
    outcome.contents = contents(scene);
    AseImporter::setParallelLoading(true);
    return outcome;
}

// The texts here are a few megabytes: two threads are asked for from half a megabyte.
class SceneParallelLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        vfs_init(nullptr, VFS_PLAIN);
        AseImporter::setParallelLoadingFrom(512 * 1024);
    }
    void TearDown() override
    {
        AseImporter::setParallelLoadingFrom(AseImporter::kParallelTextBytes);
        vfs_shutdown();
    }
};

TEST_F(SceneParallelLoad, LongListsReadAsOnOneThread)
{
    struct Case {
        const char* name;
        Quirk quirk;
        bool loads;
        const char* error;      // a part of the message when it does not
    };
    const Case cases[] = {
        {"plain lists", {}, true, ""},
        {"quoted value mid-list", {"vertex", 3000, "\t\t\t*MESH_VERTEX  3000\t\"1.5\"\t2\t3"}, true, ""},
        {"\"}\" inside a quoted extra token", {"vertex", 1200, "\t\t\t*MESH_VERTEX  1200\t1\t2\t3\t\"x}y\""}, true, ""},
        // A quoted token ends at a "*" as any token does: this makes one line too many.
        {"\"*\" inside a quoted extra token", {"tvert", 4000, "\t\t\t*MESH_TVERT 4000\t0.5\t0.5\t0\t\"a *MESH_TVERT 1 9 9 9\""},
         false, "*MESH_TVERT beyond the 6000 texture coordinates declared"},
        {"a value in another notation", {"normal", 20001, "\t\t\t\t*MESH_VERTEXNORMAL 77\t1e-1\t0\t1"}, true, ""},
        {"a nested block mid-list", {"face", 5000, "\t\t\t*MESH_FACE  5000: A: 1 B: 2 C: 3 { *X 1 }"}, true, ""},
        {"an unknown key mid-list", {"tface", 6000, "\t\t\t*MESH_TFACE 6000\t1\t2\t3\n\t\t\t*COMMENT 1 2"}, true, ""},
        {"a face vertex out of range", {"face", 9000, "\t\t\t*MESH_FACE  9000: A: 1 B: 2 C: 999999"}, false,
         "*MESH_FACE 9000: vertex 999999 out of range"},
        {"a texture face out of range", {"tface", 7000, "\t\t\t*MESH_TFACE 7000\t1\t2\t99999"}, false,
         "texture coordinate 99999 out of range"},
        {"a normal of a missing face", {"normal", 30000, "\t\t\t*MESH_FACENORMAL 999999\t0\t0\t1"}, false,
         "*MESH_FACENORMAL 999999: no such face"},
        {"a line cut short", {"vertex", 5000, "\t\t\t*MESH_VERTEX  5000\t1\t2"}, false, "needs 4 values, has 3"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string text = gridScene(c.quirk);
        ASSERT_GT(text.size(), 1000000u) << c.name;
        const std::string path = dir.write("grid.ase", text);
        const Outcome one = load(path, false);
        const Outcome two = load(path, true);
        EXPECT_EQ(one.loaded, c.loads) << c.name << ": " << one.error;
        EXPECT_EQ(two.loaded, one.loaded) << c.name;
        EXPECT_EQ(two.error, one.error) << c.name;
        if (!c.loads) {
            EXPECT_NE(one.error.find(c.error), std::string::npos) << c.name << ": " << one.error;
        }
        EXPECT_EQ(two.contents, one.contents) << c.name;
        if (c.loads) {
            EXPECT_FALSE(one.contents.empty()) << c.name;
        }
    }
}

// A list's end is found by reading it: whatever its length, and wherever its "}"
// falls among the slices (the first, a later one, just after a boundary), the scene
// is the one a single thread reads.
TEST_F(SceneParallelLoad, ListsOfEveryLengthReadAsOnOneThread)
{
    AseImporter::setParallelLoadingFrom(0);
    ScratchDir dir;
    for (int rows = 2; rows <= 62; rows += 5) {
        for (int columns : {37, 101}) {
            const std::string path = dir.write("grid.ase", gridScene({}, rows, columns));
            const Outcome one = load(path, false);
            const Outcome two = load(path, true);
            EXPECT_TRUE(one.loaded) << rows << "x" << columns << ": " << one.error;
            EXPECT_EQ(two.loaded, one.loaded) << rows << "x" << columns << ": " << two.error;
            EXPECT_EQ(two.contents, one.contents) << rows << "x" << columns;
        }
    }
}

// The numbers a finished mesh is made of: positions and normals, each face's corner
// normals and material, the centre, the radius and the passes.
std::vector<float> finishedFigures(const Mesh& mesh, std::vector<std::string>* materials)
{
    std::vector<float> out;
    for (int v = 0; v < mesh.vertexStorageSize(); v++) {
        const Vertex& vertex = *mesh.vertexAt(v);
        const Vector3 normal = vertex.normal();
        out.insert(out.end(), {vertex.x, vertex.y, vertex.z, normal.x, normal.y, normal.z});
    }
    for (int f = 0; f < mesh.faceStorageSize(); f++) {
        const Face& face = *mesh.faceAt(f);
        materials->push_back(face.material() ? face.material()->name() : "-");
        for (int k = 0; k < 3; k++) {
            const Vector3 n = face.cornerNormal(k);
            out.insert(out.end(), {n.x, n.y, n.z});
        }
    }
    out.insert(out.end(), {mesh.centre().x, mesh.centre().y, mesh.centre().z, mesh.radius(),
                           static_cast<float>(mesh.opaqueFaces().count()),
                           static_cast<float>(mesh.transparentFaces().count())});
    return out;
}

// Many meshes of many sizes in one text (the helper finds block after block, most
// of them small, and reads ahead of this thread across meshes), with a material list
// after them: the scene comes out as one thread makes it, every mesh finished alike.
TEST_F(SceneParallelLoad, ManyMeshesOfManySizesReadAsOnOneThread)
{
    AseImporter::setParallelLoadingFrom(0);
    const std::string materials =
        "*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"Multi\"\n"
        "\t\t*NUMSUBMTLS 2\n\t\t*SUBMATERIAL 0 {\n\t\t\t*MATERIAL_NAME \"A\"\n\t\t}\n"
        "\t\t*SUBMATERIAL 1 {\n\t\t\t*MATERIAL_NAME \"Glass\"\n\t\t\t*MATERIAL_TRANSPARENCY 0.5\n\t\t}\n\t}\n}\n";
    std::string text = "*3DSMAX_ASCIIEXPORT 200\n" + materials;
    constexpr int kMeshes = 40;
    for (int m = 0; m < kMeshes; m++) {
        const std::string grid = gridScene({}, 2 + m % 9, 3 + 7 * m);
        std::string object = grid.substr(grid.find("*GEOMOBJECT"));
        const std::string name = "\t*NODE_NAME \"Grid\"\n";
        object.replace(object.find(name), name.size(),
                       "\t*NODE_NAME \"Grid" + std::to_string(m) + "\"\n\t*NODE_TM {\n\t\t*TM_POS " +
                           std::to_string(m) + ".0 1.0 -2.5\n\t}\n\t*MATERIAL_REF 0\n");
        text += object;
    }
    text += materials;      // a second list: the meshes already read keep their material
    ScratchDir dir;
    const std::string path = dir.write("meshes.ase", text);
    const auto figures = [&](bool parallel, std::vector<std::string>* names) {
        AseImporter::setParallelLoading(parallel);
        Scene scene;
        EXPECT_TRUE(scene.load(path.c_str())) << scene.lastError();
        AseImporter::setParallelLoading(true);
        std::vector<float> all;
        for (int m = 0; m < kMeshes; m++) {
            const Mesh* mesh = scene.findMesh(("Grid" + std::to_string(m)).c_str());
            if (!mesh) {
                ADD_FAILURE() << "Grid" << m << " missing";
                continue;
            }
            const std::vector<float> one = finishedFigures(*mesh, names);
            all.insert(all.end(), one.begin(), one.end());
        }
        return all;
    };
    std::vector<std::string> oneNames, twoNames;
    const std::vector<float> one = figures(false, &oneNames);
    for (int run = 0; run < 3; run++) {
        twoNames.clear();
        EXPECT_EQ(figures(true, &twoNames), one) << "run " << run;
        EXPECT_EQ(twoNames, oneNames) << "run " << run;
    }
    EXPECT_NE(std::find(oneNames.begin(), oneNames.end(), "Glass"), oneNames.end());
}

// A scene of many faces has its meshes finished on both threads: every mesh must
// come out as one thread finishes it (pivot-relative positions, normals, each face's
// submaterial and pass, the centre), the small mesh without file normals included.
TEST_F(SceneParallelLoad, ManyMeshesFinishAsOnOneThread)
{
    std::string text =
        "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n"
        "\t\t*MATERIAL_NAME \"Multi\"\n\t\t*NUMSUBMTLS 3\n"
        "\t\t*SUBMATERIAL 0 {\n\t\t\t*MATERIAL_NAME \"A\"\n\t\t}\n"
        "\t\t*SUBMATERIAL 1 {\n\t\t\t*MATERIAL_NAME \"Glass\"\n\t\t\t*MATERIAL_TRANSPARENCY 0.5\n\t\t}\n"
        "\t\t*SUBMATERIAL 2 {\n\t\t\t*MATERIAL_NAME \"C\"\n\t\t}\n\t}\n}\n";
    const std::string grid = gridScene({});
    const std::string object = grid.substr(grid.find("*GEOMOBJECT"));
    constexpr int kGrids = 4;
    for (int g = 0; g < kGrids; g++) {
        std::string o = object;
        const std::string name = "\t*NODE_NAME \"Grid\"\n";
        o.replace(o.find(name), name.size(),
                  "\t*NODE_NAME \"Grid" + std::to_string(g) + "\"\n\t*NODE_TM {\n\t\t*TM_POS " +
                      std::to_string(10 * g) + ".0 2.0 -" + std::to_string(g) + ".5\n\t}\n\t*MATERIAL_REF 0\n");
        text += o;
    }
    text += "*GEOMOBJECT {\n\t*NODE_NAME \"Small\"\n\t*MESH {\n\t\t*MESH_NUMVERTEX 3\n\t\t*MESH_NUMFACES 1\n"
            "\t\t*MESH_VERTEX_LIST {\n\t\t\t*MESH_VERTEX 0 0 0 0\n\t\t\t*MESH_VERTEX 1 1 0 0\n"
            "\t\t\t*MESH_VERTEX 2 0 1 0\n\t\t}\n\t\t*MESH_FACE_LIST {\n"
            "\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n\t\t}\n\t}\n}\n";
    ScratchDir dir;
    const std::string path = dir.write("grids.ase", text);

    struct Finished {
        std::vector<float> numbers;     // per mesh: positions, normals, faces, centre, radius
        std::vector<std::string> materials;
        std::vector<int> passes;        // opaque and transparent counts per mesh
    };
    const auto finished = [&](bool parallel) {
        AseImporter::setParallelLoading(parallel);
        Scene scene;
        const bool loaded = scene.load(path.c_str());
        AseImporter::setParallelLoading(true);
        Finished out;
        EXPECT_TRUE(loaded) << scene.lastError();
        for (int g = 0; g <= kGrids; g++) {
            const std::string name = g < kGrids ? "Grid" + std::to_string(g) : "Small";
            const Mesh* mesh = scene.findMesh(name.c_str());
            if (!mesh) {
                ADD_FAILURE() << name << " missing";
                continue;
            }
            Vector3 sum;
            for (int v = 0; v < mesh->vertexStorageSize(); v++) {
                const Vertex& vertex = *mesh->vertexAt(v);
                sum += vertex;
                const Vector3 normal = vertex.normal();
                out.numbers.insert(out.numbers.end(), {vertex.x, vertex.y, vertex.z, normal.x, normal.y, normal.z});
            }
            for (int f = 0; f < mesh->faceStorageSize(); f++) {
                const Face& face = *mesh->faceAt(f);
                out.materials.push_back(face.material() ? face.material()->name() : "-");
                for (int k = 0; k < 3; k++) {
                    const Vector3 n = face.cornerNormal(k);
                    out.numbers.insert(out.numbers.end(), {n.x, n.y, n.z});
                }
            }
            // The centre is the mean of the positions, now relative to the pivot, placed at the pivot.
            const Vector3 mean = sum * (1.0f / static_cast<float>(mesh->vertexStorageSize()));
            const Vector3 pivot = g < kGrids ? Vector3(10.0f * g, 2.0f, -g - 0.5f) : Vector3();
            EXPECT_NEAR((mesh->centre() - (mean + pivot)).length(), 0.0f, 1e-3f) << name;
            EXPECT_GT(mesh->radius(), 0.0f) << name;
            out.numbers.insert(out.numbers.end(), {mesh->centre().x, mesh->centre().y, mesh->centre().z, mesh->radius()});
            out.passes.push_back(mesh->opaqueFaces().count());
            out.passes.push_back(mesh->transparentFaces().count());
        }
        return out;
    };
    const Finished one = finished(false);
    const Finished two = finished(true);
    EXPECT_EQ(two.numbers, one.numbers);
    EXPECT_EQ(two.materials, one.materials);
    EXPECT_EQ(two.passes, one.passes);
    // Every third face of a grid is of the glass submaterial, drawn in the transparent pass.
    const int gridFaces = 2 * 59 * 99;
    ASSERT_EQ(one.passes.size(), 2u * (kGrids + 1));
    EXPECT_EQ(one.passes[0], gridFaces - gridFaces / 3);
    EXPECT_EQ(one.passes[1], gridFaces / 3);
    EXPECT_EQ(one.materials[1], "Glass");
    EXPECT_EQ(one.passes[2 * kGrids], 1);
}

// The error's line is the broken line's, wherever the slices fall.
TEST_F(SceneParallelLoad, ErrorNamesTheBrokenLine)
{
    ScratchDir dir;
    const std::string text = gridScene({"face", 8000, "\t\t\t*MESH_FACE  8000: A: 1 B: 2 C: -4"});
    const std::string path = dir.write("grid.ase", text);
    const size_t at = text.find("*MESH_FACE  8000:");
    ASSERT_NE(at, std::string::npos);
    int line = 1;
    for (size_t i = 0; i < at; i++)
        line += text[i] == '\n';
    const Outcome two = load(path, true);
    EXPECT_FALSE(two.loaded);
    EXPECT_NE(two.error.find(":" + std::to_string(line) + ": *MESH_FACE 8000: vertex -4 out of range"), std::string::npos)
        << two.error;
}

}  // namespace
