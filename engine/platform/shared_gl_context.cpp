#include "engine/platform/shared_gl_context.h"

#include "engine/platform/native_window.h"

#include <SDL.h>

SharedGlContext::~SharedGlContext()
{
    destroy();
}

bool SharedGlContext::create(NativeWindow& window, std::string& error)
{
    destroy();
    if (!window.hasContext()) {
        error = "no OpenGL context to share with";
        return false;
    }
    // The small surface needs no samples, whatever the window asked for.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    surface_ = SDL_CreateWindow("frames", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!surface_) {
        error = std::string("no second surface: ") + SDL_GetError();
        return false;
    }
    window.makeCurrent();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    context_ = SDL_GL_CreateContext(surface_);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!context_) {
        error = std::string("no second OpenGL context: ") + SDL_GetError();
        destroy();
    }
    // Creating a context makes it current: the window's is the main thread's again.
    window.makeCurrent();
    return context_ != nullptr;
}

void SharedGlContext::destroy()
{
    if (context_) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    }
    if (surface_) {
        SDL_DestroyWindow(surface_);
        surface_ = nullptr;
    }
}

bool SharedGlContext::makeCurrent()
{
    return context_ && SDL_GL_MakeCurrent(surface_, static_cast<SDL_GLContext>(context_)) == 0;
}

void SharedGlContext::release()
{
    if (!context_)
        return;
    SDL_GL_MakeCurrent(surface_, nullptr);
    // SDL keeps the thread's current context in storage of its own for the thread,
    // which only threads SDL made free by themselves.
    SDL_TLSCleanup();
}
