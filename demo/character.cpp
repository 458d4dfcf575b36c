#include "demo/character.h"

#include "demo/character_script.h"
#include "engine/core/time_source.h"
#include "engine/math/scalar.h"
#include "engine/platform/vfs.h"
#include "engine/render/mesh.h"
#include "engine/render/scene_node.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSpeedScale = 200.0f;           // load: a unit direction walks 200 units/s
constexpr float kRadiansToDegrees = 57.2958f;   // as the part matrices are built
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

const Vector3 kOrigin(0.0f, 0.0f, 0.0f);
const Vector3 kUp(0.0f, 0.0f, 1.0f);

bool isFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Matrices in the order GL keeps them (glGetFloatv, glMultMatrixf) and SceneNode::
// setRotation takes them: the transpose of the column-vector matrix, so that
// "GL: A then B" is B.product(A) here.
Matrix4 glTranslation(const Vector3& t)
{
    Matrix4 m;
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

// glRotatef(degrees, axis): a right-handed turn about the normalised axis. As Mesa
// does it: an axis along one coordinate turns about it whatever its length, any
// other axis shorter than 1e-4 turns nothing.
Matrix4 glRotation(float degrees, const Vector3& axis)
{
    Matrix4 m;
    float x = axis.x, y = axis.y, z = axis.z;
    const int zeros = (x == 0.0f) + (y == 0.0f) + (z == 0.0f);
    if (zeros == 2) {
        x = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
        y = y > 0.0f ? 1.0f : (y < 0.0f ? -1.0f : 0.0f);
        z = z > 0.0f ? 1.0f : (z < 0.0f ? -1.0f : 0.0f);
    } else {
        const float length = axis.length();
        if (length <= 1.0e-4f)
            return m;
        x /= length;
        y /= length;
        z /= length;
    }
    const double radians = static_cast<double>(degrees) * kDegreesToRadians;
    const float s = static_cast<float>(std::sin(radians));
    const float c = static_cast<float>(std::cos(radians));
    const float k = 1.0f - c;
    // Column-vector rows, stored transposed.
    const float r[3][3] = {{k * x * x + c, k * x * y - z * s, k * z * x + y * s},
                           {k * x * y + z * s, k * y * y + c, k * y * z - x * s},
                           {k * z * x - y * s, k * y * z + x * s, k * z * z + c}};
    for (int row = 0; row < 3; row++)
        for (int column = 0; column < 3; column++)
            m.m[4 * column + row] = r[row][column];
    return m;
}

// A turn about a line through the origin, worked out once and applied to many
// points: the same right-handed turn as Vector3::rotateAround, to float precision.
// A zero axis turns nothing.
class Turn {
public:
    Turn(const Vector3& axis, float radians)
    {
        const Vector3 u = axis.normalized();
        if (u.length() == 0.0f || radians == 0.0f)
            return;
        identity_ = false;
        const float s = kmath::sinF(radians), c = kmath::cosF(radians), k = 1.0f - c;
        const float r[9] = {k * u.x * u.x + c,       k * u.x * u.y - u.z * s, k * u.x * u.z + u.y * s,
                            k * u.x * u.y + u.z * s, k * u.y * u.y + c,       k * u.y * u.z - u.x * s,
                            k * u.x * u.z - u.y * s, k * u.y * u.z + u.x * s, k * u.z * u.z + c};
        std::copy(r, r + 9, m_);
    }

    Vector3 apply(const Vector3& v) const
    {
        if (identity_)
            return v;
        return Vector3(m_[0] * v.x + m_[1] * v.y + m_[2] * v.z, m_[3] * v.x + m_[4] * v.y + m_[5] * v.z,
                       m_[6] * v.x + m_[7] * v.y + m_[8] * v.z);
    }
    // About the line through pivot.
    Vector3 apply(const Vector3& v, const Vector3& pivot) const
    {
        return identity_ ? v : pivot + apply(v - pivot);
    }

private:
    float m_[9] = {};
    bool identity_ = true;
};

}  // namespace

