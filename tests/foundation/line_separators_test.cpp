#include <gtest/gtest.h>

#include <string>

#include "foundation/text_utils.h"

TEST(FindLineSeparator, PicksTheShortestRecurringRun) {
  struct Case {
    std::string text;
    std::string separator;
  };
  const Case cases[] = {
      {"a\nb\nc", "\n"},
      {"a\r\nb\r\n\r\nc\r\n", "\r\n"},  // empty lines do not outvote CR LF
      {"a\rb\r\nc", "\r"},              // shortest wins
      {"a\r\nb\nc", "\n"},
      {"no breaks at all", ""},
      {"", ""},
      {"a" + std::string(15, '\n') + "b", ""},       // too long to be a separator
      {"a" + std::string(14, '\n') + "b", std::string(14, '\n')},
      {"a" + std::string(20, '\n') + "b\rc", "\r"},
  };
  for (const Case& c : cases) {
    FindLineSeparator finder(c.text);
    EXPECT_EQ(finder.Detect(-1), c.separator) << testing::PrintToString(c.text);
  }
  FindLineSeparator limited("ab\ncd\r\n");
  EXPECT_EQ(limited.Detect(2), "");  // the limit ends the text before any break
}

TEST(ConvertLineSeparators, ReplacesTheDetectedSeparatorAndStrayBreaks) {
  struct Case {
    std::string text;
    std::string to;
    std::string expected;
  };
  const Case cases[] = {
      {"a\nb\n", "\r\n", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "\n", "a\nb\n"},
      {"a\r\n\r\nb", "\n", "a\n\nb"},
      {"a\nb\rc", "\n", "a\nb\nc"},          // a lone stray CR becomes the new one
      {"a\nb\rc\nd", "|", "a|b|c|d"},
      {"a\n\rb\nc", "|", "a|b|c"},           // CR after a replaced LF is dropped
      {"a\r\nb\nc\nd", "|", "a|b|c|d"},      // CR before an LF is dropped
      {"a\r\nb\r\rc\r\n", "|", "a|b|c|"},    // a pair that is not the separator loses its first
      {"a\r\nb\nc\r\nd", "|", "a|b|c|d"},
  };
  for (const Case& c : cases) {
    const auto out = ConvertLineSeparators(c.text, c.to);
    ASSERT_TRUE(out.has_value()) << testing::PrintToString(c.text);
    EXPECT_EQ(*out, c.expected) << testing::PrintToString(c.text);
  }
  EXPECT_FALSE(ConvertLineSeparators("plain text", "\n").has_value());
}
