// Camera moves: poses (an eye, a point looked at, a roll) at given times become the
// position and rotation keys of a camera object.
//
// Orientation. The engine turns a camera by the inverse of the file's rotation: it
// looks along the file rotation's inverse applied to -z, with the inverse applied to
// +y as up. So the file holds the conjugate of the camera's world orientation (local
// x right, y up, -z forward). Rotation keys after the first are relative: each one
// is the previous key's inverse times its own.
//
// Position. Bezier keys with velocities as tangents: at inner keys the
// non-uniform Catmull-Rom velocity (so the path passes smoothly through every pose),
// at the ends the velocity toward the neighbour key, zero at keys marked hold. A
// track whose first pose is later than 0 gets a held copy of that pose at time 0,
// so the camera rests there until its shot begins.
#pragma once

#include "tools/scenegen/scene_model.h"

#include <vector>

namespace scenegen {

struct CameraPose {
    double time = 0.0;          // seconds
    Vec3 eye;
    Vec3 look;                  // point looked at
    double roll = 0.0;          // degrees, clockwise as seen by the camera
    bool hold = false;          // the camera is at rest at this pose
};

// The world orientation of a camera at `eye` looking at `look` (z up), rolled.
Mat3 cameraOrientation(const Vec3& eye, const Vec3& look, double roll);
// The rotation the file stores for that orientation.
Quat fileRotation(const Mat3& orientation);

// Fills the camera's rest pose and keys from its poses (in time order, at least one).
void buildCameraTrack(CameraDef& camera, std::vector<CameraPose> poses);

}  // namespace scenegen
