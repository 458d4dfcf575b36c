// Character: one snow figure of the scene brought to life.
//
// It hops along the floor, rocks from side to side while it walks, turns smoothly
// toward new directions, squashes its body when it lands, carries its attached parts
// (hat, nose, arms, buttons) along and can swing the scene's door open and shut. It
// rewrites the vertex positions of its body mesh every frame and gives every part a
// rotation matrix; the scene then draws them as usual. What it does and when comes
// from its character script (character_script.h), run on the figure's own clock.
//
//     Character snowman;
//     snowman.setGround(groundTriangle);          // z of its first vertex is the floor
//     snowman.load(&scene, facing, bodyNames, partNames, "snowman.script", door);
//     every frame, before Scene::render: snowman.update();
//
// Units: scene units and seconds; angles in radians. Flags: kJumping 1, kWalking 2,
// kBackward 32. The clock starts at the first update and reads the process time
// source (a fixed step makes every run the same). Everything is computed on the CPU:
// no GL context is needed, so tools and tests run the figure headless.
//
// Meshes are the scene's (not owned). Names the scene does not hold are skipped; a
// figure without body vertices still runs its clock, script, parts and door.
//
// Playing again from the start (a show sought back): load() notes the pose its meshes
// have (vertex positions, rest shape, normals, translations, part matrices) and
// rewind() puts them and the figure back as load() left them, keeping the commands.
#pragma once

#include "demo/load_report.h"
#include "engine/core/object_list.h"
#include "engine/core/timer.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/render/face.h"

#include <functional>
#include <vector>

class CharacterCommand;
class Mesh;
class Scene;
class SceneNode;
class Vertex;

class Character {
public:
    // Flag bits.
    static constexpr int kJumping = 1;
    static constexpr int kWalking = 2;
    static constexpr int kBackward = 32;

    // Motion constants.
    static constexpr float kGroundedHeight = 14.0f;         // hop height at or below which it stands
    static constexpr float kHopPhaseLead = 0.47123852f;     // a jump starts 3/4 pi into the hop sine
    static constexpr float kCatchUpStep = 0.025f;           // seconds per re-simulated step
    static constexpr float kCatchUpThreshold = 0.09f;       // later than this, a command is caught up

    Character();
    virtual ~Character();                   // destroys the commands
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    // Copies the triangle (its vertex references are the caller's and must outlive
    // the figure); the floor is the z of its first vertex.
    void setGround(const Face& face);
    // Sets the figure up: the meshes named (null-terminated lists) found in the
    // scene, the facing direction (its length times 200 is the speed), the script
    // read when scriptFile is given, door may be null. Always true.
    bool load(Scene* scene, const Vector3& direction, const char* const* bodyNames, const char* const* partNames,
              const char* scriptFile, SceneNode* door);
    // Reads the character script into the command list (part of load); a file that
    // cannot be opened reads as an empty script. False in that case. scriptReport()
    // then tells the first problem of the file (empty for a clean one).
    bool readScript(const char* file);
    const LoadReport& scriptReport() const { return scriptReport_; }
    // The same figure on meshes found anew (the scene was read again): as load() with
    // the same direction, keeping the commands it has.
    void rebind(Scene* scene, const char* const* bodyNames, const char* const* partNames, SceneNode* door);
    // Back to the moment load() ended: the meshes in the pose they had then, motion,
    // clock, door and script cursor at their start. The commands stay.
    void rewind();
    // Reads the script file again. A file without problems replaces the commands and
    // answers true (rewind() before the figure plays on); otherwise the commands stay
    // as they were and report says why.
    bool reloadScript(const char* file, LoadReport& report);
    // One frame: motion (once started), clock, door, script step.
    void update();
    // Brings the figure to `seconds` of its own clock as frames from its first update
    // would have: the frames replayed in laps of the time source's seek step (the
    // fixed step of a deterministic run gives exactly that run's figure), with their
    // motion, door and commands. The next update() goes on from there. A clock
    // already past `seconds` stays where it is.
    void seek(float seconds);
    // The script's start command: the meshes drop their z translation and from now
    // on the figure drives them (posed at once, so no frame shows them unposed).
    void start();
    // Turns toward v over the next frames (1 rad/s) and takes |v| as the speed at once.
    void setDirection(const Vector3& v);

