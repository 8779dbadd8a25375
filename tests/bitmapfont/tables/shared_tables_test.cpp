// The bitmap font's views of the program's shared text tables: names, encodings, code pages
// and Unicode ranges read from their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/encodings.h"
#include "bitmapfont/model/font_info.h"
#include "bitmapfont/model/glyph.h"
#include "bitmapfont/model/glyphs_list.h"
#include "bitmapfont/tables/name_table.h"
#include "bitmapfont/model/unicode_index.h"
#include "bitmapfont/tables/unicode_ranges.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "outlinefont/tables/unicode_range_bits.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

namespace {

// Makes the parent folders too, so a name may contain a path. The temporary stream closes at the
// end of its statement, so the text is on disk before a reader opens the returned path.
std::string Write(const lumitest::TempDir& dir, const std::string& name, const std::string& text) {
  const auto path = (dir / name).string();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The program's glyph name table is global, so it is dropped on both sides of a test to keep
// results independent of test order. Declare this before the CNameTable: locals are destroyed in
// reverse order, which leaves the second drop until the view is gone.
struct NoNameTable {
  NoNameTable() { DestroyGlyphNameTable(); }
  ~NoNameTable() { DestroyGlyphNameTable(); }
};

TEST(NameTableView, NamesAndValues) {
  NoNameTable clean;
  CNameTable table;
  ASSERT_EQ(GetNameTable(), &table);
  // With no names loaded, a value is shown as "uni" and four hex digits. In the other direction,
  // the digits in a name are read only when the second argument is true; otherwise an unknown name
  // gives 0xFFFF.
  EXPECT_STREQ(table.NameForUnicode(0x20AC), "uni20AC");
  EXPECT_EQ(table.UnicodeForName("uni0041", true), 0x41);
  EXPECT_EQ(table.UnicodeForName("uni0041", false), 0xFFFF);
  EXPECT_EQ(table.UnicodeForName("glyph0041", true), 0x41);

  lumitest::TempDir dir;
  const auto path = Write(dir, "names.txt",
                          "%%KORVANE NAMETABLE\n65 A\n0x41 Acap\n0x41 !Aalt\n0x10000 Big\n-5 C\n66\n0x20AC Euro\n");
  // 65 and 0x41 are the same value, so three names lead to it and the first listed is the one
  // shown. The "!" before Aalt is not part of the name.
  ASSERT_TRUE(table.ReadNameTable(path));
  for (const char* n : {"A", "Acap", "Aalt"}) EXPECT_EQ(table.UnicodeForName(n, false), 0x41) << n;
  EXPECT_STREQ(table.NameForUnicode(0x41), "A");
  EXPECT_STREQ(table.NameForUnicode(0x20AC), "Euro");
  EXPECT_EQ(table.FindName("Big"), 0);  // beyond 16 bits
  EXPECT_EQ(table.UnicodeForName("uni0005", false), 5);  // the control codes are always named
  // The forced control names end at 0x1F, so 0x20 has no entry of its own.
  EXPECT_NE(table.FindName("uni001F"), 0);
  EXPECT_EQ(table.FindName("uni0020"), 0);

  plat::ScriptedPrompter prompter;
  // The answer has to be queued before the read, because a missing file raises one prompt.
  prompter.Answer(1);
  EXPECT_FALSE(table.ReadNameTable((dir / "none.txt").string()));
  EXPECT_EQ(prompter.Asked().size(), 1u);

  // names are shown through the table, and assigned from it
  CGlyph g;
  g.AddCode(0x20AC);
  std::string shown;
  // An unnamed glyph borrows the name of its code. The number passed in shows only when there is
  // no code either, as in Glyph_7 below.
  g.GetDisplayName(shown, 7);
  EXPECT_EQ(shown, "Euro");
  CGlyph none;
  none.GetDisplayName(shown, 7);
  EXPECT_EQ(shown, "Glyph_7");
  CGlyphsList list;
  for (const char* n : {"A", "Euro", "uni0042", "unknown", "Acap"}) {
    auto* glyph = new CGlyph;
    glyph->SetName(n);
    list.AddGlyph(glyph);
  }
  EXPECT_TRUE(list.MakeUnicodesFromNames());  // 4 of 5 names known or hexadecimal: 80 > 59
  EXPECT_EQ(list.GetGlyph(0)->CodeAt(0), 0x41);
  // The file gives 66 no name, so this value comes from the digits of "uni0042".
  EXPECT_EQ(list.GetGlyph(2)->CodeAt(0), 0x42);
  EXPECT_FALSE(list.GetGlyph(3)->HasCodes());
  EXPECT_FALSE(list.GetGlyph(4)->HasCodes());  // 0x41 is taken by A
}

TEST(NameTableView, FilesOnlyAddNames) {
  NoNameTable clean;
  // The program's own table is filled before the view is made, and its names must be found through
  // the view.
  ASSERT_TRUE(CreateGlyphNameTable()->ReadText("%%KORVANE NAMETABLE\n0x41 A\n0x20AC Euro\n"));
  CNameTable table;
  lumitest::TempDir dir;
  // One wrong letter in the header refuses the whole file, so B is never added.
  const auto bad = Write(dir, "bad.txt", "%%KORVANE NAMETABLX\n0x42 B\n");
  // C is listed at two values, and A clashes with the program's 0x41; the earlier value must hold
  // in both cases.
  const auto first = Write(dir, "first.txt", "%%KORVANE NAMETABLE\n0x43 C\n0x44 C\n0x45 A\n");
  const auto second = Write(dir, "second.txt", "%%KORVANE NAMETABLE\n0x46 F\n0x43 Cee\n");

  EXPECT_FALSE(table.ReadNameTable(bad));
  EXPECT_EQ(table.UnicodeForName("A", false), 0x41);  // the program's names survive a bad file
  EXPECT_EQ(table.FindName("B"), 0);
  ASSERT_TRUE(table.ReadNameTable(first));
  ASSERT_TRUE(table.ReadNameTable(second));
  EXPECT_EQ(table.UnicodeForName("Euro", false), 0x20AC);
  EXPECT_EQ(table.UnicodeForName("A", false), 0x41);  // a known name keeps its value
  EXPECT_EQ(table.UnicodeForName("C", false), 0x43);  // and so does one listed twice
  EXPECT_EQ(table.UnicodeForName("F", false), 0x46);  // a later file adds to an earlier one
  EXPECT_EQ(table.UnicodeForName("Cee", false), 0x43);
  EXPECT_STREQ(table.NameForUnicode(0x43), "C");  // the first name of a value stays its name
  EXPECT_STREQ(table.NameForUnicode(0x41), "A");
  // Names read through the view stay out of the program's table, which still has just A and Euro.
  EXPECT_EQ(GetGlyphNameTable()->Count(), 2);
}

TEST(NameTableView, GCGIDRegistry) {
  lumitest::TempDir dir;
  const auto path = Write(dir, "gcgid.txt",
                          "%%KORVANE GCGID REGISTRY\nLA010000 0x0061\n% comment\nSP010000  0x0020\nbad line\n"
                          "LA010000 0x00E0\nTOOLONGID 0x1\n");
  CNameTable table;
  table.ReadGCGIDRegistry(path);
  // Both LA010000 lines count, as do SP010000 and TOOLONGID; the comment and the line without a
  // code do not.
  EXPECT_EQ(table.GCGIDCount(), 4);
  EXPECT_EQ(table.CodeForGCGID("SP010000"), 0x20);
  EXPECT_EQ(table.FindGCGID("TOOLONGID"), 0);  // nine characters: not searched
  // The identifier is stored cut to eight characters, so it is found under the shortened form.
  EXPECT_EQ(table.CodeForGCGID("TOOLONGI"), 1);
  // The second entry of a repeated identifier can still be reached through its own code.
  ASSERT_NE(table.FindGCGIDByCode(0xE0), nullptr);
  EXPECT_STREQ(table.FindGCGIDByCode(0xE0)->identifier, "LA010000");
}

TEST(EncodingsView, FilesAndTables) {
  // Glyph names are kept in one list shared by all encodings, so names left by another test would
  // upset the count of 3 below.
  ResetGlyphNames();
  lumitest::TempDir dir;
  const auto standard = Write(dir, "standard.enc", "%%KORVANE ENCODING: 1; Standard\nA 65\nB 66\n");
  const auto other = Write(dir, "other.enc", "%%KORVANE ENCODING: 2; Another\nB 1\nC 2\n");
  const auto bad = Write(dir, "bad.enc", "%%KORVANE ENCODING: 3 no semicolon\nA 5\n");
  {
    CEncodingArray list;
    // The result counts the "Imported" entry at position 1 plus the two good files; the header
    // without a semicolon is refused.
    EXPECT_EQ(list.Load({standard, other, bad}), 3);
    list.LoadAllTables();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.NameAt(1), "Imported");
    // Another stands before Standard although its file was passed second, so positions do not
    // follow the order of the paths.
    EXPECT_EQ(list.NameAt(2), "Another");
    const CEncoding* s = list.GetAt(list.IndexOfName("Standard"));
    ASSERT_NE(s, nullptr);
    // The size is the highest named code plus one, 66 + 1. Codes without a name, inside that size
    // or past it, give an empty string.
    EXPECT_EQ(s->Size(), 67);
    EXPECT_EQ(s->NameOfCode(65), "A");
    EXPECT_EQ(s->NameOfCode(66), "B");
    EXPECT_EQ(s->NameOfCode(64), "");
    EXPECT_EQ(s->NameOfCode(67), "");
    EXPECT_EQ(s->CodeOfName("B"), 66);
    EXPECT_EQ(GlyphNameCount(), 3);  // B once for both files
    // An unknown name falls back to position 1, "Imported", and not to 0.
    EXPECT_EQ(list.IndexOfName("nothing"), 1);
    EXPECT_EQ(list.NameAt(0), "");
    EXPECT_EQ(AddGlyphName("Z"), 0);  // locked while the tables hold positions
  }
  // The inner block has destroyed the list and so released the lock. Without that scope the names
  // could not be changed here.
  EXPECT_NE(AddGlyphName("Z"), 0);
  ResetGlyphNames();
}

TEST(EncodingsView, LinesAreNameAndCodeLaterWins) {
  ResetGlyphNames();
  lumitest::TempDir dir;
  // the header as the encodings' own files were first written: no colon
  const auto path = Write(dir, "e.enc", "%%KORVANE ENCODING 1;Standard\nA 65\nB 66\nC\nA 67\nD 65\n%%E 3\n");
  {
    CEncodingArray list;
    list.Load({path});
    list.LoadAllTables();
    const CEncoding* e = list.GetAt(list.IndexOfName("Standard"));
    ASSERT_NE(e, nullptr);
    // A moves on to 67, the highest code, hence 68. Its earlier place at 65 goes to D.
    EXPECT_EQ(e->Size(), 68);
    EXPECT_EQ(e->NameOfCode(65), "D");  // a later line for a code wins
    EXPECT_EQ(e->NameOfCode(66), "B");
    EXPECT_EQ(e->NameOfCode(67), "A");  // a name may stand at two codes
    EXPECT_EQ(e->NameOfCode(68), "");
    // The line "%%E 3" looks like a name and a code, but a line starting with "%%" is no entry.
    EXPECT_EQ(e->NameOfCode(3), "");
    EXPECT_EQ(IndexOfGlyphName("C"), 0);  // a line without a code names nothing
  }
  ResetGlyphNames();
}

TEST(EncodingsView, ShippedFilesReadAsTheProgramsReader) {
  ResetGlyphNames();
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(lumitest::SourceDir() / "data" / "encoding"))
    files.push_back(f.path().string());
  // An empty folder would let the comparisons below pass without checking a thing.
  ASSERT_FALSE(files.empty());
  {
    CEncodingArray list;
    list.Load(files);
    list.LoadAllTables();
    // One more than the files, for the "Imported" entry.
    ASSERT_EQ(list.Count(), static_cast<int32_t>(files.size()) + 1);
    for (const std::string& f : files) {
      ENCODINGINFO info{};
      ASSERT_TRUE(info.ReadHeader(f));
      info.FreePath();
      ENCODING reference;
      reference.Read(f);
      const CEncoding* e = list.GetAt(list.IndexOfName(info.name));
      ASSERT_TRUE(e && e->HasTable()) << f;
      int32_t last = 0;
      for (int32_t c = 0; c < reference.Count(); ++c) {
        // The reference reader fills an unnamed slot with a made-up name, where the view gives an
        // empty string. Such names are turned into empty ones before comparing.
        const std::string want = reference.NameAt(c) == MakeSlotName(c) ? "" : reference.NameAt(c);
        if (!want.empty()) last = c;
        EXPECT_EQ(e->NameOfCode(c), want) << f << " code " << c;
      }
      // The reference may run on past its last named code; the view ends there. With 200 as the
      // last named code, the size has to be 201.
      EXPECT_EQ(e->Size(), last + 1) << f;
    }
  }
  ResetGlyphNames();
}

