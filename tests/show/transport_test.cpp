// The maker's transport, headless over the fixture show: a seek lands on the picture
// --start-at gives for that time (back and forth, across the cuts and the effects), a
// paused show holds its picture while its clocks stand, the speeds, the keys, the
// console's commands and the timeline, and data files read again while it plays:
// a change shows at the same moment, a broken file keeps the last good content and
// is named with its line.
#include "demo/demo.h"
#include "demo/demo_commands.h"
#include "engine/core/time_source.h"
#include "engine/platform/console.h"
#include "engine/platform/png_image.h"
#include "engine/platform/viewport.h"
#include "engine/platform/virtual_keys.h"
#include "engine/render/camera.h"
#include "show_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using show_test::DataCopy;
using show_test::DataFolder;
using show_test::FixedStep;
using testing_support::binaryPath;

namespace {

constexpr double kStep = 0.1;

// What a frame of the show is made of, beyond its pixels.
struct Moment {
    float demoTime = 0;
    std::string camera;
    Vector3 flakes[Demo::kSnowfallCount];
    bool snow = false, credits = false;
    float creditsY = 0;
    int creditsLine = 0;
    float snowmanTime = 0, snowwomanTime = 0;
    Vector3 snowmanOffset, snowwomanOffset;
    float fadeIn = 0, fadeOut = 0, title = 0;
    double music = 0;
    RgbaImage picture;
};

Moment moment(Demo& demo)
{
    Moment m;
    m.demoTime = demo.demoTime;
    m.camera = demo.scene->activeCamera() ? demo.scene->activeCamera()->name() : "";
    for (int i = 0; i < Demo::kSnowfallCount; i++)
        m.flakes[i] = demo.snowfalls[i].flake(0) ? demo.snowfalls[i].flake(0)->translation() : Vector3();
    m.snow = demo.snowfallActive;
    m.credits = demo.scrollerActive;
    m.creditsY = demo.scroller.position().y;
    m.creditsLine = demo.scroller.firstLine();
    m.snowmanTime = demo.snowman.time();
    m.snowwomanTime = demo.snowwoman.time();
    m.snowmanOffset = demo.snowman.offset();
    m.snowwomanOffset = demo.snowwoman.offset();
    m.fadeIn = demo.fadeIn.alpha();
    m.fadeOut = demo.fadeOut.alpha();
    m.title = demo.title.alpha();
    m.music = demo.music.position();
    m.picture = readFramebuffer(demo.viewport->width(), demo.viewport->height());
    return m;
}

// One frame drawn, read back before it is presented.
Moment frameOf(Demo& demo)
{
    demo.frame();
    Moment m = moment(demo);
    demo.viewport->present();
    return m;
}

// held: a is a paused show's picture, whose clock stands one frame behind the first
// frame of --start-at it shows (b).
// below: the rows of the picture compared start there (the lines above tell what
// did not load).
void expectSameMoment(const Moment& a, const Moment& b, bool held = false, int below = 0)
{
    if (held)
        EXPECT_NEAR(a.demoTime, b.demoTime - kStep, 1e-4);
    else
        EXPECT_EQ(a.demoTime, b.demoTime);
    EXPECT_EQ(a.camera, b.camera);
    EXPECT_EQ(a.snow, b.snow);
    EXPECT_EQ(a.credits, b.credits);
    // What a frame moves after drawing the scene (the snow, the credits, the fades)
    // a held frame leaves where it was drawn; the pictures show it.
    if (!held) {
        for (int i = 0; i < Demo::kSnowfallCount; i++)
            EXPECT_TRUE(a.flakes[i] == b.flakes[i]) << "snowfall " << i;
        if (a.credits && b.credits) {      // before they start the credits stand wherever they are
            EXPECT_EQ(a.creditsY, b.creditsY);
            EXPECT_EQ(a.creditsLine, b.creditsLine);
        }
        EXPECT_EQ(a.fadeIn, b.fadeIn);
        EXPECT_EQ(a.fadeOut, b.fadeOut);
        EXPECT_EQ(a.title, b.title);
    }
    EXPECT_EQ(a.snowmanTime, b.snowmanTime);
    EXPECT_EQ(a.snowwomanTime, b.snowwomanTime);
    EXPECT_TRUE(a.snowmanOffset == b.snowmanOffset);
    EXPECT_TRUE(a.snowwomanOffset == b.snowwomanOffset);
    // The audio device plays on in real time while a show is sought.
    EXPECT_NEAR(a.music, b.music, 1.0) << "music";
    ASSERT_EQ(a.picture.pixels.size(), b.picture.pixels.size());
    size_t differing = 0;
    for (size_t i = static_cast<size_t>(below) * a.picture.width * 4; i < a.picture.pixels.size(); i++)
        differing += a.picture.pixels[i] != b.picture.pixels[i];
    EXPECT_EQ(differing, 0u) << "bytes of the picture differ";
    if (differing && std::getenv("KELVANE_TEST_PICTURES")) {
        static int n = 0;
        const std::string stem = std::string(std::getenv("KELVANE_TEST_PICTURES")) + "/moment" + std::to_string(n++);
        writePng(stem + "-a.png", a.picture);
        writePng(stem + "-b.png", b.picture);
    }
}

// The fixture show with the built music, in a folder a test may change.
class ShowData : public DataCopy {
public:
    ShowData()
    {
        std::filesystem::create_directories(file("sound"));
        std::filesystem::copy_file(binaryPath("data/sound/yvo.it"), file("sound/yvo.it"));
    }
};

// A Demo over a data folder, loaded and started; explored or as shipped.
class Show {
public:
    Show(const std::string& folder, bool explore) : data_(folder)
    {
        exploreChoice = explore;
        fullscreenChoice = false;
        highResolutionChoice = false;
        quitFlag = false;
        demo_ = std::make_unique<Demo>();
        loaded_ = data_.ok() && demo_->loadStep(0) && !demo_->hasError();
        if (!loaded_)
            return;
        demo_->start();
        demo_->setOverlayShown(false);
    }
    ~Show()
    {
        demo_->stop();
        demo_.reset();
        exploreChoice = false;
        quitFlag = false;
    }
    bool ok() const { return loaded_; }
    Demo& demo() { return *demo_; }
    void key(uint32_t code)
    {
        demo_->viewport->handleMessage(WM_KEYDOWN, code, 1);
        demo_->viewport->handleMessage(WM_KEYUP, code, 1u << 30 | 1u << 31 | 1);
    }
    void command(const char* line) { demo_->viewport->console().execute(std::string(line)); }
    std::string lastLines(int count) const
    {
        Console& console = demo_->viewport->console();
        std::string text;
        for (int i = std::max(0, console.lineCount() - count); i < console.lineCount(); i++)
            text += std::string(console.lineText(i)) + "\n";
        return text;
    }

private:
    DataFolder data_;
    std::unique_ptr<Demo> demo_;
    bool loaded_ = false;
};

// The first frame of the show started at `seconds`, as --start-at gives it. (A paused
// show beside it holds the process's show clock: it runs here as in a program of its own.)
Moment startedAt(const std::string& folder, float seconds)
{
    const double rate = TimeSource::showRate();
    TimeSource::setShowRate(1.0);
    Moment m;
    {
        Show show(folder, false);
        EXPECT_TRUE(show.ok());
        if (show.ok()) {
            if (seconds > 0.0f)
                show.demo().seek(seconds);
            m = frameOf(show.demo());
        }
    }
    TimeSource::setShowRate(rate);
    return m;
}

}  // namespace

