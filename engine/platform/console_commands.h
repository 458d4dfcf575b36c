// The console commands that need nothing but the console itself: about (identifies
// the engine), clear (empties the console), help (lists the registered commands or
// prints one command's help) and quit (closes the console's window).
//
// Each add function registers its command with its handler and Spanish help lines
// (Windows-1252). Programs with scenes register these together with the scene
// commands through registerSceneCommands (engine/scene/scene_commands.h), which keeps
// the order help lists them in.
#pragma once

class Console;

namespace console_commands {

void addAbout(Console& console);
void addClear(Console& console);
void addHelp(Console& console);
void addQuit(Console& console);

// True when the first argument is "-h" (every command but help answers it).
bool asksForHelp(int argc, char** words);
// True when "-h" is the single argument (clear and list answer only that).
bool onlyAsksForHelp(int argc, char** words);

}  // namespace console_commands
