// Colour: four floats r, g, b, a for every colour of the engine (materials, lights,
// text, scene ambient and background). Defaults to opaque white.
//
// r, g, b, a are contiguous, so a colour can be handed to glColor4fv, glMaterialfv
// and glLightfv as a four-float array. Saved as one 16-byte block.
#pragma once

#include "engine/core/serializable.h"

class Colour : public virtual Serializable {
public:
    Colour() = default;
    Colour(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    Colour(const Colour& other) = default;
    Colour& operator=(const Colour& other)
    {
        r = other.r;
        g = other.g;
        b = other.b;
        a = other.a;
        return *this;
    }
    ~Colour() override = default;

    // Component-wise, alpha included; each result above 1 becomes 1, below 0 or NaN 0.
    Colour& addClamped(const Colour& c);
    Colour& subtractClamped(const Colour& c);

    const float* data() const { return &r; }

    void save(FileStream& stream, int mode) const override;
    void load(FileStream& stream, int mode) override;

    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};
