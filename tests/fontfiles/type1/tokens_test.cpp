#include "fontfiles/type1/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Tokens(const TOKENLIST& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.count; ++i) out.emplace_back(list.tokens[static_cast<size_t>(i)]);
  EXPECT_EQ(list.tokens[static_cast<size_t>(list.count)], nullptr);
  return out;
}

}  // namespace

TEST(SplitTokens, MergingAndPlainDelimiters) {
  using V = std::vector<std::string>;
  struct Case {
    const char* set;
    std::string text;
    V tokens;
  };
  const Case cases[] = {
      {" +", "STARTCHAR  A acute", {"STARTCHAR", "A", "acute"}},
      {" +", "a  b", {"a", "b"}},
      {" ", "a  b", {"a", "", "b"}},
      {" +", " a", {"", "a"}},
      {" ", " a", {"", "a"}},
      {" +", "a  ", {"a", ""}},
      {",", "1,2", {"1", "2"}},
      {" +", "", {}},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    TOKENLIST list;
    EXPECT_EQ(SplitTokens(c.set, text.data(), static_cast<int32_t>(text.size()), list),
              static_cast<int32_t>(c.tokens.size()))
        << c.text;
    EXPECT_EQ(Tokens(list), c.tokens) << c.text;
  }
}

TEST(SplitTokens, WithoutDelimitersCopiesTheText) {
  char text[] = "a b c";
  TOKENLIST list;
  EXPECT_EQ(SplitTokens(nullptr, text, 5, list), 5);
  EXPECT_EQ(std::string(list.buffer.data(), static_cast<size_t>(list.bufferLength)), "a b c");
  EXPECT_EQ(list.count, 0);
}

TEST(JoinTokens, RebuildsTheLineWithSingleSeparators) {
  char line[] = "STARTCHAR  A acute";
  TOKENLIST list;
  ASSERT_EQ(SplitTokens(" +", line, static_cast<int32_t>(sizeof line - 1), list), 3);
  DropTokens(1, list);
  int32_t length = 0;
  const char* joined = JoinTokens(' ', length, list);
  ASSERT_NE(joined, nullptr);
  EXPECT_STREQ(joined, "A acute");
  EXPECT_EQ(length, 7);

  // A leading empty token points at shared storage, which must stay empty.
  char lead[] = " x y";
  ASSERT_EQ(SplitTokens(" +", lead, 4, list), 3);
  EXPECT_STREQ(JoinTokens('-', length, list), "-x-y");
  char other[] = " z";
  SplitTokens(" ", other, 2, list);
  EXPECT_STREQ(list.tokens[0], "");

  DropTokens(5, list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(JoinTokens(' ', length, list), nullptr);
}

TEST(ParseNumbers, BasesSignsAndWrapping) {
  const char* end = nullptr;
  EXPECT_EQ(ParseShort("-0x10", nullptr, 10), -16);
  EXPECT_EQ(ParseUnsigned("017", nullptr, 8), 15);
  EXPECT_EQ(ParseUnsigned("017", nullptr, 10), 17);
  EXPECT_EQ(ParseUnsigned("0x1F", nullptr, 8), 31);  // 0x wins even in base 8
  EXPECT_EQ(ParseUnsigned("19", &end, 8), 1);
  EXPECT_STREQ(end, "9");
  EXPECT_EQ(ParseUnsigned("12ab", &end, 10), 12);
  EXPECT_STREQ(end, "ab");
  EXPECT_EQ(ParseInt("-2147483648", nullptr, 10), INT32_MIN);
  EXPECT_EQ(ParseInt("4294967297", nullptr, 10), 1);  // wraps
  EXPECT_EQ(ParseShort("65537", nullptr, 10), 1);
  EXPECT_EQ(ParseShort("-32768", nullptr, 10), INT16_MIN);
  EXPECT_EQ(ParseUnsigned("-5", nullptr, 10), 0);  // no sign for unsigned
  end = "untouched";
  EXPECT_EQ(ParseInt("", &end, 10), 0);
  EXPECT_STREQ(end, "untouched");
  EXPECT_EQ(ParseInt(nullptr, &end, 10), 0);
}

TEST(CopyWithoutLineBreaks, DropsCrAndLf) {
  char out[16] = {};
  const char* text = "a\r\nb\nc";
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
  char small[4];
  EXPECT_EQ(ExpandCharSet(small, sizeof small, "(a-z)"), 3);
  EXPECT_STREQ(small, "abc");
}
