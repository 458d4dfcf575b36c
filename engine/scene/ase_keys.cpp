/*
 * Turns number tokens into values as the C library would, and finds the table row that tells how a
 * key path is to be taken. The table is built once, on the first lookup, and not changed
 * afterwards, so threads can share its rows and keep pointers to them. Building adds the literal
 * paths and the material paths, made in pairs, then gives each row its float mask by id. Lookups
 * by path and length try a four-entry cache of the calling thread first and hash the path only on
 * a miss. The number readings keep no state.
 */
#include "engine/scene/ase_keys.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace ase {

// [SECTION] Token values

float toFloat(const char* s)
{
    float value;
    const char* end;
    // The fast path counts only if the number fills the whole token: "1.5" returns here, while
    // "1.5e3" stops at the "e" and is read again below.
    if (readPlainDecimal(s, &value, &end) && *end == '\0')
        return value;
    // from_chars skips no white space, which atof does, so it is skipped here.
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        s++;
    // from_chars also refuses a leading "+", so parsing starts after it; s keeps the sign for
    // strtod.
    const char* p = s + (*s == '+' ? 1 : 0);
    double parsed = 0.0;
    const char* last = p + std::strlen(p);
    const std::from_chars_result r = std::from_chars(p, last, parsed);
    // Where from_chars and strtod disagree, strtod decides: no number or one out of range (parsed
    // is then not set), hexadecimal ("0x1F" would stop at the "x" with 0), and a double sign
    // ("+-5" would give -5 once the plus is skipped, where atof gives 0).
    if (r.ec != std::errc() || (r.ptr < last && (*r.ptr == 'x' || *r.ptr == 'X')) || (p != s && *p == '-'))
        return static_cast<float>(std::strtod(s, nullptr));
    // Parsed as a double and then narrowed, like the fast path, so both round in the same two
    // steps.
    return static_cast<float>(parsed);
}