TEST(Transport, SeekLandsOnThePictureOfStartAt)
{
    FixedStep step(kStep);
    ShowData data;
    // Before and after the fixture's cuts (100 and 140), in the snow, the credits, the
    // fade and the greeting, sought back and forth.
    const float times[] = {120.0f, 10.0f, 150.0f, 0.0f, 99.5f, 101.0f, 165.0f, 60.0f};
    std::vector<Moment> expected;
    for (const float t : times)
        expected.push_back(startedAt(data.path(), t));

    Show show(data.path(), true);
    ASSERT_TRUE(show.ok());
    Demo& demo = show.demo();
    for (int i = 0; i < 30; i++)            // play a while first: every clock moves
        frameOf(demo);
    for (size_t i = 0; i < std::size(times); i++) {
        SCOPED_TRACE(times[i]);
        demo.seekTo(times[i]);
        expectSameMoment(frameOf(demo), expected[i]);
        frameOf(demo);                      // and on from there
    }
    // The camera is the one the script gives there, however the show got there.
    EXPECT_EQ(expected[0].camera, "Camera02");
    EXPECT_EQ(expected[2].camera, "Camera01");
    EXPECT_EQ(expected[4].camera, "Camera01");
    EXPECT_EQ(expected[5].camera, "Camera02");
}

