// The state of the keyboard's modifier keys for code below the window layer (tools, views,
// actions): the window layer installs its key state at start-up, tests install their own.
// Without a source no key is down.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

// Answers a key's state as GetKeyState does: negative while the key is down.
using KeyStateSource = std::function<int16_t(uint32_t virtualKey)>;
KeyStateSource SetKeyStateSource(KeyStateSource source);  // returns the previous one

}  // namespace plat

// Mouse-message flags.
inline constexpr uint32_t MK_RBUTTON_FLAG = 0x2, MK_SHIFT_FLAG = 0x4, MK_CONTROL_FLAG = 0x8, MK_ALT_FLAG = 0x20;
// Tool modifier bits.
inline constexpr uint32_t kModCommand = 0x0100, kModShift = 0x0200, kModOption = 0x0800, kModControl = 0x1000;

bool IsKeyDown(uint32_t virtualKey);
// With mouse-message flags: their bit; without: the key now.
bool IsControlKeyDown();
bool IsControlKeyDown(uint32_t flags);
bool IsShiftKeyDown();
bool IsShiftKeyDown(uint32_t flags);
bool IsAltKeyDown();
// The right-button bit of the flags (0 without flags).
bool IsRightButtonFlag(uint32_t flags);
// 8 Control, 4 Shift, 32 Alt, or-ed.
uint32_t GetModifierMask();
// Control 0x1100, Shift 0x0200, Alt 0x0800, or-ed.
uint32_t GetModifierKeys();
// 0x1100 for the flags' Control bit, 0x0200 for their Shift bit, 0x0800 for the bit 0x20 or
// when Alt is down.
uint32_t GetMouseFlagModifiers(uint32_t flags);
// False below 32 and for 127.
bool IsPrintableChar(uint32_t code);
