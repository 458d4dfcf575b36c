/*
 * Turns a credits text and a small settings file into centred lines and draws them rising up the
 * screen. load() reads and checks both files, makes the font, then splits the text; the font comes
 * first because the split measures letters with it. reload() takes the same path on local copies
 * and swaps them in only after the last step that can fail. start() puts the first line below the
 * bottom edge, and each frame() draws the visible lines and then lets scroll() move them by the
 * time elapsed. firstLine_, position_ and lineStep_ carry that motion: the first visible line, its
 * height, and the distance down to the next.
 */
#include "demo/credits_scroller.h"

#include "engine/core/time_source.h"
#include "engine/math/scalar.h"
#include "engine/platform/overlay_scope.h"
#include "engine/platform/viewport.h"
#include "engine/platform/vfs.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The position of the next line end from p, or null when the text has none.
const char* findLineEnd(const char* p)
{
    while (*p && !isLineEnd(*p))
        p++;
    return *p ? p : nullptr;
}

// Past a run of line ends; null when that reaches the end of the text.
const char* skipSeparator(const char* p)
{
    // A whole run counts as one separator, so "\r\n" or blank lines between two values never
    // produce an empty value.
    while (isLineEnd(*p))
        p++;
    return *p ? p : nullptr;
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t';
}

// One value of "scroller.cfg": the bytes [begin, end) without the blanks around them.
struct Field {
    const char* begin;
    const char* end;
    int line;

    // The line number comes from the untrimmed start, counted in the whole text. Line ends are
    // trimmed at the back because the last value runs to the end of the text: "  2.5 \r\n" becomes
    // "2.5". A range of blanks alone ends up empty.
    Field(const char* text, const char* from, const char* to) : begin(from), end(to), line(0)
    {
        while (begin < end && isBlankByte(*begin))
            begin++;
        while (end > begin && (isBlankByte(end[-1]) || isLineEnd(end[-1])))
            end--;
        line = lineAt(text, static_cast<size_t>(from - text));
    }
    std::string text() const { return std::string(begin, end); }
    std::string quoted() const { return quotedWord(begin, static_cast<size_t>(end - begin)); }

    // A number written whole (no other characters), as strtod reads it.
    bool number(double& value) const
    {
        // strtod needs a terminated string and the field is only a range inside the text, hence
        // the copy. An empty copy is refused first: strtod would stop at once on the terminator
        // and look as if it had read everything.
        const std::string digits = text();
        if (digits.empty())
            return false;
        char* stop = nullptr;
        errno = 0;
        value = std::strtod(digits.c_str(), &stop);
        return stop && *stop == '\0';
    }
};

constexpr const char* kLayout = " (four lines: the face name, the size, the speed, the start time)";

}  // namespace

// An empty font from the outset, because font() and start() dereference font_ without a test.
CreditsScroller::CreditsScroller() : font_(std::make_unique<Font>())
{
}

const char* CreditsScroller::line(int index) const
{
    // lineCount_ stays 0 until the first split, so every index is refused before then. The pointer
    // goes into text_ and is good only until the text is replaced.
    if (index < 0 || index >= lineCount_ || !text_)
        return nullptr;
    return text_.get() + lineStarts_[index];
}

const char* CreditsScroller::drawnText(int index) const
{
    if (index < 0 || index >= lineCount_ || !drawn_)
        return nullptr;
    return drawn_.get() + drawnStarts_[index];
}

float CreditsScroller::lineX(int index) const
{
    return (index < 0 || index >= lineCount_) ? 0.0f : lineX_[index];
}

