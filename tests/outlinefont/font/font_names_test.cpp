// Finding glyphs, the encoding switch and the encoding layout, names (unique, default,
// duplicates, from Unicode values, set with their conflicts), Unicode values from names and
// the Unicode map.

#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/glyph_name_index.h"
#include "outlinefont/font/font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

std::unique_ptr<FONT> FontOf(std::initializer_list<const char*> names, int32_t withEncoding = 0) {
  auto font = std::make_unique<FONT>(withEncoding);
  for (const char* name : names) font->AddGlyph(NewGlyph(name), 0);
  return font;
}

int32_t Find(const FONT& font, const char* name, bool useIndex) {
  int32_t i = -7;
  font.FindGlyphByName(name, &i, useIndex);
  return i;
}

class FontNames : public FontTest {};

}  // namespace

TEST_F(FontNames, SearchesAgreeAndSeeThroughRenamesAndUnnamedGlyphs) {
  auto font = FontOf({"B", nullptr, "A", "C", "A"});
  for (bool indexed : {false, true}) {
    EXPECT_EQ(Find(*font, "A", indexed), 2) << indexed;  // the first of two
    EXPECT_EQ(Find(*font, "C", indexed), 3);
    EXPECT_EQ(Find(*font, "D", indexed), -1);
  }
  int32_t untouched = 5;
  EXPECT_FALSE(font->FindGlyphByName(nullptr, &untouched, true));
  EXPECT_EQ(untouched, 5);
  // Renames through the font keep the index in step without a rebuild.
  font->BuildNameIndex();
  font->SetGlyphName(2, "Z");
  EXPECT_EQ(Find(*font, "A", true), 4);
  EXPECT_EQ(Find(*font, "Z", true), 2);
  font->SetGlyphName(1, "A");
  EXPECT_EQ(Find(*font, "A", true), 1);
  EXPECT_EQ(font->GetGlyphByName("Z"), font->GetGlyph(2));
  EXPECT_EQ(FONT(0).FindGlyphByName("A", nullptr, true), false);
}

// A damaged font may name every glyph alike: searches and renames stay as quick as with
// distinct names (they used to walk every namesake, minutes for 65,535 glyphs).
TEST_F(FontNames, ManyGlyphsOfOneNameStayQuick) {
  FONT font(0);
  constexpr int32_t kCount = 60000;
  for (int32_t i = 0; i < kCount; ++i) font.AddGlyph(NewGlyph(i == 5 ? "other" : "same"), 0);
  font.BuildNameIndex();
  EXPECT_EQ(Find(font, "same", true), 0);
  // Renaming the namesakes one by one from the front hands the name on to the next lowest.
  for (int32_t i = 0; i < 1000; ++i) {
    if (i == 5) continue;
    font.SetGlyphName(i, ("n" + std::to_string(i)).c_str());
    ASSERT_EQ(Find(font, "same", true), i + 1 == 5 ? 6 : i + 1) << i;
  }
  // Renaming every later namesake, as making names unique does.
  for (int32_t i = kCount - 2; i > kCount - 20000; --i) font.SetGlyphName(i, ("m" + std::to_string(i)).c_str());
  EXPECT_EQ(Find(font, "same", true), 1000);
  font.SetGlyphName(kCount - 1, "other");
  EXPECT_EQ(Find(font, "other", true), 5);
  font.SetGlyphName(5, "same");
  EXPECT_EQ(Find(font, "same", true), 5);
  EXPECT_EQ(Find(font, "other", true), kCount - 1);
  for (int32_t i = 0; i < kCount; i += 997) font.AddGlyph(NewGlyph("same"), 0);
  EXPECT_EQ(Find(font, "same", true), 5);
  EXPECT_EQ(Find(font, "n999", true), 999);
  EXPECT_EQ(Find(font, "m50000", true), 50000);
}

