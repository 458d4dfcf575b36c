// The baker's fixture: a 20 x 20 plane on z = 0 with a 4 x 4 x 4 box standing on its
// centre, both receiving lightmaps, and helpers to find the texel over a point.
#pragma once

#include "tools/lightbake/bake_scene.h"
#include "tools/lightbake/irradiance_map.h"

namespace bakefixture {

constexpr float kPlaneHalf = 10.0f;         // the plane spans [-10, 10] in x and y
constexpr float kBoxHalf = 2.0f;            // the box spans [-2, 2] in x and y
constexpr float kBoxHeight = 4.0f;          // and [0, 4] in z
constexpr int kPlaneSize = 64;              // plane lightmap texels (0.3125 units each)
constexpr int kBoxSize = 64;                // box lightmap texels

// The plane: u = (x + 10) / 20, v = (10 - y) / 20 (v runs down the image).
lightbake::BakeMesh plane(int size = kPlaneSize);

// The box's five visible faces (no bottom), each in its own cell of a 3 x 2 atlas
// with a gutter of empty texels around it. Face order: top, +x, -x, +y, -y.
lightbake::BakeMesh box(int size = kBoxSize);

// The texel of the plane's map over world point (x, y).
void planeTexel(float x, float y, int& tx, int& ty, int size = kPlaneSize);
lightbake::Float3 planeValue(const lightbake::IrradianceMap& map, float x, float y);

// The atlas cell of box face `face` in lightmap coordinates: [u0, u1] x [v0, v1].
void boxCell(int face, float& u0, float& v0, float& u1, float& v1);

// A bilinear lookup at (u, v) the way the engine's texture unit reads it: texel
// centres at (i + 0.5) / size, coordinates repeating.
lightbake::Float3 bilinear(const lightbake::IrradianceMap& map, float u, float v);

}  // namespace bakefixture
