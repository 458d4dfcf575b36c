#include "demo/application.h"

bool fullscreenChoice = true;
bool highResolutionChoice = false;
int widthChoice = 0;
int heightChoice = 0;
bool exploreChoice = false;
std::string dataFolderChoice;
bool quitFlag = false;

void chosenSize(int& width, int& height)
{
    if (widthChoice > 0 && heightChoice > 0) {
        width = widthChoice;
        height = heightChoice;
        return;
    }
    width = highResolutionChoice ? 800 : 640;
    height = highResolutionChoice ? 600 : 480;
}
