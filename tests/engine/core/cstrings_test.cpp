/*
 * Fixes how the C string helpers treat null, empty strings and control bytes. Strings from
 * DupString and AssignString are released through FreeString, which takes the pointer's address,
 * clears it, and accepts one that is already null.
 */
#include "engine/core/cstrings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DupString, CutsOnlyTrailingControlBytes) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A string with nothing left after the cut becomes null, not "". The byte 0xe9 must stay, so
  // bytes have to be compared as unsigned: as a signed char it would be negative and fall below
  // the control limit.
  const Case cases[] = {{"Bold\r\n", "Bold"}, {"\t\t", nullptr},      {"\tA", "\tA"}, {"", nullptr},
                        {nullptr, nullptr},   {"caf\xe9", "caf\xe9"}, {"x\x1f", "x"}};
  for (const auto& c : cases) {
    char* s = DupString(c.in);
    if (c.out) {
      ASSERT_NE(s, nullptr) << c.in;
      EXPECT_STREQ(s, c.out);
    } else {
      EXPECT_EQ(s, nullptr);
    }
    FreeString(&s);
  }
}

TEST(AssignString, ReplacesFreesAndSurvivesSelfAssignment) {
  char* s = DupString("first");
  EXPECT_STREQ(AssignString(&s, "second"), "second");
  EXPECT_EQ(AssignString(&s, nullptr), nullptr);
  EXPECT_EQ(s, nullptr);
  s = DupString("same");
  // The source is the very string being replaced, so it must be copied before the old one is
  // freed.
  AssignString(&s, s);
  EXPECT_STREQ(s, "same");
  FreeString(&s);
  FreeString(&s);
  EXPECT_EQ(s, nullptr);
}

TEST(StringComparisons, NullEmptyAndCase) {
  EXPECT_FALSE(StringsEqual("a", "A"));
  EXPECT_TRUE(StringsEqual(nullptr, nullptr));
  EXPECT_FALSE(StringsEqual("", nullptr));
  // With a last argument of 0 an empty or null first name matches anything; with 1 it does not.
  EXPECT_TRUE(NamesMatch("a", "A", 0));
  EXPECT_TRUE(NamesMatch("", "x", 0));
  EXPECT_TRUE(NamesMatch(nullptr, "x", 0));
  EXPECT_FALSE(NamesMatch(nullptr, "x", 1));
  EXPECT_FALSE(NamesMatch("", "x", 1));
  EXPECT_FALSE(NamesMatch("ab", "abc", 0));
  EXPECT_TRUE(NamesMatch("Windows-1252", "WINDOWS-1252", 1));

  EXPECT_TRUE(SameBytes(nullptr, 0, nullptr, 0));
  EXPECT_FALSE(SameBytes(nullptr, 0, nullptr, 1));
  EXPECT_FALSE(SameBytes("a", 1, nullptr, 1));
  EXPECT_FALSE(SameBytes("abc", 3, "abd", 2));
  EXPECT_TRUE(SameBytes("abc", 2, "abd", 2));
  EXPECT_FALSE(SameBytes("abc", 3, "abd", 3));
}

}  // namespace
