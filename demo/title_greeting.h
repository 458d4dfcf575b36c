// TitleGreeting: the closing card. Two white lines, "Happy new year 2004" centred
// with its baseline on the middle of the screen and "from Kelvane" one line below,
// fade in (2.5 s), hold (2 s), fade out (2.5 s); then the greeting has finished.
//
//     greeting.load();            // with the viewport's GL context current
//     every frame: if (!greeting.isFinished()) greeting.frame();
//
// The font is "Evita.ttf" (beside the program), face "Evita Regular", 30 pixels;
// without the file, the installed face fontconfig matches to that name.
// The greeting is an overlay drawn last in a frame: it clears the depth buffer so
// that overlapping letters blend once (the GL state it changes is restored).
#pragma once

#include "engine/math/vector3.h"
#include "engine/platform/font.h"
#include "engine/platform/layer.h"
#include "engine/core/timer.h"

class TitleGreeting : public Layer {
public:
    static constexpr const char* kFirstLine = "Happy new year 2004";
    static constexpr const char* kSecondLine = "from Kelvane";
    static constexpr const char* kFontFile = "Evita.ttf";
    static constexpr const char* kFaceName = "Evita Regular";
    static constexpr int kFontSize = 30;                // pixels
    static constexpr float kFadeRate = 0.4f;            // opacity per second
    static constexpr float kHoldTime = 2.0f;            // seconds at full opacity

    TitleGreeting() = default;

    void load() override;
    void frame() override;
    // The greeting as if frame() had been called for `seconds` of frames since it
    // began (laps of the time source's seek step); the next frame() draws on from there.
    void seek(float seconds);
    // Back to the moment load() ended: transparent, fading in, its clock to restart.
    void rewind();
    bool isFinished() const { return finished_; }
    // Seconds from the first frame to the finished report: fade in, hold, fade out.
    static constexpr float duration() { return 2.0f / kFadeRate + kHoldTime; }

    float alpha() const { return alpha_; }
    const Vector3& firstLinePosition() const { return firstLine_; }     // normalised device coordinates
    const Vector3& secondLinePosition() const { return secondLine_; }
    const Font& font() const { return font_; }

private:
    void restartIfPending();
    void advance();                 // the phase step at the end of a frame

    float fadeInEnd_ = 0.0f;        // elapsed time when the fade-in was last below 1
    float elapsed_ = 0.0f;          // seconds since the current phase began
    bool finished_ = false;
    Timer timer_;
    bool restartPending_ = true;
    bool fadingIn_ = true;
    Vector3 firstLine_;
    Vector3 secondLine_;
    float alpha_ = 0.0f;
    Font font_;
};
