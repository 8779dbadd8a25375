// The font's descriptive records, its property text and the pieces stored beside it.
#include <gtest/gtest.h>

#include "bitmapfont/model/encoded_table.h"
#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/model/font_storage.h"
#include "font_fixture.h"
#include "foundation/lhandlestream.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "pixmap/core/pix_map.h"
#include "platform/gdi/bitmap.h"

namespace {

// The property list counts its lines from 1 while the vector counts from 0, so Lines(p)[1] is the
// second line.
std::vector<std::string> Lines(const CPropertiesList& p) {
  std::vector<std::string> v;
  for (int32_t i = 1; i <= p.Count(); ++i) v.push_back(p.LineAt(i));
  return v;
}

TEST(FontRecords, GeneralInformation) {
  FontWorld world;
  CGeneralInfo g;
  CPropertiesList p;
  g.WriteProperties(p);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"DEFAULT_CHAR -1", "CREATION_YEAR 2001"}));
  LHandleStream s;
  g.Write(s);
  // three empty strings, 0, 0, 0xFFFF, eight empty strings, 2001, 0, 0, 2, 0
  EXPECT_EQ(s.GetLength(), 3 * 4 + 4 + 4 + 2 + 8 * 4 + 5 * 4);
  const uint8_t* d = s.GetDataHandle()->data;
  // The default character follows three empty strings and two 4-byte numbers, 12 + 8 = 20 bytes
  // in. Its unset value is 0xFFFF, which the property text shows as -1.
  EXPECT_EQ(d[20], 0xFF);
  EXPECT_EQ(d[21], 0xFF);
  // Null selects the default code page, here the Windows one FontWorld puts in first. The list has
  // to be emptied before the next write, because writing appends.
  g.SetCodePage(nullptr, false);
  p.RemoveAll();
  g.WriteProperties(p);
  EXPECT_EQ(Lines(p)[1], "CODEPAGE \"MS Windows 1252 Western (ANSI)\"");
  // The line counts as handled although the fixture's list has no encoding for it, and the pointer
  // stays null.
  EXPECT_EQ(g.ParseProperty("ENC_ID", "3"), 1);
  EXPECT_EQ(g.encoding, nullptr);
  EXPECT_EQ(g.ParseProperty("FAMILY_NAME", "\"Fam ily\""), 1);
  EXPECT_EQ(g.familyName, "Fam ily");
  EXPECT_EQ(g.ParseProperty("CODEPAGE", "\"x\""), 0);

  // code pages and scripts
  g.SetCodePageById(7, true);
  EXPECT_EQ(g.GetCodePageName(), "MacOS Cyrillic");
  EXPECT_EQ(MacScriptOfFontId(g.macFontFamily), 7);
  EXPECT_EQ(g.msCharset, 204);
  EXPECT_EQ(g.GetUnicodeOfCode(0x80), 0x0410);
  EXPECT_EQ(g.GetCodeOfUnicode(0x0410), 0x80);
  // The third argument is a code in the new page: 0x80 in MacOS Roman is U+00C4, and the Unicode
  // value is what defaultChar keeps.
  g.SetCharset(77, false, 0x80);
  EXPECT_EQ(g.GetCodePageName(), "MacOS Roman");
  // The copy is taken before the two failing calls, so their effect on the code page can be
  // measured.
  const CGeneralInfo before = g;
  EXPECT_EQ(g.defaultChar, 0x00C4);
  EXPECT_THROW(g.SetCharset(1, false, -1), FontModelException);  // "Unknown" names no code page
  EXPECT_THROW(g.SetPCLCharsetAndCodePage("19M"), FontModelException);
  // a failed choice keeps the code page there was; the character sets stay as given
  EXPECT_EQ(g.GetCodePageName(), "MacOS Roman");
  EXPECT_EQ(g.codePageIndex, before.codePageIndex);
  EXPECT_EQ(g.msCharset, 1);

  // the stream form keeps every field; a name not in the list selects the default
  g.copyright = "c";
  g.noUnicodes = 1;
  // The round trip runs in both byte orders. Ending exactly at the stream's length shows that Read
  // takes as many bytes as Write put out.
  for (bool swap : {false, true}) {
    LHandleStream st;
    st.SetSwapBytes(swap);
    g.Write(st);
    st.SetPosition(0, kStreamFromStart);
    CGeneralInfo r;
    r.Read(st);
    EXPECT_EQ(r.GetCodePageName(), "MacOS Roman");
    EXPECT_EQ(r.copyright, "c");
    EXPECT_EQ(r.noUnicodes, 1);
    EXPECT_EQ(r.defaultChar, 0x00C4);
    EXPECT_EQ(st.GetPosition(), st.GetLength());
  }
}

