// KeyListener: receives the window's keyboard messages.
//
// key is a Windows virtual-key code (see virtual_keys.h), code a Windows-1252
// character code; flags is the message's lParam (repeat count, scan code, transition
// bits), passed on unchanged. The two capture links make the listener an element of
// a viewport's keyboard capture stack; they are null when it is not stacked.
#pragma once

#include "engine/core/list_object.h"

#include <cstdint>

class KeyListener : public CListObject {
public:
    ~KeyListener() override = default;

    virtual void keyDown(uint32_t key, uint32_t flags) {}
    virtual void keyUp(uint32_t key, uint32_t flags) {}
    virtual void onChar(uint32_t code, uint32_t flags) {}

    KeyListener* captureNext = nullptr;       // the listener below this one on the stack
    KeyListener* capturePrevious = nullptr;   // the listener above; null at the top
};
