/*
 * Bakes direct and sky light into one irradiance map per receiving mesh, tracing shadow rays with
 * Embree. The input is checked first, because the later stages index and divide without checking
 * again. Then the casting meshes become one committed Embree scene, and each receiver gets its
 * texel coverage and face normals. Worker threads take image rows from a shared counter; each has
 * its own TexelLighter, which turns a texel into surface samples and sums the lights over them.
 * The maps are sized before the threads start, and the uncovered texels are filled only after all
 * threads have joined.
 */
#include "tools/lightbake/light_baker.h"

#include "tools/lightbake/bake_math.h"
#include "tools/lightbake/texel_coverage.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

namespace lightbake {

namespace {

// [SECTION] Input checks

std::string format(const char* pattern, const std::string& name, long long a = 0, long long b = 0)
{
    // The pattern must take the name as %s first, then at most two %lld. A message longer than 511
    // characters is cut off, not overrun.
    char text[512];
    std::snprintf(text, sizeof(text), pattern, name.c_str(), a, b);
    return text;
}

// Stops at the first problem and describes it in error. Once a mesh passes, its indices can be
// used on positions, and on normals and underlay where present, without further bounds checks.
bool checkMesh(const BakeMesh& mesh, std::string& error)
{
    const size_t vertexCount = mesh.positions.size();
    if (mesh.indices.size() % 3 != 0) {
        error = format("mesh \"%s\": %lld indices, not a whole number of triangles", mesh.name,
                       static_cast<long long>(mesh.indices.size()));
        return false;
    }
    if (!mesh.normals.empty() && mesh.normals.size() != vertexCount) {
        error = format("mesh \"%s\": %lld normals for %lld positions", mesh.name,
                       static_cast<long long>(mesh.normals.size()), static_cast<long long>(vertexCount));
        return false;
    }
    for (size_t i = 0; i < mesh.indices.size(); i++) {
        if (mesh.indices[i] >= vertexCount) {
            error = format("mesh \"%s\": index %lld points past its %lld positions", mesh.name,
                           static_cast<long long>(mesh.indices[i]), static_cast<long long>(vertexCount));
            return false;
        }
    }
    for (const Float3& p : mesh.positions) {
        if (!finite(p)) {
            error = format("mesh \"%s\": a position is not a finite number", mesh.name);
            return false;
        }
    }
    for (const Float3& n : mesh.normals) {
        if (!finite(n)) {
            error = format("mesh \"%s\": a normal is not a finite number", mesh.name);
            return false;
        }
    }
    if (!mesh.underlay.empty() && mesh.underlay.size() != vertexCount) {
        error = format("mesh \"%s\": %lld underlay colours for %lld positions", mesh.name,
                       static_cast<long long>(mesh.underlay.size()), static_cast<long long>(vertexCount));
        return false;
    }
    for (const Float3& u : mesh.underlay) {
        if (!finite(u)) {
            error = format("mesh \"%s\": an underlay colour is not a finite number", mesh.name);
            return false;
        }
    }
    // Only exactly 0 x 0 means "casts shadows only"; 512 x 0 or a negative side is refused as a
    // mistake. Such a mesh returns here, so its lightmap coordinates are never looked at.
    if (!mesh.receives()) {
        if (mesh.width != 0 || mesh.height != 0) {
            error = format("mesh \"%s\": lightmap size %lld x %lld", mesh.name, mesh.width, mesh.height);
            return false;
        }
        return true;
    }
    if (mesh.width > kMaxLightmapSize || mesh.height > kMaxLightmapSize) {
        error = format("mesh \"%s\": lightmap size %lld x %lld is too large", mesh.name, mesh.width, mesh.height);
        return false;
    }
    if (mesh.uvs.size() != vertexCount) {
        error = format("mesh \"%s\": %lld lightmap coordinates for %lld positions", mesh.name,
                       static_cast<long long>(mesh.uvs.size()), static_cast<long long>(vertexCount));
        return false;
    }
    // Leaves room for rounding in the layout: 1.00005 passes, 1.001 does not. The test below is
    // written as a negated "inside", so that NaN, which fails every comparison, is refused too.
    const float slack = 1e-4f;
    for (const Float2& uv : mesh.uvs) {
        if (!(uv.x >= -slack && uv.x <= 1.0f + slack && uv.y >= -slack && uv.y <= 1.0f + slack)) {
            error = format("mesh \"%s\": lightmap coordinates outside [0, 1]", mesh.name);
            return false;
        }
    }
    return true;
}

bool checkLights(const BakeScene& scene, std::string& error)
{
    for (const DiscLight& light : scene.discLights) {
        // The direction gets normalised later and so must have a length. The angle stays below 1.5
        // radians because discLight takes its tangent, which grows without bound toward a quarter
        // turn (about 1.571).
        if (!finite(light.direction) || length(light.direction) == 0.0f || !finite(light.irradiance) ||
            !std::isfinite(light.angularRadius) || light.angularRadius < 0.0f || light.angularRadius >= 1.5f) {
            error = "a disc light has no direction, a bad angle or a bad irradiance";
            return false;
        }
    }
    for (const PointLight& light : scene.pointLights) {
        // The range must be above zero because pointLight divides by it. A radius of zero is
        // allowed and gives hard shadows; a zero axis is allowed and means light all around.
        if (!finite(light.position) || !finite(light.irradiance) || !finite(light.axis) ||
            !std::isfinite(light.radius) || light.radius < 0.0f || !std::isfinite(light.reference) ||
            !std::isfinite(light.range) || light.range <= 0.0f || !std::isfinite(light.lobeExponent) ||
            !std::isfinite(light.clearance)) {
            error = "a point light has a position, size, range or irradiance that is not a finite number";
            return false;
        }
    }
    // The distance is tested for NaN rather than for being finite, since infinity is its default
    // and means that every occluder counts.
    for (const SkyLight& sky : scene.skies) {
        if (!finite(sky.irradiance) || !finite(sky.up) || length(sky.up) == 0.0f || !std::isfinite(sky.bounce) ||
            std::isnan(sky.distance) || sky.distance <= 0.0f) {
            error = "a sky has no up direction or a bad irradiance, bounce or distance";
            return false;
        }
    }
    return true;
}

// [SECTION] Embree

struct DeviceDeleter {
    void operator()(RTCDeviceTy* device) const { rtcReleaseDevice(device); }
};
struct SceneDeleter {
    void operator()(RTCSceneTy* scene) const { rtcReleaseScene(scene); }
};
using DevicePointer = std::unique_ptr<RTCDeviceTy, DeviceDeleter>;
using ScenePointer = std::unique_ptr<RTCSceneTy, SceneDeleter>;

// Embree reports errors through a callback, possibly from its own threads.
struct DeviceErrors {
    // Guards first, which the callback may write from one thread while the baker reads it from
    // another.
    std::mutex lock;
    std::string first;

