/*
 * Covers the picture with black triangles whose opacity follows the time since the fade began.
 * frame() draws with the current opacity and then advances it, while seek() runs the same
 * advance() in fixed steps without drawing.
 */
#include "demo/fade_overlay.h"

#include "engine/core/time_source.h"
#include "engine/platform/overlay_scope.h"

#include <GL/gl.h>

void FadeOverlay::setFadeIn()
{
    alpha_ = 1.0f;
    fadingIn_ = true;
}

void FadeOverlay::setFadeOut()
{
    alpha_ = 0.0f;
    fadingIn_ = false;
}

bool FadeOverlay::isFinished() const
{
    // Exact comparison works because advance() clamps the opacity to exactly 0 or 1.
    return fadingIn_ ? alpha_ == 0.0f : alpha_ == 1.0f;
}

void FadeOverlay::start()
{
    elapsed_ = 0.0f;
    timer_.reset();
    restartPending_ = true;
}

void FadeOverlay::seek(float seconds)
{
    if (restartPending_) {
        elapsed_ = 0.0f;
        restartPending_ = false;
    }
    const float step = static_cast<float>(TimeSource::seekStep());
    // Half a step of slack absorbs rounding in the sum: with a step of 0.5, 2 seconds give four
    // advances, not five.
    for (float framed = 0.0f; framed + step * 0.5f < seconds; framed += step)
        advance(step);
    timer_.reset();
}

void FadeOverlay::frame()
{
    if (restartPending_) {
        timer_.reset();
        elapsed_ = 0.0f;
        restartPending_ = false;
    }

    {
        const OverlayScope overlay(OverlayScope::kPanel);
        glColor4f(0.0f, 0.0f, 0.0f, alpha_);
        glBegin(GL_TRIANGLES);
        glVertex2f(-1.0f, 1.0f);
        glVertex2f(-1.0f, -1.0f);
        glVertex2f(1.0f, -1.0f);
        glVertex2f(1.0f, -1.0f);
        glVertex2f(1.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
    }

    advance(static_cast<float>(timer_.elapsed()));
}

void FadeOverlay::advance(float seconds)
{
    elapsed_ += seconds;
    // At the default rate 2 seconds give 0.4, so alpha is 0.6 fading in and 0.4 fading out; either
    // fade ends after 5 seconds.
    const float v = elapsed_ * rate_;
    alpha_ = fadingIn_ ? 1.0f - v : v;
    if (alpha_ > 1.0f)
        alpha_ = 1.0f;
    if (alpha_ < 0.0f)
        alpha_ = 0.0f;
}
