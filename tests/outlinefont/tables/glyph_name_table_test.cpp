/*
 * Checks the table that maps glyph names to Unicode values and back, together with the file search
 * and the slot names it shares a header with. Most tests build their own table from text and query
 * it in both directions, falling back on names such as "uni0041" that carry their code. Two tests
 * hold the shipped file against fontTools and against the table's own written form. The folder
 * tests use the single shared table, which has to be created before the accessors return it and is
 * null again after it is destroyed.
 */
#include "outlinefont/tables/glyph_name_table.h"

#include "engine/glyph/glyph_names.h"
#include "../font/outlinefont_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using outlinefonttest::DataFolderTest;

namespace {

// Starts with an empty array on each call and checks that the returned number agrees with what was
// stored, so every use also tests that the two stay in step.
std::vector<int32_t> Codes(const GLYPHNAMETABLE& t, const char* name) {
  GROWARRAY<int32_t> codes(1, 1);
  int32_t n = t.UnicodesFromName(name, codes);
  EXPECT_EQ(n, codes.Count());
  return std::vector<int32_t>(codes.Data(), codes.Data() + codes.Count());
}

// The caller owns this table. It is separate from the shared one, so these tests do not affect
// each other.
std::unique_ptr<GLYPHNAMETABLE> Table(const std::string& text) {
  auto table = std::make_unique<GLYPHNAMETABLE>();
  EXPECT_TRUE(table->ReadText(text));
  return table;
}

using V = std::vector<int32_t>;

}  // namespace

TEST(GlyphNameTable, EmptyTableGeneratesNames) {
  GLYPHNAMETABLE t;
  // Codes up to 0xFFFE get "uni" and four digits, larger ones "u" and as many digits as they need.
  // 0xFFFF stands for no code, so it has no name, just like a negative value.
  EXPECT_EQ(t.NameFromUnicode(0x41), "uni0041");
  EXPECT_EQ(t.NameFromUnicode(0x10000), "u10000");
  EXPECT_EQ(t.NameFromUnicode(0x1F600), "u1F600");
  EXPECT_EQ(t.NameFromUnicode(0xFFFF), "");
  EXPECT_EQ(t.NameFromUnicode(-1), "");
  EXPECT_EQ(Codes(t, "uni00E9"), V{0xE9});
  EXPECT_EQ(Codes(t, "A"), V{});
  EXPECT_EQ(Codes(t, "uniFFFF"), V{});
  EXPECT_EQ(Codes(t, nullptr), V{});
  // Two different failures: -1 for a name that is not known, 0xFFFF for no name at all.
  EXPECT_EQ(t.UnicodeFromName("A"), -1);
  EXPECT_EQ(t.UnicodeFromName(nullptr), 0xFFFF);
}

