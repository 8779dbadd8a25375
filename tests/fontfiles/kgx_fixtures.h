// KGX files in memory, a font of traced letters with something in every record the file
// carries, and a field-by-field comparison of two fonts.
#pragma once

#include "../engine/glyph/glyph_fixtures.h"
#include "engine/core/coded_buffer.h"
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_commands.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "fontfiles/kgx/kgx_writer.h"
#include "foundation/ttf_file.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"
#include "traced_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kgxtest {

// The bytes are filled in even when the writer fails, so a test can look at what it had written by
// then.
struct WRITTEN {
  bool ok = false;
  std::vector<uint8_t> bytes;
};

// The file a writer makes of the font, in memory.
inline WRITTEN Write(FONT* font, FONT* second = nullptr, uint16_t flags = 7, int32_t coded = 1) {
  TTF_FILE_RAM file(4096);
  KGX_WRITER writer(&file);
  writer.flags = flags;
  writer.codedGlyphs = coded;
  WRITTEN out;
  out.ok = writer.WriteFont(font, second);
  // Copied out because the file's memory goes with the file on return.
  out.bytes.assign(file.GetData(), file.GetData() + file.Length());
  return out;
}

// Either font may be null after a read, so ok or the pointer is to be tested before use; error is
// the reader's own number.
struct READ {
  bool ok = false;
  std::unique_ptr<FONT> font;
  std::unique_ptr<FONT> second;
  int32_t error = 0;
};

// Takes the bytes by value, so the file works on a writable copy and the caller's vector stays as
// it was.
inline READ Read(std::vector<uint8_t> bytes, int32_t flags = 0) {
  bytes.reserve(bytes.size() + 1);  // a block even for no bytes
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  KGX_READER reader(&file);
  READ out;
  out.ok = reader.ReadFont(out.font, &out.second, flags);
  out.error = reader.error;
  return out;
}

// Records of a file as (key, payload), heads of both forms read.
struct RECORD {
  uint16_t key;
  std::vector<uint8_t> payload;
  bool longHead;
};

inline std::vector<RECORD> Records(const std::vector<uint8_t>& bytes) {
  std::vector<RECORD> out;
  // Records start behind the 44 bytes of header that FileOf writes. Four more bytes must be left
  // for a head, else the walk ends.
  for (size_t at = 44; at + 4 <= bytes.size();) {
    uint16_t key = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    uint32_t n = bytes[at + 2] | bytes[at + 3] << 8;
    at += 4;
    // The top bit of the key marks a long head, in which two further bytes give the upper half of
    // the length. 70000 is 0x11170: 0x1170 in the short part, then 1.
    const bool isLong = key & 0x8000;
    if (isLong) {
      n |= static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8) << 16;
      key &= 0x7FFF;
      at += 2;
    }
    // A payload that runs past the end stops the walk, so a cut file gives just the records that
    // are whole.
    if (at + n > bytes.size()) break;
    out.push_back({key, std::vector<uint8_t>(bytes.begin() + static_cast<long>(at),
                                             bytes.begin() + static_cast<long>(at + n)),
                   isLong});
    at += n;
  }
  return out;
}

// A file of the records after a valid header; a record marked long keeps its long head.
inline std::vector<uint8_t> FileOf(const std::vector<RECORD>& records) {
  // Twelve bytes are given and the rest of the header is zero up to 44, where Records begins.
  std::vector<uint8_t> out = {0x1A, 'X', 'K', 'G', '1', '0', 3, 0, 44, 0, 0, 0};
  out.resize(44, 0);
  for (const RECORD& r : records) {
    const uint32_t n = static_cast<uint32_t>(r.payload.size());
    // A length above 65535 needs the long head whether marked or not. The mark lets a short
    // payload have one too, so a file taken apart by Records can be put together with the same
    // heads.
    const bool isLong = r.longHead || n > 65535;
    const uint16_t key = static_cast<uint16_t>(r.key | (isLong ? 0x8000 : 0));
    out.push_back(static_cast<uint8_t>(key));
    out.push_back(static_cast<uint8_t>(key >> 8));
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    if (isLong) {
      out.push_back(static_cast<uint8_t>(n >> 16));
      out.push_back(static_cast<uint8_t>(n >> 24));
    }
    out.insert(out.end(), r.payload.begin(), r.payload.end());
  }
  return out;
}

