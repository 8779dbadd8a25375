/*
 * Checks small value helpers and font name text functions against results worked out by hand. The
 * first two tests cover rectangles, distances, 16-bit arithmetic and three-way comparators; the
 * others cover shortened names, escaped text in both directions and 16.16 numbers. Each test
 * builds its own input, so the tests share no state.
 */
#include "outlinefont/tables/name_text.h"
#include "outlinefont/records/small_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Box(const SHORTRECT& r) {
  return std::to_string(r.xMin) + "," + std::to_string(r.yMin) + "," + std::to_string(r.xMax) + "," +
         std::to_string(r.yMax);
}

// size counts 16-bit units including the terminator. The 0xEEEE fill makes the check on out[n]
// prove that DecodeEscapedText wrote the zero itself.
std::u16string Decode(const char* text, int32_t size = 64) {
  std::vector<uint16_t> out(static_cast<size_t>(size), 0xEEEE);
  int32_t n = DecodeEscapedText(text, out.data(), size);
  EXPECT_EQ(out[static_cast<size_t>(n)], 0);
  return std::u16string(out.begin(), out.begin() + n);
}

}  // namespace

TEST(SmallValues, BoxesAndDistances) {
  SHORTRECT r;
  // The corners come unsorted on both axes (10 > -5 and 20 > 7), so Set has to order them.
  r.Set(10, 20, -5, 7);
  EXPECT_EQ(Box(r), "-5,7,10,20");
  SHORTRECT empty;
  empty.SetEmpty();
  EXPECT_TRUE(empty.IsEmpty());
  empty.Union(SHORTRECT::FromPoints({0, 0}, {5, 5}));
  EXPECT_EQ(Box(empty), "0,0,5,5");

  const int32_t values[] = {100, 250, -40};
  EXPECT_EQ(NearestDistance(values, 3, 0), 40);
  // No values give 65536, but that is no upper limit: a lone value 100000 away is still reported
  // as 100000.
  EXPECT_EQ(NearestDistance(values, 0, 0), 65536);
  const int32_t far[] = {100000};
  EXPECT_EQ(NearestDistance(far, 1, 0), 100000);
  EXPECT_EQ(AbsI16(-32768), 32768);
  // The comparison uses the full ints. Cut to 16 bits first, 70000 would be 4464 and would win.
  EXPECT_EQ(MinU16(40000, 70000), 40000);
  EXPECT_EQ(MinU16(40000, -1), 0xFFFF);  // the low 16 bits of b
}

TEST(SmallValues, ComparatorsSortAsStated) {
  std::vector<const char*> strings = {"aaa", "zz", nullptr, "ac", "ab", nullptr};
  std::sort(strings.begin(), strings.end(),
            [](const char* a, const char* b) { return CompareStringsByLength(&a, &b) < 0; });
  // Null pointers sort first, then shorter strings, and equal lengths fall back to character
  // order.
  EXPECT_EQ(strings[0], nullptr);
  EXPECT_EQ(strings[1], nullptr);
  EXPECT_STREQ(strings[2], "ab");
  EXPECT_STREQ(strings[3], "ac");
  EXPECT_STREQ(strings[4], "zz");
  EXPECT_STREQ(strings[5], "aaa");

  const uint8_t a[2] = {0x41, 0x01}, b[2] = {0xFF, 0x00};  // 0x0141 and 0x00FF, low byte first
  EXPECT_GT(CompareCodes16(a, b), 0);
  EXPECT_LT(CompareCodes16(b, a), 0);

  // Pointers far apart order consistently both ways, which a difference cut to int does not.
  uintptr_t low = 0x10, high = low + (uintptr_t{1} << 40);
  EXPECT_LT(ComparePointers(&low, &high), 0);
  EXPECT_GT(ComparePointers(&high, &low), 0);
  EXPECT_EQ(ComparePointers(&low, &low), 0);

  int32_t p = -7, q = 5;
  EXPECT_EQ(LessByMagnitude(&q, &p), 1);
  EXPECT_EQ(LessByMagnitude(&p, &q), 0);
  int16_t s = 3, t = 9;
  EXPECT_GT(CompareInt16Descending(&s, &t), 0);
  EXPECT_LT(CompareInt16Ascending(&s, &t), 0);
}

