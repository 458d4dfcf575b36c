/*
 * Drives an Application from loading to unloading, one stage action per pass. Each pass then
 * checks for errors, pumps messages, presents, and tests whether to quit. Quitting goes through
 * the shared quitFlag, read only at the top of the loop, so the pass that sets it still runs to
 * its end.
 */
#include "app/main_loop.h"

#include "demo/application.h"
#include "engine/platform/native_window.h"
#include "engine/platform/viewport.h"

#include <chrono>
#include <thread>

int runMainLoop(Application& app, const LoopOptions& options)
{
    LoopStage stage = LoopStage::kLoading;
    int step = 0;
    while (!quitFlag) {
        switch (stage) {
        case LoopStage::kLoading:
            // One load step per pass keeps messages pumped and the viewport presented while
            // loading.
            if (app.loadStep(step))
                stage = LoopStage::kStarting;
            else
                step++;
            break;
        case LoopStage::kStarting:
            app.start();
            if (options.startAt > 0.0f)
                app.seek(options.startAt);
            // Set before the quit tests below, so they already apply to this pass.
            stage = LoopStage::kFrames;
            break;
        case LoopStage::kFrames:
            app.frame();
            if (options.onFrame)
                options.onFrame(app);
            break;
        }

        // Checked before presenting, so a failed pass shows no picture.
        if (app.hasError()) {
            app.stop();
            app.unload();
            if (options.showError)
                options.showError(app.errorText());
            else
                NativeWindow::showMessage("Error", app.errorText());
            return -1;
        }

        if (options.pumpMessages)
            options.pumpMessages();
        else
            NativeWindow::pumpMessages();

        if (Viewport* viewport = app.mainViewport()) {
            if (viewport->isQuitRequested())
                quitFlag = true;
            else
                viewport->present();
        }
        // Tested after present(), so the last frame is still shown and the present hook can
        // capture it.
        if (stage == LoopStage::kFrames) {
            if (options.quitAt >= 0.0f && app.clock() >= options.quitAt)
                quitFlag = true;
            if (options.quitNow && options.quitNow(app))
                quitFlag = true;
        }
        if (options.sleep)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app.stop();
    app.unload();
    return 0;
}
