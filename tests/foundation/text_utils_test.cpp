/*
 * Tests small helpers for reading lines, checking paths, comparing rectangles, keeping stacks and
 * scanning integers. Most cases sit in tables of input and expected result, and the failure
 * message often shows the input. Lines turns a byte string into a stream and reads it to the end,
 * which also checks when the stream stops being good.
 */
#include "foundation/text_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "foundation/stacks.h"
#include "test_support.h"

namespace {

std::vector<std::string> Lines(const std::string& bytes, int32_t max) {
  std::istringstream in(bytes);
  std::vector<std::string> out;
  // The extra byte leaves room for the terminating zero after max characters. The Z filling makes
  // a missing terminator show up in the result.
  std::vector<char> buf(static_cast<size_t>(max) + 1, 'Z');
  // The body runs once even for empty input, which gives one empty line. For a text that ends in a
  // line break there is no extra line, so the reader must already have met the end of the stream
  // when it returns the last one.
  while (in.good()) {
    ReadTextLine(in, buf.data(), max);
    out.emplace_back(buf.data());
  }
  return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(ReadTextLine, LineEndsOfEveryKind) {
  struct Case { std::string bytes; int32_t max; V lines; };
  const Case cases[] = {
      {"A\r\nB\n\nC", 100, {"A", "B", "", "C"}},
      {"A\r\rB", 100, {"A", "", "B"}},
      {"A\n\rB\r\n\nC", 100, {"A", "B", "C"}},  // LF CR is one end; CR LF LF swallows the run
      {"ABCDE", 3, {"ABC", "DE"}},
      {"", 100, {""}},
      {"\n", 100, {""}},
      {"a\r\nb\r\n", 100, {"a", "b"}},
      {"a\r\nb", 100, {"a", "b"}},
      {std::string("x\0y\n", 4), 100, {"x"}},  // a zero byte ends the C string, not the line
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.bytes, c.max), c.lines) << c.bytes;
}

TEST(PathTests, FoldersFilesAndLiteralWildcards) {
  lumitest::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  // The name really contains * and ?, so it must be found as written, while similar patterns must
  // not match it.
  lumitest::WriteFileBytes(dir / "a*b?.txt", {1});
  std::string d = dir.path().string();
  EXPECT_TRUE(DirectoryExists(d + "/sub"));
  EXPECT_TRUE(DirectoryExists(d + "/sub/"));
  EXPECT_TRUE(DirectoryExists("/"));
  EXPECT_FALSE(DirectoryExists(""));
  EXPECT_FALSE(DirectoryExists(d + "/a*b?.txt"));
  EXPECT_TRUE(FileExists(d + "/a*b?.txt"));
  EXPECT_FALSE(FileExists(d + "/sub"));
  EXPECT_FALSE(FileExists(d + "/*"));       // no pattern matching
  EXPECT_FALSE(FileExists(d + "/a?b?.txt"));
  EXPECT_FALSE(FileExists(""));
}

TEST(RectFunctions, ZoomStep) {
  struct Case { plat::Rect r, s; int32_t step; };
  // A side that grows gives s / r, one that shrinks gives -(2 r) / s, and the smaller result wins.
  // Growing 100 by 100 to 300 by 200 gives 3 and 2, so 2; shrinking to 50 by 50 gives -200 / 50 =
  // -4.
  const Case cases[] = {
      {{0, 0, 100, 100}, {0, 0, 300, 200}, 2},
      {{0, 0, 100, 100}, {0, 0, 50, 50}, -4},
      {{0, 0, 100, 100}, {0, 0, 100, 100}, 1},
      {{0, 0, 0, 100}, {0, 0, 300, 300}, 1},  // an empty width counts 1, the height 3
      {{0, 0, 100, 100}, {5, 5, 5, 5}, 1},
      {{0, 0, INT32_MAX, 1}, {0, 0, 1, 1}, INT32_MIN},  // -(2 r) / s clamped, no overflow
  };
  for (const auto& c : cases) EXPECT_EQ(RectZoomStep(c.r, c.s), c.step);
  EXPECT_EQ(RectWidth({2, 3, 10, 20}), 8);
  EXPECT_EQ(RectHeight({2, 3, 10, 20}), 17);
  // The member left out gets a fixed value, and the two differ: -1 for d but 0 for c.
  IntQuad q = IntQuad::WithThird(1, 2, 3), r = IntQuad::WithFourth(1, 2, 4);
  EXPECT_EQ(q.d, -1);
  EXPECT_EQ(r.c, 0);
  EXPECT_EQ(r.d, 4);
}

TEST(Stacks, LastInFirstOutAndEmptyAnswers) {
  CDWordStack d;
  uint32_t v = 77;
  // A failed Pop leaves the caller's variable alone. Top answers 0 on an empty stack, which looks
  // the same as a pushed 0.
  EXPECT_FALSE(d.Pop(v));
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(d.Top(), 0u);
  EXPECT_FALSE(d.Drop());
  for (uint32_t i = 1; i <= 3; ++i) d.Push(i);
  EXPECT_EQ(d.GetCount(), 3);
  EXPECT_TRUE(d.Pop(v));
  EXPECT_EQ(v, 3u);
  EXPECT_TRUE(d.Drop());
  EXPECT_EQ(d.Top(), 1u);

  CStringStack s;
  std::string out = "keep";
  EXPECT_FALSE(s.Pop(out));
  EXPECT_EQ(out, "keep");
  EXPECT_EQ(s.Top(), "");
  s.Push("a");
  s.Push("b");
  EXPECT_TRUE(s.Pop(out));
  EXPECT_EQ(out, "b");
  EXPECT_EQ(s.Top(), "a");
}

TEST(ScanInteger, ReadsAsScanfConversionsDo) {
  struct Case {
    const char* text;
    int base;
    bool ok;
    int64_t value;
    int used;
  } cases[] = {
      {"65 A", 0, true, 65, 2},        {"0x41", 0, true, 0x41, 4},     {"0101", 0, true, 0101, 4},
      {"  -5", 0, true, -5, 4},        {"+7x", 10, true, 7, 2},        {"0x", 0, true, 0, 1},
      {"09", 0, true, 0, 1},           {"09", 10, true, 9, 2},         {"ff", 16, true, 255, 2},
      {"0Xff", 16, true, 255, 4},      {"x1", 0, false, 0, 0},         {"", 10, false, 0, 0},
      {"-", 10, false, 0, 0},          {"99999999999999999999", 10, true, INT64_MAX, 20},
      {"-99999999999999999999", 10, true, INT64_MIN, 21},
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    int64_t v = -12345;
    EXPECT_EQ(ScanInteger(p, c.base, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    // On failure the pointer must not have moved, not even past a lone minus sign.
    EXPECT_EQ(p - c.text, c.used) << c.text;
  }
}

TEST(TextUtils, CharToStringAndTextsDiffer) {
  EXPECT_EQ(CharToString('a'), "a");
  EXPECT_EQ(CharToString('\xE9'), "\xE9");
  EXPECT_EQ(CharToString(0), "");
  EXPECT_FALSE(TextsDiffer("abc", "abc"));
  EXPECT_TRUE(TextsDiffer("abc", "abC"));
  EXPECT_TRUE(TextsDiffer("ab", "abc"));
  // A null pointer counts as an empty text.
  EXPECT_FALSE(TextsDiffer(nullptr, ""));
  // Bytes are compared as they are, without matching upper and lower case.
  EXPECT_TRUE(TextsDiffer("\xE9", "\xC9"));
}
