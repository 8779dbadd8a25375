/*
 * Checks line reading, token splitting and joining, number parsing, colon-separated paths and
 * length-prefixed strings against fixed tables, and two of these areas also against Python. The
 * line tests pass their bytes through StreamOf into a rewound stream, then ReadLines calls Collect
 * for each reported line and ReadAll returns the lines with the final counter. Both Python
 * comparisons build inputs from a fixed seed, send them in one batch, and read the answers back in
 * the same order, so the generating and checking loops must stay in step.
 */
#include "ui/text_services.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/lhandlestream.h"
#include "test_support.h"

namespace {

// Copies the tokens out so they can be compared by value. The slot after the last token must hold
// a null pointer, so the array always needs one entry more than count.
std::vector<std::string> Tokens(const TOKENLIST& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.count; ++i) out.emplace_back(list.tokens[static_cast<size_t>(i)]);
  EXPECT_EQ(list.tokens[static_cast<size_t>(list.count)], nullptr);
  return out;
}

// Writing leaves the position at the end, so the stream is rewound; otherwise a reader would find
// nothing.
LHandleStream StreamOf(const std::string& bytes) {
  LHandleStream stream;
  EXPECT_EQ(stream.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
  stream.SetPosition(0, kStreamFromStart);
  return stream;
}

struct Collected {
  std::vector<std::pair<int32_t, std::string>> lines;
  // Line numbers start at 1, so 0 never matches and the whole input is read.
  int32_t stopAt = 0;
};

// Builds the string from the given length, not up to the terminator, so a zero byte inside a line
// survives. The terminator must still be there, because other callbacks treat the line as a C
// string.
int32_t Collect(char* line, int32_t length, int32_t number, LineCallbackSlot*, void* user) {
  auto* c = static_cast<Collected*>(user);
  EXPECT_EQ(line[length], '\0');
  c->lines.emplace_back(number, std::string(line, static_cast<size_t>(length)));
  return number == c->stopAt ? 7 : 0;
}

// Lines read through the callback, and the line counter at the end.
std::pair<Collected, int32_t> ReadAll(const std::string& bytes, int32_t stopAt = 0, int32_t* result = nullptr) {
  LHandleStream stream = StreamOf(bytes);
  Collected c;
  c.stopAt = stopAt;
  LineCallbackSlot slot{Collect};
  // A counter left unwritten would show up as -5, which no test expects.
  int32_t counter = -5;
  const int32_t r = ReadLines(stream, &slot, &c, &counter);
  if (result) *result = r;
  return {c, counter};
}

}  // namespace

TEST(ReadLines, LineEndsSkipsAndCounts) {
  using L = std::vector<std::pair<int32_t, std::string>>;
  struct Case {
    std::string bytes;
    L lines;
    int32_t counter;
  };
  const Case cases[] = {
      {"a\nb", {{1, "a"}, {2, "b"}}, 3},
      {"a\n\rb\n\r", {{1, "a"}, {2, "b"}}, 4},  // LF CR is one end; the appended one too
      {"a\r\nb\r\n", {{1, "a"}, {3, "b"}}, 6},  // CR LF leaves an empty line, counted
      {"# note\n\x1a\nx\n", {{3, "x"}}, 5},
      {"", {}, 2},
      {"a\rb\rc", {{1, "a"}, {2, "b"}, {3, "c"}}, 4},
      {std::string("a\0b\n", 4), {{1, std::string("a\0b", 3)}}, 3},
  };
  for (const Case& c : cases) {
    auto [got, counter] = ReadAll(c.bytes);
    EXPECT_EQ(got.lines, c.lines) << c.bytes;
    EXPECT_EQ(counter, c.counter) << c.bytes;
  }
}

