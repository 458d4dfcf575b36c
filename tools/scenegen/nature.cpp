// The Christmas tree (foliage tiers, trunk, ornament balls in their named groups,
// little bulbs, the star on top) and the snow-laden pines beyond the fence.
#include "tools/scenegen/builders.h"
#include "tools/scenegen/noise.h"

#include <algorithm>
#include <cmath>

namespace scenegen {

namespace {

// One tier of foliage: a cone whose rim alternates branch tips and notches and
// droops at the tips, with an underside back to the trunk.
void foliageTier(MeshDef& mesh, const Vec3& base, double zBottom, double zTop, double rBottom, double rTop, int tips,
                 double droop, Random& random, const Tiling& tiling, int materialId)
{
    const int around = tips * 2;
    const double offset = random.unit() * kPi;
    struct Ring {
        double z, r, jag, lift;
    };
    const Ring rings[] = {
        {zBottom + 16.0, std::max(rBottom * 0.14, 6.0), 0.0, 0.0},       // underside, at the trunk
        {zBottom, rBottom, 0.17, -droop},                               // rim
        {lerp(zBottom, zTop, 0.45), lerp(rBottom, rTop, 0.45), 0.12, -droop * 0.3},
        {zTop, rTop, 0.0, 0.0},
    };
    const int nr = 4;
    std::vector<std::vector<int>> v(nr), t(nr);
    const double repeats = std::max(1.0, std::round(2.0 * kPi * rBottom / tiling.unitsU));
    double arc = 0.0;
    for (int k = 0; k < nr; k++) {
        if (k > 0)
            arc += std::hypot(rings[k].r - rings[k - 1].r, rings[k].z - rings[k - 1].z);
        for (int j = 0; j <= around; j++) {
            const bool tip = j % 2 == 0;
            const double a = offset + 2.0 * kPi * j / around + (tip ? 0.0 : random.range(-0.05, 0.05));
            const double r = rings[k].r * (tip ? 1.0 + rings[k].jag * 0.35 : 1.0 - rings[k].jag) * random.range(0.96, 1.04);
            const double z = rings[k].z + (tip ? rings[k].lift : 0.0) + random.range(-1.5, 1.5);
            if (j < around)
                v[k].push_back(mesh.addVertex(base + Vec3(r * std::cos(a), r * std::sin(a), 0) + Vec3(0, 0, z)));
            t[k].push_back(mesh.addUv({repeats * j / around, tiling.offsetV + arc / tiling.unitsV}));
        }
    }
    for (int k = 0; k + 1 < nr; k++) {
        for (int j = 0; j < around; j++) {
            const int j1 = (j + 1) % around;
            if (k == 0) {
                // Underside: faces down, from the trunk out to the rim.
                mesh.addTriangle(v[0][j], v[1][j1], v[1][j], t[0][j], t[1][j + 1], t[1][j], materialId);
                mesh.addTriangle(v[0][j], v[0][j1], v[1][j1], t[0][j], t[0][j + 1], t[1][j + 1], materialId);
            } else {
                mesh.addTriangle(v[k][j], v[k][j1], v[k + 1][j1], t[k][j], t[k][j + 1], t[k + 1][j + 1], materialId);
                mesh.addTriangle(v[k][j], v[k + 1][j1], v[k + 1][j], t[k][j], t[k + 1][j + 1], t[k + 1][j], materialId);
            }
        }
    }
}

struct TierPlan {
    double zBottom, zTop, rBottom, rTop;
};

std::vector<TierPlan> tierPlan(double ground, double trunkHeight, double height, double radius, int tiers)
{
    std::vector<TierPlan> plan;
    const double top = ground + height;
    const double first = ground + trunkHeight;
    for (int k = 0; k < tiers; k++) {
        const double f0 = static_cast<double>(k) / tiers, f1 = static_cast<double>(k + 1) / tiers;
        const double zb = lerp(first, top, std::pow(f0, 1.08));
        const double zt = std::min(top, lerp(first, top, std::pow(f1, 1.08)) + (top - first) / tiers * 0.75);
        const double rb = radius * std::pow(1.0 - f0, 0.92) * (k == 0 ? 1.0 : 1.04);
        const double rt = k == tiers - 1 ? 0.0 : radius * (1.0 - f1) * 0.32;
        plan.push_back({zb, zt, rb, rt});
    }
    return plan;
}

}  // namespace

void buildTree(World& world, const Statement& s, const std::vector<const Statement*>& ornaments)
{
    const Vec2 at = s.vec2("at", {});
    const double height = s.number("height");
    const double radius = s.number("radius");
    const int tiers = s.integer("tiers", 7);
    const int tips = s.integer("tips", 9);
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    const int foliage = world.material(s, "material", "");
    const int bark = world.material(s, "trunk", "");
    const std::string starName = s.text("star");
    const int starMaterial = world.material(s, "starmaterial", "");
    const double starSize = s.number("starsize");
    const int bulbMaterial = world.material(s, "bulbs", "");
    const int bulbCount = s.integer("bulbcount", 30);
    const std::vector<double> perTier = s.numbers("balls");
    s.check();
    const double G = world.ground;
    const Vec3 base{at.x, at.y, G};
    Random random(seed);

    const int multi = world.multiMaterial(s, "Arbol", {foliage, bark});
    MeshDef& tree = world.addMesh(s.name, base, multi);
    const double trunkHeight = 34.0;
    addLathe(tree, Frame::at(base), {{12.0, 0.0}, {9.0, 8.0}, {8.0, trunkHeight + 30.0}, {5.0, height * 0.8}}, 7,
             Tiling{40.0, 60.0}, 1);
    const std::vector<TierPlan> plan = tierPlan(0.0, trunkHeight, height - starSize * 0.6, radius, tiers);
    for (const TierPlan& tier : plan)
        foliageTier(tree, base, tier.zBottom, tier.zTop, tier.rBottom, tier.rTop, tips, 9.0, random, Tiling{70.0, 70.0}, 0);
    world.addBound(tree, 4.0);

    // Ornaments: the groups' meshes interleaved around the tree, each mesh holding
    // a few balls hung just above a tier's rim, so that every colour is spread over
    // the whole tree and the groups chase each other when they blink.
    struct Group {
        std::vector<std::string> names;
        int material;
        int used = 0;
    };
    std::vector<Group> groups;
    for (const Statement* o : ornaments) {
        Group g;
        g.material = world.material(*o, "material", "");
        const Statement::Property* names = nullptr;
        for (const Statement::Property& p : o->properties)
            if (p.name == "meshes")
                names = &p;
        if (!names || names->values.empty())
            o->fail("ornaments need \"meshes\" with quoted names");
        names->used = true;
        for (size_t i = 0; i < names->values.size(); i++) {
            if (!names->quoted[i])
                o->fail("ornament mesh names are quoted");
            g.names.push_back(names->values[i]);
        }
        o->check();
        groups.push_back(g);
    }
    int totalMeshes = 0;
    for (const Group& g : groups)
        totalMeshes += static_cast<int>(g.names.size());
    struct Ball {
        Vec3 position;
        double radius;
    };
    std::vector<std::vector<Ball>> balls(static_cast<size_t>(totalMeshes));
    int placed = 0;
    std::vector<int> groupBalls(groups.size(), 0);
    for (size_t k = 0; k < perTier.size() && k < plan.size(); k++) {
        const TierPlan& tier = plan[k];
        const int n = static_cast<int>(perTier[k]);
        const double offset = k * 2.39996;
        for (int i = 0; i < n; i++) {
            // The group furthest behind its share gets the next ball.
            size_t best = 0;
            double deficit = -1e9;
            for (size_t g = 0; g < groups.size(); g++) {
                const double share = static_cast<double>(groups[g].names.size()) / totalMeshes;
                const double d = share * (placed + 1) - groupBalls[g];
                if (d > deficit + 1e-9) {
                    deficit = d;
                    best = g;
                }
            }
            groupBalls[best]++;
            int meshIndex = 0;
            for (size_t g = 0; g < best; g++)
                meshIndex += static_cast<int>(groups[g].names.size());
            meshIndex += groups[best].used++ % static_cast<int>(groups[best].names.size());
            const double a = offset + 2.0 * kPi * (i + random.range(-0.15, 0.15)) / n;
            const double z = tier.zBottom + random.range(4.0, 14.0);
            const double f = (z - tier.zBottom) / (tier.zTop - tier.zBottom);
            const double r = lerp(tier.rBottom, tier.rTop, f) * 0.93 + 2.0;
            const double ballRadius = random.range(6.8, 8.6) * (k + 2 < plan.size() ? 1.0 : 0.85);
            balls[meshIndex].push_back({base + Vec3(r * std::cos(a), r * std::sin(a), z - ballRadius * 0.6), ballRadius});
            placed++;
        }
    }
    int meshIndex = 0;
    for (const Group& g : groups) {
        for (const std::string& name : g.names) {
            const std::vector<Ball>& mine = balls[meshIndex++];
            const Vec3 pivot = mine.empty() ? base : mine[0].position;
            MeshDef& m = world.addMesh(name, pivot, g.material);
            for (const Ball& b : mine)
                addSphere(m, Frame::at(b.position).scaled(b.radius, b.radius, b.radius), 8, 6);
            if (mine.empty())
                addSphere(m, Frame::at(base + Vec3(0, 0, height * 0.5)).scaled(0.1, 0.1, 0.1), 4, 2);
        }
    }

    // Bulbs: small glowing drops in four colours of the palette texture.
    MeshDef& bulbs = world.addMesh(s.name + "_luces", base, bulbMaterial);
    const Vec2 swatches[4] = {{0.125, 0.875}, {0.375, 0.875}, {0.625, 0.875}, {0.875, 0.875}};
    for (int i = 0; i < bulbCount; i++) {
        const size_t first = bulbs.triangles.size();
        const double f = (i + 0.5) / bulbCount;
        const double z = lerp(plan.front().zBottom + 20.0, plan.back().zBottom + 10.0, f);
        double r = 0.0;
        for (const TierPlan& tier : plan) {
            if (z >= tier.zBottom && z <= tier.zTop)
                r = std::max(r, lerp(tier.rBottom, tier.rTop, (z - tier.zBottom) / (tier.zTop - tier.zBottom)));
        }
        const double a = i * 2.39996 * 3.0 + random.range(-0.2, 0.2);
        const Vec3 p = base + Vec3((r * 0.9 + 1.5) * std::cos(a), (r * 0.9 + 1.5) * std::sin(a), z);
        addSphere(bulbs, Frame::at(p).scaled(2.6, 2.6, 3.2), 4, 2);
        setSwatch(bulbs, first, swatches[i % 4]);
    }

    // The star: a faceted five-pointed star facing the yard (+x), standing on the top.
    const Vec3 centre = base + Vec3(0, 0, height - starSize * 0.5);
    MeshDef& star = world.addMesh(starName, centre, starMaterial);
    std::vector<int> rim;
    for (int k = 0; k < 10; k++) {
        const double a = kPi * 0.5 + kPi * k / 5.0;
        const double r = (k % 2 == 0 ? 1.0 : 0.42) * starSize * 0.5;
        rim.push_back(star.addVertex(centre + Vec3(0, r * std::cos(a), r * std::sin(a))));
    }
    const int front = star.addVertex(centre + Vec3(starSize * 0.16, 0, 0));
    const int backCentre = star.addVertex(centre - Vec3(starSize * 0.16, 0, 0));
    // Duplicated corners give every facet its own flat normal.
    for (int k = 0; k < 10; k++) {
        const int k1 = (k + 1) % 10;
        const int a = star.addVertex(star.positions[rim[k]]), b = star.addVertex(star.positions[rim[k1]]);
        const int f = star.addVertex(star.positions[front]);
        star.addTriangle(f, a, b);
        const int c = star.addVertex(star.positions[rim[k]]), d = star.addVertex(star.positions[rim[k1]]);
        const int g = star.addVertex(star.positions[backCentre]);
        star.addTriangle(g, d, c);
    }
    // Gold: the palette's gold swatch, so that its glow (a grey emission times the
    // texture) is gold too.
    if (!world.model.materials[starMaterial].bitmap.empty())
        setSwatch(star, 0, {0.875, 0.875});
}

void buildPine(World& world, const Statement& s)
{
    const Vec2 at = s.vec2("at", {});
    const double height = s.number("height");
    const double radius = s.number("radius");
    const int tiers = s.integer("tiers", 6);
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    const int foliage = world.material(s, "material", "");
    const int bark = world.material(s, "trunk", "");
    s.check();
    const double G = world.ground;
    const Vec3 base{at.x, at.y, G - 4.0};
    Random random(seed);
    const int multi = world.multiMaterial(s, "Pino nevado", {foliage, bark});
    MeshDef& pine = world.addMesh(s.name, base, multi);
    addLathe(pine, Frame::at(base), {{10.0, 0.0}, {8.0, 40.0}, {4.0, height * 0.7}}, 6, Tiling{40.0, 60.0}, 1);
    const std::vector<TierPlan> plan = tierPlan(0.0, 30.0, height, radius, tiers);
    for (const TierPlan& tier : plan)
        foliageTier(pine, base, tier.zBottom, tier.zTop, tier.rBottom, tier.rTop, 6, 12.0, random, Tiling{90.0, 90.0}, 0);
    world.addBound(pine, 4.0);
}

}  // namespace scenegen