    std::string message()
    {
        std::lock_guard<std::mutex> hold(lock);
        return first;
    }
};

// Keeps only the first error, so that follow-up errors do not hide the cause. The user pointer
// must be the DeviceErrors given at registration.
void recordDeviceError(void* user, RTCError code, const char* text)
{
    DeviceErrors& errors = *static_cast<DeviceErrors*>(user);
    std::lock_guard<std::mutex> hold(errors.lock);
    if (errors.first.empty())
        errors.first = text ? text : "error " + std::to_string(static_cast<int>(code));
}

// The occluders: every mesh that casts shadows, one Embree geometry each.
bool buildOccluders(RTCDevice device, RTCScene scene, const BakeScene& input)
{
    for (const BakeMesh& mesh : input.meshes) {
        if (!mesh.castsShadows || mesh.indices.empty())
            continue;
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        if (!geometry)
            return false;
        // Embree allocates these buffers and the geometry owns them, so they are filled here but
        // never freed by hand. The input mesh is copied and not referenced by the tracer.
        float* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), mesh.positions.size()));
        unsigned* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), mesh.indices.size() / 3));
        if (!vertices || !indices) {
            rtcReleaseGeometry(geometry);
            return false;
        }
        for (size_t i = 0; i < mesh.positions.size(); i++) {
            vertices[i * 3 + 0] = mesh.positions[i].x;
            vertices[i * 3 + 1] = mesh.positions[i].y;
            vertices[i * 3 + 2] = mesh.positions[i].z;
        }
        std::copy(mesh.indices.begin(), mesh.indices.end(), indices);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        // The scene took its own reference when the geometry was attached; this drops ours, and
        // the geometry then lives as long as the scene.
        rtcReleaseGeometry(geometry);
    }
    // Rays may be traced only after the commit, which builds the search structure. It returns
    // nothing, so a failure shows up only through the device's error callback, which the caller
    // has to check.
    rtcCommitScene(scene);
    return true;
}

