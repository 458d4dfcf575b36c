#include "engine/platform/gl_check.h"

#include <cstdio>

namespace {

// GL has at most a handful of distinct flags; a context that keeps answering (lost,
// or none current on some drivers) is not drained for ever.
constexpr int kMaxDrained = 32;

GlErrorReport currentReport = nullptr;

}  // namespace

const char* glErrorName(GLenum error)
{
    switch (error) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "unknown";
    }
}

GlErrorReport setGlErrorReport(GlErrorReport report)
{
    const GlErrorReport previous = currentReport;
    currentReport = report;
    return previous;
}

GLenum glCheck(const char* call, const char* file, int line)
{
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < kMaxDrained; i++) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        if (first == GL_NO_ERROR)
            first = error;
#ifndef NDEBUG
        char message[512];
        std::snprintf(message, sizeof message, "GL error %s (0x%04X) after %s at %s:%d", glErrorName(error), error,
                      call ? call : "?", file ? file : "?", line);
        if (currentReport)
            currentReport(message);
        else
            std::fprintf(stderr, "%s\n", message);
#else
        (void)call;
        (void)file;
        (void)line;
#endif
    }
    return first;
}
