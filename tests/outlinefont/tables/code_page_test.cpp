/*
 * Tests the reading, ordering, scanning and lookup of code pages, together with the Unicode range
 * list. Text is parsed into a main block and blocks per lead byte, scanned folders fill one shared
 * sorted list, and lookups by name, Windows number or table number go through that list, with
 * built-in tables behind the last. The built-in tables are compared with Python's codecs and with
 * iconv. Since the list is shared, the indexes the scan tests expect hold only for the files just
 * scanned.
 */
#include "outlinefont/tables/code_page.h"

#include "engine/core/coded_buffer.h"
#include "../font/outlinefont_fixtures.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <sstream>

using outlinefonttest::DataFolderTest;

namespace {

std::unique_ptr<CODEPAGE> Page(const std::string& text) {
  auto page = std::make_unique<CODEPAGE>();
  EXPECT_TRUE(page->ReadText(text));
  return page;
}

// The code of one byte through the C library's converter, or -1 when it has none.
int32_t IconvCode(const char* charset, uint8_t byte) {
  // The explicit LE form writes no byte-order mark, so the first four output bytes are the code
  // itself. -2 means that the charset cannot be opened at all, which is different from a byte
  // without a code.
  iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(byte)};
  char out[16] = {};
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  int32_t code = -1;
  // The second call, without input, flushes a character that the converter may hold back while
  // waiting for a combining mark. Without it such a byte would seem to have no code.
  if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
      iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1) && op - out >= 4)
    code = static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 | static_cast<uint8_t>(out[2]) << 16;
  iconv_close(cd);
  return code;
}

struct BUILTIN {
  const char* codec;    // Python's
  const char* charset;  // the C library's
  // Codes by byte where the built-in table does not follow Python. Other bytes that Python cannot
  // decode are expected to map to themselves.
  std::map<int, int32_t> differences;
  std::map<int, int32_t> iconvDiffers;  // where the two published mappings disagree
};

// The position in this list is the table number passed to GetCodePageTable, so entries must keep
// their order: KOI8-R has to stay at 10 and CP437 at 12.
std::vector<BUILTIN> BuiltIns() {
  std::map<int, int32_t> hebrew = {{0x80, 0x80}, {0xA4, 0xA4}, {0xCA, 0x05BA}, {0xFB, 0xF894}, {0xFC, 0xF895}, {0xFF, 0xF896}};
  // Twelve bytes in a row, 0xD4 to 0xDF, map to 0xF888 to 0xF893 in the private use area.
  for (int b = 0xD4; b <= 0xDF; ++b) hebrew[b] = 0xF888 + b - 0xD4;
  return {
      {"cp1252", "CP1252", {{0x8E, 0x8E}, {0x9E, 0x9E}}, {}},
      {"cp1250", "CP1250", {}, {}},
      {"cp1251", "CP1251", {}, {}},
      {"cp1253", "CP1253", {{0xAA, 0xF8F9}, {0xD2, 0xF8FA}, {0xFF, 0xF8FB}}, {}},
      {"cp1254", "CP1254", {}, {}},
      {"cp1255", "CP1255", hebrew, {}},
      {"cp1256", "CP1256",
       {{0x8A, 0x8A}, {0x8F, 0x8F}, {0x98, 0x98}, {0x9A, 0x9A}, {0x9F, 0x9F}, {0xAA, 0xF897}, {0xC0, 0xF898}, {0xFF, 0xF899}},
       {}},
      {"cp1257", "CP1257", {{0xA1, 0xF8FC}, {0xA5, 0xF8FD}}, {}},
      {"cp1258", "CP1258", {}, {}},
      {"mac_roman", "MACINTOSH", {{0xBD, 0x2126}}, {{0xC6, 0x0394}, {0xF0, 0xE01E}}},
      {"koi8_r", "KOI8-R", {}, {}},
      {"iso8859_2", "ISO-8859-2", {}, {}},
      {"cp437", "CP437", {}, {}},
      {"cp500", "IBM500", {}, {}},
      {"cp737", "CP737", {}, {}},
      {"cp775", "CP775", {}, {}},
      {"cp850", "CP850", {}, {}},
      {"cp852", "CP852", {}, {}},
      {"cp855", "CP855", {}, {}},
      {"cp857", "CP857", {{0xD5, 0xF8BB}, {0xE7, 0xF8BC}, {0xF2, 0xF8BD}}, {}},
      {"cp860", "CP860", {}, {}},
      {"cp861", "CP861", {}, {}},
      {"cp863", "CP863", {}, {}},
      {"cp865", "CP865", {}, {}},
      {"cp866", "CP866", {}, {}},
      {"cp869", "CP869", {}, {}},
      {"cp875", "IBM875", {}, {{0x6A, -1}, {0x74, 0x2207}, {0xDD, 0x00B7}}},
  };
}

}  // namespace

