// figurepath: the snow figures' paths without a window. Loads a scene, puts one
// figure on it per script, runs their clocks with a fixed time step exactly as the
// demo does and prints where each figure is, which way it heads, what it does and
// how far the door stands open, as a table; the commands are listed as they run.
// --plot draws the paths from above over the yard around them. Nothing is drawn with GL:
// the figures compute their motion on the CPU.
//
//     figurepath content/scene/bola7_copito.ase content/data/snowman.script content/data/snowwoman.script
//     figurepath yard.ase --body Body --parts Hat,Nose --every 0.1 --from 20 --to 30 walk.script
//
// A script named snowman.script or snowwoman.script (or given as snowman=FILE,
// snowwoman=FILE) takes the demo's meshes, facing and door; any other script uses
// --body, --parts, --facing and --door. Exit status: 0 done, 1 the scene, a script or
// an output failed, 2 bad usage.
#include "demo/character.h"
#include "demo/character_script.h"
#include "engine/core/object_list.h"
#include "engine/core/time_source.h"
#include "engine/math/scalar.h"
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/render/face.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"
#include "tools/support/tool_command_line.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// [SECTION] The cast

// The demo's two figures: the meshes it names, the way each faces at load.
struct Preset {
    // Compared with the FIGURE= prefix or with a script's file name less its ".script"; it also
    // becomes the figure's label in the output.
    const char* name;
    std::vector<std::string> body;
    std::vector<std::string> parts;
    float facingRadians;        // about +z from +x
};

// The facings are radians, unlike --facing: -0.6532937 is about -37.4 degrees.
const Preset kPresets[] = {
    {"snowman",
     {"pSphere1"},
     {"pCylinder1", "pSphere11_", "pSphere2", "boton1", "boton2", "boton3", "pSphere4", "pSphere5", "pSphere6"},
     -0.6532937f},
    {"snowwoman",
     {"pSphere03"},
     {"pSphere12_", "boton4", "boton5", "boton6", "pSphere110", "pSphere09", "pSphere12", "pSphere11"},
     0.0f},
};
// The default of --door. A scene without this mesh is no error: main() empties the option and the
// run goes on without a door.
const char* const kDemoDoor = "tabla_puer";
constexpr float kDemoGroundZ = -145.0f;

// What the command line asks for, with the values that hold when an option is not given.
// parseOptions() fills it before the scene is loaded. One field changes after that: main() clears
// door when the scene has no such mesh, so from then on an empty name means there is none.
struct Options {
    double step = 0.02;             // seconds per frame
    double every = 0.5;             // seconds between table rows
    double from = 0.0;
    double to = -1.0;               // < 0: the last command + 5 s
    // Height of the plane the figures stand on; findObstacles() also uses it to tell the floor's
    // mesh from things that rise above it.
    float groundZ = kDemoGroundZ;
    // body, parts and facingDegrees serve the figures without a preset; a preset brings its own
    // three.
    std::vector<std::string> body;
    std::vector<std::string> parts;
    float facingDegrees = 0.0f;
    std::string door = kDemoDoor;
    bool events = true;
    bool csv = false;
    // Empty when no picture is wanted, in which case the scene's triangles are not kept either.
    std::string plot;
    int plotWidth = 900;
    bool collisions = true;
    // Compared with the names as effectiveName() leaves them, so without a bracketed tag or blanks
    // at the ends.
    std::vector<std::string> ignore;
};

// One script's figure: what castFigures() gave it, what setUpFigure() found for it in the scene,
// and what the run records. stepFigures() adds to path, the command listener to events,
// checkContacts() to contacts. Figures are held by unique_ptr, so the address the listener
// captures does not depend on the vector that holds them.
struct Figure {
    std::string label;
    std::string script;
    std::vector<std::string> body, parts;
    float facingRadians = 0.0f;
    Character character;
    std::vector<std::string> bodyNames, partNames;     // found in the scene
    std::vector<Vector3> path;                          // the foot, every frame
    // Where the foot was when a command ran, and the command's text without its time. They are
    // recorded with --no-events too, as the plot and the summary need them.
    std::vector<std::pair<Vector3, std::string>> events;
    // The bounds start inside out, so the first point sets both ends on each axis.
    Vector3 minimum{1e30f, 1e30f, 1e30f}, maximum{-1e30f, -1e30f, -1e30f};
    // Stays 0 until measureFigure() has run, and after it for a figure without a body;
    // checkContacts() passes over such a figure.
    float radius = 0.0f;        // plan reach of body and parts from the body's pivot
    float height = 0.0f;        // foot to the top of body and parts
    // With 3 obstacles and 2 figures, slots 0 to 2 are the obstacles and 3 and 4 the figures. A
    // figure's own slot exists but stays false, which keeps the index a plain sum.
    std::vector<bool> touching; // per obstacle, then per other figure
    struct Contact {
        std::string with;
        // Equal while the contact lasts. printSummary() knows a contact still open at the end by
        // that equality, so to must not be moved before the contact ends.
        float from, to;
        Vector3 where;
    };
    std::vector<Contact> contacts;
};

void usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: figurepath [options] SCENE [FIGURE=]SCRIPT...\n"
                 "\n"
                 "Runs each character SCRIPT on a figure of SCENE (an ASE text or a compiled scene),\n"
                 "headless, with a fixed time step, and prints the figures' paths as a table:\n"
                 "figure time, the foot's x, y, z, heading (degrees about z from +x), speed, flags,\n"
                 "hop height, door time; each command is listed as it runs, and so is each contact\n"
                 "of a figure (body and parts) with a mesh of the scene, the door as it swings, or\n"
                 "another figure. What reading a script skips or stops at is named on stderr\n"
                 "with its file and line.\n"
                 "FIGURE is snowman or snowwoman: the demo's meshes, facing and door. A script\n"
                 "file named snowman.script or snowwoman.script is recognised by its name; any\n"
                 "other script takes --body, --parts, --facing and --door.\n"
                 "  --step S        seconds per frame (default 0.02, as --frame-step of the demo)\n"
                 "  --every S       seconds between rows (default 0.5; 0: every frame)\n"
                 "  --from T        first row at figure time T (default 0)\n"
                 "  --to T          run until figure time T (default: last command + 5 s)\n"
                 "  --body A,B      body meshes of a custom figure\n"
                 "  --parts A,B     attached parts of a custom figure\n"
                 "  --facing DEG    facing of a custom figure at load (default 0: +x)\n"
                 "  --door NAME     door mesh (default tabla_puer; \"\" for none)\n"
                 "  --ground Z      floor height (default -145)\n"
                 "  --no-events     leave the commands and contacts out of the table\n"
                 "  --ignore A,B    meshes that are no obstacles (the floor and the figures never are)\n"
                 "  --no-collisions do not look for contacts with the scene or between figures\n"
                 "  --csv           comma-separated values instead of the table\n"
                 "  --plot OUT.png  draw the paths from above over the yard around them (--plot-width N)\n"
                 "  --version       the program's version\n"
                 "  -h, --help      this text\n");
}

// The terminator is handled like a comma, so the last name is stored before the loop ends. Empty
// entries are dropped: "Hat,,Nose" gives two names and "" gives none. Blanks are kept as part of a
// name.
std::vector<std::string> splitNames(const char* text)
{
    std::vector<std::string> names;
    std::string current;
    for (const char* p = text;; p++) {
        if (*p == ',' || *p == '\0') {
            if (!current.empty())
                names.push_back(current);
            current.clear();
            if (*p == '\0')
                break;
        } else {
            current += *p;
        }
    }
    return names;
}

