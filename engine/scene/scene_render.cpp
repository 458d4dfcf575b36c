// Scene::render: one frame of a loaded scene. Clock, animation, camera, the fixed GL
// state, the bounding-volume visibility test, the opaque and transparent passes of
// the top-level meshes, then the halos farthest first as camera-facing glows.
#include "engine/scene/scene.h"

#include "engine/core/time_source.h"
#include "engine/math/matrix4.h"
#include "engine/math/scalar.h"
#include "engine/math/vector4.h"
#include "engine/platform/viewport.h"
#include "engine/render/camera.h"
#include "engine/render/halo.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

#include <GL/gl.h>

#include <cmath>

namespace {

constexpr int kFetchAhead = 8;      // halos asked for ahead of the one being visited

void animateList(const ObjectList& list, float time)
{
    for (CListObject* o = list.head(); o; o = list.nextOf(o)) {
        SceneNode& node = *static_cast<SceneNode*>(o);
        if (node.isAnimated())
            node.animate(time);
    }
}

// The six planes of the view (left, right, bottom, top, near, far) taken from the
// clip matrix, each normalised so that a point's value is its distance, inside > 0.
class ViewPlanes {
public:
    explicit ViewPlanes(const Matrix4& clip)
    {
        for (int k = 0; k < 6; k++) {
            const int row = k / 2;
            const float sign = (k % 2 == 0) ? 1.0f : -1.0f;
            float* p = planes_[k];
            for (int c = 0; c < 4; c++)
                p[c] = clip.at(3, c) + sign * clip.at(row, c);
            const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            for (int c = 0; c < 4 && length > 0.0f; c++)
                p[c] /= length;
        }
    }
    // Whether a sphere lies wholly on the outer side of one of the planes.
    bool outside(const Vector3& centre, float radius) const
    {
        for (const float* p : planes_)
            if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius)
                return true;
        return false;
    }

private:
    float planes_[6][4];
};

// Clip-space position of a bounding-volume vertex moved by the mesh's translation.
inline Vector4 clipOf(const Matrix4& clip, const Vector3& v, const Vector3& translation)
{
    return clip.transform(Vector4(v.x + translation.x, v.y + translation.y, v.z + translation.z, 1.0f));
}

}  // namespace

void Scene::testVisibility(Mesh& mesh, const Matrix4& clip)
{
    mesh.setVisible(true);
    const Mesh* volume = mesh.boundingVolume();
    if (!mesh.isShown() || !mesh.hasFlags(Mesh::kCullByBoundingVolume) || !volume)
        return;
    mesh.setVisible(false);
    const Vector3& t = mesh.translation();

    // One vertex inside the view settles it.
    for (CListObject* o = volume->vertices().head(); o; o = volume->vertices().nextOf(o)) {
        const Vector4 c = clipOf(clip, *static_cast<Vertex*>(o), t);
        if (c.z > 0.0f) {
            const float x = c.x / c.w;
            const float y = c.y / c.w;
            if (x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f) {
                mesh.setVisible(true);
                return;
            }
        }
    }
    // Otherwise a face that is not behind the eye and not wholly off one side.
    for (CListObject* o = volume->faces().head(); o; o = volume->faces().nextOf(o)) {
        const Face& face = *static_cast<Face*>(o);
        Vector4 c[3];
        for (int i = 0; i < 3; i++)
            c[i] = clipOf(clip, *face.vertex(i), t);
        if (c[0].z < 0.0f && c[1].z < 0.0f && c[2].z < 0.0f)
            continue;
        int left = 0, right = 0, below = 0, above = 0;
        for (const Vector4& v : c) {
            const float x = v.x / v.w;
            const float y = v.y / v.w;
            left += x < -1.0f;
            right += x > 1.0f;
            below += y < -1.0f;
            above += y > 1.0f;
        }
        if (left < 3 && right < 3 && below < 3 && above < 3) {
            mesh.setVisible(true);
            return;
        }
    }
}

void Scene::advanceClock(float dt)
{
    const float fps = static_cast<float>(framesPerSecond_);
    if (reverse_) {
        setClock(clock() - dt);
        if (fps * clock() < 0.0f && loop_) {
            rewind();
            play();
        }
    } else {
        setClock(clock() + dt);
        if (fps * clock() > static_cast<float>(lastFrame_) && loop_) {
            rewind();
            play();
        }
    }
}

void Scene::seek(float seconds)
{
    if (!playing_)
        return;
    // The frames a play from the start would have rendered, in laps of the seek step:
    // the same clock to the last rounding, and a looping scene wraps (and counts its
    // plays, which the camera script waits on) where that play would.
    const float step = static_cast<float>(TimeSource::seekStep());
    for (float played = 0.0f; played + step * 0.5f < seconds && playing_; played += step)
        advanceClock(step);
    timer_.reset();
}

