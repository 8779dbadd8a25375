/*
 * Checks how encodings are read from text, copied, matched, written and found in the data folders.
 * The parsing tests hand slot lines to Read, which puts a valid header in front, and look at the
 * slots through Name. MatchCopyAndCodes also needs the shared glyph name table, which it creates
 * halfway through and destroys at the end. The DataFolderTest cases write files first and scan
 * afterwards, then query the shared list that the scan filled.
 */
#include "outlinefont/tables/encoding.h"

#include "../font/outlinefont_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

using outlinefonttest::DataFolderTest;

namespace {

// The header line is supplied here so that a body holds slot lines only. What ReadText returns is
// not checked; the tests judge by the slots.
std::unique_ptr<ENCODING> Read(const std::string& body) {
  auto e = std::make_unique<ENCODING>();
  e->ReadText("%%KORVANE ENCODING: 9; Test\n" + body);
  return e;
}

// Building a std::string from a null pointer is undefined, so an unnamed slot is turned into a
// printable "(null)" that can be compared.
std::string Name(const ENCODING& e, int32_t slot) {
  const char* n = e.NameAt(slot);
  return n ? n : "(null)";
}

}  // namespace

TEST(Encoding, SlotLinesFillSlotsAsStated) {
  // A line without a number takes the current slot, and a number moves that slot forward. A goes
  // to 0, B jumps to 65 and C follows at 66.
  auto e = Read("A\nB 65\nC\n");
  EXPECT_EQ(Name(*e, 0), "A");
  EXPECT_EQ(Name(*e, 65), "B");
  EXPECT_EQ(Name(*e, 66), "C");
  EXPECT_EQ(Name(*e, 1), "_0001");  // placeholders fill the rest
  EXPECT_EQ(e->Count(), 256);

  // After B the current slot is 66. The 10 lies below it, so C lands at 66 and slot 10 keeps its
  // placeholder.
  e = Read("B 65\nC 10\n");  // a smaller number does not move the slot back
  EXPECT_EQ(Name(*e, 66), "C");
  EXPECT_EQ(Name(*e, 10), "_0010");

  // One text for several rules: duplicate names, leading separators, hexadecimal and octal
  // numbers, comments, blank lines and numbers out of range. B moves to 0x10 = 16, which leaves 17
  // as the current slot for D.
  e = Read("A 5\nA 6\n   ,;B\t0x10 trailing\n% comment\nD 010\n\n_0200 3\nE -1\nF 65536\n");
  EXPECT_EQ(Name(*e, 5), "A");
  EXPECT_EQ(Name(*e, 6), "_0006");  // a name keeps its first slot only
  EXPECT_EQ(Name(*e, 16), "B");     // leading separators and blanks are not part of the name
  EXPECT_EQ(Name(*e, 8), "_0008");  // 010 is octal: below the current slot, so D goes to 17
  EXPECT_EQ(Name(*e, 17), "D");
  EXPECT_EQ(Name(*e, 3), "_0003");  // a placeholder name already stands in slot 200
  // Slots run from 0 to 65535, so -1 and 65536 are both refused, and the name on such a line is
  // dropped instead of falling back to the current slot.
  EXPECT_FALSE(e->ContainsName("E"));
  EXPECT_FALSE(e->ContainsName("F"));

  e = Read("A\nA\x01 9\n");  // the same name once its trailing control byte is gone
  EXPECT_EQ(Name(*e, 9), "_0009");

  e = Read("X 300\n");
  // The count is the highest used slot plus one, but not less than 256 after a reading.
  EXPECT_EQ(e->Count(), 301);
  EXPECT_EQ(Name(*e, 300), "X");
  EXPECT_EQ(Name(*e, 299), "(null)");  // slots past 255 get no placeholder
}

