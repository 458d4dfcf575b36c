#include "camera_view.h"

#include "engine/render/camera.h"

#include <cmath>

namespace content_test {

View viewAt(Camera& camera, float time, float aspect)
{
    camera.animate(time);
    View v;
    v.eye = camera.eye();
    v.forward = (camera.target() - camera.eye()).normalize();
    v.right = v.forward.cross(camera.up()).normalize();
    v.up = v.right.cross(v.forward);
    v.tanHalf = std::tan(camera.fieldOfView() * 0.5f * 3.1415927f / 180.0f);
    v.nearClip = camera.nearClip();
    v.aspect = aspect;
    return v;
}

}  // namespace content_test
