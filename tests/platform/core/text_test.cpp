#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(PlatText, CaseFoldingIsAsciiOnlyAndOrdersByLoweredBytes) {
  struct Case { const char* a; const char* b; int cmp; };
  const Case cases[] = {{"Arial", "arial", 0}, {"ab", "ABC", -1}, {"b", "A", 1},
                        {"_x", "Ax", -1},  // '_' sorts after 'A' but before 'a'
                        {"\xC9", "\xE9", -1}};  // bytes above 127 are not folded
  for (const auto& c : cases) EXPECT_EQ(plat::CompareNoCase(c.a, c.b), c.cmp) << c.a << " " << c.b;
  EXPECT_EQ(plat::AsciiLowered("Small Fonts\xC9"), "small fonts\xC9");
}

TEST(PlatText, NumbersAreFormattedInTheCLocaleWhateverTheUsersLocale) {
  const char* had = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = had ? had : "C";
  // Only meaningful where a comma-decimal locale is installed; harmless elsewhere.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(plat::FormatC("%.2f|%d", 0.5, 7), "0.50|7");
  EXPECT_EQ(strtod_l("2.25", nullptr, plat::CLocale()), 2.25);
  std::setlocale(LC_NUMERIC, saved.c_str());
}
