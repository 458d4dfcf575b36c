#include "demo/character_script.h"

#include "demo/character.h"
#include "demo/load_report.h"
#include "engine/core/object_list.h"
#include "engine/platform/vfs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
// Larger magnitudes are not numbers a figure can use (a time of months, a speed
// that leaves the float range within a show): they read as unreadable.
constexpr float kMaxScriptNumber = 1.0e7f;

bool isSeparator(int byte) { return byte == 8 || byte == 10 || byte == 13 || byte == 32; }

// Bytes of the script, from memory or from a vfs file read in blocks.
class ByteSource {
public:
    ByteSource(const char* bytes, size_t size) : bytes_(bytes), size_(size) {}
    explicit ByteSource(VFILE* file) : file_(file) {}

    int get()
    {
        if (position_ == size_ && !refill())
            return -1;
        return static_cast<unsigned char>(bytes_[position_++]);
    }

    // Past a UTF-8 byte-order mark at the very start (once, before the first get):
    // the first block of a file holds its first three bytes, if it has them.
    void skipByteOrderMark()
    {
        if (position_ == size_ && !refill())
            return;
        position_ += byteOrderMarkLength(bytes_ + position_, size_ - position_);
    }

private:
    bool refill()
    {
        if (!file_)
            return false;
        size_ = vfs_fread(block_, 1, sizeof block_, file_);
        bytes_ = block_;
        position_ = 0;
        if (size_ == 0) {
            file_ = nullptr;
            return false;
        }
        return true;
    }

    const char* bytes_ = nullptr;
    size_t size_ = 0;
    size_t position_ = 0;
    VFILE* file_ = nullptr;
    char block_[4096];
};

class Tokenizer {
public:
    explicit Tokenizer(ByteSource& source) : source_(source) {}

    // Skips separators, then collects bytes up to the next separator (consumed) or
    // the end. False at the end of the bytes. A token longer than kMaxScriptToken
    // keeps its first bytes and is marked too long.
    bool token()
    {
        int byte = source_.get();
        while (byte >= 0 && isSeparator(byte)) {
            line_ += byte == '\n';
            byte = source_.get();
        }
        if (byte < 0) {
            length_ = 0;
            text_[0] = '\0';
            return false;
        }
        tokenLine_ = line_;
        length_ = 0;
        tooLong_ = false;
        while (byte >= 0 && !isSeparator(byte)) {
            if (length_ < kMaxScriptToken)
                text_[length_++] = static_cast<char>(byte);
            else
                tooLong_ = true;
            byte = source_.get();
        }
        line_ += byte == '\n';
        text_[length_] = '\0';
        return true;
    }

    // Only the start of the token has to be numeric: "12abc" reads as 12. On false, value may
    // already have been overwritten.
    bool number(float& value)
    {
        if (!token() || tooLong_ || std::sscanf(text_, "%f", &value) != 1)
            return false;
        return std::isfinite(value) && std::fabs(value) <= kMaxScriptNumber;
    }

    // The token as C reads it (up to a NUL byte); never equal to a keyword when too long.
    bool is(const char* word) const { return !tooLong_ && std::strcmp(text_, word) == 0; }

    // The last token read (empty at the end) and its line.
    const char* text() const { return text_; }
    int line() const { return tokenLine_; }

private:
    ByteSource& source_;
    char text_[kMaxScriptToken + 1] = {};
    int length_ = 0;
    bool tooLong_ = false;
    int line_ = 1;              // of the next byte
    int tokenLine_ = 1;
};

// The reading state F and D. D keeps the figure's heading through a speed of 0, so
// that "walk_speed 0" followed by "walk_speed 200" walks on the way it faced.
struct ParseState {
    // The length of direction is the speed, while heading has length 1.
    int flags;
    Vector3 direction;
    Vector3 heading;

    ParseState(int f, const Vector3& d) : flags(f), direction(d), heading(d.normalized())
    {
        if (heading.length() == 0.0f)
            heading = Vector3(1.0f, 0.0f, 0.0f);
    }

    void setSpeed(float speed)
    {
        // With direction (200,0,0), speed 0 gives a zero direction but keeps heading (1,0,0), and
        // speed 100 then gives (100,0,0). A negative speed reverses the heading too, so a later
        // positive speed goes on along the reversed line.
        const Vector3 unit = direction.length() != 0.0f ? direction.normalized() : heading;
        direction = unit * speed;
        if (direction.length() != 0.0f)
            heading = direction.normalized();
    }

    void turn(float radians)
    {
        const Vector3 origin, up(0.0f, 0.0f, 1.0f);
        direction.rotateAround(origin, up, radians);
        // Turned separately because a zero direction carries no angle: a turn made while standing
        // still shows at the next walk_speed.
        heading.rotateAround(origin, up, radians);
    }
};