TEST(CodePage, HeaderGroupAndBlocks) {
  auto page = Page("%%KORVANE CODEPAGE: 0;  MS Windows 1252 Latin 1\r\n\r\n0x41 0x41\n");
  EXPECT_STREQ(page->name, "MS Windows 1252 Latin 1");
  // Without a %%GROUP line the group comes from the platform words at the start of the name.
  EXPECT_STREQ(page->group, "MS Windows");
  EXPECT_EQ(page->main.number, 0);
  EXPECT_EQ(page->main.codes[0x41], 0x41);
  EXPECT_EQ(page->main.codes[0x42], -1);

  // A two-byte code is split: 0x8140 goes to block 0x81 at index 0x40. Numbers may be decimal, and
  // a later line wins, so "65 66" gives way to "0x41 0x41", as the first group does to the second.
  // The codes -3 and 0x1000000 are skipped, and 0x42 without a target stays -1. The control
  // character is dropped from the name.
  page = Page(
      "%%KORVANE CODEPAGE: 17; Odd\x01name\n"
      "%%GROUP: First\n"
      "# comment 0x20 0x20\n"
      "0x8140 0x3000\n"
      "0x81A0 0x3001\n"
      "0x9140 0x4E00\n"
      "65 66\n"
      "0x41 0x41\n"
      "-3 5\n"
      "0x1000000 1\n"
      "0x42\n"
      "%%GROUP:Second\n"
      "0x43 -7\n");
  EXPECT_STREQ(page->name, "Oddname");
  EXPECT_STREQ(page->group, "Second");
  EXPECT_EQ(page->main.number, 17);
  ASSERT_EQ(page->BlockCount(), 2);
  EXPECT_EQ(page->blocks.Data()[0]->number, 0x81);
  EXPECT_EQ(page->GetBlock(0x81)->codes[0x40], 0x3000);
  EXPECT_EQ(page->GetBlock(0x81)->codes[0xA0], 0x3001);
  EXPECT_EQ(page->GetBlock(0x91)->codes[0x40], 0x4E00);
  // A lead byte without a block of its own gives the main block, never null, so callers need no
  // check.
  EXPECT_EQ(page->GetBlock(0x92), &page->main);
  EXPECT_EQ(page->GetBlock(0), &page->main);
  EXPECT_EQ(page->main.codes[0x41], 0x41);
  EXPECT_EQ(page->main.codes[0x42], -1);
  EXPECT_EQ(page->main.codes[0x43], -7);

  CODEPAGE bad;
  // The header must have a semicolon after the number and a blank after the colon; either one
  // missing refuses the text.
  EXPECT_FALSE(bad.ReadText("%%KORVANE CODEPAGE: 1 no semicolon\n"));
  EXPECT_FALSE(bad.ReadText("%%KORVANE CODEPAGE:1; tight\n"));
  EXPECT_FALSE(bad.Read("/nonexistent.cpg"));
  // The result is the length of the platform word, 5 for "MacOS", and -1 when the name starts with
  // none: "Windows" alone is not one.
  EXPECT_EQ(FindPlatformPrefix("MacOS Roman"), 5);
  EXPECT_EQ(FindPlatformPrefix("Windows"), -1);
}

TEST(CodePage, OrderKeepsMsWindowsAnd1252First) {
  auto make = [](const char* name, const char* group) {
    auto p = std::make_unique<CODEPAGE>();
    std::strcpy(p->name, name);
    std::strcpy(p->group, group);
    return p;
  };
  std::vector<std::unique_ptr<CODEPAGE>> pages;
  pages.push_back(make("Zed", ""));
  pages.push_back(make("MS DOS 437 Latin US", "MS DOS"));
  pages.push_back(make("MS Windows 1250 Eastern European", "MS Windows"));
  pages.push_back(make("ISO 8859-2", "ISO"));
  pages.push_back(make("MS Windows 1252 Latin 1", "MS Windows"));
  pages.push_back(make("MS Windows 1252 Copy", "MS Windows"));
  pages.push_back(make("Custom Thing", "Custom"));
  pages.push_back(make("Alpha", ""));
  // A consistent three-way order, also for two names holding "1252".
  for (auto& a : pages)
    for (auto& b : pages) EXPECT_EQ(CompareCodePages(*a, *b), -CompareCodePages(*b, *a)) << a->name << " " << b->name;
  // std::sort needs a consistent order, which the loop above checks first. Expected are the 1252
  // pages, other MS Windows pages, MS DOS, the remaining groups by name, and last the pages
  // without a group.
  std::sort(pages.begin(), pages.end(), [](auto& a, auto& b) { return CompareCodePages(*a, *b) < 0; });
  std::vector<std::string> names;
  for (auto& p : pages) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"MS Windows 1252 Copy", "MS Windows 1252 Latin 1",
                                             "MS Windows 1250 Eastern European", "MS DOS 437 Latin US",
                                             "Custom Thing", "ISO 8859-2", "Alpha", "Zed"}));
}

