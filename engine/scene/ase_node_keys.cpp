/*
 * Turns the keys of camera and light objects into settings on the Camera and Light objects that it
 * hands to the scene builder. An object key creates the camera or light and makes it current; the
 * keys after it act on that one, and fail when there is none. A node name that differs from the
 * object's own marks the following transform as the target's, so the object's name has to be read
 * first. Both tables share one rotation pairing, which starts afresh with each object. Position
 * and rotation keys of animation tracks pass on to addAnimationKey.
 */
#include "engine/scene/ase_node_keys.h"

#include "engine/math/scalar.h"
#include "engine/platform/viewport.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/scene/ase_animation_keys.h"
#include "engine/scene/load_error.h"
#include "engine/scene/scene_builder.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

using namespace ase;

AseNodeKeys::AseNodeKeys(SceneBuilder& builder, LoadError& error, bool cameraSamples)
    : builder_(builder), error_(error), cameraSamples_(cameraSamples)
{
}

namespace {

Vector3 rotated(const Vector3& v, const Vector3& axis, float angle)
{
    Vector3 r = v;
    r.rotateAround(Vector3(0.0f, 0.0f, 0.0f), axis, angle);
    return r;
}

const Vector3 kForward(0.0f, 0.0f, -1.0f);     // the unrotated viewing and spot direction
const Vector3 kUp(0.0f, 1.0f, 0.0f);

}  // namespace

bool AseNodeKeys::pairRotation(bool axisKey, const char* const* t, Vector3& axis, float& angle)
{
    // The half in this key comes from its tokens, the other from the held member. On the first
    // half that member is not yet meaningful, so callers use axis and angle only when the result
    // is true.
    if (axisKey) {
        axis = vec(t, 0);
        angle = heldAngle_;
        if (!rotationHalfSeen_)
            heldAxis_ = axis;
    } else {
        // Negated once here for either order: a token of 0.5 gives -0.5, whether it is held or
        // completes the pair.
        angle = -toFloat(t[0]);
        axis = heldAxis_;
        if (!rotationHalfSeen_)
            heldAngle_ = angle;
    }
    const bool complete = rotationHalfSeen_;
    rotationHalfSeen_ = true;
    return complete;
}

// [SECTION] Cameras

bool AseNodeKeys::cameraKey(KeyId id, const char* const* t)
{
    if (id == kCameraObject) {
        camera_ = builder_.addCamera(std::make_unique<Camera>());
        // Without this reset, the first half read for this camera would be taken as completing the
        // pair of the previous camera or light.
        rotationHalfSeen_ = false;
        cameraTargetTrack_ = false;
        return true;
    }
    if (!camera_)
        return error_.fail("camera key outside a camera object");
    switch (id) {
    case kCameraName:
        camera_->setName(t[0]);
        break;
    case kCameraTmName:
        cameraTarget_ = std::strcmp(t[0], camera_->name()) != 0;
        break;
    case kCameraPos: {
        const Vector3 p = vec(t, 0);
        if (cameraTarget_) {
            camera_->setTarget(p);
        } else {
            camera_->setRestPosition(p);
            camera_->setEye(p);
        }
        break;
    }
    case kCameraRotAxis:
    case kCameraRotAngle: {
        Vector3 axis;
        float angle;
        // The target test comes first, so that a target's rotation never reaches pairRotation and
        // cannot fill a half of the camera's own.
        if (!cameraTarget_ && pairRotation(id == kCameraRotAxis, t, axis, angle)) {
            camera_->setUp(rotated(kUp, axis, angle));
            // The viewing point is placed one unit from the eye along the turned direction, so the
            // camera's position has to be read before its rotation is complete.
            camera_->setTarget(camera_->eye() + rotated(kForward, axis, angle));
            camera_->apply();
        }
        break;
    }
    case kCameraNear: {
        // No nearer than the viewport's own plane: the modeller's tiny near clips
        // would spend the depth buffer's precision in front of the eye.
        const float nearClip = toFloat(t[0]);
        // Written with >= so that a NaN, which fails the comparison, also gives the viewport's
        // plane.
        camera_->setNearClip(nearClip >= Viewport::kNearClip ? nearClip : Viewport::kNearClip);
        break;
    }
    case kCameraFar:
        camera_->setFarClip(toFloat(t[0]));
        break;
    case kCameraFov:
        // Radians to degrees: a token of a quarter of kExporterPi gives 45.
        camera_->setFieldOfView(toFloat(t[0]) * 180.0f / kmath::kExporterPi);
        break;
    case kCameraAnimName:
        cameraTargetTrack_ = std::strcmp(t[0], camera_->name()) != 0;
        break;
    case kCameraPosSample:
    case kCameraRotSample:
        // Sampled tracks only when asked, and never the target's: the camera's own
        // rotation samples already turn it towards wherever its target goes.
        if (!cameraSamples_ || cameraTargetTrack_)
            break;
        addAnimationKey(*camera_, id, t);
        break;
    case kCameraPosKey:
    case kCameraRotKey:
        // The target's keys are left out only when sampled tracks are on; otherwise they are added
        // to the camera too.
        if (cameraSamples_ && cameraTargetTrack_)
            break;
        addAnimationKey(*camera_, id, t);
        break;
    default:
        break;
    }
    return true;
}

