// Layer: the lifecycle base of the application object, every effect and the console.
//
// Five empty virtual operations that the owner calls explicitly in an order of its
// own (nothing calls layers automatically), an error text as the one way to report
// a failure upwards, and both listener interfaces as virtual bases so that an object
// reaching Layer along several paths is still one listener.
//
// Effects keep their own Timer; a restart is usually split in two: start() marks a
// pending restart and the next frame() resets the clock before drawing.
#pragma once

#include "engine/core/key_listener.h"
#include "engine/core/mouse_listener.h"

#include <memory>
#include <string>

class Layer : public virtual KeyListener, public virtual MouseListener {
public:
    Layer() = default;
    ~Layer() override = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    virtual void load() {}
    virtual void unload() {}
    virtual void stop() {}
    virtual void frame() {}
    virtual void start() {}

    void setError(const char* message);     // keeps a copy; replaces any earlier text
    bool hasError() const { return hasError_; }
    const char* errorText() const { return hasError_ ? error_.c_str() : nullptr; }

    // A free table of 256 (value, owned object) pairs for derived classes.
    struct KeyEntry {
        int value = 0;
        std::unique_ptr<CListObject> object;
    };
    static constexpr int kKeyTableSize = 256;
    KeyEntry keyTable[kKeyTableSize];

private:
    std::string error_;
    bool hasError_ = false;
};
