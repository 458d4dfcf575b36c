#include "engine/platform/native_window.h"

#include "engine/platform/windows_1252.h"
#include "engine/platform/virtual_keys.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<NativeWindow*> gWindows;      // open windows, for event delivery

// [SECTION] SDL events as window messages

bool initVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Cannot start video: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

uint32_t virtualKey(const SDL_Keysym& key)
{
    const SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<uint32_t>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<uint32_t>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return VK_F1 + static_cast<uint32_t>(k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + static_cast<uint32_t>(k - SDLK_KP_1);
    switch (k) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: case SDLK_PLUS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

// lParam of a key message: repeat count, scan code, previous state, transition.
uint32_t keyFlags(const SDL_KeyboardEvent& e, bool up)
{
    uint32_t flags = 1u | ((static_cast<uint32_t>(e.keysym.scancode) & 0xFF) << 16);
    if (e.repeat || up)
        flags |= kKeyWasDown;
    if (up)
        flags |= kKeyReleased;
    return flags;
}

uint32_t mouseKeys()
{
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    const SDL_Keymod mods = SDL_GetModState();
    uint32_t keys = 0;
    if (buttons & SDL_BUTTON_LMASK) keys |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) keys |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) keys |= MK_MBUTTON;
    if (mods & KMOD_SHIFT) keys |= MK_SHIFT;
    if (mods & KMOD_CTRL) keys |= MK_CONTROL;
    return keys;
}

uint32_t buttonMessage(uint8_t button, bool down)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
    }
}

uint32_t pointLParam(int x, int y)
{
    return makeLParam(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

}  // namespace

// [SECTION] The window and its GL context

NativeWindow::~NativeWindow()
{
    close();
}

bool NativeWindow::open(const char* title, int width, int height, int colourBits, int depthBits, int stencilBits,
                        int samples)
{
    close();
    if (!initVideo())
        return false;
    const int channel = colourBits >= 24 ? 8 : (colourBits >= 15 ? 5 : 4);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // A driver without multisampled windows of that many samples fails the window or
    // its context: half as many are asked for, down to none.
    for (int asked = samples > 1 ? samples : 0;; asked /= 2) {
        if (asked == 1)
            asked = 0;
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, asked ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, asked);
        if (createWindowAndContext(title, width, height, asked == 0))
            break;
        if (asked == 0)
            return false;
    }
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    GLint buffers = 0, given = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
    glGetIntegerv(GL_SAMPLES, &given);
    samples_ = buffers > 0 && given > 1 ? given : 0;
    if (!fitsContext(width, height)) {
        close();
        return false;
    }
    if (!icon_.empty())
        setIcon(icon_.data(), iconWidth_, iconHeight_);
    gWindows.push_back(this);
    return true;
}

bool NativeWindow::createWindowAndContext(const char* title, int width, int height, bool lastTry)
{
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        if (lastTry)
            std::fprintf(stderr, "Cannot create the window: %s\n", SDL_GetError());
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        if (lastTry)
            std::fprintf(stderr, "Cannot create the OpenGL context: %s\n", SDL_GetError());
        close();
        return false;
    }
    if (SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) != 0) {
        close();
        return false;
    }
    return true;
}