// [SECTION] Lighting one texel

// Where a texel is sampled: a point on a face, its shading normal, and the start
// of its rays (lifted off the face along the face's own normal).
struct SurfaceSample {
    Float3 normal;                      // shading normal, unit
    Float3 faceNormal;                  // geometric normal on the shading normal's side, unit
    Float3 origin;                      // ray origin
    Float3 underlay;                    // the lit pass's share here
};

// Per-mesh data the texel loop reads.
struct MeshFrame {
    const BakeMesh* mesh = nullptr;
    TexelCoverage coverage;
    std::vector<Float3> faceNormals;    // unit, zero for faces of no area
};

// Computes texels one at a time for one thread. light() fills samples_ and stride_, which each
// light's method then reads through sampleFor(); discLight() and pointLight() also refill
// shadowRays_ and have unblockedSum() consume it. As these are members reused from texel to texel,
// two threads must not share a lighter.
class TexelLighter {
public:
    TexelLighter(RTCScene scene, const BakeScene& input, float rayOffset)
        : scene_(scene), input_(input), rayOffset_(rayOffset)
    {
        rtcInitIntersectContext(&context_);
        // A texel's rays scatter in many directions, so Embree is told not to expect neighbouring
        // rays to take the same path. This affects speed, not results.
        context_.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    }

    // Counts rays really traced; samples settled by the probes or by facing away are not in it.
    long long rays() const { return rays_; }

    // The irradiance of texel (x, y) of mesh `meshIndex` and the mean underlay of its
    // samples; false when no face covers it.
    bool light(const MeshFrame& frame, uint32_t meshIndex, uint32_t seed, int x, int y, Float3& result,
               Float3& underlay)
    {
        FacePoint points[TexelCoverage::kMaxPoints];
        const int pointCount = frame.coverage.points(x, y, points);
        samples_.clear();
        for (int i = 0; i < pointCount; i++) {
            SurfaceSample s;
            if (surfaceSample(frame, points[i], s))
                samples_.push_back(s);
        }
        // A texel covered only by faces of no area ends up here. The caller then leaves it
        // uncovered, and it gets its value from its neighbours.
        if (samples_.empty())
            return false;
        Float3 under;
        for (const SurfaceSample& s : samples_)
            under = under + s.underlay;
        underlay = under * (1.0f / static_cast<float>(samples_.size()));
        const uint32_t count = static_cast<uint32_t>(samples_.size());
        // A stride with no common factor with the count visits every surface point once before
        // repeating any. For 16 points, 16 * 0.618 rounds to 10, which shares the factor 2, so the
        // loop moves on to 11.
        stride_ = std::max(1u, static_cast<uint32_t>(std::lround(count * 0.618034)));
        while (std::gcd(stride_, count) != 1)
            stride_++;

        // Hashing x and y one after the other, rather than adding them, keeps texels such as (2,
        // 5) and (5, 2) from sharing a pattern. The light number below runs on across all three
        // kinds of light, so each light has its own pattern; inserting a light changes the noise
        // of those after it.
        const uint32_t texelHash = hashCombine(hashCombine(hashCombine(seed, meshIndex), static_cast<uint32_t>(x)),
                                               static_cast<uint32_t>(y));
        Float3 total;
        uint32_t lightNumber = 0;
        for (const DiscLight& light : input_.discLights)
            total = total + discLight(light, hashCombine(texelHash, lightNumber++));
        for (const PointLight& light : input_.pointLights)
            total = total + pointLight(light, hashCombine(texelHash, lightNumber++));
        for (const SkyLight& sky : input_.skies)
            total = total + skyLight(sky, hashCombine(texelHash, lightNumber++));
        result = total;
        return true;
    }

private:
    // Interpolates the mesh at one coverage point. Returns false for a face of no area, which has
    // no normal to lift the ray along.
    bool surfaceSample(const MeshFrame& frame, const FacePoint& point, SurfaceSample& s) const
    {
        const BakeMesh& mesh = *frame.mesh;
        const Float3& faceNormal = frame.faceNormals[point.triangle];
        if (dot(faceNormal, faceNormal) == 0.0f)
            return false;
        const uint32_t* corner = &mesh.indices[point.triangle * 3];
        const float b0 = 1.0f - point.b1 - point.b2;
        const Float3 position = mesh.positions[corner[0]] * b0 + mesh.positions[corner[1]] * point.b1 +
                                mesh.positions[corner[2]] * point.b2;
        // The face normal stands in when the mesh has no normals, or when the interpolated ones
        // cancel out to zero.
        Float3 normal = faceNormal;
        if (!mesh.normals.empty()) {
            const Float3 n = normalize(mesh.normals[corner[0]] * b0 + mesh.normals[corner[1]] * point.b1 +
                                       mesh.normals[corner[2]] * point.b2);
            if (dot(n, n) > 0.0f)
                normal = n;
        }
        // A face lit from behind (its normals point the other way) is lifted to that side.
        s.faceNormal = dot(faceNormal, normal) < 0.0f ? faceNormal * -1.0f : faceNormal;
        s.normal = normal;
        // Lifted along the face's normal, not the shading normal: a smoothed normal can lean
        // toward the face and would then raise the origin by less than rayOffset_.
        s.origin = position + s.faceNormal * rayOffset_;
        if (!mesh.underlay.empty())
            s.underlay = mesh.underlay[corner[0]] * b0 + mesh.underlay[corner[1]] * point.b1 +
                         mesh.underlay[corner[2]] * point.b2;
        return true;
    }

