/*
 * Checks the XML character classes in two ways. The simple classes are swept over the whole
 * Unicode range and compared with libxml2's own answers, while the classes built from them, and
 * those of the XML declaration, are checked against a small table of chosen characters.
 */
#include "greyglyph/gg_chars.h"

#include <libxml/chvalid.h>

#include <gtest/gtest.h>

namespace {

// Every code point against libxml2's tables of the same classes.
TEST(GgCharClasses, EqualLibxml2AtEveryCodePoint) {
  int32_t mismatches = 0;
  // The limit is tested once per code point, and each one can add up to six mismatches, so a
  // broken table ends the run after at most 25 reports.
  for (int32_t c = 0; c <= 0x10FFFF && mismatches < 20; ++c) {
    const unsigned u = static_cast<unsigned>(c);
    const struct {
      const char* name;
      bool ours, theirs;
    } rows[] = {
        {"BaseChar", gg::XmlIsBaseChar(c), xmlIsBaseCharQ(u) != 0},
        {"CombiningChar", gg::XmlIsCombiningChar(c), xmlIsCombiningQ(u) != 0},
        {"Digit", gg::XmlIsDigit(c), xmlIsDigitQ(u) != 0},
        {"Extender", gg::XmlIsExtender(c), xmlIsExtenderQ(u) != 0},
        {"Ideographic", gg::XmlIsIdeographic(c), xmlIsIdeographicQ(u) != 0},
        {"PubidChar", gg::XmlIsPubidChar(c), xmlIsPubidCharQ(u) != 0},
    };
    for (const auto& r : rows)
      if (r.ours != r.theirs) {
        ADD_FAILURE() << r.name << " differs at 0x" << std::hex << c;
        ++mismatches;
      }
  }
}

TEST(GgCharClasses, CompositeAndDeclarationClasses) {
  // Chosen where the classes part: ':' may stand in a name and a version number but not in an
  // encoding name, and U+00B7 continues a name without being a letter. Values outside Unicode, -1
  // and 0x110000, belong to none.
  const struct {
    int32_t c;
    bool letter, nameChar, versionNum, encName;
  } cases[] = {
      {'a', true, true, true, true},     {'5', false, true, true, true},
      {'-', false, true, true, true},    {':', false, true, true, false},
      {'_', false, true, true, true},    {0xB7, false, true, false, false},
      {0x300, false, true, false, false}, {0x3007, true, true, false, false},
      {0x2000, false, false, false, false}, {' ', false, false, false, false},
      {-1, false, false, false, false},  {0x110000, false, false, false, false},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(gg::XmlIsLetter(t.c), t.letter) << t.c;
    EXPECT_EQ(gg::XmlIsNameChar(t.c), t.nameChar) << t.c;
    EXPECT_EQ(gg::XmlIsVersionNumChar(t.c), t.versionNum) << t.c;
    EXPECT_EQ(gg::XmlIsEncNameChar(t.c), t.encName) << t.c;
  }
  EXPECT_FALSE(gg::XmlIsPubidChar('<'));
  EXPECT_FALSE(gg::XmlIsPubidChar('&'));
  EXPECT_TRUE(gg::XmlIsPubidChar('%'));
}

}  // namespace