TEST(Transport, PauseHoldsThePictureWhileTheClockStands)
{
    FixedStep step(kStep);
    ShowData data;
    Show show(data.path(), true);
    ASSERT_TRUE(show.ok());
    Demo& demo = show.demo();
    demo.seekTo(121.0f);                // snow, credits and figures all moving
    frameOf(demo);
    demo.setPaused(true);
    const Moment first = frameOf(demo);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const Moment held = frameOf(demo);
        expectSameMoment(held, first);
        EXPECT_EQ(demo.scene->clock(), demo.scene->clock());
    }
    const float sceneClock = demo.scene->clock();
    frameOf(demo);
    EXPECT_EQ(demo.scene->clock(), sceneClock);
    EXPECT_FALSE(demo.music.isPlaying());

    // Played on, everything moves again from where it stood: first what the held
    // frame left, then the scene too.
    demo.setPaused(false);
    const Moment on = frameOf(demo);
    EXPECT_NEAR(on.demoTime, first.demoTime + kStep, 1e-4);
    EXPECT_NE(on.creditsY, first.creditsY);
    EXPECT_FALSE(on.flakes[0] == first.flakes[0]);
    frameOf(demo);
    EXPECT_GT(demo.scene->clock(), sceneClock);
}

TEST(Transport, SeekWhilePausedShowsTheStartAtPictureAndStaysPaused)
{
    FixedStep step(kStep);
    ShowData data;
    // The first two frames of the show started at 130 (each show has its own window:
    // the references are made before the show under test opens its own).
    Moment first, second;
    {
        Show reference(data.path(), false);
        ASSERT_TRUE(reference.ok());
        reference.demo().seek(130.0f);
        first = frameOf(reference.demo());
        second = frameOf(reference.demo());
    }
    Show show(data.path(), true);
    ASSERT_TRUE(show.ok());
    Demo& demo = show.demo();
    frameOf(demo);
    demo.setPaused(true);
    demo.requestSeek(130.0f);
    expectSameMoment(frameOf(demo), first, true);
    EXPECT_TRUE(demo.isPaused());
    expectSameMoment(frameOf(demo), first, true);           // held there
    expectSameMoment(frameOf(demo), first, true);

    // Played on, it goes on as the show started there does.
    demo.setPaused(false);
    frameOf(demo);
    expectSameMoment(frameOf(demo), second);
}

TEST(Transport, SpeedsRunEveryClockFasterOrSlower)
{
    FixedStep step(kStep);
    ShowData data;
    Show show(data.path(), true);
    ASSERT_TRUE(show.ok());
    Demo& demo = show.demo();
    demo.seekTo(50.0f);
    frameOf(demo);
    struct Case {
        int index;
        float speed;
    };
    for (const Case c : {Case{0, 0.25f}, Case{1, 0.5f}, Case{3, 2.0f}, Case{4, 4.0f}, Case{2, 1.0f}}) {
        SCOPED_TRACE(c.speed);
        demo.setSpeedIndex(c.index);
        EXPECT_EQ(demo.speed(), c.speed);
        const float demoBefore = demo.demoTime, sceneBefore = demo.scene->clock(), figureBefore = demo.snowman.time();
        for (int i = 0; i < 8; i++)
            frameOf(demo);
        EXPECT_NEAR(demo.demoTime - demoBefore, 8 * kStep * c.speed, 1e-3);
        EXPECT_NEAR(demo.scene->clock() - sceneBefore, 8 * kStep * c.speed, 1e-3);
        EXPECT_NEAR(demo.snowman.time() - figureBefore, 8 * kStep * c.speed, 1e-3);
        // The music plays along at the speed of the show as made, else it is silent.
        EXPECT_EQ(demo.music.isPlaying(), c.speed == 1.0f);
    }
    demo.setSpeedIndex(99);
    EXPECT_EQ(demo.speed(), 4.0f);
    demo.setSpeedIndex(-3);
    EXPECT_EQ(demo.speed(), 0.25f);
}