// Keeps file order and repeated keys, so a test can compare the exact sequence of records.
inline std::vector<uint16_t> Keys(const std::vector<RECORD>& records) {
  std::vector<uint16_t> keys;
  for (const RECORD& r : records) keys.push_back(r.key);
  return keys;
}

// Counts nth from 0 and returns null when there are too few. The pointer leads into the caller's
// vector, so that must stay alive and unchanged while it is used.
inline const RECORD* Find(const std::vector<RECORD>& records, uint16_t key, int nth = 0) {
  // The count goes down just for records whose key matches, as && skips the decrement for the
  // others: with nth 1 the first match is passed over and the second returned.
  for (const RECORD& r : records)
    if (r.key == key && nth-- == 0) return &r;
  return nullptr;
}

// The font's fixed clock: files written in a test do not depend on the day.
inline void FixDates(FONT& font) {
  font.ttInfo.creationTime[0] = 0xDEADBEEF;
  font.ttInfo.creationTime[1] = 1;
}

// Needs a font with at least one master, and must set the blue values before the zones are made
// from them.
inline void AddStemsAndZones(FONT& font) {
  FONTINFO& info = font.info;
  MASTERINFO& m = font.masterInfo[0];
  const int32_t blues[] = {-12, 0, 500, 512, 700, 712};
  std::memcpy(m.blueValues, blues, sizeof blues);
  // Goes with the six values copied above; the counts tell how much of each array is in use, so a
  // new value needs its count raised.
  info.blueValuesCount = 6;
  m.otherBlues[0] = -220;
  m.otherBlues[1] = -208;
  info.otherBluesCount = 2;
  m.stemSnapH[0] = 80;
  m.stemSnapH[1] = 94;
  info.stemSnapHCount = 2;
  m.stemSnapV[0] = 90;
  info.stemSnapVCount = 1;
  // Has to come after the blue values and their counts. The next line writes a name into the first
  // top zone, which exists because of this call.
  font.MakeZonesFromBlues();
  std::strcpy(font.ttInfo.topZones.Data()[0].name, "x-height");
  // Gives the horizontal stems 80 and 94 the names "X: 80" and "X: 94" and the values 3 and 4, so
  // that stems mixed up by a reader are told apart.
  for (int32_t i = 0; i < 2; ++i) {
    FONTSTEM s(m.stemSnapH[i], info.unitsPerEm);
    std::snprintf(s.name, sizeof s.name, "X: %d", m.stemSnapH[i]);
    s.value = static_cast<int16_t>(i + 3);
    font.ttInfo.hStems.Append(&s, 1);
  }
  FONTSTEM v(90, info.unitsPerEm);
  std::strcpy(v.name, "stem of o");
  font.ttInfo.vStems.Append(&v, 1);
  font.ttInfo.SetZoneDelta(1, 12, 8);
  font.ttInfo.SetZoneDelta(0, 20, -8);
}

