// Scene::render: one frame of a loaded scene, in named steps: the clock, the nodes
// animated, the camera's view, the fixed GL state, the meshes culled by their
// bounding volumes, the opaque and then the transparent pass of the top-level
// meshes, the halos measured and sorted, and the halos drawn farthest first as
// camera-facing glows.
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

// A mesh with a bounding volume and culling on is visible when the volume reaches
// into the view; every other mesh is.
void testVisibility(Mesh& mesh, const Matrix4& clip)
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

// [SECTION] The steps

void setFixedState(const Colour& background, const Colour& ambient)
{
    glClearColor(background.r, background.g, background.b, 1.0f);
    glEnable(GL_LIGHTING);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
}

// Projection times modelview, as the camera left them.
Matrix4 clipMatrix()
{
    float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    return Matrix4::fromColumnMajor(projection).product(Matrix4::fromColumnMajor(modelview));
}

void cullMeshes(const ObjectList& meshes, const Matrix4& clip)
{
    for (CListObject* o = meshes.head(); o; o = meshes.nextOf(o))
        testVisibility(*static_cast<Mesh*>(o), clip);
}

// One pass of the top-level meshes, each drawing its children inside its transform.
void drawMeshes(const ObjectList& renderList, Mesh::Pass pass)
{
    // Transparent faces blend over what is drawn; they hide nothing.
    const bool transparent = pass == Mesh::kTransparentPass;
    if (transparent)
        glDepthMask(GL_FALSE);
    for (CListObject* o = renderList.head(); o; o = renderList.nextOf(o)) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        static_cast<Mesh*>(o)->draw(pass);
        glPopMatrix();
    }
    if (transparent)
        glDepthMask(GL_TRUE);
}

// Every halo animated, tested for visibility where it stands now and measured from
// the eye, then sorted farthest first. A scene may hold a great many halos (falling
// snow) that nothing else touches in a frame: they are visited in one pass, by index
// in the order the previous frame's sort left (when the list has not changed since),
// fetching ahead.
void measureHalos(ObjectList& halos, float time, const Matrix4& clip, const Vector3& eye)
{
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
    const int haloCount = halos.count();
    if (CListObject* const* order = halos.sortedOrder()) {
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
        for (CListObject* o = halos.head(); o; o = halos.nextOf(o))
            measure(*static_cast<Mesh*>(o));
    }
    halos.sort();
}

// The halos as camera-facing glows, unlit, without fog, in their sorted order.
void drawHalos(const ObjectList& halos, const Vector3& eye, const Vector3& target)
{
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glPushAttrib(GL_FOG_BIT);
    glDisable(GL_FOG);
    // Most halos are out of view: ahead of use only their state is asked for, and the
    // position and material of those that will be drawn.
    const int haloCount = halos.count();
    CListObject* const* order = halos.sortedOrder();      // just sorted: valid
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

}  // namespace

// [SECTION] The clock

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

// [SECTION] One frame

void Scene::render()
{
    if (renderThread_.load(std::memory_order_relaxed) != std::this_thread::get_id())
        renderThread_.store(std::this_thread::get_id(), std::memory_order_release);
    if (playing_)
        advanceClock(static_cast<float>(timer_.elapsed()));
    const float time = clock();

    // The cameras animate after the viewport has this scene, as they take its aspect.
    animateList(meshes_, time);
    animateList(lightSet_.lights(), time);
    if (!viewport_)
        viewport_ = Viewport::current();
    if (viewport_)
        viewport_->addRenderedScene(this);
    animateList(cameras_, time);
    // A switch made by the camera script lands here.
    applyCamera();
    Camera* camera = activeCamera();

    setFixedState(background_, ambient_);
    const Matrix4 clip = clipMatrix();
    cullMeshes(meshes_, clip);
    lightSet_.apply();
    drawMeshes(renderList_, Mesh::kOpaquePass);
    drawMeshes(renderList_, Mesh::kTransparentPass);

    const Vector3 eye = camera ? camera->eye() : Vector3();
    const Vector3 target = camera ? camera->target() : Vector3(0.0f, 0.0f, -1.0f);
    measureHalos(halos_, time, clip, eye);
    drawHalos(halos_, eye, target);
}