Character::Character() = default;

Character::~Character()
{
    clearCommands();
}

void Character::clearCommands()
{
    while (CListObject* o = commands_.head()) {
        commands_.remove(o);
        delete static_cast<CharacterCommand*>(o);
    }
}

void Character::setGround(const Face& face)
{
    ground_ = face;
    if (lowestVertex_)
        groundOffset_ = lowestVertex_->z - groundZ() + 20.0f;
}

float Character::groundZ() const
{
    const Vertex* first = ground_.vertex(0);
    return first ? first->z : 0.0f;
}

// [SECTION] Loading

bool Character::load(Scene* scene, const Vector3& direction, const char* const* bodyNames, const char* const* partNames,
                     const char* scriptFile, SceneNode* door)
{
    loadDirection_ = isFinite(direction) ? direction * kSpeedScale : Vector3();
    bindMeshes(scene, bodyNames, partNames, door);
    resetMotion();

    clearCommands();
    scriptStepping_ = false;
    scriptFinished_ = true;
    catchingUp_ = false;
    scriptRead_ = false;
    scriptReport_.clear();
    if (scriptFile)
        readScript(scriptFile);
    return true;
}

void Character::bindMeshes(Scene* scene, const char* const* bodyNames, const char* const* partNames, SceneNode* door)
{
    scene_ = scene;
    door_ = door;
    bodyMeshes_.clear();
    parts_.clear();
    for (const char* const* name = bodyNames; name && *name; name++)
        if (Mesh* mesh = scene ? scene->findMesh(*name) : nullptr)
            bodyMeshes_.push_back(mesh);
    for (const char* const* name = partNames; name && *name; name++)
        if (Mesh* mesh = scene ? scene->findMesh(*name) : nullptr)
            parts_.push_back(mesh);

    // Lowest, top and centre of the last body mesh found.
    lowestVertex_ = nullptr;
    topVertex_ = nullptr;
    centre_ = Vector3();
    if (!bodyMeshes_.empty()) {
        const ObjectList& vertices = bodyMeshes_.back()->vertices();
        float minZ = 4026531840.0f;
        float maxZ = -1e8f;
        Vector3 sum;
        int count = 0;
        for (CListObject* o = vertices.head(); o; o = vertices.nextOf(o)) {
            Vertex* v = static_cast<Vertex*>(o);
            if (v->z <= minZ) {
                minZ = v->z;
                lowestVertex_ = v;
            }
            if (v->z > maxZ) {
                maxZ = v->z;
                topVertex_ = v;
            }
            sum += *v;
            count++;
        }
        if (count > 0)
            centre_ = sum * (1.0f / static_cast<float>(count));
    }
    notePoses();
}

void Character::resetMotion()
{
    doorActive_ = false;
    doorTime_ = 0.0f;
    doorOpening_ = true;
    started_ = false;

    walkDirection_ = loadDirection_.normalized();
    heading_ = walkDirection_.length() != 0.0f ? walkDirection_ : Vector3(1.0f, 0.0f, 0.0f);
    side_ = heading_;
    side_.rotateAround(kOrigin, kUp, kmath::kQuarterTurn);     // side: the direction a quarter turn about Z

    flags_ = 0;
    restart_ = true;
    time_ = previousTime_ = frameTime_ = 0.0f;
    lastScriptTime_ = 0.0f;
    rock_ = 0.0f;
    rockAngle_ = 0.0f;
    pace_ = 0.0f;
    paceEnabled_ = false;
    hopPhaseOrigin_ = 0.0f;
    hopAmplitude_ = 0.0f;
    hopBase_ = 20.0f;
    hopPhaseReset_ = true;
    // Without body vertices the floor counts as the lowest point.
    groundOffset_ = (lowestVertex_ ? lowestVertex_->z - groundZ() : 0.0f) + 20.0f;
    offset_ = Vector3();
    orientation_ = Matrix4();
    turnAxis_ = Vector3();
    turnAngle_ = 0.0f;
    turnDone_ = 0.0f;
    turnRate_ = 1.0f;
    // What setDirection gives for a speed of 0, should the direction be zero.
    maxHop_ = 21.0f;
    maxRock_ = 0.05f;
    setDirection(loadDirection_);
    scriptDirection_ = walkDirection_;
}

