// GL error checks that name the call that failed.
//
// GL_CALL(call) runs call; in debug builds it then drains GL's error flags and
// reports each one with the call's text and its file:line (to stderr, or to the
// report set with setGlErrorReport). In release builds it is the bare call. Use it
// where a failure would otherwise pass unseen: texture uploads, display-list
// recording, read-backs. Never inside glBegin/glEnd, where asking for the error is
// itself an error.
//
// GL_CHECKED(call) is for code whose result depends on the call succeeding: in every
// build it runs call and yields true when no error flag was set (reporting as above
// in debug builds). Errors raised before the call are counted as the call's: drain
// them first (glCheck) where that matters.
#pragma once

#include <GL/gl.h>

// Drains every set error flag; returns the first one (GL_NO_ERROR when none was set).
// In debug builds each is reported as "GL error NAME after CALL at FILE:LINE".
GLenum glCheck(const char* call, const char* file, int line);

// Where debug builds send the reports; null restores stderr. Returns the previous one.
using GlErrorReport = void (*)(const char* message);
GlErrorReport setGlErrorReport(GlErrorReport report);

// The name of a GL error code ("GL_INVALID_ENUM"...), or "unknown".
const char* glErrorName(GLenum error);

#ifdef NDEBUG
#define GL_CALL(call) call
#else
#define GL_CALL(call)                                \
    do {                                             \
        call;                                        \
        glCheck(#call, __FILE__, __LINE__);          \
    } while (0)
#endif

#define GL_CHECKED(call) ((call), glCheck(#call, __FILE__, __LINE__) == GL_NO_ERROR)
