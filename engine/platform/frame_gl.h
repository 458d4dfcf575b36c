// The OpenGL entry points beyond 1.1 that presenting and reading frames back use:
// framebuffer objects (GL_ARB_framebuffer_object, core in 3.0) to draw into pictures
// of our own, with multisampling and its resolve, and fences (GL_ARB_sync, core in
// 3.2) to know when the renderer has finished a frame without waiting for the ones
// after it.
//
// loadFrameGl() fetches them once a context is current; frameGl() then says which
// of the two families the driver gives. Code that uses them checks first, and falls
// back (a plain glFinish, the window's own buffers) where they are missing.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

struct FrameGl {
    bool framebuffers = false;          // every FBO entry point below was found
    bool fences = false;                // the three sync entry points were found
    int maxSamples = 0;                 // GL_MAX_SAMPLES; 0 without multisampled FBOs

    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVPROC getRenderbufferParameteriv = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

    PFNGLFENCESYNCPROC fenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLDELETESYNCPROC deleteSync = nullptr;
};

// Fetches the entry points from the current context (the first call that finds one;
// later calls return what it found). Entry points belong to the driver, not to one
// context, so every context of the process may use them.
const FrameGl& loadFrameGl();
// What loadFrameGl() found; all false before it has run with a context.
const FrameGl& frameGl();
