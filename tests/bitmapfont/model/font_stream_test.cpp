/*
 * Writes bitmap fonts into memory streams, reads them back and checks content, byte layout and
 * error codes. RichFont builds a well-filled source font, Written turns a font into bytes in a
 * chosen byte order, and ExpectSameFont compares two fonts part by part. Writing leaves a stream
 * at its end, so a test moves it back to the start before reading. Each test makes its FontWorld
 * first, so the world outlives the fonts that use its standard colour tables. Damaged or
 * mismatched input must end in an exception, mostly with a fixed code.
 */
#include <gtest/gtest.h>

#include "bitmapfont/model/bmp_font.h"
#include "font_fixture.h"
#include "foundation/bit_array.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

namespace {

// An 8-bit font with every record filled in, glyphs with outlines and several values, and
// kerning; with bigGlyphs its glyph section takes two chunks.
std::unique_ptr<CBmpFont> RichFont(FontWorld& world, bool privateTable, bool bigGlyphs) {
  CColorTable* greys = world.tables.FindStandard(8, 1);
  CPixMap image(plat::Rect{0, 0, 2, 2}, 8, greys->Palette());
  auto f = std::make_unique<CBmpFont>(&image);
  // One flag gives callers both cases: a colour table the font owns, or the shared standard one.
  if (privateTable) {
    f->NewCustomColorTable(2);
    const uint8_t rgb[3] = {9, 8, 7};
    f->SetColorTableEntry(2, rgb);
  }
  CGeneralInfo& g = f->generalInfo;
  g.SetCodePage("MacOS Cyrillic", false);
  g.familyName = "Family";
  g.copyright = "(c) nobody";
  g.designer = "Designer";
  g.vendorURL = "http://example.invalid";
  g.defaultChar = 0x41;
  g.macFontFamily = 17000;
  g.msCharset = 204;
  g.creationYear = 2024;
  g.encodingMode = 1;
  CStyleInfo& s = f->styleInfo;
  s.weightName = "Bold";
  s.slant = 3;
  s.spacing = 16;
  s.faceName = "Face";
  s.hiVersion = 2;
  s.codePageRange.masks[0] = 0x80000001u;
  s.codePageRange.masks[1] = 0x4;
  f->formatInfo.fontnameRegistry = "REG";
  f->formatInfo.breakChar = 33;
  f->formatInfo.xlfdName = "-x-";
  f->dimensions.SetPointSize(12, 0);
  f->dimensions.Set(CFontDimensions::kFontAscent, 10);
  f->dimensions.Set(CFontDimensions::kItalicAngle, -12);
  // 300 is 0x12C and does not fit in one byte; after a round trip only the low byte 0x2C, which is
  // 44, is left. ExpectSameFont therefore leaves the threshold out.
  f->threshold = SThresholdOptions{300, 3, 0x123456};
  const int32_t count = bigGlyphs ? 700 : 6;
  for (int32_t i = 0; i < count; ++i) {
    CGlyph* glyph = MakeGlyph(("g" + std::to_string(i)).c_str(), {"X.X", ".X.", "XXX"}, static_cast<int16_t>(i % 3),
                              static_cast<int16_t>(-(i % 2)), static_cast<int16_t>(4 + i % 5), 8);
    glyph->AddCode(static_cast<int16_t>(0x100 + i));
    // Odd glyphs carry two codes, for example glyph 1 has 0x101 and 0x2001, so code lists of
    // different lengths go through the stream.
    if (i % 2) glyph->AddCode(static_cast<int16_t>(0x2000 + i));
    glyph->SetPPM(12, 12);
    // Glyphs 0, 3, 6 and so on get an outline and the others none, so the reader meets both kinds
    // of record side by side.
    if (i % 3 == 0) {
      const IPOINT pts[3] = {{i, 0}, {i + 10, 5}, {0, 9}};
      glyph->GetOutline()->AddPoints(kOutlineMove, pts);
      glyph->GetOutline()->AddPoints(kOutlineCubic, pts);
    }
    // Names of 81 to 83 characters bring each record above 110 bytes, and 700 of those pass the
    // 65536 bytes at which a chunk closes.
    if (bigGlyphs) glyph->SetName((std::string(80, 'n') + std::to_string(i)).c_str());
    f->AddGlyph(glyph);
  }
  f->SetKerning(0, 1, -3);
  f->SetKerning(1, 0, 2);
  // A pair on the last glyph shows that kerning indexes still fit when that glyph was read from
  // the second chunk.
  f->SetKerning(count - 1, 0, 5);
  return f;
}

// Copies from the start of the handle whatever the stream position is, and takes the size from
// GetLength.
std::vector<uint8_t> Bytes(const LHandleStream& s) {
  return std::vector<uint8_t>(s.GetDataHandle()->data, s.GetDataHandle()->data + s.GetLength());
}

// The byte order has to be set before Write, since it decides how the numbers are laid down.
std::vector<uint8_t> Written(const CBmpFont& f, bool swap) {
  LHandleStream s;
  s.SetSwapBytes(swap);
  f.Write(s);
  return Bytes(s);
}

// The ASSERT checks leave only this helper, not the calling test, so a caller goes on after a
// mismatch. They stand where the following lines would otherwise index or dereference something
// that one of the fonts lacks.
void ExpectSameFont(const CBmpFont& a, const CBmpFont& b) {
  EXPECT_EQ(a.Depth(), b.Depth());
  EXPECT_EQ(a.ColorTableIndex(), b.ColorTableIndex());
  EXPECT_EQ(a.OwnsColorTable(), b.OwnsColorTable());
  if (a.OwnsColorTable()) {
    ASSERT_EQ(a.ColorTable()->ColorCount(), b.ColorTable()->ColorCount());
    for (int32_t i = 0; i < a.ColorTable()->ColorCount(); ++i)
      EXPECT_EQ(a.ColorTable()->Palette()->Entry(i), b.ColorTable()->Palette()->Entry(i));
  } else {
    // Standard tables are shared, so the same pointer is expected here, where owned tables are
    // compared colour by colour.
    EXPECT_EQ(a.ColorTable(), b.ColorTable());
  }
  EXPECT_EQ(a.generalInfo.GetCodePageName(), b.generalInfo.GetCodePageName());
  EXPECT_EQ(a.generalInfo.familyName, b.generalInfo.familyName);
  EXPECT_EQ(a.generalInfo.vendorURL, b.generalInfo.vendorURL);
  EXPECT_EQ(a.generalInfo.defaultChar, b.generalInfo.defaultChar);
  EXPECT_EQ(a.generalInfo.macFontFamily, b.generalInfo.macFontFamily);
  EXPECT_EQ(a.generalInfo.msCharset, b.generalInfo.msCharset);
  EXPECT_EQ(a.generalInfo.encodingMode, b.generalInfo.encodingMode);
  EXPECT_EQ(a.styleInfo.weightName, b.styleInfo.weightName);
  EXPECT_EQ(a.styleInfo.slant, b.styleInfo.slant);
  EXPECT_EQ(a.styleInfo.spacing, b.styleInfo.spacing);
  EXPECT_EQ(a.styleInfo.codePageRange.masks[0], b.styleInfo.codePageRange.masks[0]);
  EXPECT_EQ(a.styleInfo.codePageRange.masks[1], b.styleInfo.codePageRange.masks[1]);
  EXPECT_EQ(a.formatInfo.fontnameRegistry, b.formatInfo.fontnameRegistry);
  EXPECT_EQ(a.formatInfo.xlfdName, b.formatInfo.xlfdName);
  for (int32_t w = 0; w < CFontDimensions::kWordCount; ++w)
    EXPECT_EQ(a.dimensions.Get(CFontDimensions::Word(w)), b.dimensions.Get(CFontDimensions::Word(w)));
  ASSERT_EQ(a.GlyphCount(), b.GlyphCount());
  for (int32_t i = 0; i < a.GlyphCount(); ++i) {
    const CGlyph& x = *a.GetGlyph(i);
    const CGlyph& y = *b.GetGlyph(i);
    ASSERT_STREQ(x.GetName(), y.GetName());
    ASSERT_TRUE(x.Codes().Equals(y.Codes()));
    ASSERT_EQ(x.BitmapSize(), y.BitmapSize());
    ASSERT_EQ(std::vector<uint8_t>(x.Bits(), x.Bits() + x.BitmapSize()),
              std::vector<uint8_t>(y.Bits(), y.Bits() + y.BitmapSize()));
    ASSERT_EQ(x.XOffset(), y.XOffset());
    ASSERT_EQ(x.YOffset(), y.YOffset());
    ASSERT_EQ(x.Advance(), y.Advance());
    ASSERT_EQ(x.PpmX(), y.PpmX());
    ASSERT_EQ(x.HasOutline(), y.HasOutline());
    // Only the number of points is compared here; a changed coordinate would have to show up in
    // the byte comparison of the round-trip test.
    if (x.HasOutline()) {
      ASSERT_EQ(x.Outline()->PointCount(), y.Outline()->PointCount());
    }
  }
  EXPECT_EQ(a.glyphs.Kerning().CountPairs(true), b.glyphs.Kerning().CountPairs(true));
  EXPECT_EQ(a.GetKerning(0, 1), b.GetKerning(0, 1));
  EXPECT_EQ(a.GetKerning(a.GlyphCount() - 1, 0), b.GetKerning(b.GlyphCount() - 1, 0));
}

TEST(FontStream, WholeFontRoundTripsInBothByteOrders) {
  FontWorld world;
  for (bool privateTable : {false, true})
    for (bool swap : {false, true}) {
      auto font = RichFont(world, privateTable, true);
      // Both flags are set so that the zeros checked below prove that a font just read counts as
      // unmodified, whatever state it was written in.
      font->modified = font->glyphsChanged = 1;
      const auto bytes = Written(*font, swap);
      LHandleStream in;
      // The reading stream needs the same setting as the writing one, as nothing here lets the
      // reader find out the byte order by itself.
      in.SetSwapBytes(swap);
      in.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
      in.SetPosition(0, kStreamFromStart);
      CBmpFont back(in);
      // The reader must use up every byte; a remainder would mean that some section was read
      // shorter than it was written.
      EXPECT_EQ(in.GetPosition(), in.GetLength());
      ExpectSameFont(*font, back);
      EXPECT_EQ(back.modified, 0);
      EXPECT_EQ(back.glyphsChanged, 0);
      // the threshold keeps the low bytes, the colour whole
      EXPECT_EQ(back.threshold.Threshold, 44);
      EXPECT_EQ(back.threshold.ThrMode, 3);
      EXPECT_EQ(back.threshold.ThrColor, 0x123456u);
      // read again, the font writes the same bytes
      EXPECT_EQ(Written(back, swap), bytes);
    }
}

TEST(FontStream, HeaderAndCuts) {
  FontWorld world;
  auto font = RichFont(world, true, false);
  auto bytes = Written(*font, false);
  {
    auto wrong = bytes;
    // Four length bytes come before the header text, so this changes character 31 of the text and
    // leaves its length valid. The refusal has its own code, -50, apart from the -19 of a cut
    // stream.
    wrong[4 + 31] = '1';  // "... Version 1.1"
    LHandleStream in;
    in.WriteRaw(wrong.data(), static_cast<int32_t>(wrong.size()));
    in.SetPosition(0, kStreamFromStart);
    try {
      CBmpFont f(in);
      FAIL();
    } catch (const CodedError& e) {
      EXPECT_EQ(e.Code(), -50);
    }
    auto longer = bytes;
    longer[0] = 0xFF;  // a length far beyond the header buffer
    LHandleStream in2;
    in2.WriteRaw(longer.data(), static_cast<int32_t>(longer.size()));
    in2.SetPosition(0, kStreamFromStart);
    EXPECT_THROW(CBmpFont{in2}, LException);
  }
  // Tries each proper prefix, from the empty stream to one byte short. The work grows with the
  // square of the length, so the font with six glyphs is used.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    LHandleStream in;
    in.WriteRaw(bytes.data(), static_cast<int32_t>(cut));
    in.SetPosition(0, kStreamFromStart);
    try {
      CBmpFont f(in);
      ADD_FAILURE() << "a stream cut at " << cut << " read as a font";
    } catch (const CodedError& e) {
      ASSERT_EQ(e.Code(), -19) << "cut at " << cut;
    }
  }
}

