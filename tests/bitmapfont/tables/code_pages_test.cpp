/*
 * Checks the Mac script tables, the list of code pages built on them and the small lookup tables
 * for PCL symbol sets, font ids, IBM code pages and character sets. The script tables are compared
 * with Python's codecs, run as a separate process. The list test fills a list with built-in and
 * hand-made pages, assigns scripts, and then looks at order, lookup, menus and matching. Page
 * groups outlive a single list, so that test resets them before and after.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "bitmapfont/tables/code_pages.h"
#include "platform/core/random15.h"
#include "test_support.h"

namespace {

TEST(CodePages, ScriptTablesAgreeWithPythonsMacCodecs) {
  LUMI_REQUIRE_PYTHON("codecs");
  // Prints one line for each codec with 256 decimal code points, and 0xFFFF for a byte the codec
  // cannot decode, the value expected of our tables too.
  const char* script = R"(
import sys
for enc in sys.argv[1:]:
    row = []
    for b in range(256):
        try: row.append(ord(bytes([b]).decode(enc)))
        except Exception: row.append(0xFFFF)
    print(' '.join(str(v) for v in row))
)";
  const struct {
    int32_t script;
    const char* codec;
  } tables[] = {{0, "mac_roman"}, {7, "mac_cyrillic"}, {29, "mac_latin2"}, {6, "mac_greek"}};
  // The arguments keep the order of the tables, because the output lines are matched to them by
  // position alone.
  std::vector<std::string> args;
  for (const auto& t : tables) args.push_back(t.codec);
  const auto out = lumitest::RunPython(script, args);
  ASSERT_TRUE(out);
  std::istringstream lines(*out);
  for (const auto& t : tables) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream values(line);
    const uint16_t* ours = MacScriptTable(t.script);
    ASSERT_NE(ours, nullptr);
    for (int32_t b = 0; b < 256; ++b) {
      uint32_t v;
      // The number is read before the exceptions are skipped; otherwise each later byte would be
      // compared with its neighbour's value.
      values >> v;
      if (t.script == 6 && (b == 0x9C || b == 0xFF)) continue;  // the two Greek codes of our own
      EXPECT_EQ(ours[b], v) << t.codec << " byte " << b;
    }
  }
  EXPECT_EQ(MacScriptTable(6)[0x9C], 0x00AD);
  EXPECT_EQ(MacScriptTable(6)[0xFF], 0xF8A0);
  EXPECT_EQ(MacScriptTable(1)[0x5C], 0x00A5);
  EXPECT_EQ(MacScriptTable(1)[0xA1], 0xFF61);
  // Script 25 has the same contents as script 2.
  EXPECT_TRUE(std::equal(MacScriptTable(25), MacScriptTable(25) + 256, MacScriptTable(2)));
  EXPECT_EQ(MacScriptTable(3)[0x81], 0x20A9);
  EXPECT_EQ(MacScriptTable(4)[0x35], 0x0665);
  EXPECT_EQ(MacScriptTable(8), nullptr);
}

TEST(CodePages, NamesGroupsAndOrder) {
  ResetCodePageGroups();
  CodePageArray list;
  // Creating the list makes it the current one that GetCodePages returns.
  ASSERT_EQ(GetCodePages(), &list);
  list.AddBuiltInScriptTables();
  auto* latin = new CCodePage("MS Windows 1252 Western (ANSI)");
  latin->AddAlias("cp1252");
  latin->SetPCLSymbolSet("  19U  ");
  // Each code maps to the equal Unicode value, so reverse lookups are easy to predict and 0xFFFF
  // has no code.
  for (int32_t c = 0; c < 256; ++c) latin->SetUnicode(c, static_cast<uint16_t>(c));
  list.Insert(latin);
  auto* ibm = new CCodePage("MS DOS 850");
  ibm->AddAlias("IBM 850 Latin 1");
  list.Insert(ibm);
  auto* custom = new CCodePage("Zebra", "My Group", false);
  list.Insert(custom);
  list.AssignScripts();

  // MacOS pages stand together by script, Roman first among script 0
  std::vector<std::string> names;
  list.FillComboBox(names);
  const auto roman = std::find(names.begin(), names.end(), "MacOS Roman");
  ASSERT_NE(roman, names.end());
  EXPECT_EQ(*(roman + 1), "MacOS Japanese");
  // a group of its own comes after the known groups, a page without a group last
  EXPECT_EQ(names.back(), "OEM/DOS");
  EXPECT_EQ(names[names.size() - 2], "Zebra");
  EXPECT_EQ(custom->Group(), 11);
  EXPECT_FALSE(list.CodePageAt(list.FindByName("MacOS Roman", true))->IsNotRoman());
  // Case and punctuation do not matter in a name. The flag restricts the search to proper names,
  // so the alias cp1252 is found without it and missed with it.
  EXPECT_EQ(list.FindByName("MS-Windows 1252 Western (ANSI)", false), list.FindByName("ms windows 1252 western ansi", true));
  EXPECT_EQ(list.FindByName("cp1252", false), list.IndexOfCodePage(latin));
  EXPECT_EQ(list.FindByName("cp1252", true), -1);
  EXPECT_EQ(list.DefaultIndex(false), list.IndexOfCodePage(latin));
  EXPECT_EQ(list.FindIndex("DEFAULT", true), list.DefaultIndex(true));
  EXPECT_EQ(list.NameAt(0), "MacOS Roman");
  // An index out of range gives the default page rather than null.
  EXPECT_EQ(list.CodePageAt(999), latin);
  EXPECT_EQ(list.FindByPCLSymbolSet("19u"), list.IndexOfCodePage(latin));
  EXPECT_EQ(list.IBMIdentifierAt(list.IndexOfCodePage(ibm)), "T1000850");
  EXPECT_STREQ(list.CodePageAt(list.FindByName("OEM/DOS", true))->Name(), "OEM/DOS");
  EXPECT_EQ(latin->CodeOfUnicode(0x41), 0x41);
  EXPECT_EQ(latin->CodeOfUnicode(0xFFFF), -1);
  EXPECT_EQ(list.MacRomanUnicode(0x80), 0x00C4);

  CMenuItems menu;
  list.FillMenu(menu, false);
  ASSERT_EQ(static_cast<int32_t>(menu.size()), list.Count());
  EXPECT_EQ(menu.front().command, 52001);
  // The popup is the page's group; a page without one goes under Custom.
  EXPECT_EQ(menu[menu.size() - 2].popup, "My Group");
  EXPECT_EQ(menu.back().popup, "Custom");

  int32_t score;
  uint16_t values[256];
  // An exact copy of the Cyrillic table, which has to reach the full score of 1000.
  for (int32_t c = 0; c < 256; ++c) values[c] = MacScriptTable(7)[c];
  const int32_t best = list.BestMatch(values, 256, 100, score);
  EXPECT_EQ(score, 1000);
  EXPECT_STREQ(list.CodePageAt(best)->Name(), "MacOS Cyrillic");
  EXPECT_EQ(BestStandardScript(*list.CodePageAt(best)), 7);
  ResetCodePageGroups();
}

TEST(CodePages, Vocabularies) {
  EXPECT_EQ(PCLSymbolSetRow("19m"), 1);
  EXPECT_EQ(PCLSymbolSetRow("0Q"), 0);
  // The id is a field of six bytes, filled with zeros after a number aligned to two places. Six
  // bytes are compared explicitly, since a plain string would stop at the first zero.
  EXPECT_EQ(std::string(PCLSymbolSetId(1), 6), std::string("19M\0\0\0", 6));
  EXPECT_EQ(std::string(PCLSymbolSetId(0), 6), std::string(" 0Q\0\0\0", 6));
  EXPECT_STREQ(PCLSymbolSetName(88), "Windows 3.1");
  int16_t first, last;
  MacFontIdRange(1, first, last);
  EXPECT_EQ(first, 16400);
  // The end is exclusive: scripts have blocks of 512 ids from 16384, so 16384 + 512 = 16896
  // already belongs to script 2. Ids below the blocks, such as 1000, count as Roman.
  EXPECT_EQ(last, 16896);
  EXPECT_EQ(MacScriptOfFontId(16896), 2);
  EXPECT_EQ(MacScriptOfFontId(1000), 0);
  plat::SeedRand15(7);
  for (int i = 0; i < 50; ++i) {
    const int32_t id = RandomMacFontId(3, true);
    MacFontIdRange(3, first, last);
    EXPECT_GE(id, first);
    // The block of script 3 ends at 3 x 512 + 16384 = 17920. The bound is the midpoint between the
    // first id and 64 below that end, plus one.
    EXPECT_LT(id, (3 * 512 + 16384 - 64 + first) / 2 + 1);  // the lower half of the range
  }
  EXPECT_EQ(IBMRowCount(), 139);
  EXPECT_STREQ(IBMIdentifierForNumber(2147), "T1B00871");
  EXPECT_STREQ(IBMIdentifierForNumber(2144), "T1B00395");
  EXPECT_STREQ(IBMIdentifierForNumber(300), "T10300");
  EXPECT_EQ(IBMCodePageName("T1H01115"), "IBM-1115");
  EXPECT_EQ(IBMCodePageName("nothing"), "");
  EXPECT_EQ(CharsetFromScript(29), 186);
  EXPECT_EQ(CharsetRow(255), 19);
  EXPECT_EQ(CharsetAtRow(20), 0);
  EXPECT_STREQ(CharsetName(77), "MacOS Roman");
  EXPECT_EQ(MacScriptFromName("MacOS  greek"), 6);
  // The script's name may stand anywhere in the text, and case and extra spaces are ignored.
  EXPECT_EQ(MacScriptFromName("A Cyrillic font"), 7);
  // A number without a script of its own falls back to Roman.
  EXPECT_EQ(MakeMacScriptName(40), "MacOS Roman");
}

}  // namespace
