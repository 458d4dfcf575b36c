// The cottage: log walls on a stone footing with the door and window openings cut
// out and their reveals, window and door frames with snowy sills, the roof of two
// board slabs under a thick layer of snow with a rounded lip at the eaves, the
// chimney, the glowing window panes, the room behind the door, and the door itself
// (hinged at its side, with its wreath and bow hung from it by parent tags).
//
// The walls, the roof and the room each get unique texture coordinates (an atlas):
// their textures are painted through them and their lightmaps use them.
#include "tools/scenegen/builders.h"

#include "tools/scenegen/noise.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace scenegen {

namespace {

// A box in a frame's local coordinates [lo, hi], each face its own chart.
// patterns: +x, -x, +y, -y, +z, -z; a negative pattern leaves the face out.
// A mirrored frame (a wall's: along it, out of it, up) turns its faces the other
// way round, so that they still face out of the box.
void atlasBox(Atlas& atlas, const Frame& f, const Vec3& lo, const Vec3& hi, const int patterns[6], int materialId = -1)
{
    const bool mirrored = dot(cross(f.x, f.y), f.z) < 0.0;
    struct FaceAxes {
        Vec3 n, u, v;
    };
    static const FaceAxes faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    const Vec3 centre = (lo + hi) * 0.5, half = (hi - lo) * 0.5;
    for (int k = 0; k < 6; k++) {
        if (patterns[k] < 0)
            continue;
        const FaceAxes& a = faces[k];
        const Vec3 c[4] = {a.n - a.u - a.v, a.n + a.u - a.v, a.n + a.u + a.v, a.n - a.u + a.v};
        Vec3 p[4];
        Vec2 st[4];
        for (int i = 0; i < 4; i++) {
            const Vec3 local = centre + mul(c[i], half);
            p[i] = f.point(local);
            st[i] = {dot(local, a.u), dot(local, a.v)};
        }
        const int chart = atlas.beginChart(patterns[k]);
        if (mirrored)
            atlas.quad(chart, p[0], p[3], p[2], p[1], st[0], st[3], st[2], st[1], materialId);
        else
            atlas.quad(chart, p[0], p[1], p[2], p[3], st[0], st[1], st[2], st[3], materialId);
    }
}

// Splits [a, b] at the given breaks and again so that no piece is longer than `cell`.
std::vector<double> breaks(double a, double b, std::vector<double> cuts, double cell)
{
    cuts.push_back(a);
    cuts.push_back(b);
    std::sort(cuts.begin(), cuts.end());
    std::vector<double> out;
    for (size_t i = 0; i + 1 < cuts.size(); i++) {
        const double c0 = std::clamp(cuts[i], a, b), c1 = std::clamp(cuts[i + 1], a, b);
        if (c1 - c0 < 1e-6)
            continue;
        const int n = std::max(1, static_cast<int>(std::ceil((c1 - c0) / cell - 1e-9)));
        for (int k = 0; k < n; k++)
            out.push_back(c0 + (c1 - c0) * k / n);
    }
    out.push_back(b);
    return out;
}

struct Opening {
    double s0 = 0, s1 = 0, z0 = 0, z1 = 0;
    bool door = false;
};

// One wall of the cottage, seen from outside: s runs along it (sAxis x up points out).
struct WallSide {
    Vec3 origin;        // at s = 0, z = 0
    Vec3 sAxis;
    Vec3 outward;
    double length = 0;
    bool gable = false;
    std::vector<Opening> openings;

