// The yard and its surroundings: the snow-covered ground (flat where the figures
// walk, drifting beyond), the ring of hills on the horizon, the fences, the lamp
// posts and the presents under the tree.
#include "tools/scenegen/builders.h"
#include "tools/scenegen/noise.h"

#include <algorithm>
#include <cmath>

namespace scenegen {

// The properties are read before check(), which refuses those still unread. Cell heights depend on
// x and y alone, so neighbouring cells meet at their shared corners.
void buildGround(World& world, const Statement& s)
{
    const std::vector<double> from = s.numbers("from", 2), to = s.numbers("to", 2);
    const std::vector<double> flat = s.numbers("flat", 4);
    // The hole under a cottage's floor, if any (none: an empty one at a corner).
    const std::vector<double> hole =
        s.has("hole") ? s.numbers("hole", 4) : std::vector<double>{from[0], from[1], from[0], from[1]};
    const double cell = s.numberIn("cell", 5.0, 1000.0);
    const double drift = s.number("drift");
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    const int material = world.material(s, "material", "");
    s.check();
    if (!(from[0] < to[0] && from[1] < to[1]))
        s.fail("the ground wants \"from\" below \"to\"");
    const double G = world.ground;
    // dx and dy are 0 within the flat area's span, so a distance arises only outside it. The drift
    // fades in over 260 units to avoid a step. At full ramp, drift 40 and noise 0.5 give 40 * (0.8
    // - 0.35) = 18 above G; noise under about 0.22 dips below G.
    auto height = [&](double x, double y) {
        const double dx = std::max({flat[0] - x, 0.0, x - flat[2]});
        const double dy = std::max({flat[1] - y, 0.0, y - flat[3]});
        const double outside = std::sqrt(dx * dx + dy * dy);
        if (outside <= 0.0)
            return G;
        const double ramp = smoothstep(0.0, 260.0, outside);
        return G + ramp * drift * (fbm(x / 260.0, y / 260.0, seed, 3) * 1.6 - 0.35);
    };

    MeshDef& ground = world.addMesh(s.name, {(from[0] + to[0]) * 0.5, (from[1] + to[1]) * 0.5, G}, material);
    Atlas& atlas = world.beginAtlas(s, ground);
    const int chart = atlas.beginChart(kPatternSnow);
    // Grid lines fall on the flat area's edges, so the yard stays exactly level, and
    // on the hole's, so that no cell reaches under the room's floor.
    auto lines = [&](double a, double b, double f0, double f1, double h0, double h1) {
        // Each span between sorted cuts is divided evenly into steps no longer than cell: with
        // cell 100, a span of 250 gets 3 steps of about 83.3. A span adds its start but not its
        // end, which is the next one's start, so b is added once after the loop.
        std::vector<double> out;
        double cuts[6] = {a, f0, f1, h0, h1, b};
        std::sort(cuts, cuts + 6);
        for (int k = 0; k < 5; k++) {
            // Equal cuts, such as those of an absent hole, would give doubled lines and cells
            // without area.
            if (cuts[k + 1] - cuts[k] < 1e-6)
                continue;
            // The 1e-9 keeps a span that is a whole multiple of cell, but for rounding, from
            // gaining a step.
            const int n = std::max(1, static_cast<int>(std::ceil((cuts[k + 1] - cuts[k]) / cell - 1e-9)));
            for (int i = 0; i < n; i++)
                out.push_back(cuts[k] + (cuts[k + 1] - cuts[k]) * i / n);
        }
        out.push_back(b);
        return out;
    };
    const std::vector<double> xs = lines(from[0], to[0], flat[0], flat[2], hole[0], hole[2]);
    const std::vector<double> ys = lines(from[1], to[1], flat[1], flat[3], hole[1], hole[3]);
    for (size_t j = 0; j + 1 < ys.size(); j++) {
        for (size_t i = 0; i + 1 < xs.size(); i++) {
            const double x0 = xs[i], x1 = xs[i + 1], y0 = ys[j], y1 = ys[j + 1];
            // Under the cottage's floor nothing shows.
            if (x0 >= hole[0] && x1 <= hole[2] && y0 >= hole[1] && y1 <= hole[3])
                continue;
            auto p = [&](double x, double y) { return Vec3(x, y, height(x, y)); };
            atlas.quad(chart, p(x0, y0), p(x1, y0), p(x1, y1), p(x0, y1), {x0, y0}, {x1, y0}, {x1, y1}, {x0, y1});
        }
    }
    // Packing has to wait until the chart holds all its quads.
    world.packAtlas(s, ground, 2);
}

// Joins rings of vertices around the centre with two triangles per segment, then sets the forest
// on the same height function. With 48 segments the seven rings make 336 vertices and 576
// triangles.
void buildHills(World& world, const Statement& s)
{
    const Vec2 centre = s.vec2("centre", {});
    const std::vector<double> radius = s.numbers("radius", 2);
    const std::vector<double> heights = s.numbers("height", 2);
    const double tile = s.numberIn("tile", 1.0, 1e6);
    const int segments = s.integerIn("segments", 48, 3, 512);
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    const int material = world.material(s, "material", "");
    const int trees = s.integerIn("forest", 0, 0, 2000);
    // The forest's height and material are read only when there are trees; with forest 0 they stay
    // unread, so check() refuses them if given.
    const std::vector<double> treeHeight = trees > 0 ? s.numbers("forestheight", 2) : std::vector<double>{0.0, 0.0};
    const int treeMaterial = trees > 0 ? world.material(s, "forestmaterial", "") : -1;
    s.check();
    if (!(radius[0] > 0.0 && radius[1] > radius[0]))
        s.fail("the hills want an inner radius below the outer one");
    const double G = world.ground;
    // The crest varies with the angle; the ground rises from just under the yard's
    // level at the inner edge. f is the fraction of the way out, 0..1.
    auto heightAt = [&](double angle, double f) {
        // Dividing j by segments again below makes the noise depend on the angle alone, so more
        // segments refine the same crest outline.
        const double j = angle / (2.0 * kPi) * segments;
        const double crest = lerp(heights[0], heights[1], fbm(j * 6.0 / segments, 0.5, seed, 3, 6));
        // The sine is full from f = 1 / 1.35, about 0.74, so the two outer rings stand at the
        // crest. At f = 0.38 the ground has climbed to about 0.72 of it.
        const double rise = std::sin(std::min(1.0, f * 1.35) * kPi * 0.5);
        const double bumps = 1.0 + 0.25 * (valueNoise(j * 12.0 / segments, f * 1.7 / 0.2, seed + 7, 12) - 0.5);
        return f <= 0.0 ? G - 12.0 : G - 12.0 + crest * rise * bumps;
    };
    const double rings[] = {0.0, 0.08, 0.2, 0.38, 0.6, 0.82, 1.0};
    const int nr = static_cast<int>(sizeof rings / sizeof rings[0]);
    MeshDef& hills = world.addMesh(s.name, {centre.x, centre.y, G}, material);
    std::vector<std::vector<int>> v(nr), t(nr);
    for (int k = 0; k < nr; k++) {
        for (int j = 0; j <= segments; j++) {
            const double a = 2.0 * kPi * j / segments;
            const double r = lerp(radius[0], radius[1], rings[k]);
            const Vec3 p{centre.x + r * std::cos(a), centre.y + r * std::sin(a), heightAt(a, rings[k])};
            // The last column falls on the first point again, so it adds no vertex and the faces
            // wrap through j1. It still needs a texture coordinate, because the faces read t at j
            // + 1.
            if (j < segments)
                v[k].push_back(hills.addVertex(p));
            t[k].push_back(hills.addUv({p.x / tile, p.y / tile}));
        }
    }
    for (int k = 0; k + 1 < nr; k++) {
        for (int j = 0; j < segments; j++) {
            const int j1 = (j + 1) % segments;
            // Faces up and in, toward the yard.
            hills.addTriangle(v[k][j], v[k + 1][j], v[k + 1][j1], t[k][j], t[k + 1][j], t[k + 1][j + 1]);
            hills.addTriangle(v[k][j], v[k + 1][j1], v[k][j1], t[k][j], t[k + 1][j + 1], t[k][j + 1]);
        }
    }
    if (trees == 0)
        return;
    // A forest on the nearer slopes: plain snowy cones, in clumps, for depth at the
    // horizon. They stand on the hills' faces (between the rings, the ground is the
    // plane of its triangles, so each foot is sunk a little).
    MeshDef& forest = world.addMesh(s.name + "_bosque", {centre.x, centre.y, G}, treeMaterial);
    // Each tree takes four draws in a fixed order; adding or moving one changes the forest that a
    // seed yields.
    Random random(seed + 99);
    const double texture = 90.0;
    for (int i = 0; i < trees; i++) {
        const double a = random.range(0.0, 2.0 * kPi);
        const double f = random.range(0.13, 0.45);
        const double r = lerp(radius[0], radius[1], f);
        // Trees farther out are taller: a draw of 100 gives h = 100 at f = 0.3 and 115 at f =
        // 0.45.
        const double h = random.range(treeHeight[0], treeHeight[1]) * (0.7 + f);
        const Vec3 foot{centre.x + r * std::cos(a), centre.y + r * std::sin(a), heightAt(a, f) - h * 0.08};
        addLathe(forest, Frame::at(foot), {{h * 0.27, 0.0}, {0.0, h}}, 6, Tiling{texture, texture}, -1, random.unit());
    }
}

// Posts and rails share a frame whose x runs along the fence. Face ids follow the order given to
// multiMaterial: 0 is wood, 1 is snow.
void buildFence(World& world, const Statement& s)
{
    const Vec2 a = s.vec2("from", {}), b = s.vec2("to", {});
    const double height = s.numberIn("height", 10.0, 1000.0);
    const double spacing = s.numberIn("posts", 10.0, 10000.0);
    const int wood = world.material(s, "material", "");
    const int snow = world.material(s, "snow", "");
    s.check();
    const double G = world.ground;
    const int multi = world.multiMaterial(s, "Valla nevada", {wood, snow});
    const Vec2 d = b - a;
    const double length = d.length();
    const Vec3 along = Vec3(d.x, d.y, 0).normalized();
    const Vec3 side = cross(Vec3(0, 0, 1), along);
    MeshDef& fence = world.addMesh(s.name, {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, G}, multi);
    const Tiling woodTile{60.0, 60.0};
    Frame f;
    f.x = along;
    f.y = side;
    // Seeding with the length makes the uneven post heights repeatable; fences of equal length get
    // the same ones.
    Random random(static_cast<uint32_t>(length * 10));
    // This counts the gaps, so the loop sets one post more. A length of 500 with spacing 120
    // rounds to 4 gaps of 125 and 5 posts.
    const int posts = std::max(1, static_cast<int>(std::round(length / spacing)));
    for (int i = 0; i <= posts; i++) {
        const double u = length * i / posts;
        const double h = height + random.range(-4.0, 4.0);
        // The centre is 2 lower and the half height 2 larger than h alone would give: the top
        // stays at G + h while the foot reaches down to G - 4.
        f.origin = Vec3(a.x, a.y, 0) + along * u + Vec3(0, 0, G + h * 0.5 - 2.0);
        addBox(fence, f.scaled(4.5, 4.5, h * 0.5 + 2.0), woodTile, 0, true);
        // A cap of snow on each post.
        addLathe(fence, Frame::at(Vec3(a.x, a.y, 0) + along * u + Vec3(0, 0, G + h - 1.0)),
                 {{6.2, 0.0}, {6.6, 2.5}, {5.0, 5.5}, {0.0, 7.0}}, 6, {}, 1, 0.4);
    }
    // Two rails on the yard's side of the posts, snow along the upper one.
    for (int r = 0; r < 2; r++) {
        const double z = G + (r == 0 ? height * 0.38 : height * 0.82);
        f.origin = Vec3((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, z) + side * 0.0;
        // The rail ends 4 past the end posts' centres, inside their half width of 4.5, so its ends
        // stay hidden.
        addBox(fence, f.scaled(length * 0.5 + 4.0, 2.5, 5.0), woodTile, 0, false);
        if (r == 1) {
            // The rail's top is 5 above its centre and the snow spans 4.4 to 7.6, so it sinks in
            // slightly and leaves no gap.
            f.origin = f.origin + Vec3(0, 0, 6.0);
            addBox(fence, f.scaled(length * 0.5 + 3.0, 3.2, 1.6), {}, 1, true);
        }
    }
    world.addBound(fence, 3.0);
}

// Stacks lathed profiles, given as pairs of radius and height, upward from the foot. The height is
// not the topmost point: at 200 the lantern starts at 173 and its snow ends at 219.
void buildLamp(World& world, const Statement& s)
{
    const Vec3 at = s.vec3("at");
    const double height = s.numberIn("height", 60.0, 2000.0);
    const int iron = world.material(s, "material", "");
    const int glass = world.material(s, "glass", "");
    const int snow = world.material(s, "snow", "");
    s.check();
    const int multi = world.multiMaterial(s, "Farol", {iron, glass, snow});
    MeshDef& lamp = world.addMesh(s.name, at, multi);
    // Post: a flared foot, a slim shaft, a collar under the lantern.
    addLathe(lamp, Frame::at(at),
             {{0.0, 0.0}, {11.0, 0.0}, {11.0, 6.0}, {7.0, 12.0}, {4.2, 24.0}, {3.3, height - 40.0}, {5.5, height - 34.0},
              {3.5, height - 30.0}, {3.5, height - 27.0}},
             8, {}, 0);
    // Lantern: glass core, iron corner bars, a roof with snow on it.
    const Vec3 head = at + Vec3(0, 0, height - 27.0);
    addLathe(lamp, Frame::at(head), {{0.0, 0.0}, {9.0, 0.0}, {12.0, 3.0}, {10.0, 5.0}}, 4, {}, 0, kPi / 4.0);
    // Remembers where the glass faces start. The swatch is set before the bars are added, while
    // the glass is still the last part of the mesh.
    const size_t glassFaces = lamp.triangles.size();
    addLathe(lamp, Frame::at(head + Vec3(0, 0, 5.0)), {{8.0, 0.0}, {10.5, 24.0}}, 4, {}, 1, kPi / 4.0);
    setSwatch(lamp, glassFaces, {0.125, 0.625});        // the palette's lantern glass
    // The bars stand at the glass's corner angles, slightly farther out, and overlap its ends by 1
    // unit above and below.
    for (int k = 0; k < 4; k++) {
        const double a = kPi / 4.0 + k * kPi / 2.0;
        const Vec3 foot = head + Vec3(std::cos(a) * 8.6, std::sin(a) * 8.6, 4.0);
        const Vec3 top = head + Vec3(std::cos(a) * 11.4, std::sin(a) * 11.4, 30.0);
        addTube(lamp, {foot, top}, {1.3, 1.3}, 4, {}, 0, false);
    }
    addLathe(lamp, Frame::at(head + Vec3(0, 0, 29.0)), {{12.0, 0.0}, {16.0, 1.0}, {9.0, 9.0}, {3.0, 13.0}, {0.0, 14.0}}, 4,
             {}, 0, kPi / 4.0);
    addLathe(lamp, Frame::at(head + Vec3(0, 0, 31.0)), {{14.5, 0.0}, {13.0, 3.5}, {8.0, 10.5}, {2.5, 14.5}, {0.0, 15.0}},
             8, {}, 2);
    world.addBound(lamp, 2.0);
}

void buildPresent(World& world, const Statement& s)
{
    const Vec3 at = s.vec3("at");
    const Vec3 size = s.vec3("size");
    const double turn = radians(s.number("turn", 0.0));
    const int paper = world.material(s, "material", "");
    const int ribbon = world.material(s, "ribbon", "");
    s.check();
    // A multi-material is made once per name, so the name carries both parts; presents with the
    // same paper and ribbon share one.
    const int multi = world.multiMaterial(s, "Regalo " + s.text("material", "") + "/" + s.text("ribbon", ""), {paper, ribbon});
    MeshDef& box = world.addMesh(s.name, at, multi);
    Frame f = Frame::turned(at + Vec3(0, 0, size.z * 0.5), turn);
    addBox(box, f.scaled(size.x * 0.5, size.y * 0.5, size.z * 0.5), {}, 0, true);
    // The ribbon bands stand 0.4 proud of the paper, so their faces don't coincide with the box's
    // and flicker. A box 40 wide gets a band reaching 20.4 from the centre.
    addBox(box, f.scaled(size.x * 0.5 + 0.4, 2.2, size.z * 0.5 + 0.4), {}, 1, true);
    addBox(box, f.scaled(2.2, size.y * 0.5 + 0.4, size.z * 0.5 + 0.4), {}, 1, true);
    Frame bow = Frame::turned(at + Vec3(0, 0, size.z + 2.0), turn);
    addTorus(box, Frame::along(bow.origin + bow.x * 3.0, bow.y, bow.x), 3.2, 1.2, 6, 4, {}, 1);
    addTorus(box, Frame::along(bow.origin - bow.x * 3.0, bow.y, bow.x), 3.2, 1.2, 6, 4, {}, 1);
}

}  // namespace scenegen
