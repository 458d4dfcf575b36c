// NativeWindow: the window backend of the Viewport, on SDL2.
//
// One top-level window with an OpenGL context. Native events are translated into
// Win32-style messages (virtual_keys.h: WM_KEYDOWN with virtual-key codes, WM_CHAR
// with Windows-1252 codes, WM_SIZE, WM_CLOSE, mouse messages) and handed to the
// window's handler by pumpMessages(), which the main loop calls once per pass.
// Also the process's message boxes and the setup dialog.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

class NativeWindow {
public:
    using Handler = std::function<void(uint32_t message, uint32_t wParam, uint32_t lParam)>;

    NativeWindow() = default;
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Opens a hidden window of the given client size and makes its GL context
    // current. colourBits 32 asks for 8 bits per channel. samples > 1 asks for a
    // multisampled window; where the driver offers fewer, fewer are taken (down to
    // none), and samples() says how many the window has.
    bool open(const char* title, int width, int height, int colourBits, int depthBits, int stencilBits,
              int samples = 0);
    void close();
    bool isOpen() const { return window_ != nullptr; }
    bool hasContext() const { return context_ != nullptr; }
    void makeCurrent();                 // the window's context, on the calling thread
    int samples() const { return samples_; }
    // Whether the offscreen or dummy driver made the window: nobody sees it.
    static bool isHeadless();

    // Shows and raises the window; in full screen also switches the display mode
    // (falls back to desktop full screen when the exact mode cannot be set).
    bool show(bool fullscreen, int modeWidth, int modeHeight);
    // Leaves full screen: restores the desktop mode and the cursor.
    void leaveFullscreen();
    bool isFullscreenActive() const;

    void drawableSize(int& width, int& height) const;
    // The window's icon: RGBA pixels, top row first; kept for windows opened later.
    void setIcon(const uint8_t* rgba, int width, int height);
    void swap();
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // Queues a message for this window; it is delivered by the next pump, or by the
    // pump under way.
    void post(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0);

    // Delivers every pending native event and posted message to its window.
    static void pumpMessages();

    // The program's name for the desktop (the window class a desktop entry names in
    // StartupWMClass, the Wayland application id); call before the first window.
    static void setApplicationName(const char* name);

    // Windows opened from now on need no display: SDL's offscreen driver, unless
    // SDL_VIDEODRIVER names another one. Call before the first window.
    static void preferHeadless();
    // Whether windows show on a display: SDL_VIDEODRIVER names the driver (the user's
    // choice, seen or not), or the driver SDL picks by itself is not a headless one
    // (with no display server it falls back to drawing offscreen).
    static bool hasDisplay();
    // Whether a display can be reached (a display server, or a driver that needs none);
    // `why` says what is missing when not.
    static bool canReachDisplay(std::string& why);

    // Whether a window of that size can be given: in a window it must fit the
    // display's usable area, in full screen the display needs a mode at least that
    // large. Without a display (the offscreen driver) the GL context decides, in open().
    static bool canGive(int width, int height, bool fullscreen, std::string& why);

    // A modal message box with one OK button. The text also goes to stderr; when no
    // box can be shown (no display) the call returns at once as if dismissed.
    static void showMessage(const char* caption, const char* text);

    // The setup dialog: returns 0 for 640x480, 1 for 800x600, -1 when closed (its
    // close button, Escape or "Quit"), and 0 (with a note on stderr) when no dialog
    // can be shown.
    static int chooseResolution(const char* caption);

private:
    bool createWindowAndContext(const char* title, int width, int height, bool lastTry);
    bool fitsContext(int width, int height) const;
    void deliver(uint32_t message, uint32_t wParam, uint32_t lParam);
    static NativeWindow* fromId(uint32_t id);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;           // SDL_GLContext
    Handler handler_;
    std::deque<uint32_t> posted_;       // message, wParam, lParam triples
    std::vector<uint8_t> icon_;         // RGBA, top row first
    int iconWidth_ = 0, iconHeight_ = 0;
    bool fullscreen_ = false;
    int samples_ = 0;                   // samples a pixel of the window's buffers; 0: one
};
