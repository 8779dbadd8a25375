/*
 * Runs PostScript text through the tokenizer and checks the kind, text and numeric value of the
 * tokens, then the searches and line reads that work on the same stream. The helper Tokens pulls
 * tokens up to the end mark for the table tests. The other tests keep one stream across several
 * calls, because each call continues where the previous one left the read position.
 */
#include "engine/eps/ipsstream.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Token {
  int32_t kind;
  std::string text;
  bool operator==(const Token&) const = default;
};

// Lets gtest print a mismatch as kind and text instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Token& t) { return os << t.kind << " '" << t.text << "'"; }

// Every token up to and including the first end.
std::vector<Token> Tokens(const std::string& text, std::vector<int32_t>* integers = nullptr,
                          std::vector<double>* numbers = nullptr) {
  std::stringbuf buffer(text);
  ipsstream in(&buffer);
  std::vector<Token> out;
  char word[512];
  // The limit keeps a tokenizer that never reports the end from hanging the test.
  for (int i = 0; i < 100; ++i) {
    const int32_t kind = in.NextToken(word, sizeof word);
    // At the end the buffer may still hold the previous word, so its text is not taken over.
    out.push_back({kind, kind == ipsstream::kEnd ? "" : word});
    // Both members are recorded for both kinds, which keeps the two lists in step: entry i of each
    // belongs to the same token.
    if (kind == ipsstream::kInteger || kind == ipsstream::kReal) {
      if (integers) integers->push_back(in.integer);
      if (numbers) numbers->push_back(in.number);
    }
    if (kind == ipsstream::kEnd) break;
  }
  return out;
}

TEST(IpsStream, TokenKinds) {
  struct Case {
    const char* text;
    std::vector<Token> tokens;
  };
  // Kinds are written as numbers, so renumbering the constants shows up here: 0 is a name, 1 a
  // literal name, 2 a string, 4 a comment, 128 an integer, 256 a real, 1024 a hex string, 2048 a
  // structure comment. Points easily missed: a backslash does not escape a parenthesis, a raw line
  // break in a string becomes a two-character escape, a lone > counts as ], and bytes such as 0x80
  // separate words.
  const Case cases[] = {
      {"%%BoundingBox: 0 0 612 792\n", {{2048, "BoundingBox:"}, {128, "0"}, {128, "0"}, {128, "612"}, {128, "792"}}},
      {"%!PS-Adobe-3.0\n", {{4, "!PS-Adobe-3.0"}}},
      {"% a comment\nx ", {{4, " a comment"}, {0, "x"}}},
      {"12.5 -.5 1e3 ", {{256, "12.5"}, {256, "-.5"}, {256, "1e3"}}},
      {"1e +5 1.2.3 5-- ", {{0, "1e"}, {0, "+5"}, {0, "1.2.3"}, {0, "5--"}}},
      {"-7 017 09 ", {{128, "-7"}, {128, "017"}, {128, "09"}}},
      {"8#777 2#1010 16#FF ", {{128, "8#777"}, {128, "2#1010"}, {0, "16#FF"}}},
      {"(a(b)c) (x\ny\rz) (\\) ", {{2, "a(b)c"}, {2, "x\\ny\\rz"}, {2, "\\"}}},
      {"/moveto[]{}> ", {{1, "moveto"}, {8, ""}, {16, ""}, {32, ""}, {64, ""}, {16, ""}}},
      {"<48 65 6c zz>x ", {{1024, "48656c"}, {0, "x"}}},
      {"BoundingBox:0 ", {{0, "BoundingBox:"}, {128, "0"}}},
      {"abc\x80"
       "def\xff"
       "1 ",
       {{0, "abc"}, {0, "def"}, {128, "1"}}},
      {"a/b(c)d%e\n", {{0, "a"}, {1, "b"}, {2, "c"}, {0, "d"}, {4, "e"}}},
      // The last word of the stream, with nothing after it, is lost.
      {"1 moveto", {{128, "1"}}},
      {"12", {}},
      // A stray closing parenthesis stops every later read; so does a radix without base.
      {") 1 2 ", {}},
      {"#5 1 ", {}},
      {"(unterminated", {}},
  };
  for (const Case& c : cases) {
    std::vector<Token> want = c.tokens;
    want.push_back({ipsstream::kEnd, ""});
    EXPECT_EQ(Tokens(c.text), want) << c.text;
  }
}