    Vec3 point(double s, double z, double out = 0.0) const { return origin + sAxis * s + Vec3(0, 0, z) + outward * out; }
    Frame frame() const
    {
        Frame f;
        f.origin = origin;
        f.x = sAxis;
        f.y = outward;
        f.z = {0, 0, 1};
        return f;
    }
};

// The wall's outer face from zBottom to zTop with its openings cut out, and for a
// gable the triangle above up to `peak`, in one chart.
void wallFace(Atlas& atlas, const WallSide& w, double zBottom, double zTop, double peak, double cell)
{
    const int chart = atlas.beginChart(kPatternPlanks);
    std::vector<double> sCuts, zCuts;
    for (const Opening& o : w.openings) {
        sCuts.push_back(o.s0), sCuts.push_back(o.s1);
        zCuts.push_back(o.z0), zCuts.push_back(o.z1);
    }
    const std::vector<double> s = breaks(0.0, w.length, sCuts, cell);
    const std::vector<double> z = breaks(zBottom, zTop, zCuts, cell);
    for (size_t j = 0; j + 1 < z.size(); j++) {
        for (size_t i = 0; i + 1 < s.size(); i++) {
            const double sm = (s[i] + s[i + 1]) * 0.5, zm = (z[j] + z[j + 1]) * 0.5;
            bool open = false;
            for (const Opening& o : w.openings)
                open = open || (sm > o.s0 && sm < o.s1 && zm > o.z0 && zm < o.z1);
            if (open)
                continue;
            atlas.quad(chart, w.point(s[i], z[j]), w.point(s[i + 1], z[j]), w.point(s[i + 1], z[j + 1]),
                       w.point(s[i], z[j + 1]), {s[i], z[j]}, {s[i + 1], z[j]}, {s[i + 1], z[j + 1]}, {s[i], z[j + 1]});
        }
    }
    if (!w.gable)
        return;
    // The triangle: every band line is split where the eave line is, drawn in toward
    // the middle, so the bands and the wall below meet vertex to vertex.
    const double mid = w.length * 0.5;
    const int bands = std::max(1, static_cast<int>(std::ceil((peak - zTop) / cell)));
    auto at = [&](double sBase, int band) {
        const double f = static_cast<double>(band) / bands;
        return Vec2(mid + (sBase - mid) * (1.0 - f), zTop + (peak - zTop) * f);
    };
    for (int b = 0; b < bands; b++) {
        for (size_t i = 0; i + 1 < s.size(); i++) {
            const Vec2 a0 = at(s[i], b), a1 = at(s[i + 1], b), b1 = at(s[i + 1], b + 1), b0 = at(s[i], b + 1);
            const Atlas::Corner c0 = atlas.corner(chart, w.point(a0.x, a0.y), a0);
            const Atlas::Corner c1 = atlas.corner(chart, w.point(a1.x, a1.y), a1);
            const Atlas::Corner c2 = atlas.corner(chart, w.point(b1.x, b1.y), b1);
            const Atlas::Corner c3 = atlas.corner(chart, w.point(b0.x, b0.y), b0);
            atlas.triangle(chart, c0, c1, c2);
            if (b + 1 < bands)
                atlas.triangle(chart, c0, c2, c3);
        }
    }
}

// The faces inside an opening, from the outer face `depth` units in.
void reveals(Atlas& atlas, const WallSide& w, const Opening& o, double depth)
{
    const Vec3 in = -w.outward * depth;
    auto p = [&](double s, double z) { return w.point(s, z); };
    // Side at s0 faces +s, side at s1 faces -s.
    int c = atlas.beginChart(kPatternTrim);
    atlas.quad(c, p(o.s0, o.z0), p(o.s0, o.z0) + in, p(o.s0, o.z1) + in, p(o.s0, o.z1), {0, o.z0}, {depth, o.z0},
               {depth, o.z1}, {0, o.z1});
    c = atlas.beginChart(kPatternTrim);
    atlas.quad(c, p(o.s1, o.z0), p(o.s1, o.z1), p(o.s1, o.z1) + in, p(o.s1, o.z0) + in, {0, o.z0}, {0, o.z1},
               {depth, o.z1}, {depth, o.z0});
    // The lintel's underside faces down.
    c = atlas.beginChart(kPatternTrim);
    atlas.quad(c, p(o.s0, o.z1), p(o.s0, o.z1) + in, p(o.s1, o.z1) + in, p(o.s1, o.z1), {o.s0, 0}, {o.s0, depth},
               {o.s1, depth}, {o.s1, 0});
    if (!o.door) {
        c = atlas.beginChart(kPatternTrim);
        atlas.quad(c, p(o.s0, o.z0), p(o.s1, o.z0), p(o.s1, o.z0) + in, p(o.s0, o.z0) + in, {o.s0, 0}, {o.s1, 0},
                   {o.s1, depth}, {o.s0, depth});
    }
}

// Frame boards around an opening on the outer face, and a sill with snow on it.
void frame(Atlas& atlas, const WallSide& w, const Opening& o, double board, double proud)
{
    const Frame f = w.frame();
    const int trim[6] = {kPatternTrim, kPatternTrim, kPatternTrim, -1, kPatternTrim, kPatternTrim};
    const double zLow = o.door ? o.z0 : o.z0 - board * 0.5;
    // Posts (local x = s, y = out, z = z).
    atlasBox(atlas, f, {o.s0 - board, 0, zLow}, {o.s0, proud, o.z1 + board}, trim);
    atlasBox(atlas, f, {o.s1, 0, zLow}, {o.s1 + board, proud, o.z1 + board}, trim);
    // Lintel with a little snow on top.
    const int lintel[6] = {kPatternTrim, kPatternTrim, kPatternTrim, -1, kPatternSnow, kPatternTrim};
    atlasBox(atlas, f, {o.s0 - board * 1.6, 0, o.z1 + board}, {o.s1 + board * 1.6, proud * 1.6, o.z1 + board * 1.8}, lintel);
    if (!o.door) {
        const int sill[6] = {kPatternTrim, kPatternTrim, kPatternTrim, -1, kPatternSnow, kPatternTrim};
        atlasBox(atlas, f, {o.s0 - board * 1.8, 0, o.z0 - board * 1.4}, {o.s1 + board * 1.8, proud * 2.6, o.z0 - board * 0.5}, sill);
        // A ridge of snow on the sill.
        atlasBox(atlas, f, {o.s0 - board * 1.5, 0, o.z0 - board * 0.5}, {o.s1 + board * 1.5, proud * 2.2, o.z0 + 1.0},
                 std::array<int, 6>{kPatternSnow, kPatternSnow, kPatternSnow, -1, kPatternSnow, -1}.data());
    }
}

struct RoofGeometry {
    double xm = 0;          // ridge
    double halfSpan = 0;    // ridge to wall, horizontally
    double eaves = 0;       // z of the slab's underside at the wall
    double ridge = 0;       // z of the slab's underside at the ridge
    double slope = 0;       // rise per unit run
    double overhang = 0;    // at the eaves
    double gableOverhang = 0;
    double board = 0;       // vertical thickness of the slab
    double snow = 0;        // vertical thickness of the snow
    double y0 = 0, y1 = 0;  // the slab's ends
};

// One slope of the roof: side +1 has its eaves at +x (the front), -1 at -x.
void roofSlope(Atlas& atlas, const RoofGeometry& g, int side, double cell)
{
    const double d = side;
    const double run = g.halfSpan + g.overhang;            // ridge to the slab's edge
    auto X = [&](double u) { return g.xm + d * u; };       // u: horizontal distance from the ridge
    auto under = [&](double u) { return g.ridge - g.slope * u; };
    const double ya = g.y0, yb = g.y1;
    // Quads are listed for the front slope; the back one is its mirror image, so its
    // corners go the other way round.
    auto quad = [&](int chart, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, Vec2 s0, Vec2 s1, Vec2 s2, Vec2 s3) {
        if (side > 0)
            atlas.quad(chart, p0, p1, p2, p3, s0, s1, s2, s3);
        else
            atlas.quad(chart, p0, p3, p2, p1, s0, s3, s2, s1);
    };
    const double slant = std::sqrt(1.0 + g.slope * g.slope);   // slope length per unit run

    // Soffit under the eaves overhang (faces down).
    {
        const int c = atlas.beginChart(kPatternRafter);
        const double u0 = run, u1 = g.halfSpan;
        quad(c, {X(u0), ya, under(u0)}, {X(u1), ya, under(u1)}, {X(u1), yb, under(u1)}, {X(u0), yb, under(u0)},
             {0, ya}, {(u0 - u1) * slant, ya}, {(u0 - u1) * slant, yb}, {0, yb});
    }
    // Soffits under the gable overhangs, over the wall (faces down).
    for (int end = 0; end < 2; end++) {
        const double y0 = end == 0 ? ya : yb - g.gableOverhang;
        const double y1 = end == 0 ? ya + g.gableOverhang : yb;
        const int c = atlas.beginChart(kPatternRafter);
        const double u0 = g.halfSpan, u1 = 0.0;
        quad(c, {X(u0), y0, under(u0)}, {X(u1), y0, under(u1)}, {X(u1), y1, under(u1)}, {X(u0), y1, under(u0)},
             {0, y0}, {u0 * slant, y0}, {u0 * slant, y1}, {0, y1});
    }
    // Fascia at the eaves (faces out along x).
    {
        const int c = atlas.beginChart(kPatternTrim);
        const double z0 = under(run), z1 = under(run) + g.board;
        quad(c, {X(run), ya, z0}, {X(run), yb, z0}, {X(run), yb, z1}, {X(run), ya, z1}, {ya, z0}, {yb, z0}, {yb, z1},
             {ya, z1});
    }
    // Barge boards along the gable ends (faces -y at ya, +y at yb).
    for (int end = 0; end < 2; end++) {
        const double y = end == 0 ? ya : yb;
        const Vec3 p0{X(run), y, under(run)}, p1{X(0), y, under(0)}, p2{X(0), y, under(0) + g.board},
            p3{X(run), y, under(run) + g.board};
        const Vec2 s0{0, 0}, s1{run * slant, 0}, s2{run * slant, g.board}, s3{0, g.board};
        const int c = atlas.beginChart(kPatternTrim);
        if ((end == 1) == (side > 0))
            atlas.quad(c, p0, p1, p2, p3, s0, s1, s2, s3);
        else
            atlas.quad(c, p0, p3, p2, p1, s0, s3, s2, s1);
    }

    // The snow: its top, its lip over the eaves and its ends. The lip is an arc
    // tangent to the top, bulging `lipOut` beyond the fascia and curling back under
    // to the slab's edge; with the top and the slab it outlines a convex profile.
    const double lipOut = 5.0;
    const double top0 = g.board + g.snow;                   // above the underside
    const double ys0 = ya - 2.0, ys1 = yb + 2.0;
    auto snowTop = [&](double u) { return under(u) + top0; };
    const double theta = std::atan(g.slope);
    const double r = g.snow * 0.62;
    const double cu = run + lipOut - r;
    const double uTop = cu + r * std::sin(theta);           // where the top meets the lip
    const Vec2 centre{cu, snowTop(uTop) - r * std::cos(theta)};
    std::vector<Vec2> lip;                                  // (u, z), from the top round to the slab
    for (int k = 0; k <= 4; k++) {
        const double a = (kPi * 0.5 - theta) - (kPi * 0.5 - theta + radians(35.0)) * k / 4.0;
        lip.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    lip.push_back({run, under(run) + g.board});
    {
        const int c = atlas.beginChart(kPatternSnow);
        const double length = uTop * slant;
        const int nu = std::max(1, static_cast<int>(std::ceil(length / cell)));
        const int ny = std::max(1, static_cast<int>(std::ceil((ys1 - ys0) / cell)));
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nu; i++) {
                const double u0 = uTop * (1.0 - static_cast<double>(i) / nu), u1 = uTop * (1.0 - static_cast<double>(i + 1) / nu);
                const double y0 = ys0 + (ys1 - ys0) * j / ny, y1 = ys0 + (ys1 - ys0) * (j + 1) / ny;
                quad(c, {X(u0), y0, snowTop(u0)}, {X(u0), y1, snowTop(u0)}, {X(u1), y1, snowTop(u1)},
                     {X(u1), y0, snowTop(u1)}, {(uTop - u0) * slant, y0}, {(uTop - u0) * slant, y1},
                     {(uTop - u1) * slant, y1}, {(uTop - u1) * slant, y0});
            }
        }
    }
    {
        const int c = atlas.beginChart(kPatternSnow);
        double arc = 0.0;
        for (size_t k = 0; k + 1 < lip.size(); k++) {
            const double step = (lip[k + 1] - lip[k]).length();
            const int ny = std::max(1, static_cast<int>(std::ceil((ys1 - ys0) / cell)));
            for (int j = 0; j < ny; j++) {
                const double y0 = ys0 + (ys1 - ys0) * j / ny, y1 = ys0 + (ys1 - ys0) * (j + 1) / ny;
                quad(c, {X(lip[k].x), y0, lip[k].y}, {X(lip[k].x), y1, lip[k].y}, {X(lip[k + 1].x), y1, lip[k + 1].y},
                     {X(lip[k + 1].x), y0, lip[k + 1].y}, {arc, y0}, {arc, y1}, {arc + step, y1}, {arc + step, y0});
            }
            arc += step;
        }
    }
    // The snow's ends over the gables: the band between the slab and the snow's top
    // with the lip's profile, one convex outline.
    for (int end = 0; end < 2; end++) {
        const double y = end == 0 ? ys0 : ys1;
        const int c = atlas.beginChart(kPatternSnow);
        auto triangle = [&](const Vec2& a, const Vec2& b, const Vec2& d) {
            const Atlas::Corner c0 = atlas.corner(c, {X(a.x), y, a.y}, {a.x * slant, a.y});
            const Atlas::Corner c1 = atlas.corner(c, {X(b.x), y, b.y}, {b.x * slant, b.y});
            const Atlas::Corner c2 = atlas.corner(c, {X(d.x), y, d.y}, {d.x * slant, d.y});
            // Faces -y at the low end, +y at the high end; mirrored on the back slope.
            if ((end == 1) == (side > 0))
                atlas.triangle(c, c0, c1, c2);
            else
                atlas.triangle(c, c0, c2, c1);
        };
        // The profile is convex: a fan from the ridge's lower corner covers it.
        std::vector<Vec2> outline = {{0.0, under(0) + g.board}};
        for (size_t k = lip.size(); k-- > 0;)
            outline.push_back(lip[k]);
        outline.push_back({0.0, snowTop(0)});
        for (size_t k = 1; k + 1 < outline.size(); k++)
            triangle(outline[0], outline[k], outline[k + 1]);
    }
}

