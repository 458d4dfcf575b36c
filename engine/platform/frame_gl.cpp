#include "engine/platform/frame_gl.h"

#include "engine/platform/gl_extensions.h"

#include <SDL.h>

namespace {

FrameGl gFrameGl;
bool gLoaded = false;

template <typename Function>
bool fetch(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
    return function != nullptr;
}

// GL 3.0 or the extension: the entry point table of a driver may list a function its
// contexts do not support, so the version or the extension string decides.
bool offered(const char* extension, int major, int minor)
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int haveMajor = 0, haveMinor = 0;
    if (version && SDL_sscanf(version, "%d.%d", &haveMajor, &haveMinor) == 2 &&
        (haveMajor > major || (haveMajor == major && haveMinor >= minor)))
        return true;
    return extensionPresent(glExtensions(), extension);
}

}  // namespace

const FrameGl& loadFrameGl()
{
    if (gLoaded || !glGetString(GL_VERSION))
        return gFrameGl;
    gLoaded = true;
    FrameGl& gl = gFrameGl;
    if (offered("GL_ARB_framebuffer_object", 3, 0)) {
        gl.framebuffers = fetch(gl.genFramebuffers, "glGenFramebuffers") &&
                          fetch(gl.deleteFramebuffers, "glDeleteFramebuffers") &&
                          fetch(gl.bindFramebuffer, "glBindFramebuffer") &&
                          fetch(gl.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
                          fetch(gl.checkFramebufferStatus, "glCheckFramebufferStatus") &&
                          fetch(gl.genRenderbuffers, "glGenRenderbuffers") &&
                          fetch(gl.deleteRenderbuffers, "glDeleteRenderbuffers") &&
                          fetch(gl.bindRenderbuffer, "glBindRenderbuffer") &&
                          fetch(gl.renderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
                          fetch(gl.getRenderbufferParameteriv, "glGetRenderbufferParameteriv") &&
                          fetch(gl.blitFramebuffer, "glBlitFramebuffer");
        if (gl.framebuffers)
            glGetIntegerv(GL_MAX_SAMPLES, &gl.maxSamples);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    if (offered("GL_ARB_sync", 3, 2))
        gl.fences = fetch(gl.fenceSync, "glFenceSync") && fetch(gl.clientWaitSync, "glClientWaitSync") &&
                    fetch(gl.deleteSync, "glDeleteSync");
    return gl;
}

const FrameGl& frameGl()
{
    return gFrameGl;
}
