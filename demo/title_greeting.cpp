#include "demo/title_greeting.h"

#include "engine/core/time_source.h"
#include "engine/math/colour.h"
#include "engine/platform/viewport.h"

#include <GL/gl.h>

void TitleGreeting::load()
{
    // Without its file the greeting takes the installed face that matches the name
    // best (fontconfig always offers one), so the closing card still reads.
    // In proportion on pictures larger or smaller than the classic modes.
    const Viewport* viewport = Viewport::current();
    const int size = viewport ? Viewport::scaledFontSize(kFontSize, viewport->height()) : kFontSize;
    if (!font_.create(kFontFile, kFaceName, size, 0, 0.0f))
        font_.create(nullptr, kFaceName, size, 0, 0.0f);

    if (viewport) {
        const float width = static_cast<float>(viewport->width());
        Vector3 first((width - static_cast<float>(font_.textWidth(kFirstLine))) * 0.5f, 0.0f, 0.0f);
        Vector3 second((width - static_cast<float>(font_.textWidth(kSecondLine))) * 0.5f, 0.0f, 0.0f);
        viewport->toDevicePoint(first);
        viewport->toDevicePoint(second);
        Vector3 lineBelow(0.0f, static_cast<float>(font_.lineHeight()), 0.0f);
        viewport->toDevicePoint(lineBelow);
        firstLine_ = Vector3(first.x, 0.0f, 0.0f);
        secondLine_ = Vector3(second.x, lineBelow.y - 1.0f, 0.0f);
    }
    finished_ = false;
    fadingIn_ = true;
}

void TitleGreeting::rewind()
{
    fadeInEnd_ = 0.0f;
    elapsed_ = 0.0f;
    finished_ = false;
    restartPending_ = true;
    fadingIn_ = true;
    alpha_ = 0.0f;
}

void TitleGreeting::frame()
{
    if (finished_)
        return;
    restartIfPending();

    glDisable(GL_TEXTURE_2D);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    // The fade needs alpha blending; the halo pass before may have left additive
    // factors behind, which would draw the lines at full strength.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Script letters overlap where they join, and a join blended twice shows brighter
    // while the greeting fades. The text lies in front of everything (depth 0), so with
    // a cleared depth buffer a strict test lets each pixel take the text once. The
    // greeting is the overlay drawn last: nothing after it needs the scene's depths.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    const Colour colour(1.0f, 1.0f, 1.0f, alpha_);
    font_.drawText(firstLine_, colour, kFirstLine);
    font_.drawText(secondLine_, colour, kSecondLine);
    glPopAttrib();

    advance();
    elapsed_ += static_cast<float>(timer_.elapsed());
}

void TitleGreeting::seek(float seconds)
{
    const float step = static_cast<float>(TimeSource::seekStep());
    for (float framed = 0.0f; framed + step * 0.5f < seconds && !finished_; framed += step) {
        restartIfPending();
        advance();
        elapsed_ += step;
    }
    timer_.reset();
}

void TitleGreeting::restartIfPending()
{
    if (restartPending_) {
        timer_.reset();
        restartPending_ = false;
        elapsed_ = 0.0f;
    }
}

void TitleGreeting::advance()
{
    if (fadingIn_) {
        if (alpha_ < 1.0f) {
            fadeInEnd_ = elapsed_;
            alpha_ = elapsed_ * kFadeRate;
        } else {
            alpha_ = 1.0f;
            if (elapsed_ - fadeInEnd_ >= kHoldTime) {
                fadingIn_ = false;
                restartPending_ = true;     // the fade-out starts its own clock
            }
        }
    } else if (alpha_ > 0.0f) {
        alpha_ = 1.0f - elapsed_ * kFadeRate;
    } else {
        alpha_ = 0.0f;
        finished_ = true;
    }
}