// Traced letters A to Z, a glyph with the values 0x41 and 0x1F600, an empty slot, a
// composite, and the font's records each with something in them.
inline std::unique_ptr<FONT> RichFont() {
  auto font = std::make_unique<FONT>(1);
  FixDates(*font);
  // One tracer draws the letters and the later "smile" glyph. The order of the appends fixes the
  // indices: A to Z are 0 to 25, the empty slot 26, "smile" 27 and "Aring" 28, and kerning and
  // component below refer to these.
  tracedfont::TRACER tracer(48);
  for (char c = 'A'; c <= 'Z'; ++c) {
    const char name[2] = {c, 0};
    std::unique_ptr<GLYPH> g = tracer.Glyph(static_cast<uint8_t>(c), name);
    // The list holds plain pointers and the font takes over the glyph, so the unique_ptr has to
    // give it up.
    GLYPH* raw = g.release();
    font->glyphs->Append(&raw, 1);
  }
  // An empty slot in the middle shows whether a reader keeps the indices of the glyphs behind it.
  GLYPH* none = nullptr;
  font->glyphs->Append(&none, 1);
  {
    std::unique_ptr<GLYPH> smile = tracer.Glyph('@', "smile");
    // Removes the codes the glyph came with, so it ends up with exactly two: one that fits 16 bits
    // and 0x1F600, which does not.
    smile->ClearUnicodes();
    smile->AddUnicode(0x41);
    smile->AddUnicode(0x1F600);
    GLYPH* raw = smile.release();
    font->glyphs->Append(&raw, 1);
  }
  {
    auto composite = std::make_unique<GLYPH>(1);
    composite->SetName("Aring", false);
    composite->AddUnicode(0xC5);
    composite->metrics[0].x = 600;
    COMPONENT c;
    // Refers to the letter A by its index.
    c.glyphIndex = 0;
    c.perMaster[0] = {10, -5, 1.0, 0.5};
    composite->EnsureComponents()->Append(&c, 1);
    GLYPH* raw = composite.release();
    font->glyphs->Append(&raw, 1);
  }

  // The letter A carries every glyph record.
  GLYPH& a = *font->GetGlyph(0);
  // The Ensure calls make the part if the glyph has none yet, so the pointers can be used at once.
  GLYPHHINTS* h = a.EnsureHints();
  STEM s1 = {0, 80};
  STEM v1 = {40, 90};
  h->AddStem(kHorizontal, &s1);
  h->AddStem(kVertical, &v1);
  h->AddLink(kHorizontal, {1, 2});
  h->AddLink(kVertical, {3, -1});
  h->AddReplacement(kReplaceHStem, 0);
  GLYPHGUIDES* gd = a.EnsureGuides();
  GUIDE guide = {500, 1200};
  gd->AddGuide(1, &guide);
  gd->SetName(1, 0, "x-height", 3);
  NAMEDPOINTSET* np = a.EnsureNamedPoints();
  np->kind = 2;
  np->AddPoint("top", {300, 720}, 1);
  // Allocated before it is filled. The span cleared in one row makes the image uneven, so that
  // rows or columns mixed up would show.
  a.image.Allocate(20, 6);
  a.image.Fill(1);
  a.image.FillSpan(2, 3, 17, 0);
  a.imageBounds = {0, -10, 400, 110};
  IMAGE* piece = new IMAGE;
  piece->Allocate(9, 2);
  piece->Fill(0);
  a.imagePieces.Add(12, 1, 2, 3, 4, piece);
  a.SetKerning(1, -40, 0, false, nullptr);
  // 27 is "smile", beyond the empty slot, so a reader that closes up the gap would leave this pair
  // on another glyph.
  a.SetKerning(27, 15, 0, false, nullptr);
  enginetest::SetHintCommands(a, {{TTH_ALIGNTOP, 3, 1}, {TTH_SINGLELINKH, 0, 4, 0, -1}, {TTH_INTERPOLATEV, 5, 1, 2, 0}});
  a.vertical[0] = -7;
  a.flags = 0xC0000005;
  a.tag = 0x1234;
  a.referencePoint = {-3, 250};
  a.text1 = DupString("a note");
  a.text2 = DupString("second text");
  a.block1 = static_cast<uint8_t*>(std::malloc(3));
  std::memcpy(a.block1, "\x01\x02\x03", 3);
  // The length is kept apart from the block and is what the comparison uses, so the two must
  // change together.
  a.block1Length = 3;
  a.layer = std::make_unique<CONTOUR>(1);
  a.layer->Assign(a);
  // The layer begins as a copy of A's outline and is then moved by 5 in both directions. Left the
  // same, a reader that swapped layer and outline would go unnoticed.
  a.layer->OffsetNodes(-1, {5, 5}, 0, -1);
  a.layerMetrics[0] = {610, 0};

  FONTINFO& info = font->info;
  AssignString(&info.fontName, "Traced-Regular");
  AssignString(&info.fullName, "Traced Regular");
  AssignString(&info.familyName, "Traced");
  AssignString(&info.styleName, "Regular");
  AssignString(&info.weightName, "Book");
  AssignString(&info.copyright, "Copyright (c) 2024 Someone");
  AssignString(&info.extraNames[0], "Traced Family");
  AssignString(&info.extraNames[11], "uid text");
  info.uniqueId = 4000123;
  info.weightClass = 400;
  info.italicAngle = -11.5;
  info.slantValue = 0.25;
  info.infoIndex1 = 5;
  info.infoIndex2 = 7;
  info.infoIndex3 = 2;
  std::memcpy(info.vendorId, "TRCD", 4);
  info.classification[2] = 5;
  info.reservedBlock[79] = 0xAB;
  info.infoWord = 3;

  AddStemsAndZones(*font);
  TTFONTINFO& tt = font->ttInfo;
  tt.SetNameRecord(3, 1, 1033, 1, "Traced");
  // The doubled backslash puts a backslash and the characters E9 into the name, not one byte of
  // that value.
  tt.SetNameRecord(1, 0, 0, 4, "Trac\\E9");
  auto* entry = new PLATFORMNAME;
  entry->nameId = 2;
  entry->key = 1;
  std::strcpy(entry->text, "Regular");
  // The list takes the pointer, so the entry is not deleted here.
  tt.platformNames.Append(&entry, 1);
  tt.hintingBlocks[0].bytes = {0xB0, 0x01};
  tt.hintingBlocks[0].present = true;
  tt.int32List = {8, 2, 65535, 3};
  tt.hasInt32List = true;
  tt.unicodeRanges[0] = 1;

  MMINSTANCE instance = {{250.0, 0.5, 0, 0}, "Light"};
  font->instances.Append(&instance, 1);
  char* cls = DupString("_caps: A B C");
  font->classes.Append(&cls, 1);
  int32_t index = 2;
  font->glyphIndexList.Append(&index, 1);
  font->paramRecord = std::make_unique<FONTPREFS>();
  font->paramWord = 77;
  font->sfntInfo.value = 9;
  font->sfntInfo.values[3] = 4;
  font->sfntInfo.bytes[1] = 2;
  font->sfntInfo.present = 1;
  font->guides = std::make_unique<GLYPHGUIDES>(1);
  GUIDE fontGuide = {-250, 0};
  font->guides->AddGuide(1, &fontGuide);
  font->guides->SetName(1, 0, "descender", 0);
  font->referenceGlyphName = DupString("A");
  font->text1 = DupString("kept text");
  font->editorValue = 301;
  font->SetFlag2030(1);
  auto* table = new DATABLOCK(0x676C7966, "\x00\x01\x02", 3);
  font->dataBlocks.Append(&table, 1);
  // The braces zero the whole record, so bytes not set below have a known value.
  EXTRARECORD extra = {};
  extra.bytes[0] = 1;
  font->extraRecords.Append(&extra, 1);
  // Comes last because it joins the classes to the glyphs, and both have to be in the font by
  // then.
  font->LinkClassesToGlyphs();
  return font;
}

