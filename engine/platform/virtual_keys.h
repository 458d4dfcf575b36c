// Keyboard and window message codes shared by the platform layer, the console and
// the demo. Key codes are the Windows virtual-key codes and messages the Win32
// message numbers, so key handlers and message tables read the same on every
// platform; the window backend translates its native events into them.
#pragma once

#include <cstdint>

enum VirtualKey : uint32_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,        // Page Up
    VK_NEXT = 0x22,         // Page Down
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    // '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, as in ASCII.
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_OEM_1 = 0xBA,        // ;:
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,        // /?
    VK_OEM_3 = 0xC0,        // `~
    VK_OEM_4 = 0xDB,        // [{
    VK_OEM_5 = 0xDC,        // \|
    VK_OEM_6 = 0xDD,        // ]}
    VK_OEM_7 = 0xDE,        // '"
};

// Bits of a key message's flags (its lParam) beside the repeat count and scan code.
constexpr uint32_t kKeyWasDown = 1u << 30;      // the key was already down: a repeat, or a release
constexpr uint32_t kKeyReleased = 1u << 31;     // the message is a release

enum WindowMessage : uint32_t {
    WM_SIZE = 0x0005,
    WM_CLOSE = 0x0010,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSCOMMAND = 0x0112,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
};

constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MAXIMIZE = 0xF030;

// Mouse message wParam flags.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

constexpr uint32_t makeLParam(uint32_t low, uint32_t high) { return (low & 0xFFFF) | (high << 16); }
constexpr uint32_t lowWord(uint32_t value) { return value & 0xFFFF; }
constexpr uint32_t highWord(uint32_t value) { return (value >> 16) & 0xFFFF; }
