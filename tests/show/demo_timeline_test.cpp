// The Demo driven frame by frame with a fixed step over the fixture data folder: the
// moments of its timeline, each on the frame where it belongs.
#include "demo/demo.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/platform/viewport.h"
#include "show_fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using show_test::DataFolder;
using show_test::FixedStep;

namespace {

constexpr float kStep = 0.25f;      // 19.5, 114.5, 160 and 162.5 fall on frame ends

struct FrameRecord {
    float demoTime = 0;             // after the frame
    bool snowOn = false;            // after the frame
    bool flakesShown = false;
    bool flakesMoved = false;       // during the frame
    bool creditsOn = false;
    bool creditsMoved = false;
    float fadeOutDrawn = 0;         // opacity the fade-out had when the frame began
    float titleAlpha = 0;           // after the frame
    bool titleFinished = false;
    bool quit = false;
    float sceneClockBefore = 0;     // the scene's clock when the frame began
    std::string camera;             // the camera the frame was drawn with
    bool snowmanStarted = false;
    int sky[3] = {};                // darkest of a row of sky pixels, per channel
};

// The darkest of a few pixels along the top of the picture (falling snow may cover one).
void readSky(const Viewport& viewport, int sky[3])
{
    const int count = 9;
    uint8_t row[count * 4];
    glFinish();
    for (int c = 0; c < 3; c++)
        sky[c] = 255;
    for (int i = 0; i < count; i++) {
        // Near the left and right edges: the centred credits never reach there.
        const int x = i < count / 2 ? 4 + i * 12 : viewport.width() - 4 - (i - count / 2) * 12;
        glReadPixels(x, viewport.height() - 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, row + i * 4);
        for (int c = 0; c < 3; c++)
            sky[c] = std::min<int>(sky[c], row[i * 4 + c]);
    }
}

int firstFrameFrom(const std::vector<FrameRecord>& frames, float time)
{
    for (size_t i = 0; i < frames.size(); i++)
        if (frames[i].demoTime >= time)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(DemoTimeline, MomentsOfTheShow)
{
    DataFolder data(show_test::fixtureData());
    ASSERT_TRUE(data.ok());
    FixedStep step(kStep);
    quitFlag = false;
    fullscreenChoice = false;
    highResolutionChoice = false;

    std::vector<FrameRecord> frames;
    {
        Demo demo;
        ASSERT_TRUE(demo.loadStep(0));
        ASSERT_FALSE(demo.hasError()) << demo.errorText();
        demo.viewport->present();
        demo.start();
        EXPECT_TRUE(demo.cameraScript.isRunning());
        EXPECT_FALSE(demo.snowfallActive);
        EXPECT_FALSE(demo.scrollerActive);
        ASSERT_EQ(demo.snowfalls[0].startTime(), 19.5f);
        ASSERT_EQ(demo.scroller.startTime(), 114.5f);
        int flakes = 0;
        for (const Snowfall& snow : demo.snowfalls)
            flakes += snow.flakeCount();
        EXPECT_EQ(flakes, 1004);

        while (!quitFlag && frames.size() < 1000) {
            FrameRecord r;
            const Vector3 flake = demo.snowfalls[0].flake(0)->translation();
            const float credits = demo.scroller.position().y;
            r.fadeOutDrawn = demo.fadeOut.alpha();
            r.sceneClockBefore = demo.scene->clock();
            demo.frame();
            r.camera = demo.scene->activeCamera() ? demo.scene->activeCamera()->name() : "";
            r.snowmanStarted = demo.snowman.isStarted();
            r.demoTime = demo.demoTime;
            r.snowOn = demo.snowfallActive;
            r.flakesShown = demo.snowfalls[3].flake(0)->isShown();
            r.flakesMoved = demo.snowfalls[0].flake(0)->translation() != flake;
            r.creditsOn = demo.scrollerActive;
            r.creditsMoved = demo.scroller.position().y != credits;
            r.titleAlpha = demo.title.alpha();
            r.titleFinished = demo.title.isFinished();
            r.quit = quitFlag;
            readSky(*demo.viewport, r.sky);
            frames.push_back(r);
            demo.viewport->present();
        }
        // The figures' parts move as a whole: they stay recorded once the figures run.
        ASSERT_FALSE(demo.snowman.parts().empty());
        for (const Character* figure : {&demo.snowman, &demo.snowwoman})
            for (const Mesh* part : figure->parts())
                EXPECT_TRUE(part->isCompiled()) << part->name();

        // However the program ends, the camera script's thread stops with the Demo.
        demo.stop();
        EXPECT_FALSE(demo.cameraScript.isRunning());
        demo.unload();
    }
    quitFlag = false;
    ASSERT_FALSE(frames.empty());
    const int n = static_cast<int>(frames.size());

    // The snowfall is switched on at the end of the first frame at or past 19.5 and
    // drawn and moved from the next frame on.
    const int snow = firstFrameFrom(frames, 19.5f);
    ASSERT_GT(snow, 0);
    EXPECT_EQ(frames[snow].demoTime, 19.5f);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(frames[i].snowOn, i >= snow);
        ASSERT_EQ(frames[i].flakesShown, i >= snow);
        ASSERT_EQ(frames[i].flakesMoved, i > snow);
    }

    // The credits start at theirs and rise from the next frame.
    const int credits = firstFrameFrom(frames, 114.5f);
    ASSERT_GT(credits, snow);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(frames[i].creditsOn, i >= credits);
        if (i < credits) {
            ASSERT_FALSE(frames[i].creditsMoved);
        }
    }
    for (int i = credits + 1; i < credits + 20; i++)
        EXPECT_TRUE(frames[i].creditsMoved) << i;