TEST(Transport, KeysAndCuts)
{
    FixedStep step(kStep);
    ShowData data;
    Show show(data.path(), true);
    ASSERT_TRUE(show.ok());
    Demo& demo = show.demo();
    demo.seekTo(50.0f);
    frameOf(demo);
    const float at = demo.demoTime;

    show.key(VK_SPACE);
    EXPECT_TRUE(demo.isPaused());
    show.key(VK_SPACE);
    EXPECT_FALSE(demo.isPaused());

    // Left and Right by 5 s, by 1 s with Shift held; presses add up before the frame.
    show.key(VK_RIGHT);
    show.key(VK_RIGHT);
    EXPECT_FLOAT_EQ(demo.seekTarget(), at + 10.0f);
    demo.viewport->handleMessage(WM_KEYDOWN, VK_SHIFT, 1);
    show.key(VK_LEFT);
    demo.viewport->handleMessage(WM_KEYUP, VK_SHIFT, 1u << 30 | 1u << 31 | 1);
    EXPECT_FLOAT_EQ(demo.seekTarget(), at + 9.0f);
    frameOf(demo);
    EXPECT_NEAR(demo.demoTime, at + 9.0f + kStep, 0.051);

    // The cuts of the fixture's script (0, 100, 140): each lands on its camera.
    ASSERT_EQ(demo.cuts().size(), 3u);
    EXPECT_EQ(demo.cuts()[1].time, 100.0f);
    EXPECT_EQ(demo.cuts()[1].camera, "Camera02");
    show.key(VK_DOWN);
    frameOf(demo);
    EXPECT_NEAR(demo.demoTime, 100.0f, 0.25f);
    EXPECT_STREQ(demo.scene->activeCamera()->name(), "Camera02");
    show.key(VK_DOWN);
    frameOf(demo);
    EXPECT_STREQ(demo.scene->activeCamera()->name(), "Camera01");
    EXPECT_NEAR(demo.demoTime, 140.0f, 0.25f);
    EXPECT_FALSE(demo.requestCut(+1));      // no cut after the last
    show.key(VK_UP);                        // from just after a cut: the one before
    frameOf(demo);
    EXPECT_NEAR(demo.demoTime, 100.0f, 0.25f);
    show.key(VK_HOME);
    frameOf(demo);
    EXPECT_NEAR(demo.demoTime, kStep, 1e-4);

    // Speeds step through the table and stop at its ends; Backspace is 1x again.
    for (int i = 0; i < 5; i++)
        show.key(VK_OEM_6);
    EXPECT_EQ(demo.speed(), 4.0f);
    show.key(VK_OEM_4);
    EXPECT_EQ(demo.speed(), 2.0f);
    show.key(VK_BACK);
    EXPECT_EQ(demo.speed(), 1.0f);

    show.key('O');
    EXPECT_TRUE(demo.isOverlayShown());
    show.key('O');
    EXPECT_FALSE(demo.isOverlayShown());
    // The freeze key keeps its meaning: the scene's animation alone.
    show.key('P');
    EXPECT_FALSE(demo.scene->isPlaying());
    EXPECT_FALSE(demo.isPaused());
}