TEST(Encoding, HostileNumbersDoNotGrowTheNames) {
  // A rejected number must not move the current slot: the next line would land far out.
  auto e = Read("A\nB 2000000000\nC 10\nD\n");
  // B's line is dropped whole and the current slot stays at 1, so C can still go to 10 and D
  // follows at 11.
  EXPECT_EQ(e->Count(), 256);
  EXPECT_EQ(Name(*e, 10), "C");
  EXPECT_EQ(Name(*e, 11), "D");
  EXPECT_FALSE(e->ContainsName("B"));
  e = Read("A 65535\nB\nC 5\nD 6\n");  // small numbers do not lead past the last slot either
  // A fills the last slot, so no current slot is left for B. C and D name smaller slots, which do
  // not move the position back, so they find no place either and the count stays at 65536.
  EXPECT_EQ(e->Count(), 65536);
  EXPECT_EQ(Name(*e, 65535), "A");
  EXPECT_FALSE(e->ContainsName("C"));
}

TEST(Encoding, LongFilesReadInOnePass) {
  std::string body;
  // One distinct name for each slot from 0 to 0xFFFF, the largest encoding the slot range allows.
  // The checks below look at its last slot and at 255, the last one that would otherwise hold a
  // placeholder.
  for (int32_t i = 0; i < 0x10000; ++i) body += "g" + std::to_string(i) + " " + std::to_string(i) + "\n";
  auto e = Read(body);
  EXPECT_EQ(e->Count(), 0x10000);
  EXPECT_EQ(Name(*e, 0xFFFF), "g65535");
  EXPECT_EQ(Name(*e, 255), "g255");
}

TEST(Encoding, OverlongLineEndsTheReading) {
  // The limit lies between these two readings: a line of 511 characters stops the reading, so B
  // after it is lost, while one of 510 is accepted and B is read. Rows before the long line stay
  // in both cases.
  auto e = Read("A\n" + std::string(511, 'x') + "\nB\n");
  EXPECT_TRUE(e->ContainsName("A"));
  EXPECT_FALSE(e->ContainsName("B"));
  e = Read("A\n" + std::string(510, 'x') + "\nB\n");
  EXPECT_TRUE(e->ContainsName("B"));
}

// The inner block makes both encodings go out of scope before the shared glyph name table is
// destroyed.
TEST(Encoding, MatchCopyAndCodes) {
  GLYPHNAMETABLE* table = nullptr;
  {
    ENCODING e;
    e.SetName(65, "A");
    e.SetName(66, "uni00E9");
    e.SetName(67, "nosuch");
    e.RebuildUnicodes();  // no table: only the column's size
    EXPECT_EQ(e.CodeCount(), 256);
    // Without a table even a named slot has the code 0xFFFF, the same value an unnamed slot gets.
    EXPECT_EQ(e.CodeAt(65), 0xFFFF);

    table = CreateGlyphNameTable();
    table->ReadText("%%KORVANE NAMETABLE\n0x41 A\n");
    e.RebuildUnicodes();
    // Four outcomes of the rebuild: A is found in the table, uni00E9 gives its code by its
    // spelling alone, a name known to neither gives -1, and a slot without a name gives 0xFFFF.
    EXPECT_EQ(e.CodeAt(65), 0x41);
    EXPECT_EQ(e.CodeAt(66), 0xE9);
    EXPECT_EQ(e.CodeAt(67), -1);
    EXPECT_EQ(e.CodeAt(0), 0xFFFF);

    ENCODING copy;
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    ASSERT_TRUE(copy.CopyFrom(&e));
    EXPECT_EQ(Name(copy, 65), "A");
    // Slot 0 was not named in e, yet the copy holds a placeholder there: copying fills the gaps as
    // reading does.
    EXPECT_EQ(Name(copy, 0), "_0000");
    EXPECT_EQ(copy.CodeAt(66), 0xE9);

    // The entries set below point at string literals with the const cast away, so nothing may
    // write through them or free them.
    NAMEARRAY wanted(1, 1);
    // A null entry in the wanted array asks for nothing, so an array without names matches. With A
    // at 65 it still matches; B at 66 does not, because the copy has uni00E9 there.
    EXPECT_TRUE(copy.NamesMatch(wanted));
    *wanted.At(65) = const_cast<char*>("A");
    EXPECT_TRUE(copy.NamesMatch(wanted));
    *wanted.At(66) = const_cast<char*>("B");
    EXPECT_FALSE(copy.NamesMatch(wanted));
    *wanted.At(300) = nullptr;
    *wanted.At(66) = nullptr;
    EXPECT_FALSE(copy.NamesMatch(wanted));  // fewer slots than the other
    wanted.Clear();

    // The last argument works both ways: it brings in the slot to leave out and takes back the
    // slot found. A stands in slot 65 only, which is left out, so the result is false and -1.
    int32_t at = 65;
    EXPECT_FALSE(FindStringInArray(e.Names(), "A", at));  // only other slots count
    EXPECT_EQ(at, -1);
  }
  DestroyGlyphNameTable();
}