bool Character::readScript(const char* file)
{
    clearCommands();
    scriptStepping_ = true;
    scriptFinished_ = false;
    scriptRead_ = true;
    scriptReport_.clear();
    ScriptNotes notes;
    const bool opened = readCharacterScript(file, flags_, walkDirection_, commands_, &notes);
    commands_.seek(0);
    if (!opened)
        scriptReport_.set(file, 0, std::string("cannot be read (") + vfs_lastErrorText() + ")");
    else if (!notes.empty())
        scriptReport_.set(file, notes.front().line, notes.front().text);
    return opened;
}

bool Character::reloadScript(const char* file, LoadReport& report)
{
    // F and D as load() read them: the figure's state right after load.
    ObjectList fresh;
    report.clear();
    ScriptNotes notes;
    if (!readCharacterScript(file, 0, scriptDirection_, fresh, &notes))
        report.set(file, 0, std::string("cannot be read (") + vfs_lastErrorText() + ")");
    // A word read for what it is not stays a word read: only what was lost refuses.
    for (const ScriptNote& note : notes)
        if (!note.warning)
            report.set(file, note.line, note.text);
    if (!report.empty()) {
        while (CListObject* o = fresh.head()) {
            fresh.remove(o);
            delete static_cast<CharacterCommand*>(o);
        }
        return false;
    }
    clearCommands();
    while (CListObject* o = fresh.head()) {
        fresh.remove(o);
        commands_.insert(o);
    }
    commands_.seek(0);
    scriptRead_ = true;
    scriptReport_.clear();
    return true;
}

void Character::rebind(Scene* scene, const char* const* bodyNames, const char* const* partNames, SceneNode* door)
{
    bindMeshes(scene, bodyNames, partNames, door);
    rewind();
}

void Character::rewind()
{
    restorePoses();
    resetMotion();
    catchingUp_ = false;
    scriptStepping_ = scriptRead_;
    scriptFinished_ = !scriptRead_;
    commands_.seek(0);
}

void Character::notePoses()
{
    poses_.clear();
    const auto note = [this](Mesh* mesh, bool body) {
        Pose pose;
        pose.mesh = mesh;
        pose.translation = PackedVector3(mesh->translation());
        pose.initialTranslation = PackedVector3(mesh->initialTranslation());
        pose.centre = PackedVector3(mesh->centre());
        pose.rotation = mesh->rotation();
        pose.rotationInUse = mesh->rotationInUse();
        pose.compiled = mesh->isCompiled();
        if (body) {
            const ObjectList& vertices = mesh->vertices();
            for (CListObject* o = vertices.head(); o; o = vertices.nextOf(o)) {
                const Vertex& v = *static_cast<const Vertex*>(o);
                pose.vertices.push_back({PackedVector3(v), PackedVector3(v.restPosition()), v.packedNormal()});
            }
            const ObjectList& faces = mesh->faces();
            for (CListObject* o = faces.head(); o; o = faces.nextOf(o)) {
                const Face& f = *static_cast<const Face*>(o);
                Pose::Facet facet;
                facet.normal = PackedVector3(f.normal());
                for (int k = 0; k < 3; k++)
                    facet.corners[k] = PackedVector3(f.cornerNormal(k));
                pose.faces.push_back(facet);
            }
        }
        poses_.push_back(std::move(pose));
    };
    for (Mesh* mesh : bodyMeshes_)
        note(mesh, true);
    for (Mesh* mesh : parts_)
        note(mesh, false);
}

