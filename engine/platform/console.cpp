#include "engine/platform/console.h"

#include "engine/math/vector3.h"
#include "engine/platform/overlay_scope.h"
#include "engine/platform/reference_axes.h"
#include "engine/platform/viewport.h"
#include "engine/platform/virtual_keys.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

struct Console::Line : CListObject {
    int length = 0;
    char* text = nullptr;       // a slot of the text store
};

struct Console::HistoryEntry : CListObject {
    explicit HistoryEntry(const char* t) : text(t) {}
    std::string text;           // the whole line, prompt included
};

// [SECTION] Lines, printing and layout

Console::Console()
{
    newPrompt();
}

Console::~Console()
{
    clearLines();
    while (history_.count() > 0) {
        CListObject* entry = history_.at(0);
        history_.remove(entry);
        delete static_cast<HistoryEntry*>(entry);
    }
}

void Console::clearLines()
{
    while (lines_.count() > 0) {
        CListObject* line = lines_.at(0);
        lines_.remove(line);
        delete static_cast<Line*>(line);
    }
}

Console::Line* Console::input() const
{
    return static_cast<Line*>(lines_.tail());
}

const char* Console::lineText(int index) const
{
    const Line* line = static_cast<const Line*>(lines_.at(index));
    return line ? line->text : nullptr;
}

const char* Console::inputLine() const
{
    const Line* line = input();
    return line ? line->text : "";
}

void Console::start()
{
    // 13 pixels in the classic modes; in proportion on larger and smaller pictures.
    font_.create(nullptr, "Arial", viewport_ ? Viewport::scaledFontSize(13, viewport_->height()) : 13, 0, 0.0f);
    layout();
    cursorShown_ = true;
    cursorX_ = promptWidth_;
}

void Console::setVisible(bool on)
{
    visible_ = on;
    if (viewport_) {
        if (on) {
            viewport_->addKeyListener(this);
            viewport_->captureKeyboard(this);
        } else {
            viewport_->removeKeyListener(this);
        }
    }
    timer_.reset();
    blinkTime_ = 0.0f;
    slideTime_ = 0.0f;
}

void Console::print(const char* text)
{
    Line* line = new Line;
    const size_t length = std::min<size_t>(std::strlen(text ? text : ""), kLineLength);
    char* slot = textStore_[slotIndex_];
    std::memcpy(slot, text ? text : "", length);
    slot[length] = '\0';
    line->length = static_cast<int>(length);
    line->text = slot;
    lines_.insert(line);
    slotIndex_ = (slotIndex_ + 1) % kLineSlots;
    if (lines_.count() >= kLineSlots) {
        CListObject* oldest = lines_.at(0);
        lines_.remove(oldest);
        delete static_cast<Line*>(oldest);
    }
}

void Console::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(scratch_, sizeof scratch_, format, args);
    va_end(args);
    print(scratch_);
}

void Console::newPrompt()
{
    print(kPrompt);
    cursorX_ = promptWidth_;
    cursorPosition_ = kPromptLength;
}

float Console::charWidthNdc(unsigned char c) const
{
    if (!viewport_ || viewport_->width() <= 0)
        return 0.0f;
    Vector3 size(static_cast<float>(font_.charWidth(c)), 0.0f, 0.0f);
    return viewport_->toDeviceSize(size).x;
}

float Console::widthOf(const char* text, int count) const
{
    if (!viewport_ || viewport_->width() <= 0)
        return 0.0f;
    int pixels = 0;
    for (int i = 0; i < count && text[i]; i++)
        pixels += font_.charWidth(static_cast<unsigned char>(text[i]));
    Vector3 size(static_cast<float>(pixels), 0.0f, 0.0f);
    return viewport_->toDeviceSize(size).x;
}

float Console::lineHeightNdc() const
{
    if (!viewport_ || viewport_->height() <= 0)
        return 0.0f;
    Vector3 size(0.0f, static_cast<float>(font_.lineHeight()), 0.0f);
    return viewport_->toDeviceSize(size).y;
}

void Console::layout()
{
    if (!viewport_ || viewport_->width() <= 0 || viewport_->height() <= 0)
        return;
    Vector3 cursor(2.0f, static_cast<float>(font_.lineHeight()), 0.0f);
    viewport_->toDeviceSize(cursor);
    cursorWidth_ = cursor.x;
    cursorHeight_ = cursor.y * 0.7f;
    promptWidth_ = widthOf(kPrompt, kPromptLength);
}

void Console::relayout()
{
    if (const Line* line = input())
        cursorX_ = widthOf(line->text, cursorPosition_);
    layout();
}

float Console::linesPerPage() const
{
    const float h = lineHeightNdc();
    return h > 0.0f ? 0.98f / h : 1.0f;
}

// [SECTION] Drawing