TEST(IpsStream, NumberValues) {
  std::vector<int32_t> integers;
  std::vector<double> numbers;
  // A leading 0 means octal, so 017 is 15, and 09 stops at the 9 and yields 0. Reals also fill the
  // integer member, cut towards zero (-2.9 gives -2), and values out of range stick at the int
  // limits.
  Tokens("-7 017 09 8#777 2#1010 12.5 -.5 1e3 -2.9 99999999999 -99999999999 1e999 -1e999 ", &integers,
         &numbers);
  const std::vector<int32_t> wantIntegers = {-7, 15, 0, 511, 10, 12, 0, 1000, -2,
                                             INT_MAX, INT_MIN, INT_MAX, INT_MIN};
  EXPECT_EQ(integers, wantIntegers);
  ASSERT_EQ(numbers.size(), 13u);
  EXPECT_EQ(numbers[5], 12.5);
  EXPECT_EQ(numbers[6], -0.5);
  EXPECT_EQ(numbers[8], -2.9);
  // For an integer token that overflowed, the floating value is the limited one as well, not
  // 99999999999.
  EXPECT_EQ(numbers[9], double(INT_MAX));
}

TEST(IpsStream, RadixRules) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"8#777", true, 511}, {"2#", true, 0},      {"10#19", true, 19}, {"2#9", true, 9},  // digits not checked
      {"1#1", false, 0},    {"27#1", false, 0},   {"#1", false, 0},    {"8#7-", false, 0},
      {"017", true, 15},    {"", false, 0},       {"2#1#0", false, 0},
      // 32-bit arithmetic wraps.
      {"16#ffffffff", true, -1},
  };
  for (const Case& c : cases) {
    // The value is looked at only after success, so nothing is promised about it on failure.
    int32_t v = 12345;
    EXPECT_EQ(ipsstream::ParseRadix(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // An empty text passes this check of characters although ParseRadix refuses it, so passing does
  // not mean the number can be parsed. Letters fail here, and the token table accordingly lists
  // 16#FF as a name.
  EXPECT_TRUE(ipsstream::IsRadixText(""));
  EXPECT_FALSE(ipsstream::IsRadixText("16#FF"));
  EXPECT_TRUE(ipsstream::IsIntegerText("-0"));
  EXPECT_FALSE(ipsstream::IsIntegerText("-"));
}

TEST(IpsStream, LongWordsAndSmallBuffers) {
  const std::string word(600, 'w');
  const auto tokens = Tokens(word + " ");
  ASSERT_EQ(tokens.size(), 3u);
  // 511 characters plus the terminator fill the 512 bytes. With the one lost at the cut, 511 + 1 +
  // 88 accounts for all 600.
  EXPECT_EQ(tokens[0].text, std::string(511, 'w'));
  EXPECT_EQ(tokens[1].text, std::string(88, 'w'));  // one character lost at the cut

  // A small buffer gets a terminated prefix.
  std::stringbuf buffer("abcdef (string) <0123456789> ");
  ipsstream in(&buffer);
  // Filled with x so that a missing terminator would show. Unlike the long word above, the rest of
  // a token that does not fit is dropped: after "abc" comes the string, not "def".
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(in.NextToken(small, 4), ipsstream::kName);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(in.NextToken(small, 4), ipsstream::kString);
  EXPECT_STREQ(small, "str");
  EXPECT_EQ(in.NextToken(small, 4), ipsstream::kHexString);
  EXPECT_STREQ(small, "012");
}

TEST(IpsStream, FindText) {
  {
    std::stringbuf buffer("%!PS-Adobe-3.0 EPSF-3.0\n");
    ipsstream in(&buffer);
    ASSERT_TRUE(in.FindText("%!PS", 64));
    char word[512];
    // FindText leaves the stream at the start of the match, so the % is still there to make this a
    // comment.
    EXPECT_EQ(in.NextToken(word, sizeof word), ipsstream::kComment);
    EXPECT_STREQ(word, "!PS-Adobe-3.0 EPSF-3.0");
  }
  {
    // Found after leading bytes; the stream stands at the text.
    std::stringbuf buffer("\x01\x02junk %!PS-Adobe-2.0\n");
    ipsstream in(&buffer);
    ASSERT_TRUE(in.FindText("%!PS", 64));
    // Two control bytes and the five characters of "junk " come before the match.
    EXPECT_EQ(in.tellg(), 7);
  }
  {
    // The second '%' breaks the partial match and is not tried as a new start.
    std::stringbuf buffer("%%!PS-Adobe-3.0\n");
    ipsstream in(&buffer);
    EXPECT_FALSE(in.FindText("%!PS", 64));
  }
  {
    std::stringbuf buffer(std::string(70, ' ') + "%!PS-Adobe-3.0\n");
    ipsstream in(&buffer);
    // Seventy blanks put the text beyond the limit of 64.
    EXPECT_FALSE(in.FindText("%!PS", 64));
  }
  {
    std::stringbuf buffer("abc");
    ipsstream in(&buffer);
    EXPECT_TRUE(in.FindText(nullptr, 0));
    EXPECT_FALSE(in.FindText("abd", 0));
  }
}

class KeywordStream : public ipsstream {
public:
  using ipsstream::ipsstream;
  // The hook through which a subclass gives names an id; 7 is an arbitrary one and -1 stands for
  // no keyword.
  int32_t Keyword(const char* text) override { return std::string(text) == "lineto" ? 7 : -1; }
};

TEST(IpsStream, FindTokenAndKeyword) {
  std::stringbuf buffer("%%BeginProlog /x 1 def %%endprolog 5 lineto ");
  KeywordStream in(&buffer);
  // The match ignores case, as the stream says %%endprolog, and the tokens before it are read and
  // discarded.
  EXPECT_TRUE(in.FindToken(ipsstream::kStructure, "EndProlog"));
  EXPECT_TRUE(in.FindKeyword(7));
  // The search resumes after the lineto already found and runs to the end of the stream.
  EXPECT_FALSE(in.FindKeyword(7));

  std::stringbuf names("/lineto ");
  KeywordStream literal(&names);
  // A literal name with a slash is looked up as a keyword too.
  EXPECT_TRUE(literal.FindKeyword(7));
  std::stringbuf plain("lineto ");
  ipsstream base(&plain);
  EXPECT_FALSE(base.FindKeyword(7));
}

TEST(IpsStream, ReadLineSkipsEmptyLines) {
  std::stringbuf buffer("\n\n  first line\x01rest\n");
  ipsstream in(&buffer);
  // Room for five characters and the terminator. Byte 0x01 ends a line just as a newline does, so
  // "rest" comes back as a line of its own.
  char line[6];
  EXPECT_TRUE(in.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "first");  // the rest of the line is dropped
  EXPECT_TRUE(in.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "rest");
  EXPECT_FALSE(in.ReadLine(line, sizeof line));
}

TEST(IpsStream, MissingSourcesEndAtOnce) {
  // The cast picks the constructor taking a buffer; a bare nullptr would fit the file name as
  // well.
  ipsstream none(static_cast<std::streambuf*>(nullptr));
  char word[16];
  EXPECT_EQ(none.NextToken(word, sizeof word), ipsstream::kEnd);
  EXPECT_TRUE(none.bad());

  ipsstream missing("/nonexistent/folder/file.eps", std::ios_base::binary);
  EXPECT_TRUE(missing.fail());
  EXPECT_EQ(missing.NextToken(word, sizeof word), ipsstream::kEnd);

  lumitest::TempDir dir;
  // The blank after 12 is needed, since a word that runs into the end of the stream is lost.
  lumitest::WriteFileBytes(dir / "a.ps", {'1', '2', ' '});
  ipsstream file((dir / "a.ps").c_str(), std::ios_base::binary);
  EXPECT_EQ(file.NextToken(word, sizeof word), ipsstream::kInteger);
  EXPECT_EQ(file.integer, 12);
}

}  // namespace