TEST(NameText, TruncateAtWordBreak) {
  // A cut goes back to the last blank or period within the first n characters, or keeps n
  // characters when there is none. Text exactly n long is cut too: the 11 characters of "Exactly
  // ten" lose their last word.
  struct Case {
    const char* text;
    int32_t n;
    const char* expected;
  } cases[] = {
      {"Example Serif Display Condensed", 20, "Example Serif"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", 20, "ABCDEFGHIJKLMNOPQRST"},
      {nullptr, 20, ""},
      {"Acme Type.Foundry", 12, "Acme Type"},
      {"Acme Inc. Ltd", 10, "Acme Inc."},
      {"Short", 20, "Short"},
      {"Exactly ten", 11, "Exactly"},
  };
  for (const Case& c : cases) EXPECT_EQ(TruncateAtWordBreak(c.text, c.n), c.expected) << c.expected;
}

TEST(NameText, AbbreviateFontName) {
  // Later words shrink to an initial, MM stays whole, and the first word fills what is left: for 8
  // characters, 5 of "Example" + S + MM.
  struct Case {
    const char* text;
    int32_t n;
    const char* expected;
  } cases[] = {
      {"Example Serif MM", 8, "ExampSMM"},
      {"Bodon", 8, "Bodon"},
      {"Big Sans", 7, "BigSans"},        // fits once the blank is gone
      {"Garamond Bold Italic", 8, "GaramoBI"},
      {"ABMM", 3, "AMM"},
  };
  for (const Case& c : cases) {
    std::string got = AbbreviateFontName(c.text, c.n);
    EXPECT_EQ(got, c.expected) << c.text;
    EXPECT_LE(static_cast<int32_t>(got.size()), c.n);
  }
}

TEST(NameText, EscapedTextBothWays) {
  const uint16_t cafe[] = {'c', 'a', 'f', 0xE9, 0};
  char out[64];
  EXPECT_EQ(EncodeEscapedText(cafe, out, sizeof out), 8);
  EXPECT_STREQ(out, "caf\\00E9");
  const uint16_t slash[] = {'a', '\\', 'b', 0};
  EncodeEscapedText(slash, out, sizeof out);
  EXPECT_STREQ(out, "a\\\\b");
  // A unit that does not fit stops the text rather than cutting its escape.
  EXPECT_EQ(EncodeEscapedText(cafe, out, 7), 3);
  EXPECT_STREQ(out, "caf");

  EXPECT_EQ(Decode("caf\\00E9 s"), u"caf\u00e9 s");
  EXPECT_EQ(Decode("a\\\\b"), u"a\\b");
  // The escape takes at most four digits: the text after it stays.
  EXPECT_EQ(Decode("caf\\00E9s"), u"caf\u00e9s");
  // A character that is no hex digit ends the escape early, so two digits are enough here.
  EXPECT_EQ(Decode("\\41/x"), u"A/x");
  EXPECT_EQ(Decode("x\\zz"), u"xzz");
  // Bytes of 128 and up are zero-extended, not sign-extended.
  EXPECT_EQ(Decode("\xE9"), u"\u00e9");
  EXPECT_EQ(Decode("abcdef", 4), u"abc");

  uint16_t wide[8];
  WidenText(wide, "\xE9z", 7);
  EXPECT_EQ(wide[0], 0xE9);
  EXPECT_EQ(wide[2], 0);
  char narrow[8];
  NarrowText(narrow, cafe, 3);
  EXPECT_STREQ(narrow, "caf");
}

TEST(NameText, FixedFromDouble) {
  EXPECT_EQ(FixedFromDouble(1.5), 0x00018000);
  EXPECT_EQ(FixedFromDouble(2.0), 0x00020000);
  // -1.5 is 0xFFFE8000 in 16.16 form: the high half reads as -2 and the low half adds 0.5.
  uint32_t negative = static_cast<uint32_t>(FixedFromDouble(-1.5));
  EXPECT_EQ(static_cast<int16_t>(negative >> 16), -2);
  EXPECT_EQ(negative & 0xFFFF, 0x8000u);
}
