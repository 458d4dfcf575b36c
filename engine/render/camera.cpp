#include "engine/render/camera.h"

#include "engine/core/file_stream.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector4.h"
#include "engine/platform/viewport.h"

#include <GL/gl.h>
#include <GL/glu.h>

Camera::Camera()
{
    viewport_.store(Viewport::current());
    storeInitial();
}

bool Camera::apply()
{
    if (!viewport_.load())
        viewport_.store(Viewport::current());
    if (!active_.load())
        return false;
    loadMatrices();
    return true;
}

float Camera::aspect() const
{
    const Viewport* v = viewport_.load();
    if (!v || v->height() <= 0 || v->width() <= 0)
        return 1.0f;
    return static_cast<float>(v->width()) / static_cast<float>(v->height());
}

void Camera::loadMatrices() const
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView_, aspect(), near_, far_);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye_.x, eye_.y, eye_.z, target_.x, target_.y, target_.z, up_.x, up_.y, up_.z);
}

void Camera::setView(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    eye_ = eye;
    target_ = target;
    up_ = up;
    apply();
}

void Camera::storeInitial()
{
    initialEye_ = eye_;
    initialTarget_ = target_;
    initialUp_ = up_;
}

void Camera::reset()
{
    eye_ = initialEye_;
    target_ = initialTarget_;
    up_ = initialUp_;
}

void Camera::setPosition(const Vector3& p)
{
    target_ += p - eye_;
    eye_ = p;
}

void Camera::setRotation(const Matrix4& m)
{
    up_.assignFirstThree(Vector4(0.0f, 1.0f, 0.0f, 0.0f).timesMatrix(m));
    Vector3 forward;
    forward.assignFirstThree(Vector4(0.0f, 0.0f, -1.0f, 0.0f).timesMatrix(m));
    target_ = eye_ + forward;
}

void Camera::moveForward(float distance)
{
    const Vector3 delta = (target_ - eye_).normalize() * distance;
    eye_ += delta;
    target_ += delta;
    apply();
}

void Camera::rotateAroundEye(const Vector3& axis, float angle)
{
    if (axis != up_) {
        Vector3 tip = eye_ + up_;
        tip.rotateAround(eye_, axis, angle);
        up_ = tip - eye_;
    }
    if (axis != target_ - eye_)
        target_.rotateAround(eye_, axis, angle);
    apply();
}

void Camera::yaw(float angle)
{
    target_.rotateAround(eye_, up_, -angle);
    apply();
}

void Camera::pitch(float angle)
{
    const Vector3 side = (target_ - eye_).cross(up_);
    Vector3 tip = eye_ + up_;
    tip.rotateAround(eye_, side, -angle);
    up_ = tip - eye_;
    target_.rotateAround(eye_, side, -angle);
    apply();
}

void Camera::setName(const char* name)
{
    name_ = name ? name : "";
    if (name_.size() > static_cast<size_t>(kMaxNameLength))
        name_.resize(kMaxNameLength);
}

void Camera::save(FileStream& stream, int mode) const
{
    stream.writeString(name_.c_str());
    initialEye_.save(stream, mode);
    initialTarget_.save(stream, mode);
    initialUp_.save(stream, mode);
    stream.writeFloat(near_);
    stream.writeFloat(far_);
    stream.writeFloat(fieldOfView_);
    SceneNode::save(stream, mode);
}

void Camera::load(FileStream& stream, int mode)
{
    setName(stream.readString().c_str());
    initialEye_.load(stream, mode);
    initialTarget_.load(stream, mode);
    initialUp_.load(stream, mode);
    near_ = stream.readFloat();
    far_ = stream.readFloat();
    fieldOfView_ = stream.readFloat();
    SceneNode::load(stream, mode);
    eye_ = initialEye_;
    target_ = initialTarget_;
    up_ = initialUp_;
}
