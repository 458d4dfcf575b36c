// Character scripts: what a snow figure does at which moment of its own clock.
//
// A plain text of commands, each a time in seconds, a keyword and its arguments,
// separated by runs of spaces, line feeds, carriage returns or backspaces (a tab is
// part of a token):
//
//     27    start
//     27.1  walk_speed 200        scene units per second
//     27.2  turn right 22         degrees, about the vertical
//     28    walking on            also switches jumping on
//     36    walking off
//     37    jumping on
//     61.5  backward on
//     61.7  door_open
//     76    door_close
//
// Reading keeps a flag word F and a direction D, starting from the figure's flags
// and walking direction, and each command stores the whole of F or D: commands are
// absolute. Reading stops at the first token that does not fit (what was read
// stays); an unknown keyword is skipped without arguments. The notes below tell
// where (the demo says so on stderr, and will not read a changed script that has
// such a note again). The commands keep file order: one listed after a later one
// runs right after it. A UTF-8 byte-order mark at the start of the file is skipped.
#pragma once

#include "engine/core/list_object.h"
#include "engine/math/vector3.h"

#include <cstddef>
#include <string>
#include <vector>

class ObjectList;

class CharacterCommand : public CListObject {
public:
    enum Kind { kStart = 0, kFlags = 1, kDirection = 2, kDoor = 3 };

    CharacterCommand(float time, Kind kind) : time(time), kind(kind) {}

    float time;                 // figure time, seconds
    Kind kind;
    int flags = 0;              // kFlags: the complete flag word
    Vector3 direction;          // kDirection: the complete walking direction
    bool open = false;          // kDoor: open (true) or close
};

// Limits that keep a broken or hostile file harmless.
constexpr int kMaxScriptToken = 255;          // longer tokens are neither numbers nor keywords
constexpr int kMaxScriptCommands = 65536;     // reading stops after this many

// What reading passed over without a word: an unknown keyword it skipped, the token
// it stopped at; and, as warnings, words it took for what they are not ("On" for off).
// For the tools that help write scripts and for the demo's messages.
struct ScriptNote {
    int line;                   // 1-based line of the token
    std::string text;           // "unknown keyword 'walk', skipped without arguments"
    bool warning = false;       // read as described; nothing was lost
};
using ScriptNotes = std::vector<ScriptNote>;

// Reads the commands of the file (vfs_ API, binary) into commands, appending
// CharacterCommand objects the caller owns. flags and direction are F and D at the
// start. Answers false when the file cannot be opened (nothing is appended). With
// notes, what reading skipped or stopped at is appended there.
bool readCharacterScript(const char* path, int flags, const Vector3& direction, ObjectList& commands,
                         ScriptNotes* notes = nullptr);
// The same from bytes in memory.
void readCharacterScriptText(const char* bytes, size_t size, int flags, const Vector3& direction,
                             ObjectList& commands, ScriptNotes* notes = nullptr);
// One line per command, "27.1 walk_speed ..." style, for tools and messages.
std::string describeCommand(const CharacterCommand& command);
