// Glyph references resolved against a font, value records and anchors read from table bytes.
#include "ot_test_support.h"
#include "opentype/ot_glyph.h"

#include <cstring>
#include <sstream>

using namespace ottest;

namespace {

// Sets index and name independently of any name table, so that the two can disagree, as in index 5
// with both "a" and "b".
OT_GLYPH Ref(int32_t nameIndex, const char* name) {
  OT_GLYPH g = OT_GLYPH::Cleared();
  g.nameIndex = nameIndex;
  std::strcpy(g.name, name);
  return g;
}

TEST(OtGlyph, EqualityTabled) {
  struct Case {
    OT_GLYPH a, b;
    bool equal;
  } cases[] = {
      {Ref(-1, "a"), Ref(-1, "a"), true},
      {Ref(5, "a"), Ref(7, "a"), false},  // both in the table: the index decides
      {Ref(5, "a"), Ref(5, "b"), true},
      {Ref(5, "a"), Ref(-1, "a"), true},  // one outside it: the names
      {Ref(-1, "a"), Ref(-1, "a.sc"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.a.name << " " << c.b.name;
}

TEST(OtGlyph, NamesKeepSixtyFourCharacters) {
  ScopedNameTable table;
  OT_GLYPH g;
  g.FromName(std::string(70, 'x').c_str());
  // Six of the 70 characters are cut off; the name is in no table, so its index is -1.
  EXPECT_EQ(std::strlen(g.name), 64u);
  EXPECT_EQ(g.nameIndex, -1);
  EXPECT_GE(g.SetName("Agrave"), 0);
  EXPECT_TRUE(g.NameEquals("Agrave"));
  // A null name leaves the one set before in place.
  g.SetName(nullptr);
  EXPECT_TRUE(g.NameEquals("Agrave"));
}

TEST(OtGlyph, ResolveNamesTheFontsGlyphsTabled) {
  ScopedNameTable table;
  // Each row is a name, the Unicode values and, for the last glyph, a class. Names starting with
  // "null" count as missing, so glyph 2 is named from its code 0x41 and glyph 3 becomes uni4E00.
  auto font = MakeFont({{".notdef", {}},
                        {nullptr, {}},
                        {"null", {0x41}},
                        {"nullity", {0x4E00}},
                        {nullptr, {0x41, 0x42}},
                        {nullptr, {0x41, 0x42}},
                        {"mark", {}, 3}});
  struct Case {
    int32_t index;
    const char* name;
    bool inTable;
    int16_t glyphClass;
  } cases[] = {
      {0, ".notdef", false, 0}, {1, "_1", false, 0},     {2, "A", true, 0},
      {3, "uni4E00", false, 0}, {4, "B", true, 0},        {5, "_5", false, 0},  // A and B taken
      {6, "mark", false, 3},    {40000, "_40000", false, 0},
  };
  // The order of the cases matters, because each name found is stored in the font. Glyph 2 takes
  // A, so glyph 4, with codes 0x41 and 0x42, gets B, and glyph 5 with the same codes finds both
  // taken and falls back to _5.
  for (const auto& c : cases) {
    OT_GLYPH g;
    g.FromFont(font.get(), c.index);
    EXPECT_STREQ(g.name, c.name) << c.index;
    EXPECT_EQ(g.glyphIndex, c.index);
    EXPECT_EQ(g.nameIndex >= 0, c.inTable) << c.index;
    EXPECT_EQ(g.glyphClass, c.glyphClass) << c.index;
    // Index 40000 is outside the font: it gets a placeholder name in the reference alone, and the
    // count at the end shows that no glyph was added for it.
    if (GLYPH* glyph = font->GetGlyph(c.index)) {
      EXPECT_STREQ(glyph->Name(), c.name);
      int32_t found = -1;
      EXPECT_TRUE(font->FindGlyphByName(c.name, &found, true));  // the font's index in step
      EXPECT_EQ(found, c.index);
    }
  }
  EXPECT_EQ(font->GlyphCount(), 7);
}

TEST(OtGlyph, WithoutANameTableCodedGlyphsGetPlaceholders) {
  ScopedNameTable none(false);
  auto font = MakeFont({{nullptr, {0x41}}});
  OT_GLYPH g;
  g.FromFont(font.get(), 0);
  EXPECT_STREQ(g.name, "_0");
  // Without a font the name is emptied but the index is kept.
  g.FromFont(nullptr, 3);
  EXPECT_STREQ(g.name, "");
  EXPECT_EQ(g.glyphIndex, 3);
}

TEST(OtGlyph, PlaceholderNamesTabled) {
  auto font = MakeFont({{nullptr, {}}, {"_12", {}}, {"_", {}}, {"_1a", {}}, {"a", {}}});
  // A missing name counts as a placeholder, and so does an underscore followed by nothing but
  // digits, even by none at all; the letter in "_1a" makes it a real name.
  const bool expected[] = {true, true, true, false, false};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(OT_IsPlaceholderName(font->GetGlyph(i)), expected[i]) << i;
  EXPECT_FALSE(OT_IsPlaceholderName(nullptr));
}

TEST(OtValue, ReadTakesTwoBytesPerSetBit) {
  // The first two words stand before the record, so reading starts at byte 4. Set bits take the
  // words in turn, lowest bit first: format 0x0880 has bits 7 and 11, so 11 goes to slot 7, 22 to
  // slot 11, and the read ends at 4 + 2 * 2 = 8.
  const auto bytes = Words({0, 0x0005, 11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 132});
  OT_BUFFER b;
  b.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
  struct Case {
    uint16_t format;
    std::vector<int16_t> values;
    int32_t end;
  } cases[] = {
      {0x0005, {11, 0, 22, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
      {0xF000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
      {0x0FFF, {11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 132}, 28},
      {0x0880, {0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 22}, 8},
  };
  for (const auto& c : cases) {
    OT_VALUE v;
    // A value left from before must not survive: format 0xF000 reads no bytes, yet slot 0 has to
    // come out as 0.
    v.values[0] = 9;
    v.Read(b, 4, c.format);
    EXPECT_EQ(std::vector<int16_t>(v.values, v.values + 12), c.values) << c.format;
    EXPECT_EQ(b.Position(), c.end) << c.format;
  }
  OT_VALUE v;
  // One word is left at byte 26 of 28, while the format asks for four.
  EXPECT_EQ(ThrownCode([&] { v.Read(b, 26, 0x000F); }), -100);
}

TEST(OtValue, TextAndCopies) {
  OT_VALUE v;
  v.tag = OT_TAG("kern");
  v.SetName("keep");
  v.values[OT_VALUE::kXAdvance] = -40;
  v.values[OT_VALUE::kXPlaDevice] = 7;
  std::ostringstream compact, full;
  v.WriteCompactText(compact);
  EXPECT_EQ(compact.str(), "-40");
  EXPECT_FALSE(v.IsZero());
  v.values[OT_VALUE::kYPlacement] = 3;
  v.WriteCompactText(full);
  // A placement beside the advance brings the full form: x and y placement, then x and y advance.
  // The device offset 7 shows in neither text.
  EXPECT_EQ(full.str(), "<0 3 -40 0>");

  OT_VALUE copy;
  copy = v;
  EXPECT_EQ(copy.tag, OT_TAG("kern"));
  EXPECT_EQ(copy.values[OT_VALUE::kXPlaDevice], 7);
  // Assignment takes the tag and the values, device offsets included, but not the name.
  EXPECT_EQ(copy.Name(), nullptr);
  OT_VALUE device;
  device.values[OT_VALUE::kXAdvDevice] = 5;
  EXPECT_TRUE(device.IsZero());  // device offsets are not values
}

TEST(OtAnchor, FormatsTabled) {
  struct Case {
    std::vector<uint8_t> bytes;
    int16_t x, y, point;
  } cases[] = {
      {Words({1, 100, -20}), 100, -20, -1},
      {Words({2, 100, 200, 7}), 100, 200, 7},
      {Words({3, 100, 200, 0x30, 0x40}), 100, 200, 0x30},  // the x device offset
      {Words({4, 100, 200}), 0, 0, -1},
  };
  for (const auto& c : cases) {
    OT_BUFFER b;
    b.Init(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    OT_ANCHOR a = OT_NewAnchor();
    // A name left from earlier use, which the read must clear whatever the format, even for the
    // unknown format 4 that gives zeros and point -1.
    std::strcpy(a.pointName, "top");
    OT_ReadAnchor(b, 0, a);
    EXPECT_EQ(a.X(), c.x);
    EXPECT_EQ(a.Y(), c.y);
    EXPECT_EQ(a.xRef.key, c.point);
    EXPECT_EQ(a.at[0].x, c.x);
    EXPECT_EQ(a.at[0].y, c.y);
    EXPECT_EQ(a.pointName[0], 0);
  }
  // A format 2 anchor without its point word: the coordinates are there, but the read has to throw
  // and not stop at them.
  const auto cut = Words({2, 100, 200});
  OT_BUFFER b;
  b.Init(cut.data(), static_cast<int32_t>(cut.size()));
  OT_ANCHOR a = OT_NewAnchor();
  EXPECT_EQ(ThrownCode([&] { OT_ReadAnchor(b, 0, a); }), -100);
}

TEST(OtVector, ReachingPastTheEndGrowsWithTheFill) {
  OT_VALUE fill;
  fill.values[OT_VALUE::kXAdvance] = 12;
  OT_VECTOR<OT_VALUE> list(fill);
  // Reaching index 3 of an empty list makes four elements; 0 to 2 are copies of the fill with
  // advance 12.
  list.At(3).values[OT_VALUE::kXAdvance] = 4;
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.At(0).values[OT_VALUE::kXAdvance], 12);
  EXPECT_EQ(list.At(3).values[OT_VALUE::kXAdvance], 4);
  // A negative index answers with the fill value and does not grow the list.
  EXPECT_EQ(list.At(-1).values[OT_VALUE::kXAdvance], 12);
  EXPECT_EQ(list.Count(), 4);

  GROWARRAY<OT_MARKRECORD> marks(1, 1);
  // The fill must be set before the first reach past the end, so that new records start with point
  // key -1 and flag 1.
  marks.SetFill(OT_MARKRECORD::Cleared());
  EXPECT_EQ(marks.At(2)->anchor.xRef.key, -1);
  EXPECT_EQ(marks.At(1)->anchor.pointFlag, 1);
}

}  // namespace