// The whole text has to be a number, so "0.5s" and "" fail. strtod also accepts "nan" and "inf"
// and turns an overflow into an infinity; isfinite refuses all of these.
bool parseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end && end != text && *end == '\0' && std::isfinite(value);
}

// The match is exact, case included. The result points into the static table, so it may be kept;
// nullptr means the name is no demo figure.
const Preset* presetNamed(const std::string& name)
{
    for (const Preset& preset : kPresets)
        if (name == preset.name)
            return &preset;
    return nullptr;
}

std::string baseName(const std::string& path)
{
    // Both kinds of slash separate folders here, whatever the platform. A path without one is its
    // own base name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// [SECTION] Table

std::string flagText(int flags)
{
    // Joined in a fixed order: walking and backward give "walk+back". No flag gives "-", so the
    // column is not left blank in a table split at blanks.
    std::string text;
    if (flags & Character::kWalking)
        text += "walk";
    if (flags & Character::kJumping)
        text += text.empty() ? "jump" : "+jump";
    if (flags & Character::kBackward)
        text += text.empty() ? "back" : "+back";
    return text.empty() ? "-" : text;
}

// The foot: the body's lowest vertex in scene coordinates (the body's own place
// before the figure starts).
Vector3 footOf(const Character& c)
{
    // A figure whose body was not found has no vertex to follow. The character's offset stands in,
    // so its rows and path still get a position.
    if (!c.lowestVertex() || c.bodyMeshes().empty())
        return c.offset();
    // The vertex is in its mesh's own coordinates, and the mesh's translation takes it into the
    // scene. The last body mesh is used, the same one measureFigure() takes as its pivot.
    return Vector3(*c.lowestVertex()) + c.bodyMeshes().back()->translation();
}

// The widths match those of printRow(), so a column changed in one must be changed in the other:
// "#   time" fills the eight characters of %8.3f. CSV names the figure column in any case, while
// the table leaves its heading blank for a single figure.
void printHeader(const Options& o, bool multiple)
{
    if (o.csv) {
        std::printf("time,figure,x,y,z,heading,speed,flags,hop,door,event\n");
        return;
    }
    std::printf("#   time %-10s %9s %9s %8s %8s %6s %-14s %6s %5s  %s\n", multiple ? "figure" : "", "x", "y", "z",
                "heading", "speed", "flags", "hop", "door", "event");
}

// Takes the values from the character as it stands now, so it has to be called after the frame's
// update(). An empty event makes a plain sample row.
void printRow(const Options& o, const Figure& f, const std::string& event)
{
    const Character& c = f.character;
    const Vector3 foot = footOf(c);
    // The walk direction's length is the speed, so no difference between two frames is needed, and
    // the first row has a speed too.
    const float speed = c.walkDirection().length();
    if (o.csv) {
        std::printf("%.3f,%s,%.2f,%.2f,%.2f,%.1f,%.1f,%s,%.2f,%.3f,%s\n", c.time(), f.label.c_str(), foot.x, foot.y,
                    foot.z, c.heading(), speed, flagText(c.flags()).c_str(), c.hopHeight(), c.doorTime(),
                    event.c_str());
        return;
    }
    std::printf("%8.3f %-10s %9.2f %9.2f %8.2f %8.1f %6.1f %-14s %6.2f %5.2f  %s\n", c.time(), f.label.c_str(), foot.x,
                foot.y, foot.z, c.heading(), speed, flagText(c.flags()).c_str(), c.hopHeight(), c.doorTime(),
                event.c_str());
}

// [SECTION] Contacts

std::string effectiveName(const char* stored)
{
    // The tag goes first, as it may leave a blank behind: " Fence [2]" becomes " Fence " and then
    // "Fence". A name that is all tag or blanks ends up empty, which findObstacles() lists as
    // "(unnamed)".
    std::string name(stored);
    const size_t tag = name.find('[');
    if (tag != std::string::npos)
        name.erase(tag);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(0, 1);
    return name;
}

// A scene mesh a figure may run into, as triangles in scene coordinates. The door
// is placed anew every frame as it swings.
struct Obstacle {
    std::string name;
    // Borrowed from the scene in Run, which has to outlive the obstacle: place() reads the mesh
    // again on each call.
    const Mesh* mesh = nullptr;
    bool moving = false;
    std::vector<Vector3> corners;       // three per triangle
    // The box round corners, by which figureMeets() can turn a figure away without going through
    // the triangles.
    Vector3 low, high;

    // Rebuilds the corners and the box from nothing, so it can be called again for a mesh that has
    // moved. A mesh without faces leaves no corners and a box that is inside out; findObstacles()
    // drops it.
    void place()
    {
        corners.clear();
        low = Vector3(1e30f, 1e30f, 1e30f);
        high = Vector3(-1e30f, -1e30f, -1e30f);
        // A 4x4 matrix for row vectors: x, y and z of a point weight elements 0, 4 and 8 for the
        // new x, and elements 12 to 14 are its shift.
        const float* r = mesh->rotation().m;
        for (CListObject* o = mesh->faces().head(); o; o = mesh->faces().nextOf(o)) {
            const Face& face = *static_cast<Face*>(o);
            for (int k = 0; k < 3; k++) {
                // A missing corner counts as the mesh's origin, so a face still adds three corners
                // and the steps of three in figureMeets() stay in line.
                Vector3 v = face.vertex(k) ? Vector3(*face.vertex(k)) : Vector3();
                if (mesh->rotationInUse())     // as drawn: v times the matrix, after the translation
                    v = Vector3(v.x * r[0] + v.y * r[4] + v.z * r[8] + r[12], v.x * r[1] + v.y * r[5] + v.z * r[9] + r[13],
                                v.x * r[2] + v.y * r[6] + v.z * r[10] + r[14]);
                // Added after the matrix, so the mesh turns about its own origin. Added before it,
                // the rotation would carry the mesh round the origin of the scene.
                v += mesh->translation();
                corners.push_back(v);
                low = Vector3(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
                high = Vector3(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
            }
        }
    }
};

// In plan; the heights play no part. t is where the foot of the perpendicular falls along the
// segment, held to 0..1 so that the nearer end counts beyond it. From (0, 0) to (10, 0) and the
// point (13, 4), t is 1.3, held to 1, and the distance is 5. A segment of no length gives the
// distance to a.
float distanceToSegment(float px, float py, const Vector3& a, const Vector3& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0.0f ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.0f;
    t = std::max(0.0f, std::min(1.0f, t));
    const float ex = a.x + dx * t - px, ey = a.y + dy * t - py;
    return std::sqrt(ex * ex + ey * ey);
}

// Does the upright cylinder (plan circle at x, y of radius r, from z0 to z1) meet
// the triangle? In plan, with the triangle's height span overlapping the cylinder's.
bool cylinderMeetsTriangle(float x, float y, float r, float z0, float z1, const Vector3* t)
{
    // The triangle counts with its whole span of heights, not with its height at the circle.
    // Touching spans overlap, as both comparisons are strict.
    const float tz0 = std::min({t[0].z, t[1].z, t[2].z}), tz1 = std::max({t[0].z, t[1].z, t[2].z});
    if (tz1 < z0 || tz0 > z1)
        return false;
    // Positive when (x, y) lies to the left of the way from a to b in plan, negative to the right,
    // 0 on the line.
    const auto side = [&](const Vector3& a, const Vector3& b) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
    const float s0 = side(t[0], t[1]), s1 = side(t[1], t[2]), s2 = side(t[2], t[0]);
    // The centre is within the triangle when it lies on the same side of all three edges. Both
    // signs are accepted because an obstacle's faces may wind either way when seen from above.
    if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))
        return true;
    // With the centre outside, the circle still meets the triangle if an edge comes within r. A
    // wall's upright triangle, which is a mere line in plan, is met in this way.
    return distanceToSegment(x, y, t[0], t[1]) <= r || distanceToSegment(x, y, t[1], t[2]) <= r ||
           distanceToSegment(x, y, t[2], t[0]) <= r;
}

bool figureMeets(const Figure& f, const Obstacle& o)
{
    const Vector3 foot = footOf(f.character);
    // The foot is the lowest point, so the figure's height measured from there gives the top of
    // the cylinder, and a hop lifts both ends together.
    const float z0 = foot.z + 1.0f, z1 = foot.z + f.height;      // standing in the snow is no contact
    // The box is tried first because this runs for each figure and obstacle on each frame, and the
    // loop below goes through triangles one by one.
    if (foot.x + f.radius < o.low.x || foot.x - f.radius > o.high.x || foot.y + f.radius < o.low.y ||
        foot.y - f.radius > o.high.y || z1 < o.low.z || z0 > o.high.z)
        return false;
    for (size_t i = 0; i + 2 < o.corners.size(); i += 3)
        if (cylinderMeetsTriangle(foot.x, foot.y, f.radius, z0, z1, &o.corners[i]))
            return true;
    return false;
}

// Plan reach and height of the figure's meshes about the body's pivot.
void measureFigure(Figure& f)
{
    const Character& c = f.character;
    // Without a body there is no pivot to measure from; radius and height stay 0, which leaves the
    // figure out of the contacts.
    if (c.bodyMeshes().empty())
        return;
    const Mesh& body = *c.bodyMeshes().back();
    // Heights are counted from the lowest vertex because footOf() gives that vertex's place and
    // figureMeets() adds the height to it.
    const float lowest = c.lowestVertex() ? c.lowestVertex()->restPosition().z : 0.0f;
    std::vector<const Mesh*> meshes(c.bodyMeshes().begin(), c.bodyMeshes().end());
    meshes.insert(meshes.end(), c.parts().begin(), c.parts().end());
    for (const Mesh* mesh : meshes) {
        // Each mesh has coordinates of its own. The difference of the translations brings its
        // vertices to the body's pivot, so a hat beside the body widens the reach.
        const Vector3 shift = mesh->translation() - body.translation();
        for (CListObject* o = mesh->vertices().head(); o; o = mesh->vertices().nextOf(o)) {
            // The rest position keeps the measure free of the pose the figure has at this moment.
            const Vector3 v = static_cast<Vertex*>(o)->restPosition() + shift;
            // The reach is the farthest vertex in plan: one at (3, 4) makes the radius at least 5.
            // The figure is thus a full circle, and its heading does not matter to the contacts.
            f.radius = std::max(f.radius, std::sqrt(v.x * v.x + v.y * v.y));
            f.height = std::max(f.height, v.z - lowest);
        }
    }
}

// [SECTION] Plot

struct Rgb {
    uint8_t r, g, b;
};

// A picture of the scene from above. The triangles are sorted out by a height kept for each pixel;
// grid, lines and dots pass it by and cover whatever is there. The triangles therefore have to be
// drawn first, and later marks lie over earlier ones, an order drawPlot() keeps.
class TopView {
public:
    TopView(const Vector3& minimum, const Vector3& maximum, int width)
    {
        // An extent of 500 gives a margin of 30. The fixed 10 keeps the width and height above 0
        // even for a single point, as the scale divides by both.
        const float margin = 0.04f * std::max(maximum.x - minimum.x, maximum.y - minimum.y) + 10.0f;
        x0_ = minimum.x - margin;
        y0_ = minimum.y - margin;
        const float w = maximum.x - minimum.x + 2 * margin;
        const float h = maximum.y - minimum.y + 2 * margin;
        // The width asked for, unless the scene is so tall that the height would
        // pass 8192 pixels.
        scale_ = std::min(static_cast<float>(width) / w, 8192.0f / h);
        // One scale serves both axes, so shapes keep their proportions: 600 by 400 units at a
        // width of 900 give a scale of 1.5 and 900 by 600 pixels. The clamps hold what ceil rounds
        // up to the limits, and a flat strip to at least one pixel.
        image_.width = std::max(1, std::min(width, static_cast<int>(std::ceil(w * scale_))));
        image_.height = std::max(1, std::min(8192, static_cast<int>(std::ceil(h * scale_))));
        image_.pixels.assign(static_cast<size_t>(image_.width) * image_.height * 4, 0);
        // Lower than the scene's heights, so the first triangle over a pixel is drawn.
        height_.assign(static_cast<size_t>(image_.width) * image_.height, -1e30f);
        // The dark ground colour where no triangle lands. Alpha is set here once, as put() leaves
        // it alone.
        for (size_t i = 0; i < image_.pixels.size(); i += 4) {
            image_.pixels[i] = 12;
            image_.pixels[i + 1] = 16;
            image_.pixels[i + 2] = 32;
            image_.pixels[i + 3] = 255;
        }
        zLow_ = minimum.z;
        // At least one unit above the low end, so that a level yard does not make the shading
        // divide by 0.
        zHigh_ = std::max(maximum.z, minimum.z + 1.0f);
    }

    // +x to the right, +y up.
    float px(float x) const { return (x - x0_) * scale_; }
    // Image rows count downward while y grows upward, so y0_ falls on the lower edge.
    float py(float y) const { return static_cast<float>(image_.height) - (y - y0_) * scale_; }

    // A scene triangle, shaded by height: the highest surface shows.
    void triangle(const Vector3& a, const Vector3& b, const Vector3& c)
    {
        const float ax = px(a.x), ay = py(a.y), bx = px(b.x), by = py(b.y), cx = px(c.x), cy = py(c.y);
        // Twice the area, with a sign that depends on the winding on the picture. The weights
        // below are divided by it, so they come out positive inside for either winding.
        const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        // A triangle seen edge-on covers nothing, and its area could not be divided by.
        if (area == 0.0f)
            return;
        // The pixels that may be covered, cut to the image. A triangle wholly off the picture
        // leaves an empty range and the loops do not run.
        const int xMin = std::max(0, static_cast<int>(std::floor(std::min({ax, bx, cx}))));
        const int xMax = std::min(image_.width - 1, static_cast<int>(std::ceil(std::max({ax, bx, cx}))));
        const int yMin = std::max(0, static_cast<int>(std::floor(std::min({ay, by, cy}))));
        const int yMax = std::min(image_.height - 1, static_cast<int>(std::ceil(std::max({ay, by, cy}))));
        for (int y = yMin; y <= yMax; y++)
            for (int x = xMin; x <= xMax; x++) {
                // Sampled at the pixel's centre.
                const float sx = x + 0.5f, sy = y + 0.5f;
                // Each weight is the area of the part opposite its corner over the whole area.
                // They add up to 1, so the third is what the first two leave, and together they
                // blend the corners' heights.
                const float w0 = ((bx - sx) * (cy - sy) - (by - sy) * (cx - sx)) / area;
                const float w1 = ((cx - sx) * (ay - sy) - (cy - sy) * (ax - sx)) / area;
                const float w2 = 1.0f - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                const float z = w0 * a.z + w1 * b.z + w2 * c.z;
                float& top = height_[static_cast<size_t>(y) * image_.width + x];
                // The higher surface wins whatever order the triangles come in; at equal heights
                // the one drawn first stays.
                if (z <= top)
                    continue;
                top = z;
                // Clamped because the range comes from corners inside the window, while a triangle
                // that reaches out of it may go higher or lower. The low end gives grey 60, the
                // middle 145 and the high end 230, with 25 more in blue.
                const float t = std::min(1.0f, std::max(0.0f, (z - zLow_) / (zHigh_ - zLow_)));
                const uint8_t v = static_cast<uint8_t>(60 + 170 * t);
                put(x, y, Rgb{v, v, static_cast<uint8_t>(std::min(255, v + 25))});
            }
    }

    // The place is in scene units but the radius in pixels, so the marks have one size at any
    // scale. Parts off the picture are cut by put().
    void dot(float x, float y, int radius, Rgb colour)
    {
        const int cx = static_cast<int>(px(x)), cy = static_cast<int>(py(y));
        for (int dy = -radius; dy <= radius; dy++)
            for (int dx = -radius; dx <= radius; dx++)
                if (dx * dx + dy * dy <= radius * radius)
                    put(cx + dx, cy + dy, colour);
    }

    // One step for each pixel of the longer axis leaves no gaps: from (10, 10) to (40, 20) takes
    // 30 steps. There is at least one, so a figure standing still does not divide by 0. Each step
    // stamps a square of width pixels that extends right and down from the point.
    void line(const Vector3& a, const Vector3& b, Rgb colour, int width)
    {
        const float ax = px(a.x), ay = py(a.y), bx = px(b.x), by = py(b.y);
        const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay)))));
        for (int i = 0; i <= steps; i++) {
            const float t = static_cast<float>(i) / steps;
            const int x = static_cast<int>(ax + (bx - ax) * t), y = static_cast<int>(ay + (by - ay) * t);
            for (int dy = 0; dy < width; dy++)
                for (int dx = 0; dx < width; dx++)
                    put(x + dx, y + dy, colour);
        }
    }

    // Faint lines every spacing units of x and y, brighter through 0.
    void grid(float spacing)
    {
        // The far edges, taken back from the image's size to scene units.
        const float xMax = x0_ + image_.width / scale_, yMax = y0_ + image_.height / scale_;
        // Starts at the first multiple inside the window: from -230 with a spacing of 100,
        // ceil(-2.3) is -2 and the first line is at -200.
        for (float x = std::ceil(x0_ / spacing) * spacing; x < xMax; x += spacing) {
            // The exact comparison works because whole hundreds, the spacing drawPlot() asks for,
            // have exact float values.
            const uint8_t v = x == 0.0f ? 70 : 36;
            for (int y = 0; y < image_.height; y++)
                put(static_cast<int>(px(x)), y, Rgb{v, v, static_cast<uint8_t>(v + 20)});
        }
        for (float y = std::ceil(y0_ / spacing) * spacing; y < yMax; y += spacing) {
            const uint8_t v = y == 0.0f ? 70 : 36;
            for (int x = 0; x < image_.width; x++)
                put(x, static_cast<int>(py(y)), Rgb{v, v, static_cast<uint8_t>(v + 20)});
        }
    }

    const RgbaImage& image() const { return image_; }

