#include "engine/platform/viewport.h"

#include "engine/core/key_listener.h"
#include "engine/core/mouse_listener.h"
#include "engine/platform/frame_gl.h"
#include "engine/platform/gl_extensions.h"
#include "engine/platform/virtual_keys.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// [SECTION] Construction, the window and its mode

ObjectList& Viewport::all()
{
    static ObjectList viewports;
    return viewports;
}

Viewport::Viewport(const char* title)
{
    std::snprintf(title_, sizeof title_, "%s", title ? title : "");
    console_.setViewport(this);
    window_.setHandler([this](uint32_t m, uint32_t w, uint32_t l) { handleMessage(m, w, l); });
    all().insert(this);
}

Viewport::~Viewport()
{
    close();
    all().remove(this);
}

bool Viewport::create(int width, int height, int colourBits, bool fullscreen, bool show)
{
    return create(width, height, colourBits, 16, 0, fullscreen, show);
}

bool Viewport::create(int width, int height, int colourBits, int depthBits, int stencilBits, bool fullscreen,
                      bool showNow)
{
    if (window_.isOpen())
        teardown();
    modeWidth_ = width_ = width;
    modeHeight_ = height_ = height;
    fullscreen_ = fullscreen;
    colourBits_ = colourBits;
    depthBits_ = depthBits;
    stencilBits_ = stencilBits;

    std::string why;
    if (!NativeWindow::canGive(width, height, fullscreen, why)) {
        std::fprintf(stderr, "Cannot open a %dx%d picture: %s\n", width, height, why.c_str());
        return false;
    }
    // A capture, and a run without a display, multisample pictures of their own.
    const bool ownPictures = captureSink_ || NativeWindow::isHeadless();
    if (!window_.open(title_, width, height, colourBits == 32 ? 24 : colourBits, depthBits, stencilBits,
                      ownPictures ? 0 : samplesWanted_))
        return false;
    loadFrameGl();
    if (!all().contains(this))
        all().insert(this);

    if (showNow) {
        if (!show())
            return false;
    } else {
        shown_ = false;
    }

    int drawableWidth, drawableHeight;
    window_.drawableSize(drawableWidth, drawableHeight);
    resize(drawableWidth, drawableHeight);

    quitRequested_ = false;
    lastMouseX_ = -1;
    loadMultitexture();
    if (captureSink_)
        startCapture();
    else if (ownPictures && samplesWanted_ > 1)
        startOwnPicture();
    noteSamples(samples());
    timer_.reset();
    frameCount_ = 0;
    fpsTime_ = 0.5f;
    font_.create(nullptr, "Arial", scaledFontSize(kFontSize, height_), 1, 0.0f);
    console_.start();
    renderedSceneCount_ = 0;
    created_ = true;
    return true;
}

bool Viewport::show()
{
    shown_ = true;
    return window_.show(fullscreen_, modeWidth_, modeHeight_);
}

bool Viewport::setFullscreen(bool on)
{
    if (!on && fullscreen_)
        window_.leaveFullscreen();
    fullscreen_ = on;
    if (shown_)
        return show();
    return true;
}

void Viewport::setIcon(const RgbaImage& icon)
{
    if (icon.width > 0 && icon.height > 0 && icon.pixels.size() == static_cast<size_t>(icon.width) * icon.height * 4)
        window_.setIcon(icon.pixels.data(), icon.width, icon.height);
}

void Viewport::teardown()
{
    // The frames in flight reach the capture's sink, and the fences go, while the
    // context still exists.
    if (capture_) {
        capture_->stop();
        lastCaptureStats_ = capture_->stats();
        capture_.reset();
    }
    if (window_.hasContext()) {
        picture_.destroy();
        pacer_.reset();
    }
    window_.close();
}

void Viewport::startCapture()
{
    auto capture = std::make_unique<FrameCapture>();
    std::string why;
    if (!capture->start(window_, width_, height_, samplesWanted_, *captureSink_, why)) {
        std::fprintf(stderr, "Frames are read back in step with the drawing: %s\n", why.c_str());
        return;
    }
    capture_ = std::move(capture);
}

void Viewport::startOwnPicture()
{
    std::string why;
    if (!picture_.create(width_, height_, samplesWanted_, why)) {
        std::fprintf(stderr, "Multisampling is off: %s\n", why.c_str());
        return;
    }
    picture_.bind();
}

int Viewport::samples() const
{
    if (capture_)
        return capture_->samples();
    return picture_.isCreated() ? picture_.samples() : window_.samples();
}

