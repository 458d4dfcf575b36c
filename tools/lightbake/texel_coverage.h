// Which faces of a mesh cover each texel of its lightmap, and where on those faces a
// texel is sampled.
//
// A face covers every texel whose square its lightmap triangle overlaps by more than
// a line (conservative rasterisation), so thin faces and the texels along a face's
// edge are never missed. A texel is sampled at an n x n grid of positions inside its
// square, on whichever covering face each position falls; a texel that a face only
// grazes, with no grid position on any face, is sampled at the point of each
// covering face nearest the texel's centre.
#pragma once

#include "tools/lightbake/bake_scene.h"

#include <cstdint>
#include <vector>

namespace lightbake {

// A point on a triangle of the mesh: corner weights 1 - b1 - b2, b1, b2.
struct FacePoint {
    uint32_t triangle = 0;
    float b1 = 0.0f;
    float b2 = 0.0f;
};

class TexelCoverage {
public:
    static constexpr int kMaxPoints = 64;       // sample positions kept per texel

    // The mesh's indices and coordinates must be valid (bakeLightmaps checks them).
    void build(const BakeMesh& mesh, int samplesPerAxis);

    int width() const { return width_; }
    int height() const { return height_; }
    bool covered(int x, int y) const { return start_[index(x, y) + 1] > start_[index(x, y)]; }
    int coveredCount() const { return coveredCount_; }

    // The sample positions of texel (x, y), at most kMaxPoints; 0 when uncovered.
    int points(int x, int y, FacePoint* out) const;

private:
    size_t index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

    struct UvTriangle {
        float x[3], y[3];                       // corners in texel units
        float area2;                            // twice the signed area, > 0
    };

    int width_ = 0;
    int height_ = 0;
    int samplesPerAxis_ = 1;
    int coveredCount_ = 0;
    std::vector<UvTriangle> triangles_;         // one per mesh triangle, corners ordered counter-clockwise in texel space
    std::vector<uint8_t> flipped_;              // 1 where the corner order was swapped to make the area positive
    std::vector<uint32_t> start_;               // texel -> first entry in faces_ (one more than texels)
    std::vector<uint32_t> faces_;               // covering triangle indices, texel by texel, in triangle order
};

}  // namespace lightbake