void Character::restorePoses()
{
    const auto vector = [](const PackedVector3& p) { return p.value(); };
    for (const Pose& pose : poses_) {
        Mesh& mesh = *pose.mesh;
        mesh.setTranslation(vector(pose.translation));
        mesh.setInitialTranslation(vector(pose.initialTranslation));
        mesh.setCentre(vector(pose.centre));
        mesh.setRotation(pose.rotation);
        mesh.setRotationInUse(pose.rotationInUse);
        size_t index = 0;
        const ObjectList& vertices = mesh.vertices();
        for (CListObject* o = vertices.head(); o && index < pose.vertices.size(); o = vertices.nextOf(o), index++) {
            Vertex& v = *static_cast<Vertex*>(o);
            const Pose::Corner& corner = pose.vertices[index];
            static_cast<Vector3&>(v) = vector(corner.position);
            v.setRestPosition(vector(corner.rest));
            v.setNormal(vector(corner.normal));
        }
        index = 0;
        const ObjectList& faces = mesh.faces();
        for (CListObject* o = faces.head(); o && index < pose.faces.size(); o = faces.nextOf(o), index++) {
            Face& f = *static_cast<Face*>(o);
            const Pose::Facet& facet = pose.faces[index];
            f.setNormal(facet.normal);
            for (int k = 0; k < 3; k++)
                f.setCornerNormal(k, facet.corners[k]);
        }
        // What a display list held when load() ran is what it shows again.
        if (pose.compiled && !mesh.isCompiled())
            mesh.compile();
    }
}

// [SECTION] Commands, flags and the door

void Character::start()
{
    started_ = true;
    const auto drop = [](Mesh* mesh) {
        Vector3 t = mesh->translation();
        t.z = 0.0f;
        mesh->setTranslation(t);
        t = mesh->initialTranslation();
        t.z = 0.0f;
        mesh->setInitialTranslation(t);
        mesh->invalidate();
    };
    for (Mesh* mesh : bodyMeshes_)
        drop(mesh);
    for (Mesh* mesh : parts_)
        drop(mesh);
    // Pose the figure for its current state at once: with the z translations gone,
    // the meshes drawn before the next update would otherwise stand as far off the
    // floor as their pivots were.
    const float h = hopHeight();
    rockAngle_ = kmath::sinF(10.0f * time_) * rock_;
    rewriteBody(h, h <= kGroundedHeight, 0.0f, false);
    placeParts(h, 0.0f, false);
}

void Character::setDirection(const Vector3& v)
{
    if (!isFinite(v))
        return;
    if (v == walkDirection_)
        return;
    // A figure standing still (speed 0) turns from the way it faced.
    const Vector3 from = walkDirection_.length() != 0.0f ? walkDirection_ : heading_;
    const float speed = v.length();

    turnAxis_ = from.cross(v).normalized();
    turnDone_ = 0.0f;
    turnRate_ = 1.0f;
    const float quotient = from.dot(v) / (speed * from.length());
    turnAngle_ = quotient >= -1.0f && quotient <= 1.0f ? kmath::acosF(quotient) : 0.0f;    // NaN: no turn
    if (turnAngle_ != 0.0f && turnAxis_.length() == 0.0f) {
        if (quotient < 0.0f) {
            // Exactly opposite: turn about the vertical (about x for a vertical heading).
            const Vector3 across = from.cross(kUp);
            turnAxis_ = across.length() != 0.0f ? kUp : Vector3(1.0f, 0.0f, 0.0f);
        } else {
            turnAngle_ = 0.0f;      // parallel: rounding left a sliver of an angle
        }
    }

    walkDirection_ = from.normalized() * speed;
    heading_ = from.normalized();
    maxHop_ = std::max(speed * 0.2f, 21.0f);
    maxRock_ = std::max(std::min(speed * 0.001f, 0.2f), 0.05f);
}