// Said once a process: the same request gives the same answer on every window.
void Viewport::noteSamples(int given)
{
    static bool said = false;
    if (said || samplesWanted_ <= 1 || given >= samplesWanted_)
        return;
    said = true;
    if (given > 1)
        std::fprintf(stderr, "Multisampling: %d samples a pixel asked for, the OpenGL driver offers %d\n",
                     samplesWanted_, given);
    else
        std::fprintf(stderr, "Multisampling: %d samples a pixel asked for, the OpenGL driver offers none\n",
                     samplesWanted_);
}

FrameCapture::Stats Viewport::captureStats() const
{
    return capture_ ? capture_->stats() : lastCaptureStats_;
}

RgbaImage Viewport::readPicture()
{
    if (capture_)
        return capture_->readCurrent();
    if (picture_.isCreated())
        return picture_.read();
    return readFramebuffer(width_, height_);
}

// Full screen may end up at another size than asked for (a display that cannot switch
// modes, a window manager's say), without a resize message: the picture follows the
// drawable the window really has.
void Viewport::followDrawableSize()
{
    if (capture_ || picture_.isCreated())
        return;
    int width = 0, height = 0;
    window_.drawableSize(width, height);
    if (width > 0 && height > 0 && (width != width_ || height != height_))
        resize(width, height);
}

void Viewport::close()
{
    if (!created_)
        return;
    teardown();
    all().remove(this);
    created_ = false;
}