    void replaceFlags(int newFlags);        // walking switched on adds jumping
    void setFlags(int bits);                // walking adds jumping
    void clearFlags(int bits);
    void openDoor();
    void closeDoor();
    void rewindDoor();

    // The script step that ends update(): runs the commands whose time has come,
    // re-simulating a slow frame in kCatchUpStep steps.
    void scriptStep();
    // Called with each command as it runs and the figure time it runs at (tools
    // print it, tests check the order); empty by default.
    using CommandListener = std::function<void(const CharacterCommand& command, float time)>;
    void setCommandListener(CommandListener listener) { commandListener_ = std::move(listener); }

    // The matrix the parts get, in the order SceneNode::setRotation takes (as GL
    // reads it back): translate to pivot, rock about side, translate back, lift by
    // (offset.x, offset.y, lift), then the orientation. Angles in radians.
    static Matrix4 partMatrix(const Matrix4& orientation, const Vector3& offset, float lift, const Vector3& pivot,
                              float rockAngle, const Vector3& side);
    // orientation followed by a turn of angle radians about axis (GL: multiply, rotate).
    static Matrix4 turnOrientation(const Matrix4& orientation, float angle, const Vector3& axis);

    // State, read-only (tools, tests, the Demo's debug display).
    float time() const { return time_; }                    // the figure's clock, seconds
    float previousTime() const { return previousTime_; }
    float frameTime() const { return frameTime_; }
    float lastScriptTime() const { return lastScriptTime_; }
    bool isStarted() const { return started_; }
    bool isScriptFinished() const { return scriptFinished_; }
    bool isScriptStepping() const { return scriptStepping_; }
    int flags() const { return flags_; }
    bool hasFlags(int bits) const { return (flags_ & bits) != 0; }
    const Vector3& walkDirection() const { return walkDirection_; }     // length = speed
    const Vector3& side() const { return side_; }           // rocking axis, across the figure
    const Vector3& offset() const { return offset_; }       // walked so far
    const Matrix4& orientation() const { return orientation_; }   // turned so far (row-vector order, as GL reads it)
    float rock() const { return rock_; }
    float maxRock() const { return maxRock_; }
    float maxHop() const { return maxHop_; }
    float pace() const { return pace_; }
    bool isPaceEnabled() const { return paceEnabled_; }
    float hopBase() const { return hopBase_; }
    float hopAmplitude() const { return hopAmplitude_; }
    float hopPhaseOrigin() const { return hopPhaseOrigin_; }
    bool isHopPhaseReset() const { return hopPhaseReset_; }
    float hopHeight() const;                // h at the current time: what the next update moves with
    bool isGrounded() const { return hopHeight() <= kGroundedHeight; }
    float rockAngle() const { return rockAngle_; }          // of the last motion step
    const Vector3& turnAxis() const { return turnAxis_; }
    float turnAngle() const { return turnAngle_; }          // 0 when no turn runs
    float turnDone() const { return turnDone_; }
    float turnRate() const { return turnRate_; }
    // Heading of travel in degrees about Z from +x (kept through a speed of 0).
    float heading() const;
    float groundOffset() const { return groundOffset_; }
    const Vector3& centre() const { return centre_; }
    const Vertex* topVertex() const { return topVertex_; }
    const Vertex* lowestVertex() const { return lowestVertex_; }
    bool isDoorActive() const { return doorActive_; }
    float doorTime() const { return doorTime_; }
    SceneNode* door() const { return door_; }
    Scene* scene() const { return scene_; }
    const ObjectList& commands() const { return commands_; }
    const CharacterCommand* nextCommand() const;            // null when finished
    const std::vector<Mesh*>& bodyMeshes() const { return bodyMeshes_; }
    const std::vector<Mesh*>& parts() const { return parts_; }
    const Face& ground() const { return ground_; }
    float groundZ() const;                  // z of the ground's first vertex, 0 without one

private:
    // One mesh as load() found it; the vertices and faces only of body meshes, whose
    // shape the figure rewrites.
    struct Pose {
        struct Corner {
            PackedVector3 position, rest, normal;
        };
        struct Facet {
            PackedVector3 normal, corners[3];
        };
        Mesh* mesh = nullptr;
        PackedVector3 translation, initialTranslation, centre;
        Matrix4 rotation;
        bool rotationInUse = false;
        bool compiled = false;
        std::vector<Corner> vertices;
        std::vector<Facet> faces;
    };