int toInt(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        s++;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    long long value = 0;
    while (*s >= '0' && *s <= '9') {
        value = value * 10 + (*s++ - '0');
        // Clamping at 2147483648 after each digit keeps the next multiplication far inside long
        // long, however many digits follow, and still leaves room for INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    // The limit is one further on this side: "-3000000000" gives -2147483648, "3000000000" gives
    // 2147483647. Without digits the value is 0.
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// [SECTION] The key table

namespace {

// The tokens a row reads as floats, as a bit set.
unsigned floatTokens(KeyId id)
{
    // Bit k stands for token k, counted from 0, so 0xe is tokens 1 to 3: the first token of such a
    // line is an entry number or a time, not a float. No mask reaches past the tokens its row
    // needs.
    constexpr unsigned kFirst = 0x1, kFirstThree = 0x7, kSecondToFourth = 0xe, kSecondToFifth = 0x1e,
                       kSecondToTenth = 0x3fe;
    // A new key with float tokens needs a case here; without one its mask is 0 and names no token
    // to check.
    switch (id) {
    case kSceneAmbient:
    case kSceneBackground:
    case kMaterialAmbient:
    case kMaterialDiffuse:
    case kMaterialSpecular:
    case kGeomPos:
    case kGeomRotAxis:
    case kWireframeColor:
    case kCameraPos:
    case kCameraRotAxis:
    case kLightPos:
    case kLightRotAxis:
    case kLightColour:
        return kFirstThree;
    case kMaterialShine:
    case kMaterialTransparency:
    case kMaterialSelfIllum:
    case kGeomRotAngle:
    case kCameraRotAngle:
    case kCameraFar:
    case kCameraFov:
    case kLightRotAngle:
    case kLightHotspot:
    case kLightIntensity:
        return kFirst;
    case kVertex:
    case kTVert:
    case kFaceNormal:
    case kVertexNormal:
    case kGeomPosSample:
    case kCameraPosSample:
        return kSecondToFourth;
    case kGeomRotSample:
    case kCameraRotSample:
        return kSecondToFifth;
    case kGeomPosKey:
    case kGeomRotKey:
    case kCameraPosKey:
    case kCameraRotKey:
    case kLightPosKey:
    case kLightRotKey:
        return kSecondToTenth;
    default:
        // Counts, indices and names; the near plane, which falls back to the viewport's;
        // the map placement keys, whose handler leaves the default for such a value.
        return 0;
    }
}

// The map's keys are views, so the characters behind them must live as long as the table: literals
// do, and built paths are kept in a static array.
const std::unordered_map<std::string_view, KeyRow>& keyTable()
{
    static const std::unordered_map<std::string_view, KeyRow> table = [] {
        std::unordered_map<std::string_view, KeyRow> t;
        // The values are id, needed tokens, fails and submaterial; floats stays 0 until the loop
        // at the end.
        t["*SCENE*SCENE_AMBIENT_STATIC"] = {kSceneAmbient, 3, false, false};
        t["*SCENE*SCENE_BACKGROUND_STATIC"] = {kSceneBackground, 3, false, false};
        t["*SCENE*SCENE_FIRSTFRAME"] = {kSceneFirstFrame, 1, false, false};
        t["*SCENE*SCENE_LASTFRAME"] = {kSceneLastFrame, 1, false, false};
        t["*SCENE*SCENE_FRAMESPEED"] = {kSceneFrameSpeed, 1, false, false};
        t["*SCENE*SCENE_TICKSPERFRAME"] = {kSceneTicksPerFrame, 1, false, false};

        t["*MATERIAL_LIST*MATERIAL"] = {kMaterial, 1, true, false};
        t["*MATERIAL_LIST*MATERIAL*SUBMATERIAL"] = {kSubmaterial, 1, true, false};
        struct MaterialRow {
            const char* suffix;
            KeyId id;
            int needs;
        };
        static const MaterialRow rows[] = {
            {"*MATERIAL_NAME", kMaterialName, 1},       {"*MATERIAL_AMBIENT", kMaterialAmbient, 3},
            {"*MATERIAL_DIFFUSE", kMaterialDiffuse, 3}, {"*MATERIAL_SPECULAR", kMaterialSpecular, 3},
            {"*MATERIAL_SHINE", kMaterialShine, 1},     {"*MATERIAL_TRANSPARENCY", kMaterialTransparency, 1},
            {"*MATERIAL_SELFILLUM", kMaterialSelfIllum, 1}, {"*MAP_DIFFUSE*BITMAP", kMaterialBitmap, 1},
            {"*MAP_DIFFUSE*UVW_U_OFFSET", kMapUOffset, 1},  {"*MAP_DIFFUSE*UVW_V_OFFSET", kMapVOffset, 1},
            {"*MAP_DIFFUSE*UVW_U_TILING", kMapUTiling, 1},  {"*MAP_DIFFUSE*UVW_V_TILING", kMapVTiling, 1},
            {"*MAP_DIFFUSE*UVW_ANGLE", kMapAngle, 1},
        };
        // Sized for two paths per row and never grown: moving the strings could move their
        // characters and leave the table's views dangling.
        static std::string paths[2 * (sizeof rows / sizeof rows[0])];
        int k = 0;
        for (const MaterialRow& row : rows) {
            // Each suffix gives two rows with one id: "*MATERIAL_NAME" is listed under the
            // material and again under its submaterial, where only the submaterial flag differs.
            // The string must be final before its view becomes a key.
            paths[k] = std::string("*MATERIAL_LIST*MATERIAL") + row.suffix;
            t[paths[k++]] = {row.id, row.needs, false, false};
            paths[k] = std::string("*MATERIAL_LIST*MATERIAL*SUBMATERIAL") + row.suffix;
            t[paths[k++]] = {row.id, row.needs, false, true};
        }

        // An object's opening key needs no tokens, as its content follows in a block.
        t["*GEOMOBJECT"] = {kGeomObject, 0, false, false};
        t["*GEOMOBJECT*NODE_NAME"] = {kGeomNodeName, 1, false, false};
        t["*GEOMOBJECT*NODE_PARENT"] = {kGeomNodeParent, 1, false, false};
        t["*GEOMOBJECT*NODE_TM*TM_POS"] = {kGeomPos, 3, false, false};
        t["*GEOMOBJECT*NODE_TM*TM_ROTAXIS"] = {kGeomRotAxis, 3, false, false};
        t["*GEOMOBJECT*NODE_TM*TM_ROTANGLE"] = {kGeomRotAngle, 1, false, false};
        // From here to the vertex normals a short line fails the load.
        t["*GEOMOBJECT*MESH*MESH_NUMVERTEX"] = {kNumVertex, 1, true, false};
        t["*GEOMOBJECT*MESH*MESH_NUMTVERTEX"] = {kNumTVertex, 1, true, false};
        t["*GEOMOBJECT*MESH*MESH_NUMFACES"] = {kNumFaces, 1, true, false};
        t["*GEOMOBJECT*MESH*MESH_VERTEX_LIST*MESH_VERTEX"] = {kVertex, 4, true, false};
        // Seven tokens reach the third corner: "0:", "A:", a, "B:", b, "C:", c.
        t["*GEOMOBJECT*MESH*MESH_FACE_LIST*MESH_FACE"] = {kFace, 7, true, false};
        t["*GEOMOBJECT*MESH*MESH_FACE_LIST*MESH_MTLID"] = {kMtlId, 1, true, false};
        t["*GEOMOBJECT*MESH*MESH_TVERTLIST*MESH_TVERT"] = {kTVert, 4, true, false};
        t["*GEOMOBJECT*MESH*MESH_TFACELIST*MESH_TFACE"] = {kTFace, 4, true, false};
        t["*GEOMOBJECT*MESH*MESH_NORMALS*MESH_FACENORMAL"] = {kFaceNormal, 4, true, false};
        t["*GEOMOBJECT*MESH*MESH_NORMALS*MESH_VERTEXNORMAL"] = {kVertexNormal, 4, true, false};
        t["*GEOMOBJECT*MATERIAL_REF"] = {kMaterialRef, 1, false, false};
        t["*GEOMOBJECT*WIREFRAME_COLOR"] = {kWireframeColor, 3, false, false};
        t["*GEOMOBJECT*TM_ANIMATION*CONTROL_POS_BEZIER*CONTROL_BEZIER_POS_KEY"] = {kGeomPosKey, 10, false, false};
        t["*GEOMOBJECT*TM_ANIMATION*CONTROL_ROT_TCB*CONTROL_TCB_ROT_KEY"] = {kGeomRotKey, 10, false, false};
        t["*GEOMOBJECT*TM_ANIMATION*CONTROL_POS_TRACK*CONTROL_POS_SAMPLE"] = {kGeomPosSample, 4, false, false};
        t["*GEOMOBJECT*TM_ANIMATION*CONTROL_ROT_TRACK*CONTROL_ROT_SAMPLE"] = {kGeomRotSample, 5, false, false};

        // The camera and light rows all have fails false, so a short line there is just ignored.
        t["*CAMERAOBJECT"] = {kCameraObject, 0, false, false};
        t["*CAMERAOBJECT*NODE_NAME"] = {kCameraName, 1, false, false};
        t["*CAMERAOBJECT*NODE_TM*NODE_NAME"] = {kCameraTmName, 1, false, false};
        t["*CAMERAOBJECT*NODE_TM*TM_POS"] = {kCameraPos, 3, false, false};
        t["*CAMERAOBJECT*NODE_TM*TM_ROTAXIS"] = {kCameraRotAxis, 3, false, false};
        t["*CAMERAOBJECT*NODE_TM*TM_ROTANGLE"] = {kCameraRotAngle, 1, false, false};
        t["*CAMERAOBJECT*CAMERA_SETTINGS*CAMERA_NEAR"] = {kCameraNear, 1, false, false};
        t["*CAMERAOBJECT*CAMERA_SETTINGS*CAMERA_FAR"] = {kCameraFar, 1, false, false};
        t["*CAMERAOBJECT*CAMERA_SETTINGS*CAMERA_FOV"] = {kCameraFov, 1, false, false};
        t["*CAMERAOBJECT*TM_ANIMATION*CONTROL_POS_BEZIER*CONTROL_BEZIER_POS_KEY"] = {kCameraPosKey, 10, false, false};
        t["*CAMERAOBJECT*TM_ANIMATION*CONTROL_ROT_TCB*CONTROL_TCB_ROT_KEY"] = {kCameraRotKey, 10, false, false};
        t["*CAMERAOBJECT*TM_ANIMATION*NODE_NAME"] = {kCameraAnimName, 1, false, false};
        t["*CAMERAOBJECT*TM_ANIMATION*CONTROL_POS_TRACK*CONTROL_POS_SAMPLE"] = {kCameraPosSample, 4, false, false};
        t["*CAMERAOBJECT*TM_ANIMATION*CONTROL_ROT_TRACK*CONTROL_ROT_SAMPLE"] = {kCameraRotSample, 5, false, false};

        t["*LIGHTOBJECT"] = {kLightObject, 0, false, false};
        t["*LIGHTOBJECT*NODE_NAME"] = {kLightName, 1, false, false};
        t["*LIGHTOBJECT*LIGHT_TYPE"] = {kLightType, 1, false, false};
        t["*LIGHTOBJECT*NODE_TM*NODE_NAME"] = {kLightTmName, 1, false, false};
        t["*LIGHTOBJECT*NODE_TM*TM_POS"] = {kLightPos, 3, false, false};
        t["*LIGHTOBJECT*NODE_TM*TM_ROTAXIS"] = {kLightRotAxis, 3, false, false};
        t["*LIGHTOBJECT*NODE_TM*TM_ROTANGLE"] = {kLightRotAngle, 1, false, false};
        t["*LIGHTOBJECT*LIGHT_SETTINGS*LIGHT_HOTSPOT"] = {kLightHotspot, 1, false, false};
        t["*LIGHTOBJECT*LIGHT_SETTINGS*LIGHT_COLOR"] = {kLightColour, 3, false, false};
        t["*LIGHTOBJECT*LIGHT_SETTINGS*LIGHT_INTENS"] = {kLightIntensity, 1, false, false};
        t["*LIGHTOBJECT*TM_ANIMATION*CONTROL_POS_BEZIER*CONTROL_BEZIER_POS_KEY"] = {kLightPosKey, 10, false, false};
        t["*LIGHTOBJECT*TM_ANIMATION*CONTROL_ROT_TCB*CONTROL_TCB_ROT_KEY"] = {kLightRotKey, 10, false, false};
        // Set from the id in one place, so both rows of a material key get the same mask.
        for (auto& entry : t)
            entry.second.floats = floatTokens(entry.second.id);
        return t;
    }();
    return table;
}

}  // namespace

const KeyRow* findKeyRow(std::string_view path)
{
    const auto& table = keyTable();
    const auto found = table.find(path);
    // The row's address stays valid because the table is not changed after it is built.
    return found == table.end() ? nullptr : &found->second;
}

// The length must be at least 1, since the last character is compared. Paths without a row are
// cached too, so a run of unlisted keys is hashed once.
const KeyRow* lookupKeyRow(const char* path, size_t length)
{
    struct Recent {
        std::string path;
        const KeyRow* row = nullptr;
    };
    // One cache per thread, so no lock is needed.
    static thread_local Recent recent[4];
    static thread_local unsigned next = 0;
    static thread_local unsigned last = 0;
    // Starts at the slot of the last hit and wraps: with last at 2 the order is 2, 3, 0, 1.
    for (unsigned k = 0; k < 4; k++) {
        const Recent& r = recent[(last + k) % 4];
        // Paths of one run differ in their last characters: compare from the end.
        if (r.path.size() == length && r.path[length - 1] == path[length - 1] &&
            std::memcmp(r.path.data(), path, length) == 0) {
            last = (last + k) % 4;
            return r.row;
        }
    }
    const KeyRow* row = findKeyRow(std::string_view(path, length));
    // Slots are refilled in turn, so the oldest entry goes, even if it was hit recently.
    last = next++ % 4;
    // The path is copied because the caller's buffer may be a local one, as in
    // AseListReader::learn.
    recent[last].path.assign(path, length);
    recent[last].row = row;
    return row;
}

}  // namespace ase
