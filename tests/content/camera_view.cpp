/*
 * Reduces an animated camera to an eye, three unit axes and a lens, and tells whether a mesh
 * blocks the straight line between two points. The blocking test holds the segment against the
 * mesh's box first, then against its triangles until one is hit. Nothing is kept here between
 * calls, but the camera passed in stays at the time asked for.
 */
#include "camera_view.h"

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
    // Half the angle, from degrees to radians: 90 gives tan 45 = 1, so a point at depth 10 meets
    // the picture's top edge at height 10.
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
    // Parallel to the triangle's plane, or a triangle without area: no single crossing to divide
    // for. The sign of det is ignored, so both sides block.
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
    // Leaves out a thousandth at each end, so a surface that holds an end point does not count as
    // across.
    return t > 0.001f && t < 0.999f;
}

// Whether the segment passes through the box at all (the slab test).
bool segmentMeetsBox(const Vector3& from, const Vector3& to, const Box& box)
{
    const float start[3] = {from.x, from.y, from.z}, end[3] = {to.x, to.y, to.z};
    const float low[3] = {box.low.x, box.low.y, box.low.z}, high[3] = {box.high.x, box.high.y, box.high.z};
    float enter = 0.0f, leave = 1.0f;
    for (int axis = 0; axis < 3; axis++) {
        const float d = end[axis] - start[axis];
        if (std::fabs(d) < 1e-9f) {
            if (start[axis] < low[axis] || start[axis] > high[axis])
                return false;
            continue;
        }
        // From 0 to 10 against a slab of 4 to 6 gives 0.4 and 0.6; the way back gives them
        // reversed, hence the swap.
        float a = (low[axis] - start[axis]) / d, b = (high[axis] - start[axis]) / d;
        if (a > b)
            std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
        if (enter > leave)
            return false;
    }
    return true;
}

}  // namespace

bool crosses(const Mesh& mesh, const Vector3& from, const Vector3& to)
{
    return crosses(mesh, worldBox(mesh), from, to);
}

bool crosses(const Mesh& mesh, const Box& box, const Vector3& from, const Vector3& to)
{
    // Cheap reject: the segment misses the mesh's box.
    if (!segmentMeetsBox(from, to, box))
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
