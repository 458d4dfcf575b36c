/*
 * Builds small meshes with known geometry and uvs, and reads maps back at known places. plane and
 * box add their faces through addQuad, which gives each quad four corners of its own so that
 * normals and uvs stay separate at shared edges. planeTexel repeats the plane's uv layout to find
 * a texel for planeValue, while bilinear samples any uv with wrapping edges.
 */
#include "bake_fixture.h"

#include <cmath>

using lightbake::BakeMesh;
using lightbake::Float2;
using lightbake::Float3;

namespace bakefixture {

namespace {

// One quad, corners counter-clockwise seen from its front, with its normal and uvs.
void addQuad(BakeMesh& mesh, const Float3 corners[4], const Float3& normal, const Float2 uvs[4])
{
    const uint32_t first = static_cast<uint32_t>(mesh.positions.size());
    for (int i = 0; i < 4; i++) {
        mesh.positions.push_back(corners[i]);
        mesh.normals.push_back(normal);
        mesh.uvs.push_back(uvs[i]);
    }
    // Both triangles share the diagonal from corner 0 to corner 2 and keep the winding of the
    // corners.
    const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i : order)
        mesh.indices.push_back(first + i);
}

}  // namespace

BakeMesh plane(int size)
{
    BakeMesh mesh;
    mesh.name = "plane";
    mesh.width = size;
    mesh.height = size;
    const float h = kPlaneHalf;
    const Float3 corners[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    // v falls as y rises, so the corners at y = -h get v = 1; planeTexel depends on this.
    const Float2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    addQuad(mesh, corners, Float3(0, 0, 1), uvs);
    return mesh;
}

// Faces fill three columns and two rows. Face 4 lands in column 1, row 1: u from about 0.396 to
// 0.604, v from 0.5625 to 0.9375.
void boxCell(int face, float& u0, float& v0, float& u1, float& v1)
{
    // Cells of a third by a half, less a gutter of 1/16 on every side.
    const float gutter = 1.0f / 16.0f;
    const int column = face % 3;
    const int row = face / 3;
    u0 = column / 3.0f + gutter;
    u1 = (column + 1) / 3.0f - gutter;
    v0 = row / 2.0f + gutter;
    v1 = (row + 1) / 2.0f - gutter;
}

BakeMesh box(int size)
{
    BakeMesh mesh;
    mesh.name = "box";
    mesh.width = size;
    mesh.height = size;
    const float h = kBoxHalf;
    const float z = kBoxHeight;
    // Each face: corners counter-clockwise from outside, mapped to its cell's corners
    // (bottom-left, bottom-right, top-right, top-left of the face seen from outside).
    const Float3 faces[5][4] = {
        {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}},   // top
        {{h, -h, 0}, {h, h, 0}, {h, h, z}, {h, -h, z}},     // +x
        {{-h, h, 0}, {-h, -h, 0}, {-h, -h, z}, {-h, h, z}}, // -x
        {{h, h, 0}, {-h, h, 0}, {-h, h, z}, {h, h, z}},     // +y
        {{-h, -h, 0}, {h, -h, 0}, {h, -h, z}, {-h, -h, z}}, // -y
    };
    const Float3 normals[5] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 5; f++) {
        float u0, v0, u1, v1;
        boxCell(f, u0, v0, u1, v1);
        const Float2 uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        addQuad(mesh, faces[f], normals[f], uvs);
    }
    return mesh;
}

// At size 16, x = 0 gives u = 0.5 and column 8. x = kPlaneHalf gives u = 1 and column 16, which
// the clamp brings back to 15.
void planeTexel(float x, float y, int& tx, int& ty, int size)
{
    const float u = (x + kPlaneHalf) / (2.0f * kPlaneHalf);
    const float v = (kPlaneHalf - y) / (2.0f * kPlaneHalf);
    tx = static_cast<int>(std::floor(u * size));
    ty = static_cast<int>(std::floor(v * size));
    tx = tx < 0 ? 0 : tx >= size ? size - 1 : tx;
    ty = ty < 0 ? 0 : ty >= size ? size - 1 : ty;
}

Float3 planeValue(const lightbake::IrradianceMap& map, float x, float y)
{
    int tx, ty;
    // The width serves for both axes, so the map must be square.
    planeTexel(x, y, tx, ty, map.width);
    return map.at(tx, ty);
}

Float3 bilinear(const lightbake::IrradianceMap& map, float u, float v)
{
    // Texel centres lie at half steps, hence the 0.5. At u = 0, fx is -0.5, and floor gives x0 =
    // -1 with ax = 0.5; a plain cast would give 0 and a negative weight.
    const float fx = u * map.width - 0.5f;
    const float fy = v * map.height - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const float ax = fx - x0;
    const float ay = fy - y0;
    auto texel = [&](int x, int y) {
        // The remainder keeps the sign of x, so -1 at width 8 stays -1 until the width is added,
        // giving 7.
        x = ((x % map.width) + map.width) % map.width;
        y = ((y % map.height) + map.height) % map.height;
        return map.at(x, y);
    };
    auto mix = [](const Float3& a, const Float3& b, float t) {
        return Float3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    };
    return mix(mix(texel(x0, y0), texel(x0 + 1, y0), ax), mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), ax), ay);
}

}  // namespace bakefixture