// An ASSERT leaves this function alone, so ExpectSameFont goes on with the next glyph after a
// failure here.
inline void ExpectSameFontGlyph(const GLYPH& a, const GLYPH& b) {
  enginetest::ExpectSameGlyph(a, b);
  // The counts must agree before the loop, which uses one index for both glyphs.
  ASSERT_EQ(a.UnicodeCount(), b.UnicodeCount());
  for (int32_t i = 0; i < a.UnicodeCount(); ++i) EXPECT_EQ(a.GetUnicode(i), b.GetUnicode(i));
  if (a.namedPoints || b.namedPoints) enginetest::ExpectSameExtras(a, b);
  EXPECT_EQ(enginetest::ImageBytes(&a.image), enginetest::ImageBytes(&b.image));
  EXPECT_EQ(a.vertical[0], b.vertical[0]);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.tag, b.tag);
  EXPECT_EQ(a.referencePoint, b.referencePoint);
  // A missing text is compared as "-", since a std::string cannot be made from a null pointer.
  EXPECT_EQ(std::string(a.text1 ? a.text1 : "-"), std::string(b.text1 ? b.text1 : "-"));
  EXPECT_EQ(std::string(a.text2 ? a.text2 : "-"), std::string(b.text2 ? b.text2 : "-"));
  ASSERT_EQ(a.block1Length, b.block1Length);
  if (a.block1Length > 0) {
    EXPECT_EQ(std::memcmp(a.block1, b.block1, static_cast<size_t>(a.block1Length)), 0);
  }
  // Negation turns the pointers into bools, so this compares whether a layer is there, not where
  // it lies. Both can be dereferenced after it.
  ASSERT_EQ(!a.layer, !b.layer);
  if (a.layer) {
    // Equal sizes come first, as memcmp reads that many bytes from both layers.
    ASSERT_EQ(a.layer->UsedBytes(), b.layer->UsedBytes());
    EXPECT_EQ(std::memcmp(a.layer->Nodes(), b.layer->Nodes(), static_cast<size_t>(a.layer->UsedBytes())), 0);
    EXPECT_EQ(a.layerMetrics[0], b.layerMetrics[0]);
    EXPECT_TRUE(a.layerWeights.Equals(b.layerWeights));
  }
  EXPECT_EQ(a.intList.Count(), b.intList.Count());
}