TEST(ReadLines, StopsAtTheCallbacksWordAndAtAnOverlongLine) {
  int32_t result = 0;
  // The callback's nonzero value comes back as the result, the counter stays on the line that
  // stopped the reading, and c is never delivered.
  auto [stopped, counter] = ReadAll("a\nb\nc\n", 2, &result);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(stopped.lines.size(), 2u);

  // Lines close to the buffer's size still pass, wherever they begin.
  const std::string near(kReadLinesBufferSize - 3, 'x');
  auto [fits, fitsCounter] = ReadAll(std::string(9000, '\n') + near + "\nz", 0, &result);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(fits.lines.size(), 2u);
  EXPECT_EQ(fits.lines[0].second, near);
  EXPECT_EQ(fitsCounter, 9003);

  // The overlong line is number 3, after "ok" and an empty line, and the counter stays there. With
  // the empty tail, "after" simply makes that line longer; in both cases only "ok" is delivered.
  for (const std::string& tail : {std::string("\n"), std::string()}) {
    auto [got, at] = ReadAll("ok\n\n" + std::string(kReadLinesBufferSize, 'y') + tail + "after\n", 0, &result);
    EXPECT_EQ(result, kReadLinesLineTooLong);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(got.lines.size(), 1u);
  }

  // A null slot, or one given no function, is refused with -1 before the counter is written.
  LHandleStream stream = StreamOf("a\n");
  LineCallbackSlot empty;
  int32_t untouched = 99;
  EXPECT_EQ(ReadLines(stream, nullptr, nullptr, &untouched), -1);
  EXPECT_EQ(ReadLines(stream, &empty, nullptr, &untouched), -1);
  EXPECT_EQ(untouched, 99);
}

TEST(ReadLines, ACallbackHandsTheRestToAnother) {
  // Static storage lets the lambda below use this pointer without capturing it; a capturing lambda
  // could not convert to the plain function pointer the slot holds.
  static int32_t (*const second)(char*, int32_t, int32_t, LineCallbackSlot*, void*) =
      [](char* line, int32_t, int32_t, LineCallbackSlot*, void* user) -> int32_t {
    static_cast<std::string*>(user)->append("2").append(line);
    return 0;
  };
  LineCallbackSlot slot{[](char* line, int32_t, int32_t, LineCallbackSlot* self, void* user) -> int32_t {
    static_cast<std::string*>(user)->append("1").append(line);
    // Takes effect from the next line, so ReadLines has to fetch the function from the slot for
    // every line instead of keeping a copy.
    self->fn = second;
    return 0;
  }};
  std::string seen;
  LHandleStream stream = StreamOf("a\nb\nc");
  EXPECT_EQ(ReadLines(stream, &slot, &seen, nullptr), 0);
  EXPECT_EQ(seen, "1a2b2c");
}

// Random files of mixed line ends, some larger than the buffer, against a plain model.
TEST(ReadLines, AgreesWithAModelOnMixedLineEnds) {
  LUMI_REQUIRE_PYTHON();
  // Each input line is one file in hex. The model appends LF CR as ReadLines does, consumes LF CR
  // as one end, and takes any other CR or LF alone. The [:-1] drops only the piece after the final
  // newline.
  const char* model = R"(
import sys
for hexdata in sys.stdin.read().split("\n")[:-1]:
    data = bytes.fromhex(hexdata) + b"\n\r"
    i = start = 0
    line = 1
    out = []
    while i < len(data):
        c = data[i]
        if c in (10, 13):
            seg = data[start:i]
            if seg and seg[0] not in (0x23, 0x1a):
                out.append("%d:%s" % (line, seg.hex()))
            i += 2 if c == 10 and i + 1 < len(data) and data[i + 1] == 13 else 1
            start = i
            line += 1
        else:
            i += 1
    print(" ".join(out), "END%d" % line)
)";
  std::mt19937 random(43);
  std::vector<std::string> files;
  const char* pieces[] = {"\n", "\r", "\r\n", "\n\r", "#", "\x1a", "\0", "ab", "Z"};
  for (int f = 0; f < 40; ++f) {
    std::string bytes;
    // The first four files aim for 150000 to 249999 bytes, the rest for under 400. A long run of w
    // may overshoot the target.
    const size_t target = f < 4 ? 150000 + random() % 100000 : random() % 400;
    while (bytes.size() < target) {
      if (random() % 50 == 0) bytes += std::string(random() % 20000, 'w');
      else bytes += pieces[random() % std::size(pieces)];
    }
    files.push_back(bytes);
  }
  std::string input;
  static const char* hex = "0123456789abcdef";
  for (const std::string& file : files) {
    // Hex keeps the files' own line ends from being mistaken for the newline that separates one
    // file from the next.
    for (unsigned char c : file) input += {hex[c >> 4], hex[c & 15]};
    input += "\n";
  }
  const std::optional<std::string> expected = lumitest::RunPython(model, {}, input);
  ASSERT_TRUE(expected);
  std::istringstream lines(*expected);
  for (const std::string& file : files) {
    std::string want;
    ASSERT_TRUE(std::getline(lines, want));
    auto [got, counter] = ReadAll(file);
    std::string have;
    for (const auto& [number, text] : got.lines) {
      have += std::to_string(number) + ":";
      for (unsigned char c : text) have += {hex[c >> 4], hex[c & 15]};
      have += " ";
    }
    have += "END" + std::to_string(counter);
    EXPECT_EQ(have, want) << "file of " << file.size() << " bytes";
  }
}