// Fills settings one value at a time, so after a failure some fields are already set; both callers
// drop the whole struct then. Offsets for the report are taken from text, not from begin, so that
// they count any byte order mark.
bool CreditsScroller::parseSettings(const char* text, Settings& settings, LoadReport& report)
{
    const char* begin = text + byteOrderMarkLength(text, std::strlen(text));
    const auto fail = [&](int line, const std::string& what) {
        report.set(kSettingsFile, line, what);
        return false;
    };
    // Face name.
    const char* end = findLineEnd(begin);
    if (!end)
        return fail(1, std::string("the face name has no line end after it") + kLayout);
    // Copied as it stands: unlike the numbers, the face name keeps the blanks around it.
    settings.face.assign(begin, end);

    // Size in pixels.
    const char* p = skipSeparator(end);
    const char* valueEnd = p ? findLineEnd(p) : nullptr;
    if (!p)
        return fail(1, std::string("the size, the speed and the start time are missing") + kLayout);
    if (!valueEnd)
        return fail(lineAt(text, static_cast<size_t>(p - text)), std::string("the speed and the start time are missing") + kLayout);
    const Field size(text, p, valueEnd);
    double value = 0.0;
    // "24.0" passes and "24.5" does not. A NaN, which strtod accepts, fails here too because it
    // differs from itself.
    if (!size.number(value) || value != std::floor(value))
        return fail(size.line, "the font size " + size.quoted() + " is not a whole number of pixels");
    // The range is checked while the value is still a double, since converting one that does not
    // fit an int is undefined. Infinity passes the whole-number test above and is stopped here.
    if (!(value >= 1.0 && value <= Font::kMaxSize))
        return fail(size.line, "the font size " + size.quoted() + " is not from 1 to " + std::to_string(Font::kMaxSize) + " pixels");
    settings.size = static_cast<int>(value);

    // Speed.
    p = skipSeparator(valueEnd);
    const char* speedEnd = p ? findLineEnd(p) : nullptr;
    if (!p)
        return fail(size.line, std::string("the speed and the start time are missing") + kLayout);
    if (!speedEnd)
        return fail(lineAt(text, static_cast<size_t>(p - text)), std::string("the start time is missing") + kLayout);
    const Field speed(text, p, speedEnd);
    if (!speed.number(value))
        return fail(speed.line, "the speed " + speed.quoted() + " is not a number");
    // Written as a negated "inside the range", so that a NaN, for which every comparison is false,
    // is refused as well.
    if (!(value > 0.0 && value <= kMaxSpeed))
        return fail(speed.line, "the speed " + speed.quoted() + " is not above 0 and at most " +
                                    std::to_string(static_cast<int>(kMaxSpeed)) + " (the rise a second, 2 is the screen's height)");
    settings.speed = static_cast<float>(value);

    // Start time: the rest.
    p = skipSeparator(speedEnd);
    if (!p)
        return fail(speed.line, std::string("the start time is missing") + kLayout);
    // This field reaches the end of the text, so anything after the start time belongs to it:
    // "12\n" is trimmed to "12", but "12\nabc" is refused as not a number.
    const Field start(text, p, p + std::strlen(p));
    if (!start.number(value))
        return fail(start.line, "the start time " + start.quoted() + " is not a number of seconds");
    if (!(value >= 0.0 && value <= kMaxStartTime))
        return fail(start.line, "the start time " + start.quoted() + " is not from 0 to " +
                                    std::to_string(static_cast<int>(kMaxStartTime)) + " seconds");
    settings.startTime = static_cast<float>(value);
    return true;
}

bool CreditsScroller::readFiles(std::unique_ptr<char[]>& text, int& length, Settings& settings, const char*& error,
                                LoadReport& report) const
{
    VFILE* file = vfs_fopen(kTextFile, "rt");
    if (!file) {
        report.set(kTextFile, 0, std::string("cannot be read (") + vfs_lastErrorText() + ")");
        error = "Error loading message.txt";
        return false;
    }
    // load() passes text_ itself, so a second load reuses its buffer; reload() passes an empty
    // pointer and gets a new one, leaving the playing text alone.
    if (!text)
        text.reset(new (std::nothrow) char[kMaxText + 1]);
    if (!text) {
        vfs_fclose(file);
        report.set(kTextFile, 0, "no memory for the text");
        error = "Error allocating memory for text";
        return false;
    }
    length = static_cast<int>(vfs_fread(text.get(), 1, kMaxText, file));
    text[length] = '\0';
    vfs_fclose(file);
    if (const size_t mark = byteOrderMarkLength(text.get(), static_cast<size_t>(length))) {
        // The ranges overlap, hence memmove, and the extra byte carries the terminator along: with
        // 10 bytes and a mark of 3, 8 bytes move and the length becomes 7.
        std::memmove(text.get(), text.get() + mark, static_cast<size_t>(length) - mark + 1);
        length -= static_cast<int>(mark);
    }

    file = vfs_fopen(kSettingsFile, "rt");
    if (!file) {
        report.set(kSettingsFile, 0, std::string("cannot be read (") + vfs_lastErrorText() + ")");
        error = "Error loading scroller.txt";
        return false;
    }
    char buffer[kMaxSettings + 1];
    const size_t settingsLength = vfs_fread(buffer, 1, kMaxSettings, file);
    buffer[settingsLength] = '\0';
    vfs_fclose(file);
    // parseSettings() reports its own failures; only the empty file, which never gets that far, is
    // reported here.
    if (settingsLength == 0)
        report.set(kSettingsFile, 0, std::string("is empty") + kLayout);
    if (settingsLength == 0 || !parseSettings(buffer, settings, report)) {
        error = "Error in scroller.txt";
        return false;
    }
    return true;
}