    // Sample j of a light is taken at one of the texel's surface points: successive
    // samples stride through them by about 0.618 of their number, so that even a
    // few samples spread over the whole texel.
    const SurfaceSample& sampleFor(uint32_t j, uint32_t salt) const
    {
        // The product is taken in 64 bits, since wrapping at 32 would break the even stepping.
        // With 16 points, stride 11 and a salt of 0, the samples go to points 0, 11, 6, 1, 12 and
        // so on.
        return samples_[(salt + static_cast<uint64_t>(j) * stride_) % samples_.size()];
    }

    // Whether anything lies along the ray within distance (nothing when that is 0).
    bool occluded(const Float3& origin, const Float3& direction, float distance)
    {
        // pointLight passes a distance of zero or less when the surface lies within the light's
        // clearance; nothing can block it there.
        if (!(distance > 0.0f))
            return false;
        RTCRay ray;
        ray.org_x = origin.x;
        ray.org_y = origin.y;
        ray.org_z = origin.z;
        // The ray can begin at zero because its origin is already lifted off the face.
        ray.tnear = 0.0f;
        ray.dir_x = direction.x;
        ray.dir_y = direction.y;
        ray.dir_z = direction.z;
        ray.time = 0.0f;
        ray.tfar = distance;
        ray.mask = 0xffffffffU;
        ray.id = 0;
        ray.flags = 0;
        rtcOccluded1(scene_, &context_, &ray);
        rays_++;
        // Embree reports a hit by setting tfar to minus infinity and otherwise leaves it alone.
        return ray.tfar < 0.0f;
    }

    // A shadow ray to be traced: where from, which way, how far, and what it brings
    // when nothing blocks it.
    struct ShadowRay {
        Float3 origin;
        Float3 direction;
        float distance;
        // The cosine, times the strength for a point light. Zero or less means the sample gets no
        // light, and its ray is not traced.
        float weight;
    };

    // The sum of the weights of the rays nothing blocks. The first few rays probe:
    // when they all agree (all blocked or all free) the texel is not in a penumbra
    // and the rest are taken to agree too, without tracing them.
    float unblockedSum()
    {
        // The first four rays speak for the rest, so callers push rays in pattern order, in which
        // any first few are already well spread. With four rays or fewer, nothing is skipped.
        constexpr size_t kProbes = 4;
        const size_t probes = std::min(kProbes, shadowRays_.size());
        float sum = 0.0f;
        int free = 0;
        int blocked = 0;
        for (size_t j = 0; j < probes; j++) {
            const ShadowRay& r = shadowRays_[j];
            if (r.weight <= 0.0f)
                continue;
            if (occluded(r.origin, r.direction, r.distance)) {
                blocked++;
            } else {
                free++;
                sum += r.weight;
            }
        }
        // Probes that face away from the light have no say. If all of them do, nothing has been
        // learned and the remaining rays are traced. With 16 weighted rays and four free probes, 4
        // rays are traced and all 16 weights are summed.
        const bool agreed = free + blocked > 0 && (free == 0 || blocked == 0);
        for (size_t j = probes; j < shadowRays_.size(); j++) {
            const ShadowRay& r = shadowRays_[j];
            if (r.weight <= 0.0f)
                continue;
            if (agreed ? free > 0 : !occluded(r.origin, r.direction, r.distance))
                sum += r.weight;
        }
        return sum;
    }