TEST(CodePagesView, BodyLinesKeepTheirOwnRules) {
  // Groups and code pages are global lists, so each of these tests empties them at its start and
  // again at its end.
  ResetCodePageGroups();
  FreeCodePages();
  lumitest::TempDir dir;
  Write(dir, "codepage/sym.cpg",
        "%%KORVANE CODEPAGE:9;Symbol Fonts\n%%GROUP:Symbol\n  %!AKA:\t Symbols\n0x41 0x0391\n0x41 0x10041\n"
        "0x42 -65\n300 0x20\n-1 0x20\n");
  CodePageArray list;
  // The folder passed is the one above "codepage"; the loader goes into that subfolder itself.
  list.LoadFolder(dir.path().string());
  ASSERT_EQ(list.Count(), 1);
  const CCodePage* page = list.CodePageAt(1);
  EXPECT_STREQ(page->Name(), "Symbol Fonts");
  EXPECT_STREQ(page->GroupName(), "Symbol");  // a group the name begins with is still the group
  EXPECT_EQ(page->Group(), CodePageGroupIndex("Symbol"));
  // The alias line is indented and has a tab after its colon; neither ends up in the alias.
  EXPECT_STREQ(page->AliasAt(0), "Symbols");
  EXPECT_EQ(page->UnicodeAt(0x41), 0x0391);  // a value past 16 bits leaves the byte as it was
  // A negative value is kept as its low 16 bits: 0x10000 - 65 = 0xFFBF.
  EXPECT_EQ(page->UnicodeAt(0x42), 0xFFBF);
  // Byte 300 is 0x12C, and cut to eight bits it would land on 0x2C; -1 would land on 0xFF. Both
  // slots must still be unmapped, which shows that such lines are dropped and not wrapped.
  EXPECT_EQ(page->UnicodeAt(0x2C), 0xFFFF);
  EXPECT_EQ(page->UnicodeAt(0xFF), 0xFFFF);
  FreeCodePages();
  ResetCodePageGroups();
}

