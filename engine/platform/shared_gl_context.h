// SharedGlContext: a second OpenGL context that shares its objects (textures,
// renderbuffers, fences) with a window's, for a thread of its own.
//
// Made on the main thread while the window's context is current (which it stays);
// the thread that uses it calls makeCurrent() once and release() before it ends.
// Work queued in another context never makes this one wait: llvmpipe, asked in the
// drawing context to read a picture it drew, first finishes everything queued after
// it, while here only this context's own work is waited for.
#pragma once

#include <string>

struct SDL_Window;
class NativeWindow;

class SharedGlContext {
public:
    SharedGlContext() = default;
    ~SharedGlContext();                 // destroy(): from the main thread, once released
    SharedGlContext(const SharedGlContext&) = delete;
    SharedGlContext& operator=(const SharedGlContext&) = delete;

    bool create(NativeWindow& window, std::string& error);
    void destroy();
    bool makeCurrent();                 // on the thread that will use it
    void release();                     // on that thread, when done with the context
    bool isCreated() const { return context_ != nullptr; }

private:
    SDL_Window* surface_ = nullptr;     // a small hidden window: a surface to be current on
    void* context_ = nullptr;           // SDL_GLContext
};
