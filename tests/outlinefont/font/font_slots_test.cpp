// Glyph-set changes, the slot layouts and their edits, glyph order edits and merging, adding
// and placing glyphs, and moving, renaming and removing glyphs in slots.

#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

std::unique_ptr<FONT> FontOf(std::initializer_list<const char*> names, int32_t withEncoding = 0) {
  auto font = std::make_unique<FONT>(withEncoding);
  for (const char* name : names) font->AddGlyph(NewGlyph(name), 0);
  font->notifyCallback = RecordNotice;
  return font;
}

void AddComponent(GLYPH* g, int32_t index) {
  COMPONENT c;
  c.glyphIndex = index;
  g->EnsureComponents()->Append(&c, 1);
}

int32_t ComponentOf(const GLYPH* g) { return g->ComponentCount() ? g->components->Data()[0].glyphIndex : -99; }

std::vector<int32_t> Slots(const FONT& font, int32_t first, int32_t last) {
  std::vector<int32_t> out;
  for (int32_t s = first; s <= last; ++s) out.push_back(font.SlotGlyph(s));
  return out;
}

// A Unicode-range font of glyphs with values.
std::unique_ptr<FONT> RangeFont(std::initializer_list<std::pair<const char*, std::vector<int32_t>>> glyphs,
                                int32_t first = 0x41, int32_t last = 0x5A) {
  auto font = std::make_unique<FONT>(0);
  for (const auto& [name, codes] : glyphs) {
    GLYPH* g = NewGlyph(name);
    for (int32_t c : codes) g->AddUnicode(static_cast<uint32_t>(c));
    font->AddGlyph(g, 0);
  }
  font->BuildUnicodeSlots(first, last, nullptr);
  font->notifyCallback = RecordNotice;
  return font;
}

class FontSlots : public FontTest {
protected:
  void TearDown() override {
    ReleaseEnginePrefs();
    FontTest::TearDown();
  }
};

}  // namespace

TEST_F(FontSlots, RemovingAndReorderingKeepsEveryIndex) {
  auto font = FontOf({"a", "b", "c", "d", "e"});
  AddComponent(font->GetGlyph(4), 3);
  font->GetGlyph(0)->SetKerning(2, -40, 0, true, nullptr);
  for (int32_t v : {1, 2, 3, 4}) font->glyphIndexList.Append(&v, 1);
  Notices().clear();
  font->RemoveGlyphs(1, 2);
  EXPECT_EQ(Names(*font), (std::vector<std::string>{"a", "d", "e"}));
  EXPECT_EQ(Notices(), (std::vector<NOTICE>{{1, 1, 0}, {1, 2, 0}}));
  EXPECT_EQ(ComponentOf(font->GetGlyph(2)), 1);
  EXPECT_EQ(font->GetGlyph(0)->KerningCount(), 0);
  EXPECT_EQ(std::vector<int32_t>(font->glyphIndexList.Data(), font->glyphIndexList.Data() + 2),
            (std::vector<int32_t>{1, 2}));

  const int32_t order[] = {2, 0, 1};
  font->ReorderGlyphs(order);
  EXPECT_EQ(Names(*font), (std::vector<std::string>{"e", "a", "d"}));
  EXPECT_EQ(ComponentOf(font->GetGlyph(0)), 2);
  EXPECT_EQ(font->glyphIndexList.Data()[1], 0);

  // Marked glyphs: bits 0 and 2 of five.
  auto marked = FontOf({"a", "b", "c", "d", "e"});
  marked->ResetGlyphOrder();
  const uint32_t mask = 0b101;
  marked->DeleteMarkedGlyphs(0, 4, &mask);
  EXPECT_EQ(Names(*marked), (std::vector<std::string>{"b", "d", "e"}));
  EXPECT_EQ(std::vector<int32_t>(marked->order, marked->order + 5), (std::vector<int32_t>{-1, 0, -1, 1, 2}));
  marked->FreeGlyphOrder();
}

