#include "engine/platform/draw_target.h"

#include "engine/platform/frame_gl.h"

#include <algorithm>

namespace {

GLenum windowDepthFormat()
{
    GLint bits = 16;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    return bits > 24 ? GL_DEPTH_COMPONENT32 : bits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
}

}  // namespace

GLuint makeRenderbuffer(int samples, GLenum format, int width, int height)
{
    const FrameGl& gl = frameGl();
    GLuint renderbuffer = 0;
    gl.genRenderbuffers(1, &renderbuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

GLuint makeFramebuffer(GLuint colour, GLuint depth)
{
    const FrameGl& gl = frameGl();
    GLuint framebuffer = 0;
    gl.genFramebuffers(1, &framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (depth)
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const bool complete = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete)
        deleteFramebuffer(framebuffer);
    return framebuffer;
}

void deleteFramebuffer(GLuint& framebuffer)
{
    if (framebuffer)
        frameGl().deleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
}

void deleteRenderbuffer(GLuint& renderbuffer)
{
    if (renderbuffer)
        frameGl().deleteRenderbuffers(1, &renderbuffer);
    renderbuffer = 0;
}

bool DrawTarget::create(int width, int height, int samples, std::string& error)
{
    destroy();
    const FrameGl& gl = frameGl();
    if (!gl.framebuffers) {
        error = "the OpenGL driver has no framebuffer objects";
        return false;
    }
    width_ = width;
    height_ = height;
    samples_ = samples > 1 ? std::min(samples, gl.maxSamples) : 0;
    if (samples_ == 1)
        samples_ = 0;
    // No alpha, as the window has none: a blend that reads the destination's alpha
    // reads 1 in both.
    colour_ = makeRenderbuffer(samples_, GL_RGB8, width, height);
    if (samples_) {
        // The driver may round the count up to one it has.
        GLint given = samples_;
        gl.bindRenderbuffer(GL_RENDERBUFFER, colour_);
        gl.getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &given);
        gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
        samples_ = given > 1 ? given : 0;
    }
    depth_ = makeRenderbuffer(samples_, windowDepthFormat(), width, height);
    framebuffer_ = makeFramebuffer(colour_, depth_);
    if (!framebuffer_) {
        error = "cannot draw into a " + std::to_string(width) + "x" + std::to_string(height) + " picture" +
                (samples_ ? " of " + std::to_string(samples_) + " samples a pixel" : std::string());
        destroy();
        return false;
    }
    return true;
}

void DrawTarget::destroy()
{
    if (!frameGl().framebuffers)
        return;
    if (framebuffer_ || resolvedFramebuffer_)
        frameGl().bindFramebuffer(GL_FRAMEBUFFER, 0);
    deleteFramebuffer(framebuffer_);
    deleteFramebuffer(resolvedFramebuffer_);
    deleteRenderbuffer(colour_);
    deleteRenderbuffer(depth_);
    deleteRenderbuffer(resolvedColour_);
}

void DrawTarget::bind() const
{
    if (framebuffer_)
        frameGl().bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

RgbaImage DrawTarget::read()
{
    if (!framebuffer_)
        return RgbaImage();
    const FrameGl& gl = frameGl();
    GLuint source = framebuffer_;
    if (samples_) {
        if (!resolvedFramebuffer_) {
            resolvedColour_ = makeRenderbuffer(0, GL_RGB8, width_, height_);
            resolvedFramebuffer_ = makeFramebuffer(resolvedColour_, 0);
        }
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedFramebuffer_);
        gl.blitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = resolvedFramebuffer_;
    }
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, source);
    RgbaImage image = readFramebuffer(width_, height_);
    bind();
    return image;
}
