/*
 * Turns a list of timed poses into a camera's rest pose and its position and rotation keys. Both
 * key loops run over the same list, after a possible resting copy is put in front, so the two
 * tracks have equal key counts and times. Pose times must strictly increase, since velocities
 * divide by their differences.
 */
#include "tools/scenegen/camera_track.h"

namespace scenegen {

Mat3 cameraOrientation(const Vec3& eye, const Vec3& look, double roll)
{
    const Vec3 forward = (look - eye).normalized();
    Vec3 right = cross(forward, Vec3(0.0, 0.0, 1.0));
    // Looking straight up or down leaves no horizontal right vector, so world +x stands in.
    if (right.length() < 1e-9)
        right = Vec3(1.0, 0.0, 0.0);
    right = right.normalized();
    Vec3 up = cross(right, forward);
    if (roll != 0.0) {
        right = rotateAxis(right, forward, radians(roll));
        up = rotateAxis(up, forward, radians(roll));
    }
    Mat3 m;
    m.c0 = right;
    m.c1 = up;
    m.c2 = -forward;
    return m;
}

Quat fileRotation(const Mat3& orientation) { return Quat::fromMatrix(orientation).conjugate(); }

void buildCameraTrack(CameraDef& camera, std::vector<CameraPose> poses)
{
    camera.positionKeys.clear();
    camera.rotationKeys.clear();
    if (poses.empty())
        return;
    // The pose the camera rests in before its shot is not part of the move: the
    // move's first pose keeps its own outgoing velocity and arrives from rest.
    const bool rest = poses.front().time > 0.0;
    if (rest) {
        CameraPose first = poses.front();
        first.time = 0.0;
        first.hold = true;
        poses.insert(poses.begin(), first);
    }
    const size_t n = poses.size();
    // Index where the move begins: with a first pose at 4 s, key 0 is the copy at 0 s and key 1
    // starts the move.
    const size_t start = rest ? 1 : 0;
    camera.eye = poses[0].eye;
    camera.rotation = fileRotation(cameraOrientation(poses[0].eye, poses[0].look, poses[0].roll));

    for (size_t k = 0; k < n; k++) {
        Vec3 velocity;
        // A lone pose has no neighbour to take a velocity from and keeps zero.
        if (!poses[k].hold && n > start + 1) {
            if (k == start) {
                velocity = (poses[k + 1].eye - poses[k].eye) / (poses[k + 1].time - poses[k].time);
            } else if (k == n - 1) {
                velocity = (poses[k].eye - poses[k - 1].eye) / (poses[k].time - poses[k - 1].time);
            } else {
                const double d0 = poses[k].time - poses[k - 1].time, d1 = poses[k + 1].time - poses[k].time;
                const Vec3 v0 = (poses[k].eye - poses[k - 1].eye) / d0;
                const Vec3 v1 = (poses[k + 1].eye - poses[k].eye) / d1;
                // Each side is weighted by the other's duration, so the shorter interval counts
                // more: d0 = 1, d1 = 3, v0 = 4, v1 = 0 gives 3.
                velocity = (v0 * d1 + v1 * d0) / (d0 + d1);
            }
        }
        PositionKey key;
        key.time = poses[k].time;
        key.value = poses[k].eye;
        key.outTangent = velocity;
        // The zero tangent stops the camera drifting between the copy and the first pose.
        key.inTangent = rest && k == start ? Vec3() : -velocity;
        camera.positionKeys.push_back(key);
    }

    Quat previous;
    for (size_t k = 0; k < n; k++) {
        const Quat absolute = fileRotation(cameraOrientation(poses[k].eye, poses[k].look, poses[k].roll));
        // Multiplying the keys in order restores each absolute rotation, as q0 * (q0 inverse * q1)
        // = q1.
        const Quat relative = k == 0 ? absolute : previous.conjugate() * absolute;
        RotationKey key;
        key.time = poses[k].time;
        relative.toAxisAngle(key.axis, key.angle);
        camera.rotationKeys.push_back(key);
        previous = absolute;
    }
}

}  // namespace scenegen
