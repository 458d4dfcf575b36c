/*
 * Writes the export text from top to bottom into one growing string. writeAse() emits the scene
 * settings and the material list, then hands each mesh, camera and light to its own function,
 * which opens and closes its own block. Meshes and cameras share writeAnimation() for their keys.
 * Objects are numbered by their position in the model's vectors, so the order of those vectors
 * matters to the references in the text.
 */
#include "tools/scenegen/ase_writer.h"

#include <cmath>
#include <cstdio>

namespace scenegen {

// Prints with exactly the given decimals, then trims: 12.5000 becomes 12.5 and 3.0000 becomes 3.
std::string formatNumber(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Zeros are trimmed only behind a decimal point; otherwise 100 printed with no decimals would
    // shrink to 1.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // A tiny negative such as -0.00001 prints as -0.0000 at four decimals and trims to -0. Turning
    // it into 0 keeps the sign of rounding noise out of the text.
    if (s == "-0")
        s = "0";
    return s;
}

namespace {

// Collects the text in out. The static helpers only format values, so a caller builds a whole line
// first and then adds it with line().
class Writer {
public:
    std::string out;

    // depth is the number of leading tabs. Braces are not tracked, so a caller must write its own
    // closing line at the depth where it opened the block.
    void line(int depth, const std::string& text)
    {
        out.append(static_cast<size_t>(depth), '\t');
        out += text;
        out += '\n';
    }
    static std::string n(double v, int decimals = 4) { return formatNumber(v, decimals); }
    static std::string v3(const Vec3& v, int decimals) { return n(v.x, decimals) + " " + n(v.y, decimals) + " " + n(v.z, decimals); }
    static std::string c3(const Colour& c) { return n(c.r) + " " + n(c.g) + " " + n(c.b); }
    static std::string q(const std::string& s) { return "\"" + s + "\""; }
};

// Writes the body of a material block; the caller writes the surrounding braces. It calls itself
// one level deeper for submaterials, so those can carry bitmaps and submaterials of their own.
void writeMaterial(Writer& w, int depth, const MaterialDef& m)
{
    w.line(depth, "*MATERIAL_NAME " + Writer::q(m.name));
    // The class follows from the submaterials alone: with none it is a standard material, with one
    // or more a compound one.
    w.line(depth, "*MATERIAL_CLASS \"" + std::string(m.submaterials.empty() ? "Standard" : "Multi/Sub-Object") + "\"");
    w.line(depth, "*MATERIAL_AMBIENT " + Writer::c3(m.ambient));
    w.line(depth, "*MATERIAL_DIFFUSE " + Writer::c3(m.diffuse));
    w.line(depth, "*MATERIAL_SPECULAR " + Writer::c3(m.specular));
    w.line(depth, "*MATERIAL_SHINE " + Writer::n(m.shine));
    w.line(depth, "*MATERIAL_TRANSPARENCY " + Writer::n(m.transparency));
    w.line(depth, "*MATERIAL_SELFILLUM " + Writer::n(m.selfIllum));
    // Without a bitmap the whole map block is left out rather than written with an empty name.
    if (!m.bitmap.empty()) {
        w.line(depth, "*MAP_DIFFUSE {");
        w.line(depth + 1, "*MAP_CLASS \"Bitmap\"");
        w.line(depth + 1, "*BITMAP " + Writer::q(m.bitmap));
        w.line(depth, "}");
    }
    if (!m.submaterials.empty()) {
        w.line(depth, "*NUMSUBMTLS " + std::to_string(m.submaterials.size()));
        for (size_t i = 0; i < m.submaterials.size(); i++) {
            w.line(depth, "*SUBMATERIAL " + std::to_string(i) + " {");
            writeMaterial(w, depth + 1, m.submaterials[i]);
            w.line(depth, "}");
        }
    }
}

// Rounds to the nearest tick instead of cutting off: 0.29 s at 100 ticks per second computes as
// 28.999..., which must become 29.
long ticks(double seconds, int ticksPerSecond) { return std::lround(seconds * ticksPerSecond); }

// Writes a block at depth 1, so it belongs inside an object that is still open. With no keys at
// all it writes nothing, and a track without keys is left out on its own.
void writeAnimation(Writer& w, const std::string& name, const std::vector<PositionKey>& positions,
                    const std::vector<RotationKey>& rotations, int ticksPerSecond)
{
    if (positions.empty() && rotations.empty())
        return;
    w.line(1, "*TM_ANIMATION {");
    w.line(2, "*NODE_NAME " + Writer::q(name));
    if (!positions.empty()) {
        w.line(2, "*CONTROL_POS_BEZIER {");
        for (const PositionKey& k : positions) {
            // Tangents are written per tick, as the modeller stores them.
            const Vec3 in = k.inTangent / ticksPerSecond, outTangent = k.outTangent / ticksPerSecond;
            // Per-tick tangents are small, hence seven decimals: 3 units per second at 4800 ticks
            // is 0.000625, which four decimals would cut to 0.0006.
            w.line(3, "*CONTROL_BEZIER_POS_KEY " + std::to_string(ticks(k.time, ticksPerSecond)) + " " +
                          Writer::v3(k.value, 3) + " " + Writer::v3(in, 7) + " " + Writer::v3(outTangent, 7) + " 0");
        }
        w.line(2, "}");
    }
    if (!rotations.empty()) {
        w.line(2, "*CONTROL_ROT_TCB {");
        for (const RotationKey& k : rotations) {
            // Axis and angle get six decimals, the three curve parameters the usual four.
            w.line(3, "*CONTROL_TCB_ROT_KEY " + std::to_string(ticks(k.time, ticksPerSecond)) + " " + Writer::v3(k.axis, 6) +
                          " " + Writer::n(k.angle, 6) + " " + Writer::n(k.tension) + " " + Writer::n(k.continuity) + " " +
                          Writer::n(k.bias) + " 0 0");
        }
        w.line(2, "}");
    }
    w.line(1, "}");
}

void writeMesh(Writer& w, const MeshDef& m, int ticksPerSecond)
{
    w.line(0, "*GEOMOBJECT {");
    w.line(1, "*NODE_NAME " + Writer::q(m.name));
    w.line(1, "*NODE_TM {");
    w.line(2, "*NODE_NAME " + Writer::q(m.name));
    // The pivot goes only into this node block; the vertices below are written just as positions
    // holds them, without subtracting it.
    w.line(2, "*TM_POS " + Writer::v3(m.pivot, 3));
    w.line(2, "*TM_ROTAXIS 0 0 1");     // no rotation, about a unit axis as the modeller writes it
    w.line(2, "*TM_ROTANGLE 0");
    w.line(1, "}");
    w.line(1, "*MESH {");
    w.line(2, "*TIMEVALUE 0");
    // Both totals come ahead of the lists and are taken from the same vectors, so they agree with
    // the entries that follow.
    w.line(2, "*MESH_NUMVERTEX " + std::to_string(m.positions.size()));
    w.line(2, "*MESH_NUMFACES " + std::to_string(m.triangles.size()));
    w.line(2, "*MESH_VERTEX_LIST {");
    // Two decimals: 1.234 is written as 1.23, so vertices closer than that can coincide in the
    // text.
    for (size_t i = 0; i < m.positions.size(); i++)
        w.line(3, "*MESH_VERTEX " + std::to_string(i) + " " + Writer::v3(m.positions[i], 2));
    w.line(2, "}");
    w.line(2, "*MESH_FACE_LIST {");
    for (size_t i = 0; i < m.triangles.size(); i++) {
        const Triangle& t = m.triangles[i];
        std::string s = "*MESH_FACE " + std::to_string(i) + ": A: " + std::to_string(t.v[0]) + " B: " +
                        std::to_string(t.v[1]) + " C: " + std::to_string(t.v[2]);
        // A negative id means the face has none, and the tag is dropped.
        if (t.materialId >= 0)
            s += " *MESH_MTLID " + std::to_string(t.materialId);
        w.line(3, s);
    }
    w.line(2, "}");
    // The texture lists come as a pair or not at all. Texture faces are written from the same
    // triangles in the same order, so entry i here belongs to face i above.
    if (m.textured()) {
        w.line(2, "*MESH_NUMTVERTEX " + std::to_string(m.uvs.size()));
        w.line(2, "*MESH_TVERTLIST {");
        for (size_t i = 0; i < m.uvs.size(); i++)
            w.line(3, "*MESH_TVERT " + std::to_string(i) + " " + Writer::n(m.uvs[i].x, 4) + " " + Writer::n(m.uvs[i].y, 4) + " 0");
        w.line(2, "}");
        w.line(2, "*MESH_NUMTVFACES " + std::to_string(m.triangles.size()));
        w.line(2, "*MESH_TFACELIST {");
        for (size_t i = 0; i < m.triangles.size(); i++) {
            const Triangle& t = m.triangles[i];
            w.line(3, "*MESH_TFACE " + std::to_string(i) + " " + std::to_string(t.t[0]) + " " + std::to_string(t.t[1]) +
                          " " + std::to_string(t.t[2]));
        }
        w.line(2, "}");
    }
    w.line(1, "}");
    // Goes after the mesh block but before the object's closing brace.
    writeAnimation(w, m.name, m.positionKeys, m.rotationKeys, ticksPerSecond);
    // The number is the index that writeAse() gave the material in its list; a negative one means
    // no reference.
    if (m.material >= 0)
        w.line(1, "*MATERIAL_REF " + std::to_string(m.material));
    w.line(0, "}");
}

// Unlike a mesh, a camera writes its real rotation into the node block, as an axis and an angle.
void writeCamera(Writer& w, const CameraDef& c, int ticksPerSecond)
{
    Vec3 axis;
    double angle = 0.0;
    c.rotation.toAxisAngle(axis, angle);
    w.line(0, "*CAMERAOBJECT {");
    w.line(1, "*NODE_NAME " + Writer::q(c.name));
    w.line(1, "*CAMERA_TYPE Free");
    w.line(1, "*NODE_TM {");
    w.line(2, "*NODE_NAME " + Writer::q(c.name));
    w.line(2, "*TM_POS " + Writer::v3(c.eye, 3));
    w.line(2, "*TM_ROTAXIS " + Writer::v3(axis, 6));
    w.line(2, "*TM_ROTANGLE " + Writer::n(angle, 6));
    w.line(1, "}");
    w.line(1, "*CAMERA_SETTINGS {");
    w.line(2, "*TIMEVALUE 0");
    w.line(2, "*CAMERA_NEAR " + Writer::n(c.nearClip));
    w.line(2, "*CAMERA_FAR " + Writer::n(c.farClip));
    // Written in radians with six decimals: 90 degrees becomes 1.570796.
    w.line(2, "*CAMERA_FOV " + Writer::n(radians(c.fieldOfView), 6));
    w.line(1, "}");
    writeAnimation(w, c.name, c.positionKeys, c.rotationKeys, ticksPerSecond);
    w.line(0, "}");
}

// A light gets a position but no rotation and no animation, so it needs no tick rate.
void writeLight(Writer& w, const LightDef& l)
{
    w.line(0, "*LIGHTOBJECT {");
    w.line(1, "*NODE_NAME " + Writer::q(l.name));
    w.line(1, "*LIGHT_TYPE Omni");
    w.line(1, "*NODE_TM {");
    w.line(2, "*NODE_NAME " + Writer::q(l.name));
    w.line(2, "*TM_POS " + Writer::v3(l.position, 3));
    w.line(1, "}");
    w.line(1, "*LIGHT_SETTINGS {");
    w.line(2, "*TIMEVALUE 0");
    w.line(2, "*LIGHT_COLOR " + Writer::c3(l.colour));
    w.line(2, "*LIGHT_INTENS " + Writer::n(l.intensity));
    w.line(1, "}");
    w.line(0, "}");
}

}  // namespace

// Blocks are appended in a fixed order, and nothing but the model and the comment enters the text.
std::string writeAse(const SceneModel& model, const std::string& comment)
{
    Writer w;
    w.line(0, "*3DSMAX_ASCIIEXPORT\t200");
    w.line(0, "*COMMENT " + Writer::q(comment));
    w.line(0, "*SCENE {");
    w.line(1, "*SCENE_FIRSTFRAME 0");
    w.line(1, "*SCENE_LASTFRAME " + std::to_string(model.lastFrame));
    w.line(1, "*SCENE_FRAMESPEED " + std::to_string(model.framesPerSecond));
    w.line(1, "*SCENE_TICKSPERFRAME " + std::to_string(model.ticksPerFrame));
    w.line(1, "*SCENE_BACKGROUND_STATIC " + Writer::c3(model.background));
    w.line(1, "*SCENE_AMBIENT_STATIC " + Writer::c3(model.ambient));
    w.line(0, "}");
    w.line(0, "*MATERIAL_LIST {");
    w.line(1, "*MATERIAL_COUNT " + std::to_string(model.materials.size()));
    for (size_t i = 0; i < model.materials.size(); i++) {
        w.line(1, "*MATERIAL " + std::to_string(i) + " {");
        writeMaterial(w, 2, model.materials[i]);
        w.line(1, "}");
    }
    w.line(0, "}");
    // One tick rate for all objects, so that key times in different tracks stay comparable.
    const int tps = model.ticksPerSecond();
    for (const MeshDef& m : model.meshes)
        writeMesh(w, m, tps);
    for (const CameraDef& c : model.cameras)
        writeCamera(w, c, tps);
    for (const LightDef& l : model.lights)
        writeLight(w, l);
    return w.out;
}

}  // namespace scenegen