void Character::replaceFlags(int newFlags)
{
    if (!(flags_ & kWalking) && (newFlags & kWalking))
        newFlags |= kJumping;
    flags_ = newFlags;
}

void Character::setFlags(int bits)
{
    if (bits & kWalking)
        bits |= kJumping;
    flags_ |= bits;
}

void Character::clearFlags(int bits)
{
    flags_ &= ~bits;
}

void Character::openDoor()
{
    doorActive_ = true;
    doorOpening_ = true;
}

void Character::closeDoor()
{
    doorActive_ = true;
    doorOpening_ = false;
}

void Character::rewindDoor()
{
    if (door_)
        door_->rewind();
}

// [SECTION] One frame

float Character::hopHeight() const
{
    return std::fabs(kmath::sinF(5.0f * (time_ - hopPhaseOrigin_)) * hopAmplitude_) + hopBase_;
}

float Character::heading() const
{
    const Vector3& d = walkDirection_.length() != 0.0f ? walkDirection_ : heading_;
    return static_cast<float>(std::atan2(static_cast<double>(d.y), static_cast<double>(d.x)) / kDegreesToRadians);
}

double Character::lap(Timer& timer)
{
    const double seconds = timer.elapsed();
    // With a fixed step no time passes inside a frame: a catch-up takes none.
    return catchingUp_ && TimeSource::isFixed() ? 0.0 : seconds;
}

void Character::update()
{
    if (started_)
        moveFigure();
    restartClock();
    frameTime_ = static_cast<float>(lap(updateTimer_));
    advanceClock();
}

void Character::seek(float seconds)
{
    restartClock();
    const float step = static_cast<float>(TimeSource::seekStep());
    // Frames up to the one that starts at `seconds`: half a step's slack for the
    // rounding of the sums. Every frame rewrites the whole body from its rest shape,
    // so a frame that surely has three more after it only keeps what the next one
    // reads: its lowest vertex (the pivot) and the rest shape as it turns.
    while (time_ + step * 0.5f < seconds) {
        shapeSkipped_ = time_ + step * 3.5f < seconds;
        if (started_)
            moveFigure();
        shapeSkipped_ = false;
        frameTime_ = step;
        advanceClock();
    }
    updateTimer_.reset();
}

void Character::restartClock()
{
    if (restart_) {
        restart_ = false;
        updateTimer_.reset();
        time_ = 0.0f;
        lastScriptTime_ = 0.0f;
    }
}

void Character::advanceClock()
{
    previousTime_ = time_;
    time_ += frameTime_;

    if (doorActive_) {
        doorTime_ += doorOpening_ ? frameTime_ : -frameTime_;
        const float end = door_ ? door_->rotationEnd() : 0.0f;
        doorTime_ = std::max(0.0f, std::min(doorTime_, end));
        if (door_)
            door_->animate(doorTime_);
    }

    if (scriptStepping_)
        scriptStep();
}