TEST_F(DataFolderTest, WriteThenReadKeepsTheNamedSlots) {
  ENCODING e;
  e.SetName(0, "zero");
  e.SetName(65, "A");
  e.SetName(255, "last");
  std::string path = Path("out.enc");
  // Only named slots are written, each with its number, so the gaps need no lines of their own.
  ASSERT_TRUE(e.Write(path, 42, "Mine"));
  std::vector<uint8_t> bytes = lumitest::ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "%%KORVANE ENCODING: 42; Mine\nzero 0\nA 65\nlast 255\n");
  ENCODING back;
  ASSERT_TRUE(back.Read(path));
  for (int32_t i = 0; i < 256; ++i) {
    // Slots without a name in e come back as placeholders, since reading fills them; the expected
    // name has to allow for that.
    std::string want = e.NameAt(i) ? e.NameAt(i) : MakeSlotName(i);
    EXPECT_EQ(Name(back, i), want) << i;
  }
  EXPECT_TRUE(back.Read(Path("missing.enc")));  // an unreadable file leaves placeholders
  EXPECT_EQ(Name(back, 65), "_0065");
  // Writing does not create missing folders; it reports failure.
  EXPECT_FALSE(e.Write(Path("no/such/folder/out.enc"), 1, "x"));
}

TEST_F(DataFolderTest, HeadersGroupsAndCatalogueOrder) {
  ENCODINGINFO info;
  // ReadHeader leaves the id alone when the header has no number, so the record needs defined
  // values before its first use.
  info.Clear();
  // The tab and the blank after the semicolon are not part of the name. With no group line, the
  // group comes from the name's first word.
  Write("h1.enc", "%%KORVANE ENCODING: 7;\t Windows Baltic\nA 1\n");
  ASSERT_TRUE(info.ReadHeader(Path("h1.enc")));
  EXPECT_STREQ(info.name, "Windows Baltic");
  EXPECT_STREQ(info.group, "Windows");
  EXPECT_EQ(info.id, 7);
  // An explicit group line wins over the name's first word, and its leading blanks are dropped.
  Write("h2.enc", "%%KORVANE ENCODING: x; Windows Thing\n%%GROUP:  My Group\n");
  ASSERT_TRUE(info.ReadHeader(Path("h2.enc")));
  EXPECT_EQ(info.id, 7);  // no number: the id keeps its value
  EXPECT_STREQ(info.group, "My Group");
  // The semicolon is required, and so is the blank after the colon, as the next file shows.
  Write("h3.enc", "%%KORVANE ENCODING: 3 no semicolon\n");
  EXPECT_FALSE(info.ReadHeader(Path("h3.enc")));
  Write("h4.enc", "%%KORVANE ENCODING:3; tight\n");
  EXPECT_FALSE(info.ReadHeader(Path("h4.enc")));
  // A name of 100 characters is cut to 79 instead of being refused.
  Write("h5.enc", "%%KORVANE ENCODING: 1; " + std::string(100, 'n') + "\n");
  ASSERT_TRUE(info.ReadHeader(Path("h5.enc")));
  EXPECT_EQ(std::string(info.name), std::string(79, 'n'));
  info.FreePath();

  // Four data folders, scanned PC folders first and the user's shared folder last.
  Write("appPC/encoding/a.enc", "%%KORVANE ENCODING: 5; Same\nfromAppPC 0\n");
  // The scan goes into subfolders and ignores the case of the extension. This entry replaces the
  // one from appPC, having the same id and the same name apart from case; the next file has id 6
  // and stays.
  Write("sharedUser/encoding/sub/b.ENC", "%%KORVANE ENCODING: 5; same\nfromSharedUser 0\n");
  Write("sharedPC/encoding/c.enc", "%%KORVANE ENCODING: 6; Same\n");
  Write("appUser/encoding/d.enc", "%%KORVANE ENCODING: 1; Zeta\n%%GROUP:Adobe\n");
  Write("appUser/encoding/e.enc", "%%KORVANE ENCODING: 2; Macintosh Roman\n");
  Write("appUser/encoding/f.enc", "%%KORVANE ENCODING: 3; Adobe Alpha\n");
  Write("appUser/encoding/g.txt", "%%KORVANE ENCODING: 4; NotAnEncodingFile\n");
  Write("appUser/encoding/h.enc", "%%KORVANE ENCODING: 8; Broken\n");
  Write("appUser/encoding/i.enc", "not a header\n");
  Write("sharedUser/encoding/j.enc", "%%KORVANE ENCODING: -1; broken\n");
  // The scan must come after all the files are written, because the list holds what the folders
  // contained at that moment.
  ScanEncodingFolders();
  const ENCODINGLIST& list = GetEncodingList();
  std::vector<std::string> order;
  // Entries are ordered by group and then by name, those without a group last. Capitals sort
  // before small letters, so "Same" precedes "broken".
  for (int32_t i = 0; i < list.Count(); ++i) order.push_back(std::string(list.At(i)->name) + "/" + list.At(i)->group);
  // "Broken" (id 8) gave way to "broken" (id -1) from a later folder.
  EXPECT_EQ(order, (std::vector<std::string>{"Adobe Alpha/Adobe", "Zeta/Adobe", "Macintosh Roman/Macintosh",
                                             "Same/", "broken/", "same/"}));
  int32_t same5 = list.FindEntry("SAME", 5);
  ASSERT_GE(same5, 0);
  EXPECT_STREQ(list.At(same5)->name, "same");

  ENCODING e;
  // The last argument decides what a failed lookup does to the encoding: with false it keeps its
  // names, with true it is reset to placeholders. The lookups of id 99 below show both.
  ASSERT_TRUE(list.GetById(e, 5, true));
  EXPECT_EQ(Name(e, 0), "fromSharedUser");
  e.SetName(0, "kept");
  EXPECT_FALSE(list.GetById(e, 99, false));
  EXPECT_EQ(Name(e, 0), "kept");
  EXPECT_FALSE(list.GetById(e, 99, true));
  EXPECT_EQ(Name(e, 0), "_0000");

  NAMEARRAY wanted(1, 1);
  *wanted.At(0) = const_cast<char*>("fromSharedUser");
  EXPECT_EQ(list.FindMatching(wanted), same5);
  wanted.Clear();
}

