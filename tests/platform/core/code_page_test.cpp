/*
 * Checks the conversions between code page 1252, UTF-8 and UTF-32, including what cannot be
 * converted.
 */
#include "platform/core/code_page.h"

#include <gtest/gtest.h>

#include <string>

TEST(CodePage1252, EveryByteSurvivesTheTripThroughUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(plat::Utf8ToCp1252(plat::Cp1252ToUtf8(all)), all);

  EXPECT_EQ(plat::Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(plat::Cp1252ToUtf8("\xE9"), "\xC3\xA9");
  // 0x9F has its own character, U+0178; 0x81 has none in the code page and keeps its number.
  EXPECT_EQ(plat::DecodeCp1252("\x9F\x81"), (std::u32string{0x0178, 0x81}));
  // Characters outside the code page, and broken UTF-8, become '?'.
  EXPECT_EQ(plat::Utf8ToCp1252("\xE2\x88\x9E|\xC3|\xF0\x9F\x98\x80"), "?|?|?");
}