// [SECTION] Lights

bool AseNodeKeys::lightKey(KeyId id, const char* const* t)
{
    if (id == kLightObject) {
        light_ = builder_.addLight(std::make_unique<Light>());
        lightTarget_ = false;
        lightOwnPosition_ = false;
        heldTargetSet_ = false;
        rotationHalfSeen_ = false;
        return true;
    }
    if (!light_)
        return error_.fail("light key outside a light object");
    switch (id) {
    case kLightName:
        light_->setName(t[0]);
        break;
    case kLightType: {
        std::string type = t[0];
        // The cast matters: tolower is undefined for a negative char other than EOF.
        for (char& c : type)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (type == "omni")
            light_->setSpotCutoff(Light::kOmniCutoff);
        break;
    }
    case kLightTmName:
        lightTarget_ = std::strcmp(t[0], light_->name()) != 0;
        break;
    case kLightPos: {
        const Vector3 p = vec(t, 0);
        if (!lightTarget_) {
            // Only the first position of the light's own node counts; later ones are ignored.
            if (!lightOwnPosition_) {
                light_->setPosition(p);
                light_->setRestPosition(p);
                lightOwnPosition_ = true;
                // A target read before the light's own position gives the direction now.
                if (heldTargetSet_)
                    light_->setSpotDirection((heldTarget_ - p).normalize());
            }
        } else if (lightOwnPosition_) {
            // From the light towards its target: a light at (0, 10, 0) with its target at the
            // origin points along (0, -1, 0).
            light_->setSpotDirection((p - light_->position()).normalize());
        } else {
            heldTarget_ = p;
            heldTargetSet_ = true;
        }
        break;
    }
    case kLightRotAxis:
    case kLightRotAngle: {
        Vector3 axis;
        float angle;
        if (!lightTarget_ && pairRotation(id == kLightRotAxis, t, axis, angle))
            light_->setSpotDirection(rotated(kForward, axis, angle));
        break;
    }
    case kLightHotspot:
        // A hotspot of 45 gives a cutoff of 22.5.
        light_->setSpotCutoff(toFloat(t[0]) / 2.0f);       // the hotspot is the cone's full angle
        break;
    case kLightColour:
        light_->setDiffuse(colour3(t));
        break;
    case kLightIntensity: {
        const float k = toFloat(t[0]);
        // Scales the diffuse colour set so far, so a colour key read later replaces the scaled
        // result. A red of 0.5 with an intensity of 2 becomes 1.
        Colour c = light_->diffuse();
        c.r *= k;
        c.g *= k;
        c.b *= k;
        light_->setDiffuse(c);
        break;
    }
    case kLightPosKey:
    case kLightRotKey:
        addAnimationKey(*light_, id, t);
        break;
    default:
        break;
    }
    return true;
}
