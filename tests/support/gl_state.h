// A snapshot of the GL state that 2D overlays and text touch, for checking that
// drawing one leaves the state exactly as it found it. read() needs a current
// context; differences() names every item that changed between two snapshots.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct GlStateSnapshot {
    static GlStateSnapshot read();
    // One line per item that differs ("GL_BLEND: 1 -> 0"); empty when none does.
    std::vector<std::string> differences(const GlStateSnapshot& after) const;

    struct Item {
        const char* name;
        std::vector<float> values;
    };
    std::vector<Item> items;
};

// A state no overlay sets up by itself: every switch an overlay turns is turned the
// other way, the matrices hold a camera, the colour and raster position are odd. The
// modelview matrix ends selected.
void setUnusualGlState();

// Sets the unusual state, runs draw and lists, one line each, what draw left changed;
// empty when it gave everything back.
std::string glStateChangedBy(const std::function<void()>& draw);

}  // namespace testing_support
