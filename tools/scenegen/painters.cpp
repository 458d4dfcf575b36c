#include "tools/scenegen/painters.h"

#include "tools/scenegen/noise.h"

#include <algorithm>
#include <cmath>

namespace scenegen {

namespace {

Colour colourOf(const Statement& s, const char* property)
{
    const std::vector<double> v = s.numbers(property, 3);
    return display(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]));
}

Colour colourOf(const Statement& s, const char* property, const Colour& fallback)
{
    return s.has(property) ? colourOf(s, property) : fallback;
}

// ---------------------------------------------------------------------------------
// [SECTION] Surface patterns, in world units
// ---------------------------------------------------------------------------------

struct SnowLook {
    Colour base, shade;
    double sparkle = 0.0;
    uint32_t seed = 1;
};

Colour snow(const SnowLook& look, double x, double y, double scale)
{
    const double broad = fbm(x / (220.0 * scale), y / (220.0 * scale), look.seed, 4);
    const double fine = valueNoise(x / 9.0, y / 9.0, look.seed + 3);
    Colour c = mix(look.shade, look.base, clamp(0.25 + broad * 1.1 + (fine - 0.5) * 0.12, 0.0, 1.0));
    // Glints: a few bright grains.
    const double g = hashUnit(floorInt(x / 3.0), floorInt(y / 3.0), 11, look.seed);
    if (g > 1.0 - look.sparkle)
        c = mix(c, Colour(1.2, 1.2, 1.25), 0.65);
    return c;
}

struct WoodLook {
    Colour light, dark, gap;
    double logHeight = 24.0;
    uint32_t seed = 1;
};

// Horizontal logs: each log rounded (darker toward its edges), with grain along it
// and chinking between logs.
Colour logs(const WoodLook& look, double along, double z)
{
    const double row = z / look.logHeight;
    const int index = floorInt(row);
    const double f = row - index;
    const double tone = hashUnit(index, 0, 5, look.seed);
    const double grain = fbm(along / 60.0 + tone * 13.0, f * 3.0 + index * 7.1, look.seed + 2, 4);
    const double streak = valueNoise(along / 4.0, index * 3.0 + f * 14.0, look.seed + 9);
    Colour c = mix(look.dark, look.light, clamp(0.35 + tone * 0.35 + (grain - 0.5) * 0.7 + (streak - 0.5) * 0.18, 0.0, 1.0));
    const double round = std::sin(kPi * clamp((f - 0.06) / 0.88, 0.0, 1.0));
    c = c * (0.55 + 0.45 * std::pow(round, 0.6));
    if (f < 0.06 || f > 0.94)
        c = mix(look.gap, c, 0.25);
    // Knots.
    const Cells knots = cellular(along / 70.0, index * 1.0 + 0.5, look.seed + 4);
    if ((knots.id & 7u) == 0 && knots.nearest < 0.09)
        c = c * 0.45;
    return c;
}

Colour boards(const Colour& paint, const Colour& gap, double width, double along, double z, uint32_t seed)
{
    const double col = along / width;
    const int index = floorInt(col);
    const double f = col - index;
    const double tone = hashUnit(index, 1, 5, seed);
    const double grain = fbm(f * 2.0 + index * 3.3, z / 45.0, seed + 2, 4);
    Colour c = paint * (0.78 + tone * 0.22 + (grain - 0.5) * 0.35);
    if (f < 0.05 || f > 0.95)
        c = gap;
    return c;
}

Colour stones(const Colour& stone, const Colour& mortar, double along, double z, uint32_t seed)
{
    const Cells c = cellular(along / 16.0, z / 11.0, seed);
    const double edge = c.second - c.nearest;
    const double tone = (c.id & 255u) / 255.0;
    const double grit = valueNoise(along / 2.0, z / 2.0, seed + 5);
    Colour s = stone * (0.68 + tone * 0.5 + (grit - 0.5) * 0.2);
    if (edge < 0.1)
        s = mix(mortar, s, edge / 0.1);
    return s;
}

// ---------------------------------------------------------------------------------
// [SECTION] Atlas painters
// ---------------------------------------------------------------------------------

