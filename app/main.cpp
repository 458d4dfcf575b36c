// Kelvane: entry point. The Demo played by the player (app/player.h): setup dialog (or
// --mode), the archive appended to this very executable (or --data DIR), the main
// loop; or, with --record, the show rendered headless into a video file.
#include "app/player.h"
#include "demo/demo.h"

int main(int argc, char** argv)
{
    PlayerInfo info;
    info.name = "kelvane";
    info.dialogTitle = "Kelvane";
    info.iconFile = "icon.png";             // drawn by tools/snowicon into the archive
    info.fontFolder = KELVANE_FONT_FOLDER;  // where an installed demo's fonts are
    return runPlayer(argc, argv, info, [] { return std::make_unique<Demo>(); });
}
