/*
 * Converts between show time and pixel columns and draws the bar, status line and messages from
 * the state passed in. timeAt() and columnOf() use the same width, so a click lands on the time
 * drawn under it. draw() sets up the overlay state once and calls the three drawing steps, which
 * place everything in window pixels and convert to device points at the last moment. Drawing
 * changes no member; setNotice() and the setters do.
 */
#include "demo/timeline_overlay.h"

#include "engine/math/colour.h"
#include "engine/math/vector3.h"
#include "engine/platform/font.h"
#include "engine/platform/overlay_scope.h"
#include "engine/platform/viewport.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A rectangle in window pixels (x right, y down), inside glBegin(GL_QUADS).
void pixelQuad(const Viewport& viewport, float x0, float y0, float x1, float y1)
{
    // Converting two opposite corners is enough, since the other two combine their coordinates.
    Vector3 a(x0, y0, 0.0f), b(x1, y1, 0.0f);
    viewport.toDevicePoint(a);
    viewport.toDevicePoint(b);
    glVertex2f(a.x, a.y);
    glVertex2f(b.x, a.y);
    glVertex2f(b.x, b.y);
    glVertex2f(a.x, b.y);
}

// Text at a pixel position (baseline start) with a dark rim a pixel wide, so that it
// reads over snow and sky alike.
void outlinedText(Viewport& viewport, float x, float y, const Colour& colour, const char* text)
{
    const Font& font = viewport.font();
    static const int kRim[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    const Colour rim(0.0f, 0.0f, 0.0f, colour.a * 0.8f);
    // The four dark copies, shifted diagonally, go first so that the coloured text lands on top.
    // The rim's alpha follows the text's.
    for (const auto& d : kRim) {
        Vector3 at(x + static_cast<float>(d[0]), y + static_cast<float>(d[1]), 0.0f);
        viewport.toDevicePoint(at);
        font.drawText(at, rim, text);
    }
    Vector3 at(x, y, 0.0f);
    viewport.toDevicePoint(at);
    font.drawText(at, colour, text);
}

}  // namespace

void TimelineOverlay::setNotice(const std::string& text, double now)
{
    notice_ = text;
    // Must come from the same clock as the time given to draw(). Set at 10, the notice shows until
    // just before 14; a newer one replaces it.
    noticeUntil_ = now + kNoticeSeconds;
}

int TimelineOverlay::barHeight(const Viewport& viewport) const
{
    return std::max(2, static_cast<int>(std::lround(kBarHeight * viewport.textScale())));
}

bool TimelineOverlay::hits(const Viewport& viewport, int x, int y) const
{
    // Deliberately taller than the bar, 18 pixels against 6 at scale 1. In a window 600 high, rows
    // 582 to 599 count.
    const int reach = static_cast<int>(std::lround(kHitHeight * viewport.textScale()));
    return x >= 0 && x < viewport.width() && y >= viewport.height() - reach && y < viewport.height();
}

float TimelineOverlay::timeAt(const Viewport& viewport, int x) const
{
    // Dividing by the last column's index lets that column reach the full length. The lower bound
    // of 1 avoids dividing by zero in a window one pixel wide.
    const float width = static_cast<float>(std::max(1, viewport.width() - 1));
    return std::clamp(static_cast<float>(x) / width, 0.0f, 1.0f) * length_;
}

int TimelineOverlay::columnOf(const Viewport& viewport, float time) const
{
    const float width = static_cast<float>(std::max(1, viewport.width() - 1));
    // The inverse of timeAt(): with length 100 and width 801, 50 seconds is column 400 and back.
    // setLength() keeps length_ above zero, so the division holds.
    return static_cast<int>(std::lround(std::clamp(time / length_, 0.0f, 1.0f) * width));
}

