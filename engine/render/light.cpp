#include "engine/render/light.h"

#include "engine/core/file_stream.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector4.h"

#include <GL/gl.h>

void Light::apply(unsigned int glLight) const
{
    const GLenum light = static_cast<GLenum>(glLight);
    const GLfloat position[4] = {position_.x, position_.y, position_.z, 1.0f};
    const GLfloat direction[3] = {spotDirection_.x, spotDirection_.y, spotDirection_.z};
    glEnable(light);
    glLightf(light, GL_SPOT_EXPONENT, spotExponent_);
    glLightf(light, GL_SPOT_CUTOFF, spotCutoff_);
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    glLightfv(light, GL_AMBIENT, ambient_.data());
    glLightfv(light, GL_DIFFUSE, diffuse_.data());
    glLightfv(light, GL_SPECULAR, specular_.data());
    glLightf(light, GL_CONSTANT_ATTENUATION, attenuation_.x);
    glLightf(light, GL_LINEAR_ATTENUATION, attenuation_.y);
    glLightf(light, GL_QUADRATIC_ATTENUATION, attenuation_.z);
}

void Light::setRotation(const Matrix4& m)
{
    spotDirection_.assignFirstThree(Vector4(0.0f, 0.0f, -1.0f, 0.0f).timesMatrix(m));
}

void Light::setName(const char* name)
{
    name_ = name ? name : "";
    if (name_.size() > static_cast<size_t>(kMaxNameLength))
        name_.resize(kMaxNameLength);
}

void Light::save(FileStream& stream, int mode) const
{
    stream.writeString(name_.c_str());
    position_.save(stream, mode);
    spotDirection_.save(stream, mode);
    ambient_.save(stream, mode);
    diffuse_.save(stream, mode);
    specular_.save(stream, mode);
    attenuation_.save(stream, mode);
    stream.writeFloat(spotExponent_);
    stream.writeFloat(spotCutoff_);
    SceneNode::save(stream, mode);
}

void Light::load(FileStream& stream, int mode)
{
    setName(stream.readString().c_str());
    position_.load(stream, mode);
    spotDirection_.load(stream, mode);
    ambient_.load(stream, mode);
    diffuse_.load(stream, mode);
    specular_.load(stream, mode);
    attenuation_.load(stream, mode);
    spotExponent_ = stream.readFloat();
    spotCutoff_ = stream.readFloat();
    SceneNode::load(stream, mode);
}
