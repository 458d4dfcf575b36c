#include "engine/core/time_source.h"
#include "engine/core/timer.h"
#include "engine/platform/layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct FixedStep {
    explicit FixedStep(double s) { TimeSource::setFixedStep(s); }
    ~FixedStep() { TimeSource::setFixedStep(0); }
};

}  // namespace

TEST(Timer, LapsMeasureOnlyTheirOwnInterval)
{
    Timer timer;
    Timer total;
    timer.reset();
    total.reset();
    EXPECT_LT(timer.elapsed(), 0.05);        // right after reset: close to 0

    double sum = 0;
    for (int i = 0; i < 5; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        const double lap = timer.elapsed();
        EXPECT_GE(lap, 0.003);
        sum += lap;
    }
    // No reading is lost between laps: the laps add up to the whole interval.
    const double whole = total.elapsed();
    EXPECT_NEAR(sum, whole, 0.002);
    EXPECT_GE(whole, 0.02);
}

TEST(Timer, FixedStepMakesEveryLapExact)
{
    FixedStep step(0.02);
    Timer a, b;
    a.reset();
    b.reset();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(a.elapsed(), 0.02);
        EXPECT_EQ(b.elapsed(), 0.02);
    }
    TimeSource::setFixedStep(-1);
    EXPECT_FALSE(TimeSource::isFixed());
}

TEST(Layer, ErrorTextKeepsACopyOfTheLatestMessage)
{
    Layer layer;
    EXPECT_FALSE(layer.hasError());
    EXPECT_EQ(layer.errorText(), nullptr);

    char message[] = "first";
    layer.setError(message);
    message[0] = 'X';                        // the layer holds its own copy
    EXPECT_STREQ(layer.errorText(), "first");
    layer.setError("second");
    EXPECT_TRUE(layer.hasError());
    EXPECT_STREQ(layer.errorText(), "second");
}

TEST(Layer, TableStartsEmptyAndOwnsWhatIsPutIn)
{
    struct Counted : CListObject {
        explicit Counted(int* n) : n(n) { ++*n; }
        ~Counted() override { --*n; }
        int* n;
    };
    int alive = 0;
    {
        Layer layer;
        for (const Layer::KeyEntry& e : layer.keyTable)
            EXPECT_EQ(e.object, nullptr);
        layer.keyTable[3].object = std::make_unique<Counted>(&alive);
        layer.keyTable[255].object = std::make_unique<Counted>(&alive);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(Layer, OneListenerAlongSeveralPaths)
{
    // An application class reaches Layer through two bases: it must still be a
    // single key listener and a single mouse listener.
    struct Application : virtual Layer {};
    struct Effects : virtual Layer {};
    struct Both : Application, Effects {
        void keyDown(uint32_t, uint32_t) override { keys++; }
        int keys = 0;
    };
    Both both;
    KeyListener* viaApplication = static_cast<Application*>(&both);
    KeyListener* viaEffects = static_cast<Effects*>(&both);
    EXPECT_EQ(viaApplication, viaEffects);
    MouseListener* mouseA = static_cast<Application*>(&both);
    MouseListener* mouseB = static_cast<Effects*>(&both);
    EXPECT_EQ(mouseA, mouseB);
    viaApplication->keyDown(9, 0);
    EXPECT_EQ(both.keys, 1);
}
