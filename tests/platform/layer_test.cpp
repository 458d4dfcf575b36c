/*
 * Checks that Layer keeps its own copy of the latest error text, destroys the objects in its key
 * table when it dies, and stays a single listener when a class inherits it along two paths.
 */
#include "engine/platform/layer.h"

#include <gtest/gtest.h>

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
    // Counts live instances through a pointer to an int outside the layer, so the count can still
    // be read after the layer is gone.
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
    // Both bases must inherit Layer virtually. Otherwise Both would hold two Layers, and the
    // listener pointers taken along the two paths would differ.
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
    // Called through a base pointer, this has to land in the override in Both.
    viaApplication->keyDown(9, 0);
    EXPECT_EQ(both.keys, 1);
}
