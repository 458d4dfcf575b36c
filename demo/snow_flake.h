// SnowFlake: one falling flake, a halo with its own material (its opacity changes as
// it falls) and its own sway. The geometry it draws is the quad its Snowfall shares
// among all its flakes; the flake's lists only refer to it.
#pragma once

#include "engine/render/halo.h"
#include "engine/render/material.h"

class SnowFlake : public Halo {
public:
    SnowFlake() = default;

    float swayAmplitudeX = 0.0f;    // scene units per radian of sway
    float swayAmplitudeY = 0.0f;
    float swayFrequencyX = 0.0f;    // radians per second
    float swayFrequencyY = 0.0f;
    Material flakeMaterial;         // colour alpha is the flake's opacity
};