TEST_F(DataFolderTest, ScanListsLaterFilesOverEarlierOnes) {
  Write("appPC/codepage/a.cpg", "%%KORVANE CODEPAGE: 1; Custom Mine\n0x41 0x100\n");
  Write("appPC/codepage/sub/b.cpg", "%%KORVANE CODEPAGE: 1; custom mine\n0x41 0x200\n");
  Write("appPC/codepage/z.cpg", "%%KORVANE CODEPAGE: 29; MacOS Roman\n");
  Write("sharedUser/codepage/w.CPG", "%%KORVANE CODEPAGE: 0; MS Windows 1252 Latin 1 (mine)\n0x80 0x20AC\n");
  Write("appUser/codepage/s.cpg", "%%KORVANE CODEPAGE: 65535; MS Windows Symbol\n");
  Write("appUser/codepage/d.cpg", "%%KORVANE CODEPAGE: 63; MS DOS 437 Latin US\n");
  Write("appUser/codepage/x.cpg", "broken\n");
  Write("sharedPC/codepage/n.cpg", "%%KORVANE CODEPAGE: 65535; No group\n");
  ScanCodePageFolders();
  std::vector<std::string> names;
  for (int32_t i = 0; i < GetCodePageCount(); ++i) names.push_back(GetCodePageEntry(i)->name);
  // Eight files give six entries: the broken one is skipped, and "custom mine" replaces "Custom
  // Mine" because names are matched without regard to case. The extension .CPG is accepted too.
  EXPECT_EQ(names, (std::vector<std::string>{"MS Windows 1252 Latin 1 (mine)", "MS Windows Symbol",
                                             "MS DOS 437 Latin US", "MacOS Roman", "No group", "custom mine"}));
  EXPECT_EQ(GetCodePageBlock(FindCodePage("CUSTOM MINE", false), 0)->codes[0x41], 0x200);
  // These indexes are places in the sorted list, not the numbers from the headers.
  EXPECT_EQ(GetSymbolCodePageIndex(), 1);
  EXPECT_EQ(GetMacRomanCodePageIndex(), 3);
  EXPECT_STREQ(GetCodePageGroup(2), "MS DOS");
  EXPECT_STREQ(GetCodePageGroup(5), "");  // "custom" is no platform word: the case counts
  EXPECT_EQ(GetCodePageGroup(6), nullptr);
  EXPECT_EQ(GetCodePageEntry(-1), nullptr);
  EXPECT_EQ(GetCodePageBlock(99, 0), nullptr);

  // By Windows number, on the first fifteen characters.
  EXPECT_EQ(CodePageIndexFromWindowsCodePage(1252), 0);
  EXPECT_EQ(CodePageIndexFromWindowsCodePage(1250), -1);
  EXPECT_EQ(CodePageIndexFromWindowsCodePage(7), -1);
  // Table 0 names a code page that is not loaded under its exact name: the built-in one.
  EXPECT_EQ(GetCodePageTable(0)->codes[0x8E], 0x8E);
  // Table 12 is loaded: its main block, numbered as the table.
  const CODEPAGEBLOCK* dos = GetCodePageTable(12);
  EXPECT_EQ(dos, &GetCodePageEntry(2)->main);
  EXPECT_EQ(dos->number, 63);
  EXPECT_EQ(GetCodePageTable(10)->codes[0xC1], 0x0430);  // always the built-in KOI8-R
  EXPECT_EQ(GetCodePageTable(28), nullptr);
  EXPECT_EQ(GetCodePageTable(-1), nullptr);

  FreeCodePages();
  EXPECT_EQ(GetCodePageCount(), 0);
  // The remembered index must be cleared along with the list, or it would point at an entry that
  // no longer exists.
  EXPECT_EQ(GetSymbolCodePageIndex(), -1);
  EXPECT_FALSE(ScanCodePages(Path("nowhere/")));
}

