// Console: the drop-down text console drawn over the picture.
//
// The viewport owns one, starts it once its GL context exists, toggles it with Tab
// and draws it at the end of every frame. While open it captures the keyboard: one
// input line after the prompt ">  " with a blinking cursor, a history of the last 19
// entered lines (Up, Down), paging through the last 255 output lines (PageUp,
// PageDown). Enter splits the line into words and runs the command named by the
// first. Texts are Windows-1252 and in Spanish.
//
// The console knows no command of its own: whoever owns it registers them with
// addCommand (name, handler, help lines). console_commands.h has about, clear, help
// and quit; the scene layer's registerSceneCommands (engine/scene/scene_commands.h)
// registers those with its scene commands in one call.
#pragma once

#include "engine/core/object_list.h"
#include "engine/core/timer.h"
#include "engine/math/colour.h"
#include "engine/platform/font.h"
#include "engine/platform/layer.h"

#include <functional>
#include <string>
#include <vector>

class Viewport;

class Console : public Layer {
public:
    static constexpr int kLineSlots = 256;
    static constexpr int kLineLength = 127;         // characters a line holds
    static constexpr int kPromptLength = 3;
    static constexpr int kHistoryLimit = 20;        // at most kHistoryLimit - 1 entries stay
    static constexpr int kMaxWords = 64;
    static constexpr const char* kPrompt = ">  ";
    static constexpr float kAxesLength = 20.0f;     // the "ref" overlay's axes, scene units

    Console();
    ~Console() override;

    void setViewport(Viewport* viewport) { viewport_ = viewport; }
    Viewport* viewport() const { return viewport_; }

    void start() override;                          // creates the font, lays out
    void frame() override;                          // draws the panel, lines, cursor
    void keyDown(uint32_t key, uint32_t flags) override;
    void onChar(uint32_t code, uint32_t flags) override;

    void setVisible(bool on);
    bool isVisible() const { return visible_; }
    void print(const char* text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void newPrompt();
    void layout();
    void relayout();
    float linesPerPage() const;
    void execute(char* line);                       // splits in place, then dispatches
    void execute(const std::string& line);
    void dispatch(int argc, char** words);     // words[0] names the command
    void clearLines();
    void clearScreen();                         // every line, the text slots, paging, the slide

    // A command's handler gets the console, the argument count and the words:
    // words[0] is the command's name, words[1 .. argc] its arguments.
    using CommandHandler = std::function<void(Console& console, int argc, char** words)>;
    // Adds a command, or replaces the handler and help of one of that name (in its
    // place). Commands list in the order they were first added. The help lines are
    // what the command prints for "-h"; the second, by convention, its "Formato" line.
    void addCommand(const char* name, CommandHandler handler, std::vector<std::string> help = {});
    bool removeCommand(const char* name);      // false when there is none of that name
    int commandCount() const { return static_cast<int>(commands_.size()); }
    const char* commandName(int index) const { return commands_[index].name.c_str(); }
    bool hasCommand(const char* name) const { return findCommand(name) != nullptr; }
    // The help lines of a command; empty for an unknown name.
    const std::vector<std::string>& commandHelp(const char* name) const;
    void printHelp(const char* name);           // every help line of the command

    // Case-insensitive name mask with '*' and '?' ('*' takes the longest stretch
    // before the last occurrence of the character that follows it).
    static bool matchMask(const char* mask, const char* name);

    // State for tests and commands.
    int lineCount() const { return lines_.count(); }
    const char* lineText(int index) const;          // 0 = oldest
    const char* inputLine() const;
    int cursorPosition() const { return cursorPosition_; }
    int scrollPages() const { return scrollPages_; }
    float openFraction() const { return openFraction_; }
    bool showAxes() const { return showAxes_; }
    void setShowAxes(bool on) { showAxes_ = on; }
    int historyCount() const { return history_.count(); }
    Font& font() { return font_; }

private:
    struct Line;
    struct HistoryEntry;
    struct Command {
        std::string name;
        CommandHandler handler;
        std::vector<std::string> help;
    };

    const Command* findCommand(const char* name) const;

    Line* input() const;
    float widthOf(const char* text, int count) const;     // NDC units
    float charWidthNdc(unsigned char c) const;
    float lineHeightNdc() const;
    void recallHistory();

    bool cursorShown_ = false;
    float blinkTime_ = 0.0f;            // seconds since the last blink
    int scrollPages_ = 0;
    int slotIndex_ = 0;                 // next text slot, 0..255
    int cursorPosition_ = kPromptLength;
    char textStore_[kLineSlots][kLineLength + 1] = {};
    Colour textColour_{1, 1, 1, 1};
    ObjectList lines_;                  // owned, oldest first; the last is the input line
    Font font_;
    Timer timer_{Timer::kWall};         // the slide and the blink run while a show is paused
    float openFraction_ = 0.0f;         // 0 closed .. 1 fully down
    Viewport* viewport_ = nullptr;      // not owned
    bool visible_ = false;
    char scratch_[2048] = {};
    float slideTime_ = 0.0f;            // seconds since the last open or close
    bool historyFresh_ = false;
    ObjectList history_;                // owned, oldest first
    Colour cursorColour_{0.0f, 0.6f, 0.6f, 1.0f};
    float cursorX_ = 0.0f;              // NDC offset from the left text margin
    float promptWidth_ = 0.0f;          // NDC
    float cursorHeight_ = 0.0f;         // NDC
    float cursorWidth_ = 0.0f;          // NDC, two pixels
    bool showAxes_ = false;
    std::vector<Command> commands_;     // in listing order
};