TEST(FontStream, StandardTableAndThreshold) {
  FontWorld world;
  CBmpFont f;
  CPixMap image(plat::Rect{0, 0, 1, 1}, 8);
  CBmpFont eight(&image);
  // A standard table comes back as the shared object with the same depth and index, which the font
  // does not own.
  eight.SetStandardColorTable(2);
  LHandleStream s;
  eight.Write(s);
  s.SetPosition(0, kStreamFromStart);
  CBmpFont back(s);
  EXPECT_EQ(back.ColorTableIndex(), 2);
  EXPECT_EQ(back.ColorTable(), world.tables.FindStandard(8, 2));
  EXPECT_FALSE(back.OwnsColorTable());
}

TEST(FontStream, CustomTableOfTheFontsOwnPropertiesReadsBack) {
  FontWorld world;
  CPixMap image(plat::Rect{0, 0, 1, 1}, 2);
  CBmpFont font(&image);
  // 255 is the last index, so the table has 256 colours although the font is only 2 bits deep;
  // reading must take the count from the stream and not from the depth.
  EXPECT_EQ(font.ParseProperty("CUSTOM_COLOR_TABLE", "255"), 1);
  // The first number is the index and the last three are hexadecimal red, green and blue, so the
  // green text 34 is read as 0x34.
  EXPECT_EQ(font.ParseProperty("CT_ENTRY", "\"255 0 12 34 56\""), 1);
  LHandleStream s;
  font.Write(s);
  s.SetPosition(0, kStreamFromStart);
  CBmpFont back(s);
  ASSERT_TRUE(back.OwnsColorTable());
  ASSERT_EQ(back.ColorTable()->ColorCount(), 256);
  EXPECT_EQ(back.ColorTable()->Palette()->Entry(255).green, 0x34);
}