TEST(Transport, ConsoleCommands)
{
    FixedStep step(kStep);
    ShowData data;
    Show show(data.path(), true);
    ASSERT_TRUE(show.ok());
    Demo& demo = show.demo();
    frameOf(demo);

    show.command("seek 120");
    frameOf(demo);
    EXPECT_NEAR(demo.demoTime, 120.0f + kStep, 0.01);
    EXPECT_TRUE(demo.scrollerActive);
    show.command("seek 1:05.5");
    frameOf(demo);
    EXPECT_NEAR(demo.demoTime, 65.5f + kStep, 0.01);

    show.command("pause");
    EXPECT_TRUE(demo.isPaused());
    show.command("play");
    EXPECT_FALSE(demo.isPaused());
    show.command("speed 0.5");
    EXPECT_EQ(demo.speed(), 0.5f);
    show.command("speed 1");
    EXPECT_EQ(demo.speed(), 1.0f);
    show.command("cut next");
    frameOf(demo);
    EXPECT_STREQ(demo.scene->activeCamera()->name(), "Camera02");
    show.command("cut prev");
    frameOf(demo);
    EXPECT_STREQ(demo.scene->activeCamera()->name(), "Camera01");

    // Refusals say why and change nothing.
    struct Refusal {
        const char* line;
        const char* says;
    };
    const Refusal refusals[] = {
        {"seek", "Formato: seek tiempo"},
        {"seek soon", "Tiempo no v\xe1lido: \"soon\""},
        {"seek -3", "Tiempo no v\xe1lido"},
        {"seek nan", "Tiempo no v\xe1lido"},
        {"seek 1:75", "Tiempo no v\xe1lido"},
        {"seek 9999", "El espect\xe1" "culo dura 170.50 s"},
        {"speed 3", "Velocidad no v\xe1lida: \"3\" (0.25, 0.5, 1, 2 o 4)"},
        {"speed", "Formato: speed factor"},
        {"cut", "Formato: cut next|prev"},
        {"cut sideways", "Formato: cut next|prev"},
    };
    const float at = demo.seekTarget();
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.line);
        show.command(r.line);
        EXPECT_NE(show.lastLines(2).find(r.says), std::string::npos) << show.lastLines(3);
        EXPECT_EQ(demo.seekTarget(), at);
        EXPECT_EQ(demo.speed(), 1.0f);
    }

    // Each has its help; the standard commands keep theirs, and help lists them all.
    for (const char* name : {"seek", "pause", "play", "speed", "cut", "reload"}) {
        SCOPED_TRACE(name);
        show.command((std::string(name) + " -h").c_str());
        EXPECT_FALSE(demo.viewport->console().commandHelp(name).empty());
        EXPECT_NE(show.lastLines(4).find(demo.viewport->console().commandHelp(name)[0]), std::string::npos);
    }
    EXPECT_EQ(demo.viewport->console().commandHelp("help")[0], "Proporciona ayuda sobre el sistema");
    show.command("help");
    EXPECT_NE(show.lastLines(3).find("seek, pause, play, speed, cut, reload"), std::string::npos) << show.lastLines(3);
}

TEST(Transport, OnlyWhileExplored)
{
    FixedStep step(kStep);
    Show show(show_test::fixtureData(), false);
    ASSERT_TRUE(show.ok());
    Demo& demo = show.demo();
    frameOf(demo);
    EXPECT_FALSE(demo.isExploring());
    EXPECT_FALSE(demo.viewport->console().hasCommand("seek"));
    show.key(VK_SPACE);
    EXPECT_FALSE(demo.isPaused());
}