TEST_F(FontNames, EncodingModesAndTheEncodingLayout) {
  FONT font(1);
  EXPECT_EQ(font.encodingMode, 1);
  EXPECT_STREQ(font.encoding->NameAt(65), "A");
  font.encoding->SetName(65, "Alpha");  // a custom name
  EXPECT_TRUE(font.SetEncodingMode(0));
  ASSERT_TRUE(font.savedEncoding);
  EXPECT_STREQ(font.encoding->NameAt(65), "Alpha");
  EXPECT_TRUE(font.SetEncodingMode(1));
  EXPECT_STREQ(font.encoding->NameAt(65), "A");
  EXPECT_FALSE(font.SetEncodingMode(1));
  EXPECT_TRUE(font.SetEncodingMode(0));
  EXPECT_STREQ(font.encoding->NameAt(65), "Alpha");

  FONT layout(1);
  for (const char* name : std::initializer_list<const char*>{"A", "B", "X.alt", "null", nullptr}) layout.AddGlyph(NewGlyph(name), 0);
  EXPECT_EQ(layout.BuildCodeMap(), 256);
  EXPECT_EQ(layout.SlotGlyph(65), 0);
  EXPECT_EQ(layout.SlotGlyph(66), 1);
  EXPECT_EQ(layout.SlotGlyph(256), 2);
  EXPECT_EQ(layout.codeMapLast, 258);
  EXPECT_EQ(NameAt(layout, 3), "_3");
  EXPECT_EQ(NameAt(layout, 4), "_4");
  EXPECT_EQ(layout.GlyphSlot(4), 258);
}

TEST_F(FontNames, EncodingLayoutWithoutAnEncodingTakesThePlaceholders) {
  FONT font(0);
  font.AddGlyph(NewGlyph("A"), 0);
  font.AddGlyph(NewGlyph("_0066"), 0);
  EXPECT_EQ(font.BuildCodeMap(), 256);
  ASSERT_TRUE(font.encoding);
  EXPECT_EQ(font.SlotGlyph(66), 1);
  EXPECT_EQ(font.SlotGlyph(256), 0);
}

TEST_F(FontNames, UniqueAndDefaultNames) {
  auto font = FontOf({"A", "A.010", ".notdef", "_0", "A.001"});
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"A", "A.002"},        {"A.009", "A.011"},   {"Ab.xyz", "Ab.xyz.001"}, {"B.5", "B.5.001"},
      {"x.-12", "x.-011"},    {"", ".001"},         {"A.001", "A.002"},
  };
  for (const Case& c : cases) EXPECT_EQ(font->MakeUniqueName(c.source), c.expected) << c.source;
  const std::string longName(300, 'n');
  EXPECT_EQ(font->MakeUniqueName(longName.c_str()), longName + ".001");

  std::string name;
  EXPECT_EQ(font->MakeUniqueDefaultName(0, name, false), 2);
  EXPECT_EQ(name, "NULL");  // .notdef and _0 are taken
  EXPECT_EQ(font->MakeUniqueDefaultName(7, name, true), 8);
  EXPECT_EQ(name, "_0007h");
  FONT empty(0);
  EXPECT_EQ(empty.MakeDefaultName(0, false), ".notdef");
  EXPECT_EQ(empty.MakeDefaultName(2, false), "CR");
  EXPECT_EQ(empty.MakeDefaultName(3, false), "_3");
  // The format is filled, never handed to a formatter.
  std::strcpy(empty.defaultNameFormat, "g%s%n%u.");
  EXPECT_EQ(empty.MakeDefaultName(9, false), "g%s%n9.");
}

TEST_F(FontNames, DefaultNamesCountOnPastEveryTakenName) {
  // 4,097 names taken in a row: the search never turns to random numbers, and goes on past
  // them to the first free one.
  FONT font(0);
  for (int32_t i = 0; i <= 4097; ++i) font.AddGlyph(NewGlyph(font.MakeDefaultName(i, false).c_str()), 0);
  std::string name;
  EXPECT_EQ(font.MakeUniqueDefaultName(3, name, false), 4099);
  EXPECT_EQ(name, "_4098");
}

