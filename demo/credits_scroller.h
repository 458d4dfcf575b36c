// CreditsScroller: the credits text rising as centred lines from below the bottom
// edge to above the top, each line fading in toward the middle of the screen and
// out again toward the top.
//
//     scroller.load();            // "message.txt", "scroller.cfg", the font
//     if (scroller.hasError()) …
//     at its start time: scroller.start();
//     every frame after that: scroller.frame();
//
// "scroller.cfg" holds four lines: the font's face name, its size in pixels, the
// rise in normalised device units per second and the demo time at which the credits
// start. Lines are separated by runs of carriage returns and line feeds; the last
// needs no line end. "message.txt" holds one credit line per line feed (a carriage
// return before it stays part of its line). The font file is "scroller_font.ttf"
// beside the program. frame() does nothing once the last line has left the screen.
// Each line has a black shadow one pixel down and right, fading with it, so that the
// white lines read over snow as well as over the night sky.
#pragma once

#include "engine/math/colour.h"
#include "engine/math/vector3.h"
#include "engine/platform/font.h"
#include "engine/platform/layer.h"
#include "engine/core/timer.h"

#include <memory>

class CreditsScroller : public Layer {
public:
    static constexpr int kMaxLines = 1024;              // lines beyond are not shown
    static constexpr int kMaxText = 65536;              // bytes of "message.txt" read
    static constexpr int kMaxSettings = 256;            // bytes of "scroller.cfg" read
    static constexpr const char* kTextFile = "message.txt";
    static constexpr const char* kSettingsFile = "scroller.cfg";
    static constexpr const char* kFontFile = "scroller_font.ttf";

    CreditsScroller() = default;

    void load() override;
    void start() override;
    void frame() override;
    // The credits as if frame() had been called for `seconds` of frames since start()
    // (laps of the time source's seek step); the next frame() draws on from there.
    void seek(float seconds);

    float startTime() const { return startTime_; }      // demo seconds
    float speed() const { return speed_; }              // normalised device units per second
    int fontSize() const { return fontSize_; }
    const char* faceName() const { return faceName_; }
    int lineCount() const { return lineCount_; }
    const char* line(int index) const;                  // null outside 0..lineCount-1
    float lineX(int index) const;                       // normalised device x of a line
    int firstLine() const { return firstLine_; }
    const Vector3& position() const { return position_; }
    float lineStep() const { return lineStep_; }
    bool isOver() const { return firstLine_ >= lineCount_; }
    const Font& font() const { return font_; }

private:
    bool parseSettings(const char* text);
    void scroll(float seconds);     // the rise at the end of a frame of that length

    float startTime_ = 0.0f;
    float speed_ = 0.1f;
    int firstLine_ = 0;
    float lineStep_ = 0.0f;         // negative: downward
    bool restartPending_ = true;
    Timer timer_;
    Colour colour_;
    Vector3 position_;              // baseline of the first line shown; x 0
    Vector3 pixel_;                 // a pixel's width and height (the letters' rim), device units
    Font font_;
    std::unique_ptr<int[]> lineStarts_;
    std::unique_ptr<float[]> lineX_;
    int lineCount_ = 0;
    std::unique_ptr<char[]> text_;  // kMaxText + 1 bytes, lines terminated in place
    int textLength_ = 0;
    int fontSize_ = 0;
    char faceName_[kMaxSettings + 1] = {};
};