// Ice hanging from the snow lip of the front eaves.
void icicles(MeshDef& mesh, const RoofGeometry& g, uint32_t seed, int materialId)
{
    Random random(seed);
    const double run = g.halfSpan + g.overhang;
    const double x = g.xm + run + 1.5;
    const double z = g.ridge - g.slope * run + g.board - 1.0;
    for (double y = g.y0 + 12.0; y < g.y1 - 8.0; y += random.range(9.0, 26.0)) {
        const double length = random.range(6.0, 26.0) * (random.unit() < 0.2 ? 1.6 : 1.0);
        const double radius = random.range(1.6, 2.8);
        addLathe(mesh, Frame::at({x + random.range(-1.0, 1.0), y, z}),
                 {{0.0, -length}, {radius * 0.35, -length * 0.55}, {radius, -1.0}, {radius * 0.8, 0.0}}, 5, {},
                 materialId, random.unit());
    }
}

// [SECTION] The cottage, step by step

// The cottage statement's numbers and materials.
struct CottageShape {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;     // the walls' outer faces
    double ground = 0, eaves = 0, ridge = 0;
    double thickness = 0;                       // of the walls
    double eavesOverhang = 0, gableOverhang = 0;
    double cell = 0;                            // the longest edge of a wall's or roof's quad
    int wallMaterial = -1, roofMaterial = -1, roomMaterial = -1, paneMaterial = -1, iceMaterial = -1;
    std::string name;