private:
    // All drawing ends here, and so does the clipping: callers may pass places outside the
    // picture. Only the colour is written, so alpha keeps the constructor's 255.
    void put(int x, int y, Rgb c)
    {
        if (x < 0 || y < 0 || x >= image_.width || y >= image_.height)
            return;
        uint8_t* p = &image_.pixels[(static_cast<size_t>(y) * image_.width + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }

    RgbaImage image_;
    // The greatest z drawn at each pixel so far, row by row like the image but one value a pixel.
    std::vector<float> height_;
    // x0_ and y0_ are the scene coordinates of the picture's lower left corner, scale_ is pixels
    // per scene unit, and zLow_ to zHigh_ is the range of the greys.
    float x0_ = 0, y0_ = 0, scale_ = 1, zLow_ = 0, zHigh_ = 1;
};

// The caller starts with the bounds inside out (1e30 and -1e30). If no point is added they stay
// so, which plotWindow() uses to notice an empty path.
void growBounds(Vector3& minimum, Vector3& maximum, const Vector3& p)
{
    minimum = Vector3(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
    maximum = Vector3(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
}

using SceneTriangles = std::vector<std::vector<Vector3>>;     // per mesh, three corners a triangle

// A triangle seen from above shows its front (counter-clockwise in plan) only: the
// inside of the sky and the undersides of things stay out of the picture.
bool facesUp(const Vector3& a, const Vector3& b, const Vector3& c)
{
    // Strictly positive, so upright faces, which have no area in plan, are left out as well.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0.0f;
}

// What the plot frames: the paths and the yard around them (a margin of a quarter of
// their extent, at least kPlotMargin units), not the scene out to the hills; the
// heights of what shows there set the shading.
constexpr float kPlotMargin = 150.0f;

bool plotWindow(const std::vector<std::unique_ptr<Figure>>& figures, const SceneTriangles& scene, Vector3& minimum,
                Vector3& maximum)
{
    minimum = Vector3(1e30f, 1e30f, 1e30f);
    maximum = Vector3(-1e30f, -1e30f, -1e30f);
    for (const auto& f : figures)
        for (const Vector3& p : f->path)
            growBounds(minimum, maximum, p);
    // Still inside out: no figure has a point on its path, so there is nothing to frame.
    if (minimum.x > maximum.x)
        return false;
    // Paths that span 1000 by 400 units get a margin of 250, and paths 300 across get the least,
    // 150.
    const float margin = std::max(kPlotMargin, 0.25f * std::max(maximum.x - minimum.x, maximum.y - minimum.y));
    // The margin widens x and y alone. z keeps the range of the paths and is stretched below by
    // the surfaces found inside the window.
    minimum.x -= margin, minimum.y -= margin;
    maximum.x += margin, maximum.y += margin;
    const auto inside = [&](const Vector3& p) {
        return p.x >= minimum.x && p.x <= maximum.x && p.y >= minimum.y && p.y <= maximum.y;
    };
    for (const auto& mesh : scene)
        for (size_t i = 0; i + 2 < mesh.size(); i += 3)
            if (facesUp(mesh[i], mesh[i + 1], mesh[i + 2]))
                for (size_t k = i; k < i + 3; k++)
                    if (inside(mesh[k])) {
                        // Just the corners inside the window count, so a far hill whose triangle
                        // reaches into the yard does not use up the range of greys.
                        minimum.z = std::min(minimum.z, mesh[k].z);
                        maximum.z = std::max(maximum.z, mesh[k].z);
                    }
    return true;
}

// Layers the picture from the ground up: surfaces, grid, then for each figure the path, the marks
// of the seconds, the commands, the contacts and the start. Returns false both when there is no
// path to frame and when the file cannot be written.
bool drawPlot(const Options& o, const std::vector<std::unique_ptr<Figure>>& figures, const SceneTriangles& sceneTriangles)
{
    Vector3 minimum, maximum;
    if (!plotWindow(figures, sceneTriangles, minimum, maximum))
        return false;
    TopView view(minimum, maximum, o.plotWidth);
    for (const auto& mesh : sceneTriangles)
        for (size_t i = 0; i + 2 < mesh.size(); i += 3)
            if (facesUp(mesh[i], mesh[i + 1], mesh[i + 2]))
                view.triangle(mesh[i], mesh[i + 1], mesh[i + 2]);
    view.grid(100.0f);
    // The fifth figure starts over with the first colour. plot() names these four in its legend,
    // in this order, so the two have to change together.
    static const Rgb colours[] = {{255, 150, 40}, {80, 220, 255}, {140, 255, 120}, {255, 90, 200}};
    for (size_t k = 0; k < figures.size(); k++) {
        const Figure& f = *figures[k];
        const Rgb colour = colours[k % 4];
        for (size_t i = 1; i < f.path.size(); i++)
            view.line(f.path[i - 1], f.path[i], colour, 2);
        // Path points in one second: 50 at a step of 0.02. A step that does not divide a second is
        // rounded, and a step of 1 s gives 1; the index below is divided by this, so it must not
        // be 0.
        const int perSecond = std::max(1, static_cast<int>(std::lround(1.0 / o.step)));
        // Half the colour plus 127 makes it pale: 255, 150, 40 becomes 254, 202, 147.
        const Rgb tick{static_cast<uint8_t>(colour.r / 2 + 127), static_cast<uint8_t>(colour.g / 2 + 127),
                       static_cast<uint8_t>(colour.b / 2 + 127)};
        // The path holds a point for every frame, so the index gives the time; the marks at 0, 10,
        // 20 and so on are the large ones.
        for (size_t i = 0; i < f.path.size(); i += static_cast<size_t>(perSecond))
            view.dot(f.path[i].x, f.path[i].y, (i / perSecond) % 10 == 0 ? 6 : 3, tick);
        // All the white discs come before the coloured centres, so where commands ran close
        // together one ring does not cover the centre of another.
        for (const auto& event : f.events)
            view.dot(event.first.x, event.first.y, 4, Rgb{255, 255, 255});
        for (const auto& event : f.events)
            view.dot(event.first.x, event.first.y, 2, colour);
        for (const auto& contact : f.contacts)
            view.dot(contact.where.x, contact.where.y, 5, Rgb{255, 40, 40});
        if (!f.path.empty())
            view.dot(f.path.front().x, f.path.front().y, 5, colour);
    }
    return writePng(o.plot, view.image());
}

// [SECTION] Main

bool setUpFigure(Figure& f, Scene& scene, const Options& o, const Face& ground)
{
    // These arrays borrow the characters of f.body and f.parts, so the names must not change
    // before load() has been called with them.
    std::vector<const char*> body, parts;
    for (const std::string& name : f.body) {
        body.push_back(name.c_str());
        // A name missing from the scene still goes to load(), but it is not listed as found;
        // describeFigure() reports the difference.
        if (scene.findMesh(name.c_str()))
            f.bodyNames.push_back(name);
    }
    for (const std::string& name : f.parts) {
        parts.push_back(name.c_str());
        if (scene.findMesh(name.c_str()))
            f.partNames.push_back(name);
    }
    // A null pointer ends each list, as load() is given no counts.
    body.push_back(nullptr);
    parts.push_back(nullptr);
    Vector3 facing(1.0f, 0.0f, 0.0f);
    // The heading at load: +x turned about the z axis by the facing.
    facing.rotateAround(Vector3(), Vector3(0.0f, 0.0f, 1.0f), f.facingRadians);
    f.character.setGround(ground);
    SceneNode* door = o.door.empty() ? nullptr : scene.findMesh(o.door.c_str());
    f.character.load(&scene, facing, body.data(), parts.data(), nullptr, door);
    if (!f.character.readScript(f.script.c_str())) {
        std::fprintf(stderr, "figurepath: %s: cannot open the script\n", f.script.c_str());
        return false;
    }
    // Read once more for what the figure's own reading passes over in silence.
    ObjectList commands;
    ScriptNotes notes;
    // This second list serves the notes alone. The figure runs on the commands its own
    // readScript() took in.
    readCharacterScript(f.script.c_str(), 0, Vector3(1.0f, 0.0f, 0.0f), commands, &notes);
    // The commands of this list are deleted here by hand. The head is fetched anew each time
    // because the node just handled is gone.
    while (CListObject* c = commands.head()) {
        commands.remove(c);
        delete static_cast<CharacterCommand*>(c);
    }
    for (const ScriptNote& note : notes)
        std::fprintf(stderr, "figurepath: %s:%d: %s\n", f.script.c_str(), note.line, note.text.c_str());
    return true;
}

// Notes on the figure's meshes that would make the parts part from the body.
void describeFigure(const Figure& f, const Options& o)
{
    const Character& c = f.character;
    const char* lead = "# ";
    std::printf("%s%s: script %s (%d commands)\n", lead, f.label.c_str(), f.script.c_str(), c.commands().count());
    // The else branch reads the last body mesh and its top and lowest vertices, which are there
    // just when a body was found.
    if (f.bodyNames.empty()) {
        std::printf("%s  no body mesh found (looked for", lead);
        for (const std::string& name : f.body)
            std::printf(" %s", name.c_str());
        std::printf(")\n");
    } else {
        const Mesh& body = *c.bodyMeshes().back();
        std::printf("%s  body %s: %d vertices, pivot (%.1f, %.1f, %.1f), height %.1f, lowest local z %.2f\n", lead,
                    f.bodyNames.back().c_str(), body.vertices().count(), body.translation().x, body.translation().y,
                    body.translation().z,
                    c.topVertex()->restPosition().z - c.lowestVertex()->restPosition().z,
                    c.lowestVertex()->restPosition().z);
        if (std::fabs(c.lowestVertex()->restPosition().z) > 0.5f)
            std::printf("%s  note: the body's pivot is not at its lowest point: landing squashes it to %.1f "
                        "below or above the floor\n",
                        lead, c.lowestVertex()->restPosition().z);
        const Vector3 pivot = body.translation();
        // bodyNames and partNames hold the names found, in the order given to load(). Index i
        // names a part correctly as long as parts() keeps that order too.
        for (size_t i = 0; i < c.parts().size(); i++) {
            const Vector3 d = c.parts()[i]->translation() - pivot;
            // The parts are expected to share the body's pivot; half a unit of difference is let
            // pass as rounding.
            if (d.length() > 0.5f)
                std::printf("%s  note: part %s has its pivot %.1f away from the body's: it swings off when the "
                            "figure turns or rocks\n",
                            lead, f.partNames[i].c_str(), d.length());
        }
    }
    std::printf("%s  parts %zu of %zu found", lead, f.partNames.size(), f.parts.size());
    for (const std::string& name : f.parts)
        if (std::find(f.partNames.begin(), f.partNames.end(), name) == f.partNames.end())
            std::printf("; missing %s", name.c_str());
    std::printf("\n");
    if (c.door())
        std::printf("%s  door %s: track %.2f s\n", lead, o.door.c_str(), c.door()->rotationEnd());
}

// [SECTION] The command line

// The options into o. Returns -1 to go on (optind is at the scene), else the exit
// status: 0 after --help or --version, 2 after bad usage (said on stderr).
int parseOptions(int argc, char** argv, Options& o)
{
    // The values start at 1000 to stay clear of character codes such as 'h'. The table below keeps
    // the order of this enum, because number() looks up a name at option - kStep: kFrom is 1002
    // and finds entry 2, "from". A new option has to go to the same place in both.
    enum { kStep = 1000, kEvery, kFrom, kTo, kBody, kParts, kFacing, kDoor, kGround, kNoEvents, kCsv, kPlot,
           kPlotWidth, kIgnore, kNoCollisions };
    static const option longOptions[] = {
        {"step", required_argument, nullptr, kStep},       {"every", required_argument, nullptr, kEvery},
        {"from", required_argument, nullptr, kFrom},       {"to", required_argument, nullptr, kTo},
        {"body", required_argument, nullptr, kBody},       {"parts", required_argument, nullptr, kParts},
        {"facing", required_argument, nullptr, kFacing},   {"door", required_argument, nullptr, kDoor},
        {"ground", required_argument, nullptr, kGround},   {"no-events", no_argument, nullptr, kNoEvents},
        {"csv", no_argument, nullptr, kCsv},               {"plot", required_argument, nullptr, kPlot},
        {"plot-width", required_argument, nullptr, kPlotWidth}, {"ignore", required_argument, nullptr, kIgnore},
        {"no-collisions", no_argument, nullptr, kNoCollisions}, {"help", no_argument, nullptr, 'h'},
        tool::kVersionEntry,                               {nullptr, 0, nullptr, 0}};
    int option;
    while ((option = getopt_long(argc, argv, "h", longOptions, nullptr)) != -1) {
        int status = -1;
        // Cannot return from parseOptions() itself, so a bad value is reported through status. The
        // value is still stored in o, but the test after the switch ends the parsing before it is
        // used.
        const auto number = [&](double low, double high) {
            double value = 0.0;
            if (!parseNumber(optarg, value) || value < low || value > high)
                status = tool::usageError("--%s: \"%s\" is not a number from %g to %g",
                                          longOptions[option - kStep].name, optarg, low, high);
            return value;
        };
        switch (option) {
        case kStep: o.step = number(0.0001, 1.0); break;
        case kEvery: o.every = number(0.0, 1e6); break;
        case kFrom: o.from = number(0.0, 1e6); break;
        case kTo: o.to = number(0.0, 1e6); break;
        case kBody: o.body = splitNames(optarg); break;
        case kParts: o.parts = splitNames(optarg); break;
        case kFacing: o.facingDegrees = static_cast<float>(number(-1e6, 1e6)); break;
        case kDoor: o.door = optarg; break;
        case kGround: o.groundZ = static_cast<float>(number(-1e7, 1e7)); break;
        case kNoEvents: o.events = false; break;
        case kCsv: o.csv = true; break;
        case kPlot: o.plot = optarg; break;
        case kPlotWidth: o.plotWidth = static_cast<int>(number(64, 8192)); break;
        case kIgnore: o.ignore = splitNames(optarg); break;
        case kNoCollisions: o.collisions = false; break;
        case 'h': usage(stdout); return 0;
        case tool::kVersionOption: return tool::printVersion();
        // getopt has already named the unknown option or the missing value on stderr, as opterr is
        // left on here.
        default: return tool::usageError();
        }
        if (status >= 0)
            return status;
    }
    // Checked when --to was given. The end that follows from the last command is not known until
    // the scripts have been read.
    if (o.to >= 0.0 && o.from > o.to)
        return tool::usageError("--from %g is after --to %g", o.from, o.to);
    // At least two arguments must be left: the scene at optind and one script after it.
    if (argc - optind < 2)
        return tool::usageError(optind >= argc ? "no scene given" : "no script given");
    return -1;
}

// Whether the script can be read; says why not.
bool scriptReadable(const std::string& path)
{
    struct stat info {};
    // Stays null when the script can be read, and so is both the message and the result.
    const char* why = nullptr;
    // The folder needs a test of its own because on Linux fopen can open a directory for reading,
    // and the failure would show up as late as the first read.
    if (::stat(path.c_str(), &info) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        why = "a folder, not a script";
    else if (FILE* file = std::fopen(path.c_str(), "rb"))
        std::fclose(file);
    else
        why = std::strerror(errno);
    if (why)
        std::fprintf(stderr, "figurepath: %s: cannot open the script: %s\n", path.c_str(), why);
    return !why;
}

// One figure per [FIGURE=]SCRIPT argument. Returns -1 to go on, else the exit status:
// 1 when a script cannot be read, 2 for a custom figure without --body.
int castFigures(int argc, char** argv, const Options& o, std::vector<std::unique_ptr<Figure>>& figures)
{
    // The scene is at optind, so the scripts start one further on.
    for (int i = optind + 1; i < argc; i++) {
        auto f = std::make_unique<Figure>();
        std::string argument = argv[i];
        const size_t equals = argument.find('=');
        const Preset* preset = nullptr;
        // The text before '=' is split off when it names a preset. In "old=walk.script" it does
        // not, and the whole argument is taken as a path, so file names may contain '='.
        if (equals != std::string::npos && presetNamed(argument.substr(0, equals))) {
            preset = presetNamed(argument.substr(0, equals));
            f->script = argument.substr(equals + 1);
        } else {
            f->script = argument;
            const std::string base = baseName(argument);
            const size_t dot = base.rfind(".script");
            // ".script" has 7 characters and must end the name: in "snowman.script" it is found at
            // 7, and 7 + 7 is the length 14. "snowman.script.bak" gets no preset.
            if (dot != std::string::npos && dot + 7 == base.size())
                preset = presetNamed(base.substr(0, dot));
        }
        // Tested here so that a mistyped path ends the run before the scene is loaded.
        if (!scriptReadable(f->script))
            return 1;
        if (preset) {
            f->label = preset->name;
            f->body = preset->body;
            f->parts = preset->parts;
            f->facingRadians = preset->facingRadians;
        } else {
            if (o.body.empty())
                return tool::usageError("%s: not a demo figure's script: give --body (and --parts)", argument.c_str());
            // The number is the place among all figures, presets included: two custom figures are
            // "figure" and "figure2", and one after a snowman is "figure2" as well.
            f->label = figures.empty() ? "figure" : "figure" + std::to_string(figures.size() + 1);
            f->body = o.body;
            f->parts = o.parts;
            // Degrees to radians, pi / 180: 90 becomes 1.5708.
            f->facingRadians = o.facingDegrees * 0.0174532924f;
        }
        figures.push_back(std::move(f));
    }
    return -1;
}

// [SECTION] The run

// Everything one run holds: the scene, the figures on it, what they may run into.
struct Run {
    Options o;
    const char* scenePath = nullptr;
    // Declared before the figures and obstacles, which point to its meshes. Members are destroyed
    // in reverse order, so the scene goes after them.
    Scene scene;
    std::vector<std::unique_ptr<Figure>> figures;
    std::vector<Obstacle> obstacles;
    SceneTriangles sceneTriangles;      // as loaded, for the plot
    // ground is set from the addresses of these points, so they have to live as long as it does
    // and a Run must not be moved.
    Vertex groundPoints[3];
    Face ground;
    double end = 0.0;                   // figure seconds
    // 1e30 means the distance was not measured yet; printSummary() leaves the line out in that
    // case.
    float closest = 1e30f, closestAt = 0.0f;
    bool multiple = false;
};

// The scene's meshes as they stand at load, before the figures move.
void keepSceneTriangles(Run& run)
{
    // One list of corners for each mesh, moved to its place in the scene. They are copies, so what
    // the figures do to the meshes later does not reach the plot.
    for (CListObject* m = run.scene.meshes().head(); m; m = run.scene.meshes().nextOf(m)) {
        const Mesh& mesh = *static_cast<Mesh*>(m);
        std::vector<Vector3> corners;
        for (CListObject* fo = mesh.faces().head(); fo; fo = mesh.faces().nextOf(fo)) {
            const Face& face = *static_cast<Face*>(fo);
            for (int k = 0; k < 3; k++)
                corners.push_back(Vector3(*face.vertex(k)) + mesh.translation());
        }
        run.sceneTriangles.push_back(std::move(corners));
    }
}

// The figures on the scene, their scripts read; the run's end. False when one fails.
bool placeFigures(Run& run)
{
    const Options& o = run.o;
    // Three points of the level plane z = groundZ; they stand for the whole floor. The face is set
    // before the loop because setUpFigure() hands it to each character.
    run.groundPoints[0] = Vertex(0.0f, 0.0f, o.groundZ);
    run.groundPoints[1] = Vertex(0.0f, 1.0f, o.groundZ);
    run.groundPoints[2] = Vertex(1.0f, 0.0f, o.groundZ);
    run.ground.set(&run.groundPoints[0], &run.groundPoints[1], &run.groundPoints[2]);
    float lastCommand = 0.0f;
    for (auto& f : run.figures) {
        if (!setUpFigure(*f, run.scene, o, run.ground))
            return false;
        // The latest time over all scripts, so the run lasts until the longest one is through.
        for (CListObject* c = f->character.commands().head(); c; c = f->character.commands().nextOf(c))
            lastCommand = std::max(lastCommand, static_cast<CharacterCommand*>(c)->time);
    }
    // Both demo figures share the door; the first one rewinds it, as the demo does.
    if (!run.figures.empty())
        run.figures.front()->character.rewindDoor();
    // A last command at 60 s ends the run at 65, and scripts without commands give 5 s.
    run.end = o.to >= 0.0 ? o.to : lastCommand + 5.0;
    run.multiple = run.figures.size() > 1;
    return true;
}

// Obstacles: every mesh but the floor (nothing above it), the figures' own and those
// ignored; the door moves.
void findObstacles(Run& run)
{
    const Options& o = run.o;
    // The meshes of all figures are collected before the scene is searched, so one figure's hat is
    // no obstacle to another. Figures meet each other as circles, in checkContacts().
    std::vector<const Mesh*> own;
    for (auto& f : run.figures) {
        measureFigure(*f);
        own.insert(own.end(), f->character.bodyMeshes().begin(), f->character.bodyMeshes().end());
        own.insert(own.end(), f->character.parts().begin(), f->character.parts().end());
    }
    const Mesh* door = o.door.empty() ? nullptr : run.scene.findMesh(o.door.c_str());
    for (CListObject* m = run.scene.meshes().head(); m; m = run.scene.meshes().nextOf(m)) {
        const Mesh* mesh = static_cast<Mesh*>(m);
        const std::string name = effectiveName(mesh->name());
        // The figures' meshes are recognised by address, which is exact even where names repeat;
        // the ignored ones by their cleaned name.
        if (std::find(own.begin(), own.end(), mesh) != own.end() ||
            std::find(o.ignore.begin(), o.ignore.end(), name) != o.ignore.end())
            continue;
        Obstacle obstacle;
        obstacle.name = name.empty() ? "(unnamed)" : name;
        obstacle.mesh = mesh;
        obstacle.moving = mesh == door;
        // Placed before the test below, which needs the corners and the top of the box.
        obstacle.place();
        // With the floor at -145, a mesh that reaches no higher than -143 is taken for ground and
        // dropped.
        if (obstacle.corners.empty() || obstacle.high.z <= o.groundZ + 2.0f)
            continue;
        run.obstacles.push_back(std::move(obstacle));
    }
    // Sized after the last obstacle is known, because the slots of the figures begin where the
    // obstacles end. Obstacles must not be added or removed after this.
    for (auto& f : run.figures)
        f->touching.assign(run.obstacles.size() + run.figures.size(), false);
}

void printPreamble(Run& run)
{
    const Options& o = run.o;
    // CSV output leaves out the '#' lines, so its first line is the header.
    if (!o.csv) {
        std::printf("# scene %s; step %g s, a row every %g s from %g to %g s; floor z %g\n", run.scenePath, o.step,
                    o.every, o.from, run.end, o.groundZ);
        for (const auto& f : run.figures)
            describeFigure(*f, o);
    }
    printHeader(o, run.multiple);
}

// Each command, as it runs, becomes an event at the figure's foot.
void listenToCommands(Run& run)
{
    for (auto& f : run.figures) {
        Figure* figure = f.get();
        // The raw pointer may be kept because the Figure is owned by a unique_ptr in the run and
        // stays where it is.
        figure->character.setCommandListener([figure](const CharacterCommand& command, float) {
            // "27.100 flags walking jumping" without its time: the row shows when it ran.
            const std::string text = describeCommand(command);
            // The first word is the time, and the rest is the event. A description without a blank
            // is kept whole.
            const size_t space = text.find(' ');
            figure->events.emplace_back(footOf(figure->character),
                                        space == std::string::npos ? text : text.substr(space + 1));
        });
    }
}

// One frame of every figure; its commands' rows. True when a row was printed.
bool stepFigures(Run& run)
{
    bool printed = false;
    for (auto& f : run.figures) {
        // update() calls the listener, which appends to events; those from this count on are the
        // ones of this frame.
        const size_t before = f->events.size();
        f->character.update();
        const Vector3 foot = footOf(f->character);
        // Recorded from the first frame, also before --from, which holds back rows but not the
        // path or the bounds.
        f->path.push_back(foot);
        growBounds(f->minimum, f->maximum, foot);
        if (run.o.events && f->character.time() >= run.o.from)
            for (size_t e = before; e < f->events.size(); e++) {
                printRow(run.o, *f, f->events[e].second);
                printed = true;
            }
    }
    return printed;
}

// Contacts that begin or end at time t, each a row. True when a row was printed.
bool checkContacts(Run& run, float t)
{
    bool printed = false;
    // The door is swung by the figures' update(), so it is placed again after they have moved and
    // before the first test. The other obstacles keep the corners from findObstacles().
    for (Obstacle& obstacle : run.obstacles)
        if (obstacle.moving)
            obstacle.place();
    for (size_t k = 0; k < run.figures.size(); k++) {
        Figure& f = *run.figures[k];
        if (f.radius <= 0.0f)
            continue;
        // Compares the present state with the one of the last frame, so a contact gives one row
        // when it begins and one when it ends, however many frames lie between. A beginning opens
        // an entry with from and to alike. An end closes the newest entry of that name, hence the
        // search from the back, as the same thing may have been touched before.
        const auto contact = [&](size_t slot, bool now, const std::string& with) {
            if (now == f.touching[slot])
                return;
            f.touching[slot] = now;
            const Vector3 foot = footOf(f.character);
            if (now)
                f.contacts.push_back({with, t, t, foot});
            else
                for (auto it = f.contacts.rbegin(); it != f.contacts.rend(); ++it)
                    if (it->with == with) {
                        it->to = t;
                        break;
                    }
            if (run.o.events && t >= run.o.from) {
                printRow(run.o, f, (now ? "touches " : "clear of ") + with);
                printed = true;
            }
        };
        for (size_t i = 0; i < run.obstacles.size(); i++)
            contact(i, figureMeets(f, run.obstacles[i]), run.obstacles[i].name);
        // Each pair is tested from both sides, so either figure gets its own entry and row.
        for (size_t j = 0; j < run.figures.size(); j++) {
            const Figure& other = *run.figures[j];
            if (j == k || other.radius <= 0.0f)
                continue;
            const Vector3 a = footOf(f.character), b = footOf(other.character);
            const float gap = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
            // Two circles in plan: figures with reaches of 30 and 25 touch when their feet are
            // less than 55 apart. Heights are not compared, so a hop does not end the contact.
            contact(run.obstacles.size() + j, gap < f.radius + other.radius, other.label);
        }
    }
    return printed;
}

// Looks at the first two figures in script order and needs both to exist; simulate() calls it when
// there is more than one.
void trackClosest(Run& run, float t)
{
    const Character& first = run.figures[0]->character;
    const Character& second = run.figures[1]->character;
    // Before both have started, the distance between their places at load would count as an
    // approach.
    if (!first.isStarted() || !second.isStarted())
        return;
    const Vector3 a = footOf(first), b = footOf(second);
    const float gap = kmath::sqrtF((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    if (gap < run.closest) {
        run.closest = gap;
        run.closestAt = t;
    }
}

// The figures' clocks run with the fixed step until the end; the rows as they come.
void simulate(Run& run)
{
    const Options& o = run.o;
    // Set before the first update(), so that the clocks advance by the step and not by real time.
    // The setting is global to TimeSource and is put back to 0 after the loop.
    TimeSource::setFixedStep(o.step);
    double nextRow = o.from;
    // An upper bound in case the first figure's clock falls short of the end: 65 s at 0.02 are
    // about 3250 frames, and ten are added for rounding.
    const long frameLimit = static_cast<long>(run.end / o.step) + 10;
    for (long frame = 0; frame < frameLimit; frame++) {
        bool printedEvent = stepFigures(run);
        // The first figure's clock stands for all of them, as each is updated once a frame.
        const float t = run.figures.front()->character.time();
        if (o.collisions && checkContacts(run, t))
            printedEvent = true;
        if (run.multiple)
            trackClosest(run, t);
        // A row at the frame nearest each sample time (an event row of one figure
        // stands in for it).
        const double slack = o.step * 0.5;
        if (t + slack >= nextRow) {
            // With several figures an event row tells of one of them, so a full set of sample rows
            // follows all the same.
            if (!printedEvent || run.multiple)
                for (const auto& f : run.figures)
                    printRow(o, *f, "");
            // With --every 0 the next row is due at once, so each following frame prints.
            if (o.every <= 0.0)
                nextRow = t;
            // Steps past the present frame, several times if --every is shorter than the step, so
            // a frame gives one sample row and no backlog builds up. The test on every keeps the
            // loop from running on without end at 0.
            while (o.every > 0.0 && nextRow <= t + slack)
                nextRow += o.every;
        }
        // Tested after the rows, so the frame that reaches the end is still printed.
        if (t >= run.end)
            break;
    }
    TimeSource::setFixedStep(0.0);
}

void printSummary(Run& run)
{
    const Options& o = run.o;
    for (const auto& f : run.figures) {
        const Character& c = f->character;
        // The listener adds one event for each command that runs, so 12 commands and 9 events
        // leave 3 to run.
        const std::string remaining =
            c.isScriptFinished() ? "every command ran"
                                 : std::to_string(c.commands().count() - static_cast<int>(f->events.size())) +
                                       " commands still to run";
        std::printf("# %s: %s; travelled x %.1f .. %.1f, y %.1f .. %.1f; %s\n", f->label.c_str(),
                    c.isStarted() ? "started" : "never started", f->minimum.x, f->maximum.x, f->minimum.y,
                    f->maximum.y, remaining.c_str());
    }
    if (o.collisions)
        for (const auto& f : run.figures) {
            // Entries still open have to equal from; they are closed with the final time here,
            // before they are printed.
            for (auto& contact : f->contacts)
                if (f->touching.size() && contact.to == contact.from)
                    contact.to = run.figures.front()->character.time();     // still touching at the end
            if (f->contacts.empty())
                std::printf("# %s: no contacts (reach %.1f, height %.1f)\n", f->label.c_str(), f->radius, f->height);
            for (const auto& contact : f->contacts)
                std::printf("# %s touches %s from %.2f to %.2f s at (%.0f, %.0f)\n", f->label.c_str(),
                            contact.with.c_str(), contact.from, contact.to, contact.where.x, contact.where.y);
        }
    // closest is still 1e30 when the two figures were not both started at the same time, and then
    // there is nothing to tell.
    if (run.multiple && run.closest < 1e29f)
        std::printf("# closest approach of %s and %s: %.1f at %.2f s (feet, in plan)\n",
                    run.figures[0]->label.c_str(), run.figures[1]->label.c_str(), run.closest, run.closestAt);
}

// Called after the run, since it draws what the run recorded. The legend is left out with --csv,
// as it would not be a row.
bool plot(Run& run)
{
    if (!drawPlot(run.o, run.figures, run.sceneTriangles)) {
        std::fprintf(stderr, "figurepath: %s: cannot write the picture\n", run.o.plot.c_str());
        return false;
    }
    if (!run.o.csv)
        std::printf("# plot %s: seen from above, +x right, +y up, a grid line every 100 units (brighter "
                    "through 0); paths in orange, cyan, green, pink (script order), a pale dot a second, larger "
                    "every ten; white rings: commands; red: contacts\n",
                    run.o.plot.c_str());
    return true;
}

}  // namespace

// The steps depend on each other. Options and scripts are checked before the scene is loaded; the
// figures are placed before the obstacles are sought, because their meshes have to be left out;
// the preamble shows the end time that placing worked out; the listeners are in place before the
// first frame; summary and plot read what the run recorded.
int main(int argc, char** argv)
{
    tool::setProgramName(argv, "figurepath");
    auto run = std::make_unique<Run>();
    // -1 means go on, for both calls; 0 or more is the exit status to leave with.
    int status = parseOptions(argc, argv, run->o);
    if (status < 0)
        status = castFigures(argc, argv, run->o, run->figures);
    if (status >= 0)
        return status;
    run->scenePath = argv[optind];

    vfs_init(nullptr, VFS_PLAIN);
    if (!run->scene.load(run->scenePath)) {
        std::fprintf(stderr, "figurepath: %s\n", run->scene.lastError().c_str());
        return 1;
    }
    // setUpFigure(), findObstacles() and describeFigure() read the name after this, and an empty
    // one tells them there is no door.
    if (!run->o.door.empty() && !run->scene.findMesh(run->o.door.c_str()))
        run->o.door.clear();
    // Taken before the figures are placed, so that the plot shows the scene as loaded.
    if (!run->o.plot.empty())
        keepSceneTriangles(*run);
    if (!placeFigures(*run))
        return 1;
    if (run->o.collisions)
        findObstacles(*run);
    printPreamble(*run);
    listenToCommands(*run);
    simulate(*run);
    if (!run->o.csv)
        printSummary(*run);
    if (!run->o.plot.empty() && !plot(*run))
        return 1;
    return 0;
}