    Float3 discLight(const DiscLight& light, uint32_t hash)
    {
        const Float3 centre = normalize(light.direction);
        Float3 t1, t2;
        frameAround(centre, t1, t2);
        // The light's disc is placed at distance one, where its radius is the tangent of the
        // angle: 0.5 radians gives about 0.546.
        const float spread = std::tan(light.angularRadius);
        const uint32_t count = static_cast<uint32_t>(std::max(1, light.samples));
        const Float2 offset{unitFloat(hash), unitFloat(hash32(hash))};
        shadowRays_.clear();
        for (uint32_t j = 0; j < count; j++) {
            const Float2 disc = squareToDisc(patternPoint(j, offset));
            const Float3 direction = normalize(centre + t1 * (disc.x * spread) + t2 * (disc.y * spread));
            const SurfaceSample& s = sampleFor(j, hash);
            float cosine = dot(s.normal, direction);
            // A smoothed normal can face the light while the flat face itself is turned away.
            // Without this test such a ray would start on the lit side and pass through its own
            // face.
            if (dot(s.faceNormal, direction) <= 0.0f)
                cosine = 0.0f;
            shadowRays_.push_back({s.origin, direction, INFINITY, cosine});
        }
        // Divides by all samples, not just the lit ones, so a texel half in shadow comes out about
        // half as bright.
        return light.irradiance * (unblockedSum() / static_cast<float>(count));
    }

    Float3 pointLight(const PointLight& light, uint32_t hash)
    {
        const uint32_t count = static_cast<uint32_t>(std::max(1, light.samples));
        const Float3 axis = normalize(light.axis);
        const bool lobe = dot(axis, axis) > 0.0f && light.lobeExponent > 0.0f;
        const Float2 offset{unitFloat(hash), unitFloat(hash32(hash))};
        const float reference2 = light.reference * light.reference;
        shadowRays_.clear();
        for (uint32_t j = 0; j < count; j++) {
            const SurfaceSample& s = sampleFor(j, hash);
            const Float3 toCentre = light.position - s.origin;
            const float distance = length(toCentre);
            // Skipped samples still count in the division at the end, so they darken the texel as
            // they should. The zero test protects the division that follows.
            if (distance >= light.range || distance <= 0.0f)
                continue;
            const Float3 towardLight = toCentre * (1.0f / distance);
            // Strength at this distance and angle: inverse square, windowed to the range.
            const float x = distance / light.range;
            const float window = (1.0f - x * x * x * x) * (1.0f - x * x * x * x);
            // With reference 150, range 420 and distance 300, the inverse square gives 0.25 and
            // the window about 0.547, together about 0.137. Inside the radius the square stops
            // growing, which also keeps the divisor away from zero near the centre.
            float strength = reference2 / std::max(distance * distance, light.radius * light.radius) * window;
            // towardLight runs from surface to lamp and the axis from the lamp outward, hence the
            // minus sign. At 60 degrees off the axis an exponent of 2 leaves 0.25; behind the lamp
            // nothing is left.
            if (lobe)
                strength *= std::pow(std::max(0.0f, -dot(towardLight, axis)), light.lobeExponent);
            if (strength <= 0.0f)
                continue;
            // A point on the glow's disc as seen from the surface.
            Float3 t1, t2;
            frameAround(towardLight, t1, t2);
            const Float2 disc = squareToDisc(patternPoint(j, offset));
            const Float3 target = light.position + t1 * (disc.x * light.radius) + t2 * (disc.y * light.radius);
            const Float3 toTarget = target - s.origin;
            const float targetDistance = length(toTarget);
            if (targetDistance <= 0.0f)
                continue;
            const Float3 direction = toTarget * (1.0f / targetDistance);
            const float cosine = dot(s.normal, direction);
            // Rays that bring nothing are not even pushed here, so the probes are the first four
            // that could receive light.
            if (cosine <= 0.0f || dot(s.faceNormal, direction) <= 0.0f)
                continue;
            // The ray stops short of the light's own housing.
            const float reach = targetDistance - std::max(light.clearance, 0.0f);
            // The strength was taken at the distance to the centre, while the cosine and the ray
            // belong to the chosen point on the disc.
            shadowRays_.push_back({s.origin, direction, reach, cosine * strength});
        }
        return light.irradiance * (unblockedSum() / static_cast<float>(count));
    }

