/*
 * Checks how held keys and mouse flags become modifier bits, and which characters count as
 * printable. Key states come from a replaceable source, which KeysDown swaps for one scope, so no
 * real keyboard is read.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/core/key_state.h"

namespace {

// Holds the keys given down for one scope.
class KeysDown {
public:
  // SetKeyStateSource returns the source it displaces, which the destructor puts back. -128 sets
  // the sign bit, the mark of a pressed key.
  explicit KeysDown(std::set<uint32_t> keys)
      : previous_(plat::SetKeyStateSource([keys](uint32_t vk) -> int16_t { return keys.count(vk) ? -128 : 0; })) {}
  ~KeysDown() { plat::SetKeyStateSource(previous_); }

private:
  plat::KeyStateSource previous_;
};

constexpr uint32_t kShift = 0x10, kControl = 0x11, kAlt = 0x12;

}  // namespace

TEST(KeyState, ModifiersFromTheKeysAndFromMouseFlags) {
  EXPECT_EQ(GetModifierKeys(), 0u);  // no source: nothing is down
  struct Case {
    std::set<uint32_t> keys;
    // Both are sums of bits: all three keys give 8 + 4 + 32 = 44 and 0x1100 | 0x0200 | 0x0800 =
    // 0x1B00.
    uint32_t mask, modifiers;
  } const cases[] = {
      {{}, 0, 0},
      {{kControl}, 8, 0x1100},
      {{kShift}, 4, 0x0200},
      {{kAlt}, 32, 0x0800},
      {{kControl, kShift, kAlt}, 44, 0x1B00},
  };
  for (const Case& c : cases) {
    KeysDown down(c.keys);
    EXPECT_EQ(GetModifierMask(), c.mask);
    EXPECT_EQ(GetModifierKeys(), c.modifiers);
  }
  {
    KeysDown down({kControl});
    // With flags the flags decide, not the keys.
    EXPECT_FALSE(IsControlKeyDown(0u));
    EXPECT_TRUE(IsControlKeyDown());
    // Shift counts from its flag although the key is up.
    EXPECT_EQ(GetMouseFlagModifiers(0x8 | 0x4), 0x1300u);
    EXPECT_EQ(GetMouseFlagModifiers(0x20), 0x0800u);
    EXPECT_TRUE(IsRightButtonFlag(0x2));
    EXPECT_FALSE(IsRightButtonFlag(0x1));
  }
  {
    KeysDown down({kAlt});
    EXPECT_EQ(GetMouseFlagModifiers(0), 0x0800u);  // Alt counts when down
  }
  for (uint32_t c : {0u, 31u, 127u}) EXPECT_FALSE(IsPrintableChar(c)) << c;
  for (uint32_t c : {32u, 65u, 126u, 128u, 0xE9u}) EXPECT_TRUE(IsPrintableChar(c)) << c;
}
