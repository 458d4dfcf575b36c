// A large generated ASE scene for the loader and render benchmarks, by default about
// the size of the demo's scene: 25 strip meshes of 444 vertices and 660 faces each
// (11,100 vertices, 16,500 faces, 11,100 texture coordinates) with face and vertex
// normals, a multi-material with four submaterials and four plain materials, a
// bounding volume per strip, sampled position and rotation tracks on the strips, 108
// halo quads (158 geometry objects, as many as the demo's scene), four lights and
// three cameras with Bezier position and TCB rotation keys.
//
// AseSceneShape scales it: the strips' columns set the face count (2 x 3 x columns
// faces a strip), and the tiny shape (one strip of one column, one halo) is the same
// file with next to no geometry, for taking a process's start-up off a measurement.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace bench {

inline void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void appendf(std::string& out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out.append(line, static_cast<size_t>(n > 0 ? n : 0));
}

inline void appendMaterial(std::string& out, const char* tag, int index, const char* name, float r, float g, float b,
                           float transparency, const char* indent)
{
    appendf(out, "%s*%s %d {\n", indent, tag, index);
    appendf(out, "%s\t*MATERIAL_NAME \"%s\"\n%s\t*MATERIAL_CLASS \"Standard\"\n", indent, name, indent);
    appendf(out, "%s\t*MATERIAL_AMBIENT %.4f\t%.4f\t%.4f\n", indent, r * 0.2f, g * 0.2f, b * 0.2f);
    appendf(out, "%s\t*MATERIAL_DIFFUSE %.4f\t%.4f\t%.4f\n", indent, r, g, b);
    appendf(out, "%s\t*MATERIAL_SPECULAR 0.9000\t0.9000\t0.9000\n", indent);
    appendf(out, "%s\t*MATERIAL_SHINE 0.2500\n%s\t*MATERIAL_SHINESTRENGTH 0.0500\n", indent, indent);
    appendf(out, "%s\t*MATERIAL_TRANSPARENCY %.4f\n%s\t*MATERIAL_WIRESIZE 1.0000\n", indent, transparency, indent);
    appendf(out, "%s\t*MATERIAL_SHADING Blinn\n%s\t*MATERIAL_SELFILLUM 0.0000\n", indent, indent);
}

