#include "tools/lightbake/ase_geometry.h"

#include "engine/scene/ase_reader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lightbake {

namespace {

// Counts beyond this are refused before anything is allocated for them.
constexpr long kMaxListSize = 10 * 1000 * 1000;

struct ReadState {
    std::vector<AseGeometry>* objects = nullptr;
    AseGeometry* current = nullptr;
    int vertexCount = 0;                // lines read so far in each list
    int texCoordCount = 0;
    int faceCount = 0;
    int normalFace = -1;                // face of the last "*MESH_FACENORMAL"
    const AseReader* reader = nullptr;
    std::string error;
};

bool fail(ReadState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool fail(ReadState& s, const char* format, ...)
{
    char text[300];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    s.error = text;
    return false;
}

bool toLong(const char* text, long& value)
{
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    if (!(*p == '-' || *p == '+' || std::isdigit(static_cast<unsigned char>(*p))))
        return false;
    errno = 0;
    value = std::strtol(p, nullptr, 10);
    return errno == 0;
}

bool toFloat(const char* text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && std::isfinite(value);
}

bool toFloat3(const char* const* t, Float3& v)
{
    return toFloat(t[0], v.x) && toFloat(t[1], v.y) && toFloat(t[2], v.z);
}

bool pathIs(const AseReader::Key& key, const char* path) { return std::strcmp(key.path, path) == 0; }

bool resize(ReadState& s, const AseReader::Key& key, const char* what, size_t& size)
{
    long n = 0;
    if (key.tokenCount < 1 || !toLong(key.tokens[0], n) || n < 0 || n > kMaxListSize)
        return fail(s, "%s: not a count", what);
    size = static_cast<size_t>(n);
    return true;
}

bool handleKey(void* context, const AseReader::Key& key)
{
    ReadState& s = *static_cast<ReadState*>(context);
    const char* const* t = key.tokens;
    if (pathIs(key, "*GEOMOBJECT")) {
        s.objects->emplace_back();
        s.current = &s.objects->back();
        s.current->line = s.reader->errorLine();
        s.vertexCount = s.texCoordCount = s.faceCount = 0;
        s.normalFace = -1;
        return true;
    }
    if (std::strncmp(key.path, "*GEOMOBJECT*", 12) != 0 || !s.current)
        return true;
    AseGeometry& g = *s.current;

    if (pathIs(key, "*GEOMOBJECT*NODE_NAME")) {
        if (key.tokenCount < 1)
            return true;
        g.name = t[0];
        const size_t open = g.name.rfind('[');
        const size_t close = open == std::string::npos ? open : g.name.find(']', open);
        if (close != std::string::npos) {
            std::string tag = g.name.substr(open, close - open + 1);
            for (char& c : tag)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            g.halo = tag == "[halo]";
            g.boundingVolume = tag == "[bound]";
        }
        return true;
    }
    if (pathIs(key, "*GEOMOBJECT*MESH*MESH_NUMVERTEX")) {
        size_t n = 0;
        if (!resize(s, key, "*MESH_NUMVERTEX", n))
            return false;
        g.vertices.assign(n, Float3());
        return true;
    }
    if (pathIs(key, "*GEOMOBJECT*MESH*MESH_NUMTVERTEX")) {
        size_t n = 0;
        if (!resize(s, key, "*MESH_NUMTVERTEX", n))
            return false;
        g.texCoords.assign(n, Float2());
        return true;
    }
    if (pathIs(key, "*GEOMOBJECT*MESH*MESH_NUMFACES")) {
        size_t n = 0;
        if (!resize(s, key, "*MESH_NUMFACES", n))
            return false;
        g.faces.assign(n, {0, 0, 0});
        g.texFaces.assign(n, {-1, -1, -1});
        g.cornerNormals.assign(n, {Float3(), Float3(), Float3()});
        return true;
    }
    if (pathIs(key, "*GEOMOBJECT*MESH*MESH_VERTEX_LIST*MESH_VERTEX")) {
        Float3 p;
        if (key.tokenCount < 4 || !toFloat3(t + 1, p))
            return fail(s, "*MESH_VERTEX: not a position");
        if (s.vertexCount >= static_cast<int>(g.vertices.size()))
            return fail(s, "*MESH_VERTEX beyond the %zu declared", g.vertices.size());
        g.vertices[s.vertexCount++] = p;
        return true;
    }
    if (pathIs(key, "*GEOMOBJECT*MESH*MESH_TVERTLIST*MESH_TVERT")) {
        Float3 uvw;
        if (key.tokenCount < 4 || !toFloat3(t + 1, uvw))
            return fail(s, "*MESH_TVERT: not a coordinate");
        if (s.texCoordCount >= static_cast<int>(g.texCoords.size()))
            return fail(s, "*MESH_TVERT beyond the %zu declared", g.texCoords.size());
        g.texCoords[s.texCoordCount++] = {uvw.x, uvw.y};
        return true;
    }
    if (pathIs(key, "*GEOMOBJECT*MESH*MESH_FACE_LIST*MESH_FACE")) {
        if (key.tokenCount < 7)
            return fail(s, "*MESH_FACE: too few numbers");
        if (s.faceCount >= static_cast<int>(g.faces.size()))
            return fail(s, "*MESH_FACE beyond the %zu declared", g.faces.size());
        std::array<int, 3>& face = g.faces[s.faceCount++];
        g.facesRead = s.faceCount;
        for (int i = 0; i < 3; i++) {
            long v = 0;
            if (!toLong(t[2 + 2 * i], v) || v < 0 || v >= s.vertexCount)
                return fail(s, "*MESH_FACE: vertex %s not given (%d read)", t[2 + 2 * i], s.vertexCount);
            face[i] = static_cast<int>(v);
        }
        return true;
    }
    if (pathIs(key, "*GEOMOBJECT*MESH*MESH_TFACELIST*MESH_TFACE")) {
        long f = 0;
        if (key.tokenCount < 4 || !toLong(t[0], f) || f < 0 || f >= static_cast<long>(g.faces.size()))
            return fail(s, "*MESH_TFACE: no such face");
        for (int i = 0; i < 3; i++) {
            long c = 0;
            if (!toLong(t[1 + i], c) || c < 0 || c >= s.texCoordCount)
                return fail(s, "*MESH_TFACE %ld: coordinate %s not given (%d read)", f, t[1 + i], s.texCoordCount);
            g.texFaces[f][i] = static_cast<int>(c);
        }
        return true;
    }
    if (pathIs(key, "*GEOMOBJECT*MESH*MESH_NORMALS*MESH_FACENORMAL")) {
        long f = 0;
        if (key.tokenCount < 1 || !toLong(t[0], f) || f < 0 || f >= static_cast<long>(g.faces.size()))
            return fail(s, "*MESH_FACENORMAL: no such face");
        s.normalFace = static_cast<int>(f);
        return true;
    }
    if (pathIs(key, "*GEOMOBJECT*MESH*MESH_NORMALS*MESH_VERTEXNORMAL")) {
        long v = 0;
        Float3 n;
        if (key.tokenCount < 4 || !toLong(t[0], v) || !toFloat3(t + 1, n))
            return fail(s, "*MESH_VERTEXNORMAL: not a normal");
        if (s.normalFace < 0)
            return true;
        // The corner of the current face with that vertex, as the loader assigns it.
        for (int i = 0; i < 3; i++) {
            if (g.faces[s.normalFace][i] == v) {
                g.cornerNormals[s.normalFace][i] = n;
                break;
            }
        }
        return true;
    }
    return true;
}

}  // namespace

bool readAseGeometry(const std::string& text, std::vector<AseGeometry>& objects, std::string& error)
{
    objects.clear();
    error.clear();
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    ReadState state;
    state.objects = &objects;
    AseReader reader(handleKey, &state);
    state.reader = &reader;
    if (!reader.read(buffer.data())) {
        error = "line " + std::to_string(reader.errorLine()) + ": " +
                (state.error.empty() ? reader.error() : state.error);
        objects.clear();
        return false;
    }
    // Faces the file declared but never wrote are not part of the mesh.
    for (AseGeometry& g : objects) {
        g.faces.resize(static_cast<size_t>(g.facesRead));
        g.texFaces.resize(static_cast<size_t>(g.facesRead));
        g.cornerNormals.resize(static_cast<size_t>(g.facesRead));
    }
    return true;
}

bool toBakeMesh(const AseGeometry& object, int width, int height, BakeMesh& mesh, std::string& error)
{
    mesh = BakeMesh();
    mesh.name = object.name;
    mesh.width = width;
    mesh.height = height;
    const bool receives = width > 0 && height > 0;
    for (size_t f = 0; f < object.faces.size(); f++) {
        const std::array<int, 3>& face = object.faces[f];
        const std::array<int, 3>& texFace = object.texFaces[f];
        if (receives && texFace[0] < 0) {
            error = "\"" + object.name + "\" (line " + std::to_string(object.line) + "): face " + std::to_string(f) +
                    " has no texture coordinates for its lightmap";
            return false;
        }
        for (int i = 0; i < 3; i++) {
            mesh.indices.push_back(static_cast<uint32_t>(mesh.positions.size()));
            mesh.positions.push_back(object.vertices[face[i]]);
            mesh.normals.push_back(object.cornerNormals[f][i]);
            if (receives) {
                // The engine negates v and its textures repeat: the file's v = 0 is
                // the bottom row of the image.
                const Float2& uv = object.texCoords[texFace[i]];
                mesh.uvs.push_back({uv.x, 1.0f - uv.y});
            }
        }
    }
    return true;
}

}  // namespace lightbake
