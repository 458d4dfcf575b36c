// Console editing, history, paging, printing, splitting and dispatch (no window:
// text widths are zero, positions are what is checked).
#include "engine/platform/console.h"
#include "engine/platform/console_commands.h"
#include "engine/platform/virtual_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void type(Console& c, const std::string& text)
{
    for (unsigned char ch : text)
        c.onChar(ch, 0);
}

void enter(Console& c, const std::string& text)
{
    type(c, text);
    c.keyDown(VK_RETURN, 0);
}

std::vector<std::string> lines(const Console& c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c.lineCount(); i++)
        out.push_back(c.lineText(i));
    return out;
}

}  // namespace

TEST(Console, StartsWithAPrompt)
{
    Console c;
    EXPECT_EQ(lines(c), (std::vector<std::string>{">  "}));
    EXPECT_EQ(c.cursorPosition(), 3);
    EXPECT_FALSE(c.isVisible());
}

TEST(Console, LineEditingNeverEntersThePrompt)
{
    Console c;
    type(c, "abc");
    EXPECT_STREQ(c.inputLine(), ">  abc");
    EXPECT_EQ(c.cursorPosition(), 6);

    struct Step { uint32_t key; const char* typed; const char* line; int cursor; };
    const Step steps[] = {
        {VK_LEFT, "", ">  abc", 5},
        {0, "X", ">  abXc", 6},                // inserted at the cursor
        {VK_HOME, "", ">  abXc", 3},
        {VK_LEFT, "", ">  abXc", 3},           // never into the prompt
        {VK_BACK, "", ">  abXc", 3},
        {VK_DELETE, "", ">  bXc", 3},
        {VK_END, "", ">  bXc", 6},
        {VK_RIGHT, "", ">  bXc", 6},           // nothing under the cursor
        {VK_DELETE, "", ">  bXc", 6},
        {VK_BACK, "", ">  bX", 5},
        {VK_ESCAPE, "", ">  ", 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        c.keyDown(s.key, 0);
        type(c, s.typed);
        EXPECT_STREQ(c.inputLine(), s.line);
        EXPECT_EQ(c.cursorPosition(), s.cursor);
    }
    c.onChar(13, 0);                             // control codes are not inserted
    c.onChar(8, 0);
    c.onChar(27, 0);
    EXPECT_STREQ(c.inputLine(), ">  ");
}

TEST(Console, AFullLineKeepsReplacingItsLastCharacter)
{
    Console c;
    std::string typed;
    for (int i = 0; i < 124; i++)
        typed += static_cast<char>('A' + i % 26);
    type(c, typed);
    EXPECT_EQ(std::string(c.inputLine()).size(), 127u);
    EXPECT_EQ(c.cursorPosition(), 126);
    type(c, "xyz");
    const std::string line = c.inputLine();
    EXPECT_EQ(line.size(), 127u);
    EXPECT_EQ(line.substr(3, 123), typed.substr(0, 123));
    EXPECT_EQ(line.back(), 'z');
}

TEST(Console, PrintingKeepsTheLast255Lines)
{
    Console c;
    for (int i = 0; i < 300; i++)
        c.print(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(c.lineCount(), 255);
    EXPECT_STREQ(c.lineText(254), "line 299");
    EXPECT_STREQ(c.lineText(0), "line 45");

    c.print(std::string(200, 'w').c_str());      // cut to 127 characters
    EXPECT_EQ(std::string(c.lineText(254)).size(), 127u);
}

TEST(Console, HistoryKeepsNineteenEntries)
{
    Console c;
    c.keyDown(VK_UP, 0);                         // empty history: nothing
    EXPECT_STREQ(c.inputLine(), ">  ");
    for (int i = 1; i <= 25; i++)
        enter(c, "cmd" + std::to_string(i));
    EXPECT_EQ(c.historyCount(), 19);

    c.keyDown(VK_UP, 0);
    EXPECT_STREQ(c.inputLine(), ">  cmd25");
    EXPECT_EQ(c.cursorPosition(), 8);
    for (int i = 0; i < 18; i++)
        c.keyDown(VK_UP, 0);
    EXPECT_STREQ(c.inputLine(), ">  cmd7");
    c.keyDown(VK_UP, 0);
    EXPECT_STREQ(c.inputLine(), ">  cmd7");      // stays at the oldest
    c.keyDown(VK_DOWN, 0);
    EXPECT_STREQ(c.inputLine(), ">  cmd8");
    for (int i = 0; i < 30; i++)
        c.keyDown(VK_DOWN, 0);
    EXPECT_STREQ(c.inputLine(), ">  cmd25");     // stays at the newest
}

TEST(Console, EnterLeavesTheLineAndTheCommandOutput)
{
    Console c;
    enter(c, "nosuch thing");
    EXPECT_EQ(lines(c), (std::vector<std::string>{">  nosuch thing", "Comando \"nosuch\" no reconocido", ">  "}));
    enter(c, "     ");                           // only spaces: nothing runs
    EXPECT_EQ(c.lineCount(), 4);
}

TEST(Console, PagingStaysWithinTheLines)
{
    Console c;                                   // no window: one line per page
    c.keyDown(VK_NEXT, 0);
    EXPECT_EQ(c.scrollPages(), 0);
    for (int i = 0; i < 5; i++)
        c.print("x");
    for (int i = 0; i < 10; i++)
        c.keyDown(VK_PRIOR, 0);
    EXPECT_EQ(c.scrollPages(), 6);               // lines / lines per page
    c.keyDown(VK_NEXT, 0);
    EXPECT_EQ(c.scrollPages(), 5);
    c.onChar('a', 0);                            // typing jumps back to the newest
    EXPECT_EQ(c.scrollPages(), 0);
    c.keyDown(VK_PRIOR, 0);
    c.keyDown(VK_LEFT, 0);
    EXPECT_EQ(c.scrollPages(), 0);
}

TEST(Console, SplittingWordsAndQuotes)
{
    // The unknown-command line shows the first word as split; help forwards its
    // first argument the same way.
    struct Case { const char* line; const char* printed; };
    const Case cases[] = {
        {"x", "Comando \"x\" no reconocido"},
        {"   x    y  ", "Comando \"x\" no reconocido"},
        {"\"two words\" rest", "Comando \"two words\" no reconocido"},
        {"\"unclosed quote", "Comando \"unclosed quote\" no reconocido"},
        {"help \"no such\"", "Comando \"no such\" no reconocido"},
        {"\" lone", "Comando \" lone\" no reconocido"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        Console c;
        console_commands::addHelp(c);
        c.execute(std::string(k.line));
        ASSERT_EQ(c.lineCount(), 2);
        EXPECT_STREQ(c.lineText(1), k.printed);
    }
    Console c;
    c.execute(std::string("\""));
    EXPECT_STREQ(c.lineText(1), "Comando \"\"\" no reconocido");
}

TEST(Console, RegisteredCommands)
{
    // A bare console knows no command; registration adds, replaces in place and
    // removes; help lists what is registered, in order.
    Console c;
    enter(c, "help");
    EXPECT_EQ(lines(c), (std::vector<std::string>{">  help", "Comando \"help\" no reconocido", ">  "}));
    c.clearScreen();
    c.newPrompt();

    std::vector<std::string> calls;
    c.addCommand("echo", [&calls](Console& console, int argc, char** words) {
        calls.push_back(std::to_string(argc) + ":" + words[0] + (argc >= 1 ? std::string(" ") + words[1] : ""));
    }, {"Repite", "Formato: echo texto"});
    console_commands::addHelp(c);
    console_commands::addClear(c);
    EXPECT_EQ(c.commandCount(), 3);
    EXPECT_TRUE(c.hasCommand("echo"));
    EXPECT_FALSE(c.hasCommand("Echo"));                 // names match exactly
    enter(c, "echo hola");
    enter(c, "help");
    enter(c, "help echo");                              // forwarded as "echo -h"
    EXPECT_EQ(calls, (std::vector<std::string>{"1:echo hola", "1:echo -h"}));
    EXPECT_EQ(lines(c), (std::vector<std::string>{
                            ">  echo hola", ">  help", "Comandos v\xe1lidos:", "echo, help, clear",
                            ">  help echo", ">  "}));

    // Replacing keeps the place in the listing; removing drops it.
    c.addCommand("echo", [](Console& console, int, char**) { console.print("otra"); });
    EXPECT_TRUE(c.commandHelp("echo").empty());
    EXPECT_TRUE(c.commandHelp("no such").empty());
    enter(c, "clear");
    enter(c, "echo");
    enter(c, "help");
    EXPECT_EQ(lines(c), (std::vector<std::string>{
                            ">  echo", "otra", ">  help", "Comandos v\xe1lidos:", "echo, help, clear", ">  "}));
    EXPECT_TRUE(c.removeCommand("echo"));
    EXPECT_FALSE(c.removeCommand("echo"));
    EXPECT_EQ(c.commandCount(), 2);
    EXPECT_STREQ(c.commandName(0), "help");
}

TEST(Console, HelpWrapsLongListings)
{
    // Before a name that would take the line to 128 characters, the line is printed.
    Console c;
    console_commands::addHelp(c);
    for (int i = 0; i < 20; i++)
        c.addCommand(("command" + std::to_string(i)).c_str(), [](Console&, int, char**) {});
    c.clearScreen();
    c.execute(std::string("help"));
    ASSERT_EQ(c.lineCount(), 3);                 // the heading and two lines of names
    EXPECT_STREQ(c.lineText(0), "Comandos v\xe1lidos:");
    std::string joined;
    for (int i = 1; i < c.lineCount(); i++) {
        EXPECT_LT(std::string(c.lineText(i)).size(), 128u);
        joined += std::string(joined.empty() ? "" : ", ") + c.lineText(i);
    }
    EXPECT_EQ(joined.substr(0, 24), "help, command0, command1");
    EXPECT_NE(joined.find("command19"), std::string::npos);
}

TEST(Console, MaskMatching)
{
    struct Case { const char* mask; const char* name; bool match; };
    const Case cases[] = {
        {"Box*", "Box01", true},
        {"Box*", "box_top", true},
        {"b?x", "box", true},
        {"b?x", "bx", false},
        {"ALL", "all", true},
        {"ALL", "Box01", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "anything", true},
        {"*01", "Box01", true},
        {"*01", "Box012", false},
        {"*o", "foo", true},
        {"a*b*c", "aXbYc", true},
        {"*b", "abab", true},
        {"?", "", false},
        {"box", "boxes", false},
        {"boxes", "box", false},
        {"*x*", "box", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.mask) + " ~ " + k.name);
        EXPECT_EQ(Console::matchMask(k.mask, k.name), k.match);
    }
}
