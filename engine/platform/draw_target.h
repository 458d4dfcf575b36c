// DrawTarget: a picture of our own that frames are drawn into instead of the
// window's buffers: a framebuffer object with a colour and a depth renderbuffer,
// multisampled when asked.
//
// Its colour has no alpha and its depth as many bits as the window's, so that what
// is drawn into it (blends reading the destination's alpha, depth tests between close
// faces) comes out as the window would show it. The renderbuffers belong to the
// context that made the target and to those sharing its objects.
//
//     DrawTarget target;
//     if (!target.create(width, height, 4, error)) ...;   // needs frameGl().framebuffers
//     target.bind();                                      // draw
//     RgbaImage picture = target.read();                  // resolved, finished, top row first
#pragma once

#include "engine/platform/png_image.h"

#include <GL/gl.h>

#include <string>

class DrawTarget {
public:
    DrawTarget() = default;
    ~DrawTarget() = default;            // destroy() while the context is current
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;

    // samples 0 or 1: one sample a pixel; more: at most frameGl().maxSamples.
    bool create(int width, int height, int samples, std::string& error);
    void destroy();
    void bind() const;                  // the current context draws into it from now on
    // The picture, finished now; multisampled, resolved into a second picture first.
    // The target stays bound for drawing.
    RgbaImage read();

    bool isCreated() const { return framebuffer_ != 0; }
    GLuint colour() const { return colour_; }   // the renderbuffer, for a sharing context
    int samples() const { return samples_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_ = 0, height_ = 0, samples_ = 0;
    GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0;
    GLuint resolvedFramebuffer_ = 0, resolvedColour_ = 0;   // made by the first read() when multisampled
};

// A framebuffer of the current context on the given renderbuffers (depth may be 0);
// 0 when the driver cannot draw into that combination.
GLuint makeFramebuffer(GLuint colour, GLuint depth);
// A renderbuffer of the given format (GL_RGB8, GL_DEPTH_COMPONENT16, ...) and samples.
GLuint makeRenderbuffer(int samples, GLenum format, int width, int height);
void deleteFramebuffer(GLuint& framebuffer);
void deleteRenderbuffer(GLuint& renderbuffer);
