// FadeOverlay: black over the whole picture at an opacity that moves linearly
// toward transparent (fade in) or opaque (fade out) at 0.2 per second.
//
//     fade.setFadeOut();          // or setFadeIn()
//     fade.start();               // the clock restarts at the next frame
//     every frame, after the picture: fade.frame();
//
// frame() draws with the opacity reached by the previous frame, then advances it;
// once at its end value the overlay keeps drawing it for as long as it is called.
#pragma once

#include "engine/platform/layer.h"
#include "engine/core/timer.h"

class FadeOverlay : public Layer {
public:
    static constexpr float kRate = 0.2f;    // opacity per second

    FadeOverlay() = default;

    void setFadeIn();           // opacity 1, falling
    void setFadeOut();          // opacity 0, rising
    bool isFinished() const;    // fading in: opacity 0; fading out: exactly 1

    void start() override;
    void frame() override;
    // The overlay as if frame() had been called for `seconds` of frames since the fade
    // began (laps of the time source's seek step); the next frame() draws on from there.
    void seek(float seconds);

    float alpha() const { return alpha_; }

private:
    void advance(float seconds);    // the opacity after a frame of that length

    bool restartPending_ = true;    // a frame without start() still begins a fresh clock
    bool fadingIn_ = true;
    Timer timer_;
    float alpha_ = 1.0f;
    float rate_ = kRate;
    float elapsed_ = 0.0f;      // seconds since the fade began
};