Image paintAtlas(const World& world, const TextureSpec& spec)
{
    const Statement& s = spec.source;
    const std::string style = s.text("style");
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    const AtlasJob* job = nullptr;
    for (const AtlasJob& j : world.atlases)
        if (j.texture == spec.file)
            job = &j;
    if (!job)
        s.fail("no mesh with unique texture coordinates uses \"" + spec.file + "\"");

    SnowLook snowLook;
    snowLook.base = colourOf(s, "snow", display(240, 244, 252));
    snowLook.shade = colourOf(s, "snowshade", display(196, 208, 232));
    snowLook.sparkle = s.number("sparkle", 0.01);
    snowLook.seed = seed;
    Image image(spec.width, spec.height, snowLook.shade);
    std::function<Colour(const SurfaceSample&)> pattern;

    if (style == "ground") {
        const double scale = s.number("scale", 1.0);
        pattern = [=](const SurfaceSample& p) { return snow(snowLook, p.position.x, p.position.y, scale); };
    } else if (style == "cottage") {
        WoodLook wood;
        wood.light = colourOf(s, "logs");
        wood.dark = colourOf(s, "logsdark");
        wood.gap = colourOf(s, "chinking");
        wood.logHeight = s.number("logheight", 24.0);
        wood.seed = seed;
        const double plinth = s.number("plinth");
        const Colour stone = colourOf(s, "stone"), mortar = colourOf(s, "mortar");
        const Colour trim = colourOf(s, "trim"), rafter = colourOf(s, "rafter");
        const double G = world.ground;
        pattern = [=](const SurfaceSample& p) -> Colour {
            switch (p.pattern) {
            case kPatternPlanks:
                if (p.position.z < G + plinth)
                    return stones(stone, mortar, p.st.x, p.position.z, seed + 17);
                return logs(wood, p.st.x, p.position.z - G);
            case kPatternStone:
                return stones(stone, mortar, p.st.x + p.normal.y * 37.0, p.position.z, seed + 23);
            case kPatternTrim:
                return trim * (0.8 + 0.4 * fbm(p.st.x / 30.0, p.st.y / 5.0, seed + 31, 3));
            case kPatternRafter:
                return boards(rafter, rafter * 0.4, 16.0, p.st.y, p.st.x, seed + 41);
            case kPatternSnow:
            default:
                return snow(snowLook, p.position.x + p.position.z * 0.7, p.position.y + p.position.z * 0.3, 0.4);
            }
        };
    } else if (style == "door") {
        const Colour paint = colourOf(s, "paint"), gap = colourOf(s, "gap"), iron = colourOf(s, "iron");
        const Colour trim = colourOf(s, "trim");
        const double G = world.ground;
        pattern = [=](const SurfaceSample& p) -> Colour {
            if (p.pattern != kPatternBoards)
                return trim;
            const double z = p.position.z - G;
            Colour c = boards(paint, gap, 20.0, p.st.x, z, seed);
            // Iron straps and a ring handle.
            if (std::fabs(z - 30.0) < 4.0 || std::fabs(z - 150.0) < 4.0)
                c = iron * (0.8 + 0.3 * valueNoise(p.st.x / 3.0, z, seed + 3));
            const double hy = std::fabs(p.st.x - (p.normal.x > 0 ? 76.0 : 22.0)), hz = std::fabs(z - 90.0);
            const double ring = std::sqrt(hy * hy + hz * hz);
            if (ring > 4.0 && ring < 6.5)
                c = iron * 1.4;
            return c;
        };
    } else if (style == "room") {
        const Colour floor = colourOf(s, "floor"), wall = colourOf(s, "wall"), stone = colourOf(s, "stone");
        const Colour fire = colourOf(s, "fire"), ceiling = colourOf(s, "ceiling");
        const double hearth = s.number("hearth");
        const double G = world.ground;
        pattern = [=](const SurfaceSample& p) -> Colour {
            const double z = p.position.z - G;
            switch (p.pattern) {
            case kPatternFloor:
                return boards(floor, floor * 0.45, 18.0, p.position.y, p.position.x, seed);
            case kPatternCeiling:
                return boards(ceiling, ceiling * 0.5, 40.0, p.position.x, p.position.y, seed + 1);
            case kPatternHearth: {
                const double dx = p.st.x - hearth;
                if (std::fabs(dx) < 70.0 && z < 120.0) {
                    if (std::fabs(dx) < 42.0 && z < 70.0) {
                        // The fire: hot at its foot, dark soot above.
                        const double flame = fbm(dx / 9.0, z / 14.0, seed + 5, 3);
                        const double heat = clamp(1.15 - z / 55.0 + (flame - 0.5) * 0.9 - std::fabs(dx) / 60.0, 0.0, 1.0);
                        return mix(display(20, 12, 10), fire, heat);
                    }
                    return stones(stone, stone * 0.5, p.st.x, z, seed + 9);
                }
                return boards(wall, wall * 0.55, 22.0, p.st.x, z, seed + 2);
            }
            default:
                return boards(wall, wall * 0.55, 22.0, p.st.x, z, seed + 2);
            }
        };
    } else {
        s.fail("atlas style \"" + style + "\" is none of ground, cottage, door, room");
    }
    job->atlas->paint(image, pattern);
    return image;
}