void parse(ByteSource& source, int flags, const Vector3& direction, ObjectList& commands, ScriptNotes* notes)
{
    Tokenizer tokens(source);
    ParseState state(flags, direction);
    const auto note = [&](const std::string& text) {
        if (notes)
            notes->push_back({tokens.line(), text, false});
    };
    const auto warn = [&](const std::string& text) {
        if (notes)
            notes->push_back({tokens.line(), text, true});
    };
    // Reading stops at the token just read, wanted as `what`.
    const auto stop = [&](const char* what) {
        if (!*tokens.text())
            note("the text ends inside a command");
        else
            note(std::string("reading stops at '") + tokens.text() + "', not " + what + ": nothing after it is read");
    };
    const auto append = [&](CharacterCommand* command) { commands.insert(command); };
    const auto flagCommand = [&](float time, int bit) {
        if (!tokens.token())
            return false;
        if (!tokens.is("on") && !tokens.is("off"))
            warn(std::string("'") + tokens.text() + "' is neither on nor off: taken as off");
        state.flags = tokens.is("on") ? (state.flags | bit) : (state.flags & ~bit);
        auto* command = new CharacterCommand(time, CharacterCommand::kFlags);
        command->flags = state.flags;
        append(command);
        return true;
    };
    const auto directionCommand = [&](float time) {
        auto* command = new CharacterCommand(time, CharacterCommand::kDirection);
        command->direction = state.direction;
        append(command);
    };

    while (commands.count() < kMaxScriptCommands) {
        float time = 0.0f;
        if (!tokens.number(time)) {
            if (*tokens.text())
                stop("a time");
            return;
        }
        if (!tokens.token())
            return stop("a keyword");
        if (tokens.is("start")) {
            append(new CharacterCommand(time, CharacterCommand::kStart));
        } else if (tokens.is("walk_speed")) {
            float speed = 0.0f;
            if (!tokens.number(speed))
                return stop("a speed");
            state.setSpeed(speed);
            directionCommand(time);
        } else if (tokens.is("walking")) {
            if (!flagCommand(time, 2))
                return stop("on or off");
        } else if (tokens.is("turn")) {
            float degrees = 0.0f;
            if (!tokens.token())
                return stop("left or right");
            const bool left = tokens.is("left");
            if (!left && !tokens.is("right"))
                warn(std::string("'") + tokens.text() + "' is neither left nor right: turns right");
            if (!tokens.number(degrees))
                return stop("degrees");
            const float angle = degrees * kDegreesToRadians;
            state.turn(left ? angle : -angle);
            directionCommand(time);
        } else if (tokens.is("backward")) {
            if (!flagCommand(time, 32))
                return stop("on or off");
        } else if (tokens.is("jumping")) {
            if (!flagCommand(time, 1))
                return stop("on or off");
        } else if (tokens.is("door_open") || tokens.is("door_close")) {
            auto* command = new CharacterCommand(time, CharacterCommand::kDoor);
            command->open = tokens.is("door_open");
            append(command);
        } else {
            // Nothing, and no arguments are read.
            note(std::string("unknown keyword '") + tokens.text() + "', skipped without arguments");
        }
    }
    note("reading stops after " + std::to_string(kMaxScriptCommands) + " commands");
}

}  // namespace

bool readCharacterScript(const char* path, int flags, const Vector3& direction, ObjectList& commands,
                         ScriptNotes* notes)
{
    VFILE* file = vfs_fopen(path, "rb");
    if (!file)
        return false;
    ByteSource source(file);
    source.skipByteOrderMark();
    parse(source, flags, direction, commands, notes);
    vfs_fclose(file);
    return true;
}

void readCharacterScriptText(const char* bytes, size_t size, int flags, const Vector3& direction,
                             ObjectList& commands, ScriptNotes* notes)
{
    ByteSource source(bytes, size);
    source.skipByteOrderMark();
    parse(source, flags, direction, commands, notes);
}

std::string describeCommand(const CharacterCommand& command)
{
    char line[160];
    switch (command.kind) {
    case CharacterCommand::kStart:
        std::snprintf(line, sizeof line, "%.3f start", command.time);
        break;
    case CharacterCommand::kFlags:
        std::snprintf(line, sizeof line, "%.3f flags %s%s%s%s", command.time, command.flags & Character::kWalking ? "walking " : "",
                      command.flags & Character::kJumping ? "jumping " : "",
                      command.flags & Character::kBackward ? "backward " : "",
                      command.flags & (Character::kWalking | Character::kJumping | Character::kBackward) ? "" : "none");
        break;
    case CharacterCommand::kDirection: {
        const Vector3& d = command.direction;
        const double degrees = std::atan2(static_cast<double>(d.y), static_cast<double>(d.x)) * 180.0 / M_PI;
        std::snprintf(line, sizeof line, "%.3f direction speed %.1f heading %.1f", command.time, d.length(), degrees);
        break;
    }
    case CharacterCommand::kDoor:
        std::snprintf(line, sizeof line, "%.3f door %s", command.time, command.open ? "open" : "close");
        break;
    }
    std::string text(line);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