void Viewport::resize(int width, int height)
{
    width_ = width;
    height_ = height;
    const int h = height == 0 ? 1 : height;
    if (window_.hasContext()) {
        glViewport(0, 0, width, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(kFieldOfView, static_cast<double>(static_cast<float>(width) / static_cast<float>(h)), kNearClip,
                       kFarClip);
    }
    console_.relayout();
}

// [SECTION] Frames: coordinates, text, presentation

void Viewport::clear(uint32_t mask)
{
    glClear(mask);
    glLoadIdentity();
}

float Viewport::textScaleFor(int height)
{
    constexpr int kLow = 480, kHigh = 600;
    if (height <= 0)
        return 1.0f;
    if (height < kLow)
        return static_cast<float>(height) / kLow;
    if (height > kHigh)
        return static_cast<float>(height) / kHigh;
    return 1.0f;
}

int Viewport::scaledFontSize(int size, int height)
{
    // A size no font can have (a damaged settings file) stays as it is, so that the
    // font refuses it as it would unscaled.
    if (size < 1 || size > Font::kMaxSize)
        return size;
    const long scaled = std::lround(static_cast<double>(size) * textScaleFor(height));
    return static_cast<int>(std::clamp(scaled, 1L, static_cast<long>(Font::kMaxSize)));
}

Vector3& Viewport::toDevicePoint(Vector3& point) const
{
    point.x = point.x / static_cast<float>(width_) * 2.0f - 1.0f;
    point.y = 1.0f - point.y / static_cast<float>(height_) * 2.0f;
    return point;
}

Vector3& Viewport::toDeviceSize(Vector3& size) const
{
    size.x = size.x / static_cast<float>(width_) * 2.0f;
    size.y = size.y / static_cast<float>(height_) * 2.0f;
    return size;
}

void Viewport::printText(const Vector3& position, const Colour& colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(messageText_, sizeof messageText_, format, args);
    va_end(args);
    font_.drawText(position, colour, messageText_);
}

void Viewport::present()
{
    const float dt = static_cast<float>(timer_.elapsed());
    samples_[sampleIndex_] = dt > 0.0f ? 1.0f / dt : 0.0f;

    if (showFps_) {
        fpsTime_ += dt;
        if (fpsTime_ >= 0.5f) {
            const unsigned gathered = frameCount_ + 1 < kFpsSamples ? frameCount_ + 1 : kFpsSamples;
            float sum = 0.0f;
            for (float s : samples_)
                sum += s;
            std::snprintf(fpsText_, sizeof fpsText_, "%.1f fps", sum / static_cast<float>(gathered));
            fpsTime_ = 0.0f;
        }
        Vector3 at(10.0f, static_cast<float>(font_.lineHeight()), 0.0f);
        toDevicePoint(at);
        glDisable(GL_TEXTURE_2D);
        font_.drawText(at, Colour(1, 1, 1, 1), fpsText_);
    }

    frameCount_++;
    sampleIndex_ = (sampleIndex_ + 1) % kFpsSamples;
    console_.frame();
    renderedSceneCount_ = 0;
    if (presentHook_)
        presentHook_(*this);
    if (capture_) {
        capture_->endFrame(keepFrame_);
        capture_->beginFrame();
    } else {
        window_.swap();
        pacer_.framePresented();
        followDrawableSize();
    }
    keepFrame_ = false;
}

// [SECTION] Listeners and the keyboard capture

void Viewport::addKeyListener(KeyListener* listener)
{
    keyListeners_.insert(listener);
}

void Viewport::removeKeyListener(KeyListener* listener)
{
    releaseKeyboard(listener);
    keyListeners_.remove(listener);
}

void Viewport::addMouseListener(MouseListener* listener)
{
    mouseListeners_.insert(listener);
}

void Viewport::removeMouseListener(MouseListener* listener)
{
    mouseListeners_.remove(listener);
}

void Viewport::captureKeyboard(KeyListener* listener)
{
    if (!listener || listener == captureTop_)
        return;
    if (listener->captureNext || listener->capturePrevious)
        releaseKeyboard(listener);      // already stacked lower down: move it to the top
    if (captureTop_)
        captureTop_->capturePrevious = listener;
    listener->captureNext = captureTop_;
    listener->capturePrevious = nullptr;
    captureTop_ = listener;
}

void Viewport::releaseKeyboard(KeyListener* listener)
{
    if (!listener)
        return;
    if (listener == captureTop_) {
        captureTop_ = listener->captureNext;
        if (captureTop_)
            captureTop_->capturePrevious = nullptr;
    } else {
        if (listener->capturePrevious)
            listener->capturePrevious->captureNext = listener->captureNext;
        if (listener->captureNext)
            listener->captureNext->capturePrevious = listener->capturePrevious;
    }
    listener->captureNext = nullptr;
    listener->capturePrevious = nullptr;
}

// [SECTION] Messages

void Viewport::addRenderedScene(Scene* scene)
{
    if (renderedSceneCount_ < kMaxRenderedScenes)
        renderedScenes_[renderedSceneCount_++] = scene;
}

void Viewport::postMessage(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (window_.isOpen())
        window_.post(message, wParam, lParam);
    else
        handleMessage(message, wParam, lParam);
}

void Viewport::handleMessage(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    auto routeKey = [this](void (KeyListener::*handler)(uint32_t, uint32_t), uint32_t w, uint32_t l) {
        if (captureTop_) {
            (captureTop_->*handler)(w, l);
            return;
        }
        keyListeners_.seek(0);
        const int n = keyListeners_.count();
        for (int i = 0; i < n; i++, keyListeners_.next()) {
            KeyListener* listener = static_cast<KeyListener*>(keyListeners_.current());
            (listener->*handler)(w, l);
        }
    };

    switch (message) {
    case WM_SIZE:
        resize(static_cast<int>(lowWord(lParam)), static_cast<int>(highWord(lParam)));
        break;
    case WM_CLOSE:
        quitRequested_ = true;
        break;
    case WM_KEYDOWN:
        routeKey(&KeyListener::keyDown, wParam, lParam);
        if (wParam == VK_TAB)
            console_.setVisible(!console_.isVisible());
        else if (wParam == VK_ESCAPE && !console_.isVisible())
            postMessage(WM_CLOSE);
        break;
    case WM_KEYUP:
        routeKey(&KeyListener::keyUp, wParam, lParam);
        break;
    case WM_CHAR:
        routeKey(&KeyListener::onChar, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: {
        const int x = static_cast<int>(lowWord(lParam));
        const int y = static_cast<int>(highWord(lParam));
        if (lastMouseX_ == -1) {
            lastMouseX_ = x;
            lastMouseY_ = y;
        }
        int button = 0;
        if (message >= WM_RBUTTONDOWN && message <= WM_RBUTTONDBLCLK)
            button = 2;
        else if (message >= WM_MBUTTONDOWN)
            button = 1;
        const int kind = message == WM_MOUSEMOVE ? 0 : (message - WM_LBUTTONDOWN) % 3;   // 0 down, 1 up, 2 double
        mouseListeners_.seek(0);
        const int n = mouseListeners_.count();
        for (int i = 0; i < n; i++, mouseListeners_.next()) {
            MouseListener* listener = static_cast<MouseListener*>(mouseListeners_.current());
            if (message == WM_MOUSEMOVE)
                listener->mouseMove(x, y, x - lastMouseX_, y - lastMouseY_, wParam);
            else if (kind == 0)
                listener->buttonDown(button, x, y, wParam);
            else if (kind == 1)
                listener->buttonUp(button, x, y, wParam);
            else
                listener->doubleClick(button, x, y, wParam);
        }
        if (message == WM_MOUSEMOVE) {
            lastMouseX_ = x;
            lastMouseY_ = y;
        }
        break;
    }
    default:
        break;
    }
}

Viewport* Viewport::current()
{
    ObjectList& list = all();
    list.seek(0);
    const int n = list.count();
    for (int i = 0; i < n; i++, list.next()) {
        Viewport* viewport = static_cast<Viewport*>(list.current());
        if (viewport->window_.hasContext())
            return viewport;
    }
    return nullptr;
}
