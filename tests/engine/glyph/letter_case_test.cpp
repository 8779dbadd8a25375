// Letter case and digit tests of a glyph, and the code table against Python's unicodedata.

#include "engine/glyph/glyph.h"
#include "engine/glyph/letter_table.h"
#include "glyph_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LetterTable, AgreesWithUnicodedata) {
  LUMI_REQUIRE_PYTHON("unicodedata");
  const auto output = lumitest::RunPython(
      "import unicodedata\n"
      "m = {'Lu': 'U', 'Ll': 'L', 'Nd': 'D'}\n"
      "print(''.join(m.get(unicodedata.category(chr(c)), '.') for c in range(0x10000)))\n");
  ASSERT_TRUE(output.has_value());
  ASSERT_GE(output->size(), 0x10000u);
  int32_t mismatches = 0;
  for (uint32_t c = 0; c < 0x10000; ++c) {
    const char expected = (*output)[c];
    const char ours = IsUppercaseCode(c) ? 'U' : IsLowercaseCode(c) ? 'L' : IsDigitCode(c) ? 'D' : '.';
    if (ours != expected && ++mismatches <= 5) ADD_FAILURE() << std::hex << c << ": " << ours << " vs " << expected;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_FALSE(IsUppercaseCode(0x1D400));  // beyond the 16-bit range
}

TEST(LetterCase, ByValuesAndByName) {
  enginetest::TestNameTable table;
  table.codes["Aring"] = {0xC5};
  table.codes["eth"] = {0xF0};
  table.codes["one"] = {0x31};
  enginetest::ScopedNameTable installed(&table);
  struct Case {
    const char* name;
    int32_t value;  // 0: none
    bool upper, lower, digit;
  };
  const Case cases[] = {
      {"A.alt", 0, true, false, false},        // unknown to the table: its first letter
      {"afii10017", 0, false, false, false},   // an unknown "afii" name is nothing
      {"afii", 0, false, true, false},         // four characters: judged by the first
      {"five", 0x35, false, true, true},       // a digit is not uppercase, hence lowercase
      {"Aring.sc", 0, true, false, false},     // the table's code, suffix cut
      {"eth_eth", 0, false, true, false},      // ligature names by their first part
      {"one", 0, false, true, true},           // the table's digit: lowercase as not uppercase
      {"uni0661", 0, false, true, true},       // Arabic-Indic one
      {"x", 0x416, true, false, false},        // the value decides, not the name
      {"", 0, false, false, false},
  };
  for (const Case& c : cases) {
    GLYPH g(1);
    if (*c.name) g.SetName(c.name, false);
    if (c.value) g.AddUnicode(uint32_t(c.value));
    EXPECT_EQ(g.IsUppercase(), c.upper) << c.name;
    EXPECT_EQ(g.IsLowercase(), c.lower) << c.name;
    EXPECT_EQ(g.IsDigit(), c.digit) << c.name;
  }
  // Without a table a name says nothing.
  enginetest::ScopedNameTable none(nullptr);
  GLYPH g(1);
  g.SetName("A", false);
  EXPECT_FALSE(g.IsUppercase());
  EXPECT_FALSE(g.IsLowercase());
}

}  // namespace
