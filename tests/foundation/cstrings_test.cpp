/*
 * Exercises a list of strings and its sorted variant through editing, streaming and loading from
 * text files. All copies a list into a vector so that a test can compare the whole contents at
 * once. The stream tests read into a sorted list, which must come out in order whatever order the
 * stream holds, and the failure tests check what remains after a read or load stops early.
 */
#include "foundation/cstrings.h"

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "test_helpers.h"
#include "test_support.h"

namespace {

// Stays below Count because GetString returns null past the end, and a std::string cannot be built
// from null.
std::vector<std::string> All(const CStrings& s) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < s.Count(); ++i) out.emplace_back(s.GetString(i));
  return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(CStrings, ZeroBasedListThatStaysLocked) {
  CStrings s;
  EXPECT_EQ(s.Add("one"), 0);
  EXPECT_EQ(s.Add("two"), 1);
  EXPECT_EQ(s.Insert(0, "zero"), 0);
  EXPECT_EQ(s.SetString(2, "TWO!"), 2);
  EXPECT_EQ(All(s), (V{"zero", "one", "TWO!"}));
  // The size includes the terminator: four characters plus one.
  EXPECT_EQ(s.GetStringSize(2), 5);
  EXPECT_EQ(s.Find("one"), 1);
  EXPECT_EQ(s.Find("on"), -1);
  EXPECT_EQ(s.Remove("absent"), 0);
  EXPECT_EQ(s.Remove("one"), 2);  // its 1-based array index
  EXPECT_EQ(s.RemoveAt(5), 0);
  EXPECT_EQ(s.GetString(5), nullptr);
  EXPECT_TRUE(s.IsLocked());
  EXPECT_EQ(s.Append("sneaky", 7), 0);  // the generic operations are refused from outside
  EXPECT_EQ(s.Count(), 2);
  CStrings copy(s);
  EXPECT_TRUE(copy.IsLocked());
  CStrings assigned;
  assigned = s;
  EXPECT_EQ(All(assigned), All(s));
  s.Clear();
  EXPECT_EQ(s.Count(), 0);
  EXPECT_TRUE(s.IsLocked());
}

TEST(CStrings, SortedListOrdersBytesUnsigned) {
  CSortedCStrings s;
  // As signed chars the 0xE9 bytes would be negative and sort before "B"; the expected order puts
  // them last. Both copies of "a" are kept.
  for (const char* t : {"b", "a", "B", "ab", "\xe9t\xe9", "a"}) s.Add(t);
  EXPECT_EQ(All(s), (V{"B", "a", "a", "ab", "b", "\xe9t\xe9"}));
  CStringComparator c;
  EXPECT_LT(c.Compare("a", "ab", 2, 3), 0);
  EXPECT_GT(c.Compare("\x80", "z", 2, 2), 0);
  EXPECT_EQ(c.Compare("x", "x", 2, 2), 0);
}

TEST(CStrings, StreamFormInBothByteOrders) {
  for (bool big : {false, true}) {
    CStrings s;
    s.Add("alpha");
    s.Add("");
    s.Add(std::string(3000, 'L').c_str());  // longer than any fixed line buffer
    LHandleStream stream;
    stream.SetSwapBytes(big);
    EXPECT_EQ(s.Write(stream), 3);
    const uint8_t* bytes = stream.GetDataHandle()->data;
    // The stream starts with a four-byte count of 3, whose low byte comes first in little-endian
    // form and last, at offset 3, in big-endian form.
    EXPECT_EQ(bytes[big ? 3 : 0], 3);
    stream.SetPosition(0, kStreamFromStart);
    CSortedCStrings back;
    EXPECT_EQ(back.Read(stream), 3);
    EXPECT_EQ(All(back), (V{"", std::string(3000, 'L'), "alpha"}));
    EXPECT_TRUE(back.IsKeptSorted());
  }
}

TEST(CStrings, TruncatedOrHostileStreamsAreRefused) {
  struct Case { std::vector<uint8_t> bytes; int32_t code; size_t kept; };
  const Case cases[] = {
      {{2, 0, 0, 0, 1, 0, 0, 0, 'a'}, -19, 1},             // second string missing
      {{1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 'a'}, -19, 0},  // a length far past the data
      {{1, 0, 0}, -19, 0},
      {{0xff, 0xff, 0xff, 0xff}, -50, 0},  // negative count
  };
  for (const auto& c : cases) {
    LHandleStream stream = ftest::StreamOf(c.bytes);
    CSortedCStrings s;
    try {
      s.Read(stream);
      ADD_FAILURE() << "accepted";
    } catch (const CodedError& e) {
      EXPECT_EQ(e.Code(), c.code);
    }
    // Strings read before the failure stay in the list, but the list no longer counts as kept
    // sorted.
    EXPECT_EQ(static_cast<size_t>(s.Count()), c.kept);
    EXPECT_FALSE(s.IsKeptSorted());
    EXPECT_TRUE(s.IsLocked());
  }
}

TEST(CStrings, TextFilesLineByLine) {
  lumitest::TempDir dir;
  struct Case { std::string bytes; V lines; };
  // CR LF, a lone LF and a lone CR each end a line, and a final line end adds no empty line after
  // it. An empty file still gives one empty line. Overlong lines are split: 32770 = 32766 + 4.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"", {""}},
      {"\n", {""}},
      {"x\n\ny\r\rz", {"x", "", "y", "", "z"}},
      {std::string(32770, 'q'), {std::string(32766, 'q'), "qqqq"}},
  };
  for (const auto& c : cases) {
    lumitest::WriteFileBytes(dir / "t.txt", std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    CStrings s;
    EXPECT_EQ(s.LoadTextFile((dir / "t.txt").string()), static_cast<int32_t>(c.lines.size()));
    EXPECT_EQ(All(s), c.lines);
  }
  CSortedCStrings sorted;
  sorted.Add("keep?");
  EXPECT_EQ(sorted.LoadTextFile((dir / "missing.txt").string()), 0);
  EXPECT_TRUE(sorted.IsKeptSorted());
}