TEST(CodePagesView, ShippedFilesReadAsTheProgramsReader) {
  ResetCodePageGroups();
  FreeCodePages();
  const auto data = lumitest::SourceDir() / "data";
  CodePageArray list;
  list.LoadFolder(data.string());
  int32_t files = 0;
  for (const auto& f : std::filesystem::directory_iterator(data / "codepage")) {
    CODEPAGE reference;
    ASSERT_TRUE(reference.Read(f.path().string()));
    ++files;
    const int32_t i = list.FindByName(reference.Name(), true);
    ASSERT_NE(i, -1) << f.path();
    const CCodePage* page = list.CodePageAt(i);
    EXPECT_STREQ(page->GroupName(), reference.Group()) << f.path();
    EXPECT_EQ(page->Script(), reference.macScript);
    EXPECT_EQ(page->AliasCount(), static_cast<int32_t>(reference.aliases.size()));
    for (int32_t c = 0; c < 256; ++c) {
      const int32_t v = reference.main.codes[c];
      // The reference holds wider values, so whatever lies outside 0 to 0xFFFF must appear in the
      // view as 0xFFFF, its mark for an unmapped byte.
      EXPECT_EQ(page->UnicodeAt(c), v >= 0 && v <= 0xFFFF ? v : 0xFFFF) << f.path() << " byte " << c;
    }
  }
  // No shipped page may be passed over as a duplicate of another. The loop sees only the top
  // folder while LoadFolder also enters subfolders, so the counts agree only as long as the pages
  // lie flat.
  EXPECT_EQ(list.Count(), files);
  FreeCodePages();
  ResetCodePageGroups();
}