    Vec3 pivot() const { return {(x0 + x1) * 0.5, (y0 + y1) * 0.5, ground}; }
};

CottageShape readCottage(World& world, const Statement& s)
{
    CottageShape c;
    const std::vector<double> from = s.numbers("from", 2), to = s.numbers("to", 2);
    c.x0 = from[0], c.y0 = from[1], c.x1 = to[0], c.y1 = to[1];
    c.ground = world.ground;
    c.eaves = s.number("eaves"), c.ridge = s.number("ridge");
    c.thickness = s.numberIn("wall", 1.0, 100.0);
    const std::vector<double> overhang = s.numbers("overhang", 2);
    c.eavesOverhang = overhang[0], c.gableOverhang = overhang[1];
    c.cell = s.numberIn("cell", 60.0, 5.0, 1000.0);
    c.wallMaterial = world.material(s, "walls", "");
    c.roofMaterial = world.material(s, "roof", "");
    c.roomMaterial = world.material(s, "room", "");
    c.paneMaterial = world.material(s, "panes", "");
    c.iceMaterial = world.material(s, "ice", "");
    c.name = s.name;
    s.check();
    if (!(c.x0 < c.x1 && c.y0 < c.y1) || !(c.eaves > c.ground && c.ridge > c.eaves) || c.eavesOverhang < 0.0 ||
        c.gableOverhang < 0.0)
        s.fail("the cottage wants from below to, eaves above the ground and the ridge above the eaves");
    return c;
}