TEST(FontRecords, StyleAndFormat) {
  CStyleInfo s;
  // Values are matched without regard to case: "ri" gives 3, and 3 is written back as "RI". A
  // value that is not known, such as XX, gives 6.
  EXPECT_EQ(s.ParseProperty("SLANT", "\"ri\""), 1);
  EXPECT_EQ(s.slant, 3);
  s.ParseProperty("SLANT", "\"XX\"");
  EXPECT_EQ(s.slant, 6);
  s.slant = 3;
  CPropertiesList p;
  s.WriteProperties(p);
  EXPECT_EQ(Lines(p)[1], "SLANT \"RI\"");
  s.ParseProperty("SPACING", "\"c\"");
  EXPECT_EQ(s.spacing, 32);
  // The property names count the ranges from 1 and the array from 0, so CP_RANGE_2 lands in
  // masks[1].
  EXPECT_EQ(s.ParseProperty("CP_RANGE_2", "5"), 1);
  EXPECT_EQ(s.codePageRange.masks[1], 5u);
  s.ParseProperty("FULL_NAME", "\"Full\"");
  EXPECT_EQ(s.faceName, "Full");
  for (bool swap : {false, true}) {
    LHandleStream st;
    st.SetSwapBytes(swap);
    s.Write(st);
    // The 99 stands right behind the record. Reading it back after Read shows that the record
    // ended where it should, neither short nor long.
    st.WriteInt32(99);
    st.SetPosition(0, kStreamFromStart);
    CStyleInfo r;
    r.Read(st);
    EXPECT_EQ(r.slant, 3);
    EXPECT_EQ(r.spacing, 32);
    EXPECT_EQ(r.faceName, "Full");
    EXPECT_EQ(r.codePageRange.masks[1], 5u);
    int32_t after;
    st.ReadInt32(after);
    EXPECT_EQ(after, 99);
  }

  CFormatSpecificInfo f;
  // The plus and the hyphen around the registry belong to the written form: they are stripped when
  // read and added when written. An empty registry is written as a lone hyphen, without the plus.
  EXPECT_EQ(f.ParseProperty("FONTNAME_REGISTRY", "\"+ABC-\""), 1);
  EXPECT_EQ(f.fontnameRegistry, "ABC");
  p.RemoveAll();
  f.WriteProperties(p);
  EXPECT_EQ(Lines(p)[0], "FONTNAME_REGISTRY \"+ABC-\"");
  CFormatSpecificInfo empty;
  p.RemoveAll();
  empty.WriteProperties(p);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"FONTNAME_REGISTRY \"-\"", "BREAK_CHAR 32"}));

  CGeneralInfo g;
  CStyleInfo st;
  CFontDimensions d;
  std::string xlfd;
  empty.BuildXLFDName(g, st, d, &xlfd);
  EXPECT_EQ(xlfd, "---Normal-R-Normal--0-0-72-72-P-0--");
  // An X logical font description has fourteen fields with a hyphen before each, so the count must
  // hold even when most of them are empty.
  EXPECT_EQ(std::count(xlfd.begin(), xlfd.end(), '-'), 14);
  st.spacing = 32;
  // Without a string to fill, the name is kept in the record itself. The spacing of 32 turns the P
  // of the earlier name into a C.
  f.BuildXLFDName(g, st, d, nullptr);
  EXPECT_EQ(f.xlfdName.substr(0, 5), "+ABC-");
  EXPECT_NE(f.xlfdName.find("-C-"), std::string::npos);
}

