/*
 * Answers modifier-key questions either live, through one replaceable process-wide callback that
 * IsKeyDown consults, or from the bits of a mouse message's flags.
 */
#include "platform/core/key_state.h"

#include <utility>

namespace {

constexpr uint32_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;

// Built on first use, so a source can be installed even during another unit's static
// initialisation.
plat::KeyStateSource& Source() {
  static plat::KeyStateSource source;
  return source;
}

}  // namespace

namespace plat {

KeyStateSource SetKeyStateSource(KeyStateSource source) {
  KeyStateSource old = std::move(Source());
  Source() = std::move(source);
  return old;
}

}  // namespace plat

// The emptiness test comes first because calling an empty std::function throws.
bool IsKeyDown(uint32_t virtualKey) { return Source() && Source()(virtualKey) < 0; }

bool IsControlKeyDown() { return IsKeyDown(kVkControl); }
bool IsControlKeyDown(uint32_t flags) { return (flags & MK_CONTROL_FLAG) != 0; }
bool IsShiftKeyDown() { return IsKeyDown(kVkShift); }
bool IsShiftKeyDown(uint32_t flags) { return (flags & MK_SHIFT_FLAG) != 0; }
bool IsAltKeyDown() { return IsKeyDown(kVkMenu); }
bool IsRightButtonFlag(uint32_t flags) { return (flags & MK_RBUTTON_FLAG) != 0; }

// Control with Shift gives 8 | 4 = 12, the same bits the mouse-message flags use.
uint32_t GetModifierMask() {
  return (IsControlKeyDown() ? 8u : 0u) | (IsShiftKeyDown() ? 4u : 0u) | (IsAltKeyDown() ? 32u : 0u);
}

uint32_t GetModifierKeys() {
  return (IsControlKeyDown() ? kModControl | kModCommand : 0u) | (IsShiftKeyDown() ? kModShift : 0u) |
         (IsAltKeyDown() ? kModOption : 0u);
}

// Alt alone falls back to the live key when its flag is clear.
uint32_t GetMouseFlagModifiers(uint32_t flags) {
  return (IsControlKeyDown(flags) ? kModControl | kModCommand : 0u) | (IsShiftKeyDown(flags) ? kModShift : 0u) |
         ((flags & MK_ALT_FLAG) || IsAltKeyDown() ? kModOption : 0u);
}

bool IsPrintableChar(uint32_t code) { return code >= 32 && code != 127; }