TEST(Transport, TimelineMarksAndClicks)
{
    FixedStep step(kStep);
    ShowData data;
    Show show(data.path(), true);
    ASSERT_TRUE(show.ok());
    Demo& demo = show.demo();
    demo.setOverlayShown(true);
    demo.seekTo(30.0f);
    demo.setPaused(true);
    const Moment shown = frameOf(demo);

    // A mark at every cut (0, 100, 140) and effect (19.5, 114.5, 160, 162.5).
    std::vector<float> cuts, effects;
    for (const TimelineOverlay::Mark& mark : demo.overlay().marks())
        (mark.cut ? cuts : effects).push_back(mark.time);
    EXPECT_EQ(cuts, (std::vector<float>{0.0f, 100.0f, 140.0f}));
    EXPECT_EQ(effects, (std::vector<float>{19.5f, 114.5f, 160.0f, 162.5f}));

    // On the picture: a tall yellow mark at each cut's column, none between.
    const Viewport& viewport = *demo.viewport;
    const int row = viewport.height() - TimelineOverlay::kCutMarkHeight + 3;     // above the bar, below the tops
    const auto yellow = [&](int x) {
        const uint8_t* p = &shown.picture.pixels[(static_cast<size_t>(row) * shown.picture.width + x) * 4];
        return p[0] > 200 && p[1] > 170 && p[2] < 120;
    };
    for (const float t : cuts) {
        const int x = demo.overlay().columnOf(viewport, t);
        EXPECT_TRUE(yellow(x) || yellow(x + 1)) << t;
    }
    EXPECT_FALSE(yellow(demo.overlay().columnOf(viewport, 50.0f)));

    // A click on the bar seeks there; a drag along it scrubs; the camera stays.
    const int bottom = viewport.height() - 2;
    const int x = demo.overlay().columnOf(viewport, 120.0f);
    demo.viewport->handleMessage(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(x, bottom));
    EXPECT_NEAR(demo.seekTarget(), 120.0f, demo.length() / viewport.width());
    const int later = demo.overlay().columnOf(viewport, 150.0f);
    demo.viewport->handleMessage(WM_MOUSEMOVE, MK_LBUTTON, makeLParam(later, 100));
    demo.viewport->handleMessage(WM_LBUTTONUP, 0, makeLParam(later, 100));
    EXPECT_NEAR(demo.seekTarget(), 150.0f, demo.length() / viewport.width());
    EXPECT_FALSE(demo.mouseDrag);
    frameOf(demo);
    EXPECT_NEAR(demo.demoTime, 150.0f, 0.5f);
    EXPECT_TRUE(demo.isPaused());
}

TEST(Transport, ExploredToTheEndHoldsTheLastPicture)
{
    FixedStep step(0.25);
    Show show(show_test::fixtureData(), true);
    ASSERT_TRUE(show.ok());
    Demo& demo = show.demo();
    demo.seekTo(169.0f);
    for (int i = 0; i < 20; i++)
        frameOf(demo);
    EXPECT_FALSE(quitFlag);
    const float end = demo.demoTime;
    frameOf(demo);
    EXPECT_EQ(demo.demoTime, end);
    // Play from there starts the show again.
    show.key(VK_SPACE);
    frameOf(demo);
    EXPECT_LT(demo.demoTime, 1.0f);
}

// [SECTION] Reading the data again

namespace {

// The moment at `seconds` of a show whose files were changed, two ways: read again
// while it plays there, and started afresh on the changed files (--start-at).
struct Change {
    const char* name;
    const char* file;
    std::string bytes;
    float at;
    std::function<void(const Moment& before, const Moment& after, Demo& demo)> check;
};

}  // namespace

