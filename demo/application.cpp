#include "demo/application.h"

bool fullscreenChoice = true;
bool highResolutionChoice = false;
bool exploreChoice = false;
bool quitFlag = false;
