/*
 * Checks the conversions between UTF-16, UTF-8, code points and single bytes, first through the
 * free functions and then through the two string classes. Texts are passed as zero-terminated
 * arrays, and most conversions are called with a null output to get the length before a buffer is
 * filled. Buffers start with filler values, so a missing terminator or a write past a limit shows
 * up.
 */
#include "greyglyph/gg_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using gg::ggString16;
using gg::ggString32;
using U16 = std::vector<uint16_t>;

// Takes a copy and adds the terminator the conversions look for. Where data() is called directly
// on the result, the pointer is good only until the end of that statement.
U16 Z(U16 units) {
  units.push_back(0);
  return units;
}

// Measures with a null output, then converts into a buffer one byte larger. The filler 0x7F in the
// last byte proves that the terminator was written, and the returned count must leave it out.
std::string Utf8Of(const U16& text, int32_t maxUnits = -1) {
  const U16 z = Z(text);
  const int32_t n = gg::Utf16ToUtf8(z.data(), nullptr, maxUnits);
  std::string out(static_cast<size_t>(n) + 1, '\x7f');
  EXPECT_EQ(gg::Utf16ToUtf8(z.data(), out.data(), maxUnits), n);
  EXPECT_EQ(out.back(), '\0');
  out.pop_back();
  return out;
}

struct Utf16Case {
  // The units carry no terminator, so their number is also the expected UnitCount, while the
  // number of codes is the expected CharCount.
  U16 units;
  std::string utf8;
  std::vector<int32_t> codes;
};