    Float3 skyLight(const SkyLight& sky, uint32_t hash)
    {
        const Float3 up = normalize(sky.up);
        const uint32_t count = static_cast<uint32_t>(std::max(1, sky.samples));
        const Float2 offset{unitFloat(hash), unitFloat(hash32(hash))};
        const float bounce = std::clamp(sky.bounce, 0.0f, 1.0f);
        float sum = 0.0f;
        for (uint32_t j = 0; j < count; j++) {
            const SurfaceSample& s = sampleFor(j, hash);
            // Cosine-weighted directions about the normal: their mean visibility is
            // the share of the open sky's irradiance.
            const Float2 disc = squareToDisc(patternPoint(j, offset));
            // (Lifted a hair so that no direction runs exactly along the surface.)
            const float lift = std::sqrt(std::max(1e-6f, 1.0f - disc.x * disc.x - disc.y * disc.y));
            Float3 t1, t2;
            frameAround(s.normal, t1, t2);
            const Float3 direction = normalize(t1 * disc.x + t2 * disc.y + s.normal * lift);
            // The two cheap tests come first and spare a ray. Unlike unblockedSum(), no probes are
            // used: the directions span a whole hemisphere, so a few that agree say little about
            // the others. With 64 samples, 16 of them blocked, and a bounce of 0.35, the share is
            // (48 + 5.6) / 64 = 0.8375.
            if (dot(s.faceNormal, direction) <= 0.0f || dot(up, direction) <= 0.0f ||
                occluded(s.origin, direction, sky.distance))
                sum += bounce;
            else
                sum += 1.0f;
        }
        return sky.irradiance * (sum / static_cast<float>(count));
    }

    RTCScene scene_;
    // Held by reference, so the scene must outlive the lighter and stay unchanged while it works.
    const BakeScene& input_;
    float rayOffset_;
    RTCIntersectContext context_;
    std::vector<SurfaceSample> samples_;
    std::vector<ShadowRay> shadowRays_;
    uint32_t stride_ = 1;
    long long rays_ = 0;
};

// [SECTION] Scene size

float sceneDiagonal(const BakeScene& scene)
{
    // The bounds start inside out, so the first vertex sets both. With no vertices they stay that
    // way, and the function returns 0.
    Float3 low(INFINITY, INFINITY, INFINITY);
    Float3 high(-INFINITY, -INFINITY, -INFINITY);
    for (const BakeMesh& mesh : scene.meshes) {
        for (const Float3& p : mesh.positions) {
            low = Float3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Float3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
    }
    return high.x >= low.x ? length(high - low) : 0.0f;
}

}  // namespace