void Character::moveFigure()
{
    const float dt = frameTime_;
    const float h = hopHeight();
    const bool grounded = h <= kGroundedHeight;
    const bool backward = (flags_ & kBackward) != 0;

    if (flags_ & kWalking) {
        if (!backward) {
            if (rock_ < maxRock_)
                rock_ += 0.2f * dt;
            else
                rock_ = maxRock_;
            if (pace_ < 1.0f && paceEnabled_)
                pace_ += dt;
            if (pace_ > 1.0f)
                pace_ = 1.0f;
        } else {
            if (rock_ > -maxRock_)
                rock_ -= 0.2f * dt;
            else
                rock_ = -maxRock_;
            if (pace_ > -1.0f && paceEnabled_)
                pace_ -= dt;
            if (pace_ < -1.0f)
                pace_ = -1.0f;
        }
        if (!paceEnabled_ && groundOffset_ + 10.0f > h)
            paceEnabled_ = true;
    } else {
        paceEnabled_ = false;
        if (!backward) {
            rock_ = std::max(rock_ - 0.05f * dt, 0.0f);
            pace_ = std::max(pace_ - 0.5f * dt, 0.0f);
        } else {
            rock_ = std::min(rock_ + 0.05f * dt, 0.0f);
            pace_ = std::min(pace_ + 0.5f * dt, 0.0f);
        }
    }

    if (flags_ & kJumping) {
        if (hopPhaseReset_) {
            hopPhaseReset_ = false;
            hopPhaseOrigin_ = time_ - kHopPhaseLead;
        }
        if (hopAmplitude_ < maxHop_)
            hopAmplitude_ += 120.0f * dt;
        else
            hopAmplitude_ = maxHop_;
        if (hopBase_ > 0.0f)
            hopBase_ -= 60.0f * dt;
        else
            hopBase_ = 0.0f;
    } else {
        hopPhaseReset_ = true;
        if (hopAmplitude_ > 0.0f)
            hopAmplitude_ -= 40.0f * dt;
        else
            hopAmplitude_ = 0.0f;
        if (hopBase_ < 15.0f)
            hopBase_ += 14.0f * dt;
        else
            hopBase_ = 15.0f;
    }

    rockAngle_ = kmath::sinF(10.0f * time_) * rock_;

    // The figure travels only while it is in the air.
    if (!grounded)
        offset_ += walkDirection_ * pace_ * dt;

    // Turning; the step that reaches the full angle is not applied.
    turnDone_ += dt * turnRate_;
    if (turnDone_ >= turnAngle_)
        turnAngle_ = 0.0f;
    const float turnStep = dt * turnRate_;
    if (turnAngle_ != 0.0f) {
        walkDirection_.rotateAround(kOrigin, turnAxis_, turnStep);
        side_.rotateAround(kOrigin, turnAxis_, turnStep);
        heading_.rotateAround(kOrigin, turnAxis_, turnStep);
    }

    rewriteBody(h, grounded, turnStep, turnAngle_ != 0.0f);
    placeParts(h, turnStep, turnAngle_ != 0.0f);
}

void Character::rewriteBody(float h, bool grounded, float turnStep, bool turning)
{
    if (!lowestVertex_ || !topVertex_)
        return;
    const float G = groundZ();
    const float T = topVertex_->restPosition().z;
    const float L = lowestVertex_->restPosition().z;
    const float height = T - L;
    const float s = G - h + groundOffset_;
    const Turn rocking(side_, rockAngle_);
    const Turn turn(turnAxis_, turning ? turnStep : 0.0f);

    for (Mesh* mesh : bodyMeshes_) {
        const ObjectList& vertices = mesh->vertices();
        for (CListObject* o = vertices.head(); o; o = vertices.nextOf(o)) {
            Vertex& v = *static_cast<Vertex*>(o);
            if (shapeSkipped_ && &v != lowestVertex_) {
                if (turning)
                    v.setRestPosition(turn.apply(v.restPosition()));
                continue;
            }
            const Vector3& r = v.restPosition();
            Vector3 p(r.x, r.y, h + r.z - groundOffset_);
            // Squashed toward the floor and bulged at the height of the centre;
            // a body without height has nothing to squash.
            if (grounded && height != 0.0f) {
                p.z += s * (T - r.z) / height;
                const float rho = kmath::sqrtF(r.x * r.x + r.y * r.y);
                if (rho != 0.0f) {
                    const float k = 1.0f + (1.0f - std::fabs(r.z - centre_.z) / (height * 0.5f)) * s * 0.6f / rho;
                    p.x = r.x * k;
                    p.y = r.y * k;
                }
            }
            p += offset_;
            // About the lowest vertex as it is now: vertices before it in the list
            // see where it was in the previous frame.
            const Vector3 pivot = *lowestVertex_;
            if (p != pivot)
                p = rocking.apply(p, pivot);
            static_cast<Vector3&>(v) = p;
            if (turning)
                v.setRestPosition(turn.apply(r));
        }
        if (!shapeSkipped_)
            mesh->computeNormals();
    }
}

