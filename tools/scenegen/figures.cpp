// The two snow figures. The body (one mesh of stacked snowballs, which the demo
// rewrites every frame to squash and rock it) and every part carried along with it
// (hat or bonnet, eyes and mouth, carrot nose, scarf, buttons, twig arms) share one
// pivot on the ground under the figure: the demo turns the parts about their own
// pivot and the body about its, so they must be the same point. The figure faces
// its heading (the demo's walking direction at load).
#include "tools/scenegen/builders.h"
#include "tools/scenegen/noise.h"

#include <cmath>
#include <map>

namespace scenegen {

namespace {

struct Role {
    std::vector<std::string> names;
    std::vector<int> materials;
};

// A property of quoted texts: `names` mesh names followed by `materials` material names.
Role role(World& world, const Statement& s, const char* property, size_t names, size_t materials)
{
    const Statement::Property* p = nullptr;
    for (const Statement::Property& q : s.properties)
        if (q.name == property)
            p = &q;
    if (!p)
        s.fail(std::string("a figure needs \"") + property + "\"");
    p->used = true;
    if (p->values.size() != names + materials)
        s.fail(std::string("\"") + property + "\" wants " + std::to_string(names) + " mesh name(s) and " +
               std::to_string(materials) + " material name(s)");
    Role r;
    for (size_t i = 0; i < p->values.size(); i++) {
        if (!p->quoted[i])
            s.fail(std::string("\"") + property + "\": names are quoted");
        if (i < names)
            r.names.push_back(p->values[i]);
        else
            r.materials.push_back(world.material(s, p->values[i]));
    }
    return r;
}

// The figure's own frame: x forward, y to its left, z up, origin on the ground.
struct Body {
    Frame frame;
    Vec3 point(double forward, double left, double up) const { return frame.point({forward, left, up}); }
    Vec3 direction(double forward, double left, double up) const { return frame.direction({forward, left, up}); }
};

// A point on a ball's surface, toward (azimuth, elevation) in degrees from the front.
Vec3 onBall(const Body& b, const Vec3& centre, double radius, double azimuth, double elevation)
{
    const double a = radians(azimuth), e = radians(elevation);
    return centre + b.direction(std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)) * radius;
}

// Parts: meshes by name, created on first use with the material of their first role;
// a mesh that two roles share gets a material of both (faces pick by id).
class Parts {
public:
    Parts(World& world, const Statement& s, const Vec3& pivot) : world_(world), s_(s), pivot_(pivot) {}

    // The mesh `name` and the material id its next faces use.
    std::pair<MeshDef*, int> use(const std::string& name, int material)
    {
        Entry& e = entries_[name];
        if (!e.mesh) {
            e.mesh = &world_.addMesh(name, pivot_, material);
            e.materials.push_back(material);
            order_.push_back(name);
        }
        for (size_t i = 0; i < e.materials.size(); i++)
            if (e.materials[i] == material)
                return {e.mesh, static_cast<int>(i)};
        e.materials.push_back(material);
        return {e.mesh, static_cast<int>(e.materials.size()) - 1};
    }