// Everything the file carries, field by field.
inline void ExpectSameFont(const FONT& a, const FONT& b) {
  EXPECT_TRUE(a.SameFontData(b));
  EXPECT_TRUE(a.info.Equals(b.info));
  EXPECT_STREQ(a.info.styleName, b.info.styleName);
  EXPECT_TRUE(a.ttInfo.Equals(b.ttInfo));
  EXPECT_TRUE(a.masterInfo[0] == b.masterInfo[0]);
  EXPECT_EQ(a.codeKind, b.codeKind);
  EXPECT_EQ(a.encodingMode, b.encodingMode);
  EXPECT_EQ(a.editorValue, b.editorValue);
  EXPECT_EQ(a.kerningChanged, b.kerningChanged);
  ASSERT_EQ(a.classes.Count(), b.classes.Count());
  for (int32_t i = 0; i < a.classes.Count(); ++i) EXPECT_STREQ(a.classes.Data()[i], b.classes.Data()[i]);
  ASSERT_EQ(a.glyphIndexList.Count(), b.glyphIndexList.Count());
  for (int32_t i = 0; i < a.glyphIndexList.Count(); ++i)
    EXPECT_EQ(a.glyphIndexList.Data()[i], b.glyphIndexList.Data()[i]);
  ASSERT_EQ(a.instances.Count(), b.instances.Count());
  // Whole records are compared byte for byte, so bytes that hold no value have to be equal too.
  for (int32_t i = 0; i < a.instances.Count(); ++i)
    EXPECT_EQ(std::memcmp(&a.instances.Data()[i], &b.instances.Data()[i], sizeof(MMINSTANCE)), 0);
  EXPECT_EQ(a.metricsAssistSize, b.metricsAssistSize);
  EXPECT_EQ(a.kerningAssistSize, b.kerningAssistSize);
  // Both fonts need a design, as the pointers are followed without a test.
  const MMDESIGN& x = *a.design;
  const MMDESIGN& y = *b.design;
  ASSERT_EQ(x.AxisCount(), y.AxisCount());
  EXPECT_EQ(x.MasterCount(), y.MasterCount());
  // Compares the first entry, as the masterInfo line does, which fits fonts of one master such as
  // RichFont's.
  EXPECT_EQ(std::memcmp(x.masters, y.masters, sizeof x.masters[0]), 0);
  EXPECT_EQ(std::memcmp(x.designMapCounts, y.designMapCounts, sizeof x.designMapCounts), 0);
  EXPECT_EQ(std::memcmp(x.designMaps, y.designMaps, sizeof x.designMaps), 0);
  ASSERT_EQ(!a.encoding, !b.encoding);
  if (a.encoding) {
    ASSERT_EQ(a.encoding->Count(), b.encoding->Count());
    // A place without a name counts as an empty one.
    for (int32_t i = 0; i < a.encoding->Count(); ++i)
      EXPECT_STREQ(a.encoding->NameAt(i) ? a.encoding->NameAt(i) : "", b.encoding->NameAt(i) ? b.encoding->NameAt(i) : "");
  }
  ASSERT_EQ(!a.fontContour, !b.fontContour);
  ASSERT_EQ(a.GlyphCount(), b.GlyphCount());
  for (int32_t i = 0; i < a.GlyphCount(); ++i) {
    SCOPED_TRACE("glyph " + std::to_string(i));
    // An empty slot has to be empty in both fonts at the same index, such as 26 in RichFont; such
    // pairs are then passed over.
    ASSERT_EQ(!a.GetGlyph(i), !b.GetGlyph(i));
    if (a.GetGlyph(i)) ExpectSameFontGlyph(*a.GetGlyph(i), *b.GetGlyph(i));
  }
}

}  // namespace kgxtest