TEST(Transport, ReadAgainShowsTheChangeAtTheSameMoment)
{
    FixedStep step(kStep);
    const Change changes[] = {
        {"a figure script", "snowman.script", "1 start\n1.1 walk_speed 300\n1.2 walking on\n", 30.0f,
         [](const Moment& before, const Moment& after, Demo&) {
             EXPECT_FALSE(after.snowmanOffset == before.snowmanOffset);
         }},
        {"the camera script", "yvo.script", "setCamera(\"Camera02\");\nwait(20);\nsetCamera(\"Camera01\");\nwaitStart();\n",
         10.0f,
         [](const Moment& before, const Moment& after, Demo& demo) {
             EXPECT_EQ(before.camera, "Camera01");
             EXPECT_EQ(after.camera, "Camera02");
             ASSERT_EQ(demo.cuts().size(), 2u);
             EXPECT_EQ(demo.cuts()[1].time, 20.0f);
         }},
        {"the credits", "message.txt", std::string(40, '#') + "\n" + std::string(40, '#') + "\n", 120.0f,
         [](const Moment&, const Moment&, Demo& demo) { EXPECT_EQ(demo.scroller.lineCount(), 3); }},
        {"snow.cfg", "snow.cfg", "5\n", 10.0f,
         [](const Moment& before, const Moment& after, Demo&) {
             EXPECT_FALSE(before.snow);
             EXPECT_TRUE(after.snow);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        ShowData data;
        Show show(data.path(), true);
        ASSERT_TRUE(show.ok());
        Demo& demo = show.demo();
        demo.seekTo(c.at);
        frameOf(demo);
        demo.setPaused(true);
        const Moment before = frameOf(demo);

        data.replace(c.file, c.bytes);
        const Demo::Feed feed = Demo::feedOf(c.file);
        ASSERT_NE(feed, Demo::kFeedCount);
        EXPECT_TRUE(demo.reload({feed}));
        EXPECT_EQ(demo.problem(feed), "");
        const Moment after = frameOf(demo);
        EXPECT_TRUE(demo.isPaused());
        c.check(before, after, demo);
        // Still, at the same moment, and the very picture a start on the changed files
        // gives there.
        EXPECT_EQ(after.demoTime, before.demoTime);
        expectSameMoment(frameOf(demo), after);
        expectSameMoment(after, startedAt(data.path(), before.demoTime), true);
    }
}

TEST(Transport, ABrokenFileKeepsTheLastGoodContentAndSaysWhere)
{
    FixedStep step(kStep);
    struct Broken {
        const char* name;
        const char* file;
        std::string bytes;
        const char* problem;
    };
    const Broken cases[] = {
        {"figure script", "snowman.script", "1 start\n1.5 walk_speed 120\n2 wlak on\n",
         "snowman.script:3: unknown keyword 'wlak', skipped without arguments"},
        {"figure script with a bad time", "snowwoman.script", "1 start\nsoon walking on\n",
         "snowwoman.script:2: reading stops at 'soon', not a time"},
        {"camera script", "yvo.script", "setCamera(\"Camera01\");\n\nwait(100)\nsetCamra(\"Camera02\");\n",
         "yvo.script:4: unknown function 'setCamra'"},
        {"camera script naming a camera the scene lacks", "yvo.script", "setCamera(\"Camera7\");\n",
         "yvo.script:1: the scene has no camera 'Camera7'"},
        {"snow.cfg", "snow.cfg", "\nnan\n", "snow.cfg:2: 'nan' is not a time from 0 to 3600 seconds"},
        {"scroller.cfg", "scroller.cfg", "Open Sans\n32\n0\n114.5\n", "scroller.cfg:3: the speed '0' is not above 0"},
        {"message.txt gone", "message.txt", "", "message.txt: cannot be read"},
        {"the scene", "gfx/bola7_copito.ase", "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX -4",
         "gfx\\bola7_copito.ase:4: *MESH_NUMVERTEX -4 is out of range"},
        {"the music", "sound/yvo.it", "not music at all", "sound\\yvo.it: "},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        ShowData data;
        Show show(data.path(), true);
        ASSERT_TRUE(show.ok());
        Demo& demo = show.demo();
        demo.seekTo(120.0f);
        frameOf(demo);
        demo.setPaused(true);
        const Moment before = frameOf(demo);
        const Scene* scene = demo.scene.get();
        const int commands = demo.snowman.commands().count() + demo.snowwoman.commands().count();
        const int lines = demo.scroller.lineCount();

        if (std::string(c.name) == "message.txt gone")
            data.remove(c.file);
        else
            data.replace(c.file, c.bytes);
        EXPECT_FALSE(demo.reloadAll());
        const Demo::Feed feed = Demo::feedOf(c.file);
        EXPECT_EQ(demo.problem(feed).find(c.problem), 0u) << demo.problem(feed);
        EXPECT_NE(show.lastLines(12).find(c.problem), std::string::npos) << show.lastLines(12);
        for (int f = 0; f < Demo::kFeedCount; f++)
            if (f != feed)
                EXPECT_EQ(demo.problem(static_cast<Demo::Feed>(f)), "") << f;

        // The show plays on with what it had.
        EXPECT_EQ(demo.scene.get() == scene, feed == Demo::kSceneFeed);
        EXPECT_EQ(demo.snowman.commands().count() + demo.snowwoman.commands().count(), commands);
        EXPECT_EQ(demo.scroller.lineCount(), lines);
        EXPECT_EQ(demo.snowfalls[0].startTime(), 19.5f);
        EXPECT_EQ(demo.scroller.speed(), 0.16f);
        EXPECT_EQ(demo.cuts().size(), 3u);
        const Moment after = frameOf(demo);
        const int lineHeight = demo.viewport->font().lineHeight();
        expectSameMoment(after, before, false, lineHeight + 6);
        // The problem is on the screen, in red, at the top.
        const auto reds = [&](const Moment& m) {
            int count = 0;
            for (int y = 0; y < lineHeight + 6; y++)
                for (int x = 0; x < m.picture.width; x++) {
                    const uint8_t* p = m.picture.at(x, y);
                    count += p[0] > 200 && p[1] < 140 && p[2] < 140;
                }
            return count;
        };
        EXPECT_GT(reds(after), reds(before) + 20);

        // Mended, it loads and the problem goes.
        const std::string good = feed == Demo::kMusicFeed ? binaryPath("data/sound/yvo.it")
                                                          : show_test::fixtureData() + "/" + c.file;
        std::filesystem::copy_file(good, data.file(c.file), std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(demo.reload({feed}));
        EXPECT_EQ(demo.problem(feed), "");
    }
}

TEST(Transport, WhatEachFileFeeds)
{
    struct Case {
        const char* name;
        Demo::Feed feed;
    };
    const Case cases[] = {
        {"gfx/bola7_copito.ase", Demo::kSceneFeed}, {"GFX/Bola7_Copito.ASE", Demo::kSceneFeed},
        {"gfx/casa.jpg", Demo::kSceneFeed},          {"gfx/cas_lightmap.jpeg", Demo::kSceneFeed},
        {"yvo.script", Demo::kCameraFeed},           {"snowman.script", Demo::kSnowmanFeed},
        {"snowwoman.script", Demo::kSnowwomanFeed},  {"snow.cfg", Demo::kSnowFeed},
        {"scroller.cfg", Demo::kCreditsFeed},        {"message.txt", Demo::kCreditsFeed},
        {"sound/yvo.it", Demo::kMusicFeed},          {".snowman.script.swp", Demo::kFeedCount},
        {"notes.txt", Demo::kFeedCount},             {"gfx/bola7_copito.ase~", Demo::kFeedCount},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Demo::feedOf(c.name), c.feed) << c.name;
}

TEST(Transport, ShowTimesTyped)
{
    struct Case {
        const char* text;
        bool ok;
        float seconds;
    };
    const Case cases[] = {
        {"120", true, 120.0f}, {"0", true, 0.0f},     {"2:00", true, 120.0f}, {"1:05.5", true, 65.5f},
        {"", false, 0},        {"-1", false, 0},      {"nan", false, 0},      {"inf", false, 0},
        {"1:60", false, 0},    {"1.5:00", false, 0},  {"2:", false, 0},       {"12s", false, 0},
        {":30", false, 0},     {"1e308", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float seconds = -1.0f;
        EXPECT_EQ(parseShowTime(c.text, seconds), c.ok);
        if (c.ok)
            EXPECT_FLOAT_EQ(seconds, c.seconds);
    }
}

TEST(Transport, AFileChangedOnDiskIsReadAgainByItself)
{
    FixedStep step(kStep);
    ShowData data;
    dataFolderChoice = data.path();
    {
        Show show(data.path(), true);
        ASSERT_TRUE(show.ok());
        Demo& demo = show.demo();
        demo.seekTo(120.0f);
        frameOf(demo);
        demo.setPaused(true);
        frameOf(demo);
        const float at = demo.demoTime;
        data.replace("message.txt", "One\nTwo\nThree\nFour\n");
        data.replace("notes.txt", "not the show's");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (demo.scroller.lineCount() != 5 && std::chrono::steady_clock::now() < until) {
            frameOf(demo);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(demo.scroller.lineCount(), 5);
        EXPECT_EQ(demo.demoTime, at);
        EXPECT_TRUE(demo.isPaused());
        EXPECT_NE(show.lastLines(3).find("Le\xed" "do de nuevo: the credits"), std::string::npos) << show.lastLines(3);
    }
    dataFolderChoice.clear();
}
