// The viewport with a real window and GL context (offscreen under CI).
#include "engine/core/time_source.h"
#include "engine/platform/native_window.h"
#include "engine/platform/png_image.h"
#include "engine/platform/viewport.h"
#include "engine/platform/virtual_keys.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

struct FixedStep {
    explicit FixedStep(double s) { TimeSource::setFixedStep(s); }
    ~FixedStep() { TimeSource::setFixedStep(0); }
};

// Counts pixels brighter than a threshold inside a rectangle of a top-row-first image.
int brightPixels(const RgbaImage& image, int x0, int y0, int x1, int y1, int threshold = 128)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (image.at(x, y)[0] > threshold && image.at(x, y)[1] > threshold && image.at(x, y)[2] > threshold)
                n++;
    return n;
}

RgbaImage captureNextPresent(Viewport& viewport)
{
    RgbaImage image;
    viewport.setPresentHook([&image](Viewport& v) { image = readFramebuffer(v.width(), v.height()); });
    viewport.present();
    viewport.setPresentHook(nullptr);
    return image;
}

}  // namespace

TEST(ViewportWindow, CreateResizeAndClose)
{
    Viewport viewport("window test");
    ASSERT_TRUE(viewport.create(640, 480, 32, false, true));
    EXPECT_FALSE(viewport.isQuitRequested());
    EXPECT_EQ(Viewport::current(), &viewport);
    EXPECT_EQ(viewport.width(), 640);
    EXPECT_EQ(viewport.height(), 480);

    GLint box[4];
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[2], 640);
    EXPECT_EQ(box[3], 480);
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);

    // The 45-degree perspective with near 7 and far 5000.
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    const float f = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
    EXPECT_NEAR(p[5], f, 1e-4);
    EXPECT_NEAR(p[0], f / (640.0f / 480.0f), 1e-4);
    EXPECT_NEAR(p[10], -(5000.0f + 7.0f) / (5000.0f - 7.0f), 1e-4);

    viewport.resize(640, 0);                     // minimised: GL height 1, aspect width / 1
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[3], 1);
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    EXPECT_NEAR(p[0], f / 640.0f, 1e-6);
    EXPECT_EQ(viewport.height(), 0);

    // Escape with the console hidden closes the window; it arrives with the pump.
    viewport.handleMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(viewport.isQuitRequested());
    NativeWindow::pumpMessages();
    EXPECT_TRUE(viewport.isQuitRequested());

    viewport.close();
    EXPECT_FALSE(viewport.isCreated());
    EXPECT_EQ(Viewport::current(), nullptr);
}

TEST(ViewportWindow, FrameRateTextAndConsolePanel)
{
    FixedStep step(0.02);                        // 50 fps exactly
    Viewport viewport("fps test");
    ASSERT_TRUE(viewport.create(640, 480, 32, false, true));
    viewport.setShowFps(true);
    glClearColor(0, 0, 0, 1);
    viewport.clear(GL_COLOR_BUFFER_BIT);
    RgbaImage first = captureNextPresent(viewport);
    EXPECT_STREQ(viewport.fpsText(), "50.0 fps");
    // The text sits at the top left: white glyph pixels there, none in the far corner.
    const int lineHeight = viewport.font().lineHeight();
    EXPECT_GT(brightPixels(first, 8, 0, 120, lineHeight + 4), 20);
    EXPECT_EQ(brightPixels(first, 400, 300, 640, 480), 0);

    // Fully open console: the panel covers the upper half and no more.
    viewport.setShowFps(false);
    viewport.handleMessage(WM_KEYDOWN, VK_TAB, 0);
    for (int i = 0; i < 60; i++) {
        viewport.clear(GL_COLOR_BUFFER_BIT);
        viewport.present();
    }
    EXPECT_NEAR(viewport.console().openFraction(), 1.0f, 1e-4);
    viewport.console().print("hello console");
    viewport.clear(GL_COLOR_BUFFER_BIT);
    RgbaImage open = captureNextPresent(viewport);
    const uint8_t* upper = open.at(600, 100);
    const uint8_t* lower = open.at(600, 400);
    EXPECT_NEAR(upper[2], 46, 2);                // 0.3 blue at alpha 0.6 over black
    EXPECT_LT(upper[0], 10);
    EXPECT_EQ(lower[2], 0);
    EXPECT_EQ(open.at(600, 237)[2], upper[2]);   // panel reaches down to the middle
    EXPECT_EQ(open.at(600, 243)[2], 0);
    // Lines of text above the bottom of the panel.
    EXPECT_GT(brightPixels(open, 0, 150, 300, 240), 20);

    // The cursor blinks every 0.2 s: over a few frames it shows in its teal colour
    // at the prompt, and disappears again.
    auto cursorPixels = [](const RgbaImage& image) {
        int n = 0;
        for (int y = 200; y < 240; y++)
            for (int x = 0; x < 60; x++)
                if (image.at(x, y)[1] > 100 && image.at(x, y)[2] > 100 && image.at(x, y)[0] < 40)
                    n++;
        return n;
    };
    int shown = 0, hidden = 0;
    for (int i = 0; i < 24; i++) {
        viewport.clear(GL_COLOR_BUFFER_BIT);
        (cursorPixels(captureNextPresent(viewport)) > 4 ? shown : hidden)++;
    }
    EXPECT_GT(shown, 4);
    EXPECT_GT(hidden, 4);
}

// Text keeps its proportion to the picture: sizes of the classic modes (480 to 600
// pixels high) as they are, smaller and larger pictures in proportion; a size no font
// can have is passed on unchanged, for the font to refuse.
TEST(ViewportWindow, FontSizesFollowThePictureHeight)
{
    struct Case {
        int size, height, expected;
    };
    const Case cases[] = {
        {14, 480, 14},   {14, 600, 14},   {14, 240, 7},    {14, 1080, 25},  {32, 2160, 115},
        {1, 240, 1},     {1, 50, 1},      {0, 1080, 0},    {-5, 1080, -5},  {1000, 2160, Font::kMaxSize},
        {Font::kMaxSize + 1, 480, Font::kMaxSize + 1},     {2147483647, 2160, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.height));
        EXPECT_EQ(Viewport::scaledFontSize(c.size, c.height), c.expected);
    }
}