// A context that cannot draw the whole picture is refused rather than cropped: the
// driver's largest viewport, and without a display the surface it really made.
bool NativeWindow::fitsContext(int width, int height) const
{
    GLint largest[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
    if ((largest[0] > 0 && (width > largest[0] || height > largest[1])) ||
        (isHeadless() && (drawableWidth != width || drawableHeight != height))) {
        std::fprintf(stderr, "Cannot draw %dx%d pixels: the OpenGL context gives %dx%d (at most %dx%d)\n", width, height,
                     drawableWidth, drawableHeight, largest[0], largest[1]);
        return false;
    }
    return true;
}

void NativeWindow::makeCurrent()
{
    if (window_ && context_)
        SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

bool NativeWindow::isHeadless()
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

void NativeWindow::close()
{
    for (auto it = gWindows.begin(); it != gWindows.end(); ++it) {
        if (*it == this) {
            gWindows.erase(it);
            break;
        }
    }
    if (fullscreen_)
        leaveFullscreen();
    if (context_) {
        if (SDL_GL_GetCurrentContext() == context_)
            SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    }
    samples_ = 0;
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    posted_.clear();
}

bool NativeWindow::show(bool fullscreen, int modeWidth, int modeHeight)
{
    if (!window_)
        return false;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    if (!fullscreen)
        return true;

    SDL_DisplayMode want = {};
    want.w = modeWidth;
    want.h = modeHeight;
    SDL_DisplayMode mode;
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    const bool found = SDL_GetClosestDisplayMode(display, &want, &mode) != nullptr;
    // Without a window manager nobody carries out a full-screen request: the window
    // would stay as it was while SDL reports the display's size. So it is first placed
    // over the display, at the size full screen will have, by plain window requests.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) == 0) {
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
    }
    const bool exact = found && SDL_SetWindowDisplayMode(window_, &mode) == 0 &&
                       SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
    if (!exact && SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "Cannot switch to full screen: %s\n", SDL_GetError());
        return false;
    }
    fullscreen_ = true;
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void NativeWindow::leaveFullscreen()
{
    if (window_ && fullscreen_)
        SDL_SetWindowFullscreen(window_, 0);
    fullscreen_ = false;
    SDL_ShowCursor(SDL_ENABLE);
}

bool NativeWindow::isFullscreenActive() const
{
    return fullscreen_;
}

void NativeWindow::drawableSize(int& width, int& height) const
{
    width = height = 0;
    if (window_)
        SDL_GL_GetDrawableSize(window_, &width, &height);
}

void NativeWindow::setIcon(const uint8_t* rgba, int width, int height)
{
    if (!rgba || width <= 0 || height <= 0)
        return;
    if (rgba != icon_.data()) {
        icon_.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
        iconWidth_ = width;
        iconHeight_ = height;
    }
    if (!window_)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon_.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface) {
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }
}

void NativeWindow::swap()
{
    if (window_ && context_)
        SDL_GL_SwapWindow(window_);
}

// [SECTION] Messages

void NativeWindow::post(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    posted_.push_back(message);
    posted_.push_back(wParam);
    posted_.push_back(lParam);
}

void NativeWindow::deliver(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (handler_)
        handler_(message, wParam, lParam);
}

NativeWindow* NativeWindow::fromId(uint32_t id)
{
    SDL_Window* window = SDL_GetWindowFromID(id);
    for (NativeWindow* w : gWindows) {
        if (w->window_ == window)
            return w;
    }
    return gWindows.empty() ? nullptr : gWindows.front();
}

