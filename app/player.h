// Player: the program around a production. It reads the command line (the options
// usageText() lists), asks for the resolution with the setup dialog unless --mode
// gives it, starts the data archive appended to the running executable (or the
// folder of --data), makes the production, runs the main loop and, with --record,
// renders the show headless into a video file with its music.
//
//     int main(int argc, char** argv)
//     {
//         PlayerInfo info;
//         info.name = "frost";
//         info.dialogTitle = "Frost";
//         return runPlayer(argc, argv, info, [] { return std::make_unique<Frost>(); });
//     }
//
// The production is made after the archive has started (its constructor may read
// files) and before the loop; its viewport, if it has one, takes the icon and the
// --shot and --record hooks. The exit status is the program's: 0 after a normal
// end, 2 for a bad command line, -1 (255) when the production reported an error,
// 1 when a recording could not be made.
#pragma once

#include <functional>
#include <memory>

class Application;

struct PlayerInfo {
    const char* name = "kelvane";           // messages, usage and the desktop's name for the window
    const char* dialogTitle = "Kelvane";    // the setup dialog's title
    const char* iconFile = "icon.png";      // a PNG in the archive; missing: the system's icon
    // One more folder for the production's font files, relative to the executable's
    // folder unless absolute (an installed program's "../share/NAME"); null: none.
    const char* fontFolder = nullptr;
};

using ApplicationFactory = std::function<std::unique_ptr<Application>()>;

int runPlayer(int argc, char** argv, const PlayerInfo& info, const ApplicationFactory& makeApplication);