void Scene::render()
{
    if (renderThread_.load(std::memory_order_relaxed) != std::this_thread::get_id())
        renderThread_.store(std::this_thread::get_id(), std::memory_order_release);

    // 1. Clock.
    if (playing_)
        advanceClock(static_cast<float>(timer_.elapsed()));
    const float time = clock();

    // 2-4. Animation, viewport registration, cameras.
    animateList(meshes_, time);
    animateList(lightSet_.lights(), time);
    if (!viewport_)
        viewport_ = Viewport::current();
    if (viewport_)
        viewport_->addRenderedScene(this);
    animateList(cameras_, time);

    // 5. The current camera (a switch made by the camera script lands here).
    applyCamera();
    Camera* camera = activeCamera();

    // 6-9. Fixed state.
    glClearColor(background_.r, background_.g, background_.b, 1.0f);
    glEnable(GL_LIGHTING);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient_.data());
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();

    // 10-11. Clip matrix and visibility.
    float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    const Matrix4 clip = Matrix4::fromColumnMajor(projection).product(Matrix4::fromColumnMajor(modelview));
    for (CListObject* o = meshes_.head(); o; o = meshes_.nextOf(o))
        testVisibility(*static_cast<Mesh*>(o), clip);

    // 12-14. Lights, opaque pass, transparent pass.
    lightSet_.apply();
    for (int pass = Mesh::kOpaquePass; pass < Mesh::kPassCount; pass++) {
        if (pass == Mesh::kTransparentPass)
            glDepthMask(GL_FALSE);    // transparent faces blend over, they hide nothing
        for (CListObject* o = renderList_.head(); o; o = renderList_.nextOf(o)) {
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            static_cast<Mesh*>(o)->draw(pass);
            glPopMatrix();
        }
    }
    glDepthMask(GL_TRUE);

    // 15. Halos: animate, test, measure, farthest first. A scene may hold a thousand
    // halos (falling snow) that nothing else touches in a frame: they are visited in
    // one pass, tested for visibility where they stand now, by index in the order the
    // previous frame's sort left (when the list has not changed since), fetching ahead.
    const Vector3 eye = camera ? camera->eye() : Vector3();
    const Vector3 target = camera ? camera->target() : Vector3(0.0f, 0.0f, -1.0f);
    // A halo without a bounding volume is left out when the sphere about its centre
    // that holds it however it faces the camera lies wholly outside the view: the
    // same picture, without drawing what cannot be seen (most of the falling snow).
    const ViewPlanes planes(clip);
    auto measure = [&](Mesh& halo) {
        if (halo.isAnimated())
            halo.animate(time);
        if (halo.boundingVolume())
            testVisibility(halo, clip);
        else
            halo.setVisible(!(halo.radius() > 0.0f && planes.outside(halo.centre(), halo.radius())));
        const Vector3& c = halo.centre();
        const float dx = eye.x - c.x, dy = eye.y - c.y, dz = eye.z - c.z;
        halo.setDistance(kmath::sqrtF(dx * dx + dy * dy + dz * dz));   // as Vector3::length, without a temporary
    };
    const int haloCount = halos_.count();
    if (CListObject* const* order = halos_.sortedOrder()) {
        for (int i = 0; i < haloCount; i++) {
            if (i + kFetchAhead < haloCount) {
                // Its links and type (the sort's comparisons), its state and its centre.
                const Mesh* later = static_cast<const Mesh*>(order[i + kFetchAhead]);
                __builtin_prefetch(later);
                later->prefetchState();
                later->prefetchCentre();
            }
            measure(*static_cast<Mesh*>(order[i]));
        }
    } else {
        for (CListObject* o = halos_.head(); o; o = halos_.nextOf(o))
            measure(*static_cast<Mesh*>(o));
    }
    halos_.sort();

    // 16-18. Halo pass.
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glPushAttrib(GL_FOG_BIT);
    glDisable(GL_FOG);
    // Most halos are out of view: ahead of use only their state is asked for, and the
    // position and material of those that will be drawn.
    CListObject* const* order = halos_.sortedOrder();      // just sorted: valid
    for (int i = 0; i < haloCount; i++) {
        if (i + kFetchAhead < haloCount)
            static_cast<const Mesh*>(order[i + kFetchAhead])->prefetchState();
        if (i + kFetchAhead / 2 < haloCount) {
            const Mesh& later = *static_cast<const Mesh*>(order[i + kFetchAhead / 2]);
            if (later.isShown() && later.isVisible()) {
                later.prefetchPosition();
                if (const Material* material = later.material())
                    material->prefetch();
            }
        }
        Mesh& mesh = *static_cast<Mesh*>(order[i]);
        if (!mesh.isShown() || !mesh.isVisible() || mesh.type() != Mesh::kHalo)
            continue;
        static_cast<Halo&>(mesh).drawFacing(eye, target);
    }
    glPopAttrib();
}