TEST(FontRecords, FontPropertiesWithColourTables) {
  FontWorld world;
  CPixMap eight(plat::Rect{0, 0, 1, 1}, 8);
  CBmpFont f(&eight);
  f.SetStandardColorTable(2);
  CPropertiesList p;
  f.WriteProperties(p);
  EXPECT_EQ(Lines(p).back(), "COLOR_TABLE 2");
  CBmpFont g(&eight);
  // A font's own property list hands the line to the font, which takes the table from it. A line
  // that is used this way is not stored, so the count stays 0.
  g.properties.AddPropertyLine("COLOR_TABLE 2");
  EXPECT_EQ(g.ColorTable(), world.tables.FindStandard(8, 2));
  EXPECT_EQ(g.properties.Count(), 0);

  // a private table of four entries comes back through its lines
  CPixMap two(plat::Rect{0, 0, 1, 1}, 2);
  CBmpFont a(&two);
  // The number is the index of the last entry, not the count: 3 makes a table of four, and the
  // written line says 3 as well.
  a.NewCustomColorTable(3);
  for (int i = 0; i < 4; ++i) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(16 * i), 0xAB};
    a.SetColorTableEntry(i, rgb);
  }
  p.RemoveAll();
  a.WriteProperties(p);
  auto lines = Lines(p);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[lines.size() - 5], "CUSTOM_COLOR_TABLE 3");
  // The last three values are the colour in hexadecimal. For i = 1 the channels are 1, 16 and
  // 0xAB, written as 1, 10 and ab.
  EXPECT_EQ(lines[lines.size() - 3], "CT_ENTRY \"1 1 1 10 ab\"");
  CBmpFont b(&two);
  // The five lines go in as they were written, the table's line first, because an entry needs a
  // private table to go into.
  for (size_t i = lines.size() - 5; i < lines.size(); ++i) b.properties.AddPropertyLine(lines[i].c_str());
  ASSERT_TRUE(b.OwnsColorTable());
  ASSERT_EQ(b.ColorTable()->ColorCount(), 4);
  EXPECT_EQ(b.ColorTable()->Palette()->Entry(3), (PaletteEntry{3, 48, 0xAB, 0}));

  // one entry: the table's line is still written, so that it reads back
  CBmpFont one(&two);
  one.NewCustomColorTable(0);
  p.RemoveAll();
  one.WriteProperties(p);
  lines = Lines(p);
  EXPECT_EQ(lines[lines.size() - 2], "CUSTOM_COLOR_TABLE 0");
  CBmpFont back(&two);
  back.SetStandardColorTable(1);
  // The font still has a shared standard table, so the entry line is refused. After the
  // CUSTOM_COLOR_TABLE line the same text is accepted.
  EXPECT_THROW(back.properties.AddPropertyLine(lines.back().c_str()), FontModelException);
  back.properties.AddPropertyLine(lines[lines.size() - 2].c_str());
  back.properties.AddPropertyLine(lines.back().c_str());
  EXPECT_EQ(back.ColorTable()->ColorCount(), 1);
  // The table has the entries 0 to 3, so 5 is out of range.
  EXPECT_THROW(a.FormatColorTableEntry(5), FontModelException);

  // other names go on to the records; unknown ones stay as lines
  CBmpFont c(&eight);
  // The name must match exactly, including its case, so this line and the longer name after it
  // stay as plain properties. FONT_ASCENT goes into the dimensions and leaves no line behind.
  c.properties.AddPropertyLine("color_table 3");
  c.properties.AddPropertyLine("COLOR_TABLES 3");
  c.properties.AddPropertyLine("FONT_ASCENT 9");
  EXPECT_EQ(c.dimensions.Get(CFontDimensions::kFontAscent), 9);
  EXPECT_EQ(Lines(c.properties), (std::vector<std::string>{"color_table 3", "COLOR_TABLES 3"}));
  CBmpFont mono;
  p.RemoveAll();
  mono.WriteProperties(p);
  for (const std::string& l : Lines(p)) EXPECT_EQ(l.find("COLOR_TABLE"), std::string::npos);

  CCommentsList comments;
  comments.AddComment("first");
  // The length limits the comment to its first six characters. Comments count from 1, and an index
  // outside the list gives an empty string, not null.
  comments.AddComment("second line", 6);
  EXPECT_STREQ(comments.GetComment(2), "second");
  EXPECT_STREQ(comments.GetComment(3), "");
  EXPECT_STREQ(comments.GetComment(0), "");
}