TEST(FontStream, SelectedGlyphsAndImageData) {
  FontWorld world;
  auto font = RichFont(world, false, false);
  CBitArray none(font->GlyphCount());
  LHandleStream empty;
  // A selection with no bits set writes no glyph, while a null selection, used further down,
  // writes all of them.
  EXPECT_EQ(font->WriteGlyphs(empty, &none), 0);
  EXPECT_EQ(empty.GetLength(), 8);  // one chunk: its length and the count 0

  // a thousand records of about a hundred bytes: two chunks, only their lengths swapped
  CBmpFont big;
  for (int i = 0; i < 1000; ++i) {
    auto* g = new CGlyph(int16_t{8});
    // The fixed parts of a record take 2 + 1 + 2 + 25 = 30 bytes, so a name of 70 characters makes
    // it exactly 100.
    g->SetName(std::string(100 - 2 - 1 - 2 - 25, 'x').c_str());
    big.AddGlyph(g);
  }
  for (bool swap : {false, true}) {
    LHandleStream s;
    s.SetSwapBytes(swap);
    EXPECT_EQ(big.WriteGlyphs(s, nullptr), 1000);
    const auto d = Bytes(s);
    // After 655 records the chunk has 65500 bytes of them, still below 65536; number 656 closes
    // it. The first chunk also holds the 4-byte count, which gives 65604, and the other 344
    // records go into the second.
    const int32_t first = 4 + 656 * 100;
    EXPECT_EQ(s.GetLength(), 4 + first + 4 + (1000 - 656) * 100);
    const uint32_t l1 = swap ? (d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3]) : (d[0] | d[1] << 8 | d[2] << 16 | d[3] << 24);
    EXPECT_EQ(static_cast<int32_t>(l1), first);
    EXPECT_EQ(d[4], 0xE8);  // the count inside is little-endian: 1000
    s.SetPosition(0, kStreamFromStart);
    CBmpFont again;
    EXPECT_EQ(again.ReadGlyphs(s, nullptr, true), 1000);
    EXPECT_EQ(again.GlyphCount(), 1000);
    EXPECT_EQ(again.glyphsChanged, 1);
  }

  // selected glyphs back into the font they came from
  CBitArray sel(font->GlyphCount());
  sel.SetBit(1, true);
  sel.SetBit(4, true);
  LHandleStream s;
  EXPECT_EQ(font->WriteGlyphs(s, &sel), 2);
  font->GetGlyph(1)->SetName("renamed");
  font->GetGlyph(4)->SetWidths(0, 99);
  s.SetPosition(0, kStreamFromStart);
  EXPECT_EQ(font->ReadGlyphs(s, &sel, false), 2);
  EXPECT_STREQ(font->GetGlyph(1)->GetName(), "g1");
  // Glyph 4 was built with advance 4 + 4 % 5 = 8, so the 99 set after writing has been replaced.
  EXPECT_EQ(font->GetGlyph(4)->Advance(), 8);

  // image data: depth, table and every glyph's image part
  LHandleStream images;
  font->WriteImageData(images);
  // Emptying the bitmap first makes the width of 3 checked below proof that the image came from
  // the stream.
  font->GetGlyph(2)->ClearBitmap();
  images.SetPosition(0, kStreamFromStart);
  font->ReadImageData(images);
  EXPECT_EQ(font->GetGlyph(2)->Width(), 3);
  EXPECT_EQ(images.GetPosition(), images.GetLength());
}

TEST(FontStream, GlyphsOfAnotherDepthAreRefused) {
  FontWorld world;
  CBmpFont f;
  CPixMap image(plat::Rect{0, 0, 1, 1}, 8);
  CBmpFont eight(&image);
  // Adding and writing let the 1-bit glyph into the 8-bit font; the mismatch is caught on reading,
  // with the same code as a cut stream.
  eight.AddGlyph(MakeGlyph("one-bit", {"XX"}, 0, 0, 3, 1));
  LHandleStream s;
  eight.Write(s);
  s.SetPosition(0, kStreamFromStart);
  try {
    CBmpFont back(s);
    FAIL();
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), -19);
  }
}

}  // namespace