TEST(SplitTokens, MergingAndPlainDelimiters) {
  using V = std::vector<std::string>;
  struct Case {
    const char* set;
    std::string text;
    V tokens;
  };
  // A plus after the delimiter merges runs of it, so "a  b" gives two tokens instead of three.
  // Merging does not remove an empty token at the start or end, while an empty text gives no
  // tokens at all.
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
  // With a null set the return value is the number of characters copied to rawText, not a token
  // count.
  EXPECT_EQ(SplitTokens(nullptr, text, 5, list), 5);
  EXPECT_EQ(std::string(list.rawText.data(), static_cast<size_t>(list.rawLength)), "a b c");
  EXPECT_EQ(list.count, 0);
}

TEST(JoinTokens, RebuildsTheLineWithSingleSeparators) {
  char line[] = "STARTCHAR  A acute";
  TOKENLIST list;
  ASSERT_EQ(SplitTokens(" +", line, static_cast<int32_t>(sizeof line - 1), list), 3);
  // Tokens are dropped from the front, so STARTCHAR goes and the join starts at A.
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
  // Had the join written its '-' into the shared empty token, this later split would show it in
  // its first token.
  SplitTokens(" ", other, 2, list);
  EXPECT_STREQ(list.tokens[0], "");

  // Dropping more tokens than the list holds empties it, and joining an empty list gives null
  // rather than "".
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
  // Parsing stops at the first character that is no digit in the base, and end points to it.
  EXPECT_EQ(ParseUnsigned("19", &end, 8), 1);
  EXPECT_STREQ(end, "9");
  EXPECT_EQ(ParseUnsigned("12ab", &end, 10), 12);
  EXPECT_STREQ(end, "ab");
  EXPECT_EQ(ParseSigned("-2147483648", nullptr, 10), INT32_MIN);
  // 4294967297 is 2^32 + 1, so the low 32 bits leave 1; likewise 65537 is 2^16 + 1 for the short
  // below.
  EXPECT_EQ(ParseSigned("4294967297", nullptr, 10), 1);  // wraps
  EXPECT_EQ(ParseShort("65537", nullptr, 10), 1);
  EXPECT_EQ(ParseShort("-32768", nullptr, 10), INT16_MIN);
  EXPECT_EQ(ParseUnsigned("-5", nullptr, 10), 0);  // no sign for unsigned
  end = "untouched";
  EXPECT_EQ(ParseSigned("", &end, 10), 0);
  // An empty text returns 0 without touching end, so callers must initialise it.
  EXPECT_STREQ(end, "untouched");
  EXPECT_EQ(ParseSigned(nullptr, &end, 10), 0);
}