Matrix4 Character::partMatrix(const Matrix4& orientation, const Vector3& offset, float lift, const Vector3& pivot,
                              float rockAngle, const Vector3& side)
{
    // GL order: translate P, rotate about side, translate -P, translate to the hop,
    // multiply by the orientation; in GL's storage order each step multiplies from
    // the left.
    return orientation.product(glTranslation(Vector3(offset.x, offset.y, lift)))
        .product(glTranslation(Vector3() - pivot))
        .product(glRotation(rockAngle * kRadiansToDegrees, side))
        .product(glTranslation(pivot));
}

Matrix4 Character::turnOrientation(const Matrix4& orientation, float angle, const Vector3& axis)
{
    return glRotation(angle * kRadiansToDegrees, axis).product(orientation);
}

void Character::placeParts(float h, float turnStep, bool turning)
{
    const Vector3 pivot = lowestVertex_ ? Vector3(*lowestVertex_) : Vector3();
    const Matrix4 m = partMatrix(orientation_, offset_, h + offset_.z - groundOffset_, pivot, rockAngle_, side_);
    if (turning)
        orientation_ = turnOrientation(orientation_, turnStep, turnAxis_);
    for (Mesh* part : parts_)
        part->setRotation(m);
}

// [SECTION] Script step

const CharacterCommand* Character::nextCommand() const
{
    return scriptFinished_ ? nullptr : static_cast<const CharacterCommand*>(commands_.current());
}

void Character::runCommand(const CharacterCommand& command)
{
    if (commandListener_)
        commandListener_(command, time_);
    switch (command.kind) {
    case CharacterCommand::kStart:
        start();
        break;
    case CharacterCommand::kFlags:
        replaceFlags(command.flags);
        break;
    case CharacterCommand::kDirection:
        setDirection(command.direction);
        break;
    case CharacterCommand::kDoor:
        if (command.open)
            openDoor();
        else
            closeDoor();
        break;
    }
}

CharacterCommand* Character::advanceCursor()
{
    if (!commands_.next()) {
        scriptFinished_ = true;
        return nullptr;
    }
    return static_cast<CharacterCommand*>(commands_.current());
}

void Character::scriptStep()
{
    if (scriptFinished_)
        return;
    CharacterCommand* c = static_cast<CharacterCommand*>(commands_.current());
    while (c && time_ >= c->time) {
        if (time_ - c->time <= kCatchUpThreshold) {
            runCommand(*c);
            c = advanceCursor();
            continue;
        }
        // A slow frame: re-simulate from the previous step in fixed steps, so that
        // each command takes effect at its point of the motion.
        for (;;) {
            const float target = time_;
            time_ = lastScriptTime_;
            catchUpTimer_.reset();
            bool ranCommand = false;
            catchingUp_ = true;
            while (time_ < target) {
                const float t = time_;
                const float measured = frameTime_;
                scriptStepping_ = false;
                frameTime_ = kCatchUpStep;
                update();
                float next = t + kCatchUpStep;
                if (!(next > t))
                    next = target;      // a clock so large that the step no longer counts
                time_ = next;
                frameTime_ = measured;
                scriptStepping_ = true;
                if (c && time_ >= c->time) {
                    runCommand(*c);
                    c = advanceCursor();
                    ranCommand = true;
                }
            }
            const float spent = static_cast<float>(lap(catchUpTimer_));
            catchingUp_ = false;
            time_ = target + spent;
            previousTime_ = time_;
            updateTimer_.reset();
            // Due again (commands sharing a step, or one the spent time reached):
            // catch up once more from the previous step. A pass that neither ran a
            // command nor moved the clock would repeat itself: stop there.
            if (!(c && time_ >= c->time) || (!ranCommand && !(time_ > target)))
                break;
        }
        break;
    }
    lastScriptTime_ = time_;
}
