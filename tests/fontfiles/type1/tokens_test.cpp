/*
 * Checks the helpers that copy text without its line breaks and that expand a bracketed character
 * set within a limited buffer.
 */
#include "fontfiles/type1/tokens.h"

#include <gtest/gtest.h>

#include <string>

TEST(CopyWithoutLineBreaks, DropsCrAndLf) {
  char out[16] = {};
  const char* text = "a\r\nb\nc";
  // The result points just past the last character written, so subtracting the start gives the
  // length.
  EXPECT_EQ(CopyWithoutLineBreaks(out, text, 6) - out, 3);
  EXPECT_EQ(std::string(out, 3), "abc");
  char out2[16] = {};
  EXPECT_EQ(CopyStringWithoutLineBreaks(out2, "\nx\ry") - out2, 2);
  EXPECT_EQ(std::string(out2, 2), "xy");
}

TEST(ExpandCharSet, RangesEscapesAndLimits) {
  struct Case {
    const char* expression;
    std::string expected;
  };
  // Spaces are skipped, even around a dash. Both the backslash and the apostrophe make the next
  // character an ordinary member.
  const Case cases[] = {
      {"(a-e)", "abcde"},
      {"(a - c x)", "abcx"},
      {"(\\)\\-')", ")-)"},
      {"(e-a)", "e"},           // a descending range adds nothing
      {"(-a)", "-a"},           // nothing before the dash
      {"(\xfd-\xff)", "\xfd\xfe\xff"},  // high characters, no sign trouble
      {"(a-)", "a"},
  };
  for (const Case& c : cases) {
    char out[300];
    EXPECT_EQ(ExpandCharSet(out, sizeof out, c.expression), static_cast<int32_t>(c.expected.size())) << c.expression;
    EXPECT_EQ(std::string(out), c.expected) << c.expression;
  }
  // Room for three characters and the terminator, which isn't counted.
  char small[4];
  EXPECT_EQ(ExpandCharSet(small, sizeof small, "(a-z)"), 3);
  EXPECT_STREQ(small, "abc");
}
