// A camera of the built scene as the picture sees it at a time of the show: where
// its eye is, which way it looks, and where a point of the world falls in the frame.
#pragma once

#include "built_scene.h"

#include "engine/math/vector3.h"

class Camera;
class Mesh;

namespace content_test {

constexpr float kClassicAspect = 4.0f / 3.0f;   // 640 x 480 and 800 x 600
constexpr float kWideAspect = 16.0f / 9.0f;     // 1920 x 1080

struct View {
    Vector3 eye, forward, right, up;
    float tanHalf = 0.0f;
    float nearClip = 0.0f;
    float aspect = kClassicAspect;

    // Normalised device position; z is the depth along the view (negative: behind).
    Vector3 project(const Vector3& p) const
    {
        const Vector3 d = p - eye;
        const float z = d.dot(forward);
        if (z <= 0.0f)
            return Vector3(0.0f, 0.0f, z);
        return Vector3(d.dot(right) / (z * tanHalf * aspect), d.dot(up) / (z * tanHalf), z);
    }

    // The direction from the eye through a normalised device position of the picture.
    Vector3 through(float x, float y) const { return forward + right * (x * tanHalf * aspect) + up * (y * tanHalf); }
};

// The camera animated to `time` (its animation is left there: rewind it after).
View viewAt(Camera& camera, float time, float aspect = kClassicAspect);

// Whether a mesh (its vertices at rest, its translation added) lies across the
// segment between two points, their ends excepted. Callers that ask often pass the
// mesh's worldBox() once found.
bool crosses(const Mesh& mesh, const Vector3& from, const Vector3& to);
bool crosses(const Mesh& mesh, const Box& box, const Vector3& from, const Vector3& to);

}  // namespace content_test
