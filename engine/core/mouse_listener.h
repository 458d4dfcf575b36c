// MouseListener: receives the window's mouse messages.
//
// button: 0 left, 1 middle, 2 right. x and y are client pixels (unsigned 16-bit from
// the message), dx and dy the change since the previous mouse message, keys the
// message's MK_ button and modifier flags.
#pragma once

#include "engine/core/list_object.h"

#include <cstdint>

class MouseListener : public CListObject {
public:
    virtual void doubleClick(int button, int x, int y, uint32_t keys) {}
    virtual void buttonUp(int button, int x, int y, uint32_t keys) {}
    virtual void buttonDown(int button, int x, int y, uint32_t keys) {}
    virtual void mouseMove(int x, int y, int dx, int dy, uint32_t keys) {}
    ~MouseListener() override = default;
};