TEST(CodePagesView, FilesAndCharmaps) {
  ResetCodePageGroups();
  FreeCodePages();
  lumitest::TempDir dir;
  Write(dir, "codepage/mac/roman.cpg",
        "%%KORVANE CODEPAGE: 0; MacOS Roman\n%!Macintosh Script: 0\n%!AKA: Mac Roman\n# note\n0x80 0x00C4\n"
        "65 0x41\n300 0x41\n0x81 0x10041\n");
  Write(dir, "codepage/custom.cpg",
        "%%KORVANE CODEPAGE: 7; Symbols X\n%%GROUP:Extra\n%%PCLSet:  19M \n%!Macintosh Script: 7\n0x41 0xF041\n");
  // found after roman.cpg's folder: the top folder's files come first, each folder in name order
  Write(dir, "codepage/a_late.cpg", "%%KORVANE CODEPAGE: 0; Late Page\n0x41 0x0391\n");
  // The next four files repeat a known page in different ways: the same name, its alias, the same
  // letters with other case and punctuation, and a name differing only in case. Each maps its byte
  // to another value, so a wrongly accepted file would show.
  Write(dir, "codepage/mac/same_name.cpg", "%%KORVANE CODEPAGE: 0; MacOS Roman\n0x80 0x0100\n");
  Write(dir, "codepage/mac/x_alias.cpg", "%%KORVANE CODEPAGE: 0; Mac Roman\n0x80 0x0101\n");
  Write(dir, "codepage/mac/z_letters.cpg", "%%KORVANE CODEPAGE: 0; macos-roman\n0x80 0x0102\n");
  Write(dir, "codepage/z/late.cpg", "%%KORVANE CODEPAGE: 0; LATE PAGE\n0x41 0x0392\n");
  CodePageArray list;
  list.LoadFolder(dir.path().string());
  EXPECT_EQ(list.Count(), 3);  // the later files of a known name, alias or letters were passed over
  // 0x0391 comes from a_late.cpg; 0x0392 would mean that the copy in the subfolder had won.
  EXPECT_EQ(list.CodePageAt(list.FindByName("late page", false))->UnicodeAt(0x41), 0x0391);
  // "Mac Roman" is only an alias, yet the lookup must lead to the page named MacOS Roman.
  const int32_t roman = list.FindByName("Mac Roman", false);
  ASSERT_NE(roman, -1);
  const CCodePage* r = list.CodePageAt(roman);
  EXPECT_STREQ(r->Name(), "MacOS Roman");
  EXPECT_EQ(r->Script(), 0);
  EXPECT_EQ(r->UnicodeAt(0x80), 0x00C4);
  EXPECT_EQ(r->UnicodeAt(65), 0x41);
  // 0x10041 does not fit in 16 bits and is dropped, not cut down to 0x0041.
  EXPECT_EQ(r->UnicodeAt(0x81), 0xFFFF);
  const CCodePage* x = list.CodePageAt(list.FindByName("Symbols X", true));
  EXPECT_STREQ(x->GroupName(), "Extra");
  EXPECT_STREQ(x->PCLSymbolSet(), "19M");
  EXPECT_EQ(x->Script(), 7);
  // The symbol set was stored without the blanks around it, and the search ignores case.
  EXPECT_EQ(list.FindByPCLSymbolSet("19m"), list.IndexOfCodePage(x));

  const auto charmap = Write(dir, "maps.txt",
                             "CHARMAP <Lost>\nAKA <lost>\nCHARMAP <Kept Map>\nAKA <km>\nSCRIPT_ID 7\nDATA\n"
                             "0x41 0x0410\n300 5\nENDDATA\n");
  list.LoadCharmapFile(charmap);
  // This charmap has no DATA section before the next CHARMAP line, so it makes no page.
  EXPECT_EQ(list.FindByName("Lost", true), -1);
  const CCodePage* k = list.CodePageAt(list.FindByName("km", false));
  EXPECT_STREQ(k->Name(), "Kept Map");
  EXPECT_EQ(k->UnicodeAt(0x41), 0x0410);
  EXPECT_EQ(k->Script(), 7);
  plat::ScriptedPrompter prompter;
  prompter.Answer(1);
  // As with the name table, a file that cannot be opened asks the user once.
  list.LoadCharmapFile((dir / "none").string());
  EXPECT_EQ(prompter.Asked().size(), 1u);
  FreeCodePages();
  ResetCodePageGroups();
}

