// Viewport: the output window with its OpenGL context.
//
// Owns the window, the 45-degree perspective (near 7, far 5000), the per-frame
// presentation (optional frame-rate text, the console overlay, buffer swap) and the
// routing of keyboard and mouse messages to listeners. While the keyboard capture
// stack is not empty its top alone receives the keys. Tab toggles the console after
// the listeners saw the key; Escape closes the window while the console is hidden.
//
// Engine code reaches "the" window through Viewport::current(). 2D overlays place
// themselves in normalised device coordinates: toDevicePoint converts window pixels
// (x right, y down) into them.
#pragma once

#include "engine/core/list_object.h"
#include "engine/core/object_list.h"
#include "engine/core/timer.h"
#include "engine/math/colour.h"
#include "engine/math/vector3.h"
#include "engine/platform/console.h"
#include "engine/platform/draw_target.h"
#include "engine/platform/font.h"
#include "engine/platform/frame_capture.h"
#include "engine/platform/frame_pacer.h"
#include "engine/platform/native_window.h"
#include "engine/platform/png_image.h"

#include <cstdint>
#include <functional>
#include <memory>

class Scene;            // only recorded (renderedScenes): the platform never looks inside one
class KeyListener;
class MouseListener;

class Viewport : public CListObject {
public:
    static constexpr int kMaxRenderedScenes = 1024;
    static constexpr int kFpsSamples = 20;
    static constexpr float kFieldOfView = 45.0f;    // degrees, vertical
    static constexpr float kNearClip = 7.0f;        // scene units
    static constexpr float kFarClip = 5000.0f;
    static constexpr int kFontSize = 14;            // pixels at textScale() 1

    explicit Viewport(const char* title);
    ~Viewport() override;
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    bool create(int width, int height, int colourBits, bool fullscreen, bool show);
    bool create(int width, int height, int colourBits, int depthBits, int stencilBits, bool fullscreen, bool show);
    void close();
    void present();
    bool isQuitRequested() const { return quitRequested_; }
    void clear(uint32_t mask);                  // glClear, then glLoadIdentity
    bool setFullscreen(bool on);
    bool isFullscreen() const { return fullscreen_; }
    bool show();
    void resize(int width, int height);
    void setShowFps(bool on) { showFps_ = on; }
    bool showFps() const { return showFps_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool isCreated() const { return created_; }
    const char* title() const { return title_; }
    const char* fpsText() const { return fpsText_; }

    // How much larger than designed text should be drawn to keep its proportion to the
    // picture: 1 from 480 to 600 pixels high (the two classic modes, as designed), in
    // proportion to the height below and above. Fonts are made at size x textScale().
    float textScale() const { return textScaleFor(height_); }
    static float textScaleFor(int height);
    // size x textScaleFor(height), rounded, from 1 to Font::kMaxSize; a size outside
    // that range (which no font can have) comes back as it is.
    static int scaledFontSize(int size, int height);

    Vector3& toDevicePoint(Vector3& point) const;   // window pixels -> NDC, in place
    Vector3& toDeviceSize(Vector3& size) const;     // pixel extent -> NDC extent, in place

    void printText(const Vector3& position, const Colour& colour, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    void addKeyListener(KeyListener* listener);
    void removeKeyListener(KeyListener* listener);
    void addMouseListener(MouseListener* listener);
    void removeMouseListener(MouseListener* listener);
    void captureKeyboard(KeyListener* listener);
    void releaseKeyboard(KeyListener* listener);
    KeyListener* keyboardCapture() const { return captureTop_; }

    void addRenderedScene(Scene* scene);
    int renderedSceneCount() const { return renderedSceneCount_; }
    Scene* renderedScene(int index) const { return renderedScenes_[index]; }

    // The window procedure: handles one Win32-style message (virtual_keys.h).
    void handleMessage(uint32_t message, uint32_t wParam, uint32_t lParam);
    // Queues a message to this window (WM_CLOSE from Escape or the quit command).
    void postMessage(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0);

    // The window's icon (RGBA, top row first), for this window and any opened later.
    void setIcon(const RgbaImage& icon);

    // Called by present() after everything is drawn and before the buffers swap:
    // the moment to read the finished frame back (readPicture) or to keep it for a
    // capture (keepFrame).
    void setPresentHook(std::function<void(Viewport&)> hook) { presentHook_ = std::move(hook); }

    // Samples a pixel for the windows created from now on (multisampling): 0 or 1 for
    // one; more are lowered to what the driver offers (said once on stderr). samples()
    // is what the window or the capture really has. Without a display the frames are
    // drawn into a multisampled picture of their own (a DrawTarget), as the window
    // buffers of the offscreen driver do not resolve their samples when read.
    void setSamples(int samples) { samplesWanted_ = samples; }
    int samples() const;

    // Frames presented from the next create() on are drawn into pictures of their own
    // and read back one frame behind, on a thread of their own, into `sink` (see
    // FrameCapture); only frames kept (keepFrame, from the present hook) reach it. The
    // window then shows nothing. Where the driver cannot (no framebuffer objects,
    // fences or second context) the viewport says so on stderr and draws into the
    // window as usual: isCapturing() is then false and the caller reads in step.
    void setCaptureSink(FrameCapture::Sink* sink) { captureSink_ = sink; }
    bool isCapturing() const { return capture_ != nullptr; }
    void keepFrame() { keepFrame_ = true; }
    FrameCapture::Stats captureStats() const;
    // The frame being presented, read now (finished first), top row first: for a
    // screenshot from the present hook.
    RgbaImage readPicture();
    // Seconds present() waited for the renderer, in all.
    double presentWaitSeconds() const { return pacer_.waitedSeconds(); }

    Console& console() { return console_; }
    Font& font() { return font_; }

    static Viewport* current();         // the first viewport whose window has a context
    static ObjectList& all();           // every constructed viewport

private:
    void teardown();
    void startCapture();
    void startOwnPicture();
    void noteSamples(int given);
    void followDrawableSize();

    Scene* renderedScenes_[kMaxRenderedScenes] = {};    // not owned
    int renderedSceneCount_ = 0;
    int modeHeight_ = 0, modeWidth_ = 0;
    float fpsTime_ = 0.0f;              // seconds since the fps text was refreshed
    int sampleIndex_ = 0;
    unsigned frameCount_ = 0;
    bool showFps_ = false;
    float samples_[kFpsSamples] = {};   // frames per second
    Timer timer_{Timer::kWall};         // frames a second of real time
    int lastMouseY_ = 0, lastMouseX_ = -1;
    ObjectList mouseListeners_;
    ObjectList keyListeners_;
    bool shown_ = false;
    bool quitRequested_ = true;
    char title_[256] = {};
    char fpsText_[384] = {};
    char messageText_[512] = {};
    int stencilBits_ = 0, depthBits_ = 16, colourBits_ = 32;
    int height_ = 0, width_ = 0;
    bool fullscreen_ = false;
    bool created_ = false;
    NativeWindow window_;
    Console console_;
    KeyListener* captureTop_ = nullptr;
    Font font_;
    std::function<void(Viewport&)> presentHook_;
    int samplesWanted_ = 0;
    FramePacer pacer_;
    FrameCapture::Sink* captureSink_ = nullptr;     // not owned
    std::unique_ptr<FrameCapture> capture_;
    DrawTarget picture_;                            // headless and multisampled: drawn into instead of the window
    FrameCapture::Stats lastCaptureStats_;          // of the capture that ended last
    bool keepFrame_ = false;
};