    // Meshes with more than one material get a multi-material; the others keep
    // their one material and lose the ids.
    void finish()
    {
        for (const std::string& name : order_) {
            Entry& e = entries_[name];
            if (e.materials.size() == 1) {
                for (Triangle& t : e.mesh->triangles)
                    t.materialId = -1;
                continue;
            }
            std::string multiName = "Figura";
            for (int m : e.materials)
                multiName += " " + world_.model.materials[m].name;
            e.mesh->material = world_.multiMaterial(s_, multiName, e.materials);
        }
    }

private:
    struct Entry {
        MeshDef* mesh = nullptr;
        std::vector<int> materials;
    };
    World& world_;
    const Statement& s_;
    Vec3 pivot_;
    std::map<std::string, Entry> entries_;
    std::vector<std::string> order_;
};

// A snowball: a sphere slightly flattened where it rests.
void snowball(MeshDef& mesh, const Body& b, const Vec3& centre, double radius, double squash, int segments, int rings)
{
    Frame f = b.frame;
    f.origin = centre;
    addSphere(mesh, f.scaled(radius, radius, radius * squash), segments, rings);
}

void carrot(MeshDef& mesh, const Vec3& root, const Vec3& direction, double length, double radius, int id)
{
    Frame f = Frame::along(root, direction);
    addLathe(mesh, f, {{radius, -1.0}, {radius * 0.9, length * 0.3}, {radius * 0.45, length * 0.75}, {0.0, length}}, 6, {}, id);
}

void coal(MeshDef& mesh, const Vec3& at, double radius, int id)
{
    addSphere(mesh, Frame::at(at).scaled(radius, radius, radius * 0.85), 6, 4, {}, id);
}

// A twig arm raised from the shoulder: up and out, a little forward; short enough
// that the figure fits through the door.
void twigArm(MeshDef& mesh, const Vec3& shoulder, const Vec3& out, const Vec3& forward, int id)
{
    const Vec3 direction = (out * 0.55 + forward * 0.3 + Vec3(0, 0, 0.78)).normalized();
    const Vec3 elbow = shoulder + direction * 15.0;
    const Vec3 hand = elbow + (direction + Vec3(0, 0, 0.35)).normalized() * 12.0;
    addTube(mesh, {shoulder - direction * 6.0, elbow, hand}, {1.9, 1.5, 0.9}, 5, {}, id);
    // Two fingers.
    const Vec3 side = cross(direction, Vec3(0, 0, 1)).normalized();
    addTube(mesh, {hand - direction * 2.0, hand + side * 3.5 + Vec3(0, 0, 4.0)}, {0.8, 0.5}, 4, {}, id);
    addTube(mesh, {elbow + direction * 4.0, elbow + direction * 7.0 - side * 3.5 + Vec3(0, 0, 4.0)}, {0.9, 0.5}, 4, {}, id);
}

void scarfRing(MeshDef& mesh, const Body& b, const Vec3& neck, double radius, double tube, const Vec3& tailSide, int id)
{
    Frame f = b.frame;
    f.origin = neck;
    addTorus(mesh, f, radius, tube, 14, 6, {}, id);
    // A tail falling over the chest, a little to one side.
    const Vec3 start = neck + b.direction(radius * 0.75, 0, 0) + tailSide * (radius * 0.45);
    addTube(mesh,
            {start, start + b.direction(4.0, 0, -8.0) + tailSide * 1.5, start + b.direction(6.0, 0, -18.0) + tailSide * 3.0,
             start + b.direction(7.0, 0, -26.0) + tailSide * 3.5},
            {tube * 0.95, tube * 0.9, tube * 0.85, tube * 0.8}, 5, {}, id, true);
}

}  // namespace

