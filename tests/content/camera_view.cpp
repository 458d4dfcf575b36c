#include "camera_view.h"

#include "built_scene.h"

#include "engine/render/camera.h"
#include "engine/render/face.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"

#include <algorithm>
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

namespace {

bool segmentHitsTriangle(const Vector3& from, const Vector3& to, const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 d = to - from;
    const Vector3 e1 = b - a, e2 = c - a;
    const Vector3 p = d.cross(e2);
    const float det = e1.dot(p);
    if (std::fabs(det) < 1e-9f)
        return false;
    const Vector3 s = from - a;
    const float u = s.dot(p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3 q = s.cross(e1);
    const float v = d.dot(q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = e2.dot(q) / det;
    return t > 0.001f && t < 0.999f;
}

}  // namespace

bool crosses(const Mesh& mesh, const Vector3& from, const Vector3& to)
{
    const Box box = worldBox(mesh);
    // Cheap reject: the segment's box misses the mesh's box.
    const Vector3 lo(std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z));
    const Vector3 hi(std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z));
    if (hi.x < box.low.x || lo.x > box.high.x || hi.y < box.low.y || lo.y > box.high.y || hi.z < box.low.z || lo.z > box.high.z)
        return false;
    const Vector3& t = mesh.translation();
    for (const CListObject* o = mesh.faces().head(); o; o = mesh.faces().nextOf(o)) {
        const Face* f = static_cast<const Face*>(o);
        if (segmentHitsTriangle(from, to, *f->vertex(0) + t, *f->vertex(1) + t, *f->vertex(2) + t))
            return true;
    }
    return false;
}

}  // namespace content_test