TEST(UnicodeRangesView, FileAndLookups) {
  lumitest::TempDir dir;
  const auto path = Write(dir, "ranges.txt",
                          "%%KORVANE UNICODE RANGES\n0x0000,0x007F,Basic Latin\n0x0000,0x001F, Controls\n"
                          "0x0020,0x007F, Printable\n0x0370,0x03FF,Greek\n0x0100,0x00FF,Backwards\n"
                          "0x0000,0x10000,Too far\n0x0370,0x03FF,Greek again\n");
  CUnicodeRangeArray ranges;
  ranges.ReadFile(path);
  // Seven lines leave four ranges: one runs backwards, one ends past 0xFFFF and one repeats the
  // limits of Greek.
  ASSERT_EQ(ranges.Count(), 4);
  EXPECT_STREQ(ranges.NameAt(1), "Basic Latin");
  EXPECT_STREQ(ranges.NameAt(2), " Controls");
  EXPECT_STREQ(ranges.NameAt(4), "Greek");  // the first name of a duplicate stays
  // 0x10 lies in both Basic Latin and Controls, and the narrower range is chosen. With true, only
  // the outer ranges are searched and numbered, so Greek is 2 there but 4 in the full list.
  EXPECT_EQ(ranges.FindRange(0x10, false), 2);
  EXPECT_EQ(ranges.FindRange(0x10, true), 1);
  EXPECT_EQ(ranges.FindRange(0x3A0, true), 2);
  // A code outside all ranges gives the first range, so the result alone does not prove a match.
  EXPECT_EQ(ranges.FindRange(0x5000, false), 1);
  EXPECT_STREQ(ranges.RangeAt(2, true)->Name(), "Greek");
  std::vector<std::string> items;
  ranges.FillComboBox(items);
  EXPECT_EQ(items, (std::vector<std::string>{"Basic Latin", "Greek"}));
  CMenuItems menu;
  ranges.FillMenu(menu, false);
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[2].popup, "Basic Latin");
  // The menu counts from 0 and the ranges from 1, so menu[2] goes with range 3 and command 52003.
  EXPECT_EQ(menu[2].command, 52003);
  // Position 0 gives null but one past the end gives an empty string, so a caller has to handle
  // both.
  EXPECT_EQ(ranges.NameAt(0), nullptr);
  EXPECT_STREQ(ranges.NameAt(9), "");
}