TEST(FontRecords, EncodedGlyphsTable) {
  FontWorld world;
  CBmpFont f;
  f.generalInfo.SetCodePage(nullptr, false);
  // A is two pixels wide at offset 1 and has a code. The glyph after it is three wide at -2 and
  // has none, so the two builds below treat it differently.
  auto* a = MakeGlyph("A", {"XX"}, 1, 0, 5);
  a->AddCode(0x41);
  f.AddGlyph(a);
  f.AddGlyph(MakeGlyph("free", {"XXX"}, -2, 0, 3));
  CEncodedGlyphsTable empty;
  EXPECT_THROW(empty.MaxAdvance(), FontModelException);
  CEncodedGlyphsTable t;
  // In this build the glyph without a code gets no slot, so the first and last slots are both 0x41
  // = 65 and SlotOf gives -1 for it.
  EXPECT_EQ(t.Build(&f, 0, false, false, 0), 255);
  EXPECT_EQ(t.firstSlot, 65);
  EXPECT_EQ(t.lastSlot, 65);
  EXPECT_EQ(t.encodedCount, 1);
  EXPECT_EQ(t.GlyphAt(65), 0);
  EXPECT_EQ(t.SlotOf(0), 65);
  EXPECT_EQ(t.SlotOf(1), -1);
  CEncodedGlyphsTable d;
  // Here the glyph without a code is placed behind the 256 code slots, at 256, which makes 257 in
  // all.
  d.Build(&f, 0, true, true, 0);
  ASSERT_EQ(d.slots.Count(), 257);
  EXPECT_EQ(d.slots[256].index, 1);
  EXPECT_EQ(d.defaultGlyph, 1);
  int16_t box[4];
  // A covers 1 to 3 and the other glyph -2 to 1. Together they reach from -2 to 3, which gives a
  // width of 5 and a left edge of -2.
  EXPECT_EQ(d.GetBounds(box), 5);
  EXPECT_EQ(box[0], 5);
  EXPECT_EQ(box[2], -2);
  EXPECT_EQ(d.MaxAdvance(), 5);
  EXPECT_EQ(d.MinXOffset(), -2);
}

// Stands in for the template tables with a single picture for U+0041. Other characters give
// 0xFFFF, the mark for no glyph, and the picture has 24 rows of 3 bytes, 72 in all.
struct FakeTemplate : CTemplateFontTables {
  GROWARRAY<UNICODEPAIR> pairs{2, 4};
  uint8_t picture[72];
  FakeTemplate() { std::fill(std::begin(picture), std::end(picture), 0xFF); }
  uint16_t GlyphOfUnicode(uint16_t u) const override { return u == 0x41 ? 0 : 0xFFFF; }
  const GROWARRAY<UNICODEPAIR>& HigherPairs() const override { return pairs; }
  const uint8_t* Picture(int32_t index) const override { return index == 0 ? picture : nullptr; }
};

