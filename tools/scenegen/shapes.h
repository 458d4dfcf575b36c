// Primitive shapes appended to a mesh: surfaces of revolution (spheres, cones,
// cylinders, snowballs, hats), boxes, tori and flat quads. Each takes a frame that
// places it in the world. Texture coordinates are tiled (a repeat every so many
// units) when a UV scale is given, left out otherwise; meshes with texture
// coordinates get them on every face.
#pragma once

#include "tools/scenegen/scene_model.h"

#include <vector>

namespace scenegen {

struct Frame {
    Vec3 origin;
    Vec3 x{1.0, 0.0, 0.0};
    Vec3 y{0.0, 1.0, 0.0};
    Vec3 z{0.0, 0.0, 1.0};

    Vec3 point(const Vec3& local) const { return origin + x * local.x + y * local.y + z * local.z; }
    Vec3 direction(const Vec3& local) const { return x * local.x + y * local.y + z * local.z; }

    static Frame at(const Vec3& origin) { Frame f; f.origin = origin; return f; }
    // z along `axis`, x as close to `hint` as the axis allows.
    static Frame along(const Vec3& origin, const Vec3& axis, const Vec3& hint = {1.0, 0.0, 0.0});
    // Turned about the vertical by an angle in radians.
    static Frame turned(const Vec3& origin, double angle);
    Frame scaled(double sx, double sy, double sz) const
    {
        Frame f = *this;
        f.x = x * sx, f.y = y * sy, f.z = z * sz;
        return f;
    }
};

// Tiling of texture coordinates: one repeat every `units` along each direction;
// u and v offsets shift the pattern. units 0: the shape gets no coordinates.
struct Tiling {
    double unitsU = 0.0;
    double unitsV = 0.0;
    double offsetU = 0.0;
    double offsetV = 0.0;
    bool enabled() const { return unitsU > 0.0 && unitsV > 0.0; }
};

// Profile points (radius, height) from bottom to top, revolved about the frame's z.
// A radius of 0 at either end makes a single pole vertex. Vertices are shared
// around and along, so the loader smooths the surface; `around` repeats of the
// texture fit the circumference (for u), v follows the profile's arc length.
void addLathe(MeshDef& mesh, const Frame& frame, const std::vector<Vec2>& profile, int segments,
              const Tiling& tiling = {}, int materialId = -1, double startAngle = 0.0);

// Sphere of radius 1 scaled by the frame; `rings` latitude bands.
void addSphere(MeshDef& mesh, const Frame& frame, int segments, int rings, const Tiling& tiling = {},
               int materialId = -1);

// Box spanning -1..1 on each axis of the frame (so the frame's axes are half sizes).
// Faces do not share vertices (flat shading); `skipBottom` leaves out the -z face.
void addBox(MeshDef& mesh, const Frame& frame, const Tiling& tiling = {}, int materialId = -1, bool skipBottom = false);

// Torus about the frame's z: ring radius R, tube radius r.
void addTorus(MeshDef& mesh, const Frame& frame, double ringRadius, double tubeRadius, int segments, int sides,
              const Tiling& tiling = {}, int materialId = -1);

// A tube along a polyline with a radius per point (a twig, a scarf's tail).
void addTube(MeshDef& mesh, const std::vector<Vec3>& points, const std::vector<double>& radii, int sides,
             const Tiling& tiling = {}, int materialId = -1, bool capEnd = true);

// A flat quad p0 p1 p2 p3 (counter-clockwise seen from the front), with the given
// texture corners when the mesh is textured.
void addQuad(MeshDef& mesh, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3,
             const Vec2& t0 = {0, 0}, const Vec2& t1 = {1, 0}, const Vec2& t2 = {1, 1}, const Vec2& t3 = {0, 1},
             int materialId = -1, bool textured = false);

// The same point moved into every triangle's texture slot when a mesh without
// texture coordinates of its own gets some (for meshes that mix textured parts).
int dummyUv(MeshDef& mesh);

}  // namespace scenegen

namespace scenegen {

// Points the texture coordinates of the mesh's triangles from `first` on at one
// texture coordinate (a swatch of a palette texture).
void setSwatch(MeshDef& mesh, size_t first, const Vec2& uv);

}  // namespace scenegen