TEST(CodePageRanges, CoverageOfTheBuiltInTables) {
  CUnicodeMap map;
  for (uint16_t u = 0x20; u <= 0x7E; ++u) map.Set(u, true);
  CCodepageRange r;
  r.FromUnicodeMap(map, 49);
  EXPECT_TRUE(r.TestBit(0));  // 32 + 95 = 127 of 256
  // Half of 256 is 128, one more than the 127 counted, so the same map now fails. The bit set by
  // the first call must be cleared as well.
  r.FromUnicodeMap(map, 50);
  EXPECT_FALSE(r.TestBit(0));
  // Positions in display order are not bit numbers: 33 is bit 63, and the reserved bits follow
  // from 34, which is bit 9. GetBitName takes the position, hence "Reserved bit 09" for 34.
  EXPECT_EQ(CCodepageRange::GetOrderedBit(33), 63);
  EXPECT_EQ(CCodepageRange::GetOrderedBit(34), 9);
  EXPECT_EQ(CCodepageRange::GetBitName(0), "1252\tLatin 1");
  EXPECT_EQ(CCodepageRange::GetBitName(34), "Reserved bit 09");
  EXPECT_EQ(CCodepageRange::GetCodePageTable(28), nullptr);
}

TEST(UnicodeRangeBits, CountsAgreeWithFontTools) {
  LUMI_REQUIRE_PYTHON("fontTools.ttLib.tables.O_S_2f_2");
  // Every entry's block lies inside the blocks fontTools lists for its bit.
  const auto out = lumitest::RunPython(R"(
from fontTools.ttLib.tables.O_S_2f_2 import OS2_UNICODE_RANGES
for bit, blocks in enumerate(OS2_UNICODE_RANGES):
    for name, (first, last) in blocks:
        print(bit, first, last)
)");
  ASSERT_TRUE(out);
  std::map<int32_t, std::vector<std::pair<uint32_t, uint32_t>>> blocks;
  std::istringstream lines(*out);
  int32_t bit;
  uint32_t first, last;
  while (lines >> bit >> first >> last) blocks[bit].push_back({first, last});
  // Neighbouring blocks of one bit join into one span.
  for (auto& [b, spans] : blocks) {
    // Merging looks only at direct neighbours, so the spans must be sorted first. 0-127 and
    // 128-255 become 0-255, which lets one of our entries cover several listed blocks.
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size();)
      if (spans[k].first == spans[k - 1].second + 1) {
        spans[k - 1].second = spans[k].second;
        // After an erase the next span slides into place k, so k moves on only when nothing was
        // merged.
        spans.erase(spans.begin() + static_cast<ptrdiff_t>(k));
      } else {
        ++k;
      }
  }
  // Our table predates blocks that later Unicode versions moved or resized; those few are known.
  const std::set<std::string> moved = {"Non-Plane 0", "Specials", "Arabic Presentation Forms-B",
                                       "Combining Half Marks", "Private Use (plane 15 and 16)"};
  int32_t checked = 0;
  for (int32_t i = 0; const UNICODERANGEBIT* e = GetUnicodeRange(i); ++i) {
    if (e->bit < 0 || moved.count(e->name)) continue;
    bool inside = false;
    // A bit that fontTools does not list yields an empty set of spans here, so its entry fails the
    // check.
    for (const auto& [f, l] : blocks[e->bit]) inside |= f <= e->first && e->last <= l;
    EXPECT_TRUE(inside) << e->name;
    ++checked;
  }
  // Guards against a loop that skips nearly everything and still passes.
  EXPECT_GT(checked, 85);
  // counts: one glyph per code of a few blocks, and codes outside every block
  CGlyphsList list;
  for (uint16_t u : {0x41, 0x42, 0xE9, 0x416, 0x4E00, 0xE000, 0x0530}) {
    auto* g = new CGlyph;
    // The cast makes 0xE000 negative, yet it must still be counted under Private Use below.
    g->AddCode(static_cast<int16_t>(u));
    list.AddGlyph(g);
  }
  // Counters are indexed by the entry's place in the range table, as FindUnicodeRangeByName
  // returns it, and the length passed must match the vector.
  std::vector<int32_t> counts(95, 0);
  list.CountCodesPerRange(counts.data(), 95);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[1], 1);
  EXPECT_EQ(counts[FindUnicodeRangeByName("Cyrillic")], 1);
  EXPECT_EQ(counts[FindUnicodeRangeByName("CJK Unified Ideographs")], 1);
  EXPECT_EQ(counts[FindUnicodeRangeByName("Private Use")], 1);
  // 0x0530 is the first code of the Armenian block and counts by its place alone, whether or not a
  // character is assigned there.
  EXPECT_EQ(counts[FindUnicodeRangeByName("Armenian")], 1);
}

}  // namespace

