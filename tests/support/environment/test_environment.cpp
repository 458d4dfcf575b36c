// Compiled into every test executable: the tests run headless wherever they are
// started (ctest, by hand, under a debugger), with a real GL context and no sound card.
#include <cstdlib>

namespace {

struct HeadlessEnvironment {
    HeadlessEnvironment()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
};

const HeadlessEnvironment gEnvironment;

}  // namespace
