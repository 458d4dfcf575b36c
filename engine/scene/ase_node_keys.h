// AseNodeKeys: the ASE camera and light tables. A camera or light object carries its
// own node transform and, for a camera or spot light with a target, the target's; the
// two are told apart by their names. The node rotation (axis and angle, in either
// order) becomes the camera's up and viewing direction or the light's spot direction.
// Cameras and lights go to the scene as they start.
//
// Errors: a key outside its object fails, recorded in the shared LoadError.
// Threads: the loading thread.
#pragma once

#include "engine/math/vector3.h"
#include "engine/scene/ase_keys.h"

class Camera;
class LoadError;
class Light;
class SceneBuilder;

class AseNodeKeys {
public:
    // cameraSamples: cameras follow their sampled tracks (and not their target's).
    AseNodeKeys(SceneBuilder& builder, LoadError& error, bool cameraSamples);

    bool cameraKey(ase::KeyId id, const char* const* tokens);
    bool lightKey(ase::KeyId id, const char* const* tokens);

private:
    // The rotation's two keys: the first is held, the second completes the pair. True,
    // with the pair, once both are known.
    bool pairRotation(bool axisKey, const char* const* tokens, Vector3& axis, float& angle);

    SceneBuilder& builder_;
    LoadError& error_;
    bool cameraSamples_;
    Camera* camera_ = nullptr;              // owned by the scene
    Light* light_ = nullptr;                // owned by the scene
    bool cameraTarget_ = false;             // the node transform being read is the target's
    bool cameraTargetTrack_ = false;        // the animation being read is the target's
    bool lightTarget_ = false;
    bool lightOwnPosition_ = false;
    bool heldTargetSet_ = false;
    bool rotationHalfSeen_ = false;
    float heldAngle_ = 0.0f;                // radians, negated
    Vector3 heldAxis_;
    Vector3 heldTarget_;
};