namespace {

TEST(NameTableView, AgreesWithFontToolsGlyphList) {
  LUMI_REQUIRE_PYTHON("fontTools.agl");
  NoNameTable clean;
  const auto path = (lumitest::SourceDir() / "data" / "mapping" / "glyphnames.txt").string();
  CNameTable table;
  ASSERT_TRUE(table.ReadNameTable(path));
  // every name the shipped list gives a value, and the names of the glyph list for new fonts
  const auto out = lumitest::RunPython(R"(
import sys
from fontTools import agl
names = set()
for line in open(sys.argv[1], encoding='latin-1'):
    parts = line.split()
    if len(parts) >= 2 and not line.startswith('%'):
        names.add(parts[1].lstrip('!'))
names.update(agl.AGL2UV)
for n in sorted(names):
    u = agl.toUnicode(n)
    if len(u) == 1 and ord(u) <= 0xFFFF:
        print(n, ord(u))
)", {path});
  ASSERT_TRUE(out);
  std::istringstream lines(*out);
  std::string name;
  int32_t value, checked = 0;
  while (lines >> name >> value) {
    // Hexadecimal forms are allowed here, so names such as "uni0041" can agree without being
    // listed. Names that fontTools turns into several characters, or into one beyond 0xFFFF, were
    // left out by the script.
    EXPECT_EQ(table.UnicodeForName(name.c_str(), true), value) << name;
    ++checked;
  }
  // Without a minimum, empty output from the script would pass as full agreement.
  EXPECT_GT(checked, 4000);
  EXPECT_STREQ(table.NameForUnicode(0x20AC), "Euro");
  EXPECT_STREQ(table.NameForUnicode(0x41), "A");
}

}  // namespace
