// CreditsHalo: a soft dark shadow round each credits line, so that the light
// letters read over whatever the scene puts behind them.
//
// The shadow follows the letters' own shapes: clear on the letters' pixels, fully
// dark up to a few pixels from them, then fading out smoothly. Each line's shadow is
// made once, when the credits are loaded, as an alpha texture of its own (a texel a
// pixel of the picture), and drawn as one quad on the pixels the letters will take.
//
//     halo.build(font, lines, count, viewport->textScale());
//     for each line: halo.draw(i, x, y, alpha);     // then the letters on top
#pragma once

#include <vector>

class Font;

class CreditsHalo {
public:
    CreditsHalo() = default;
    ~CreditsHalo();
    CreditsHalo(const CreditsHalo&) = delete;
    CreditsHalo& operator=(const CreditsHalo&) = delete;

    // One shadow per line of text, in the font's glyphs; textScale: pixels of the
    // picture per pixel of the classic ones. False, with nothing to draw, when the
    // font's glyphs cannot be read again or no GL context is current.
    bool build(const Font& font, const char* const* lines, int count, float textScale);
    void release();
    bool ready() const { return !lines_.empty(); }

    // Line index's shadow with the line's first pen position at (x, y) in normalised
    // device coordinates, alpha its opacity at the letters, in a picture of the
    // given size in pixels. Leaves the GL state as it found it.
    void draw(int index, float x, float y, float alpha, int width, int height) const;

private:
    struct LineShadow {
        unsigned int texture = 0;       // 0: the line lights no pixel
        int left = 0, bottom = 0;       // the quad's corner from the pen's pixel
        int width = 0, height = 0;      // the quad, pixels
        float u = 0, v = 0;             // the texture's used part
    };

    std::vector<LineShadow> lines_;
};
