// Texel coverage: which texels a face covers and where on it they are sampled.
#include "bake_fixture.h"
#include "tools/lightbake/texel_coverage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lightbake;

namespace {

Float3 positionOf(const BakeMesh& mesh, const FacePoint& p)
{
    const uint32_t* c = &mesh.indices[p.triangle * 3];
    const float b0 = 1.0f - p.b1 - p.b2;
    const Float3& a = mesh.positions[c[0]];
    const Float3& b = mesh.positions[c[1]];
    const Float3& d = mesh.positions[c[2]];
    return Float3(a.x * b0 + b.x * p.b1 + d.x * p.b2, a.y * b0 + b.y * p.b1 + d.y * p.b2,
                  a.z * b0 + b.z * p.b1 + d.z * p.b2);
}

Float2 uvOf(const BakeMesh& mesh, const FacePoint& p)
{
    const uint32_t* c = &mesh.indices[p.triangle * 3];
    const float b0 = 1.0f - p.b1 - p.b2;
    return {mesh.uvs[c[0]].x * b0 + mesh.uvs[c[1]].x * p.b1 + mesh.uvs[c[2]].x * p.b2,
            mesh.uvs[c[0]].y * b0 + mesh.uvs[c[1]].y * p.b1 + mesh.uvs[c[2]].y * p.b2};
}

// One triangle given in texel units of a 16 x 16 map.
BakeMesh triangle(float x0, float y0, float x1, float y1, float x2, float y2)
{
    BakeMesh mesh;
    mesh.name = "triangle";
    mesh.width = 16;
    mesh.height = 16;
    mesh.positions = {{x0, y0, 0}, {x1, y1, 0}, {x2, y2, 0}};
    mesh.uvs = {{x0 / 16, y0 / 16}, {x1 / 16, y1 / 16}, {x2 / 16, y2 / 16}};
    mesh.indices = {0, 1, 2};
    return mesh;
}

}  // namespace

TEST(TexelCoverage, SamplesLieInsideTheirTexelOnTheRightPartOfTheFace)
{
    // Both triangle windings and the box's five cells: every sample's lightmap
    // coordinates fall in its own texel, and its position is the one those
    // coordinates stand for.
    for (int samples : {1, 2, 4}) {
        const BakeMesh plane = bakefixture::plane(16);
        TexelCoverage coverage;
        coverage.build(plane, samples);
        EXPECT_EQ(coverage.coveredCount(), 16 * 16);
        FacePoint points[TexelCoverage::kMaxPoints];
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                const int count = coverage.points(x, y, points);
                ASSERT_GE(count, samples * samples) << x << ", " << y;
                for (int i = 0; i < count; i++) {
                    const Float2 uv = uvOf(plane, points[i]);
                    EXPECT_GE(uv.x * 16, x - 1e-4f);
                    EXPECT_LE(uv.x * 16, x + 1 + 1e-4f);
                    EXPECT_GE(uv.y * 16, y - 1e-4f);
                    EXPECT_LE(uv.y * 16, y + 1 + 1e-4f);
                    const Float3 p = positionOf(plane, points[i]);
                    EXPECT_NEAR(p.x, uv.x * 20 - 10, 1e-3f);
                    EXPECT_NEAR(p.y, 10 - uv.y * 20, 1e-3f);
                }
            }
        }
    }

    const BakeMesh box = bakefixture::box(64);
    TexelCoverage coverage;
    coverage.build(box, 4);
    FacePoint points[TexelCoverage::kMaxPoints];
    for (int face = 0; face < 5; face++) {
        float u0, v0, u1, v1;
        bakefixture::boxCell(face, u0, v0, u1, v1);
        const int x = static_cast<int>(u0 * 64) + 1;          // a texel just inside the cell's corner
        const int y = static_cast<int>(v0 * 64) + 1;
        ASSERT_GT(coverage.points(x, y, points), 0);
        for (int i = 0; i < coverage.points(x, y, points); i++) {
            const Float2 uv = uvOf(box, points[i]);
            EXPECT_NEAR(uv.x * 64, x + 0.5f, 0.5f);
            EXPECT_NEAR(uv.y * 64, y + 0.5f, 0.5f);
            EXPECT_EQ(points[i].triangle / 2, static_cast<uint32_t>(face));
        }
    }
}

TEST(TexelCoverage, ConservativeButNotAcrossABorderItOnlyTouches)
{
    struct Case {
        const char* what;
        BakeMesh mesh;
        int x, y;
        bool covered;
    };
    const Case cases[] = {
        {"inside", triangle(2, 2, 8, 2, 2, 8), 3, 3, true},
        {"other winding", triangle(2, 2, 2, 8, 8, 2), 3, 3, true},
        {"grazed corner, centre outside", triangle(2, 2, 8, 2, 2, 8), 7, 2, true},
        {"edge along a texel border", triangle(2, 2, 8, 2, 2, 8), 3, 1, false},
        {"beyond the hypotenuse", triangle(2, 2, 8, 2, 2, 8), 6, 6, false},
        {"sliver thinner than a texel", triangle(1, 5.2f, 14, 5.3f, 14, 5.25f), 9, 5, true},
        {"sliver's neighbour row", triangle(1, 5.2f, 14, 5.3f, 14, 5.25f), 9, 6, false},
        {"face inside one texel", triangle(4.2f, 4.2f, 4.6f, 4.2f, 4.2f, 4.6f), 4, 4, true},
        {"no area", triangle(1, 1, 5, 5, 9, 9), 5, 5, false},
    };
    for (const Case& c : cases) {
        TexelCoverage coverage;
        coverage.build(c.mesh, 4);
        EXPECT_EQ(coverage.covered(c.x, c.y), c.covered) << c.what;
        FacePoint points[TexelCoverage::kMaxPoints];
        const int count = coverage.points(c.x, c.y, points);
        EXPECT_EQ(count > 0, c.covered) << c.what;
        // Every sample lies on the face (grazed texels at the face's nearest point).
        for (int i = 0; i < count; i++) {
            EXPECT_GE(points[i].b1, -1e-5f) << c.what;
            EXPECT_GE(points[i].b2, -1e-5f) << c.what;
            EXPECT_LE(points[i].b1 + points[i].b2, 1.0f + 1e-5f) << c.what;
        }
    }
}