void TimelineOverlay::draw(Viewport& viewport, const State& state, const std::string* problems, int count, bool full,
                           double now) const
{
    // Over the picture whatever the explorer switched on (fog, wireframe).
    OverlayScope flat(OverlayScope::kPanel | OverlayScope::kNoFog | OverlayScope::kFilled);
    if (full) {
        drawBar(viewport, state.time);
        drawStatus(viewport, state);
    }
    // Problems are passed on even when full is false; the notice needs both full and an unexpired
    // time.
    drawLines(viewport, problems, count, full && now < noticeUntil_);
}

void TimelineOverlay::drawBar(const Viewport& viewport, float time) const
{
    const float w = static_cast<float>(viewport.width()), h = static_cast<float>(viewport.height());
    const float scale = viewport.textScale();
    const float bar = static_cast<float>(barHeight(viewport));
    const float here = static_cast<float>(columnOf(viewport, time));
    // Later quads cover earlier ones, so the order is background, played part, marks and finally
    // the position line. Colours may change between glBegin and glEnd.
    glBegin(GL_QUADS);
    glColor4f(0.0f, 0.0f, 0.0f, 0.55f);
    pixelQuad(viewport, 0.0f, h - bar, w, h);
    glColor4f(0.75f, 0.78f, 0.85f, 0.6f);
    pixelQuad(viewport, 0.0f, h - bar + 1.0f, here, h - 1.0f);
    for (const Mark& mark : marks_) {
        const float x = static_cast<float>(columnOf(viewport, mark.time));
        const float height = std::round((mark.cut ? kCutMarkHeight : kEffectMarkHeight) * scale);
        if (mark.cut)
            glColor4f(1.0f, 0.85f, 0.2f, 0.95f);
        else
            glColor4f(0.35f, 0.75f, 1.0f, 0.95f);
        // Two pixels wide at scale 1.
        pixelQuad(viewport, x, h - height, x + std::max(1.0f, std::round(scale)) + 1.0f, h);
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Three pixels wide around the current column and two taller than a cut mark, so it stands out
    // even on top of one.
    pixelQuad(viewport, here - 1.0f, h - std::round(kCutMarkHeight * scale) - 2.0f, here + 2.0f, h);
    glEnd();
}

void TimelineOverlay::drawStatus(Viewport& viewport, const State& state) const
{
    char speed[24];
    // The end takes precedence over a pause, and the speed is told only while playing.
    if (state.atEnd)
        std::snprintf(speed, sizeof speed, "end");
    else if (state.paused)
        std::snprintf(speed, sizeof speed, "paused");
    else
        std::snprintf(speed, sizeof speed, "playing %gx", static_cast<double>(state.speed));
    char line[256];
    // A null or empty camera name becomes "no camera"; a long one is cut off at the buffer's end.
    std::snprintf(line, sizeof line, "%.2f / %.2f s    %s    %s", static_cast<double>(state.time),
                  static_cast<double>(length_), state.camera && *state.camera ? state.camera : "no camera", speed);
    const float h = static_cast<float>(viewport.height());
    // Clears the tallest marks: at scale 1 the baseline is 20 pixels above the bottom edge.
    const float above = std::round(kCutMarkHeight * viewport.textScale()) + 6.0f;
    outlinedText(viewport, 8.0f, h - above, Colour(1.0f, 1.0f, 1.0f, 1.0f), line);
}

void TimelineOverlay::drawLines(Viewport& viewport, const std::string* problems, int count, bool notice) const
{
    const float step = static_cast<float>(viewport.font().lineHeight());
    // y is a baseline, so the first text starts one line down to be fully in view. Empty entries
    // take no space, and the notice follows the last problem drawn.
    float y = step;
    for (int i = 0; i < count; i++) {
        if (problems[i].empty())
            continue;
        outlinedText(viewport, 8.0f, y, Colour(1.0f, 0.35f, 0.3f, 1.0f), problems[i].c_str());
        y += step;
    }
    if (notice && !notice_.empty())
        outlinedText(viewport, 8.0f, y, Colour(0.45f, 1.0f, 0.45f, 1.0f), notice_.c_str());
}