TEST(FontRecords, StorageTemplateAndLinkedFiles) {
  FontWorld world;
  CBmpFont f;
  f.generalInfo.familyName = "Stored";
  f.dimensions.Set(CFontDimensions::kFontAscent, 7);
  f.comments.AddComment("note");
  std::string text = "hello";
  // The record holds pointers to the live objects, so the same refs serve to store their contents
  // and to write them back.
  SFontInfoRefs refs{&f.generalInfo, &f.styleInfo, &f.formatInfo, &f.dimensions, &f.comments, &f.properties,
                     1, 2, &text};
  CFontInfoDataStorage storage;
  storage.Store(&refs);
  // The changes between Store and Restore matter: if nothing differed, a Restore that did nothing
  // would pass too.
  f.generalInfo.familyName = "Changed";
  f.dimensions.Set(CFontDimensions::kFontAscent, 1);
  f.comments.Clear();
  text.clear();
  storage.Restore(&refs);
  EXPECT_EQ(f.generalInfo.familyName, "Stored");
  EXPECT_EQ(f.dimensions.Get(CFontDimensions::kFontAscent), 7);
  // The dimensions must still point to the font they belong to after their values have been
  // replaced.
  EXPECT_EQ(f.dimensions.Owner(), &f);
  EXPECT_STREQ(f.comments.GetComment(1), "note");
  EXPECT_EQ(text, "hello");

  FakeTemplate tables;
  CFontTemplate tmpl(&tables);
  EXPECT_EQ(tmpl.GetGlyphBitmap(0xFFFF), nullptr);
  EXPECT_EQ(tmpl.GetGlyphBitmap(0x42), nullptr);
  plat::MonoBitmap* b = tmpl.GetGlyphBitmap(0x41);
  ASSERT_NE(b, nullptr);
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(b->Row(row)[0], 0xFF);
    EXPECT_EQ(b->Row(row)[2], 0xFF);
    // The picture fills three bytes of a row. The fourth is padding and has to stay zero, not pick
    // up the start of the next row.
    EXPECT_EQ(b->Row(row)[3], 0x00);
  }

  SLinkedFile link;
  link.Set("C:\\fonts\\a.fnt", 1, 2, 3);
  // What stands before the last separator is kept, and a backslash counts as one here. A path
  // without a separator, as in the next case, is replaced as a whole.
  link.ReplaceFileName("b.fnt");
  EXPECT_EQ(link.path, "C:\\fonts\\b.fnt");
  link.Set("a.fnt", 0, 0, 0);
  link.ReplaceFileName("b.fnt");
  EXPECT_EQ(link.path, "b.fnt");
  link.Set(nullptr, 0, 0, 0);
  EXPECT_FALSE(link.Exists());
  link.Set("/", 0, 0, 0);
  EXPECT_FALSE(link.Exists());  // a folder is no file

  ENCODING names;
  names.SetName(0, "first");
  names.SetName(65, "A");
  LHandleStream s;
  WriteEncodingNames(names, s);
  // Between four bytes at the start and four at the end, a name takes eight bytes and its
  // characters, with no closing zero: 4 + 13 + 9 + 4 = 30.
  EXPECT_EQ(s.GetLength(), 4 + (4 + 4 + 5) + (4 + 4 + 1) + 4);
  s.SetPosition(0, kStreamFromStart);
  std::unique_ptr<ENCODING> back(ReadEncodingNames(s));
  EXPECT_STREQ(back->NameAt(0), "first");
  EXPECT_STREQ(back->NameAt(65), "A");
  // Codes without a name are not written, and they read back as null, not as empty strings.
  EXPECT_EQ(back->NameAt(1), nullptr);
  EXPECT_EQ(s.GetPosition(), s.GetLength());
}

}  // namespace