// Texts of random digits, signs and "0x" prefixes with a non-digit after them, against
// Python's int() wrapped to 32 and 16 bits.
TEST(ParseNumbers, AgreeWithPythonOnRandomTexts) {
  LUMI_REQUIRE_PYTHON();
  struct Sample {
    std::string text;
    int32_t base;
    size_t digitsEnd;
  };
  std::mt19937 random(1043);
  std::vector<Sample> samples;
  std::string input;
  const char* digits = "0123456789abcdefABCDEF";
  for (int i = 0; i < 10000; ++i) {
    const int32_t asked = std::array<int32_t, 5>{8, 10, 16, 0, 2}[random() % 5];
    const bool negative = random() % 3 == 0;
    const bool hexPrefix = random() % 4 == 0;
    // The base the parser really uses: a 0x prefix forces 16, and anything other than 8 or 16,
    // here 0 and 2, falls back to 10.
    const int32_t base = hexPrefix ? 16 : asked == 8 || asked == 16 ? asked : 10;
    const size_t width = base == 16 ? 22 : static_cast<size_t>(base);
    std::string body;
    // Up to 25 digits, enough to overflow 32 bits in each base. None at all is possible too, and
    // then end must lie just after the sign or prefix.
    for (size_t n = random() % 26; n; --n) body += digits[random() % width];
    std::string text = std::string(negative ? "-" : "") + (hexPrefix ? "0x" : "") + body;
    const size_t end = text.size();
    // The closing character is the nearest trap for each base: 8 is no octal digit, a no decimal
    // one and g no hex one.
    text += base == 8 ? "8" : base == 10 ? "a" : "g";
    samples.push_back({text, asked, end});
    // Python's int() rejects an empty string, so a missing body is sent as 0, the value the parser
    // should give.
    input += (negative ? "-" : "+") + std::string(body.empty() ? "0" : body) + " " + std::to_string(base) + "\n";
  }
  const std::optional<std::string> out = lumitest::RunPython(
      "import sys\n"
      "for l in sys.stdin:\n"
      "    t, b = l.split()\n"
      "    v = int(t[1:], int(b))\n"
      "    print(v % 2**32, (-v) % 2**32, (-v) % 2**16, v % 2**16)\n",
      {}, input);
  ASSERT_TRUE(out);
  std::istringstream rows(*out);
  for (const Sample& s : samples) {
    // Read in the order the script prints them. Python's % is never negative here, so -1 arrives
    // as 4294967295 and compares with the unsigned cast.
    uint64_t plain = 0, negated = 0, negated16 = 0, plain16 = 0;
    ASSERT_TRUE(rows >> plain >> negated >> negated16 >> plain16);
    const bool negative = s.text[0] == '-';
    const char* end = nullptr;
    EXPECT_EQ(static_cast<uint32_t>(ParseSigned(s.text.c_str(), &end, s.base)), negative ? negated : plain) << s.text;
    EXPECT_EQ(end, s.text.c_str() + s.digitsEnd) << s.text;
    EXPECT_EQ(static_cast<uint16_t>(ParseShort(s.text.c_str(), &end, s.base)), negative ? negated16 : plain16) << s.text;
    // ParseUnsigned stops at a minus sign and returns 0, so negative samples have no matching
    // value.
    if (!negative) {
      EXPECT_EQ(static_cast<uint32_t>(ParseUnsigned(s.text.c_str(), nullptr, s.base)), plain) << s.text;
    }
  }
}

TEST(ParseNumbers, HexDigitsCountTheTerminator) {
  EXPECT_TRUE(IsHexDigit(0));
  for (int c : {'0', '9', 'a', 'f', 'A', 'F'}) EXPECT_TRUE(IsHexDigit(c)) << char(c);
  // Mostly the direct neighbours of the three digit ranges. 0xC1 is 'A' with the high bit set,
  // which must not be masked away.
  for (int c : {int{'g'}, int{'G'}, int{'/'}, int{':'}, int{'@'}, int{'`'}, int{' '}, 0xC1}) EXPECT_FALSE(IsHexDigit(c)) << c;
  EXPECT_EQ(ParseSigned("-0x1F", nullptr, 10), -31);
}

