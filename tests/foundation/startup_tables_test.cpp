// The tables the application reads at start-up: name ranges and the sorted keyword table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/keyword_table.h"
#include "foundation/name_range.h"
#include "test_support.h"

namespace fs = std::filesystem;
using lumitest::TempDir;

namespace {

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(NameRanges, FilesOfTheFolder) {
  TempDir dir;
  const fs::path folder = dir / "name ranges";
  WriteText(folder / "b.dat", "%%KORVANE NAMERANGE\t  Latin basic\r\nA\r\n% comment\r\n\r\n\t\tB  \r\n   \r\nc.sc\n");
  WriteText(folder / "a.DAT", "%%KORVANE NAMERANGE\n");
  WriteText(folder / "c.dat", "%%KORVANE NAME RANGE\nX\n");  // not the keyword
  WriteText(folder / "d.txt", "%%KORVANE NAMERANGE txt\nY\n");
  WriteText(folder / "e.dat", "%%KORVANE NAMERANGE " + std::string(300, 't') + "\n" + std::string(3000, 'n') + "\n");
  NameRangeList().push_back(std::make_unique<NAMERANGE>());  // an earlier load goes
  LoadNameRanges(dir.path().string() + "/");
  const auto& list = NameRangeList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_STREQ(list[0]->name, "");  // only the keyword line
  EXPECT_TRUE(list[0]->names.empty());
  EXPECT_STREQ(list[1]->name, "Latin basic");
  EXPECT_EQ(list[1]->names, (std::vector<std::string>{"A", "B  ", "c.sc"}));
  EXPECT_EQ(std::string(list[2]->name), std::string(255, 't'));
  EXPECT_EQ(list[2]->names, (std::vector<std::string>{std::string(2047, 'n')}));
  EXPECT_EQ(FindNameRange("Latin basic"), 1);
  NAMERANGE r;
  EXPECT_FALSE(ReadNameRangeFile(r, (dir / "missing.dat").string()));
  EXPECT_FALSE(ReadNameRangeFile(r, (folder / "c.dat").string()));
  FreeNameRanges();
}

TEST(KeywordTable, SortedByLengthThenLetters) {
  SKeywordTable t;
  t.Put(3, "/Private");   // zero-terminated at this position
  t.Put(8, "/FontInfo");  // length-prefixed at a multiple of 8
  t.Put(11, "/Encoding");
  t.Put(16, "/end");
  t.Put(17, "/CharStrings");
  NormalizeKeywordTable(t);
  // 85 empty slots first, then by length, then letters without case.
  const int32_t first = t.byLength[4];
  EXPECT_EQ(first, 85);
  EXPECT_STREQ(t.slots[85] + 1, "/end");
  EXPECT_STREQ(t.slots[86] + 1, "/Private");
  EXPECT_STREQ(t.slots[87] + 1, "/Encoding");
  EXPECT_STREQ(t.slots[88] + 1, "/FontInfo");
  EXPECT_STREQ(t.slots[89] + 1, "/CharStrings");
  EXPECT_EQ(t.byLength[9], 87);  // the first slot of length 9 is "/Encoding"
  EXPECT_EQ(t.byLength[8], 86);
  EXPECT_EQ(t.byLength[5], -1);
  EXPECT_EQ(t.index[87], 11);
  EXPECT_EQ(t.inverse[11], 87);
  EXPECT_EQ(t.inverse[8], 88);
  EXPECT_EQ(FindKeyword(t, "/fontinfo"), 8);
  EXPECT_EQ(FindKeyword(t, "/Encoding"), 11);
  EXPECT_EQ(FindKeyword(t, "/Encodinx"), -1);
  EXPECT_EQ(FindKeyword(t, ""), -1);
  // Sorting again changes nothing.
  SKeywordTable copy = t;
  NormalizeKeywordTable(t);
  EXPECT_EQ(std::memcmp(copy.slots, t.slots, sizeof t.slots), 0);
}