// On success maps has one entry per mesh, in the same order, with a 0 x 0 map for meshes that
// receive nothing. On failure maps is empty and error says why. stats may be null and is written
// only on success.
bool bakeLightmaps(const BakeScene& scene, const BakeSettings& settings, std::vector<IrradianceMap>& maps,
                   std::string& error, BakeStats* stats)
{
    const auto started = std::chrono::steady_clock::now();
    maps.clear();
    error.clear();
    for (const BakeMesh& mesh : scene.meshes) {
        if (!checkMesh(mesh, error))
            return false;
    }
    if (!checkLights(scene, error))
        return false;
    const int threadCount = std::clamp(settings.threads, 1, 64);

    // Embree, with as many build threads as we trace with.
    DeviceErrors deviceErrors;
    const std::string config = "threads=" + std::to_string(threadCount) + ",verbose=0";
    // deviceErrors is declared before the device because the device keeps its address for the
    // callback; it must be destroyed last.
    DevicePointer device(rtcNewDevice(config.c_str()));
    if (!device) {
        // Without a device there is no callback yet, so the reason is asked for with a null
        // device.
        error = "Embree cannot start (error " + std::to_string(static_cast<int>(rtcGetDeviceError(nullptr))) + ")";
        return false;
    }
    rtcSetDeviceErrorFunction(device.get(), recordDeviceError, &deviceErrors);
    ScenePointer occluders(rtcNewScene(device.get()));
    if (!occluders) {
        error = "Embree cannot make a scene: " + deviceErrors.message();
        return false;
    }
    // Robust mode keeps rays from slipping between triangles that share an edge, which would show
    // as specks of light in shadows.
    rtcSetSceneFlags(occluders.get(), RTC_SCENE_FLAG_ROBUST);
    rtcSetSceneBuildQuality(occluders.get(), RTC_BUILD_QUALITY_HIGH);
    const bool built = buildOccluders(device.get(), occluders.get(), scene);
    const std::string deviceError = deviceErrors.message();
    if (!built || !deviceError.empty()) {
        error = "Embree cannot build the scene: " + (deviceError.empty() ? std::string("out of memory") : deviceError);
        return false;
    }

    // Coverage of every receiving mesh, and the list of rows to bake.
    std::vector<std::unique_ptr<MeshFrame>> frames(scene.meshes.size());
    std::vector<std::pair<uint32_t, int>> rows;         // (mesh, row)
    maps.resize(scene.meshes.size());
    for (size_t m = 0; m < scene.meshes.size(); m++) {
        const BakeMesh& mesh = scene.meshes[m];
        if (!mesh.receives())
            continue;
        auto frame = std::make_unique<MeshFrame>();
        frame->mesh = &mesh;
        frame->coverage.build(mesh, settings.texelSamples);
        frame->faceNormals.resize(mesh.indices.size() / 3);
        for (size_t t = 0; t < frame->faceNormals.size(); t++) {
            const Float3& p0 = mesh.positions[mesh.indices[t * 3 + 0]];
            const Float3& p1 = mesh.positions[mesh.indices[t * 3 + 1]];
            const Float3& p2 = mesh.positions[mesh.indices[t * 3 + 2]];
            // Counter-clockwise corners make this point to the front. A face of no area stays
            // zero, which surfaceSample() takes as the sign to skip it.
            frame->faceNormals[t] = normalize(cross(p1 - p0, p2 - p0));
        }
        maps[m].resize(mesh.width, mesh.height);
        for (int y = 0; y < mesh.height; y++)
            rows.emplace_back(static_cast<uint32_t>(m), y);
        frames[m] = std::move(frame);
    }

    // Rows go to whichever thread is free; each texel's value depends on nothing
    // but its own samples, so the scheduling leaves no trace in the maps.
    const float diagonal = sceneDiagonal(scene);
    // Too small an offset lets a face shadow itself; too large a one lets light leak in at
    // corners. A scene 5000 units across gets 0.5, and the floor covers a scene of hardly any
    // size.
    const float rayOffset = settings.rayOffset > 0.0f ? settings.rayOffset : std::max(diagonal * 1e-4f, 1e-5f);
    std::atomic<size_t> nextRow{0};
    std::atomic<long long> rayCount{0};
    std::atomic<long long> texelCount{0};
    auto work = [&]() {
        TexelLighter lighter(occluders.get(), scene, rayOffset);
        long long texels = 0;
        // The atomic increment hands each row to exactly one thread. Threads therefore write to
        // separate elements of the maps and need no lock.
        for (size_t r = nextRow++; r < rows.size(); r = nextRow++) {
            const uint32_t m = rows[r].first;
            const int y = rows[r].second;
            const MeshFrame& frame = *frames[m];
            IrradianceMap& map = maps[m];
            for (int x = 0; x < map.width; x++) {
                Float3 value, underlay;
                if (!frame.coverage.covered(x, y) || !lighter.light(frame, m, settings.seed, x, y, value, underlay))
                    continue;
                map.at(x, y) = value;
                map.underlay[static_cast<size_t>(y) * map.width + x] = underlay;
                map.covered[static_cast<size_t>(y) * map.width + x] = 1;
                texels++;
            }
        }
        rayCount += lighter.rays();
        texelCount += texels;
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread does a share of the work as well.
    for (int t = 1; t < threadCount; t++)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();

    for (size_t m = 0; m < scene.meshes.size(); m++) {
        if (!scene.meshes[m].receives())
            continue;
        // One receiver without a single covered texel fails the whole bake, since it would have no
        // light to fill from.
        if (texelCount == 0 || std::find(maps[m].covered.begin(), maps[m].covered.end(), 1) == maps[m].covered.end()) {
            error = format("mesh \"%s\": its lightmap coordinates cover no texel", scene.meshes[m].name);
            maps.clear();
            return false;
        }
        // Reads across rows and around the borders, so it has to wait until every row is finished.
        maps[m].fillUncovered();
    }
    if (stats) {
        stats->texels = texelCount;
        stats->rays = rayCount;
        stats->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    return true;
}

}  // namespace lightbake
