// The ASE animation keys of geometry objects, cameras and lights: Bezier position
// keys, TCB rotation keys and the sampled tracks, appended to a node's segments.
// Times stay in the modeller's ticks; the scene turns them into seconds once the
// whole file is read. A key at a negative time is ignored.
#pragma once

#include "engine/scene/ase_keys.h"

class SceneNode;
class Vector3;

namespace ase {

// A key of the animation rows (kGeomPosKey ... kLightRotKey) from its tokens, which
// the row's count guarantees.
void addAnimationKey(SceneNode& node, KeyId id, const char* const* tokens);
// A sampled track's key: a position (kGeomPosSample, kCameraPosSample) or an axis and
// angle (kGeomRotSample, kCameraRotSample) at a time in ticks.
void addSample(SceneNode& node, KeyId id, int time, const Vector3& value, float angle);

}  // namespace ase