TEST_F(FontNames, DuplicatesAreRenamedInNameOrder) {
  auto font = FontOf({"b", "a", "b", "a", "b", "a.001"});
  EXPECT_EQ(font->RenameDuplicateNames(), 1);
  EXPECT_EQ(Names(*font), (std::vector<std::string>{"b", "a", "b.001", "a.002", "b.002", "a.001"}));
  EXPECT_EQ(font->RenameDuplicateNames(), 0);
}

// Each duplicate probed every suffix from its own on: 20,000 glyphs of one name took 200
// million lookups (18-36 s in an import). The names given stay those of a suffix search per
// duplicate, also where suffixes start at many numbers of one base and where names of the
// suffixed form are there before; a suffix is looked up about once.
TEST_F(FontNames, ManyDuplicatesTakeTheSameNamesWithFewLookups) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < 6000; ++i) names.push_back("space");
  for (int32_t i = 0; i < 3000; ++i) {
    char suffixed[16];
    std::snprintf(suffixed, sizeof suffixed, "a.%.3d", i % 1000);  // starts at 1 to 1000, three times each
    names.push_back(suffixed);
    names.push_back(i % 7 ? "a" : "space.2000");
  }
  names.push_back("space.001");
  FONT font(0), searched(0);
  for (FONT* f : {&font, &searched})
    for (const std::string& n : names) f->AddGlyph(NewGlyph(n.c_str()), 0);

  std::vector<int32_t> duplicates;
  const std::vector<int32_t> sorted = GlyphsInNameOrder(*searched.glyphs, false);
  for (size_t k = 1; k < sorted.size(); ++k)
    if (names[static_cast<size_t>(sorted[k - 1])] == names[static_cast<size_t>(sorted[k])]) duplicates.push_back(sorted[k]);
  for (int32_t i : duplicates) {
    const std::string unique = searched.MakeUniqueName(searched.GetGlyph(i)->Name());
    searched.SetGlyphName(i, unique.c_str());
  }

  int64_t probes = 0;
  EXPECT_EQ(font.RenameDuplicateNames(&probes), 1);
  EXPECT_EQ(Names(font), Names(searched));
  EXPECT_LE(probes, 2 * static_cast<int64_t>(names.size()));
}

TEST_F(FontNames, NamesFromUnicodeValues) {
  // Without values: the reserved names first, then the format.
  FONT plain(0);
  for (int i = 0; i < 5; ++i) plain.AddGlyph(NewGlyph(nullptr), 0);
  plain.NameGlyphsFromUnicodes(0, nullptr);
  EXPECT_EQ(Names(plain), (std::vector<std::string>{".notdef", "NULL", "CR", "_3", "_4"}));

  // Two glyphs with one value: the first gets the table's name; the second a default name,
  // or with flag 4 its own name made unique against the names handed out.
  FONT twins(0);
  twins.AddGlyph(NewGlyph("x", {0x41}), 0);
  twins.AddGlyph(NewGlyph("A", {0x41}), 0);
  twins.AddGlyph(NewGlyph("y", {0x3A9, 0x2126}), 0);
  FONT keep(0);
  for (int32_t i = 0; i < 3; ++i) keep.AddGlyph(new GLYPH(twins.GetGlyph(i)), 0);
  twins.NameGlyphsFromUnicodes(0, nullptr);
  EXPECT_EQ(Names(twins), (std::vector<std::string>{"A", ".notdef", "Omegagreek"}));
  // Kept names stay borne, so the table's name for U+0041 is not free.
  keep.NameGlyphsFromUnicodes(4, nullptr);
  EXPECT_EQ(Names(keep), (std::vector<std::string>{"x", "A", "Omegagreek"}));

  // One glyph of a selection.
  FONT some(0);
  some.AddGlyph(NewGlyph("p", {0x42}), 0);
  some.AddGlyph(NewGlyph("q", {0x43}), 0);
  const uint32_t second = 2;
  some.NameGlyphsFromUnicodes(0, &second);
  EXPECT_EQ(Names(some), (std::vector<std::string>{"p", "C"}));
}