// ---------------------------------------------------------------------------------
// [SECTION] Stand-alone painters
// ---------------------------------------------------------------------------------

Image paintSky(const Statement& s, int w, int h)
{
    const Colour zenith = colourOf(s, "zenith"), horizon = colourOf(s, "horizon"), low = colourOf(s, "low");
    const int stars = s.integer("stars", 900);
    const double below = s.number("below");
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    Image image(w, h);
    for (int y = 0; y < h; y++) {
        // Rows run from the zenith (top) to `below` degrees under the horizon.
        const double elevation = 90.0 - (90.0 + below) * (y + 0.5) / h;
        for (int x = 0; x < w; x++) {
            Colour c;
            if (elevation < 0.0)
                c = mix(horizon, low, clamp(-elevation / 6.0, 0.0, 1.0));
            else
                c = mix(horizon, zenith, std::pow(clamp(elevation / 70.0, 0.0, 1.0), 0.55));
            // A faint band of the galaxy and some haze, tileable along u.
            const double u = static_cast<double>(x) / w;
            const double band = std::exp(-std::pow((elevation - 50.0 - 20.0 * std::sin(u * 2.0 * kPi)) / 12.0, 2.0));
            const double haze = fbm(u * 8.0, elevation / 12.0, seed, 5, 8);
            c += Colour(0.018, 0.022, 0.04) * (band * haze * 1.6);
            image.at(x, y) = c;
        }
    }
    Random random(seed + 1);
    for (int i = 0; i < stars; i++) {
        const double x = random.unit() * w;
        const double y = random.unit() * h;
        const double elevation = 90.0 - (90.0 + below) * y / h;
        if (elevation < 4.0)
            continue;
        const double m = std::pow(random.unit(), 7.0);              // most stars are faint
        const double fade = smoothstep(4.0, 20.0, elevation);
        const double tint = random.unit();
        const Colour colour = tint < 0.2 ? Colour(1.0, 0.85, 0.7) : tint < 0.5 ? Colour(0.8, 0.88, 1.0) : Colour(1, 1, 1);
        image.addSpot(x, y, 0.75 + m * 1.1, colour * ((0.1 + m * 1.6) * fade), true);
    }
    return image;
}

Image paintGlow(const Statement& s, int w, int h)
{
    const Colour colour = colourOf(s, "colour");
    const double power = s.number("falloff", 2.0);
    const double core = s.number("core", 0.0);
    Image image(w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const double dx = (x + 0.5) / w * 2.0 - 1.0, dy = (y + 0.5) / h * 2.0 - 1.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double edge = smoothstep(1.0, 0.82, r);             // zero at the quad's edge
            const double glow = std::pow(clamp(1.0 - r, 0.0, 1.0), power) * edge;
            const double hot = core > 0.0 ? std::exp(-r * r / (core * core)) : 0.0;
            image.at(x, y) = colour * glow + Colour(1, 1, 1) * (hot * 0.8);
        }
    }
    return image;
}