struct DoorPlan {
    const Statement* s;
    Opening o;
};

// The four outer walls with their openings: the doors in the front, the windows
// where their statements say.
struct CottageWalls {
    WallSide front, back, south, north;
    std::vector<DoorPlan> doors;

    explicit CottageWalls(const CottageShape& c)
        : front{{c.x1, c.y0, 0}, {0, 1, 0}, {1, 0, 0}, c.y1 - c.y0, false, {}},
          back{{c.x0, c.y1, 0}, {0, -1, 0}, {-1, 0, 0}, c.y1 - c.y0, false, {}},
          south{{c.x0, c.y0, 0}, {1, 0, 0}, {0, -1, 0}, c.x1 - c.x0, true, {}},
          north{{c.x1, c.y1, 0}, {-1, 0, 0}, {0, 1, 0}, c.x1 - c.x0, true, {}}
    {
    }

    std::array<const WallSide*, 4> all() const { return {&front, &back, &south, &north}; }

    WallSide& named(const Statement& st, const std::string& which)
    {
        if (which == "front")
            return front;
        if (which == "back")
            return back;
        if (which == "south")
            return south;
        if (which == "north")
            return north;
        st.fail("wall \"" + which + "\" is none of front, back, south, north");
    }
};

// Openings are given by their centre along the wall in world terms (y on the front
// and back, x on the gables) and their height.
double alongWall(const WallSide& w, double coordinate)
{
    const Vec3 p = std::fabs(w.sAxis.y) > 0.5 ? Vec3(w.origin.x, coordinate, 0) : Vec3(coordinate, w.origin.y, 0);
    return dot(p - w.origin, w.sAxis);
}