// The pointer is replaced before create() has answered, so on false it holds a font that was not
// made. That is why reload() passes a local one.
bool CreditsScroller::makeFont(const Settings& settings, std::unique_ptr<Font>& font) const
{
    // The size "scroller.cfg" gives, in proportion on pictures larger or smaller than
    // the classic modes.
    const Viewport* viewport = Viewport::current();
    const int size = viewport ? Viewport::scaledFontSize(settings.size, viewport->height()) : settings.size;
    font = std::make_unique<Font>();
    return font->create(kFontFile, settings.face.c_str(), size, 0, 0.0f);
}

void CreditsScroller::load()
{
    report_.clear();
    Settings settings;
    const char* error = nullptr;
    if (!readFiles(text_, textLength_, settings, error, report_)) {
        setError(error);
        return;
    }
    faceName_ = settings.face;
    // The size as the file gives it, not the scaled one, because reload() compares it with the
    // file's next value.
    fontSize_ = settings.size;
    speed_ = settings.speed;
    startTime_ = settings.startTime;
    if (!makeFont(settings, font_)) {
        report_.set(kFontFile, 0, "the font '" + settings.face + "' cannot be made from it");
        setError("Error loading truetype");
        return;
    }
    if (!allocateTables()) {
        report_.set(kTextFile, 0, "no memory for the lines");
        setError("Error allocating memory for text");
        return;
    }
    splitLines();
}

bool CreditsScroller::reload(LoadReport& report)
{
    report.clear();
    std::unique_ptr<char[]> text;
    int length = 0;
    Settings settings;
    const char* error = nullptr;
    if (!readFiles(text, length, settings, error, report))
        return false;
    std::unique_ptr<Font> font;
    // With the same face and size the present font stays and the local pointer remains null, which
    // the swap below tests. A size of 0 or less means there is no usable font to keep.
    const bool sameFont = font_ && font_->size() > 0 && settings.face == faceName_ && settings.size == fontSize_;
    if (!sameFont && !makeFont(settings, font)) {
        report.set(kFontFile, 0, "the font '" + settings.face + "' cannot be made from it");
        return false;
    }
    // The last step that can fail. It only adds tables that are absent and leaves the contents of
    // the others, so returning here still changes nothing on the screen.
    if (!allocateTables()) {
        report.set(kTextFile, 0, "no memory for the lines");
        return false;
    }
    if (font)
        font_ = std::move(font);
    text_ = std::move(text);
    textLength_ = length;
    faceName_ = settings.face;
    fontSize_ = settings.size;
    speed_ = settings.speed;
    startTime_ = settings.startTime;
    splitLines();
    start();
    report_.clear();
    return true;
}

bool CreditsScroller::allocateTables()
{
    // Each table has its largest size from the start, so it is allocated once and serves every
    // later text. After a partial failure the tables obtained are kept for the next attempt.
    if (!lineStarts_)
        lineStarts_.reset(new (std::nothrow) int[kMaxLines]);
    if (!lineX_)
        lineX_.reset(new (std::nothrow) float[kMaxLines]);
    if (!drawnStarts_)
        drawnStarts_.reset(new (std::nothrow) int[kMaxLines]);
    // Room for every byte of the text plus a terminator for each line: 65536 + 1024 + 1 = 66561
    // bytes.
    if (!drawn_)
        drawn_.reset(new (std::nothrow) char[kMaxText + kMaxLines + 1]);
    return lineStarts_ && lineX_ && drawnStarts_ && drawn_;
}