TEST_F(FontSlots, ClassesAndTablesByName) {
  FONT font(0);
  for (const char* text : {"_A: A Aacute", ".sc: a.sc", "kern1:: A B", "plain"}) {
    char* copy = DupString(text);
    font.classes.Append(&copy, 1);
  }
  EXPECT_EQ(font.FindClassByName("_A"), 0);
  EXPECT_EQ(font.FindClassByName("kern1"), 2);
  EXPECT_EQ(font.FindClassByName(""), 3);  // a text without a colon has an empty name
  EXPECT_EQ(font.FindClassByName(nullptr), -1);
  EXPECT_EQ(font.FindClassByMembers("A B", false, false), 2);
  EXPECT_EQ(font.FindClassByMembers("A Aacute", true, false), 0);
  EXPECT_EQ(font.FindClassByMembers("A Aacute", false, true), -1);
  for (uint32_t tag : {0x47535542u, 0x63767420u}) {  // GSUB, cvt
    DATABLOCK* block = new DATABLOCK(tag, "x", 1);
    font.dataBlocks.Append(&block, 1);
  }
  EXPECT_EQ(font.FindDataBlock("cvt"), 1);
  EXPECT_EQ(font.FindDataBlock("GSUBX"), 0);
  EXPECT_TRUE(font.RemoveLayoutTables(true));
  EXPECT_EQ(font.dataBlocks.Count(), 2);
  EXPECT_TRUE(font.RemoveLayoutTables(false));
  EXPECT_EQ(font.dataBlocks.Count(), 1);
  EXPECT_FALSE(font.RemoveLayoutTables(false));

  auto glyphs = FontOf({"A", "B", nullptr});
  std::unique_ptr<ENCODING> e = glyphs->MakeEncodingFromGlyphs(65, 0, nullptr);
  EXPECT_STREQ(e->NameAt(65), "A");
  EXPECT_STREQ(e->NameAt(67), "_0067");  // an unnamed glyph leaves its slot to the placeholder
  EXPECT_STREQ(e->NameAt(70), "_0070");
  std::vector<int32_t> perSlot(256, -1);
  perSlot[3] = 1;
  e = glyphs->MakeEncodingFromGlyphs(0, 0, perSlot.data());
  EXPECT_STREQ(e->NameAt(3), "B");
  EXPECT_EQ(e->NameAt(4), nullptr);
}