// "uni" takes exactly four hexadecimal digits, so both "uni004" and "uni10000" fail, and "u41" is
// too short. The prefix must be in small letters, the digits need not be. 0x7FFFFFFF is the
// largest value an int32_t holds, so "uFFFFFFFF" is refused. "uniFFFF" does parse here; it is the
// table's lookup that turns it away.
TEST(GlyphNameTable, ParseUnicodeName) {
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {
      {"uni0041", 0x41}, {"u10000", 0x10000}, {"uni10000", -1}, {"u41", -1},     {"uniFFFF", 0xFFFF},
      {"u1f600", 0x1F600}, {"uniGHIJ", -1},   {"u7FFFFFFF", 0x7FFFFFFF}, {"uFFFFFFFF", -1}, {"U0041", -1},
      {"uni004", -1},      {nullptr, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUnicodeName(c.name), c.code) << (c.name ? c.name : "null");
}

TEST(GlyphNameTable, ReadsRowsAsStated) {
  auto table = Table(
      "%%KORVANE NAMETABLE with words after it\r\n"
      "% a comment\n"
      "0x41 A\r\n"
      "0x41 !Alpha_alt\n"
      "65 Aacute_dec\n"      // decimal
      "0101 Aoct\n"          // octal 0101 = 0x41
      "-5 minus\n"           // skipped
      "0x42\n"               // no name: skipped
      "0x43 !\n"             // a lone "!" is skipped
      "  0x1F600  grinning trailing words\n"
      "0x1F600 !smile\n"
      "0x10000 linearb\n"
      "0x42 B\x01\n");  // trailing control characters go
  const GLYPHNAMETABLE& t = *table;
  // Thirteen rows follow the header: one is a comment and three are skipped, for the negative
  // code, the missing name and the lone "!". Nine minus the comment's share would mislead, so
  // count the names: four for 0x41, two for 0x1F600, and one each for 0x10000 and 0x42.
  EXPECT_EQ(t.Count(), 8);
  EXPECT_EQ(t.NameFromUnicode(0x41), "A");  // the first primary of the file wins
  EXPECT_EQ(t.UnicodeFromName("Alpha_alt"), 0x41);
  EXPECT_EQ(t.UnicodeFromName("Aoct"), 0x41);
  EXPECT_EQ(t.UnicodeFromName("Aacute_dec"), 0x41);
  EXPECT_EQ(t.FindName("minus"), -1);
  EXPECT_EQ(t.NameFromUnicode(0x42), "B");
  EXPECT_EQ(t.NameFromUnicode(0x1F600), "grinning");
  EXPECT_EQ(t.UnicodeFromName("smile"), 0x1F600);
  EXPECT_EQ(t.NameFromUnicode(0x10000), "linearb");
  // The neighbouring code has no row, so its name is generated instead of taken from the nearest
  // entry.
  EXPECT_EQ(t.NameFromUnicode(0x10001), "u10001");
  EXPECT_EQ(Codes(t, "smile"), V{0x1F600});

  // An alternate never names its code.
  auto alt = Table("%%KORVANE NAMETABLE\n0x41 !Alpha_alt\n");
  EXPECT_EQ(alt->NameFromUnicode(0x41), "uni0041");
  EXPECT_EQ(alt->UnicodeFromName("Alpha_alt"), 0x41);
}

TEST(GlyphNameTable, HeaderAndLineLimits) {
  GLYPHNAMETABLE t;
  // Without the full header nothing is read, even if valid rows follow; a header one letter short
  // fails as well.
  EXPECT_FALSE(t.ReadText("%\n0x41 A\n"));
  EXPECT_EQ(t.Count(), 0);
  EXPECT_FALSE(t.ReadText(""));
  EXPECT_FALSE(t.ReadText("%%KORVANE NAMETABL\n"));
  EXPECT_FALSE(t.Read("/nonexistent/glyphnames.txt"));

  // A line over the limit ends the reading; the rows before it stay.
  std::string text = "%%KORVANE NAMETABLE\n0x41 A\n0x42 " + std::string(GLYPHNAMETABLE::kMaxLine, 'b') + "\n0x43 C\n";
  // The overlong line is not an error: the result is still true, with the row for 0x41 kept and
  // the one for 0x43 not reached.
  EXPECT_TRUE(t.ReadText(text));
  EXPECT_EQ(t.Count(), 1);
  // "0x42 " takes five characters, so this line is exactly as long as the limit allows. The count
  // of 2 afterwards also shows that a new reading replaces the old rows, and that a last line
  // without a newline is read.
  std::string longest = "0x42 " + std::string(GLYPHNAMETABLE::kMaxLine - 5, 'b');
  EXPECT_TRUE(t.ReadText("%%KORVANE NAMETABLE\n" + longest + "\n0x43 C"));
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.NameFromUnicode(0x43), "C");
}

TEST(GlyphNameTable, FindAllByNameHitFirst) {
  auto table = Table("%%KORVANE NAMETABLE\n1 a\n2 m\n3 m\n4 m\n5 z\n");
  const GLYPHNAMETABLE& t = *table;
  GROWARRAY<int32_t> found(1, 1);
  ASSERT_EQ(t.FindAllByName("m", found), 3);
  // The entries sit at 1, 2, 3 of the name order; the bisection meets the middle one first.
  EXPECT_EQ(found.Data()[0], t.FindName("m"));
  // Only the first position is fixed. The other hits may come in any order, so the codes are
  // compared as a set.
  std::set<int32_t> codes;
  for (int32_t i = 0; i < 3; ++i) codes.insert(t.EntryAt(found.Data()[i])->code);
  EXPECT_EQ(codes, (std::set<int32_t>{2, 3, 4}));
  EXPECT_EQ(t.FindAllByName("q", found), 0);
  // A search without a hit also empties the array, so the three earlier positions do not linger.
  EXPECT_EQ(found.Count(), 0);
}

TEST(GlyphNameTable, NamesCompareAsUnsignedBytes) {
  // The first name begins with a byte above 127. Where char is signed, a plain comparison would
  // put it before the ASCII names, and a bisection using a different order from the sort would
  // miss it.
  auto t = Table("%%KORVANE NAMETABLE\n1 \xC3\xA9t\xC3\xA9\n1 !z\n1 !Z\n2 a\n");
  EXPECT_EQ(t->UnicodeFromName("\xC3\xA9t\xC3\xA9"), 1);
  EXPECT_EQ(t->UnicodeFromName("z"), 1);
  // Within a code the written rows go by name, bytes of 128 and up after ASCII.
  EXPECT_EQ(t->Text(), "%%KORVANE NAMETABLE\n0x0001 !Z\n0x0001 !z\n0x0001 \xC3\xA9t\xC3\xA9\n0x0002 a\n");
}