TEST_F(FontNames, NameFromUnicodesSkipsTakenNames) {
  auto font = FontOf({"A"});
  GLYPH* g = NewGlyph(nullptr, {0x41, 0x42});
  font->NameGlyphFromUnicodes(g, 5);
  EXPECT_STREQ(g->Name(), "B");
  GLYPH* none = NewGlyph(nullptr);
  font->NameGlyphFromUnicodes(none, 5);
  EXPECT_STREQ(none->Name(), "_5");
  delete g;
  delete none;
}

TEST_F(FontNames, SetNameAndValuesResolvesEveryConflict) {
  auto build = [] {
    auto font = std::make_unique<FONT>(0);
    font->AddGlyph(NewGlyph("A", {0x100}), 0);          // bears the wanted name
    font->AddGlyph(NewGlyph("solo", {0x41}), 0);        // holds only a wanted value
    font->AddGlyph(NewGlyph("pair", {0x42, 0x43}), 0);  // holds a wanted value and another
    font->AddGlyph(NewGlyph("target", {0x41}), 0);
    font->notifyCallback = RecordNotice;
    return font;
  };
  const int32_t values[] = {0x41, 0x42};
  auto deleting = build();
  Notices().clear();
  EXPECT_EQ(deleting->SetGlyphNameAndUnicodes(3, "A", 2, values, 8), 1);
  EXPECT_EQ(Names(*deleting), (std::vector<std::string>{"pair", "A"}));
  EXPECT_EQ(Codes(deleting->GetGlyph(0)), (std::vector<int32_t>{0x43}));
  EXPECT_EQ(Codes(deleting->GetGlyph(1)), (std::vector<int32_t>{0x41, 0x42}));
  // One batch, old indexes to new.
  EXPECT_EQ(Notices(), (std::vector<NOTICE>{{1, 0, 0}, {1, 0, 0}, {2, 0, -1}, {2, 1, -1}, {2, 2, 0}, {2, 3, 1}}));

  auto renaming = build();
  renaming->SetGlyphNameAndUnicodes(3, "A", 2, values, 0);
  EXPECT_EQ(Names(*renaming), (std::vector<std::string>{"A.001", "solo", "pair", "A"}));
  EXPECT_EQ(Codes(renaming->GetGlyph(1)), std::vector<int32_t>{});
  EXPECT_EQ(Codes(renaming->GetGlyph(2)), (std::vector<int32_t>{0x43}));
}

TEST_F(FontNames, SetNameAndValuesKeepsTheUnicodeMapInStep) {
  FONT font(0);
  font.AddGlyph(NewGlyph("A", {0x41}), 0);
  font.AddGlyph(NewGlyph("B", {0x42, 0x1F600}), 0);
  font.BuildUnicodeSlots(0x20, 0x7F, nullptr);
  const int32_t values[] = {0x41, 0x1F601};
  font.SetGlyphNameAndUnicodes(1, "B", 2, values, 0);
  EXPECT_EQ(font.FindGlyphByUnicode(0x41), 1);
  EXPECT_EQ(font.FindGlyphByUnicode(0x42), -1);
  EXPECT_EQ(font.FindGlyphByUnicode(0x1F600), -1);
  EXPECT_EQ(font.FindGlyphByUnicode(0x1F601), 1);
  EXPECT_EQ(font.GlyphSlot(1), 0x41 - 0x20);
}

TEST_F(FontNames, SmallLookups) {
  auto font = FontOf({"A", "grave", "f", "i"});
  font->GetGlyph(1)->AddUnicode(0x60);
  EXPECT_EQ(font->AllGlyphsExist("A+grave"), 1);
  EXPECT_EQ(font->AllGlyphsExist("  f_i  "), 1);
  EXPECT_EQ(font->AllGlyphsExist("f_l"), 0);
  EXPECT_EQ(font->AllGlyphsExist(""), 0);
  EXPECT_EQ(font->AllGlyphsExist("+_"), 0);
  EXPECT_EQ(font->FindGlyphByNameOrUnicode("none", 0x60), font->GetGlyph(1));
  const char* byCode[256] = {};
  byCode[65] = "A";
  byCode[66] = "B";
  EXPECT_EQ(font->FindGlyphForCode(65, byCode), 0);
  for (int32_t code : {66, 67, -1, 256}) EXPECT_EQ(font->FindGlyphForCode(code, byCode), -1) << code;
}

