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
// Each line has a soft dark shadow round its letters (CreditsHalo), fading with it,
// so that the white lines read over snow as well as over the night sky.
//
// Values the credits cannot use (a size outside 1..1024, a speed that is not above 0,
// a start time outside 0..3600 s, anything that is not a number) fail the load like a
// missing line; report() then names the file and the line. A line wider than the
// screen draws only the letters that reach it. reload() reads both files again and
// takes them only when they load, keeping what plays otherwise.
#pragma once

#include "demo/credits_halo.h"
#include "engine/math/colour.h"
#include "engine/math/vector3.h"
#include "engine/platform/font.h"
#include "engine/platform/layer.h"
#include "engine/core/timer.h"
#include "demo/load_report.h"

#include <memory>
#include <string>

class Viewport;

class CreditsScroller : public Layer {
public:
    static constexpr int kMaxLines = 1024;              // lines beyond are not shown
    static constexpr int kMaxText = 65536;              // bytes of "message.txt" read
    static constexpr int kMaxSettings = 256;            // bytes of "scroller.cfg" read
    static constexpr const char* kTextFile = "message.txt";
    static constexpr const char* kSettingsFile = "scroller.cfg";
    static constexpr const char* kFontFile = "scroller_font.ttf";
    static constexpr float kMaxSpeed = 20.0f;           // normalised device units a second
    static constexpr float kMaxStartTime = 3600.0f;     // demo seconds

    CreditsScroller();

    void load() override;
    void start() override;
    void frame() override;
    // The credits as if frame() had been called for `seconds` of frames since start()
    // (laps of the time source's seek step); the next frame() draws on from there.
    void seek(float seconds);
    // While holding, frame() draws the lines where they are and moves nothing.
    void setHolding(bool on) { holding_ = on; }
    // Reads both files again: when they load, the new credits replace the old ones
    // (from the bottom again, as after start()) and the answer is true; otherwise
    // nothing changes and report says why.
    bool reload(LoadReport& report);
    // Why the last load failed, with the file and line; empty after a clean load.
    const LoadReport& report() const { return report_; }

    float startTime() const { return startTime_; }      // demo seconds
    float speed() const { return speed_; }              // normalised device units per second
    int fontSize() const { return fontSize_; }
    const char* faceName() const { return faceName_.c_str(); }
    int lineCount() const { return lineCount_; }
    const char* line(int index) const;                  // null outside 0..lineCount-1
    float lineX(int index) const;                       // normalised device x of a line
    int firstLine() const { return firstLine_; }
    const Vector3& position() const { return position_; }
    float lineStep() const { return lineStep_; }
    bool isOver() const { return firstLine_ >= lineCount_; }
    const Font& font() const { return *font_; }
    const char* drawnText(int index) const;             // the part of a line that reaches the screen

private:
    struct Settings {
        std::string face;
        int size = 0;               // pixels
        float speed = 0.0f;
        float startTime = 0.0f;
    };
    // The two files, read and checked; false with the layer's error text and the report.
    bool readFiles(std::unique_ptr<char[]>& text, int& length, Settings& settings, const char*& error,
                   LoadReport& report) const;
    static bool parseSettings(const char* text, Settings& settings, LoadReport& report);
    bool makeFont(const Settings& settings, std::unique_ptr<Font>& font) const;
    bool allocateTables();
    void splitLines();
    void buildShadows(float textScale);
    void drawShadow(int index, const Vector3& p, const Viewport* viewport) const;
    void drawLetters(int index, const Vector3& p) const;

    // The shadow's opacity at the letters, for each unit of the letters' alpha.
    static constexpr float kShadowStrength = 1.5f;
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
    std::unique_ptr<Font> font_;
    CreditsHalo halo_;              // the lines' shadows, made with the font and the lines
    std::unique_ptr<int[]> lineStarts_;
    std::unique_ptr<float[]> lineX_;    // of each drawn part
    std::unique_ptr<int[]> drawnStarts_;
    int lineCount_ = 0;
    std::unique_ptr<char[]> text_;  // kMaxText + 1 bytes, lines terminated in place
    std::unique_ptr<char[]> drawn_; // the drawn part of every line, each terminated
    int textLength_ = 0;
    int fontSize_ = 0;
    std::string faceName_;
    bool holding_ = false;
    LoadReport report_;
};