inline void appendBox(std::string& out, const char* name, float x0, float y0, float z0, float x1, float y1, float z1)
{
    appendf(out, "*GEOMOBJECT {\n\t*NODE_NAME \"%s\"\n\t*NODE_TM {\n\t\t*NODE_NAME \"%s\"\n", name, name);
    appendf(out, "\t\t*TM_POS %.4f\t%.4f\t%.4f\n\t}\n", (x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    out += "\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX 8\n\t\t*MESH_NUMFACES 12\n\t\t*MESH_VERTEX_LIST {\n";
    for (int i = 0; i < 8; i++)
        appendf(out, "\t\t\t*MESH_VERTEX %4d\t%.4f\t%.4f\t%.4f\n", i, i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
    out += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
    static const int faces[12][3] = {{0, 2, 3}, {3, 1, 0}, {4, 5, 7}, {7, 6, 4}, {0, 1, 5}, {5, 4, 0},
                                     {1, 3, 7}, {7, 5, 1}, {3, 2, 6}, {6, 7, 3}, {2, 0, 4}, {4, 6, 2}};
    for (int f = 0; f < 12; f++)
        appendf(out, "\t\t\t*MESH_FACE %4d:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0\n",
                f, faces[f][0], faces[f][1], faces[f][2]);
    out += "\t\t}\n\t}\n}\n";
}

struct AseSceneShape {
    int strips = 25;
    int columns = 110;      // faces of a strip: 2 x kRows x columns
    int halos = 108;

    static constexpr int kRows = 3;
    // The strips' faces: the figure the sizes are named by.
    int stripFaces() const { return strips * 2 * kRows * columns; }
    // Strips of 25 x 110 columns: 16,500 faces; 7 columns: 1,050; 670 columns: 100,500.
    static AseSceneShape withColumns(int columns)
    {
        AseSceneShape shape;
        shape.columns = columns;
        return shape;
    }
    static AseSceneShape tiny()
    {
        AseSceneShape shape;
        shape.strips = 1;
        shape.columns = 1;
        shape.halos = 1;
        return shape;
    }
};

inline std::string generateAseScene(const AseSceneShape& shape = AseSceneShape())
{
    const int strips = shape.strips, columns = shape.columns, halos = shape.halos;
    constexpr int kRows = AseSceneShape::kRows;
    std::string out;
    out.reserve(static_cast<size_t>(strips) * static_cast<size_t>(columns) * 3000u + (1u << 20));
    out += "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"Generated benchmark scene\"\n*SCENE {\n";
    out += "\t*SCENE_FILENAME \"bench.max\"\n\t*SCENE_FIRSTFRAME 0\n\t*SCENE_LASTFRAME 300\n";
    out += "\t*SCENE_FRAMESPEED 30\n\t*SCENE_TICKSPERFRAME 160\n";
    out += "\t*SCENE_BACKGROUND_STATIC 0.0500\t0.0500\t0.1000\n\t*SCENE_AMBIENT_STATIC 0.2000\t0.2000\t0.2000\n}\n";

    out += "*MATERIAL_LIST {\n\t*MATERIAL_COUNT 5\n";
    out += "\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"Multi\"\n\t\t*MATERIAL_CLASS \"Multi/Sub-Object\"\n\t\t*NUMSUBMTLS 4\n";
    for (int s = 0; s < 4; s++) {
        char name[32];
        std::snprintf(name, sizeof name, "Sub%d", s);
        appendMaterial(out, "SUBMATERIAL", s, name, 0.2f * s, 0.5f, 1.0f - 0.2f * s, s == 3 ? 0.5f : 0.0f, "\t\t");
        out += "\t\t}\n";
    }
    out += "\t}\n";
    for (int m = 1; m < 5; m++) {
        char name[32];
        std::snprintf(name, sizeof name, "Plain%d", m);
        appendMaterial(out, "MATERIAL", m, name, 0.8f, 0.2f * m, 0.3f, 0.0f, "\t");
        out += "\t}\n";
    }
    out += "}\n";

    for (int s = 0; s < strips; s++) {
        char name[32];
        std::snprintf(name, sizeof name, "Strip%02d", s);
        const float baseX = static_cast<float>(s % 5) * 140.0f - 280.0f;
        const float baseY = static_cast<float>(s / 5) * 60.0f - 120.0f;
        appendf(out, "*GEOMOBJECT {\n\t*NODE_NAME \"%s\"\n\t*NODE_TM {\n\t\t*NODE_NAME \"%s\"\n", name, name);
        appendf(out, "\t\t*TM_ROW3 %.4f\t%.4f\t0.0000\n\t\t*TM_POS %.4f\t%.4f\t0.0000\n", baseX, baseY, baseX, baseY);
        out += "\t\t*TM_ROTAXIS 0.0000\t0.0000\t1.0000\n\t\t*TM_ROTANGLE 0.0000\n\t}\n";
        const int vertices = (columns + 1) * (kRows + 1);
        const int faces = 2 * columns * kRows;
        appendf(out, "\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX %d\n\t\t*MESH_NUMFACES %d\n", vertices, faces);
        out += "\t\t*MESH_VERTEX_LIST {\n";
        for (int r = 0, v = 0; r <= kRows; r++) {
            for (int c = 0; c <= columns; c++, v++) {
                const float x = baseX + static_cast<float>(c);
                const float y = baseY + static_cast<float>(r) * 10.0f;
                const float z = 5.0f * std::sin(static_cast<float>(c) * 0.2f) * std::cos(static_cast<float>(r + s));
                appendf(out, "\t\t\t*MESH_VERTEX %4d\t%.4f\t%.4f\t%.4f\n", v, x, y, z);
            }
        }
        out += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
        for (int r = 0, f = 0; r < kRows; r++) {
            for (int c = 0; c < columns; c++) {
                const int a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
                appendf(out, "\t\t\t*MESH_FACE %4d:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID %d\n",
                        f, a, b, e, f % 4);
                f++;
                appendf(out, "\t\t\t*MESH_FACE %4d:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID %d\n",
                        f, a, e, d, f % 4);
                f++;
            }
        }
        appendf(out, "\t\t}\n\t\t*MESH_NUMTVERTEX %d\n\t\t*MESH_TVERTLIST {\n", vertices);
        for (int r = 0, v = 0; r <= kRows; r++)
            for (int c = 0; c <= columns; c++, v++)
                appendf(out, "\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000\n", v, static_cast<float>(c) / columns,
                        static_cast<float>(r) / kRows);
        appendf(out, "\t\t}\n\t\t*MESH_NUMTVFACES %d\n\t\t*MESH_TFACELIST {\n", faces);
        for (int r = 0, f = 0; r < kRows; r++) {
            for (int c = 0; c < columns; c++) {
                const int a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
                appendf(out, "\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\n", f++, a, b, e);
                appendf(out, "\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\n", f++, a, e, d);
            }
        }
        out += "\t\t}\n\t\t*MESH_NORMALS {\n";
        for (int r = 0, f = 0; r < kRows; r++) {
            for (int c = 0; c < columns; c++) {
                const int a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
                const int corners[2][3] = {{a, b, e}, {a, e, d}};
                for (const auto& corner : corners) {
                    appendf(out, "\t\t\t*MESH_FACENORMAL %d\t0.0000\t0.0000\t1.0000\n", f++);
                    for (int k : corner)
                        appendf(out, "\t\t\t\t*MESH_VERTEXNORMAL %d\t%.4f\t0.0000\t%.4f\n", k, 0.1f * std::sin(k * 0.1f),
                                1.0f);
                }
            }
        }
        out += "\t\t}\n\t}\n\t*PROP_MOTIONBLUR 0\n\t*PROP_CASTSHADOW 1\n\t*PROP_RECVSHADOW 1\n";
        out += "\t*TM_ANIMATION {\n\t\t*NODE_NAME \"";
        out += name;
        out += "\"\n\t\t*CONTROL_POS_TRACK {\n";
        for (int k = 0; k <= 30; k++)
            appendf(out, "\t\t\t*CONTROL_POS_SAMPLE %d\t%.4f\t%.4f\t%.4f\n", k * 1600, baseX,
                    baseY + 5.0f * std::sin(k * 0.3f), 2.0f * k);
        out += "\t\t}\n\t\t*CONTROL_ROT_TRACK {\n";
        for (int k = 0; k <= 30; k++)
            appendf(out, "\t\t\t*CONTROL_ROT_SAMPLE %d\t0.0000\t0.0000\t1.0000\t%.4f\n", k * 1600, k ? 0.02f : 0.0f);
        out += "\t\t}\n\t}\n";
        appendf(out, "\t*MATERIAL_REF %d\n}\n", s % 5);
        char bound[48];
        std::snprintf(bound, sizeof bound, "%s [bound]", name);
        appendBox(out, bound, baseX - 1, baseY - 1, -6, baseX + columns + 1, baseY + kRows * 10 + 1, 6);
    }

    for (int h = 0; h < halos; h++) {
        const float x = static_cast<float>(h % 40) * 15.0f - 300.0f;
        const float y = static_cast<float>(h / 40) * 10.0f - 125.0f;
        const float z = 20.0f + static_cast<float>(h % 7) * 5.0f;
        appendf(out, "*GEOMOBJECT {\n\t*NODE_NAME \"Flake%04d [halo]\"\n\t*NODE_TM {\n", h);
        appendf(out, "\t\t*TM_POS %.4f\t%.4f\t%.4f\n\t}\n", x, y, z);
        out += "\t*MESH {\n\t\t*MESH_NUMVERTEX 4\n\t\t*MESH_NUMFACES 2\n\t\t*MESH_VERTEX_LIST {\n";
        appendf(out, "\t\t\t*MESH_VERTEX 0\t%.4f\t%.4f\t%.4f\n", x - 1, y - 1, z);
        appendf(out, "\t\t\t*MESH_VERTEX 1\t%.4f\t%.4f\t%.4f\n", x + 1, y - 1, z);
        appendf(out, "\t\t\t*MESH_VERTEX 2\t%.4f\t%.4f\t%.4f\n", x + 1, y + 1, z);
        appendf(out, "\t\t\t*MESH_VERTEX 3\t%.4f\t%.4f\t%.4f\n", x - 1, y + 1, z);
        out += "\t\t}\n\t\t*MESH_FACE_LIST {\n\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2\n\t\t\t*MESH_FACE 1: A: 0 B: 2 C: 3\n\t\t}\n\t}\n";
        out += "\t*MATERIAL_REF 4\n}\n";
    }

    for (int l = 0; l < 4; l++) {
        appendf(out, "*LIGHTOBJECT {\n\t*NODE_NAME \"Omni%02d\"\n\t*LIGHT_TYPE Omni\n\t*NODE_TM {\n", l);
        appendf(out, "\t\t*NODE_NAME \"Omni%02d\"\n\t\t*TM_POS %.4f\t%.4f\t80.0000\n\t}\n", l, l * 100.0f - 150.0f, 20.0f * l);
        out += "\t*LIGHT_SETTINGS {\n\t\t*LIGHT_COLOR 1.0000\t0.9000\t0.8000\n\t\t*LIGHT_INTENS 1.0000\n\t}\n}\n";
    }

    for (int c = 0; c < 3; c++) {
        appendf(out, "*CAMERAOBJECT {\n\t*NODE_NAME \"Camera%02d\"\n\t*CAMERA_TYPE Target\n\t*NODE_TM {\n", c);
        appendf(out, "\t\t*NODE_NAME \"Camera%02d\"\n\t\t*TM_POS %.4f\t-400.0000\t150.0000\n", c, c * 50.0f - 50.0f);
        out += "\t\t*TM_ROTAXIS 1.0000\t0.0000\t0.0000\n\t\t*TM_ROTANGLE 1.2000\n\t}\n";
        appendf(out, "\t*NODE_TM {\n\t\t*NODE_NAME \"Camera%02d.Target\"\n\t\t*TM_POS 0.0000\t0.0000\t0.0000\n\t}\n", c);
        out += "\t*CAMERA_SETTINGS {\n\t\t*TIMEVALUE 0\n\t\t*CAMERA_NEAR 1.0000\n\t\t*CAMERA_FAR 5000.0000\n";
        out += "\t\t*CAMERA_FOV 0.7854\n\t\t*CAMERA_TDIST 400.0000\n\t}\n\t*TM_ANIMATION {\n";
        appendf(out, "\t\t*NODE_NAME \"Camera%02d\"\n\t\t*CONTROL_POS_BEZIER {\n", c);
        for (int k = 0; k <= 60; k++)
            appendf(out, "\t\t\t*CONTROL_BEZIER_POS_KEY %d\t%.4f\t%.4f\t150.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0\n",
                    k * 800, 300.0f * std::sin(k * 0.1f + c), -400.0f + 5.0f * k);
        out += "\t\t}\n\t\t*CONTROL_ROT_TCB {\n";
        for (int k = 0; k <= 60; k++)
            appendf(out, "\t\t\t*CONTROL_TCB_ROT_KEY %d\t0.0000\t0.0000\t1.0000\t%.4f\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\n",
                    k * 800, k ? 0.01f : 0.0f);
        out += "\t\t}\n\t}\n}\n";
    }
    return out;
}

}  // namespace bench
