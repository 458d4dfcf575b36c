// A small offscreen canvas for text tests: a GL context with a black, identity-
// transformed viewport, pixel positions in window coordinates (y down from the top),
// and the ink (lit pixels) of what was drawn.
#pragma once

#include "engine/platform/font.h"
#include "support/headless_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

namespace text_testing {

constexpr const char* kLeckerliOne = "/usr/share/fonts/truetype/leckerli-one/LeckerliOne-Regular.ttf";
constexpr const char* kOpenSans = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";

inline bool lit(const RgbaImage& image, int x, int y)
{
    const uint8_t* p = image.at(x, y);
    return p[0] || p[1] || p[2];
}

// Lit pixels and their bounding box (inclusive, image rows top first).
struct Ink {
    int count = 0;
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;

    bool empty() const { return count == 0; }
    int width() const { return empty() ? 0 : right - left + 1; }
    int height() const { return empty() ? 0 : bottom - top + 1; }
};

inline Ink inkOf(const RgbaImage& image)
{
    Ink ink;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            if (!lit(image, x, y))
                continue;
            ink.count++;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Leftmost lit column of a row, -1 when the row is dark.
inline int firstLit(const RgbaImage& image, int y)
{
    for (int x = 0; x < image.width; x++) {
        if (lit(image, x, y))
            return x;
    }
    return -1;
}

class TextCanvas : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 120;
    static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    void SetUp() override
    {
        ASSERT_TRUE(gl_.ok());
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        clear();
    }

    static float ndcX(float px) { return px / kWidth * 2.0f - 1.0f; }
    static float ndcY(float py) { return 1.0f - py / kHeight * 2.0f; }

    void clear()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    RgbaImage read()
    {
        glFinish();
        return gl_.read();
    }

    // Text on a cleared canvas, the pen starting at pixel (px, py) on the baseline.
    RgbaImage render(const Font& font, const std::string& text, float px = 10.0f, float py = 80.0f,
                     const float* rgba = kWhite)
    {
        clear();
        font.drawText(ndcX(px), ndcY(py), rgba, text.c_str());
        return read();
    }

    testing_support::HeadlessGl gl_{kWidth, kHeight};
};

}  // namespace text_testing