TEST_F(DataFolderTest, FindMatchingLeavesLongEncodingsToTheSecondPass) {
  Write("appPC/encoding/a.enc", "%%KORVANE ENCODING: 1; Alpha\nA 0\nX 300\n");
  Write("appPC/encoding/b.enc", "%%KORVANE ENCODING: 65535; Beta\nA 0\nX 300\n");
  Write("appPC/encoding/c.enc", "%%KORVANE ENCODING: 2; Gamma\nA 0\n");
  ScanEncodingFolders();
  const ENCODINGLIST& list = GetEncodingList();
  ASSERT_EQ(list.Count(), 3);
  NAMEARRAY wanted(1, 1);
  *wanted.At(0) = const_cast<char*>("A");
  // All three encodings have A in slot 0, but Alpha and Beta reach slot 300. The one with 256
  // slots is preferred although it comes last in the list.
  EXPECT_STREQ(list.At(list.FindMatching(wanted))->name, "Gamma");
  *wanted.At(300) = const_cast<char*>("X");
  // Gamma has no slot 300 and drops out. Alpha and Beta hold the same names, and Beta, with id
  // 65535, is chosen although Alpha stands before it.
  EXPECT_STREQ(list.At(list.FindMatching(wanted))->name, "Beta");
  *wanted.At(1) = const_cast<char*>("none");
  EXPECT_EQ(list.FindMatching(wanted), -1);
  wanted.Clear();
  // Scanning a folder that does not exist reports failure.
  EXPECT_FALSE(GetEncodingList().Scan(Path("nowhere/")));
}
