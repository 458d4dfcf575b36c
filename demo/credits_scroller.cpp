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
#include <cstdlib>
#include <cstring>
#include <new>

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
    while (isLineEnd(*p))
        p++;
    return *p ? p : nullptr;
}

// atoi without its undefined overflow: out-of-range values saturate.
int parseInt(const char* text)
{
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

const char* CreditsScroller::line(int index) const
{
    if (index < 0 || index >= lineCount_ || !text_)
        return nullptr;
    return text_.get() + lineStarts_[index];
}

float CreditsScroller::lineX(int index) const
{
    return (index < 0 || index >= lineCount_) ? 0.0f : lineX_[index];
}

bool CreditsScroller::parseSettings(const char* text)
{
    // Face name.
    const char* end = findLineEnd(text);
    if (!end)
        return false;
    std::memcpy(faceName_, text, static_cast<size_t>(end - text));
    faceName_[end - text] = '\0';

    // Size in pixels.
    const char* p = skipSeparator(end);
    if (!p || !(end = findLineEnd(p)))
        return false;
    char number[kMaxSettings + 1];
    std::memcpy(number, p, static_cast<size_t>(end - p));
    number[end - p] = '\0';
    fontSize_ = parseInt(number);
    if (fontSize_ == 0)
        return false;

    // Speed.
    p = skipSeparator(end);
    if (!p || !(end = findLineEnd(p)))
        return false;
    std::memcpy(number, p, static_cast<size_t>(end - p));
    number[end - p] = '\0';
    speed_ = static_cast<float>(std::atof(number));

    // Start time: the rest.
    p = skipSeparator(end);
    if (!p)
        return false;
    startTime_ = static_cast<float>(std::atof(p));
    return true;
}

void CreditsScroller::load()
{
    VFILE* file = vfs_fopen(kTextFile, "rt");
    if (!file) {
        setError("Error loading message.txt");
        return;
    }
    if (!text_)
        text_.reset(new (std::nothrow) char[kMaxText + 1]);
    if (!text_) {
        vfs_fclose(file);
        setError("Error allocating memory for text");
        return;
    }
    textLength_ = static_cast<int>(vfs_fread(text_.get(), 1, kMaxText, file));
    text_[textLength_] = '\0';
    vfs_fclose(file);

    file = vfs_fopen(kSettingsFile, "rt");
    if (!file) {
        setError("Error loading scroller.txt");
        return;
    }
    char settings[kMaxSettings + 1];
    const size_t settingsLength = vfs_fread(settings, 1, kMaxSettings, file);
    settings[settingsLength] = '\0';
    vfs_fclose(file);
    if (settingsLength == 0 || !parseSettings(settings)) {
        setError("Error in scroller.txt");
        return;
    }

    // The size "scroller.cfg" gives, in proportion on pictures larger or smaller than
    // the classic modes.
    const Viewport* viewport = Viewport::current();
    const int size = viewport ? Viewport::scaledFontSize(fontSize_, viewport->height()) : fontSize_;
    if (!font_.create(kFontFile, faceName_, size, 0, 0.0f)) {
        setError("Error loading truetype");
        return;
    }

    if (!lineStarts_)
        lineStarts_.reset(new (std::nothrow) int[kMaxLines]);
    if (!lineX_)
        lineX_.reset(new (std::nothrow) float[kMaxLines]);
    if (!lineStarts_ || !lineX_) {
        setError("Error allocating memory for text");
        return;
    }
    // Split at the line feeds. A NUL byte in the text ends its line early; text past
    // the last line the tables hold is not shown.
    lineCount_ = 1;
    lineStarts_[0] = 0;
    for (int i = 0; i < textLength_; i++) {
        if (text_[i] != '\n')
            continue;
        text_[i] = '\0';
        if (lineCount_ == kMaxLines)
            break;
        lineStarts_[lineCount_++] = i + 1;
    }
    for (int i = 0; i < lineCount_; i++) {
        const float width = viewport ? static_cast<float>(viewport->width()) : 0.0f;
        Vector3 at((width - static_cast<float>(font_.textWidth(line(i)))) * 0.5f, 0.0f, 0.0f);
        if (viewport)
            viewport->toDevicePoint(at);
        lineX_[i] = at.x;
    }
    firstLine_ = 0;
}

void CreditsScroller::start()
{
    colour_ = Colour(1.0f, 1.0f, 1.0f, 0.5f);
    restartPending_ = true;
    Vector3 step(0.0f, static_cast<float>(font_.lineHeight()), 0.0f);
    Vector3 pixel(1.0f, 1.0f, 0.0f);
    if (const Viewport* viewport = Viewport::current()) {
        // A pixel of the classic modes: more on larger pictures, like the letters.
        const float shadow = std::max(1.0f, std::round(viewport->textScale()));
        pixel = Vector3(shadow, shadow, 0.0f);
        viewport->toDeviceSize(step);
        viewport->toDeviceSize(pixel);
    }
    pixel_ = pixel;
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
    const int lineHeight = font_.lineHeight();
    int n = lineCount_ - firstLine_;
    if (viewport && lineHeight > 0)
        n = viewport->height() / lineHeight + 1;
    if (firstLine_ + n > lineCount_)
        n = lineCount_ - firstLine_;
    for (int i = 0; i < n; i++) {
        const Vector3 p(position_.x + lineX_[firstLine_ + i], position_.y + static_cast<float>(i) * lineStep_,
                        position_.z);
        colour_.a = std::sin((p.y + 1.0f) * kmath::kQuarterTurn) * 0.7f;
        // A dark rim a pixel wide all round the letters: white at most 70% opaque,
        // they alone vanish over the moonlit snow.
        static const int kRim[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        const Colour shadow(0.0f, 0.0f, 0.0f, colour_.a);
        for (const auto& d : kRim)
            font_.drawText(p + Vector3(d[0] * pixel_.x, d[1] * pixel_.y, 0.0f), shadow, line(firstLine_ + i));
        font_.drawText(p, colour_, line(firstLine_ + i));
    }

    scroll(static_cast<float>(timer_.elapsed()));
}

void CreditsScroller::scroll(float seconds)
{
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
    for (float framed = 0.0f; framed + step * 0.5f < seconds && firstLine_ < lineCount_; framed += step)
        scroll(step);
    timer_.reset();
}