void cutOpenings(CottageWalls& walls, const CottagePlan& plan, const CottageShape& c)
{
    for (const Statement* d : plan.doors) {
        const double centre = d->number("centre"), width = d->numberIn("width", 20.0, 400.0),
                     height = d->numberIn("height", 20.0, c.eaves - c.ground);
        const double sc = alongWall(walls.front, centre);
        Opening o{sc - width / 2, sc + width / 2, c.ground, c.ground + height, true};
        walls.front.openings.push_back(o);
        walls.doors.push_back({d, o});
    }
    for (const Statement* w : plan.windows) {
        WallSide& wall = walls.named(*w, w->text("wall"));
        const Vec2 centre = w->vec2("centre", {});
        const Vec2 size = w->vec2("size", {});
        const double sc = alongWall(wall, centre.x);
        wall.openings.push_back({sc - size.x / 2, sc + size.x / 2, centre.y - size.y / 2, centre.y + size.y / 2, false});
    }
}

RoofGeometry roofOf(const CottageShape& c)
{
    RoofGeometry roof;
    roof.xm = (c.x0 + c.x1) * 0.5;
    roof.halfSpan = (c.x1 - c.x0) * 0.5;
    roof.eaves = c.eaves;
    roof.ridge = c.ridge;
    roof.slope = (c.ridge - c.eaves) / roof.halfSpan;
    roof.overhang = c.eavesOverhang;
    roof.gableOverhang = c.gableOverhang;
    roof.board = 11.0;
    roof.snow = 17.0;
    roof.y0 = c.y0 - c.gableOverhang;
    roof.y1 = c.y1 + c.gableOverhang;
    return roof;
}

// Chimneys: stone with a cap and snow on it, standing on the roof.
void chimneys(Atlas& atlas, const CottagePlan& plan, const RoofGeometry& roof)
{
    for (const Statement* c : plan.chimneys) {
        const Vec2 at = c->vec2("at", {}), size = c->vec2("size", {});
        const double top = c->number("top");
        c->check();
        const double u = std::fabs(at.x - roof.xm) + size.x * 0.5;
        const double bottom = roof.ridge - roof.slope * u - 4.0;
        const Vec3 lo{at.x - size.x / 2, at.y - size.y / 2, bottom}, hi{at.x + size.x / 2, at.y + size.y / 2, top};
        const int stone[6] = {kPatternStone, kPatternStone, kPatternStone, kPatternStone, -1, -1};
        atlasBox(atlas, Frame(), lo, hi, stone);
        const int cap[6] = {kPatternTrim, kPatternTrim, kPatternTrim, kPatternTrim, -1, kPatternTrim};
        atlasBox(atlas, Frame(), lo - Vec3(4, 4, 0) + Vec3(0, 0, top - bottom), hi + Vec3(4, 4, 7), cap);
        const int snowCap[6] = {kPatternSnow, kPatternSnow, kPatternSnow, kPatternSnow, kPatternSnow, -1};
        atlasBox(atlas, Frame(), {lo.x - 3, lo.y - 3, top + 7}, {hi.x + 3, hi.y + 3, top + 15}, snowCap);
    }
}

// The walls' mesh: faces, reveals and frames, the corner posts where the log ends
// cross, and the chimneys.
void buildWalls(World& world, const Statement& s, const CottagePlan& plan, const CottageShape& c,
                const CottageWalls& walls, const RoofGeometry& roof)
{
    MeshDef& mesh = world.addMesh(c.name, c.pivot(), c.wallMaterial);
    Atlas& atlas = world.beginAtlas(s, mesh);
    for (const WallSide* w : walls.all()) {
        wallFace(atlas, *w, c.ground, c.eaves, c.ridge, c.cell);
        for (const Opening& o : w->openings) {
            reveals(atlas, *w, o, c.thickness);
            frame(atlas, *w, o, 7.0, 3.0);
        }
    }
    const int post[6] = {kPatternTrim, kPatternTrim, kPatternTrim, kPatternTrim, kPatternTrim, -1};
    const double r = 6.0;
    for (const Vec2 p : {Vec2(c.x1, c.y0), Vec2(c.x1, c.y1), Vec2(c.x0, c.y0), Vec2(c.x0, c.y1)})
        atlasBox(atlas, Frame(), {p.x - r, p.y - r, c.ground}, {p.x + r, p.y + r, c.eaves - 4.0}, post);
    chimneys(atlas, plan, roof);
    world.packAtlas(s, mesh);
    world.addBound(mesh, 4.0);
}

// The roof's two slopes, and the icicles under the front eaves.
void buildRoof(World& world, const Statement& s, const CottageShape& c, const RoofGeometry& roof)
{
    MeshDef& mesh = world.addMesh("tejado", c.pivot(), c.roofMaterial);
    Atlas& atlas = world.beginAtlas(s, mesh);
    roofSlope(atlas, roof, +1, c.cell);
    roofSlope(atlas, roof, -1, c.cell * 1.5);
    world.packAtlas(s, mesh);
    world.addBound(mesh, 4.0);

    MeshDef& ice = world.addMesh("carambanos", {c.x1 + c.eavesOverhang, (c.y0 + c.y1) * 0.5, c.eaves}, c.iceMaterial);
    icicles(ice, roof, 41, -1);
}

