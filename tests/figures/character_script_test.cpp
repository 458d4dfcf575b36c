// The character script reader: tokens and separators, every keyword with the
// parse-time flag word and direction, and where reading stops.
#include "demo/character_script.h"
#include "engine/core/object_list.h"
#include "engine/platform/vfs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Reads text with F = flags and D = direction and copies the commands out.
std::vector<CharacterCommand> read(const std::string& text, int flags = 0,
                                   const Vector3& direction = Vector3(200.0f, 0.0f, 0.0f))
{
    ObjectList list;
    readCharacterScriptText(text.data(), text.size(), flags, direction, list);
    std::vector<CharacterCommand> out;
    while (CListObject* o = list.head()) {
        list.remove(o);
        out.push_back(*static_cast<CharacterCommand*>(o));
        delete static_cast<CharacterCommand*>(o);
    }
    return out;
}

std::string kinds(const std::vector<CharacterCommand>& commands)
{
    static const char* const names[] = {"start", "flags", "direction", "door"};
    std::string out;
    for (const CharacterCommand& c : commands) {
        if (!out.empty())
            out += ' ';
        char time[32];
        std::snprintf(time, sizeof time, "%g:", c.time);
        out += time;
        out += names[c.kind];
    }
    return out;
}

TEST(CharacterScriptRead, SeparatorsAndTokens)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1 start 2 start", "1:start 2:start"},
        {"1\nstart\r\n2\rstart\b3\b\bstart  ", "1:start 2:start 3:start"},
        // A tab is part of a token: "5\t" still reads as 5, "5\tstart" is one token.
        {"5\t start", "5:start"},
        {"5\tstart 6 start", ""},                  // time 5, keyword "6", then "start" is no number
        {"  \n\n  ", ""},
        {"", ""},
        {"start 1 start", ""},                      // the first token is not a number
        {"1 start 2", "1:start"},                   // a time without keyword
        {"1.5e1 start", "15:start"},
        {"7x start", "7:start"},                    // "%f" reads the leading number
    };
    for (const auto& c : cases)
        EXPECT_EQ(kinds(read(c.text)), c.expected) << '"' << c.text << '"';
}

TEST(CharacterScriptRead, EveryKeyword)
{
    const std::vector<CharacterCommand> c =
        read("1 start\n2 walking on\n3 jumping on\n4 backward on\n5 jumping off\n6 walking off\n7 backward x\n"
             "8 walk_speed 100\n9 turn left 90\n10 turn right 180\n11 turn sideways 90\n"
             "12 door_open\n13 door_close\n14 dance\n15 start",
             0, Vector3(200.0f, 0.0f, 0.0f));
    ASSERT_EQ(c.size(), 14u);
    EXPECT_EQ(c[0].kind, CharacterCommand::kStart);
    // Flag commands carry the whole word as it stands after each line.
    const int words[] = {2, 3, 35, 34, 32, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(c[1 + i].kind, CharacterCommand::kFlags) << i;
        EXPECT_EQ(c[1 + i].flags, words[i]) << i;
    }
    // Directions: speed 100 along +x, then left 90 (+y), right 180 (-y), and any
    // word but "left" turns right: back to +x.
    const Vector3 expected[] = {{100, 0, 0}, {0, 100, 0}, {0, -100, 0}, {-100, 0, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(c[7 + i].kind, CharacterCommand::kDirection) << i;
        EXPECT_NEAR(c[7 + i].direction.x, expected[i].x, 0.01f) << i;
        EXPECT_NEAR(c[7 + i].direction.y, expected[i].y, 0.01f) << i;
        EXPECT_EQ(c[7 + i].direction.z, 0.0f) << i;
    }
    EXPECT_EQ(c[11].kind, CharacterCommand::kDoor);
    EXPECT_TRUE(c[11].open);
    EXPECT_FALSE(c[12].open);
    // "dance" is skipped without arguments; "15 start" reads on.
    EXPECT_EQ(c[13].kind, CharacterCommand::kStart);
    EXPECT_EQ(c[13].time, 15.0f);
}

TEST(CharacterScriptRead, StartsFromTheFiguresFlagsAndDirection)
{
    const std::vector<CharacterCommand> c = read("1 jumping off 2 walk_speed 50", 3, Vector3(0.0f, 0.0f, 2.0f));
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].flags, 2);
    EXPECT_NEAR(c[1].direction.z, 50.0f, 1e-4f);
    // The turn angle is degrees x 0.0174533 about z.
    const std::vector<CharacterCommand> t = read("1 turn left 30");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NEAR(std::atan2(t[0].direction.y, t[0].direction.x), 30.0f * 0.0174533f, 1e-6f);
    EXPECT_NEAR(t[0].direction.length(), 200.0f, 1e-3f);
}

TEST(CharacterScriptRead, SpeedZeroKeepsTheHeading)
{
    const std::vector<CharacterCommand> c = read("1 turn left 90 2 walk_speed 0 3 turn left 90 4 walk_speed 50");
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1].direction.length(), 0.0f);
    EXPECT_EQ(c[2].direction.length(), 0.0f);
    EXPECT_NEAR(c[3].direction.x, -50.0f, 1e-3f);      // turned twice: facing -x
    EXPECT_NEAR(c[3].direction.y, 0.0f, 1e-3f);
    // A negative speed walks the other way, and stays flipped.
    const std::vector<CharacterCommand> n = read("1 walk_speed -100 2 walk_speed 30");
    ASSERT_EQ(n.size(), 2u);
    EXPECT_NEAR(n[0].direction.x, -100.0f, 1e-3f);
    EXPECT_NEAR(n[1].direction.x, -30.0f, 1e-3f);
}

