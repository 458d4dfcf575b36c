// Light: a scene node that feeds one OpenGL fixed-function light.
//
// Holds the position (sent as a positional light, w = 1), spot direction, exponent
// and cutoff, the three colours and the constant, linear and quadratic attenuation.
// apply() must run with the camera's view on the modelview matrix, so position and
// direction are world coordinates. Position tracks move the light; rotation tracks
// turn its spot direction, local (0, 0, -1).
#pragma once

#include "engine/math/colour.h"
#include "engine/math/vector3.h"
#include "engine/render/scene_node.h"

#include <string>

class Light : public SceneNode {
public:
    static constexpr int kMaxNameLength = 1023;     // characters kept by setName
    static constexpr float kOmniCutoff = 180.0f;    // spot cutoff of a light without a cone

    Light() = default;
    ~Light() override = default;

    // glEnable, then every parameter of glLight (GL_LIGHT0 + i), in a fixed order.
    void apply(unsigned int glLight) const;

    void setPosition(const Vector3& p) override { position_ = p; }
    // Spot direction := (0, 0, -1, 0) as a row vector times m.
    void setRotation(const Matrix4& m) override;

    const char* name() const { return name_.c_str(); }
    void setName(const char* name);

    const Vector3& position() const { return position_; }
    const Vector3& spotDirection() const { return spotDirection_; }
    void setSpotDirection(const Vector3& d) { spotDirection_ = d; }
    float spotExponent() const { return spotExponent_; }
    void setSpotExponent(float e) { spotExponent_ = e; }
    float spotCutoff() const { return spotCutoff_; }          // degrees; 180 is no cone
    void setSpotCutoff(float degrees) { spotCutoff_ = degrees; }
    const Vector3& attenuation() const { return attenuation_; }     // constant, linear, quadratic
    void setAttenuation(const Vector3& a) { attenuation_ = a; }
    const Colour& ambient() const { return ambient_; }
    const Colour& diffuse() const { return diffuse_; }
    const Colour& specular() const { return specular_; }
    void setAmbient(const Colour& c) { ambient_ = c; }
    void setDiffuse(const Colour& c) { diffuse_ = c; }
    void setSpecular(const Colour& c) { specular_ = c; }

    // Name, position, spot direction, the three colours, attenuation, spot exponent,
    // spot cutoff, then the scene node record.
    void save(FileStream& stream, int mode) const override;
    void load(FileStream& stream, int mode) override;

private:
    Vector3 attenuation_{0.0f, 0.008f, 0.000001f};
    Colour ambient_{0.0f, 0.0f, 0.0f, 1.0f};
    Colour diffuse_{1.0f, 1.0f, 1.0f, 1.0f};
    Colour specular_{0.0f, 0.0f, 0.0f, 1.0f};
    float spotExponent_ = 1.0f;
    Vector3 spotDirection_;
    Vector3 position_;
    float spotCutoff_ = kOmniCutoff;
    std::string name_;
};
