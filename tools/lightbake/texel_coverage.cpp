/*
 * Works in two stages. build() scales the lightmap triangles to texel units and stores, texel by
 * texel, the indices of the triangles that overlap it: faces_ holds them back to back, and start_
 * tells where a texel's run begins. points() then walks one texel's run and turns grid positions
 * into weights on the mesh's own corners. build() has to run first, since covered() and points()
 * index start_ without checking it, and a second build() replaces all earlier results.
 */
#include "tools/lightbake/texel_coverage.h"

#include <algorithm>
#include <cmath>

namespace lightbake {

namespace {

// Twice the signed area of (a, b, p): positive when p lies to the left of a -> b.
inline float edge(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// The point of segment a-b nearest p, as the parameter t along it.
inline float nearestOnSegment(float ax, float ay, float bx, float by, float px, float py)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    const float lengthSquared = dx * dx + dy * dy;
    // A segment of no length would divide by zero below; its only point is a, so t is 0.
    if (lengthSquared <= 0.0f)
        return 0.0f;
    return std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSquared, 0.0f, 1.0f);
}

}  // namespace

void TexelCoverage::build(const BakeMesh& mesh, int samplesPerAxis)
{
    width_ = mesh.width;
    height_ = mesh.height;
    // At least 1, because points() divides by it to get the grid step.
    samplesPerAxis_ = std::max(1, samplesPerAxis);
    const size_t triangleCount = mesh.indices.size() / 3;
    triangles_.assign(triangleCount, UvTriangle{});
    flipped_.assign(triangleCount, 0);

    // Corners in texel units, counter-clockwise; slivers of no area cover nothing.
    std::vector<uint8_t> usable(triangleCount, 0);
    for (size_t t = 0; t < triangleCount; t++) {
        UvTriangle& tri = triangles_[t];
        for (int c = 0; c < 3; c++) {
            const Float2& uv = mesh.uvs[mesh.indices[t * 3 + c]];
            tri.x[c] = uv.x * static_cast<float>(width_);
            tri.y[c] = uv.y * static_cast<float>(height_);
        }
        float area2 = edge(tri.x[0], tri.y[0], tri.x[1], tri.y[1], tri.x[2], tri.y[2]);
        // Swapping two corners reverses the winding, so inside is then the positive side of all
        // three edges. Corners (0,0), (0,1), (1,0) give -1 and become +1 after the swap. flipped_
        // remembers it so that points() can hand back weights in the mesh's order.
        if (area2 < 0.0f) {
            std::swap(tri.x[1], tri.x[2]);
            std::swap(tri.y[1], tri.y[2]);
            area2 = -area2;
            flipped_[t] = 1;
        }
        tri.area2 = area2;
        // points() divides by area2, so only triangles that pass here may enter faces_.
        usable[t] = area2 > 0.0f;
    }

    // Two passes over the same overlaps: count per texel, then fill in triangle order.
    const size_t texelCount = static_cast<size_t>(width_) * height_;
    // Serves twice: as the tally in the first pass, and after the reset as the write position
    // inside a texel's run. It ends the second pass holding the tallies again, which the covered
    // count at the end relies on.
    std::vector<uint32_t> counts(texelCount, 0);
    faces_.clear();
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            // Running sums of the tallies: counts 2, 0, 1 give starts 0, 2, 2, 3. An uncovered
            // texel has equal neighbours here, and the extra last entry is the total.
            start_.assign(texelCount + 1, 0);
            for (size_t i = 0; i < texelCount; i++)
                start_[i + 1] = start_[i] + counts[i];
            faces_.assign(start_[texelCount], 0);
            std::fill(counts.begin(), counts.end(), 0);
        }
        for (size_t t = 0; t < triangleCount; t++) {
            if (!usable[t])
                continue;
            const UvTriangle& tri = triangles_[t];
            const float minX = std::min({tri.x[0], tri.x[1], tri.x[2]});
            const float maxX = std::max({tri.x[0], tri.x[1], tri.x[2]});
            const float minY = std::min({tri.y[0], tri.y[1], tri.y[2]});
            const float maxY = std::max({tri.y[0], tri.y[1], tri.y[2]});
            // Texels whose square reaches into the box by more than its border.
            const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
            // With maxX at 3.0 the last column is 2, since column 3 is only touched along its
            // border; at 3.2 it is 3. The clamps also drop whatever lies outside the map.
            const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(maxX)) - 1);
            const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
            const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(maxY)) - 1);
            for (int y = y0; y <= y1; y++) {
                for (int x = x0; x <= x1; x++) {
                    // Separated when the whole square lies outside one edge or on it.
                    bool separated = false;
                    for (int e = 0; e < 3 && !separated; e++) {
                        const int a = e;
                        const int b = (e + 1) % 3;
                        // The largest edge value over the square's four corners. If even that is
                        // not positive, no part of the square is inside this edge. Together with
                        // the box limits above, the three edges make a complete overlap test for a
                        // triangle and a square.
                        float most = -INFINITY;
                        for (int corner = 0; corner < 4; corner++) {
                            // The low bit of corner picks left or right, the high bit top or
                            // bottom.
                            const float px = static_cast<float>(x + (corner & 1));
                            const float py = static_cast<float>(y + (corner >> 1));
                            most = std::max(most, edge(tri.x[a], tri.y[a], tri.x[b], tri.y[b], px, py));
                        }
                        separated = most <= 0.0f;
                    }
                    if (separated)
                        continue;
                    const size_t i = index(x, y);
                    if (pass == 1)
                        faces_[start_[i] + counts[i]] = static_cast<uint32_t>(t);
                    counts[i]++;
                }
            }
        }
    }
    coveredCount_ = 0;
    for (size_t i = 0; i < texelCount; i++)
        coveredCount_ += counts[i] > 0;
}

