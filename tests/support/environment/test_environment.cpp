// Compiled into every test executable: the tests run headless wherever they are
// started (ctest, by hand, under a debugger), with a real GL context and no sound card.
// Under the sanitizers, leak checking is on with the suppressions of third-party
// libraries in tests/support/lsan.supp.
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

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" KELVANE_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0";
}
