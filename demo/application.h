// Application: the interface the main loop drives, and the program-wide choices of
// the setup dialog.
//
// The loop calls loadStep(0), loadStep(1), … until it returns true, presenting
// after each call; then start() once; then frame() once per pass. After every stage
// call it checks hasError(): an error text ends the program with an "Error" box.
#pragma once

#include "engine/platform/layer.h"

#include <string>

class Viewport;

class Application : public virtual Layer {
public:
    virtual bool loadStep(int step) = 0;    // true when loading is complete
    virtual Viewport* mainViewport() const = 0;     // null while it does not exist
    virtual float clock() const = 0;        // seconds since start()
    // Moves every clock of the show to `seconds`, right after start(), so that it goes
    // on as if it had played from 0 at the current frame step (--start-at).
    virtual void seek(float seconds) {}
    // Seconds of clock() at which the show ends by itself; 0 when it has no end.
    virtual float length() const { return 0.0f; }
};

// Written by the setup dialog (or the command line), read by the Demo.
extern bool fullscreenChoice;       // true: full screen
extern bool highResolutionChoice;   // false: 640 x 480, true: 800 x 600
// Any other size (--mode WxH), pixels; 0: the size highResolutionChoice names.
extern int widthChoice;
extern int heightChoice;
// The picture's size from the choices above.
void chosenSize(int& width, int& height);
// Written by the command line (--explore): the Demo takes the debug keys and mouse.
extern bool exploreChoice;
// Written by the command line (--data DIR): the folder the data is read from; empty
// when it comes from the archive. An explored show watches it for changes.
extern std::string dataFolderChoice;
// Set to end the main loop at the end of the current pass.
extern bool quitFlag;
