// glade: "Lantern Glade" played by the engine's player: the same options as the
// Kelvane demo (--mode, --windowed, --frame-step, --shot, --quit-at, --record, ...).
//
//     glade --mode 800x600 --windowed
//     glade --record glade.mp4 --mode 1280x720
#include "app/player.h"
#include "glade.h"

int main(int argc, char** argv)
{
    PlayerInfo info;
    info.name = "glade";
    info.dialogTitle = "Lantern Glade";
    info.iconFile = nullptr;                // the desktop's own icon
    info.fontFolder = GLADE_FONT_FOLDER;    // where the build put the credits' font
    return runPlayer(argc, argv, info, [] { return std::make_unique<Glade>(); });
}
