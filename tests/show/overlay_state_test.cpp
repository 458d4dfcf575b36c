// The show's overlays give back every piece of GL state they change: the fades in
// and out, the credits while their lines rise.
#include "demo/credits_scroller.h"
#include "demo/fade_overlay.h"
#include "show_fixtures.h"
#include "support/gl_state.h"

#include <gtest/gtest.h>

#include <string>

using show_test::DataFolder;
using show_test::FixedStep;
using show_test::Screen;
using testing_support::glStateChangedBy;
using testing_support::ScratchDir;

TEST(ShowOverlayState, FadesAndCreditsLeaveTheStateAsTheyFoundIt)
{
    // Declared first and so destroyed last: the overlays are gone before the viewport and its GL
    // context close.
    Screen screen(320, 240);
    ASSERT_TRUE(screen.ok());
    FixedStep step(0.5);
    for (const bool fadeIn : {true, false}) {
        SCOPED_TRACE(fadeIn ? "fade in" : "fade out");
        // A fresh overlay for each direction, so the fade out takes over nothing from the fade in.
        FadeOverlay fade;
        if (fadeIn)
            fade.setFadeIn();
        else
            fade.setFadeOut();
        fade.start();
        // Checking frame by frame lets a failure name the frame that changed state.
        for (int frame = 0; frame < 3; frame++)
            EXPECT_EQ(glStateChangedBy([&] { fade.frame(); }), "") << "frame " << frame;
    }

    ScratchDir folder;
    folder.write("scroller.cfg", "Open Sans\r\n32\r\n0.5\r\n2\r\n");
    folder.write("message.txt", "Kelvane\r\n\r\nWide credit line\n");
    // Opened after both files are written; locals are destroyed in reverse order, so the archive
    // API shuts down while the folder object still exists.
    DataFolder data(folder.path());
    CreditsScroller credits;
    credits.load();
    ASSERT_FALSE(credits.hasError()) << credits.errorText();
    credits.start();
    for (int frame = 0; frame < 6; frame++)
        EXPECT_EQ(glStateChangedBy([&] { credits.frame(); }), "") << "frame " << frame;
}
