// The console's own commands: about, clear, help and quit.
#include "engine/platform/console_commands.h"

#include "engine/platform/console.h"
#include "engine/platform/viewport.h"
#include "engine/platform/virtual_keys.h"

#include <cstring>
#include <string>

namespace console_commands {

bool asksForHelp(int argc, char** words) { return argc >= 1 && std::strcmp(words[1], "-h") == 0; }
bool onlyAsksForHelp(int argc, char** words) { return argc == 1 && std::strcmp(words[1], "-h") == 0; }

void addAbout(Console& console)
{
    console.addCommand("about", [](Console& c, int argc, char** words) {
        if (asksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        c.print("");
        c.print("Kelvane 3D engine, (c) 2002 the Kelvane team, version 1.0");
        c.printf("Build date: %s, %s", __DATE__, __TIME__);
        c.print("");
    }, {"Identifica al sistema y muestra el copyright"});
}

void addClear(Console& console)
{
    console.addCommand("clear", [](Console& c, int argc, char** words) {
        if (onlyAsksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        c.clearScreen();
    }, {"Borra la consola", "Formato: clear"});
}

void addHelp(Console& console)
{
    console.addCommand("help", [](Console& c, int argc, char** words) {
        if (argc == 0) {
            // The names in registration order, joined by ", "; a line is printed and
            // a new one started before a name that would take it to 128 characters.
            c.print("Comandos v\xe1lidos:");
            std::string line;
            for (int i = 0; i < c.commandCount(); i++) {
                const char* name = c.commandName(i);
                if (std::strlen(name) + line.size() + 2 >= 128) {
                    c.print(line.c_str());
                    line.clear();
                }
                if (!line.empty())
                    line += ", ";
                line += name;
            }
            if (!line.empty())
                c.print(line.c_str());
            return;
        }
        // For help, "-h" is an ordinary argument; "help help" is its own help.
        if (std::strcmp(words[1], words[0]) == 0) {
            c.printHelp(words[0]);
            return;
        }
        char dash[] = "-h";
        char* forwarded[2] = {words[1], dash};
        c.dispatch(1, forwarded);
    }, {"Proporciona ayuda sobre el sistema", "Formato: help [comando]",
        "    [comando] : comando acerca del que se desea ayuda"});
}

void addQuit(Console& console)
{
    console.addCommand("quit", [](Console& c, int argc, char** words) {
        if (asksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        if (c.viewport())
            c.viewport()->postMessage(WM_CLOSE);
    }, {"Sale del programa"});
}

}  // namespace console_commands