void buildFigure(World& world, const Statement& s)
{
    const std::string kind = s.text("kind");
    const Vec2 at = s.vec2("at", {});
    const double heading = radians(s.number("heading"));
    const std::vector<double> radii = s.numbers("balls", 3);
    const int bodyMaterial = world.material(s, "body", "");
    const double G = world.ground;
    const Vec3 pivot{at.x, at.y, G};
    Body b;
    b.frame = Frame::turned(pivot, heading);

    // Stacked balls, each sunk a little into the one below.
    const double r0 = radii[0], r1 = radii[1], r2 = radii[2];
    const double squash0 = kind == "snowwoman" ? 0.9 : 0.94;
    const Vec3 c0 = b.point(0, 0, r0 * squash0);
    const Vec3 c1 = c0 + Vec3(0, 0, r0 * squash0 + r1 * 0.72);
    const Vec3 c2 = c1 + Vec3(0, 0, r1 * 0.86 + r2 * 0.8);
    MeshDef& body = world.addMesh(s.name, pivot, bodyMaterial);
    if (kind == "snowwoman") {
        // A wider, bell-shaped lower ball like a skirt.
        Frame f = b.frame;
        f.origin = c0;
        addLathe(body, f,
                 {{0.0, -r0 * squash0}, {r0 * 0.78, -r0 * squash0 * 0.96}, {r0 * 1.06, -r0 * 0.45}, {r0 * 1.0, 0.0},
                  {r0 * 0.86, r0 * 0.45}, {r0 * 0.55, r0 * 0.8}, {0.0, r0 * 0.9}},
                 14);
    } else {
        snowball(body, b, c0, r0, squash0, 14, 9);
    }
    snowball(body, b, c1, r1, 0.95, 12, 8);
    snowball(body, b, c2, r2, 1.0, 12, 8);

    Parts parts(world, s, pivot);
    const Vec3 forward = b.direction(1, 0, 0), left = b.direction(0, 1, 0);
    // Face: eyes of coal, a carrot nose, a smile of coal dots (half with each eye).
    {
        const Role eyes = role(world, s, "eyes", 2, 1);
        for (int k = 0; k < 2; k++) {
            const double side = k == 0 ? 1.0 : -1.0;
            auto [mesh, id] = parts.use(eyes.names[k], eyes.materials[0]);
            coal(*mesh, onBall(b, c2, r2 - 0.6, side * 26.0, 16.0), 2.1, id);
            const int dots = kind == "snowwoman" ? 2 : 3;
            for (int d = 0; d < dots; d++) {
                const double az = side * (4.0 + d * 11.0);
                coal(*mesh, onBall(b, c2, r2 - 0.3, az, -22.0 + d * d * 2.2), 1.15, id);
            }
        }
        const Role nose = role(world, s, "nose", 1, 1);
        auto [mesh, id] = parts.use(nose.names[0], nose.materials[0]);
        carrot(*mesh, onBall(b, c2, r2 - 2.0, 0.0, 2.0), (forward + Vec3(0, 0, -0.12)).normalized(),
               kind == "snowwoman" ? 11.0 : 15.0, kind == "snowwoman" ? 2.4 : 3.0, id);
    }
    // Buttons down the front of the middle ball.
    {
        const Role buttons = role(world, s, "buttons", 3, 1);
        const double elevations[3] = {34.0, 6.0, -24.0};
        for (int k = 0; k < 3; k++) {
            auto [mesh, id] = parts.use(buttons.names[k], buttons.materials[0]);
            const Vec3 p = onBall(b, k < 2 ? c1 : c1, r1 - 0.5, 0.0, elevations[k]);
            coal(*mesh, p, kind == "snowwoman" ? 2.3 : 2.6, id);
        }
    }
    if (kind == "snowman") {
        // Top hat with a red band, tipped a little back.
        const Role hat = role(world, s, "hat", 1, 2);
        auto [felt, feltId] = parts.use(hat.names[0], hat.materials[0]);
        Frame f = Frame::along(c2 + Vec3(0, 0, r2 * 0.78), Vec3(0, 0, 1) - forward * 0.12, forward);
        addLathe(*felt, f, {{0.0, 0.0}, {r2 * 1.25, 0.0}, {r2 * 1.28, 2.0}, {r2 * 0.78, 2.6}, {r2 * 0.8, 24.0}, {0.0, 24.5}},
                 14, {}, feltId);
        auto [band, bandId] = parts.use(hat.names[0], hat.materials[1]);
        addLathe(*band, f, {{r2 * 0.81, 2.4}, {r2 * 0.83, 4.0}, {r2 * 0.83, 8.5}, {r2 * 0.81, 9.5}}, 14, {}, bandId);
        // Scarf round the neck.
        const Role scarf = role(world, s, "scarf", 1, 1);
        auto [wool, woolId] = parts.use(scarf.names[0], scarf.materials[0]);
        scarfRing(*wool, b, c1 + Vec3(0, 0, r1 * 0.78), r2 * 0.95, 4.6, left, woolId);
        // Twig arms.
        const Role arms = role(world, s, "arms", 2, 1);
        for (int k = 0; k < 2; k++) {
            const double side = k == 0 ? 1.0 : -1.0;
            auto [mesh, id] = parts.use(arms.names[k], arms.materials[0]);
            const Vec3 out = left * side;
            twigArm(*mesh, c1 + out * (r1 * 0.75) + Vec3(0, 0, 5.0), out, forward, id);
        }
    } else {
        // Bonnet: a hood round the back of the head, a frill, a pompom on top.
        const Role bonnet = role(world, s, "bonnet", 1, 2);
        auto [cloth, clothId] = parts.use(bonnet.names[0], bonnet.materials[0]);
        Frame hood = Frame::along(c2 - forward * 1.5 + Vec3(0, 0, 1.0), (Vec3(0, 0, 1) * 0.55 - forward).normalized(), Vec3(0, 0, 1));
        std::vector<Vec2> profile;
        for (int k = 0; k <= 6; k++) {
            const double a = kPi * 0.5 * k / 6.0;
            profile.push_back({(r2 + 2.2) * std::cos(a) * (k == 6 ? 0.0 : 1.0), (r2 + 2.2) * std::sin(a)});
        }
        addLathe(*cloth, hood, profile, 14, {}, clothId);
        auto [trim, trimId] = parts.use(bonnet.names[0], bonnet.materials[1]);
        Frame rim = hood;
        addTorus(*trim, rim, r2 + 2.0, 2.4, 16, 5, {}, trimId);
        addSphere(*trim, Frame::at(c2 - forward * (r2 * 0.85) + Vec3(0, 0, r2 * 0.9)).scaled(5.0, 5.0, 5.0), 8, 5, {}, trimId);
        // Ribbons under the chin.
        auto [ribbon, ribbonId] = parts.use(bonnet.names[0], bonnet.materials[0]);
        for (int k = -1; k <= 1; k += 2) {
            const Vec3 from = onBall(b, c2, r2 + 1.0, k * 80.0, -20.0);
            addTube(*ribbon, {from, onBall(b, c2, r2 + 1.0, k * 30.0, -62.0), onBall(b, c2, r2 + 2.5, k * 10.0, -80.0)},
                    {1.4, 1.3, 1.2}, 4, {}, ribbonId, true);
        }
        // Shawl round the shoulders.
        const Role shawl = role(world, s, "shawl", 1, 1);
        auto [wool, woolId] = parts.use(shawl.names[0], shawl.materials[0]);
        scarfRing(*wool, b, c1 + Vec3(0, 0, r1 * 0.72), r2 * 1.05, 4.2, -left, woolId);
    }
    s.check();
    parts.finish();
}

}  // namespace scenegen
