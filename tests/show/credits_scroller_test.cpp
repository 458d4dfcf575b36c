// The credits: "scroller.cfg" and "message.txt" read exactly as written, every error
// text, broken files that never crash, and lines drawn centred, rising at the
// configured speed and faded by their height.
#include "demo/credits_scroller.h"
#include "show_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using show_test::DataFolder;
using show_test::FixedStep;
using show_test::Ink;
using show_test::inkIn;
using show_test::Screen;
using testing_support::ScratchDir;

namespace {

const char* const kGoodSettings = "Open Sans\r\n32\r\n0.16\r\n114.5\r\n";

struct Loaded {
    bool error = false;
    std::string text;
    float speed = 0, startTime = 0;
    int size = 0, lines = 0;
    std::string face;
    std::string report;         // file:line: what, "" for none
};

// Loads a scroller from a folder holding the given files (null: no such file).
Loaded loadWith(const char* settings, const char* message)
{
    ScratchDir folder;
    if (settings)
        folder.write("scroller.cfg", settings);
    if (message)
        folder.write("message.txt", message);
    DataFolder data(folder.path());
    CreditsScroller scroller;
    scroller.load();
    Loaded r;
    r.error = scroller.hasError();
    r.text = scroller.errorText() ? scroller.errorText() : "";
    r.speed = scroller.speed();
    r.startTime = scroller.startTime();
    r.size = scroller.fontSize();
    r.face = scroller.faceName();
    r.lines = r.error ? 0 : scroller.lineCount();
    r.report = scroller.report().empty() ? "" : scroller.report().text();
    return r;
}

}  // namespace