    void bindMeshes(Scene* scene, const char* const* bodyNames, const char* const* partNames, SceneNode* door);
    void notePoses();
    void restorePoses();
    void resetMotion();                     // load()'s state of motion, clock and door
    void clearCommands();
    void runCommand(const CharacterCommand& command);
    CharacterCommand* advanceCursor();     // null (and finished) past the last command
    void moveFigure();                      // update() step 1
    void restartClock();                    // the first update's clock reset
    void advanceClock();                    // update() after the lap: clock, door, script step
    // Body vertices and part matrices for hop height h; turning also turns the rest
    // shape and the orientation by turnStep for the next frame.
    void rewriteBody(float h, bool grounded, float turnStep, bool turning);
    void placeParts(float h, float turnStep, bool turning);
    double lap(Timer& timer);

    float lastScriptTime_ = 0.0f;
    bool scriptStepping_ = false;
    Timer catchUpTimer_;
    bool scriptFinished_ = true;
    bool doorActive_ = false;
    float doorTime_ = 0.0f;
    bool doorOpening_ = true;
    SceneNode* door_ = nullptr;             // not owned
    Scene* scene_ = nullptr;                // not owned
    ObjectList commands_;                   // owned CharacterCommands, file order
    bool started_ = false;
    float maxRock_ = 0.0f;
    float maxHop_ = 0.0f;
    float turnDone_ = 0.0f;
    float turnRate_ = 1.0f;
    Matrix4 orientation_;
    Vector3 offset_;
    bool hopPhaseReset_ = true;
    float hopBase_ = 20.0f;
    float hopAmplitude_ = 0.0f;
    float hopPhaseOrigin_ = 0.0f;
    bool paceEnabled_ = false;
    float rock_ = 0.0f;
    int flags_ = 0;
    Vector3 side_;
    Vector3 walkDirection_;
    float pace_ = 0.0f;
    Vector3 turnAxis_;
    float turnAngle_ = 0.0f;
    Vertex* topVertex_ = nullptr;           // in the last body mesh
    Vector3 centre_;
    float groundOffset_ = 20.0f;
    float previousTime_ = 0.0f;
    float time_ = 0.0f;
    float frameTime_ = 0.0f;
    // Plain arrays rather than intrusive lists: the meshes already sit in the
    // scene's lists, and a name given twice must not link a mesh into a list twice.
    std::vector<Mesh*> bodyMeshes_;         // not owned
    std::vector<Mesh*> parts_;              // not owned
    bool restart_ = true;
    Timer updateTimer_;
    Face ground_;
    Vertex* lowestVertex_ = nullptr;        // in the last body mesh

    float rockAngle_ = 0.0f;
    Vector3 heading_{1.0f, 0.0f, 0.0f};     // unit direction of travel, kept when the speed is 0
    bool catchingUp_ = false;
    bool shapeSkipped_ = false;             // seek: a frame whose body the next frame rewrites
    CommandListener commandListener_;

    Vector3 loadDirection_;                 // load()'s direction times 200
    Vector3 scriptDirection_;               // the walking direction load() leaves: D of a script read
    bool scriptRead_ = false;               // load() was given a script file
    LoadReport scriptReport_;
    std::vector<Pose> poses_;               // body meshes, then parts
};