// Window panes, in the middle of the wall's depth.
void buildPanes(World& world, const CottageShape& c, const CottageWalls& walls)
{
    MeshDef& panes = world.addMesh("ventanas", c.pivot(), c.paneMaterial);
    for (const WallSide* w : walls.all()) {
        for (const Opening& o : w->openings) {
            if (o.door)
                continue;
            const Vec3 in = -w->outward * (c.thickness * 0.5);
            addQuad(panes, w->point(o.s0, o.z0) + in, w->point(o.s1, o.z0) + in, w->point(o.s1, o.z1) + in,
                    w->point(o.s0, o.z1) + in, {0, 0}, {1, 0}, {1, 1}, {0, 1}, -1, true);
        }
    }
}

// An inner wall seen from inside, its door openings left out, in one chart.
void innerWall(Atlas& atlas, const WallSide& w, int pattern, double bottom, double top)
{
    const int chart = atlas.beginChart(pattern);
    std::vector<double> sCuts, zCuts;
    for (const Opening& o : w.openings)
        sCuts.push_back(o.s0), sCuts.push_back(o.s1), zCuts.push_back(o.z1);
    const std::vector<double> ss = breaks(0.0, w.length, sCuts, 200.0);
    const std::vector<double> zz = breaks(bottom, top, zCuts, 200.0);
    for (size_t j = 0; j + 1 < zz.size(); j++) {
        for (size_t i = 0; i + 1 < ss.size(); i++) {
            const double sm = (ss[i] + ss[i + 1]) * 0.5, zm = (zz[j] + zz[j + 1]) * 0.5;
            bool open = false;
            for (const Opening& o : w.openings)
                open = open || (sm > o.s0 && sm < o.s1 && zm > o.z0 && zm < o.z1);
            if (open)
                continue;
            atlas.quad(chart, w.point(ss[i], zz[j]), w.point(ss[i + 1], zz[j]), w.point(ss[i + 1], zz[j + 1]),
                       w.point(ss[i], zz[j + 1]), {ss[i], zz[j]}, {ss[i + 1], zz[j]}, {ss[i + 1], zz[j + 1]},
                       {ss[i], zz[j + 1]});
        }
    }
}

// The room behind the door: floor, ceiling and the inner faces of the walls.
void buildRoom(World& world, const Statement& s, const CottageShape& c, const CottageWalls& walls)
{
    const double xi0 = c.x0 + c.thickness, xi1 = c.x1 - c.thickness, yi0 = c.y0 + c.thickness,
                 yi1 = c.y1 - c.thickness;
    MeshDef& room = world.addMesh("habitacion", c.pivot(), c.roomMaterial);
    Atlas& atlas = world.beginAtlas(s, room);
    int chart = atlas.beginChart(kPatternFloor);
    atlas.rectangle(chart, {xi0, yi0, c.ground}, {1, 0, 0}, {0, 1, 0}, xi1 - xi0, yi1 - yi0, 120.0, {xi0, yi0});
    chart = atlas.beginChart(kPatternCeiling);
    atlas.rectangle(chart, {xi0, yi1, c.eaves}, {1, 0, 0}, {0, -1, 0}, xi1 - xi0, yi1 - yi0, 200.0, {xi0, 0});
    // Seen from inside: s x up points into the room.
    WallSide innerFront{{xi1, yi1, 0}, {0, -1, 0}, {-1, 0, 0}, yi1 - yi0, false, {}};
    for (const DoorPlan& d : walls.doors) {
        const double a = d.o.s0 + c.y0, b = d.o.s1 + c.y0;      // world y of the opening
        innerFront.openings.push_back({yi1 - b, yi1 - a, d.o.z0, d.o.z1, true});
    }
    const WallSide innerBack{{xi0, yi0, 0}, {0, 1, 0}, {1, 0, 0}, yi1 - yi0, false, {}};
    const WallSide innerSouth{{xi1, yi0, 0}, {-1, 0, 0}, {0, 1, 0}, xi1 - xi0, false, {}};
    const WallSide innerNorth{{xi0, yi1, 0}, {1, 0, 0}, {0, -1, 0}, xi1 - xi0, false, {}};
    innerWall(atlas, innerFront, kPatternRoomWall, c.ground, c.eaves);
    innerWall(atlas, innerBack, kPatternHearth, c.ground, c.eaves);
    innerWall(atlas, innerSouth, kPatternRoomWall, c.ground, c.eaves);
    innerWall(atlas, innerNorth, kPatternRoomWall, c.ground, c.eaves);
    world.packAtlas(s, room);
}

