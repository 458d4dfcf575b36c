// The ASE camera and light tables. A camera or light object carries its own node
// transform and, for a camera or spot light with a target, the target's; the two
// are told apart by their names. The node rotation (axis and angle) becomes the
// camera's up and viewing direction or the light's spot direction.
#include "engine/math/scalar.h"
#include "engine/platform/viewport.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/scene/ase_loader.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

using namespace ase;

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

bool Scene::AseLoader::pairRotation(bool axisKey, const char* const* t, Vector3& axis, float& angle)
{
    if (axisKey) {
        axis = vec(t, 0);
        angle = heldAngle;
        if (!rotationHalfSeen)
            heldAxis = axis;
    } else {
        angle = -toFloat(t[0]);
        axis = heldAxis;
        if (!rotationHalfSeen)
            heldAngle = angle;
    }
    const bool complete = rotationHalfSeen;
    rotationHalfSeen = true;
    return complete;
}

// [SECTION] Cameras

bool Scene::AseLoader::keyCamera(KeyId id, int n, const char* const* t)
{
    if (id == kCameraObject) {
        auto created = std::make_unique<Camera>();
        camera = created.get();
        scene.cameras_.insert(created.release());
        rotationHalfSeen = false;
        cameraTargetTrack = false;
        return true;
    }
    if (!camera)
        return scene.fail("camera key outside a camera object");
    switch (id) {
    case kCameraName:
        camera->setName(t[0]);
        break;
    case kCameraTmName:
        cameraTarget = std::strcmp(t[0], camera->name()) != 0;
        break;
    case kCameraPos: {
        const Vector3 p = vec(t, 0);
        if (cameraTarget) {
            camera->setTarget(p);
        } else {
            camera->setRestPosition(p);
            camera->setEye(p);
        }
        break;
    }
    case kCameraRotAxis:
    case kCameraRotAngle: {
        Vector3 axis;
        float angle;
        if (!cameraTarget && pairRotation(id == kCameraRotAxis, t, axis, angle)) {
            camera->setUp(rotated(kUp, axis, angle));
            camera->setTarget(camera->eye() + rotated(kForward, axis, angle));
            camera->apply();
        }
        break;
    }
    case kCameraNear: {
        // No nearer than the viewport's own plane: the modeller's tiny near clips
        // would spend the depth buffer's precision in front of the eye.
        const float nearClip = toFloat(t[0]);
        camera->setNearClip(nearClip >= Viewport::kNearClip ? nearClip : Viewport::kNearClip);
        break;
    }
    case kCameraFar:
        camera->setFarClip(toFloat(t[0]));
        break;
    case kCameraFov:
        camera->setFieldOfView(toFloat(t[0]) * 180.0f / kmath::kExporterPi);
        break;
    case kCameraAnimName:
        cameraTargetTrack = std::strcmp(t[0], camera->name()) != 0;
        break;
    case kCameraPosSample:
    case kCameraRotSample:
        // Sampled tracks only when asked, and never the target's: the camera's own
        // rotation samples already turn it towards wherever its target goes.
        if (!scene.cameraSamples_ || cameraTargetTrack)
            break;
        return keyAnimation(camera, id, t);
    case kCameraPosKey:
    case kCameraRotKey:
        if (scene.cameraSamples_ && cameraTargetTrack)
            break;
        return keyAnimation(camera, id, t);
    default:
        break;
    }
    return true;
}

// [SECTION] Lights

bool Scene::AseLoader::keyLight(KeyId id, int n, const char* const* t)
{
    if (id == kLightObject) {
        light = scene.lightSet_.add(std::make_unique<Light>());
        lightTarget = false;
        lightPositionSeen = false;
        lightOwnPosition = false;
        heldTargetSet = false;
        rotationHalfSeen = false;
        return true;
    }
    if (!light)
        return scene.fail("light key outside a light object");
    switch (id) {
    case kLightName:
        light->setName(t[0]);
        break;
    case kLightType: {
        std::string type = t[0];
        for (char& c : type)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (type == "omni")
            light->setSpotCutoff(Light::kOmniCutoff);
        break;
    }
    case kLightTmName:
        lightTarget = std::strcmp(t[0], light->name()) != 0;
        break;
    case kLightPos: {
        const Vector3 p = vec(t, 0);
        if (!lightTarget) {
            if (!lightOwnPosition) {
                light->setPosition(p);
                light->setRestPosition(p);
                lightOwnPosition = true;
                // A target read before the light's own position gives the direction now.
                if (heldTargetSet)
                    light->setSpotDirection((heldTarget - p).normalize());
            }
        } else if (lightOwnPosition) {
            light->setSpotDirection((p - light->position()).normalize());
        } else {
            heldTarget = p;
            heldTargetSet = true;
        }
        lightPositionSeen = true;
        break;
    }
    case kLightRotAxis:
    case kLightRotAngle: {
        Vector3 axis;
        float angle;
        if (!lightTarget && pairRotation(id == kLightRotAxis, t, axis, angle))
            light->setSpotDirection(rotated(kForward, axis, angle));
        break;
    }
    case kLightHotspot:
        light->setSpotCutoff(toFloat(t[0]) / 2.0f);       // the hotspot is the cone's full angle
        break;
    case kLightColour:
        light->setDiffuse(colour3(t));
        break;
    case kLightIntensity: {
        const float k = toFloat(t[0]);
        Colour c = light->diffuse();
        c.r *= k;
        c.g *= k;
        c.b *= k;
        light->setDiffuse(c);
        break;
    }
    case kLightPosKey:
    case kLightRotKey:
        return keyAnimation(light, id, t);
    default:
        break;
    }
    return true;
}