TEST(GlyphNameTable, ShippedTableAgreesWithTheGlyphList) {
  LUMI_REQUIRE_PYTHON("fontTools.agl");
  GLYPHNAMETABLE t;
  ASSERT_TRUE(t.Read(outlinefonttest::ShippedData() + "mapping/glyphnames.txt"));
  EXPECT_EQ(t.Count(), 4200);
  // Prints two kinds of rows: L for legacy names that stand for a single code, checked from name
  // to code, and F for the preferred name of a code, checked from code to name.
  std::optional<std::string> out = lumitest::RunPython(
      "import fontTools.agl as a\n"
      "for n, c in a.LEGACY_AGL2UV.items():\n"
      "  if len(c) == 1: print('L', n, c[0])\n"
      "for c, n in a.UV2AGL.items(): print('F', n, c)\n");
  ASSERT_TRUE(out);
  std::istringstream lines(*out);
  std::string kind, name;
  int32_t code, legacy = 0, aglfn = 0;
  while (lines >> kind >> name >> code) {
    if (kind == "L") {
      ++legacy;
      // A name may belong to several codes, so the expected one only has to be among them.
      V codes = Codes(t, name.c_str());
      EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << name;
    } else {
      ++aglfn;
      EXPECT_EQ(t.NameFromUnicode(code), name) << code;
    }
  }
  // The counts keep the loop from passing on short or empty output, since it stops quietly at the
  // first row it cannot parse.
  EXPECT_EQ(legacy, 4200);
  EXPECT_GT(aglfn, 500);
}

TEST(GlyphNameTable, WrittenFormReproducesTheShippedFile) {
  GLYPHNAMETABLE t;
  std::string path = outlinefonttest::ShippedData() + "mapping/glyphnames.txt";
  ASSERT_TRUE(t.Read(path));
  std::vector<uint8_t> bytes = lumitest::ReadFileBytes(path);
  // The comparison is byte for byte, so the shipped file must keep the writer's row order and
  // number format, not just the same entries.
  EXPECT_EQ(t.Text(), std::string(bytes.begin(), bytes.end()));
}

TEST_F(DataFolderTest, CreateInstallsTheFirstFolderHoldingTheFile) {
  Write("appPC/mapping/glyphnames.txt", "%%KORVANE NAMETABLE\n0x41 A\n");
  Write("sharedUser/mapping/glyphnames.txt", "%%KORVANE NAMETABLE\n0x41 Auser\n");
  // Both folders hold the file; the user's shared folder is searched before appPC, so the name is
  // "Auser".
  GLYPHNAMETABLE* t = CreateGlyphNameTable();
  ASSERT_TRUE(t);
  EXPECT_EQ(GlyphNameTable(), t);
  EXPECT_EQ(GetGlyphNameTable(), t);
  EXPECT_EQ(t->NameFromUnicode(0x41), "Auser");

  // Written into the user's shared folder, and read back the same.
  t->ReadText("%%KORVANE NAMETABLE\n0x42 B\n0x41 !Alt\n0x1F600 smile\n0x41 A\n");
  ASSERT_TRUE(t->Write("written.txt"));
  // Rows are written by code and then by name, whatever order they were read in. The "!" does not
  // count in the sorting, or "!Alt" would come before "A".
  std::vector<uint8_t> bytes = lumitest::ReadFileBytes(Path("sharedUser/mapping/written.txt"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "%%KORVANE NAMETABLE\n0x0041 A\n0x0041 !Alt\n0x0042 B\n0x1F600 smile\n");
  EXPECT_EQ(t->NameFromUnicode(0x41), "A");  // the table itself is unchanged by the write

  // From here on t points at a destroyed table and must not be used until it is assigned again
  // below.
  DestroyGlyphNameTable();
  EXPECT_EQ(GlyphNameTable(), nullptr);
  EXPECT_EQ(GetGlyphNameTable(), nullptr);

  // Without any file the table is created empty.
  std::filesystem::remove(Path("appPC/mapping/glyphnames.txt"));
  std::filesystem::remove(Path("sharedUser/mapping/glyphnames.txt"));
  t = CreateGlyphNameTable();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Count(), 0);
  EXPECT_EQ(t->NameFromUnicode(0x41), "uni0041");
}

TEST_F(DataFolderTest, FindDataFileSearchesTheFoldersInOrder) {
  std::string path;
  EXPECT_FALSE(FindDataFile(path, "mapping", "x.txt"));
  // Even a failed search sets the path, so the result must be checked before the path is used.
  EXPECT_EQ(path, Path("appPC/mapping/x.txt"));  // the last candidate
  Write("sharedPC/mapping/x.txt", "1");
  Write("appUser/mapping/x.txt", "2");
  // Both files exist, and appUser is searched before sharedPC.
  ASSERT_TRUE(FindDataFile(path, "mapping", "x.txt"));
  EXPECT_EQ(path, Path("appUser/mapping/x.txt"));
  std::filesystem::create_directories(Path("sharedUser/mapping/x.txt"));  // a folder does not count
  ASSERT_TRUE(FindDataFile(path, "mapping", "x.txt"));
  EXPECT_EQ(path, Path("appUser/mapping/x.txt"));
  // Numbers are padded with zeros to four characters, and the minus sign counts as one of them: -1
  // gives "_-001". A number with more digits is not cut, as 10000 shows.
  for (const auto& [slot, name] : std::vector<std::pair<int32_t, std::string>>{
           {0, "_0000"}, {7, "_0007"}, {255, "_0255"}, {9999, "_9999"}, {10000, "_10000"}, {-1, "_-001"}})
    EXPECT_EQ(MakeSlotName(slot), name) << slot;
}
