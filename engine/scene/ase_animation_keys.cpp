/*
 * Turns one animation row, or one sample already parsed, into a position or rotation segment added
 * to the node. addAnimationKey() builds full keys from the tokens and passes sampled tracks on to
 * addSample(), which AseGeometryKeys::takeLine also calls directly.
 */
#include "engine/scene/ase_animation_keys.h"

#include "engine/render/position_segment.h"
#include "engine/render/rotation_segment.h"
#include "engine/render/scene_node.h"

#include <memory>

namespace ase {

void addAnimationKey(SceneNode& node, KeyId id, const char* const* t)
{
    const int time = toInt(t[0]);
    if (time < 0)
        return;
    switch (id) {
    case kGeomPosKey:
    case kCameraPosKey:
    case kLightPosKey:      // time, value, in tangent, out tangent
        // Ten tokens: the time, then three vectors starting at 1, 4 and 7.
        node.addPositionSegment(
            std::make_unique<PositionSegment>(static_cast<float>(time), vec(t, 1), vec(t, 4), vec(t, 7)));
        break;
    case kGeomPosSample:
    case kCameraPosSample:
        addSample(node, id, time, vec(t, 1), 0.0f);
        break;
    case kGeomRotKey:
    case kCameraRotKey:
    case kLightRotKey:      // time, axis, angle, tension, continuity, bias, ease in, ease out
        node.addRotationSegment(std::make_unique<RotationSegment>(time, vec(t, 1), toFloat(t[4]), toFloat(t[5]),
                                                                  toFloat(t[6]), toFloat(t[7]), toFloat(t[8]),
                                                                  toFloat(t[9])));
        break;
    case kGeomRotSample:
    case kCameraRotSample:
        // The axis fills tokens 1 to 3, so the angle is token 4.
        addSample(node, id, time, vec(t, 1), toFloat(t[4]));
        break;
    default:
        break;
    }
}

void addSample(SceneNode& node, KeyId id, int time, const Vector3& value, float angle)
{
    // Tested again because takeLine passes a time nobody has checked yet.
    if (time < 0)
        return;
    // Any id other than these two is taken as a rotation. Samples carry no tangents or TCB and
    // ease values, so those are zero, and a position ignores angle.
    if (id == kGeomPosSample || id == kCameraPosSample)
        node.addPositionSegment(
            std::make_unique<PositionSegment>(static_cast<float>(time), value, Vector3(), Vector3()));
    else
        node.addRotationSegment(std::make_unique<RotationSegment>(time, value, angle, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace ase
