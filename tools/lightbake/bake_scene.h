// What a light bake reads: static triangle meshes in world space, the lights that
// shine on them, and how finely to sample. Plain data, filled by a content generator
// and handed to bakeLightmaps (light_baker.h).
//
// Every mesh casts shadows unless told not to; a mesh with a lightmap size also
// receives a lightmap, addressed by its per-vertex lightmap coordinates. Those are
// laid out once in [0, 1] (no two faces share texels, and charts keep a gutter of a
// texel or two): u runs to the right along the image's columns, v down its rows
// (v = 0 is the top row, as the image is written).
// Irradiances are linear RGB in arbitrary units; the tone mapping (tone_map.h)
// decides which of them shows as full brightness.
//
// The engine draws a lightmapped mesh with its lit pass (the fixed-function lights)
// and adds the lightmap pass on top. A mesh's underlay tells the baker how much the
// lit pass already gives each vertex (interpolated over the faces as OpenGL does), so
// that the lightmap holds only the rest.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lightbake {

struct Float2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Float3() = default;
    Float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

// A static triangle mesh, world space.
struct BakeMesh {
    std::string name;                   // for messages
    std::vector<Float3> positions;      // world space
    std::vector<Float3> normals;        // one per position: the shading normal (any length)
    std::vector<Float2> uvs;            // one per position: lightmap coordinates, [0, 1]
    std::vector<uint32_t> indices;      // three per triangle, counter-clockwise seen from the front
    std::vector<Float3> underlay;       // empty, or one per position: what the engine's lit pass already
                                        // shows there (0..1, a factor of the texture), which the lightmap
                                        // need not add again
    int width = 0;                      // lightmap texels; 0 x 0: the mesh only casts shadows
    int height = 0;
    bool castsShadows = true;           // false for glowing parts a light sits inside (a lamp's glass)

    bool receives() const { return width > 0 && height > 0; }
};

// A distant disc seen under a small angle (the moon): parallel light with soft
// shadow edges.
struct DiscLight {
    Float3 direction{0.0f, 0.0f, 1.0f}; // toward the light (normalised by the baker)
    float angularRadius = 0.02f;        // radians
    Float3 irradiance{1.0f, 1.0f, 1.0f}; // on an unshadowed surface facing the light
    int samples = 16;                   // shadow rays per texel
};

// A small glowing sphere (a window, a lamp): light that falls off with the square
// of the distance and fades smoothly to nothing at its range.
struct PointLight {
    Float3 position;
    float radius = 1.0f;                // size of the glow: soft shadows; closer than this the light stops growing
    Float3 irradiance{1.0f, 1.0f, 1.0f}; // on a surface facing it at the reference distance
    float reference = 100.0f;           // world units
    float range = 500.0f;               // world units; no light at or beyond this distance
    Float3 axis;                        // the direction it shines toward; zero: all around
    float lobeExponent = 0.0f;          // strength falls as cos^n away from the axis
    float clearance = 0.0f;             // occluders this close to the centre do not block it (its own
                                        // housing: a lantern's glass and frame)
    int samples = 4;                    // shadow rays per texel
};

// The sky over the whole upper hemisphere: ambient light that corners, eaves and the
// feet of walls see less of.
struct SkyLight {
    Float3 irradiance{0.2f, 0.2f, 0.3f}; // on an open surface facing up
    Float3 up{0.0f, 0.0f, 1.0f};
    float bounce = 0.3f;                // what a blocked or downward direction still brings (light off the ground and walls), 0..1
    float distance = std::numeric_limits<float>::infinity(); // occluders farther away than this do not count
    int samples = 48;                   // rays per texel
};

struct BakeScene {
    std::vector<BakeMesh> meshes;
    std::vector<DiscLight> discLights;
    std::vector<PointLight> pointLights;
    std::vector<SkyLight> skies;
};

struct BakeSettings {
    int threads = 2;                    // our tracing threads and Embree's build threads
    uint32_t seed = 1;                  // the same seed gives the same maps
    int texelSamples = 4;               // surface positions per texel along each axis (n x n)
    float rayOffset = 0.0f;             // how far rays start off the surface; 0: from the scene's size
};

}  // namespace lightbake
