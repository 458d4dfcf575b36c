// Unique texture coordinates for the meshes that carry lightmaps (the ground and the
// cottage). The engine draws a lightmap with the mesh's own texture coordinates, so
// every face of such a mesh must own its texels: the mesh is cut into charts (a wall,
// a roof slab, a strip of rounded snow), each chart is laid flat in its own (s, t)
// coordinates measured in world units, and the charts are packed side by side into
// [0, 1] with a gutter of texels around each.
//
// The mesh's diffuse texture uses the same coordinates, so it is painted through
// the atlas too: paint() calls a pattern for every texel a chart covers (and its
// gutter), with the world position and the chart's (s, t) at that texel, so planks
// run along their wall and the snow's sparkle keeps one size everywhere.
//
//     Atlas atlas(mesh);
//     const int wall = atlas.beginChart(kPlanks);
//     atlas.rectangle(wall, origin, sAxis, tAxis, 875, 235, 60);
//     atlas.pack(512, 512, 3);
//     atlas.paint(image, pattern);
#pragma once

#include "tools/scenegen/image.h"
#include "tools/scenegen/scene_model.h"

#include <functional>
#include <map>
#include <vector>

namespace scenegen {

struct SurfaceSample {
    Vec3 position;          // world
    Vec3 normal;            // unit, the face's
    Vec2 st;                // chart coordinates, world units
    int pattern = 0;        // the chart's pattern
    int chart = 0;
};

class Atlas {
public:
    struct Corner {
        int vertex = 0;
        int uv = 0;
    };

    explicit Atlas(MeshDef& mesh) : mesh_(mesh) {}

    int beginChart(int pattern);
    // A corner of a chart. Within one chart, corners at the same (s, t) share one
    // vertex and one texture coordinate.
    Corner corner(int chart, const Vec3& position, const Vec2& st);
    void triangle(int chart, const Corner& a, const Corner& b, const Corner& c, int materialId = -1);
    // Flat quad p0..p3 counter-clockwise from the front, with its chart coordinates.
    void quad(int chart, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec2& s0,
              const Vec2& s1, const Vec2& s2, const Vec2& s3, int materialId = -1);
    // A rectangle origin + s * sAxis + t * tAxis (unit axes; the front faces
    // sAxis x tAxis), split into cells of about `cell` units so that vertex
    // lighting has points to work with. (s, t) are its chart coordinates offset by stOrigin.
    void rectangle(int chart, const Vec3& origin, const Vec3& sAxis, const Vec3& tAxis, double sLength,
                   double tLength, double cell, const Vec2& stOrigin = {0.0, 0.0}, int materialId = -1);

    // Packs the charts into width x height texels with `gutter` texels around each,
    // at the largest scale that fits, and writes the mesh's texture coordinates.
    // False when nothing fits.
    bool pack(int width, int height, int gutter);
    double texelsPerUnit() const { return scale_; }
    int chartCount() const { return static_cast<int>(charts_.size()); }

    // Paints every texel of every chart's rectangle (gutter included); texels that
    // belong to no chart keep the image's fill.
    void paint(Image& image, const std::function<Colour(const SurfaceSample&)>& pattern) const;

private:
    struct Chart {
        int pattern = 0;
        Vec2 low{1e30, 1e30};
        Vec2 high{-1e30, -1e30};
        int x = 0, y = 0, width = 0, height = 0;       // placed rectangle, gutter included
        std::map<std::pair<long long, long long>, Corner> corners;
    };
    struct Tri {
        int chart = 0;
        int v[3] = {0, 0, 0};
        int t[3] = {0, 0, 0};
    };

    MeshDef& mesh_;
    std::vector<Chart> charts_;
    std::vector<Tri> tris_;
    std::vector<Vec2> st_;          // per texture coordinate
    std::vector<int> uvChart_;      // per texture coordinate
    double scale_ = 0.0;            // texels per world unit
    int width_ = 0, height_ = 0, gutter_ = 0;

    bool place(double scale, int width, int height, int gutter);
};

}  // namespace scenegen