    // The picture fades in over the first 5 s and shows the sky untouched until 160.
    const int fadeOut = firstFrameFrom(frames, 160.0f);
    ASSERT_GT(fadeOut, credits);
    const int* sky = frames[fadeOut - 1].sky;
    ASSERT_GT(sky[2], 30) << "the fixture's sky is blue";
    EXPECT_LT(frames[0].sky[2], 3);                 // first frame: all black
    for (int i = 1; i < firstFrameFrom(frames, 5.0f); i++)
        ASSERT_LE(frames[i].sky[2], frames[i + 1].sky[2]) << i;
    // (Each camera sees its own sky: compare with the first frame of the same camera.)
    std::map<std::string, int> skyOf;
    for (int i = firstFrameFrom(frames, 5.5f); i < fadeOut; i++) {
        const auto seen = skyOf.emplace(frames[i].camera, frames[i].sky[2]).first;
        ASSERT_NEAR(frames[i].sky[2], seen->second, 1) << i;
    }

    // From 160 on, the fade-out is drawn in every frame, at the opacity it had reached,
    // and keeps the picture black once it is opaque.
    bool black = false;
    for (int i = fadeOut; i < n; i++) {
        SCOPED_TRACE(i);
        const float keep = 1.0f - frames[i].fadeOutDrawn;
        ASSERT_NEAR(frames[i].sky[2], sky[2] * keep, 1.5f);
        if (frames[i].fadeOutDrawn == 1.0f) {
            black = true;
            ASSERT_EQ(frames[i].sky[0] + frames[i].sky[1] + frames[i].sky[2], 0);
        }
        if (i > fadeOut) {
            ASSERT_GE(frames[i].fadeOutDrawn, frames[i - 1].fadeOutDrawn);
        }
    }
    EXPECT_TRUE(black);
    EXPECT_NEAR(frames[fadeOut + 1].fadeOutDrawn, kStep * 0.2f, 1e-5f);

    // The greeting from 162.5: its clock starts in the first frame at or past it.
    const int greeting = firstFrameFrom(frames, 162.5f);
    ASSERT_GT(greeting, fadeOut);
    for (int i = 0; i <= greeting; i++)
        ASSERT_EQ(frames[i].titleAlpha, 0.0f) << i;
    EXPECT_NEAR(frames[greeting + 1].titleAlpha, kStep * 0.4f, 1e-5f);

    // The camera script cuts on the first frame that begins at or after its time
    // stamps (scene time 100 and 140 in the fixture's "yvo.script").
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        const float t = frames[i].sceneClockBefore;
        const char* expected = t >= 140.0f ? "Camera01" : t >= 100.0f ? "Camera02" : "Camera01";
        ASSERT_EQ(frames[i].camera, expected);
    }
    // The snow figures run on their own scripts (the snowman starts at 1 s).
    EXPECT_FALSE(frames[0].snowmanStarted);
    EXPECT_TRUE(frames[firstFrameFrom(frames, 1.5f)].snowmanStarted);

    // The program ends in the first frame at least one second after the greeting
    // finished, and not before.
    int finished = -1;
    for (int i = 0; i < n && finished < 0; i++)
        if (frames[i].titleFinished)
            finished = i;
    ASSERT_GT(finished, greeting);
    const float lastShown = frames[finished - 1].demoTime;
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        const bool due = i >= finished && frames[i].demoTime - lastShown >= 1.0f;
        ASSERT_EQ(frames[i].quit, due);
        if (due) {
            EXPECT_EQ(i, n - 1);
            break;
        }
    }
    EXPECT_TRUE(frames.back().quit);
    EXPECT_NEAR(frames.back().demoTime, 171.0f, 1.0f);
}
