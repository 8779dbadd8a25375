// The layout model's base: tags, names, the bounded big-endian reader and the text helpers.
#include "sfnt_fixture.h"
#include "opentype/sfnt/ot_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using otsfnt::CodeOf;

namespace {

// Takes ownership of a text function's result: copies it, then frees it with std::free, so the
// caller must not touch the pointer again. A null result becomes "<null>", which lets a table of
// expected strings tell "no result" from an empty one.
std::string Owned(char* text) {
  std::string s = text ? text : "<null>";
  std::free(text);
  return s;
}

TEST(OtTag, SetEqualsAndValue) {
  OT_TAG ab;
  OT_TAG::Set(ab, "ab");
  // Text shorter than four characters is filled up with zero bytes, so "ab" is stored as 61 62 00
  // 00.
  EXPECT_EQ(std::memcmp(ab.bytes, "ab\0\0", 4), 0);
  const char abx[4] = {'a', 'b', 0, 'x'};
  // Equals stops at the first zero byte, so the 'x' behind it in the fourth place goes unseen and
  // the two count as equal.
  EXPECT_TRUE(OT_TAG::Equals(reinterpret_cast<const char*>(ab.bytes), abx));
  OT_TAG abxTag;
  std::memcpy(abxTag.bytes, abx, 4);
  EXPECT_NE(ab, abxTag);  // == looks at all four bytes
  EXPECT_TRUE(ab.TextEquals("ab"));

  EXPECT_EQ(OT_TAG("TRK ").Value(), 0x54524B20u);  // trailing spaces stay
  EXPECT_EQ(OT_TAG(0x68656164u), OT_TAG("head"));
  // Text longer than four characters is cut, so "kernel" gives the tag "kern".
  EXPECT_EQ(OT_TAG::ToString(OT_TAG("kernel")), "kern");
  OT_TAG none;
  OT_TAG::Set(none, nullptr);
  EXPECT_EQ(none.Value(), 0u);
}

TEST(OtObject, NamesAreCopiedExactly) {
  OT_TAGOBJECT o(OT_TAG("liga"), "feature liga {\n} liga;\n");
  EXPECT_STREQ(o.Name(), "feature liga {\n} liga;\n");
  o.SetLabel("\x01\x02");
  EXPECT_STREQ(o.Label(), "\x01\x02");
  o.SetName("");
  ASSERT_NE(o.Name(), nullptr);  // empty is not unset
  EXPECT_STREQ(o.Name(), "");
  o.SetName(nullptr);
  EXPECT_EQ(o.Name(), nullptr);
  EXPECT_EQ(o.TagValue(), OT_TAG("liga").Value());
}

TEST(OtBuffer, BoundsTabled) {
  const uint8_t data[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  OT_BUFFER b;
  b.Init(data, 6);
  EXPECT_EQ(b.ReadU16(4), 0x9ABC);
  EXPECT_EQ(b.ReadU32(0), 0x12345678u);
  // A read at a given offset also moves the position. ReadU32(0) left it at 4, so this read takes
  // bytes 4 and 5.
  EXPECT_EQ(b.ReadU16(), 0x9ABC);  // the current position
  EXPECT_EQ(b.ReadU8(1), 0x34);

  // The rows share b and run in order, so a row that depends on the position seeks first. The code
  // is 0 when nothing is thrown and -100 when a read or seek leaves the six bytes. For the huge
  // byte count, 4 + 0x7FFFFFFF would turn negative in a signed 32-bit sum and slip under a plain
  // comparison with the size.
  struct Case {
    const char* what;
    std::function<void()> f;
    int32_t code;
  } cases[] = {
      {"u16 at size - 2", [&] { b.ReadU16(4); }, 0},
      {"u16 at size - 1", [&] { b.ReadU16(5); }, -100},
      {"seek to size", [&] { b.Seek(6); }, 0},
      {"read after seek to size", [&] { b.Seek(6), b.ReadU8(); }, -100},
      {"seek past size", [&] { b.Seek(7); }, -100},
      {"all bits set is a position", [&] { b.ReadU8(0xFFFFFFFFu); }, -100},
      {"u32 at size - 3", [&] { b.ReadU32(3); }, -100},
      {"bytes past the end", [&] { uint8_t d[8]; b.Seek(0), b.ReadBytes(d, 7); }, -100},
      // A count from a table that would wrap a 32-bit sum past the check.
      {"huge u16 array", [&] { uint16_t d[4]; b.ReadU16Array(d, 0x40000001, 2); }, -100},
      {"huge byte count", [&] { uint8_t d[4]; b.Seek(4), b.ReadBytes(d, 0x7FFFFFFF); }, -100},
      {"negative byte count", [&] { uint8_t d[4]; b.ReadBytes(d, -1); }, -100},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.f), c.code) << c.what;

  b.Seek(2);
  EXPECT_EQ(CodeOf([&] { b.Seek(9); }), -100);
  EXPECT_EQ(b.Position(), 2);  // a failed seek leaves the position

  // With an offset passed by pointer, the tag is read there and the offset advanced by four: bytes
  // 1 to 4 are 34 56 78 9A, and at goes from 1 to 5.
  uint32_t at = 1;
  OT_TAG tag;
  b.ReadTag(&tag, &at);
  EXPECT_EQ(at, 5u);
  EXPECT_EQ(tag.Value(), 0x3456789Au);
  uint16_t words[2];
  b.ReadU16Array(words, 2, 0);
  EXPECT_EQ(words[0], 0x1234);
  EXPECT_EQ(words[1], 0x5678);
}

TEST(OtText, ReplaceWordTabled) {
  // Only whole words are replaced: in "ab abab" the second word merely contains "ab" and stays.
  // Null, shown here as "<null>", means that nothing was replaced, which covers an empty text and
  // an empty word.
  struct Case {
    const char* text;
    const char* word;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"sub a by a.sc;", "a", "b", "sub b by a.sc;"},
      {"a [a] a-a", "a", "xyz", "xyz [xyz] xyz-xyz"},
      {"@class1 = [a];\n@class12 = [b];", "class1", "liga1", "<null>"},  // '@' is no delimiter
      {"x class1;", "class1", "liga1", "x liga1;"},
      {"ab abab", "ab", "c", "c abab"},
      {"nothing", "a", "b", "<null>"},
      {"", "a", "b", "<null>"},
      {"a", "", "b", "<null>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Owned(OT_ReplaceWord(c.text, c.word, c.replacement)), c.expected) << c.text;
  EXPECT_EQ(OT_ReplaceWord("a", "a", nullptr), nullptr);
  EXPECT_EQ(OT_ReplaceWord(nullptr, "a", "b"), nullptr);
}

TEST(OtText, FindKeywordSkipsComments) {
  char text[] = "languagesystem DFLT dflt;\n# feature kern here\nfeature liga;";
  // The first "feature", at offset 28, lies in a comment that runs to the line break, so the hit
  // must be the one at offset 46.
  char* hit = OT_FindKeyword(text, "feature", " \n;");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit - text, std::strstr("languagesystem DFLT dflt;\n# feature kern here\nfeature liga;", "\nfeature") - "languagesystem DFLT dflt;\n# feature kern here\nfeature liga;" + 1);
  char none[] = "# feature\n";
  EXPECT_EQ(OT_FindKeyword(none, "feature", " \n"), nullptr);
  // A comment of one word ends at the line break that ended the word.
  char oneWord[] = "#comment\nfeature liga;";
  EXPECT_EQ(OT_FindKeyword(oneWord, "feature", " \n;"), oneWord + 9);
  char plain[] = "a,b,,c";
  // The empty stretch between two neighbouring delimiters does not end the search.
  EXPECT_STREQ(OT_FindKeyword(plain, "c", ","), "c");
  EXPECT_EQ(OT_FindKeyword(nullptr, "c", ","), nullptr);
}

TEST(OtText, JoinLinesSizesItsBlockFromTheSeparator) {
  // Short lines with a long separator overran a block of twice the text's length.
  EXPECT_EQ(Owned(OT_JoinLines(nullptr, "a\nb\r\n\rc", " <separator> ")),
            "a <separator> b <separator> c <separator> ");
  // The separator follows a line's text, the last line included, and a run of line breaks counts
  // as one. Breaks alone therefore give an empty string, not null.
  EXPECT_EQ(Owned(OT_JoinLines(nullptr, "\n\n", ";")), "");
  char room[16];
  // With a buffer given, the result is written there and the same pointer comes back, so nothing
  // is to be freed. With null the function allocates the block, which Owned frees.
  EXPECT_EQ(OT_JoinLines(room, "x\ny", ","), room);
  EXPECT_STREQ(room, "x,y,");
}

}  // namespace