TEST_F(DataFolderTest, ShippedCodePagesAreFoundByNumber) {
  ASSERT_TRUE(ScanCodePages(outlinefonttest::ShippedData()));
  for (int32_t number : {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 950, 936, 932, 949})
    EXPECT_GE(CodePageIndexFromWindowsCodePage(number), 0) << number;
  const CODEPAGE* sjis = GetCodePageEntry(CodePageIndexFromWindowsCodePage(932));
  EXPECT_EQ(sjis->main.number, 17);
  // The two-byte code 0x829F is found through lead byte 0x82 and index 0x9F. The cast is needed
  // because GetBlock is not a const member.
  EXPECT_EQ(const_cast<CODEPAGE*>(sjis)->GetBlock(0x82)->codes[0x9F], 0x3041);  // hiragana small a
  EXPECT_EQ(sjis->main.codes[0x81], -1);  // a lead byte alone means nothing
  EXPECT_EQ(GetCodePageEntry(0)->name, std::string("MS Windows 1252 Latin 1"));
  // A loaded 1252 takes the built-in table's place.
  EXPECT_EQ(GetCodePageTable(0)->codes[0x8E], 0x017D);
  // A loaded page leaves unassigned bytes at -1, whereas the built-in table maps 0x81 to itself.
  EXPECT_EQ(GetCodePageTable(0)->codes[0x81], -1);
}

TEST(CodePage, BuiltInTablesMatchTheCodecs) {
  LUMI_REQUIRE_PYTHON("codecs");
  // Prints one line of 256 numbers per codec. A byte that fails to decode, or gives more than one
  // character, still prints -1, so the reader below stays in step.
  std::string script =
      "import sys\n"
      "for codec in sys.argv[1:]:\n"
      "  out = []\n"
      "  for b in range(256):\n"
      "    try: out.append(str(ord(bytes([b]).decode(codec))))\n"
      "    except Exception: out.append('-1')\n"
      "  print(' '.join(out))\n";
  std::vector<BUILTIN> tables = BuiltIns();
  std::vector<std::string> codecs;
  for (const BUILTIN& t : tables) codecs.push_back(t.codec);
  std::optional<std::string> out = lumitest::RunPython(script, codecs);
  ASSERT_TRUE(out);
  std::istringstream lines(*out);
  for (size_t i = 0; i < tables.size(); ++i) {
    const CODEPAGEBLOCK* ours = GetCodePageTable(static_cast<int32_t>(i));
    ASSERT_TRUE(ours);
    const BUILTIN& t = tables[i];
    // Probes with "A" to make sure the converter exists, so that a missing charset is not reported
    // as 256 separate mismatches.
    ASSERT_NE(IconvCode(t.charset, 0x41), -2) << t.charset;
    for (int b = 0; b < 256; ++b) {
      int32_t python;
      ASSERT_TRUE(lines >> python);
      // The EBCDIC tables mark unassigned bytes with SUB, which is byte 0x3F itself.
      bool ebcdic = std::string(t.codec) == "cp500" || std::string(t.codec) == "cp875";
      if (ebcdic && python == 0x1A && b != 0x3F) python = -1;
      // A listed difference comes first, then the byte itself where Python has no code, and
      // otherwise Python's code.
      int32_t expected = t.differences.count(b) ? t.differences.at(b) : python < 0 ? b : python;
      EXPECT_EQ(ours->codes[b], expected) << t.codec << " byte " << b;
      // iconv is compared only where the built-in table follows a code that Python publishes.
      if (t.differences.count(b) || python < 0) continue;
      int32_t other = IconvCode(t.charset, static_cast<uint8_t>(b));
      int32_t wanted = t.iconvDiffers.count(b) ? t.iconvDiffers.at(b) : python;
      EXPECT_EQ(other, wanted) << t.charset << " byte " << b;
    }
  }
  // Table 27 follows the 26 numbered from 0 to 26 above it by codec and shifts each byte into the
  // private use area, so 0x41 becomes 0xF041.
  const CODEPAGEBLOCK* symbol = GetCodePageTable(27);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(symbol->codes[b], 0xF000 + b);
  EXPECT_EQ(GetCodePageTable(27)->number, 0xFFFF);
  EXPECT_EQ(GetCodePageTable(9)->number, 29);
}