// Lone surrogates stand at the start, in the middle and at the end of a text; the one at the
// end is followed by the terminator, which must not be taken as its partner.
const Utf16Case kCases[] = {
    {{0x00E9}, "\xC3\xA9", {0xE9}},
    {{0x4E00}, "\xE4\xB8\x80", {0x4E00}},
    {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", {0x1F600}},
    {{0x20AC}, "\xE2\x82\xAC", {0x20AC}},
    {{0x41, 0x7F}, "A\x7F", {0x41, 0x7F}},
    {{0xD83D}, "\xEF\xBF\xBD", {0xFFFD}},
    {{0x41, 0xD83D}, "A\xEF\xBF\xBD", {0x41, 0xFFFD}},
    {{0xDE00, 0x41}, "\xEF\xBF\xBD" "A", {0xFFFD, 0x41}},
    {{0x41, 0xDE00, 0x42}, "A\xEF\xBF\xBD" "B", {0x41, 0xFFFD, 0x42}},
    {{0x41, 0xD83D, 0x42}, "A\xEF\xBF\xBD" "B", {0x41, 0xFFFD, 0x42}},
    {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", {0xFFFD, 0x1F600}},
    {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", {0xFFFD, 0xFFFD}},
};

TEST(GgUtf16, ConvertsToUtf8AndCodePointsWithLoneSurrogatesReplaced) {
  // In D83D D83D DE00 the first unit has no low surrogate after it and becomes FFFD. The other two
  // combine to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, giving two codes from three units.
  for (const Utf16Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.units));
    EXPECT_EQ(Utf8Of(c.units), c.utf8);
    const U16 z = Z(c.units);
    const int32_t n = gg::Utf16ToUtf32(z.data(), nullptr);
    ASSERT_EQ(n, static_cast<int32_t>(c.codes.size()));
    std::vector<int32_t> codes(static_cast<size_t>(n) + 1, -7);
    EXPECT_EQ(gg::Utf16ToUtf32(z.data(), codes.data()), n);
    EXPECT_EQ(codes.back(), 0);
    codes.pop_back();
    EXPECT_EQ(codes, c.codes);

    ggString32 s;
    s.AssignUtf16(z.data());
    EXPECT_EQ(std::vector<int32_t>(s.Data(), s.Data() + s.Length()), c.codes);
    ggString16 s16;
    s16.AssignUtf16(z.data());
    EXPECT_EQ(s16.CharCount(), n);
    EXPECT_EQ(s16.UnitCount(), static_cast<int32_t>(c.units.size()));
  }
}

TEST(GgUtf16, LimitsCountSourceUnitsAndKeepPairsWhole) {
  EXPECT_EQ(gg::Utf16ToUtf8(Z({0x20AC}).data(), nullptr), 3);
  // The limit of 2 falls between the halves of the pair, yet the pair is converted whole: one byte
  // for A and four for the emoji.
  EXPECT_EQ(Utf8Of({0x41, 0xD83D, 0xDE00, 0x42}, 2), "A\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8Of({0x41, 0x42, 0x43}, 0), "");
  EXPECT_EQ(gg::Utf16ToUtf32(Z({0x41, 0xD83D, 0xDE00, 0x42}).data(), nullptr, 2), 2);
  // A counted text ends where its count says, even on a high surrogate.
  const U16 t = {0x41, 0xD83D, 0xDE00};
  std::string out(8, '\0');
  // Here the count is strict: the DE00 just past it is not used, so D83D counts as lone and gives
  // 1 + 3 = 4 bytes.
  EXPECT_EQ(gg::Utf16RangeToUtf8(t.data(), 2, out.data()), 4);
  EXPECT_EQ(out.substr(0, 4), "A\xEF\xBF\xBD");
}

TEST(GgString32, ReserveRoundsToQuanta) {
  // 10, 257 and 1025 go up to the next multiple of 256, while 2000 is expected back unchanged.
  const struct {
    int32_t n, capacity;
  } cases[] = {{2000, 2000}, {10, 256}, {1025, 1280}, {257, 512}};
  for (const auto& c : cases) {
    ggString32 s;
    s.Reserve(c.n);
    EXPECT_EQ(s.Capacity(), c.capacity) << c.n;
  }
  ggString32 s;
  s.Reserve(10);
  s.Reserve(100);  // fits: no reallocation
  EXPECT_EQ(s.Capacity(), 256);
}

TEST(GgString32, AsciiAndUtf16Output) {
  ggString32 s;
  const int32_t codes[] = {0x41, 0xE9, 0};
  s.AssignCodes(codes);
  char ascii[3] = {1, 1, 1};
  // The result is -1 because E9 was replaced by a question mark; the text and its terminator are
  // written all the same. With a null output the call returns the length, 2.
  EXPECT_EQ(s.ToAscii(ascii), -1);
  EXPECT_EQ(std::string(ascii, 3), std::string("A?\0", 3));
  EXPECT_EQ(s.ToAscii(nullptr), 2);

  const int32_t emoji[] = {0x1F600, 0};
  s.AssignCodes(emoji);
  EXPECT_EQ(s.ToUtf16(nullptr), 2);
  uint16_t out[3] = {0x7777, 0x7777, 0x7777};
  // This limit counts output units and, unlike the one on source units above, may split a pair.
  EXPECT_EQ(s.ToUtf16(out, 1), 1);
  EXPECT_EQ(out[0], 0xD83D);
  EXPECT_EQ(out[1], 0x7777);  // no room for the terminator
  EXPECT_EQ(s.ToUtf16(out, -1), 2);
  EXPECT_EQ(U16(out, out + 3), (U16{0xD83D, 0xDE00, 0}));
}

TEST(GgString32, ComparesWithBytesAndUnits) {
  ggString32 s;
  const int32_t codes[] = {0x41, 0xE9, 0x1F600, 0};
  s.AssignCodes(codes);
  // The emoji is one code in the string but two units in the argument. The next two checks make
  // the argument stop short inside the pair and run on past the end.
  EXPECT_TRUE(s.Equals(Z({0x41, 0xE9, 0xD83D, 0xDE00}).data()));
  EXPECT_FALSE(s.Equals(Z({0x41, 0xE9, 0xD83D}).data()));
  EXPECT_FALSE(s.Equals(Z({0x41, 0xE9, 0xD83D, 0xDE00, 0x41}).data()));
  EXPECT_FALSE(s.Equals(static_cast<const uint16_t*>(nullptr)));
  // The count of 2 leaves the emoji out. Each byte is then compared as one code, so \xE9 matches
  // 0xE9 without any UTF-8 decoding.
  s.AssignCodes(codes, 2);
  EXPECT_TRUE(s.Equals("A\xE9"));
  EXPECT_TRUE(s.NotEquals("A"));
  EXPECT_FALSE(s.Equals(static_cast<const char*>(nullptr)));
}

TEST(GgString32, AppendDetachAttachAndCopies) {
  ggString32 a;
  for (int32_t c : {0x61, 0x62}) a.Append(c);
  ggString32 b = a;
  b.AppendString(a);
  EXPECT_TRUE(b.Equals("abab"));
  EXPECT_TRUE(a.Equals("ab"));
  *b.At(300) = 0x7A;  // grows, keeps what was there
  // Index 300 needs 301 places and one more for a terminator. The text still ends at the first
  // zero, so the value stored at 300 does not lengthen it.
  EXPECT_GE(b.Capacity(), 302);
  EXPECT_TRUE(b.Equals("abab"));

  int32_t length = -1;
  int32_t* buffer = b.Detach(&length);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.Data(), nullptr);
  // Attach is given no size and finds the length from the terminator, so the capacity becomes 4 +
  // 1 even though the buffer is larger. The next Append therefore has to grow.
  a.Attach(buffer);
  EXPECT_EQ(a.Length(), 4);
  EXPECT_EQ(a.Capacity(), 5);
  a.Append(0x63);
  EXPECT_TRUE(a.Equals("ababc"));
  a.Clear();
  EXPECT_TRUE(a.Equals(""));
}

TEST(GgString16, AssignsAndConverts) {
  ggString16 s;
  s.AssignAnsi("\xE9");
  EXPECT_EQ(s.UnitCount(), 1);
  EXPECT_EQ(s.Data()[0], 0x00E9);
  EXPECT_TRUE(s.Equals("\xE9"));
  EXPECT_FALSE(s.Equals("\xE9x"));
  EXPECT_FALSE(s.Equals(""));

  const int32_t codes[] = {0x1F600, 0};
  s.AssignCodes(codes);
  EXPECT_EQ(s.CharCount(), 1);
  EXPECT_EQ(s.UnitCount(), 2);
  EXPECT_TRUE(s.Equals(Z({0xD83D, 0xDE00}).data()));

  const int32_t bad[] = {0x41, 0x110000, -5, 0};  // no UTF-16 form
  s.AssignCodes(bad);
  EXPECT_TRUE(s.Equals(Z({0x41, 0xFFFD, 0xFFFD}).data()));

  // Six units make five characters, as only D83D DE00 pair up. 7F, the pair and the lone DE00 each
  // turn into one question mark, so five letters and a terminator fill the buffer exactly.
  s.AssignUtf16(Z({0x41, 0x7F, 0xD83D, 0xDE00, 0xDE00, 0x42}).data());
  EXPECT_EQ(s.CharCount(), 5);
  char ascii[6];
  // True means that something was replaced, not that the conversion succeeded; plain text returns
  // false below.
  EXPECT_TRUE(s.ToAscii(ascii));
  EXPECT_STREQ(ascii, "A???B");
  EXPECT_EQ(s.ToPlatformString(), "A???B");
  s.AssignAnsi("plain");
  EXPECT_FALSE(s.ToAscii(ascii));
  EXPECT_EQ(s.ToPlatformString(), "plain");

  ggString16 copy = s;
  s.Clear();
  EXPECT_TRUE(copy.Equals("plain"));
  EXPECT_TRUE(s.Equals(""));
  EXPECT_TRUE(ggString16().Equals(""));
}

}  // namespace