// The wreath and its bow, hung from the door (a chain of parent tags).
void hangWreath(World& world, const std::string& doorName, const Vec3& centre, int wreathMaterial, int bowMaterial)
{
    MeshDef& wreath = world.addMesh("corona [parent:" + doorName + "]", centre, wreathMaterial);
    Frame wf;
    wf.origin = centre;
    wf.x = {0, 1, 0};
    wf.y = {0, 0, 1};
    wf.z = {1, 0, 0};
    addTorus(wreath, wf, 19.0, 6.5, 14, 6);
    Random berries(77);
    for (int k = 0; k < 9; k++) {
        const double a = 2.0 * kPi * k / 9.0 + berries.range(-0.2, 0.2);
        const Vec3 p = centre + Vec3(5.5, std::cos(a) * 19.0, std::sin(a) * 19.0);
        addSphere(wreath, Frame::at(p).scaled(2.6, 2.6, 2.6), 5, 3, {}, -1);
    }
    MeshDef& bow = world.addMesh("lazo [parent:corona]", centre + Vec3(6, 0, -17), bowMaterial);
    const Vec3 knot = centre + Vec3(7, 0, -17);
    addSphere(bow, Frame::at(knot).scaled(3.5, 4.0, 3.5), 6, 4);
    for (int k = -1; k <= 1; k += 2) {
        Frame loop;
        loop.origin = knot + Vec3(-0.5, k * 7.5, 2.0);
        loop.x = Vec3(0, k, 0.35).normalized() * 7.0;
        loop.y = Vec3(0, 0, 1) * 4.0;
        loop.z = Vec3(1, 0, 0) * (2.5 * k);     // keeps the frame right-handed
        addSphere(bow, loop, 8, 4);
        addTube(bow, {knot, knot + Vec3(0.5, k * 5.0, -9.0), knot + Vec3(0.8, k * 7.0, -18.0)}, {2.2, 1.8, 1.4}, 4);
    }
}

// A door: hinged on the side at lower y, swinging into the room, with its wreath.
void buildDoor(World& world, const CottageShape& c, const DoorPlan& d)
{
    const Statement& ds = *d.s;
    const double openAngle = ds.number("angle");
    const double seconds = ds.number("seconds");
    const int doorMaterial = world.material(ds, "material", "");
    const int wreathMaterial = world.material(ds, "wreath", "");
    const int bowMaterial = world.material(ds, "bow", "");
    ds.check();
    const double yA = d.o.s0 + c.y0 + 1.0, yB = d.o.s1 + c.y0 - 1.0;
    const double xa = c.x1 - 9.0, xb = c.x1 - 3.0;
    const Vec3 hinge{(xa + xb) * 0.5, yA, c.ground};
    MeshDef& door = world.addMesh(ds.name, hinge, doorMaterial);
    Atlas& atlas = world.beginAtlas(ds, door);
    const int faces[6] = {kPatternBoards, kPatternBoards, kPatternTrim, kPatternTrim, kPatternTrim, kPatternTrim};
    atlasBox(atlas, Frame(), {xa, yA, c.ground + 0.5}, {xb, yB, d.o.z1 - 1.0}, faces);
    world.packAtlas(ds, door, 2);
    // Swing: the engine turns a mesh by the inverse of its key rotation, so an
    // inward swing (counter-clockwise seen from above) is a negative angle.
    const double angle = radians(openAngle);
    const double stepsAt[4] = {0.0, 0.36, 0.68, 1.0};
    const double fraction[4] = {0.0, 0.55, 0.88, 1.0};
    double previous = 0.0;
    for (int k = 0; k < 4; k++) {
        RotationKey key;
        key.time = seconds * stepsAt[k];
        key.axis = {0, 0, 1};
        key.angle = -(angle * fraction[k] - previous);
        previous = angle * fraction[k];
        door.rotationKeys.push_back(key);
    }
    const Vec3 wreathCentre{xb + 3.5, (yA + yB) * 0.5, c.ground + d.o.z1 - d.o.z0 - 60.0};
    hangWreath(world, ds.name, wreathCentre, wreathMaterial, bowMaterial);
}

}  // namespace

void buildCottage(World& world, const CottagePlan& plan)
{
    const Statement& s = *plan.cottage;
    const CottageShape shape = readCottage(world, s);
    CottageWalls walls(shape);
    cutOpenings(walls, plan, shape);
    const RoofGeometry roof = roofOf(shape);
    buildWalls(world, s, plan, shape, walls, roof);
    buildRoof(world, s, shape, roof);
    buildPanes(world, shape, walls);
    buildRoom(world, s, shape, walls);
    for (const DoorPlan& d : walls.doors)
        buildDoor(world, shape, d);
}

}  // namespace scenegen
