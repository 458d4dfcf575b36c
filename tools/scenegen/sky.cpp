// The night sky (a dome painted with the starry gradient), the moon and the stars
// as camera-facing glows, the other glows (lamps, windows) and the omni lights.
#include "tools/scenegen/builders.h"
#include "tools/scenegen/noise.h"

#include <cmath>

namespace scenegen {

// Rings of shared vertices rise to 78 degrees, and a fan to one pole vertex closes the top. The
// default 36 segments give 8 bands of 72 triangles plus 36 in the cap, 612 in all.
void buildSky(World& world, const Statement& s)
{
    const Vec3 centre = s.vec3("centre");
    const double radius = s.number("radius");
    const double below = s.number("below");            // degrees under the horizon
    const int repeats = s.integer("repeats", 3);
    const int segments = s.integer("segments", 36);
    const int material = world.material(s, "material", "");
    // Has to follow the last property read, since check() refuses whatever no accessor has
    // touched; a misspelt word then stops the build before a mesh is added.
    s.check();
    // Called for its effects: it marks the texture as used and fails when the material has none.
    world.textureOf(s, material);
    MeshDef& sky = world.addMesh(s.name, centre, material);
    // Elevations of the rings, degrees; the texture's rows run from `below` (bottom) to the zenith (top).
    const std::vector<double> rings = {-below, -2.0, 3.0, 9.0, 18.0, 30.0, 45.0, 62.0, 78.0};
    const int nr = static_cast<int>(rings.size());
    std::vector<std::vector<int>> v(nr), t(nr);
    for (int k = 0; k < nr; k++) {
        const double e = radians(rings[k]);
        // There is one more texture column than vertex columns: the last one reuses vertex 0 but
        // needs u = repeats, because falling back to u = 0 would squeeze the whole pattern
        // backwards into the last segment.
        for (int j = 0; j <= segments; j++) {
            const double a = 2.0 * kPi * j / segments;
            if (j < segments)
                v[k].push_back(sky.addVertex(centre + Vec3(std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)) * radius));
            // With below = 10, the ring at 30 degrees gets v = (30 + 10) / (90 + 10) = 0.4.
            t[k].push_back(sky.addUv({static_cast<double>(repeats) * j / segments, (rings[k] + below) / (90.0 + below)}));
        }
    }
    const int pole = sky.addVertex(centre + Vec3(0, 0, radius));
    for (int k = 0; k + 1 < nr; k++) {
        for (int j = 0; j < segments; j++) {
            const int j1 = (j + 1) % segments;
            // Seen from inside.
            sky.addTriangle(v[k][j], v[k + 1][j1], v[k][j1], t[k][j], t[k + 1][j + 1], t[k][j + 1]);
            sky.addTriangle(v[k][j], v[k + 1][j], v[k + 1][j1], t[k][j], t[k + 1][j], t[k + 1][j + 1]);
        }
    }
    for (int j = 0; j < segments; j++) {
        // The pole is one vertex, but each cap triangle gets its own texture point there, midway
        // between its two columns; with 3 repeats and 36 segments the first u is about 0.042.
        const int tp = sky.addUv({repeats * (j + 0.5) / segments, 1.0});
        sky.addTriangle(v[nr - 1][j], pole, v[nr - 1][(j + 1) % segments], t[nr - 1][j], tp, t[nr - 1][j + 1]);
    }
}

void buildMoon(World& world, const Statement& s)
{
    const Vec3 centre = s.vec3("centre");
    const Vec3 direction = s.vec3("direction").normalized();
    const double distance = s.number("distance");
    const double size = s.number("size");
    const double glowSize = s.number("glowsize");
    const int material = world.material(s, "material", "");
    const int glow = world.material(s, "glow", "");
    s.check();
    world.textureOf(s, material);
    world.textureOf(s, glow);
    const Vec3 at = centre + direction * distance;
    // The wide glow a little farther out, so the disc is drawn over it.
    world.addHalo(s.name + " resplandor", centre + direction * (distance * 1.02), glowSize, glow);
    world.addHalo(s.name, at, size, material);
}

void buildStars(World& world, const Statement& s)
{
    const Vec3 centre = s.vec3("centre");
    const int count = s.integer("count", 8);
    const double distance = s.number("distance");
    const std::vector<double> size = s.numbers("size", 2);
    const std::vector<double> elevation = s.numbers("elevation", 2);
    const Vec3 avoid = s.vec3("avoid").normalized();
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    const int material = world.material(s, "material", "");
    s.check();
    world.textureOf(s, material);
    Random random(seed);
    int made = 0;
    // Rejected directions use up a try, so the loop ends even if `avoid` covers the whole
    // elevation range. For 8 stars it stops after 400 tries, and fewer stars then come out without
    // an error.
    for (int tries = 0; made < count && tries < count * 50; tries++) {
        const double a = random.range(0.0, 2.0 * kPi);
        const double e = radians(random.range(elevation[0], elevation[1]));
        const Vec3 d{std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
        const double sz = random.range(size[0], size[1]);
        // Both vectors have length 1, so this is the cosine of the angle between them; 0.93 keeps
        // stars about 21.6 degrees from `avoid`.
        if (dot(d, avoid) > 0.93)
            continue;       // not in the moon's glow
        // Only kept stars advance the counter, so the names are numbered 1, 2, 3 without gaps.
        world.addHalo(s.name + std::to_string(++made), centre + d * distance, sz, material);
    }
}

void buildGlow(World& world, const Statement& s)
{
    const Vec3 at = s.vec3("at");
    const double size = s.number("size");
    const int material = world.material(s, "material", "");
    s.check();
    world.textureOf(s, material);
    world.addHalo(s.name, at, size, material);
}

void buildLight(World& world, const Statement& s)
{
    LightDef light;
    light.name = s.name;
    light.position = s.vec3("at");
    const Vec3 c = s.vec3("colour");
    light.colour = {c.x, c.y, c.z};
    light.intensity = s.number("intensity");
    s.check();
    // Tested before the push, so eight lights are accepted and a ninth statement fails.
    if (world.model.lights.size() >= 8)
        s.fail("the engine lights a scene with eight lights at most");
    world.model.lights.push_back(light);
}

}  // namespace scenegen