TEST_F(FontNames, UnicodeValuesFromTheTableAndFromNames) {
  FONT font(0);
  font.AddGlyph(NewGlyph("A", {0xE001}), 0);
  font.AddGlyph(NewGlyph("Omegagreek"), 0);
  font.AddGlyph(NewGlyph("uni03A9"), 0);
  font.AddGlyph(NewGlyph("u1F600"), 0);
  font.AddGlyph(NewGlyph("mystery"), 0);
  font.AddGlyph(NewGlyph(".notdef"), 0);
  font.AddGlyph(NewGlyph("other", {0xE000}), 0);
  font.SetUnicodesFromNames(1 | 2, nullptr);
  EXPECT_EQ(Codes(font.GetGlyph(0)), (std::vector<int32_t>{0x41}));  // the old private value is gone
  EXPECT_EQ(Codes(font.GetGlyph(1)), (std::vector<int32_t>{0x3A9}));
  EXPECT_EQ(Codes(font.GetGlyph(2)), (std::vector<int32_t>{0xE001}));  // U+03A9 is used: a private one
  EXPECT_EQ(Codes(font.GetGlyph(3)), (std::vector<int32_t>{0x1F600}));
  EXPECT_EQ(Codes(font.GetGlyph(4)), (std::vector<int32_t>{0xE002}));
  EXPECT_EQ(Codes(font.GetGlyph(5)), std::vector<int32_t>{});

  // Every private code held: none handed out.
  FONT full(0);
  for (int32_t c = 0xE000; c <= 0xEFFF; ++c) full.AddGlyph(NewGlyph(nullptr, {c}), 0);
  full.AddGlyph(NewGlyph("mystery"), 0);
  full.SetUnicodesFromNames(1 | 2, nullptr);
  EXPECT_EQ(full.GetGlyph(full.GlyphCount() - 1)->UnicodeCount(), 0);

  FONT assign(0);
  assign.AddGlyph(NewGlyph("B", {0x42}), 0);
  GLYPH* two = NewGlyph("B");
  assign.AssignUnicodesFromName(two);
  EXPECT_EQ(two->UnicodeCount(), 0);  // U+0042 is held
  two->SetName("uni0042", false);
  assign.AssignUnicodesFromName(two);
  EXPECT_EQ(Codes(two), (std::vector<int32_t>{0x42}));  // a spelled code is taken anyway
  delete two;
}

TEST_F(FontNames, TheUnicodeMapFollowsValuesAndDeletions) {
  FONT font(0);
  font.BuildUnicodeSlots(0, 0xFF, nullptr);
  font.SetUnicodeGlyph(0x1F600, 5);
  font.SetUnicodeGlyph(0x1F4A9, 7);
  ASSERT_EQ(font.unicodePairs.Count(), 2);
  EXPECT_EQ(font.unicodePairs.Data()[0].code, 0x1F4A9);
  EXPECT_EQ(font.unicodePairs.Data()[0].entry, 7);
  font.SetUnicodeGlyph(0x1F600, -1);
  EXPECT_EQ(font.unicodePairs.Count(), 1);
  font.SetUnicodeGlyph(0x41, 3);
  font.SetUnicodeGlyph(0x42, 4);
  font.OnGlyphDeleted(3);
  EXPECT_EQ(font.GlyphForUnicode(0x41), -1);
  EXPECT_EQ(font.GlyphForUnicode(0x42), 3);
  EXPECT_EQ(font.GlyphForUnicode(0x1F4A9), 6);
  EXPECT_EQ(font.GlyphForUnicode(0xFFFF0005u), 5);
  font.SetUnicodeGlyph(0xFFFF0005u, 2);  // a glyph reference is no code
  EXPECT_EQ(font.unicodePairs.Count(), 1);
}