TEST(CreditsScroller, SettingsAsWritten)
{
    Screen screen(320, 240);
    ASSERT_TRUE(screen.ok());
    const std::string longFace(300, 'F');
    const std::string longNumber = std::string("Open Sans\r\n32\r\n0.16\r\n") + std::string(400, '9');
    // A value the credits cannot show by fails the load, and the report names the
    // file and the line it stands on.
    struct Case {
        const char* name;
        std::string settings;
        const char* report;         // null: loads; else part of the report (the error is "Error in scroller.txt")
        float speed, startTime;
        int size;
    };
    const Case cases[] = {
        {"as shipped", kGoodSettings, nullptr, 0.16f, 114.5f, 32},
        {"line feeds only, no end after the start time", "Open Sans\n24\n0.5\n3", nullptr, 0.5f, 3.0f, 24},
        {"runs of line ends between values", "Open Sans\r\n\r\n\n20\n\r\n1\r\r2\r\n", nullptr, 1.0f, 2.0f, 20},
        {"blanks around the values", "Open Sans\r\n 32 \r\n\t0.16\r\n114.5  \r\n", nullptr, 0.16f, 114.5f, 32},
        {"a byte-order mark before the face", "\xEF\xBB\xBFOpen Sans\r\n32\r\n0.16\r\n114.5\r\n", nullptr, 0.16f,
         114.5f, 32},
        {"empty", "", "scroller.cfg: is empty", 0, 0, 0},
        {"face without a line end", "Open Sans", "scroller.cfg:1: the face name has no line end", 0, 0, 0},
        {"nothing after the face", "Open Sans\r\n", "scroller.cfg:1: the size, the speed and the start time are missing", 0,
         0, 0},
        {"size without a line end", "Open Sans\r\n32", "are missing", 0, 0, 0},
        {"size 0", "Open Sans\r\n0\r\n0.16\r\n114.5\r\n", "scroller.cfg:2: the font size '0' is not from 1 to 1024", 0,
         0, 0},
        {"size not a number", "Open Sans\r\nbig\r\n0.16\r\n114.5\r\n", "scroller.cfg:2: the font size 'big' is not a whole",
         0, 0, 0},
        {"a size with a fraction", "Open Sans\r\n12.5\r\n0.16\r\n1\r\n", "'12.5' is not a whole number", 0, 0, 0},
        {"a negative size", "Open Sans\r\n-5\r\n0.16\r\n1\r\n", "scroller.cfg:2: the font size '-5' is not from 1", 0, 0,
         0},
        {"a size past any integer", "Open Sans\r\n99999999999999999999\r\n0.16\r\n1\r\n", "is not from 1 to 1024", 0, 0,
         0},
        {"speed without a line end", "Open Sans\r\n32\r\n0.16", "the start time is missing", 0, 0, 0},
        {"a speed that is not a number", "Open Sans\r\n32\r\nfast\r\n1\r\n", "scroller.cfg:3: the speed 'fast' is not a number",
         0, 0, 0},
        {"a speed of NaN", "Open Sans\r\n32\r\nnan\r\n1\r\n", "scroller.cfg:3: the speed 'nan' is not above 0", 0, 0, 0},
        {"a speed of 0: frozen credits", "Open Sans\r\n32\r\n0\r\n1\r\n", "the speed '0' is not above 0", 0, 0, 0},
        {"a speed downward", "Open Sans\r\n32\r\n-0.2\r\n1\r\n", "the speed '-0.2' is not above 0", 0, 0, 0},
        {"a speed too fast to read", "Open Sans\r\n32\r\n1e9\r\n1\r\n", "the speed '1e9' is not above 0 and at most 20",
         0, 0, 0},
        {"no start time", "Open Sans\r\n32\r\n0.16\r\n", "scroller.cfg:3: the start time is missing", 0, 0, 0},
        {"a start time that is not a number", "Open Sans\r\n32\r\n0.16\r\nlater\r\n",
         "scroller.cfg:4: the start time 'later' is not a number", 0, 0, 0},
        {"a start time of NaN", "Open Sans\r\n32\r\n0.16\r\nnan\r\n", "scroller.cfg:4: the start time 'nan' is not from 0", 0,
         0, 0},
        {"a negative start time", "Open Sans\r\n32\r\n0.16\r\n-1\r\n", "the start time '-1' is not from 0 to 3600", 0, 0,
         0},
        {"a start time longer than the buffer", longNumber, "scroller.cfg:4: the start time '9999", 0, 0, 0},
        {"a face name longer than the buffer", longFace + "\r\n32\r\n0.16\r\n1\r\n", "the face name has no line end", 0,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded r = loadWith(c.settings.c_str(), "Credits\r\n");
        if (c.report) {
            EXPECT_TRUE(r.error);
            EXPECT_EQ(r.text, "Error in scroller.txt");
            EXPECT_NE(r.report.find(c.report), std::string::npos) << r.report;
            continue;
        }
        ASSERT_FALSE(r.error) << r.text << ": " << r.report;
        EXPECT_EQ(r.report, "");
        EXPECT_EQ(r.face, "Open Sans");
        EXPECT_EQ(r.size, c.size);
        EXPECT_FLOAT_EQ(r.speed, c.speed);
        EXPECT_FLOAT_EQ(r.startTime, c.startTime);
    }
}

TEST(CreditsScroller, MissingFilesAndFont)
{
    Screen screen(320, 240);
    ASSERT_TRUE(screen.ok());
    const Loaded noText = loadWith(kGoodSettings, nullptr), noSettings = loadWith(nullptr, "Credits\r\n");
    EXPECT_EQ(noText.text, "Error loading message.txt");
    EXPECT_EQ(noText.report.rfind("message.txt: cannot be read", 0), 0u) << noText.report;
    EXPECT_EQ(noSettings.text, "Error loading scroller.txt");
    EXPECT_EQ(noSettings.report.rfind("scroller.cfg: cannot be read", 0), 0u) << noSettings.report;

    // The font file comes from the working directory or from beside the program;
    // the test program's folder holds none.
    ScratchDir elsewhere;
    show_test::WorkingDirectory cd(elsewhere.path());
    EXPECT_EQ(loadWith(kGoodSettings, "Credits\r\n").text, "Error loading truetype");
}

TEST(CreditsScroller, TextSplitIntoLines)
{
    Screen screen(320, 240);
    ASSERT_TRUE(screen.ok());
    std::string many;
    for (int i = 0; i < 1500; i++)
        many += "line " + std::to_string(i) + "\n";
    std::string huge(70000, 'x');
    huge[10] = '\n';
    struct Case {
        const char* name;
        std::string message;
        int lines;
        const char* last;           // text of the last line
    };
    const Case cases[] = {
        {"ended by a line feed: an empty last line", "One\r\nTwo\r\n", 3, ""},
        {"last line without a line feed", "One\r\nTwo", 2, "Two"},
        {"empty", "", 1, ""},
        {"more lines than the tables hold", many, CreditsScroller::kMaxLines, "line 1023"},
        {"longer than the buffer", huge, 2, nullptr},
        {"a NUL byte ends its line", std::string("Ab\0cd\nEf", 8), 2, "Ef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir folder;
        folder.write("scroller.cfg", kGoodSettings);
        folder.write("message.txt", c.message);
        DataFolder data(folder.path());
        CreditsScroller scroller;
        scroller.load();
        ASSERT_FALSE(scroller.hasError()) << scroller.errorText();
        EXPECT_EQ(scroller.lineCount(), c.lines);
        if (c.last) {
            EXPECT_STREQ(scroller.line(scroller.lineCount() - 1), c.last);
        }
        EXPECT_EQ(scroller.line(scroller.lineCount()), nullptr);
        // Every line is centred on the viewport; of one wider than it only the
        // letters that reach the screen are drawn, and they cover it.
        for (int i = 0; i < scroller.lineCount(); i++) {
            const float width = static_cast<float>(scroller.font().textWidth(scroller.line(i)));
            if (width <= 320.0f) {
                ASSERT_STREQ(scroller.drawnText(i), scroller.line(i)) << i;
                ASSERT_FLOAT_EQ(scroller.lineX(i), (320.0f - width) * 0.5f / 320.0f * 2.0f - 1.0f) << i;
                continue;
            }
            const std::string drawn = scroller.drawnText(i);
            EXPECT_NE(std::string(scroller.line(i)).find(drawn), std::string::npos) << i;
            const float drawnWidth = static_cast<float>(scroller.font().textWidth(drawn.c_str())) / 160.0f;
            EXPECT_LE(scroller.lineX(i), -1.0f) << i;
            EXPECT_GE(scroller.lineX(i) + drawnWidth, 1.0f) << i;
            EXPECT_LT(drawnWidth, 2.5f) << i;
        }
        // Scrolling through all of it draws without trouble.
        FixedStep step(1.0);
        scroller.start();
        for (int i = 0; i < 3; i++)
            scroller.frame();
    }
}

TEST(CreditsScroller, LinesCentredRisingAndFadedByHeight)
{
    const int width = 640, height = 480;
    Screen screen(width, height);
    ASSERT_TRUE(screen.ok());
    ScratchDir folder;
    folder.write("scroller.cfg", "Open Sans\r\n32\r\n0.5\r\n2\r\n");
    folder.write("message.txt", "Kelvane\r\n\r\nWide credit line\n");
    DataFolder data(folder.path());
    CreditsScroller scroller;
    scroller.load();
    ASSERT_FALSE(scroller.hasError()) << scroller.errorText();
    const int lineHeight = scroller.font().lineHeight();
    ASSERT_EQ(lineHeight, 44);

    FixedStep step(0.1);
    scroller.start();
    EXPECT_NEAR(scroller.lineStep(), -2.0f * lineHeight / height, 1e-6f);
    EXPECT_NEAR(scroller.position().y, scroller.lineStep() - 1.0f, 1e-6f);

    // Rising 0.5 a second: 0.05 a frame of 0.1 s.
    int frames = 0;
    bool measured = false;
    while (!scroller.isOver() && frames < 1000) {
        screen.clear(0, 0, 0);
        const float y = scroller.position().y;     // baseline of the first line shown, drawn this frame
        const int first = scroller.firstLine();
        scroller.frame();
        frames++;
        const float moved = scroller.position().y - y;
        if (scroller.firstLine() == first) {
            ASSERT_NEAR(moved, 0.05f, 1e-5f) << "frame " << frames;
        }

        // Once "Kelvane" (line 0) is in the lower half of the screen, check its ink.
        if (!measured && first == 0 && y > -0.7f && y < -0.2f) {
            measured = true;
            const RgbaImage image = screen.read();
            const int baseline = static_cast<int>(std::lround((1.0f - y) * 0.5f * height));
            const Ink ink = inkIn(image, 0, baseline - lineHeight, width, baseline + 2, 4);
            EXPECT_NEAR(ink.centreX(), width / 2.0, 4.0);
            // (The carriage return is part of the line; this face gives it no width.)
            EXPECT_EQ(scroller.font().charWidth('\r'), 0);
            EXPECT_NEAR(ink.right - ink.left, scroller.font().textWidth("Kelvane"), 8.0);
            // Faded by its height: the glyphs take the alpha of their baseline.
            const float alpha = std::sin((y + 1.0f) * 1.570795f) * 0.7f;
            EXPECT_NEAR(ink.brightest, alpha * 255.0f, 2.0f) << "baseline " << y;
            // Line 2 is a line step lower (line 1 is empty), wider and fainter.
            const int baseline2 = baseline + 2 * lineHeight;
            const Ink wide = inkIn(image, 0, baseline2 - lineHeight, width, baseline2 + 12, 0);
            const float alpha2 = std::sin((y + 2.0f * scroller.lineStep() + 1.0f) * 1.570795f) * 0.7f;
            if (alpha2 > 0.02f) {
                EXPECT_NEAR(wide.centreX(), width / 2.0, 4.0);
                EXPECT_NEAR(wide.brightest, alpha2 * 255.0f, 2.0f);
            }
        }
    }
    EXPECT_TRUE(measured);
    EXPECT_TRUE(scroller.isOver());
    // Four lines (the last, after the final line feed, empty): the first crosses the
    // screen from a line below it, each next one a line step more, at 0.05 a frame.
    ASSERT_EQ(scroller.lineCount(), 4);
    const float travel = 2.0f - 4.0f * scroller.lineStep();
    EXPECT_NEAR(frames, travel / 0.05f, 4.0f);

    // Over: nothing more is drawn.
    screen.clear(0, 0, 0);
    scroller.frame();
    EXPECT_EQ(inkIn(screen.read(), 0).count, 0);
}

TEST(CreditsScroller, ShadowedToReadOverSnow)
{
    const int width = 320, height = 240;
    Screen screen(width, height);
    ASSERT_TRUE(screen.ok());
    ScratchDir folder;
    folder.write("scroller.cfg", "Open Sans\r\n32\r\n1\r\n0\r\n");
    folder.write("message.txt", "Snow");
    DataFolder data(folder.path());
    CreditsScroller scroller;
    scroller.load();
    ASSERT_FALSE(scroller.hasError()) << scroller.errorText();
    FixedStep step(0.1);
    scroller.start();
    while (scroller.position().y < 0.0f)        // the line to the middle of the screen
        scroller.frame();
    const float y = scroller.position().y;
    const float alpha = std::sin((y + 1.0f) * 1.570795f) * 0.7f;
    screen.clear(1, 1, 1);
    scroller.frame();
    const RgbaImage image = screen.read();
    // Over white the glyphs vanish; their rim, black at the line's opacity, shows a
    // pixel out all round them (so the dark ink stays centred on the line).
    int dark = 0, left = width, right = 0;
    for (int py = 0; py < height; py++) {
        for (int px = 0; px < width; px++) {
            if (image.at(px, py)[0] > 255.0f * (1.0f - alpha) + 3.0f)
                continue;
            dark++;
            left = std::min(left, px);
            right = std::max(right, px);
        }
    }
    EXPECT_GT(dark, 50);
    EXPECT_NEAR((left + right) * 0.5, width / 2.0, 2.0);

    // Over grey both show: the dark rim reaches out beyond the letters on the left
    // and at the top as well (a drop shadow alone would lie down and right of them).
    screen.clear(0.5f, 0.5f, 0.5f);
    scroller.frame();
    const RgbaImage grey = screen.read();
    int inkLeft = width, inkTop = height, rimLeft = width, rimTop = height;
    for (int py = 0; py < height; py++) {
        for (int px = 0; px < width; px++) {
            const float v = grey.at(px, py)[0];
            if (v > 148.0f) {
                inkLeft = std::min(inkLeft, px);
                inkTop = std::min(inkTop, py);
            } else if (v < 108.0f) {
                rimLeft = std::min(rimLeft, px);
                rimTop = std::min(rimTop, py);
            }
        }
    }
    ASSERT_LT(inkLeft, width);
    EXPECT_LT(rimLeft, inkLeft);
    EXPECT_LT(rimTop, inkTop);
}