// Splits the text at its line feeds (a NUL byte ends its line early; text past the
// last line the tables hold is not shown) and centres each line. Of a line wider than
// the picture only the letters that reach it are drawn, from the pen position of the
// first of them: what the screen shows, at the cost of the screen's width.
void CreditsScroller::splitLines()
{
    // There is at least one line, even for an empty text. "a\nb" gives starts 0 and 2; "a\n" gives
    // the same starts, the second line being empty.
    lineCount_ = 1;
    lineStarts_[0] = 0;
    for (int i = 0; i < textLength_; i++) {
        if (text_[i] != '\n')
            continue;
        // Terminated before the limit is tested, so that the last line the tables hold ends here
        // instead of running on into the rest.
        text_[i] = '\0';
        if (lineCount_ == kMaxLines)
            break;
        lineStarts_[lineCount_++] = i + 1;
    }
    const Viewport* viewport = Viewport::current();
    const float width = viewport ? static_cast<float>(viewport->width()) : 0.0f;
    constexpr int kMargin = 2;      // letters drawn beyond each edge: overhangs and the rim
    int drawnLength = 0;
    for (int i = 0; i < lineCount_; i++) {
        const char* text = line(i);
        const int length = static_cast<int>(std::strlen(text));
        float pen = (width - static_cast<float>(font_->textWidth(text))) * 0.5f;
        int first = 0, last = length;
        if (viewport && (pen < 0.0f || pen + static_cast<float>(font_->textWidth(text)) > width)) {
            // For a picture 640 wide and 100 letters of 10 pixels, pen starts at -180. 18 letters
            // lie wholly to the left and are skipped, pen reaching 0; the next 64 fill the width,
            // so last is 82. The margin then widens the range to 16..84, with pen at -20.
            while (first < length && pen + static_cast<float>(font_->charWidth(static_cast<unsigned char>(text[first]))) <= 0.0f)
                pen += static_cast<float>(font_->charWidth(static_cast<unsigned char>(text[first++])));
            float end = pen;
            last = first;
            while (last < length && end < width)
                end += static_cast<float>(font_->charWidth(static_cast<unsigned char>(text[last++])));
            // pen steps back together with first, so it remains the position of the first letter
            // drawn.
            for (int k = 0; k < kMargin && first > 0; k++)
                pen -= static_cast<float>(font_->charWidth(static_cast<unsigned char>(text[--first])));
            last = std::min(length, last + kMargin);
        }
        drawnStarts_[i] = drawnLength;
        std::memcpy(drawn_.get() + drawnLength, text + first, static_cast<size_t>(last - first));
        drawnLength += last - first;
        drawn_[drawnLength++] = '\0';
        Vector3 at(pen, 0.0f, 0.0f);
        if (viewport)
            viewport->toDevicePoint(at);
        // Only x is kept; the height comes from position_ at each frame. Without a viewport it
        // stays in pixels.
        lineX_[i] = at.x;
    }
    firstLine_ = 0;
    buildShadows(viewport ? viewport->textScale() : 1.0f);
}

void CreditsScroller::buildShadows(float textScale)
{
    // Uses the cut lines, so drawn_ must be filled first. A shadow and its letters then share both
    // the index and the starting pen position.
    std::vector<const char*> lines(static_cast<size_t>(lineCount_));
    for (int i = 0; i < lineCount_; i++)
        lines[static_cast<size_t>(i)] = drawnText(i);
    if (!halo_.build(*font_, lines.data(), lineCount_, textScale))
        std::fprintf(stderr, "kelvane: %s: the letters' soft shadow cannot be made from %s; a thin rim instead\n",
                     kFontFile, font_->matchedFile().c_str());
}

void CreditsScroller::start()
{
    colour_ = Colour(1.0f, 1.0f, 1.0f, 0.5f);
    // The timer restarts at the first frame drawn, not here, so that time passing between the two
    // does not make the lines jump.
    restartPending_ = true;
    Vector3 step(0.0f, static_cast<float>(font_->lineHeight()), 0.0f);
    Vector3 pixel(1.0f, 1.0f, 0.0f);
    if (const Viewport* viewport = Viewport::current()) {
        // A pixel of the classic modes: more on larger pictures, like the letters.
        const float shadow = std::max(1.0f, std::round(viewport->textScale()));
        pixel = Vector3(shadow, shadow, 0.0f);
        viewport->toDeviceSize(step);
        viewport->toDeviceSize(pixel);
    }
    pixel_ = pixel;
    // With a line height of 0.1 device units, lineStep_ is -0.1 and the first baseline starts at
    // -1.1, one line below the bottom edge.
    lineStep_ = -step.y;
    position_ = Vector3(0.0f, lineStep_ - 1.0f, 0.0f);
    firstLine_ = 0;
}