Image paintMoon(const Statement& s, int w, int h)
{
    const Colour colour = colourOf(s, "colour"), maria = colourOf(s, "maria"), glow = colourOf(s, "glow");
    const double disc = s.number("disc");
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    Image image(w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const double dx = (x + 0.5) / w * 2.0 - 1.0, dy = (y + 0.5) / h * 2.0 - 1.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            Colour c = glow * (std::pow(clamp(1.0 - r, 0.0, 1.0), 2.6) * smoothstep(1.0, 0.8, r));
            if (r < disc * 1.02) {
                const double d = r / disc;
                const double mu = std::sqrt(std::max(0.0, 1.0 - d * d));
                const double dark = fbm(dx * 3.2 + 1.7, dy * 3.2 + 0.4, seed, 5);
                const double crater = cellular(dx * 11.0, dy * 11.0, seed + 3).nearest;
                Colour surface = mix(colour, maria, smoothstep(0.48, 0.62, dark) * 0.75);
                surface = surface * (0.82 + 0.18 * smoothstep(0.0, 0.35, crater));
                surface = surface * (0.72 + 0.28 * mu);
                const double a = smoothstep(disc * 1.02, disc * 0.985, r);
                c = mix(c, surface, a);
            }
            image.at(x, y) = c;
        }
    }
    return image;
}

Image paintFlare(const Statement& s, int w, int h)
{
    const Colour colour = colourOf(s, "colour");
    Image image(w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const double dx = (x + 0.5) / w * 2.0 - 1.0, dy = (y + 0.5) / h * 2.0 - 1.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double edge = smoothstep(1.0, 0.7, r);
            const double core = std::exp(-r * r / 0.004);
            const double halo = std::pow(clamp(1.0 - r, 0.0, 1.0), 4.0) * 0.35;
            const double spikes = (std::exp(-std::fabs(dx) * 60.0) + std::exp(-std::fabs(dy) * 60.0)) * std::pow(clamp(1.0 - r, 0.0, 1.0), 2.0) * 0.5;
            image.at(x, y) = colour * ((core + halo + spikes) * edge);
        }
    }
    return image;
}

Image paintBark(const Statement& s, int w, int h)
{
    const Colour light = colourOf(s, "light"), dark = colourOf(s, "dark");
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    Image image(w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double ridges = fbm(u * 16.0, v * 3.0, seed, 4, 16, 3);
            const double fissure = smoothstep(0.38, 0.5, ridges);
            const double grit = valueNoise(u * 64.0, v * 64.0, seed + 1, 64, 64);
            image.at(x, y) = mix(dark, light, fissure * (0.75 + grit * 0.25));
        }
    }
    return image;
}

Image paintNeedles(const Statement& s, int w, int h)
{
    const Colour light = colourOf(s, "light"), dark = colourOf(s, "dark"), snowColour = colourOf(s, "snow");
    const double cover = s.number("cover");
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    Image image(w, h, dark);
    Random random(seed);
    // Needle tufts: short strokes pointing down and out (v runs up the branch).
    const int strokes = w * h / 10;
    for (int i = 0; i < strokes; i++) {
        const double x = random.unit() * w, y = random.unit() * h;
        const double a = kPi * 0.5 + random.range(-0.9, 0.9);
        const double length = random.range(3.0, 7.0) * w / 256.0;
        const Colour c = mix(dark, light, random.unit()) * 0.35;
        for (int k = 0; k < 6; k++) {
            const double t = k / 5.0 * length;
            image.addSpot(x + std::cos(a) * t, y + std::sin(a) * t, 1.1, c, true);
        }
    }
    // Snow lying on the branches, in soft clumps.
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double n = fbm(u * 6.0, v * 6.0, seed + 7, 4, 6, 6);
            const double amount = smoothstep(1.0 - cover - 0.06, 1.0 - cover + 0.06, n);
            const double shade = 0.82 + 0.18 * valueNoise(u * 40.0, v * 40.0, seed + 9, 40, 40);
            image.at(x, y) = mix(image.at(x, y), snowColour * shade, amount);
        }
    }
    return image;
}