void NativeWindow::pumpMessages()
{
    auto drainPosted = [] {
        bool any = false;
        // A handler may post further messages (or close windows) while we deliver.
        for (size_t i = 0; i < gWindows.size(); i++) {
            NativeWindow* w = gWindows[i];
            while (w->posted_.size() >= 3) {
                const uint32_t m = w->posted_[0], wp = w->posted_[1], lp = w->posted_[2];
                w->posted_.erase(w->posted_.begin(), w->posted_.begin() + 3);
                w->deliver(m, wp, lp);
                any = true;
                if (i >= gWindows.size() || gWindows[i] != w)
                    break;
            }
        }
        return any;
    };

    drainPosted();
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            for (NativeWindow* w : gWindows)
                w->post(WM_CLOSE);
            break;
        case SDL_WINDOWEVENT:
            if (NativeWindow* w = fromId(e.window.windowID)) {
                int width, height;
                switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    w->deliver(WM_CLOSE, 0, 0);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    w->drawableSize(width, height);
                    w->deliver(WM_SIZE, 0, makeLParam(static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    w->drawableSize(width, height);
                    w->deliver(WM_SIZE, 0, makeLParam(static_cast<uint32_t>(width), 0));
                    break;
                default:
                    break;
                }
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (NativeWindow* w = fromId(e.key.windowID)) {
                const bool up = e.type == SDL_KEYUP;
                const uint32_t vk = virtualKey(e.key.keysym);
                if (vk == 0)
                    break;
                w->deliver(up ? WM_KEYUP : WM_KEYDOWN, vk, keyFlags(e.key, up));
                // Control characters come as characters too, as on Windows.
                if (!up && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE))
                    w->deliver(WM_CHAR, vk == VK_RETURN ? 13u : vk, keyFlags(e.key, false));
            }
            break;
        case SDL_TEXTINPUT:
            if (NativeWindow* w = fromId(e.text.windowID)) {
                for (char c : utf8ToWindows1252(e.text.text))
                    w->deliver(WM_CHAR, static_cast<uint8_t>(c), 1);
            }
            break;
        case SDL_MOUSEMOTION:
            if (NativeWindow* w = fromId(e.motion.windowID))
                w->deliver(WM_MOUSEMOVE, mouseKeys(), pointLParam(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (NativeWindow* w = fromId(e.button.windowID)) {
                const uint32_t m = buttonMessage(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
                if (m)
                    w->deliver(m, mouseKeys(), pointLParam(e.button.x, e.button.y));
            }
            break;
        default:
            break;
        }
        drainPosted();
    }
    drainPosted();
}

// [SECTION] The program on the desktop

void NativeWindow::setApplicationName(const char* name)
{
    if (!name || !*name)
        return;
    SDL_SetHint(SDL_HINT_APP_NAME, name);
    // SDL takes the X11 window class and the Wayland application id from these; a
    // value the user set wins.
    setenv("SDL_VIDEO_X11_WMCLASS", name, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", name, 0);
}

void NativeWindow::preferHeadless()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_NORMAL);   // the environment wins
}

bool NativeWindow::hasDisplay()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked)
        return true;
    if (!initVideo())
        return true;                            // open() says why no window can be had
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool NativeWindow::canReachDisplay(std::string& why)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    why = SDL_GetError();
    return false;
}

bool NativeWindow::canGive(int width, int height, bool fullscreen, std::string& why)
{
    if (!initVideo())
        return true;                            // open() says why
    if (isHeadless())
        return true;
    char text[256];
    if (fullscreen) {
        SDL_DisplayMode want = {};
        want.w = width;
        want.h = height;
        SDL_DisplayMode mode;
        if (SDL_GetNumDisplayModes(0) > 0 && !SDL_GetClosestDisplayMode(0, &want, &mode)) {
            SDL_DisplayMode largest = {};
            SDL_GetDisplayMode(0, 0, &largest);
            std::snprintf(text, sizeof text, "the display's largest mode is %dx%d", largest.w, largest.h);
            why = text;
            return false;
        }
        return true;
    }
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && (width > usable.w || height > usable.h)) {
        std::snprintf(text, sizeof text, "a window of %dx%d does not fit the display's %dx%d", width, height, usable.w,
                      usable.h);
        why = text;
        return false;
    }
    return true;
}

// [SECTION] Dialogs

void NativeWindow::showMessage(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) != 0) {
        // No display to show it on: the text went to stderr, go on as if dismissed.
    }
}

int NativeWindow::chooseResolution(const char* caption)
{
    // Escape answers "Quit", as the window's close button does: the program ends.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "640x480"},
        {0, 1, "800x600"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, "Quit"},
    };
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = caption;
    box.message = "Choose the screen resolution, then the demo starts in full screen.";
    box.numbuttons = static_cast<int>(sizeof buttons / sizeof buttons[0]);
    box.buttons = buttons;
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        std::fprintf(stderr, "No setup dialog can be shown (%s): starting at 640x480.\n", SDL_GetError());
        return 0;
    }
    return chosen < 0 ? -1 : chosen;
}