void CreditsScroller::frame()
{
    if (firstLine_ >= lineCount_)
        return;
    const OverlayScope overlay(OverlayScope::kNoTexture | OverlayScope::kBlend);
    if (restartPending_) {
        timer_.reset();
        restartPending_ = false;
    }

    const Viewport* viewport = Viewport::current();
    const int lineHeight = font_->lineHeight();
    int n = lineCount_ - firstLine_;
    // As many lines as fit, plus one for those partly in view: 480 / 24 + 1 = 21. Without a
    // viewport all the remaining lines are drawn.
    if (viewport && lineHeight > 0)
        n = viewport->height() / lineHeight + 1;
    if (firstLine_ + n > lineCount_)
        n = lineCount_ - firstLine_;
    // The shadows first, all of them: a line's shadow reaches the letters of the
    // lines beside it and must not darken them.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < n; i++) {
            const Vector3 p(position_.x + lineX_[firstLine_ + i], position_.y + static_cast<float>(i) * lineStep_,
                            position_.z);
            // Zero at the bottom edge (y -1), 0.7 in the middle, zero again at the top. Below the
            // bottom edge it is negative, which drawShadow() skips. Both passes compute it, as the
            // drawing methods read it from colour_.
            colour_.a = std::sin((p.y + 1.0f) * kmath::kQuarterTurn) * 0.7f;
            if (pass == 0)
                drawShadow(firstLine_ + i, p, viewport);
            else
                drawLetters(firstLine_ + i, p);
        }
    }

    // Read while holding too, so that the held time is dropped and not added to the first lap
    // after release.
    const float lap = static_cast<float>(timer_.elapsed());
    if (!holding_)
        scroll(lap);
}

void CreditsScroller::drawShadow(int index, const Vector3& p, const Viewport* viewport) const
{
    if (colour_.a <= 0.0f)
        return;
    if (halo_.ready() && viewport) {
        // Darker than the letters are light, so that they stand out even where they
        // are only half faded in.
        halo_.draw(index, p.x, p.y, colour_.a * kShadowStrength, viewport->width(), viewport->height());
        return;
    }
    // Without the soft shadow: a dark rim a pixel wide all round the letters.
    static const int kRim[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    const Colour shadow(0.0f, 0.0f, 0.0f, colour_.a);
    // Four copies shifted diagonally by pixel_, drawn before any letters, leave a dark edge
    // showing on every side.
    for (const auto& d : kRim)
        font_->drawText(p + Vector3(d[0] * pixel_.x, d[1] * pixel_.y, 0.0f), shadow, drawnText(index));
}

void CreditsScroller::drawLetters(int index, const Vector3& p) const
{
    font_->drawText(p, colour_, drawnText(index));
}

void CreditsScroller::scroll(float seconds)
{
    // Tested before the rise, so a line that reaches the top in this call is dropped by the next.
    // The line after it takes over one step below the edge: at 0.9 for a lineStep_ of -0.1. At
    // most one line goes per call.
    if (position_.y >= 1.0f) {
        firstLine_++;
        position_.y = lineStep_ + 1.0f;
    }
    position_.y += seconds * speed_;
}

void CreditsScroller::seek(float seconds)
{
    restartPending_ = false;
    const float step = static_cast<float>(TimeSource::seekStep());
    // Replayed lap by lap because one long scroll() would drop a single line at most. The half
    // step absorbs rounding in the sum: for 0.1 seconds in steps of 0.02 it runs 5 laps, not 6.
    for (float framed = 0.0f; framed + step * 0.5f < seconds && firstLine_ < lineCount_; framed += step)
        scroll(step);
    // Keeps the time spent replaying out of the next frame's lap; restartPending_ is already off,
    // so frame() will not reset the timer itself.
    timer_.reset();
}