// out needs room for kMaxPoints entries. Grid positions are tried first, and the nearest-point
// fallback runs only when none of them lands on a face.
int TexelCoverage::points(int x, int y, FacePoint* out) const
{
    const size_t i = index(x, y);
    const uint32_t first = start_[i];
    const uint32_t last = start_[i + 1];
    const int n = samplesPerAxis_;
    const float step = 1.0f / static_cast<float>(n);
    int count = 0;

    // A corner's weight is the area of the triangle formed by p and the opposite edge, divided by
    // the whole area. Without clamping, a position outside the triangle adds nothing.
    auto emit = [&](uint32_t t, float px, float py, bool clampInside) {
        const UvTriangle& tri = triangles_[t];
        float w0 = edge(tri.x[1], tri.y[1], tri.x[2], tri.y[2], px, py) / tri.area2;
        float w1 = edge(tri.x[2], tri.y[2], tri.x[0], tri.y[0], px, py) / tri.area2;
        float w2 = edge(tri.x[0], tri.y[0], tri.x[1], tri.y[1], px, py) / tri.area2;
        if (clampInside) {
            w0 = std::max(w0, 0.0f);
            w1 = std::max(w1, 0.0f);
            w2 = std::max(w2, 0.0f);
            const float sum = w0 + w1 + w2;
            // Removing negative weights may raise the sum above 1, so it is divided out. w0 needs
            // no division because FacePoint leaves it implied.
            w1 /= sum;
            w2 /= sum;
        } else if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) {
            return;
        }
        FacePoint& p = out[count++];
        p.triangle = t;
        // Corners 1 and 2 changed places in build(), so their weights change back here.
        p.b1 = flipped_[t] ? w2 : w1;
        p.b2 = flipped_[t] ? w1 : w2;
    };

    // Positions sit at cell centres: n = 2 samples at 0.25 and 0.75 of the texel. One exactly on
    // an edge shared by two faces counts for both.
    for (uint32_t f = first; f < last && count < kMaxPoints; f++) {
        for (int j = 0; j < n && count < kMaxPoints; j++) {
            for (int k = 0; k < n && count < kMaxPoints; k++)
                emit(faces_[f], static_cast<float>(x) + (static_cast<float>(k) + 0.5f) * step,
                     static_cast<float>(y) + (static_cast<float>(j) + 0.5f) * step, false);
        }
    }
    if (count > 0)
        return count;

    // Grazed only: the nearest point of each covering face to the texel's centre.
    const float cx = static_cast<float>(x) + 0.5f;
    const float cy = static_cast<float>(y) + 0.5f;
    for (uint32_t f = first; f < last && count < kMaxPoints; f++) {
        const UvTriangle& tri = triangles_[faces_[f]];
        float bestX = cx, bestY = cy;
        // The centre can be inside even though the grid missed the face: with n = 2 no position is
        // at 0.5, so a thin face may pass between them.
        bool centreInside = true;
        for (int e = 0; e < 3; e++)
            centreInside = centreInside && edge(tri.x[e], tri.y[e], tri.x[(e + 1) % 3], tri.y[(e + 1) % 3], cx, cy) >= 0.0f;
        float bestDistance = centreInside ? 0.0f : INFINITY;
        for (int e = 0; e < 3 && !centreInside; e++) {
            const int a = e;
            const int b = (e + 1) % 3;
            const float t = nearestOnSegment(tri.x[a], tri.y[a], tri.x[b], tri.y[b], cx, cy);
            const float px = tri.x[a] + (tri.x[b] - tri.x[a]) * t;
            const float py = tri.y[a] + (tri.y[b] - tri.y[a]) * t;
            // Squared distances are enough for a comparison.
            const float distance = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestX = px;
                bestY = py;
            }
        }
        // The point lies on an edge, where rounding can make a weight slightly negative. Clamping
        // keeps the face from losing its only sample.
        emit(faces_[f], bestX, bestY, true);
    }
    return count;
}

}  // namespace lightbake
