#include "tools/scenegen/shapes.h"

#include <cmath>

namespace scenegen {

Frame Frame::along(const Vec3& origin, const Vec3& axis, const Vec3& hint)
{
    Frame f;
    f.origin = origin;
    f.z = axis.normalized();
    Vec3 x = hint - f.z * dot(hint, f.z);
    if (x.length() < 1e-9)
        x = std::fabs(f.z.z) < 0.9 ? Vec3(0, 0, 1) - f.z * f.z.z : Vec3(1, 0, 0) - f.z * f.z.x;
    f.x = x.normalized();
    f.y = cross(f.z, f.x);
    return f;
}

Frame Frame::turned(const Vec3& origin, double angle)
{
    Frame f;
    f.origin = origin;
    f.x = {std::cos(angle), std::sin(angle), 0.0};
    f.y = {-std::sin(angle), std::cos(angle), 0.0};
    return f;
}

int dummyUv(MeshDef& mesh)
{
    if (mesh.uvs.empty())
        mesh.uvs.push_back({0.5, 0.5});
    return 0;
}

void addLathe(MeshDef& mesh, const Frame& frame, const std::vector<Vec2>& profile, int segments,
              const Tiling& tiling, int materialId, double startAngle)
{
    const int n = static_cast<int>(profile.size());
    if (n < 2 || segments < 3)
        return;
    const bool textured = tiling.enabled();
    const bool poleBottom = profile.front().x == 0.0;
    const bool poleTop = profile.back().x == 0.0;
    // Arc length along the profile for v.
    std::vector<double> arc(n, 0.0);
    for (int i = 1; i < n; i++)
        arc[i] = arc[i - 1] + (profile[i] - profile[i - 1]).length();
    double maxRadius = 0.0;
    for (const Vec2& p : profile)
        maxRadius = std::max(maxRadius, p.x);
    const double circumference = 2.0 * kPi * maxRadius;
    const double repeatsAround = textured ? std::max(1.0, std::round(circumference / tiling.unitsU)) : 1.0;

    // ring[i][j]: vertex index of profile point i at segment j (poles: one vertex).
    std::vector<std::vector<int>> ring(n);
    for (int i = 0; i < n; i++) {
        const bool pole = (i == 0 && poleBottom) || (i == n - 1 && poleTop);
        if (pole) {
            ring[i].assign(segments, mesh.addVertex(frame.point({0.0, 0.0, profile[i].y})));
            continue;
        }
        for (int j = 0; j < segments; j++) {
            const double a = startAngle + 2.0 * kPi * j / segments;
            ring[i].push_back(mesh.addVertex(frame.point({profile[i].x * std::cos(a), profile[i].x * std::sin(a), profile[i].y})));
        }
    }
    // Texture coordinates: a grid with a duplicated seam column.
    std::vector<std::vector<int>> uv(n);
    if (textured) {
        for (int i = 0; i < n; i++) {
            for (int j = 0; j <= segments; j++) {
                const double u = tiling.offsetU + repeatsAround * j / segments;
                const double v = tiling.offsetV + arc[i] / tiling.unitsV;
                uv[i].push_back(mesh.addUv({u, v}));
            }
        }
    }
    for (int i = 0; i + 1 < n; i++) {
        for (int j = 0; j < segments; j++) {
            const int j1 = (j + 1) % segments;
            const int a = ring[i][j], b = ring[i][j1], c = ring[i + 1][j1], d = ring[i + 1][j];
            const int ta = textured ? uv[i][j] : 0, tb = textured ? uv[i][j + 1] : 0;
            const int tc = textured ? uv[i + 1][j + 1] : 0, td = textured ? uv[i + 1][j] : 0;
            // At a pole two corners are one vertex: only the other triangle is kept.
            const bool bottomPole = i == 0 && poleBottom;
            const bool topPole = i + 1 == n - 1 && poleTop;
            if (!bottomPole)
                mesh.addTriangle(a, b, c, ta, tb, tc, materialId);
            if (!topPole)
                mesh.addTriangle(a, c, d, ta, tc, td, materialId);
        }
    }
}

void addSphere(MeshDef& mesh, const Frame& frame, int segments, int rings, const Tiling& tiling, int materialId)
{
    std::vector<Vec2> profile;
    for (int i = 0; i <= rings; i++) {
        const double a = -kPi / 2.0 + kPi * i / rings;
        profile.push_back({i == 0 || i == rings ? 0.0 : std::cos(a), std::sin(a)});
    }
    addLathe(mesh, frame, profile, segments, tiling, materialId);
}

void addQuad(MeshDef& mesh, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec2& t0,
             const Vec2& t1, const Vec2& t2, const Vec2& t3, int materialId, bool textured)
{
    const int a = mesh.addVertex(p0), b = mesh.addVertex(p1), c = mesh.addVertex(p2), d = mesh.addVertex(p3);
    int ta = 0, tb = 0, tc = 0, td = 0;
    if (textured) {
        ta = mesh.addUv(t0), tb = mesh.addUv(t1), tc = mesh.addUv(t2), td = mesh.addUv(t3);
    } else if (!mesh.uvs.empty()) {
        ta = tb = tc = td = dummyUv(mesh);
    }
    mesh.addTriangle(a, b, c, ta, tb, tc, materialId);
    mesh.addTriangle(a, c, d, ta, tc, td, materialId);
}

void addBox(MeshDef& mesh, const Frame& frame, const Tiling& tiling, int materialId, bool skipBottom)
{
    // Each face: its outward axis and two in-plane axes (counter-clockwise seen from outside).
    struct FaceAxes {
        Vec3 n, u, v;
    };
    static const FaceAxes faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    const bool textured = tiling.enabled();
    for (int f = 0; f < 6; f++) {
        if (skipBottom && f == 5)
            continue;
        const FaceAxes& a = faces[f];
        const Vec3 corners[4] = {a.n - a.u - a.v, a.n + a.u - a.v, a.n + a.u + a.v, a.n - a.u + a.v};
        Vec3 p[4];
        Vec2 t[4];
        const double lu = frame.direction(a.u).length(), lv = frame.direction(a.v).length();
        for (int k = 0; k < 4; k++) {
            p[k] = frame.point(corners[k]);
            if (textured) {
                const double su = dot(corners[k], a.u), sv = dot(corners[k], a.v);
                t[k] = {tiling.offsetU + su * lu / tiling.unitsU, tiling.offsetV + sv * lv / tiling.unitsV};
            }
        }
        addQuad(mesh, p[0], p[1], p[2], p[3], t[0], t[1], t[2], t[3], materialId, textured);
    }
}

void addTorus(MeshDef& mesh, const Frame& frame, double ringRadius, double tubeRadius, int segments, int sides,
              const Tiling& tiling, int materialId)
{
    const bool textured = tiling.enabled();
    std::vector<int> vertex(static_cast<size_t>(segments) * sides);
    for (int i = 0; i < segments; i++) {
        const double a = 2.0 * kPi * i / segments;
        for (int j = 0; j < sides; j++) {
            const double b = 2.0 * kPi * j / sides;
            const double r = ringRadius + tubeRadius * std::cos(b);
            vertex[static_cast<size_t>(i) * sides + j] =
                mesh.addVertex(frame.point({r * std::cos(a), r * std::sin(a), tubeRadius * std::sin(b)}));
        }
    }
    std::vector<int> uv;
    if (textured) {
        const double around = std::max(1.0, std::round(2.0 * kPi * ringRadius / tiling.unitsU));
        const double tube = std::max(1.0, std::round(2.0 * kPi * tubeRadius / tiling.unitsV));
        for (int i = 0; i <= segments; i++)
            for (int j = 0; j <= sides; j++)
                uv.push_back(mesh.addUv({tiling.offsetU + around * i / segments, tiling.offsetV + tube * j / sides}));
    }
    const int dummy = !textured && !mesh.uvs.empty() ? dummyUv(mesh) : 0;
    for (int i = 0; i < segments; i++) {
        for (int j = 0; j < sides; j++) {
            const int i1 = (i + 1) % segments, j1 = (j + 1) % sides;
            const int a = vertex[i * sides + j], b = vertex[i1 * sides + j], c = vertex[i1 * sides + j1],
                      d = vertex[i * sides + j1];
            int ta = dummy, tb = dummy, tc = dummy, td = dummy;
            if (textured) {
                const int w = sides + 1;
                ta = uv[i * w + j], tb = uv[(i + 1) * w + j], tc = uv[(i + 1) * w + j + 1], td = uv[i * w + j + 1];
            }
            mesh.addTriangle(a, b, c, ta, tb, tc, materialId);
            mesh.addTriangle(a, c, d, ta, tc, td, materialId);
        }
    }
}

void addTube(MeshDef& mesh, const std::vector<Vec3>& points, const std::vector<double>& radii, int sides,
             const Tiling& tiling, int materialId, bool capEnd)
{
    const int n = static_cast<int>(points.size());
    if (n < 2)
        return;
    const bool textured = tiling.enabled();
    std::vector<std::vector<int>> ring(n);
    double along = 0.0;
    std::vector<double> arc(n, 0.0);
    Vec3 previousSide;
    for (int i = 0; i < n; i++) {
        if (i > 0)
            along += (points[i] - points[i - 1]).length();
        arc[i] = along;
        const Vec3 tangent =
            (i == 0 ? points[1] - points[0] : i == n - 1 ? points[i] - points[i - 1] : points[i + 1] - points[i - 1]).normalized();
        Vec3 side = i == 0 ? cross(tangent, Vec3(0, 0, 1)) : previousSide - tangent * dot(previousSide, tangent);
        if (side.length() < 1e-6)
            side = cross(tangent, Vec3(1, 0, 0));
        side = side.normalized();
        previousSide = side;
        const Vec3 other = cross(tangent, side);
        for (int j = 0; j < sides; j++) {
            const double a = 2.0 * kPi * j / sides;
            ring[i].push_back(mesh.addVertex(points[i] + (side * std::cos(a) + other * std::sin(a)) * radii[i]));
        }
    }
    std::vector<std::vector<int>> uv(n);
    if (textured) {
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= sides; j++)
                uv[i].push_back(mesh.addUv({tiling.offsetU + static_cast<double>(j) / sides, tiling.offsetV + arc[i] / tiling.unitsV}));
    }
    const int dummy = !textured && !mesh.uvs.empty() ? dummyUv(mesh) : 0;
    for (int i = 0; i + 1 < n; i++) {
        for (int j = 0; j < sides; j++) {
            const int j1 = (j + 1) % sides;
            const int a = ring[i][j], b = ring[i][j1], c = ring[i + 1][j1], d = ring[i + 1][j];
            int ta = dummy, tb = dummy, tc = dummy, td = dummy;
            if (textured)
                ta = uv[i][j], tb = uv[i][j + 1], tc = uv[i + 1][j + 1], td = uv[i + 1][j];
            // The ring runs counter-clockwise about the tangent: b is after a.
            mesh.addTriangle(a, b, c, ta, tb, tc, materialId);
            mesh.addTriangle(a, c, d, ta, tc, td, materialId);
        }
    }
    if (capEnd) {
        const int tip = mesh.addVertex(points[n - 1] + (points[n - 1] - points[n - 2]).normalized() * radii[n - 1] * 0.5);
        const int t = textured ? uv[n - 1][0] : dummy;
        for (int j = 0; j < sides; j++)
            mesh.addTriangle(ring[n - 1][j], ring[n - 1][(j + 1) % sides], tip, t, t, t, materialId);
    }
}

}  // namespace scenegen

namespace scenegen {

void setSwatch(MeshDef& mesh, size_t first, const Vec2& uv)
{
    dummyUv(mesh);
    const int t = mesh.addUv(uv);
    for (size_t i = first; i < mesh.triangles.size(); i++)
        mesh.triangles[i].t[0] = mesh.triangles[i].t[1] = mesh.triangles[i].t[2] = t;
}

}  // namespace scenegen