void Console::frame()
{
    if (showAxes_) {
        const OverlayScope axes(OverlayScope::kNoLighting | OverlayScope::kNoTexture);
        drawReferenceAxes(kAxesLength);
    }

    const float dt = static_cast<float>(timer_.elapsed());
    if (visible_ && openFraction_ < 1.0f) {
        slideTime_ += dt;
        openFraction_ = std::min(1.0f, 1.0f - std::exp(slideTime_ / -0.1f));
    } else if (!visible_ && openFraction_ > 0.0f) {
        slideTime_ += dt;
        openFraction_ = std::max(0.0f, std::exp(slideTime_ / -0.1f));
    } else if (!visible_) {
        return;
    }

    const OverlayScope overlay(OverlayScope::kPanel);

    const float top = 1.0f;
    const float bottom = 1.0f - openFraction_;
    const float b = bottom + 0.02f;
    glBegin(GL_TRIANGLES);
    glColor4f(0.0f, 0.0f, 0.3f, 0.6f);
    glVertex2f(-1, bottom);
    glVertex2f(1, bottom);
    glVertex2f(1, top);
    glVertex2f(-1, bottom);
    glVertex2f(1, top);
    glVertex2f(-1, top);
    if (cursorShown_ && scrollPages_ == 0) {
        const float x0 = cursorX_ - 0.98f;
        const float x1 = cursorX_ + cursorWidth_ - 0.98f;
        const float y0 = b - 0.007f;
        const float y1 = y0 + cursorHeight_;
        glColor4fv(&cursorColour_.r);
        glVertex2f(x0, y0);
        glVertex2f(x1, y0);
        glVertex2f(x1, y1);
        glVertex2f(x0, y0);
        glVertex2f(x1, y1);
        glVertex2f(x0, y1);
    }
    glEnd();

    const int count = lines_.count();
    if (count > 0) {
        const int perPage = static_cast<int>(linesPerPage());
        int first = count - perPage * scrollPages_ - 1;
        if (first < 0)
            first = perPage;
        first = std::min(first, count - 1);
        const float step = lineHeightNdc();
        Vector3 position(-0.98f, b, 0.0f);
        CListObject* walk = lines_.at(first);
        for (int i = first; i >= 0 && walk && position.y < 1.0f; i--) {
            font_.drawText(position, textColour_, static_cast<Line*>(walk)->text);
            position.y += step;
            if (step <= 0.0f)
                break;
            walk = lines_.previousOf(walk);
        }
    }

    blinkTime_ += dt;
    if (blinkTime_ >= 0.2f) {
        blinkTime_ = 0.0f;
        cursorShown_ = !cursorShown_;
    }
}

// [SECTION] Keyboard: editing, history, paging

void Console::recallHistory()
{
    const HistoryEntry* entry = static_cast<const HistoryEntry*>(history_.current());
    Line* line = input();
    if (!entry || !line)
        return;
    const size_t length = std::min<size_t>(entry->text.size(), kLineLength);
    std::memcpy(line->text, entry->text.data(), length);
    line->text[length] = '\0';
    line->length = static_cast<int>(length);
    cursorPosition_ = line->length;
    cursorX_ = widthOf(line->text, line->length);
}

void Console::keyDown(uint32_t key, uint32_t flags)
{
    if (key != VK_PRIOR && key != VK_NEXT)
        scrollPages_ = 0;
    Line* line = input();
    if (!line)
        return;

    switch (key) {
    case VK_LEFT:
        if (cursorPosition_ > kPromptLength) {
            cursorX_ -= charWidthNdc(static_cast<unsigned char>(line->text[cursorPosition_ - 1]));
            cursorPosition_--;
        }
        break;
    case VK_RIGHT:
        if (cursorPosition_ < line->length) {
            cursorX_ += charWidthNdc(static_cast<unsigned char>(line->text[cursorPosition_]));
            cursorPosition_++;
        }
        break;
    case VK_HOME:
        cursorPosition_ = kPromptLength;
        cursorX_ = promptWidth_;
        break;
    case VK_END:
        cursorX_ = widthOf(line->text, line->length);
        cursorPosition_ = line->length;
        break;
    case VK_BACK:
        if (cursorPosition_ > kPromptLength) {
            keyDown(VK_LEFT, flags);
            keyDown(VK_DELETE, flags);
        }
        break;
    case VK_DELETE:
        if (cursorPosition_ < line->length) {
            std::memmove(line->text + cursorPosition_, line->text + cursorPosition_ + 1,
                         static_cast<size_t>(line->length - cursorPosition_));
            line->length--;
        }
        break;
    case VK_UP:
        if (history_.count() == 0)
            break;
        if (historyFresh_)
            historyFresh_ = false;
        else
            history_.previous();
        recallHistory();
        break;
    case VK_DOWN:
        if (history_.count() == 0)
            break;
        history_.next();
        recallHistory();
        break;
    case VK_PRIOR: {
        const int perPage = static_cast<int>(linesPerPage());
        const int most = perPage > 0 ? lines_.count() / perPage : 0;
        scrollPages_ = std::min(scrollPages_ + 1, most);
        break;
    }
    case VK_NEXT:
        scrollPages_ = std::max(scrollPages_ - 1, 0);
        break;
    case VK_RETURN: {
        history_.insert(new HistoryEntry(line->text));
        if (history_.count() >= kHistoryLimit) {
            CListObject* oldest = history_.at(0);
            history_.remove(oldest);
            delete static_cast<HistoryEntry*>(oldest);
        }
        historyFresh_ = true;
        history_.seek(history_.count() - 1);
        std::string command(line->text + std::min(line->length, kPromptLength));
        execute(command);
        newPrompt();
        break;
    }
    case VK_ESCAPE:
        line->text[kPromptLength] = '\0';
        line->length = kPromptLength;
        cursorPosition_ = kPromptLength;
        cursorX_ = promptWidth_;
        break;
    default:
        break;
    }
}