Image paintNoiseSnow(const Statement& s, int w, int h)
{
    const Colour light = colourOf(s, "light"), dark = colourOf(s, "dark");
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    Image image(w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double n = fbm(u * 4.0, v * 4.0, seed, 5, 4, 4);
            image.at(x, y) = mix(dark, light, clamp(n * 1.3 - 0.1, 0.0, 1.0));
        }
    }
    return image;
}

Image paintPlanks(const Statement& s, int w, int h)
{
    const Colour light = colourOf(s, "light"), dark = colourOf(s, "dark");
    const uint32_t seed = static_cast<uint32_t>(s.integer("seed", 1));
    Image image(w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double grain = fbm(u * 2.0, v * 24.0, seed, 4, 2, 24);
            const double weather = valueNoise(u * 8.0, v * 8.0, seed + 1, 8, 8);
            image.at(x, y) = mix(dark, light, clamp(grain * 0.8 + weather * 0.4 - 0.1, 0.0, 1.0));
        }
    }
    return image;
}

Image paintWindow(const Statement& s, int w, int h)
{
    const Colour warm = colourOf(s, "warm"), hot = colourOf(s, "hot"), curtain = colourOf(s, "curtain");
    const Colour bars = colourOf(s, "bars");
    Image image(w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;      // v from the top row
            const double dx = u - 0.5, dy = v - 0.62;
            Colour c = mix(hot, warm, clamp(std::sqrt(dx * dx * 1.6 + dy * dy) * 1.7, 0.0, 1.0));
            // Curtains gathered at both sides, with folds.
            const double side = std::min(u, 1.0 - u);
            const double reach = 0.13 + 0.07 * v;
            if (side < reach) {
                const double fold = 0.75 + 0.25 * std::sin(u * 90.0);
                c = mix(curtain * fold, c, smoothstep(reach - 0.02, reach, side) * 0.9);
            }
            // A valance across the top.
            if (v < 0.12 + 0.03 * std::sin(u * 18.0))
                c = curtain * 0.85;
            // Glazing bars: a cross.
            if (std::fabs(u - 0.5) < 0.025 || std::fabs(v - 0.5) < 0.025)
                c = bars;
            image.at(x, y) = c;
        }
    }
    return image;
}

Image paintPalette(const Statement& s, int w, int h)
{
    // Sixteen swatches, 4 x 4, row by row from the top: "swatches" lists r g b triples.
    const std::vector<double> v = s.numbers("swatches");
    if (v.size() % 3 != 0 || v.size() / 3 > 16)
        s.fail("\"swatches\" wants up to 16 colours of 3 numbers each");
    Image image(w, h, Colour(0.5, 0.5, 0.5));
    for (size_t k = 0; k * 3 < v.size(); k++) {
        const Colour c = display(static_cast<int>(v[k * 3]), static_cast<int>(v[k * 3 + 1]), static_cast<int>(v[k * 3 + 2]));
        const int cx = static_cast<int>(k % 4), cy = static_cast<int>(k / 4);
        for (int y = cy * h / 4; y < (cy + 1) * h / 4; y++)
            for (int x = cx * w / 4; x < (cx + 1) * w / 4; x++)
                image.at(x, y) = c;
    }
    return image;
}

}  // namespace

Image paintTexture(const World& world, const TextureSpec& spec)
{
    const Statement& s = spec.source;
    const std::string painter = s.text("painter");
    const int w = spec.width, h = spec.height;
    Image image;
    if (painter == "atlas")
        image = paintAtlas(world, spec);
    else if (painter == "sky")
        image = paintSky(s, w, h);
    else if (painter == "glow")
        image = paintGlow(s, w, h);
    else if (painter == "moon")
        image = paintMoon(s, w, h);
    else if (painter == "flare")
        image = paintFlare(s, w, h);
    else if (painter == "bark")
        image = paintBark(s, w, h);
    else if (painter == "needles")
        image = paintNeedles(s, w, h);
    else if (painter == "snow")
        image = paintNoiseSnow(s, w, h);
    else if (painter == "planks")
        image = paintPlanks(s, w, h);
    else if (painter == "window")
        image = paintWindow(s, w, h);
    else if (painter == "palette")
        image = paintPalette(s, w, h);
    else
        s.fail("painter \"" + painter + "\" is unknown");
    s.check();
    return image;
}

}  // namespace scenegen