TEST(CharacterScriptRead, ReadingStopsAtTheFirstTokenThatDoesNotFit)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1 start 2 walking", "1:start"},                          // argument missing at the end
        {"1 start 2 walk_speed fast 3 start", "1:start"},          // unreadable argument
        {"1 start 2 turn left start 3 start", "1:start"},          // "start" is no number of degrees
        {"1 dance fast 2 start", ""},                              // a mistyped line ends the script
        {"1 start nan start", "1:start"},                          // no NaN times
        {"1 start 2 walk_speed inf 3 start", "1:start"},
        {"1 start 2 walk_speed 1e30 3 start", "1:start"},          // beyond what a figure can use
        {"1e30 start", ""},
        {"1 Start 2 start", "2:start"},                            // keywords are case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(kinds(read(c.text)), c.expected) << '"' << c.text << '"';
}

TEST(CharacterScriptRead, LongTokensAndLongScriptsAreReadSafely)
{
    // A number token longer than the reader keeps stops reading; a long word is an
    // unknown keyword.
    EXPECT_EQ(kinds(read("1 start " + std::string(300, '1') + " start")), "1:start");
    EXPECT_EQ(kinds(read("1 " + std::string(300, 'x') + " 2 start")), "2:start");
    EXPECT_EQ(kinds(read("1 walking " + std::string(300, 'o') + " 2 start")), "1:flags 2:start");
    // A NUL byte ends the token as C reads it.
    EXPECT_EQ(kinds(read(std::string("1 start\0x 2 start", 17))), "1:start 2:start");
    // Past the command limit reading stops; megabytes of separators are just skipped.
    std::string many;
    for (int i = 0; i < kMaxScriptCommands + 10; i++)
        many += "1 start\n";
    EXPECT_EQ(read(many).size(), static_cast<size_t>(kMaxScriptCommands));
    EXPECT_EQ(kinds(read(std::string(3 << 20, ' ') + "4 start")), "4:start");
}

TEST(CharacterScriptRead, FromAFile)
{
    testing_support::ScratchDir scratch;
    vfs_init(nullptr, VFS_PLAIN);
    const std::string path = scratch.write("s.script", "10 start\n20 door_open\n");
    ObjectList list;
    ASSERT_TRUE(readCharacterScript(path.c_str(), 0, Vector3(1, 0, 0), list));
    EXPECT_EQ(list.count(), 2);
    while (CListObject* o = list.head()) {
        list.remove(o);
        delete static_cast<CharacterCommand*>(o);
    }
    EXPECT_FALSE(readCharacterScript(scratch.file("missing.script").c_str(), 0, Vector3(1, 0, 0), list));
    EXPECT_EQ(list.count(), 0);
    vfs_shutdown();
}

TEST(CharacterScriptRead, DescribesCommands)
{
    const std::vector<CharacterCommand> c = read("1 start 2 walking on 3 turn left 90 4 door_close");
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(describeCommand(c[0]), "1.000 start");
    EXPECT_EQ(describeCommand(c[1]), "2.000 flags walking");
    EXPECT_EQ(describeCommand(c[2]), "3.000 direction speed 200.0 heading 90.0");
    EXPECT_EQ(describeCommand(c[3]), "4.000 door close");
}

}  // namespace

// What reading passes over is noted with its line, for the tools: an unknown keyword
// (reading goes on) and the token reading stops at. A script read to its end has no
// note, and the notes change nothing of what is read.
TEST(CharacterScriptRead, NotesWhatReadingSkipsOrStopsAt)
{
    struct Case {
        const char* text;
        int line;               // of the first note; 0: none
        const char* note;       // part of its text
        bool warning = false;   // read as described, nothing lost
    };
    const Case cases[] = {
        {"1 start\n2 walking on\n3 door_open\n", 0, ""},
        {"\xEF\xBB\xBF" "1 start\n2 walking on\n", 0, ""},       // a UTF-8 byte-order mark is no token
        {"1 start\r\n\r\n2 walking on   ", 0, ""},
        {"1 start\n2 walk 200\n3 walking on\n", 2, "unknown keyword 'walk'"},
        {"1 start\n\n\n4.5 walking on\nsoon jumping on\n", 5, "reading stops at 'soon', not a time"},
        {"1 start\n2 walk_speed fast\n", 2, "reading stops at 'fast', not a speed"},
        {"1 turn left\nlots\n", 2, "not degrees"},
        {"1 start\n2 turn lft 90\n", 2, "'lft' is neither left nor right: turns right", true},
        {"1 start\n2 turn right 90\n3 walking yes\n", 3, "'yes' is neither on nor off: taken as off", true},
        {"1 start\n2 walking", 2, "the text ends inside a command"},
        {"1 start\n2", 2, "the text ends inside a command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        ObjectList list;
        ScriptNotes notes;
        readCharacterScriptText(text.data(), text.size(), 0, Vector3(200.0f, 0.0f, 0.0f), list, &notes);
        int count = 0;
        while (CListObject* o = list.head()) {
            list.remove(o);
            delete static_cast<CharacterCommand*>(o);
            count++;
        }
        EXPECT_EQ(count, static_cast<int>(read(text).size()));
        if (c.line == 0) {
            EXPECT_TRUE(notes.empty()) << notes.front().text;
            continue;
        }
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front().line, c.line);
        EXPECT_NE(notes.front().text.find(c.note), std::string::npos) << notes.front().text;
        EXPECT_EQ(notes.front().warning, c.warning);
    }
}