void Console::onChar(uint32_t code, uint32_t flags)
{
    if (code == 8 || code == 9 || code == 10 || code == 13 || code == 27)
        return;
    scrollPages_ = 0;
    Line* line = input();
    if (!line)
        return;
    const char c = static_cast<char>(code & 0xFF);
    // Characters from the cursor on move one place right; the 128th falls off.
    const int moved = std::min(line->length, kLineLength - 1) - cursorPosition_;
    if (moved > 0)
        std::memmove(line->text + cursorPosition_ + 1, line->text + cursorPosition_, static_cast<size_t>(moved));
    line->text[cursorPosition_] = c;
    line->length = std::min(line->length + 1, kLineLength);
    line->text[line->length] = '\0';
    cursorPosition_++;
    if (cursorPosition_ >= kLineLength)
        cursorPosition_ = kLineLength - 1;
    else
        cursorX_ += charWidthNdc(static_cast<unsigned char>(c));
}

// [SECTION] Splitting a line into words

void Console::execute(const std::string& line)
{
    std::string copy = line;
    execute(copy.data());
}

void Console::execute(char* line)
{
    char* words[kMaxWords];
    int count = 0;
    char* p = line;
    while (*p && count < kMaxWords) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        if (*p == '"' && p[1]) {
            char* word = ++p;
            while (*p && *p != '"')
                p++;
            if (*p)
                *p++ = '\0';
            words[count++] = word;
        } else {
            words[count++] = p;
            while (*p && *p != ' ')
                p++;
            if (*p)
                *p++ = '\0';
        }
    }
    if (count == 0)
        return;
    dispatch(count - 1, words);
}

// [SECTION] Name masks

bool Console::matchMask(const char* mask, const char* name)
{
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    const char* m = mask;
    const char* n = name;
    if (!*m)
        return !*n;
    while (*m) {
        if (*m == '*') {
            while (*m == '*' || *m == '?')
                m++;
            if (!*m)
                return true;
            const char a = lower(*m);
            const char* last = nullptr;
            for (const char* s = n; *s; s++) {
                if (lower(*s) == a)
                    last = s;
            }
            if (!last)
                return false;
            n = last;
            continue;
        }
        if (!*n)
            return false;
        if (*m != '?' && lower(*m) != lower(*n))
            return false;
        m++;
        n++;
        if (!*n && *m && *m != '*')
            return false;
    }
    return !*n;
}

// [SECTION] Commands

void Console::clearScreen()
{
    clearLines();
    slotIndex_ = 0;
    scrollPages_ = 0;
    openFraction_ = 0.0f;
}

const Console::Command* Console::findCommand(const char* name) const
{
    for (const Command& command : commands_) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

void Console::addCommand(const char* name, CommandHandler handler, std::vector<std::string> help)
{
    for (Command& command : commands_) {
        if (command.name == name) {
            command.handler = std::move(handler);
            command.help = std::move(help);
            return;
        }
    }
    commands_.push_back(Command{name, std::move(handler), std::move(help)});
}

bool Console::removeCommand(const char* name)
{
    for (auto it = commands_.begin(); it != commands_.end(); ++it) {
        if (it->name == name) {
            commands_.erase(it);
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& Console::commandHelp(const char* name) const
{
    static const std::vector<std::string> kNone;
    const Command* command = findCommand(name);
    return command ? command->help : kNone;
}

void Console::printHelp(const char* name)
{
    for (const std::string& line : commandHelp(name))
        print(line.c_str());
}

void Console::dispatch(int argc, char** words)
{
    // A handler may add or remove commands: call a copy, not the table's entry.
    if (const Command* command = findCommand(words[0])) {
        const CommandHandler handler = command->handler;
        handler(*this, argc, words);
        return;
    }
    std::snprintf(scratch_, sizeof scratch_, "Comando \"%s\" no reconocido", words[0]);
    print(scratch_);
}