TEST(CodePage, ControlCodesMatchTheCharacterDatabase) {
  LUMI_REQUIRE_PYTHON("unicodedata");
  std::optional<std::string> out = lumitest::RunPython(
      "import unicodedata\n"
      "print(' '.join(str(c) for c in range(0x110000)"
      " if unicodedata.category(chr(c)) in ('Cc', 'Zl', 'Zp')))\n");
  ASSERT_TRUE(out);
  std::istringstream codes(*out);
  std::vector<bool> control(0x110000, false);
  int32_t c, count = 0;
  while (codes >> c) control[static_cast<size_t>(c)] = true, ++count;
  // 65 control characters (0 to 31 and 127 to 159) plus the line and paragraph separators. The
  // count also catches empty script output, which would otherwise mark no code as a control.
  EXPECT_EQ(count, 67);
  // An assert stops at the first mismatch; with over a million codes, EXPECT could flood the log.
  for (int32_t code = 0; code < 0x110000; ++code) ASSERT_EQ(IsControlCode(code), control[static_cast<size_t>(code)]) << code;
  EXPECT_FALSE(IsControlCode(-1));
}

TEST(CodePage, MergeAndUnpack) {
  CODEPAGEBLOCK a, b;
  a.Reset(0);
  b.Reset(1);
  a.codes[0] = 5;
  a.codes[1] = 3;
  b.codes[7] = 5;
  b.codes[9] = 0x10000;
  const CODEPAGEBLOCK* blocks[] = {&a, &b};
  // The result is sorted without duplicates: the 5 found in both blocks appears once, and -1
  // stands for the slots left unset.
  EXPECT_EQ(MergeCodeSets(blocks, 2), (std::vector<int32_t>{-1, 3, 5, 0x10000}));

  CODEDBUFFER coded;
  coded.SetGrowable(1);
  // The values use different coded lengths. As Type 1 numbers 0 and 7 take one byte, 500 and -1131
  // two, and 100000 five: 11 bytes in all, which fit the 16 below.
  for (int32_t v : {0, 500, -1131, 100000, 7}) coded.PutNumber(v);
  uint8_t bytes[16] = {};
  std::memcpy(bytes, coded.Start(), static_cast<size_t>(coded.Size()));
  int32_t five[5];
  UnpackFiveNumbers(bytes, five);
  EXPECT_EQ(std::vector<int32_t>(five, five + 5), (std::vector<int32_t>{0, 500, -1131, 100000, 7}));
}

TEST_F(DataFolderTest, UnicodeRanges) {
  std::string path = Write("ranges.txt",
                           "%%KORVANE UNICODE RANGES\n"
                           "% comment\n"
                           "0x0370, 0x03FF, Greek and Coptic\n"
                           "0x0400,0x03FF,Backwards\n"
                           "0x0500, 0x052F\n"
                           "65, 0101, Same, extra\n"
                           "x, 5, NotANumber\n"
                           "0x20,,0x7E,,Basic Latin\n");
  ASSERT_TRUE(ReadUnicodeRanges(path));
  const UNICODERANGES& r = GetUnicodeRanges();
  // Four lines survive: the backwards range and the one starting with "x" are dropped. A missing
  // name becomes empty, doubled commas count as one, and 0101 is read as octal 65.
  ASSERT_EQ(r.Count(), 4);
  EXPECT_STREQ(r.Data()[0].name, "Greek and Coptic");
  EXPECT_EQ(r.Data()[0].first, 0x370);
  EXPECT_EQ(r.Data()[0].last, 0x3FF);
  EXPECT_STREQ(r.Data()[1].name, "");
  EXPECT_EQ(r.Data()[1].first, 0x500);
  EXPECT_EQ(r.Data()[2].last, 65);
  EXPECT_STREQ(r.Data()[3].name, "Basic Latin");

  EXPECT_FALSE(ReadUnicodeRangesText("%%KORVANE UNICODE RANGE\n1,2,x\n"));
  // A refused header also empties the list, so ranges from the earlier read do not linger.
  EXPECT_EQ(GetUnicodeRanges().Count(), 0);
  EXPECT_FALSE(ReadUnicodeRanges(Path("missing.txt")));
  UNICODERANGE fresh;
  EXPECT_EQ(fresh.first, 0xFFFF);
  // Names are cut to 79 characters.
  fresh.Set(1, 2, std::string(100, 'n').c_str());
  EXPECT_EQ(std::string(fresh.name), std::string(79, 'n'));
}