TEST(ColonPaths, ConversionRelativeAndResolved) {
  char text[] = "a\\b/c";
  // Converts both kinds of slash in place and returns the address of the terminator.
  EXPECT_EQ(ToColonPath(text), text + 5);
  EXPECT_STREQ(text, "a:b:c");

  struct Case {
    const char* base;
    const char* target;
    std::optional<std::string> relative;
  };
  // One leading colon means the base's own folder, and each further one climbs a level. From
  // "HD:a:b:c:x" to "HD:y" three folders are left, which makes four colons.
  const Case cases[] = {
      {"HD:Fonts:Sub:x", "HD:Fonts:Other:y", "::Other:y"},
      {"HD:Fonts:x", "HD:Fonts:y", ":y"},
      {"HD:Fonts:", "HD:Fonts:Sub:y", "Sub:y"},  // a base folder: the rest of the target
      {"HD:Fonts", "HD:Fonts:y", "y"},
      {"HD:a:b:c:x", "HD:y", "::::y"},
      {"HD:x", "Other:x", "Other:x"},  // another volume
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeRelativeColonPath(c.base, c.target), c.relative) << c.base << " " << c.target;
  }
  // Resolving reverses this: the first colon removes the base's last part and each further one a
  // folder, so "::Other:y" drops x and Sub.
  EXPECT_EQ(ResolveColonPath("HD:Fonts:Sub:x", "::Other:y"), "HD:Fonts:Other:y");
  EXPECT_EQ(ResolveColonPath("HD:a:b:c:x", "::::y"), "HD:y");
  EXPECT_EQ(ResolveColonPath("HD:Fonts:x", ":y"), "HD:Fonts:y");
  EXPECT_EQ(ResolveColonPath("HD:x", "Abs:y"), "Abs:y");
  EXPECT_EQ(ResolveColonPath("HD:x", ":::y"), ":::y");  // more levels than the base has
  EXPECT_EQ(ResolveColonPath("nocolon", ":y"), std::nullopt);

  const std::string longPath = "HD:" + std::string(2100, 'a');
  EXPECT_EQ(MakeRelativeColonPath(longPath.c_str(), "HD:b"), std::nullopt);
  EXPECT_EQ(MakeRelativeColonPath("HD:b", longPath.c_str()), std::nullopt);
  // The climb and the rest together must stay within the limit.
  std::string deep = "HD:";
  for (int i = 0; i < 600; ++i) deep += "d:";
  deep += "x";
  // The paths have 1204 and 1005 characters, but the result would need 601 colons plus 1002
  // characters, 1603 in all.
  const std::string far = "HD:" + std::string(1000, 'f') + ":y";
  EXPECT_EQ(MakeRelativeColonPath(deep.c_str(), far.c_str()), std::nullopt);
}

TEST(CountedStrings, LengthHighByteFirstAndShortReads) {
  LHandleStream stream;
  ASSERT_TRUE(WriteCountedString(stream, ""));
  ASSERT_TRUE(WriteCountedString(stream, nullptr));
  const std::string long300(300, 'q');
  ASSERT_TRUE(WriteCountedString(stream, long300.c_str()));
  ASSERT_EQ(stream.GetLength(), 2 + 2 + 2 + 300);
  const auto* bytes = static_cast<const uint8_t*>(stream.GetDataHandle()->data);
  // The length takes two bytes: 300 is 1 * 256 + 44. A null pointer is written just like an empty
  // string.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0, 0, 0, 0, 1, 44}));
  stream.SetPosition(0, kStreamFromStart);
  EXPECT_EQ(ReadCountedString(stream), "");
  EXPECT_EQ(ReadCountedString(stream), "");
  EXPECT_EQ(ReadCountedString(stream), long300);
  // At the end of the stream the result is nullopt, which keeps it distinct from a stored empty
  // string.
  EXPECT_EQ(ReadCountedString(stream), std::nullopt);

  // One input ends inside the length, the other promises 5 bytes and has 3. The literal is split
  // because "\x05abc" would be read as a single hex escape, and its size is given because it
  // begins with a zero byte.
  for (const std::string& cut : {std::string("\x01"), std::string("\x00\x05" "abc", 5)}) {
    LHandleStream s = StreamOf(cut);
    EXPECT_EQ(ReadCountedString(s), std::nullopt);
  }
}
