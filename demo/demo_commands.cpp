/*
 * Turns typed console commands into calls on the Demo's transport. Registration installs handlers
 * that hold a reference to the Demo, so the Demo must outlive them. A handler first answers a
 * request for help, then checks for its argument if it needs one, and only then parses it and
 * calls the Demo. Text that does not parse or lies out of range gets a message and leaves the show
 * as it was. The help lines given at registration serve twice, since their second line is also the
 * answer to a missing or wrong argument.
 */
#include "demo/demo_commands.h"

#include "demo/demo.h"
#include "engine/platform/console.h"
#include "engine/platform/console_commands.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

using console_commands::asksForHelp;

namespace {

// The Formato line (the second of the help) when the command lacks its argument.
bool needsArgument(Console& console, int argc, char** words)
{
    // argc counts the words after the command's name, so from 1 up words[1] can be read.
    if (argc >= 1)
        return false;
    const auto& help = console.commandHelp(words[0]);
    if (help.size() > 1)
        console.print(help[1].c_str());
    return true;
}

void addSeek(Console& console, Demo& demo)
{
    console.addCommand("seek", [&demo](Console& c, int argc, char** words) {
        if (asksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        if (needsArgument(c, argc, words))
            return;
        float seconds = 0.0f;
        if (!parseShowTime(words[1], seconds)) {
            c.printf("Tiempo no v\xe1lido: \"%s\"", words[1]);
            return;
        }
        // parseShowTime knows nothing of the show's length, so the upper bound is checked here;
        // the exact end is still accepted.
        if (seconds > demo.length()) {
            // The literal is split because a hex escape takes every hex digit that follows:
            // unsplit, the c of "culo" would become part of \xe1.
            c.printf("El espect\xe1" "culo dura %.2f s", static_cast<double>(demo.length()));
            return;
        }
        demo.requestSeek(seconds);
        c.printf("Tiempo: %.2f s", static_cast<double>(seconds));
    }, {"Salta a un momento del espect\xe1" "culo", "Formato: seek tiempo",
        "    tiempo : segundos del espect\xe1" "culo (120) o minutos y segundos (2:00)"});
}

void addPauseAndPlay(Console& console, Demo& demo)
{
    console.addCommand("pause", [&demo](Console& c, int argc, char** words) {
        if (asksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        demo.setPaused(true);
    }, {"Detiene el espect\xe1" "culo entero: escena, c\xe1maras, figuras, nieve, efectos y m\xfasica",
        "Formato: pause"});
    console.addCommand("play", [&demo](Console& c, int argc, char** words) {
        if (asksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        demo.setPaused(false);
    }, {"Sigue con el espect\xe1" "culo detenido", "Formato: play"});
}

void addSpeed(Console& console, Demo& demo)
{
    console.addCommand("speed", [&demo](Console& c, int argc, char** words) {
        if (asksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        if (needsArgument(c, argc, words))
            return;
        char* end = nullptr;
        const double factor = std::strtod(words[1], &end);
        // The whole word must be a number, so "2x" stops at the x and falls through to the
        // message. Comparing for equality is sound because the speeds are powers of two, exact in
        // float and double alike.
        for (int i = 0; end && *end == '\0' && i < Demo::kSpeedCount; i++)
            if (factor == static_cast<double>(Demo::kSpeeds[i])) {
                demo.setSpeedIndex(i);
                return;
            }
        c.printf("Velocidad no v\xe1lida: \"%s\" (0.25, 0.5, 1, 2 o 4)", words[1]);
    }, {"Cambia la velocidad del espect\xe1" "culo", "Formato: speed factor",
        "    factor : 0.25, 0.5, 1, 2 o 4 (la m\xfasica suena s\xf3lo a 1)"});
}

void addCut(Console& console, Demo& demo)
{
    console.addCommand("cut", [&demo](Console& c, int argc, char** words) {
        if (asksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        if (needsArgument(c, argc, words))
            return;
        int direction = 0;
        if (std::strcmp(words[1], "next") == 0)
            direction = 1;
        else if (std::strcmp(words[1], "prev") == 0)
            direction = -1;
        if (direction == 0) {
            // Index 1 needs no size check, as this command is registered below with two help
            // lines.
            c.print(c.commandHelp(words[0])[1].c_str());
            return;
        }
        if (!demo.requestCut(direction))
            c.print(direction > 0 ? "No hay m\xe1s cortes" : "No hay cortes antes");
    }, {"Salta al corte de c\xe1mara siguiente o anterior", "Formato: cut next|prev"});
}

void addReload(Console& console, Demo& demo)
{
    console.addCommand("reload", [&demo](Console& c, int argc, char** words) {
        if (asksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        // The result can be dropped because reload itself tells what was read and what failed.
        // Unlike seek, this does its work at once, inside the command.
        demo.reloadAll();
    }, {"Vuelve a leer todos los ficheros de datos y sigue en el mismo momento", "Formato: reload"});
}

}  // namespace

// Writes seconds only when it returns true. "1:30.5" splits at the first colon into 1 and 30.5 and
// gives 90.5; a plain "120" skips the minutes and is taken whole.
bool parseShowTime(const char* text, float& seconds)
{
    if (!text || !*text)
        return false;
    double minutes = 0.0;
    const char* rest = text;
    if (const char* colon = std::strchr(text, ':')) {
        char* end = nullptr;
        errno = 0;
        minutes = std::strtod(text, &end);
        // Minutes must be a whole number ending exactly at the colon, so ":30" and "1.5:00" fail.
        // The negated comparison also turns away NaN, which compares false with everything.
        if (colon == text || end != colon || errno != 0 || !(minutes >= 0.0) || minutes != std::floor(minutes))
            return false;
        rest = colon + 1;
        if (!*rest)
            return false;
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(rest, &end);
    // The limit of 60 holds only after a colon: "90" is fine, "1:90" is not. A second colon, as in
    // "1:2:3", stops strtod early and fails too.
    if (!end || *end != '\0' || errno != 0 || !std::isfinite(value) || value < 0.0 || (rest != text && value >= 60.0))
        return false;
    const double total = minutes * 60.0 + value;
    // Infinite minutes pass the tests above and are caught here; the cap keeps the narrowing to
    // float in range.
    if (!std::isfinite(total) || total > 1.0e7)
        return false;
    seconds = static_cast<float>(total);
    return true;
}

void registerTransportCommands(Console& console, Demo& demo)
{
    addSeek(console, demo);
    addPauseAndPlay(console, demo);
    addSpeed(console, demo);
    addCut(console, demo);
    addReload(console, demo);
}
