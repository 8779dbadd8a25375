/*
 * Exercises bitmap font colour tables with palette files written to a temporary folder and with
 * streams held in memory. One test loads a whole folder into a ColorTableArray and then looks
 * tables up by depth and 1-based position, by name and by palette. The other sends a three-entry
 * palette out to a file and to streams of either byte order and compares what comes back. Expected
 * positions depend on the built-in tables, which come before those read from files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "bitmapfont/tables/color_tables.h"
#include "foundation/lhandlestream.h"
#include "foundation/tarray.h"
#include "test_support.h"

namespace {

void WriteText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// One number per line makes a grey entry; 300 of them are more than the 256 that depth 8 can hold.
std::string Depth8Entries(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(i) + "\n";
  return s;
}

TEST(ColorTables, BuiltInsAndPaletteFiles) {
  lumitest::TempDir dir;
  std::filesystem::create_directory(dir / "color tables");
  const auto folder = dir / "color tables";
  WriteText(folder / "b.dat", "%%KORVANE PALETTE  Three\n3\n1\n2 3\n4 5 6\n");
  // Mixes CRLF ends, a comment, a blank line and hex and octal numbers; the last entry must still
  // read as 7, 7, 7 despite its slash and fourth number.
  WriteText(folder / "A.DAT", "%%KORVANE PALETTE Greys\r\n% comment\r\n\r\n2\r\n0\r\n0x10\r\n012\r\n7 / 7 7 99\r\n");
  WriteText(folder / "c.dat", "%%KORVANE PALETTE Mono\n1\n0\n");
  WriteText(folder / "d.dat", "%%KORVANE PALETTE Big\n8\n" + Depth8Entries(300));
  // This file gives no depth, the next stops inside its header, and g.txt is a well-formed 2-bit
  // palette under another extension. None may appear, or the counts below would be off.
  WriteText(folder / "e.dat", "%%KORVANE PALETTE NoDepth\n% nothing\n");
  WriteText(folder / "f.dat", "%%KORVANE PALETTE");
  WriteText(folder / "g.txt", "%%KORVANE PALETTE Other\n2\n1\n");
  ColorTableArray tables;
  ASSERT_EQ(GetColorTableArray(), &tables);
  tables.Load(dir.path().string());

  EXPECT_EQ(tables.Count(1), 1);  // 1-bit files are refused
  EXPECT_EQ(tables.NameAt(1, 1), "Black&White");
  ASSERT_EQ(tables.Count(2), 3);
  // Two built-in tables hold positions 1 and 2 at this depth, so the first one from a file is 3.
  CColorTable* greys = tables.FindStandard(2, 3);
  ASSERT_NE(greys, nullptr);
  EXPECT_STREQ(greys->Name(), "Greys");
  ASSERT_EQ(greys->ColorCount(), 4);
  EXPECT_EQ(greys->Palette()->Entry(1), (PaletteEntry{16, 16, 16, 0}));
  EXPECT_EQ(greys->Palette()->Entry(2), (PaletteEntry{10, 10, 10, 0}));  // octal 012
  EXPECT_EQ(greys->Palette()->Entry(3), (PaletteEntry{7, 7, 7, 0}));
  // depth 3 lands with the 8-bit tables; files come in case-insensitive order of their names
  CColorTable* three = tables.FindStandard(8, 3);
  ASSERT_NE(three, nullptr);
  EXPECT_STREQ(three->Name(), "Three");
  EXPECT_EQ(three->Depth(), 3);
  ASSERT_EQ(three->ColorCount(), 3);
  // The line "2 3" has no third number, so blue repeats the second: 2, 3, 3.
  EXPECT_EQ(three->Palette()->Entry(1), (PaletteEntry{2, 3, 3, 0}));
  EXPECT_EQ(three->Palette()->Entry(2), (PaletteEntry{4, 5, 6, 0}));
  EXPECT_EQ(tables.NameAt(8, 4), "Big");
  EXPECT_EQ(tables.FindStandard(8, 4)->ColorCount(), 256);
  EXPECT_EQ(tables.Count(8), 4);

  // Positions start at 1, so 0 finds nothing; neither do an unsupported depth, the 1-bit table or
  // a position past the end.
  EXPECT_EQ(tables.FindStandard(2, 0), nullptr);
  EXPECT_EQ(tables.FindStandard(16, 1), nullptr);
  EXPECT_EQ(tables.FindStandard(1, 1), nullptr);
  EXPECT_EQ(tables.FindStandard(4, 3), nullptr);
  EXPECT_EQ(tables.DefaultIndex(2, true), 1);
  EXPECT_EQ(tables.DefaultIndex(2, false), 2);
  EXPECT_EQ(tables.IndexOfName(8, "256 Colors"), 2);
  CColorTable* colours = tables.FindStandard(8, 2);
  EXPECT_EQ(tables.FindByPalette(8, colours->Palette().get()), colours);
  EXPECT_EQ(tables.IndexOf(8, colours), 2);
  EXPECT_TRUE(IsStandardPalette(colours->Palette().get()));
  EXPECT_EQ(colours->Palette()->Entry(0), (PaletteEntry{255, 255, 255, 0}));
  // Counting down from white in steps of 51 with blue fastest, 5*36 + 5*6 + 4 = 214 is (0, 0, 51).
  // Black would be next, but it stands at 255.
  EXPECT_EQ(colours->Palette()->Entry(214), (PaletteEntry{0, 0, 51, 0}));
  EXPECT_EQ(colours->Palette()->Entry(224), (PaletteEntry{17, 0, 0, 0}));
  EXPECT_EQ(colours->Palette()->Entry(255), (PaletteEntry{0, 0, 0, 0}));
  // the raster library uses the same standard palettes
  EXPECT_EQ(GetStandardPalette(8, false).get(), colours->Palette().get());

  std::vector<std::string> items;
  TArray<int32_t> indexes;
  tables.FillComboBox(items, 2, true, true, {"Custom..."}, indexes);
  EXPECT_EQ(items, (std::vector<std::string>{"Four Grays", "Greys", "Custom..."}));
  ASSERT_EQ(indexes.GetCount(), 2u);
  // Row 2 is Greys, table 3, because Four Colors was left out. The extra "Custom..." row gets no
  // index.
  EXPECT_EQ(*indexes.ItemAt(2), 3);
  tables.FillComboBox(items, 2, false, false, {}, indexes);
  EXPECT_EQ(items, (std::vector<std::string>{"Four Colors"}));
  tables.FillComboBox(items, 1, false, false, {}, indexes);
  EXPECT_EQ(items, (std::vector<std::string>{"Black&White"}));
}

TEST(ColorTables, FileAndStreamRoundTrips) {
  lumitest::TempDir dir;
  PaletteRef p = NewPalette(3);
  // The three entries need one, two and three numbers in the file: the writer drops a component
  // that only repeats the one before it.
  SetPaletteEntryRGB(p.get(), 0, 7, 7, 7);
  SetPaletteEntryRGB(p.get(), 1, 1, 2, 2);
  SetPaletteEntryRGB(p.get(), 2, 1, 2, 3);
  CColorTable t("Mixed", 2, p, true);
  const auto path = (dir / "t.dat").string();
  ASSERT_TRUE(t.WritePaletteFile(path));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "%%KORVANE PALETTE Mixed\n2\n7\n1 2\n1 2 3\n");
  CColorTable r;
  ASSERT_TRUE(r.ReadPaletteFile(path));
  EXPECT_STREQ(r.Name(), "Mixed");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Palette()->Entry(i), p->Entry(i));
  // A table without a palette cannot be written.
  EXPECT_FALSE(CColorTable().WritePaletteFile(path));

  for (bool swap : {false, true}) {
    LHandleStream s;
    s.SetSwapBytes(swap);
    t.Write(s);
    // Name length, the five letters of "Mixed", depth, another 16-bit field, the entry count, then
    // 3 entries of 4 bytes.
    EXPECT_EQ(s.GetLength(), 4 + 5 + 2 + 2 + 4 + 12);
    s.SetPosition(0, kStreamFromStart);
    CColorTable back;
    back.Read(s);
    EXPECT_STREQ(back.Name(), "Mixed");
    ASSERT_EQ(back.ColorCount(), 3);
    EXPECT_EQ(back.Palette()->Entry(2), p->Entry(2));
    EXPECT_FALSE(back.IsClassified());
  }
  // a 2-bit table of more entries than the depth shows reads as stored; more entries than
  // the stream holds, or than a palette can have, give -19
  for (int32_t count : {5, 3, 0x10000}) {
    LHandleStream s;
    s.WriteInt32(0).WriteInt16(2).WriteInt16(1).WriteInt32(count);
    // Five entries need 20 bytes and get them; the other counts find only 8 bytes, enough for two
    // entries.
    const std::vector<char> entries(count == 5 ? 20 : 8, '\x11');
    s.WriteRaw(entries.data(), static_cast<int32_t>(entries.size()));
    s.SetPosition(0, kStreamFromStart);
    CColorTable back;
    try {
      back.Read(s);
      EXPECT_EQ(count, 5);
      EXPECT_EQ(back.ColorCount(), 5);
      EXPECT_EQ(back.Palette()->Entry(4).blue, 0x11);
    } catch (const CodedError& e) {
      EXPECT_NE(count, 5);
      EXPECT_EQ(e.Code(), -19);
    }
  }
  // a copy owns its own palette
  CColorTable copy(t);
  EXPECT_NE(copy.Palette().get(), t.Palette().get());
  EXPECT_EQ(copy.Palette()->Entry(1), t.Palette()->Entry(1));
  t.Classify();
  // Entry 1 is 1, 2, 2, so the palette is not grey.
  EXPECT_FALSE(t.IsGrey());
  EXPECT_EQ(DepthForPaletteSize(nullptr), 1);
  // Three entries need 2 bits, as one bit reaches only two; no palette counts as depth 1.
  EXPECT_EQ(DepthForPaletteSize(p.get()), 2);
}

}  // namespace