TEST_F(FontSlots, UnicodeRangeAndCodeTableLayouts) {
  auto font = RangeFont({{"A", {0x41}}, {"alpha", {0x3B1}}, {"none", {}}, {"two", {0x42, 0x43}}});
  EXPECT_EQ(font->codeCount, 26);
  EXPECT_EQ(font->SlotGlyph(0), 0);
  EXPECT_EQ(font->SlotGlyph(1), 3);
  EXPECT_EQ(font->SlotGlyph(2), 3);
  EXPECT_EQ(font->GlyphSlot(3), 1);
  // The glyph without values first, then the codes past the range.
  EXPECT_EQ(Slots(*font, 26, 27), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(font->codeMapLast, 27);

  EnginePrefs().glyphOrderOption = 1;
  font->RebuildSlots();
  EXPECT_EQ(Slots(*font, 26, 27), (std::vector<int32_t>{1, 2}));

  uint32_t table[256];
  for (uint32_t& c : table) c = 0xFFFF;
  table[65] = 0x41;
  table[200] = 0x41;
  table[7] = 0x1F600;
  FONT coded(0);
  coded.AddGlyph(NewGlyph("A", {0x41}), 0);
  coded.AddGlyph(NewGlyph("smile", {0x1F600}), 0);
  coded.BuildUnicodeSlots(0, 0, table);
  EXPECT_EQ(coded.codeKind, 3);
  EXPECT_EQ(coded.SlotGlyph(200), 0);
  EXPECT_EQ(coded.SlotGlyph(65), -1);
  EXPECT_EQ(coded.SlotGlyph(7), 1);
  EXPECT_EQ(coded.codeMapLast, 255);
}

TEST_F(FontSlots, SlotLookups) {
  FONT font(0);
  EXPECT_EQ(font.SlotGlyph(0), -1);  // no layout yet
  font.AddGlyph(NewGlyph("A", {0x41}), 0);
  font.AddGlyph(NewGlyph("Euro", {0x20AC}), 0);
  font.codeKind = 4;
  font.ResetCodeMap();
  EXPECT_EQ(font.SlotGlyph(1), 1);
  // A range layout that reaches past slot 1,000,000 shows nothing there, not glyph 0.
  FONT wide(0);
  wide.AddGlyph(NewGlyph(".notdef"), 0);
  wide.BuildUnicodeSlots(0, 1500000, nullptr);
  EXPECT_EQ(wide.SlotGlyph(1200000), -1);
  EXPECT_EQ(font.GlyphForCharCode(0x80), 1);  // Windows 1252 0x80 is the euro
  EXPECT_EQ(font.GlyphForCharCode(0x41), 0);
  EXPECT_EQ(font.GlyphForCharCode(0x20AC), 1);
  EXPECT_EQ(font.UnicodeOfGlyph(1), 0x20AC);
  font.info.windowsCharSet = 2;
  font.GetGlyph(0)->AddUnicode(0xF041);
  EXPECT_EQ(font.GlyphForCharCode(0x41), 0);
  font.GetGlyph(0)->ClearUnicodes();
  EXPECT_EQ(font.UnicodeOfGlyph(0), 0x41);  // by its name in glyph order
  font.GetGlyph(0)->metrics[0].x = 500;
  font.GetGlyph(1)->metrics[0].x = 701;
  EXPECT_EQ(font.AverageAdvance(0, true), 600);
  EXPECT_EQ(font.AverageAdvance(0, false), 0);
}

TEST_F(FontSlots, GlyphOrderingsAreConsistentForSorting) {
  auto font = FontOf({"bb", "a", "c", "ab"});
  font->codeKind = 4;
  font->ResetCodeMap();
  std::vector<const GLYPH*> glyphs;
  for (int32_t i = 0; i < 4; ++i) glyphs.push_back(font->GetGlyph(i));
  EnginePrefs().glyphSortMode = 0;
  EXPECT_LT(font->CompareGlyphOrder(glyphs[1], glyphs[0]), 0);  // shorter first
  EXPECT_LT(font->CompareGlyphOrder(glyphs[3], glyphs[0]), 0);
  EnginePrefs().glyphSortMode = 1;
  EXPECT_GT(font->CompareGlyphOrder(glyphs[1], glyphs[0]), 0);  // by slot
  // Glyphs outside an order array tie on it and fall back to the next key, so a sort sees
  // one consistent order.
  const int32_t order[] = {-1, 2, -1, 1};
  std::vector<int32_t> indexes = {0, 1, 2, 3};
  std::sort(indexes.begin(), indexes.end(), [&](int32_t i, int32_t j) {
    return font->CompareGlyphsForSort(i, j, glyphs[static_cast<size_t>(i)], glyphs[static_cast<size_t>(j)], order) < 0;
  });
  EXPECT_EQ(indexes, (std::vector<int32_t>{0, 2, 3, 1}));
  EXPECT_EQ(font->CompareGlyphsForSort(0, 2, glyphs[0], glyphs[2], order), -1);  // by slot
}

TEST_F(FontSlots, SlotEdits) {
  // Three extra slots: dropping the middle one pulls the last down.
  auto font = RangeFont({{"x", {0x101}}, {"y", {0x102}}, {"z", {0x103}}, {"A", {0x41}}});
  font->DropSlot(27, 0);
  EXPECT_EQ(Slots(*font, 26, 27), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(font->codeMapLast, 27);
  EXPECT_EQ(font->FindGlyphByUnicode(0x102), 1);  // y still holds it
  font->DropSlot(0, 0);
  EXPECT_EQ(font->CodeMapAt(0), 0xFFFF);

  // A glyph with two values over one of its slots loses that value, over both it goes.
  auto two = RangeFont({{"A", {0x41}}, {"BC", {0x42, 0x43}}, {"late", {}}});
  two->DeleteSlotGlyphs(1, 1, nullptr);
  EXPECT_EQ(Codes(two->GetGlyph(1)), (std::vector<int32_t>{0x43}));
  EXPECT_EQ(two->SlotGlyph(1), -1);
  Notices().clear();
  two->DeleteSlotGlyphs(0, 2, nullptr);
  EXPECT_EQ(Names(*two), (std::vector<std::string>{"late"}));
  EXPECT_EQ(Notices(), (std::vector<NOTICE>{{1, 0, 0}, {1, 1, 0}, {3, 0, 0}, {2, 0, -1}, {2, 1, -1}, {2, 2, 0}}));
  // The glyph without values keeps showing in its extra slot.
  EXPECT_EQ(two->SlotGlyph(26), 0);

  FONT names(1);
  names.AddGlyph(NewGlyph("A"), 0);
  names.AddGlyph(NewGlyph("B"), 0);
  names.BuildCodeMap();
  std::vector<const char*> wanted(256, nullptr);
  wanted[65] = "B";
  EXPECT_EQ(names.ApplyEncodingNames(wanted.data(), 1), 1);
  EXPECT_EQ(Names(names), (std::vector<std::string>{"B", "A"}));  // swapped

  auto values = RangeFont({{"A", {0x41}}, {"other", {0x42}}}, 0, 255);
  std::vector<int32_t> codes(256, 0xFFFF);
  for (int32_t s = 0; s < 256; ++s) codes[static_cast<size_t>(s)] = s;
  codes[0x41] = 0x42;
  values->ApplyEncodingUnicodes(codes.data(), 0);
  EXPECT_EQ(Codes(values->GetGlyph(0)), (std::vector<int32_t>{0x42}));
  EXPECT_EQ(Codes(values->GetGlyph(1)), std::vector<int32_t>{});
}

TEST_F(FontSlots, SwapsMovesAndInserts) {
  auto font = FontOf({"g0", "g1", "g2", "g3", "g4", "g5"});
  font->GetGlyph(0)->SetKerning(5, -10, 0, true, nullptr);
  AddComponent(font->GetGlyph(1), 2);
  Notices().clear();
  font->SwapGlyphs(2, 5);
  EXPECT_EQ(Notices(), (std::vector<NOTICE>{{2, 2, 6}, {2, 5, 2}, {2, 6, 5}}));
  EXPECT_EQ(font->GetGlyph(0)->kernKeys.Data()[0], 2);
  EXPECT_EQ(ComponentOf(font->GetGlyph(1)), 5);
  EXPECT_EQ(font->GlyphCount(), 6);

  auto moving = FontOf({"g0", "g1", "g2", "g3", "g4", "g5"});
  AddComponent(moving->GetGlyph(0), 3);
  Notices().clear();
  EXPECT_EQ(moving->MoveGlyph(1, 4, 0), 1);
  EXPECT_EQ(Names(*moving), (std::vector<std::string>{"g0", "g2", "g3", "g4", "g1", "g5"}));
  EXPECT_EQ(ComponentOf(moving->GetGlyph(0)), 2);
  EXPECT_EQ(Notices(), (std::vector<NOTICE>{{2, 1, 4}, {2, 2, 1}, {2, 3, 2}, {2, 4, 3}}));

  auto inserting = FontOf({"g0", "g1", "g2", "g3"});
  inserting->codeKind = 4;
  inserting->ResetCodeMap();
  EXPECT_EQ(inserting->InsertGlyph(2, NewGlyph("new"), 0, -1), 2);
  EXPECT_EQ(Names(*inserting), (std::vector<std::string>{"g0", "g1", "CR", "g3", "g2"}));
  EXPECT_EQ(inserting->codeMapLast, 4);
  GLYPH* present = inserting->GetGlyph(1);
  EXPECT_EQ(inserting->InsertGlyph(9, present, 0, 1), -1);  // never owned twice
  EXPECT_EQ(inserting->InsertGlyph(1, NewGlyph("swap"), 8, -1), 1);
  EXPECT_EQ(Names(*inserting), (std::vector<std::string>{"g0", "NULL", "CR", "g3", "g2"}));

  auto cyclic = FontOf({"a", "b", "c"});
  EXPECT_EQ(cyclic->PreviousIndex(0), 2);
  EXPECT_EQ(cyclic->NextIndex(2), 0);
  EXPECT_EQ(cyclic->NextIndex(0), 1);
  cyclic->DeleteGlyphAt(1);
  EXPECT_EQ(cyclic->RemoveEmptyEntries(), 1);
  EXPECT_EQ(Names(*cyclic), (std::vector<std::string>{"a", "c"}));
}

TEST_F(FontSlots, MergingFonts) {
  auto ours = FontOf({"A", "B"});
  ours->GetGlyph(0)->AddUnicode(0x41);
  FONT theirs(0);
  theirs.info.unitsPerEm = 2048;
  GLYPH* a = NewGlyph("A", {0x41});
  a->metrics[0].x = 1024;
  theirs.AddGlyph(a, 0);
  GLYPH* c = NewGlyph("C");
  AddComponent(c, 0);
  c->SetKerning(0, -100, 0, true, nullptr);
  theirs.AddGlyph(c, 0);

  auto incomingGivesWay = FontOf({"A", "B"});
  incomingGivesWay->GetGlyph(0)->AddUnicode(0x41);
  incomingGivesWay->MergeGlyphs(theirs, 8);
  EXPECT_EQ(Names(*incomingGivesWay), (std::vector<std::string>{"A", "B", "A.001", "C"}));
  EXPECT_EQ(Codes(incomingGivesWay->GetGlyph(2)), std::vector<int32_t>{});
  EXPECT_EQ(ComponentOf(incomingGivesWay->GetGlyph(3)), 2);
  EXPECT_EQ(incomingGivesWay->GetGlyph(3)->kernKeys.Data()[0], 2);
  EXPECT_EQ(incomingGivesWay->GetGlyph(2)->metrics[0].x, 500);  // 1024 * 1000 / 2048

  auto keep = FontOf({"A", "B"});
  keep->MergeGlyphs(theirs, 4 | 2);
  EXPECT_EQ(Names(*keep), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(keep->GetGlyph(2)->tag, 80);
  // C's component and kerning named a glyph that did not come over.
  EXPECT_EQ(keep->GetGlyph(2)->ComponentCount(), 0);
  EXPECT_EQ(keep->GetGlyph(2)->KerningCount(), 0);

  auto replace = FontOf({"A", "B"});
  replace->MergeGlyphs(theirs, 32);
  EXPECT_EQ(replace->GlyphCount(), 3);
  EXPECT_EQ(Codes(replace->GetGlyph(0)), (std::vector<int32_t>{0x41}));
  EXPECT_EQ(ComponentOf(replace->GetGlyph(2)), 0);
}

TEST_F(FontSlots, SameShapeUpToATranslation) {
  auto font = FontOf({"o", "p"});
  for (int32_t i : {0, 1}) {
    GLYPH* g = font->GetGlyph(i);
    int16_t d = static_cast<int16_t>(i * 7);
    for (PACKEDPOINT p : {PACKEDPOINT{0, 0}, PACKEDPOINT{100, static_cast<int16_t>(d)}, PACKEDPOINT{50, 80}}) {
      NODE n;
      n.Set(1, g->NodeCount() ? NODE_LINE : NODE_MOVE, &p);
      g->AppendNode(n.bytes);
    }
  }
  CONTOUR moved(1);
  moved.Assign(*font->GetGlyph(0));
  moved.OffsetNodes(0, {10, -5}, 0, -1);
  int32_t offset = 0;
  EXPECT_EQ(font->FindGlyphWithSameShape(&moved, -1, &offset), 0);
  EXPECT_EQ(offset, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(-5)) << 16 | 10));
  EXPECT_EQ(font->FindGlyphWithSameShape(&moved, 0, nullptr), -1);
  EXPECT_EQ(font->FindGlyphWithSameShape(nullptr, -1, nullptr), -1);
}

TEST_F(FontSlots, AddingGlyphs) {
  // A fresh font with an encoding appends in call order and keeps duplicate names.
  auto fresh = FontOf({}, 1);
  EXPECT_EQ(fresh->AddGlyph(NewGlyph("A"), 0), 0);
  EXPECT_EQ(fresh->AddGlyph(NewGlyph("A"), 0), 1);
  EXPECT_EQ(Names(*fresh), (std::vector<std::string>{"A", "A"}));
  EXPECT_EQ(fresh->AddGlyph(nullptr, 0), -1);

  // Names from values: the table's, else uniXXXX / uX of the last value whose name is free.
  struct Case {
    std::vector<int32_t> codes;
    std::string name;
  };
  const Case cases[] = {{{0x41}, "A"}, {{0xE100, 0xE101}, "uniE101"}, {{0x10000}, "u10000"}, {{0x41, 0x42}, "A"}};
  for (const Case& c : cases) {
    FONT font(0);
    GLYPH* g = NewGlyph(nullptr);
    for (int32_t v : c.codes) g->AddUnicode(static_cast<uint32_t>(v));
    font.AddGlyph(g, 0);
    EXPECT_EQ(NameAt(font, 0), c.name);
  }
  DestroyGlyphNameTable();
  FONT bare(0);
  bare.AddGlyph(NewGlyph(nullptr, {0x41, 0x42}), 0);
  EXPECT_EQ(NameAt(bare, 0), "uni0042");
}

TEST_F(FontSlots, AddingInEachSlotMode) {
  // Glyph order: a taken name gets a suffix, a held value makes the glyph drop its values.
  auto order = FontOf({"A"});
  order->GetGlyph(0)->AddUnicode(0x41);
  order->codeKind = 4;
  order->ResetCodeMap();
  EXPECT_EQ(order->AddGlyph(NewGlyph("A", {0x41, 0x42}), 0), 1);
  EXPECT_EQ(NameAt(*order, 1), "A.001");
  EXPECT_EQ(order->GetGlyph(1)->UnicodeCount(), 0);
  EXPECT_EQ(order->SlotGlyph(1), 1);

  // Encoding slots: an unnamed glyph without values gets a default name and a new slot.
  FONT encoded(1);
  encoded.AddGlyph(NewGlyph("A"), 0);
  encoded.BuildCodeMap();
  EXPECT_EQ(encoded.AddGlyph(NewGlyph(nullptr), 0), 1);
  EXPECT_EQ(NameAt(encoded, 1), "NULL");
  EXPECT_EQ(encoded.GlyphSlot(1), 256);
  EXPECT_EQ(encoded.AddGlyph(NewGlyph("B"), 0), 2);
  EXPECT_EQ(encoded.GlyphSlot(2), 66);

  // Unicode slots with flag 8: a new glyph carrying a held code deletes its holder.
  auto range = RangeFont({{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}, {"e", {}}, {"F", {0x46}}, {"g", {}}});
  AddComponent(range->GetGlyph(0), 6);
  Notices().clear();
  EXPECT_EQ(range->AddGlyph(NewGlyph("Fnew", {0x46}), 8), 6);
  EXPECT_EQ(range->GlyphCount(), 7);
  EXPECT_EQ(NameAt(*range, 5), "g");
  EXPECT_EQ(ComponentOf(range->GetGlyph(0)), 5);
  EXPECT_EQ(range->FindGlyphByUnicode(0x46), 6);
  EXPECT_EQ(Notices(), (std::vector<NOTICE>{{1, 5, 0}, {2, 5, -1}, {2, 6, 5}}));
  // Without it the holder keeps its place, loses its values and gets a slot of its own.
  EXPECT_EQ(range->AddGlyph(NewGlyph("F3", {0x46}), 0), 7);
  EXPECT_EQ(range->GetGlyph(6)->UnicodeCount(), 0);
  EXPECT_EQ(range->SlotGlyph(range->codeMapLast), 6);

  FONT halfEm(0);
  halfEm.AddHalfEmGlyph("space");
  EXPECT_EQ(halfEm.GetGlyph(0)->metrics[0].x, 500);
}

TEST_F(FontSlots, PlacingGlyphs) {
  FONT font(1);
  font.AddGlyph(NewGlyph("A"), 0);
  font.BuildCodeMap();
  const int32_t last = font.codeMapLast;
  EXPECT_EQ(font.PlaceGlyph(5000, NewGlyph("A"), 0, -1), 1);  // one new slot at the end
  EXPECT_EQ(font.codeMapLast, last + 1);
  EXPECT_EQ(NameAt(font, 1), "A.001");
  // Taking over an occupied slot: the old glyph moves to a new slot with a new name.
  EXPECT_EQ(font.PlaceGlyph(65, NewGlyph("newA"), 0, -1), 2);
  EXPECT_EQ(NameAt(font, 2), "A");
  EXPECT_EQ(NameAt(font, 0), "A.002");
  EXPECT_EQ(Codes(font.GetGlyph(2)), (std::vector<int32_t>{0x41}));
  EXPECT_EQ(font.SlotGlyph(font.codeMapLast), 0);
  // Replacing in place: the old object takes the new content.
  GLYPH* before = font.GetGlyph(2);
  GLYPH* replacement = NewGlyph("whatever");
  replacement->metrics[0].x = 321;
  font.notifyCallback = RecordNotice;
  Notices().clear();
  EXPECT_EQ(font.PlaceGlyph(65, replacement, 8, -1), 2);
  EXPECT_EQ(font.GetGlyph(2), before);
  EXPECT_EQ(before->metrics[0].x, 321);
  EXPECT_STREQ(before->Name(), "A");
  EXPECT_EQ(Notices(), (std::vector<NOTICE>{{1, 2, 0}}));
  // An empty encoding slot names the glyph.
  EXPECT_EQ(font.PlaceGlyph(66, NewGlyph("zz"), 0, -1), 3);
  EXPECT_EQ(NameAt(font, 3), "B");

  auto range = RangeFont({{"A", {0x41}}});
  EXPECT_EQ(range->PlaceGlyph(2, NewGlyph(nullptr), 0, -1), 1);  // empty code slot C
  EXPECT_EQ(NameAt(*range, 1), "C");
  EXPECT_EQ(range->FindGlyphByUnicode(0x43), 1);
  EXPECT_EQ(range->PlaceGlyph(0, NewGlyph("A2"), 0, -1), 2);  // takes over A's slot and code
  EXPECT_EQ(range->FindGlyphByUnicode(0x41), 2);
  EXPECT_EQ(NameAt(*range, 0), "A.001");
  EXPECT_EQ(range->GetGlyph(0)->UnicodeCount(), 0);
}

TEST_F(FontSlots, MovingRenamingAndRemovingInSlots) {
  FONT font(1);
  for (const char* name : {"A", "x.alt", "B"}) font.AddGlyph(NewGlyph(name), 0);
  font.BuildCodeMap();  // A at 65, B at 66, x.alt at 256
  EXPECT_EQ(font.MoveSlot(256, 67, 1), 1);  // into an empty code slot: takes its name
  EXPECT_EQ(NameAt(font, 1), "C");
  EXPECT_EQ(font.SlotGlyph(67), 1);
  EXPECT_EQ(font.MoveSlot(67, 65, 0), 1);  // onto an occupied slot: both stay
  EXPECT_EQ(font.SlotGlyph(65), 1);
  EXPECT_EQ(NameAt(font, 0), "A.001");
  EXPECT_EQ(font.SlotGlyph(font.codeMapLast), 0);

  EXPECT_EQ(font.RenameGlyph(1, "B"), 0);  // taken
  EXPECT_EQ(font.RenameGlyph(0, "D"), 1);
  EXPECT_EQ(font.SlotGlyph(68), 0);
  EXPECT_EQ(font.SetSlotName(2, "E", 0), 1);
  EXPECT_EQ(font.GetSlotName(69), "E");
  EXPECT_EQ(font.GetSlotName(70), "F");
  font.encoding->SetName(200, "_0041");
  EXPECT_EQ(font.GetSlotName(200), "");  // a placeholder

  // Three extra slots go although the later ones move down after each removal.
  FONT extra(1);
  for (const char* name : {"p.alt", "q.alt", "r.alt", "A"}) extra.AddGlyph(NewGlyph(name), 0);
  extra.BuildCodeMap();
  extra.notifyCallback = RecordNotice;
  Notices().clear();
  extra.RemoveSlots(256, 258, nullptr, 0);
  EXPECT_EQ(Names(extra), (std::vector<std::string>{"A"}));
  EXPECT_EQ(extra.codeMapLast, 255);
  EXPECT_EQ(Notices(), (std::vector<NOTICE>{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, -1}, {2, 1, -1}, {2, 2, -1}, {2, 3, 0}}));

  auto range = RangeFont({{"AC", {0x41, 0xC0}}, {"B", {0x42}}}, 0x41, 0xFF);
  EXPECT_EQ(range->ReleaseSlotCode(0xC0 - 0x41), 0);
  EXPECT_EQ(Codes(range->GetGlyph(0)), (std::vector<int32_t>{0x41}));
  EXPECT_EQ(range->ReleaseSlotCode(0), 1);
  EXPECT_EQ(range->ClearSlot(1), 1);
  EXPECT_EQ(range->GetGlyph(1)->UnicodeCount(), 0);
  EXPECT_EQ(range->SlotGlyph(range->codeMapLast), 1);
  EXPECT_EQ(range->MoveSlotByCode(0, 2, 0), 1);  // A's glyph moves to C, taking its code
  EXPECT_EQ(Codes(range->GetGlyph(0)), (std::vector<int32_t>{0x43}));
  EXPECT_EQ(range->GetSlotName(1), "B");  // an empty code slot shows the table's name
}
