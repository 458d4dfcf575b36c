// The console's scene commands: show, hide, enable, disable and list. They work on
// the scenes the console's viewport recorded as drawn in the frame on screen: list
// names their meshes, halos, lights, cameras and materials; show and hide switch
// mesh overlays (normals, bounding volumes, pivots) and the reference axes; enable
// and disable switch bounding-volume culling.
//
// A program that owns a console and draws scenes (the demo, aseview) registers every
// command in one call:
//
//     registerSceneCommands(viewport.console());
//
// which adds about, clear, disable, enable, help, hide, list, show and quit, in the
// order help lists them. Add more with Console::addCommand.
#pragma once

class Console;

void registerSceneCommands(Console& console);

// The five scene commands alone, for a console that already has others.
void addShowCommand(Console& console);
void addHideCommand(Console& console);
void addEnableCommand(Console& console);
void addDisableCommand(Console& console);
void addListCommand(Console& console);
