// The ASE importer's key table and token values, shared by its key handlers and list
// readers: every key path the importer acts on, with the tokens it needs, and the
// C-library-compatible readings of numbers.
//
// A key with fewer tokens than its row needs is ignored, unless the row says such a
// line breaks the file (the counts and lists of a mesh, a material's start). A float
// token that is not a finite number breaks the file, except the camera's near plane,
// which falls back to the viewport's own, and a map's placement, which keeps its
// default.
#pragma once

#include "engine/math/colour.h"
#include "engine/math/vector3.h"

#include <cstddef>
#include <string_view>

namespace ase {

// Key identities, grouped by table: scene settings, materials, geometry, cameras,
// lights. The dispatch tells the tables apart by these ranges.
enum KeyId {
    kSceneAmbient, kSceneBackground, kSceneFirstFrame, kSceneLastFrame, kSceneFrameSpeed, kSceneTicksPerFrame,
    kMaterial, kMaterialName, kMaterialAmbient, kMaterialDiffuse, kMaterialSpecular, kMaterialShine,
    kMaterialTransparency, kMaterialSelfIllum, kMaterialBitmap, kMapUOffset, kMapVOffset, kMapUTiling,
    kMapVTiling, kMapAngle, kSubmaterial,
    kGeomObject, kGeomNodeName, kGeomNodeParent, kGeomPos, kGeomRotAxis, kGeomRotAngle, kNumVertex, kNumTVertex,
    kNumFaces, kVertex, kFace, kMtlId, kTVert, kTFace, kFaceNormal, kVertexNormal, kMaterialRef, kWireframeColor,
    kGeomPosKey, kGeomRotKey, kGeomPosSample, kGeomRotSample,
    kCameraObject, kCameraName, kCameraTmName, kCameraPos, kCameraRotAxis, kCameraRotAngle, kCameraNear,
    kCameraFar, kCameraFov, kCameraAnimName, kCameraPosSample, kCameraRotSample, kCameraPosKey, kCameraRotKey,
    kLightObject, kLightName, kLightType, kLightTmName, kLightPos, kLightRotAxis, kLightRotAngle, kLightHotspot,
    kLightColour, kLightIntensity, kLightPosKey, kLightRotKey,
};

struct KeyRow {
    KeyId id;
    int needs;              // tokens the key must have
    bool fails;             // fewer tokens fail the load (else the key is ignored)
    bool submaterial;       // a material row acting on the current submaterial
    unsigned floats = 0;    // bit k: token k is read as a float and must be finite
};

// The row of a key path; null for a path no table lists (the key is ignored).
const KeyRow* findKeyRow(std::string_view path);
// The same through a small cache of the paths this thread looked up last: lines of
// one kind come in runs. Safe from any thread.
const KeyRow* lookupKeyRow(const char* path, size_t length);

// Token readings. toFloat is atof narrowed to float (leading white space, a partial
// number, 0 without one); toInt is atoi saturating instead of overflowing.
float toFloat(const char* s);
int toInt(const char* s);
// A plain decimal at the start of s ("-12.3456": a sign, digits, a point, digits; 1
// to 15 digits): its value as toFloat gives it, and *end after it. False otherwise.
// Always inline: the list lines read hundreds of thousands of them.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool readPlainDecimal(const char* s, float* value, const char** end)
{
    // At most 15 digits make an exact integer and 10^k (k <= 15) is exact, so one
    // division gives the correctly rounded double, as strtod does.
    const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; };
    const char* p = s;
    const bool negative = *p == '-';
    p += negative;
    const char* first = p;
    unsigned long long mantissa = 0;     // wraps harmlessly past 19 digits: only <= 15 are used
    unsigned d;
    while ((d = digit(*p)) < 10u) {
        mantissa = mantissa * 10u + d;
        p++;
    }
    int digits = static_cast<int>(p - first);
    int decimals = 0;
    if (*p == '.') {
        const char* fraction = ++p;
        // The modeller writes four decimals: those are read in one go.
        const unsigned d0 = digit(p[0]);
        if (d0 < 10u && digit(p[1]) < 10u && digit(p[2]) < 10u && digit(p[3]) < 10u && digit(p[4]) >= 10u) {
            mantissa = mantissa * 10000u + (d0 * 1000u + digit(p[1]) * 100u + digit(p[2]) * 10u + digit(p[3]));
            p += 4;
        } else {
            while ((d = digit(*p)) < 10u) {
                mantissa = mantissa * 10u + d;
                p++;
            }
        }
        decimals = static_cast<int>(p - fraction);
        digits += decimals;
    }
    if (digits == 0 || digits > 15)
        return false;
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15};
    // Below 2^30 with at most nine decimals, multiplying by the nearest double to
    // 10^-k gives the same float as the division (the double may differ in its last
    // place, never the float: every such case was compared), in a fraction of the time.
    static constexpr double kInversePowers[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};
    const double v = mantissa < (1ull << 30) && decimals <= 9
                         ? static_cast<double>(mantissa) * kInversePowers[decimals]
                         : static_cast<double>(mantissa) / kPowers[decimals];
    *value = static_cast<float>(negative ? -v : v);
    *end = p;
    return true;
}
inline Vector3 vec(const char* const* t, int first) { return Vector3(toFloat(t[first]), toFloat(t[first + 1]), toFloat(t[first + 2])); }
inline Colour colour3(const char* const* t) { return Colour(toFloat(t[0]), toFloat(t[1]), toFloat(t[2]), 1.0f); }

}  // namespace ase
