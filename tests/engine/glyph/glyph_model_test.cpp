/*
 * Checks one glyph as a holder of data: its fresh and cleared state, its name and Unicode storage,
 * its hint flags, its content tests and the copying of its records. Most tests build their glyphs
 * on the spot, either bare or filled by Populate, and compare the state after each call. Two
 * pieces of state cut across the tests: the name table, which is installed globally and decides
 * unicodeAgrees, and layerSwapped, which freezes the data derived from the node positions.
 * InvalidateDerived, ClearData and Reset respect that freeze and differ in what they drop, whereas
 * Clear frees those data regardless.
 */
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "glyph_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace enginetest;

// Reads through the accessors, so the result is the same whether the glyph keeps its value inline
// or in a list.
std::vector<int32_t> Unicodes(const GLYPH& g) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < g.UnicodeCount(); ++i) out.push_back(g.GetUnicode(i));
  return out;
}

TEST(GlyphModel, NewAndClearedGlyphs) {
  GLYPH fresh(3);
  EXPECT_EQ(fresh.flags, 0xC0000004u);
  EXPECT_EQ(fresh.MetricsCount(), 3);
  // Layer metrics start at -32000, not 0, so a test for zero does not find the ones that were
  // never set.
  EXPECT_EQ(fresh.layerMetrics[2].x, -32000);
  EXPECT_EQ(fresh.currentNode, -1);
  EXPECT_EQ(fresh.selectedItem, -1);
  EXPECT_EQ(fresh.sourceIndex1, -1);
  EXPECT_EQ(fresh.sourceIndex2, -1);
  // A glyph without a name has nothing to disagree with, so the flag starts at 1.
  EXPECT_EQ(fresh.unicodeAgrees, 1);
  EXPECT_TRUE(fresh.imageBounds.IsEmpty());
  EXPECT_TRUE(fresh.renderBounds.IsEmpty());
  EXPECT_EQ(fresh.intList.Step(), 16);
  EXPECT_EQ(fresh.kernKeys.Step(), 16);

  GLYPH g(2);
  Populate(g);
  g.flags = 0x12345678;
  // This block and the text below pass to the glyph; the test does not free them.
  g.renderBits = static_cast<uint8_t*>(std::malloc(64));
  g.renderBounds = {1, 2, 3, 4};
  g.text1 = DupString("text");
  g.drag = std::make_unique<DRAGCONTEXT>();
  g.layer = std::make_unique<CONTOUR>(2);
  // A saved outline can have a master count of its own, here 1 in a glyph of 2.
  g.savedOutline = std::make_unique<CONTOUR>(1);
  int32_t v = 5;
  g.intList.Append(&v, 1);
  g.Clear();
  EXPECT_EQ(g.Masters(), 1);
  EXPECT_EQ(g.MetricsCount(), 1);
  // With one master the metrics live in a member of the glyph itself. A metrics pointer taken
  // before Clear must not be used after it.
  EXPECT_EQ(g.metrics, &g.singleMetrics);
  EXPECT_EQ(g.Name(), nullptr);
  EXPECT_EQ(g.UnicodeCount(), 0);
  EXPECT_EQ(g.flags, 0xC0000004u);
  EXPECT_TRUE(g.renderBounds.IsEmpty());
  EXPECT_EQ(g.NodeCount(), 0);
  EXPECT_EQ(g.KerningCount(), 0);
  EXPECT_FALSE(g.hints || g.guides || g.components || g.namedPoints || g.ttSource || g.drag || g.layer);
  EXPECT_EQ(g.text1, nullptr);
  // The bitmap, the image pieces and intList stay.
  EXPECT_FALSE(g.image.IsEmpty());
  // Populate put in two pieces, and both outlive Clear.
  EXPECT_EQ(g.imagePieces.Count(), 2);
  EXPECT_EQ(g.intList.Count(), 1);
}

TEST(GlyphModel, NamesInlineAndOnTheHeap) {
  GLYPH g(1);
  // Fifteen characters and the terminator still fit nameBuffer. One character more moves the name
  // to the heap.
  g.SetName("fifteen_chars_x", false);
  EXPECT_EQ(g.Name(), g.nameBuffer);
  g.SetName("sixteen_chars_xy", false);
  EXPECT_NE(g.Name(), g.nameBuffer);
  EXPECT_STREQ(g.Name(), "sixteen_chars_xy");
  // A name set from the glyph's own heap name, and back to an inline one from it.
  g.SetName(g.Name(), false);
  EXPECT_STREQ(g.Name(), "sixteen_chars_xy");
  // The argument points into the heap block that this call gives up, so the text has to be copied
  // before the block is freed. Skipping ten characters of "sixteen_chars_xy" leaves "ars_xy",
  // short enough for the buffer.
  g.SetName(g.Name() + 10, false);
  EXPECT_STREQ(g.Name(), "ars_xy");
  EXPECT_EQ(g.Name(), g.nameBuffer);
  g.SetName(nullptr, false);
  // Without a name the result is null, not an empty string, so callers have to test for it.
  EXPECT_EQ(g.Name(), nullptr);
}

TEST(GlyphModel, UnicodeValuesMoveBetweenInlineAndList) {
  struct Step {
    const char* op;
    // For "add" and "set" this is the Unicode value, for "remove" the index of the value to take
    // out.
    int32_t arg;
    int32_t result;
    std::vector<int32_t> after;
  };
  // The steps run in order on one glyph, and each relies on the state the one before it left. An
  // inserted or moved step changes the lists expected after it.
  const Step steps[] = {
      {"add", 0x41, 1, {0x41}},          // inline
      {"add", 0x41, 0, {0x41}},          // already present
      {"add", 0x391, 1, {0x41, 0x391}},  // list
      {"add", 0, 1, {0x41, 0x391, 0}},
      {"remove", 1, 1, {0x41, 0}},
      {"remove", 0, 1, {0}},  // the remaining 0 stays in the list
      {"remove", 0, 1, {}},
      {"add", 7, 1, {7}},
      {"set", 9, 1, {9}},
      {"remove", 0, 1, {}},
      {"remove", 0, 0, {}},  // nothing inline to remove
      {"add", 0x61, 1, {0x61}},
      {"add", 0x62, 1, {0x61, 0x62}},
      {"remove", 0, 1, {0x62}},  // the other non-zero value goes back inline
      {"add", -1, 0, {0x62}},
  };
  GLYPH g(1);
  for (const Step& s : steps) {
    std::string op = s.op;
    // Any op other than "add" and "set" ends up as a removal, so a mistyped name would not be
    // reported. "set" always writes index 0.
    int32_t r = op == "add"   ? g.AddUnicode(static_cast<uint32_t>(s.arg))
                : op == "set" ? g.SetUnicodeAt(s.arg, 0)
                              : g.RemoveUnicode(s.arg);
    EXPECT_EQ(r, s.result) << op << " " << s.arg;
    EXPECT_EQ(Unicodes(g), s.after) << op << " " << s.arg;
  }
  // The steps end with the single value 0x62, which is kept inline, so no list may be left over.
  EXPECT_EQ(g.unicodeList, nullptr);

  GLYPH zero(1);
  // An inline 0 means that there is no value, so a real 0 needs the list even when it is alone.
  zero.AddUnicode(0);
  EXPECT_NE(zero.unicodeList, nullptr);
  EXPECT_EQ(zero.GetUnicode(0), 0);
  GLYPH none(1);
  // 0xFFFF is the answer when there is no value. The search for 0 must not take the empty inline
  // slot for a match.
  EXPECT_EQ(none.GetUnicode(0), 0xFFFF);
  EXPECT_EQ(none.FindUnicode(0), -1);

  GLYPH full(1);
  for (int32_t c = 1; c <= 64; ++c) ASSERT_EQ(full.AddUnicode(static_cast<uint32_t>(c)), 1);
  // A glyph holds at most 64 values. One more is refused with 0 and changes nothing.
  EXPECT_EQ(full.AddUnicode(65), 0);
  EXPECT_EQ(full.UnicodeCount(), 64);
  EXPECT_EQ(full.FindUnicode(64), 63);

  GLYPH copy(1);
  copy.AddUnicode(5);
  // Copying replaces rather than adds: the 5 is gone afterwards. Copying from a glyph without
  // values also frees the list.
  copy.CopyUnicodes(&full);
  EXPECT_EQ(Unicodes(copy), Unicodes(full));
  copy.CopyUnicodes(&none);
  EXPECT_EQ(copy.unicodeList, nullptr);
  EXPECT_EQ(copy.UnicodeCount(), 0);
}

TEST(GlyphModel, UnicodesAgreeWithTheNameTable) {
  TestNameTable table;
  table.codes["A"] = {0x41};
  table.codes["Alpha"] = {0x391, 0x1D6A8};
  // The glyph is never handed the table; it finds the one installed globally. The table is
  // declared first and so outlives this object.
  ScopedNameTable installed(&table);

  GLYPH g(1);
  g.SetName("A", true);
  EXPECT_EQ(g.unicodeAgrees, 0) << "the name has codes and the glyph none";
  g.AddUnicode(0xE123);
  EXPECT_EQ(g.unicodeAgrees, 1) << "private-use values are not checked";
  // Unicode's private-use area runs on to 0xF8FF, but the exemption does not reach 0xF000: this
  // value counts as a mismatch.
  g.AddUnicode(0xF000);
  EXPECT_EQ(g.unicodeAgrees, 0);
  g.ClearUnicodes();
  g.AddUnicode(0x41);
  EXPECT_EQ(g.unicodeAgrees, 1);
  // The table has no entry for this name. Its hexadecimal digits give 0x42, which differs from the
  // glyph's 0x41.
  g.SetName("uni0042", true);
  EXPECT_EQ(g.unicodeAgrees, 0);
  // A name that yields no codes cannot disagree, whatever values the glyph has.
  g.SetName("unknown", true);
  EXPECT_EQ(g.unicodeAgrees, 1);

  g.SetName("Alpha", false);
  // The name's codes replace the glyph's values: 0x41 is gone and both codes of "Alpha" are in, in
  // the table's order.
  g.AssignUnicodesFromName();
  EXPECT_EQ(Unicodes(g), (std::vector<int32_t>{0x391, 0x1D6A8}));
  EXPECT_EQ(g.unicodeAgrees, 1);

  SetGlyphNameTable(nullptr);
  g.SetName("A", true);
  EXPECT_EQ(g.unicodeAgrees, 1) << "without a table nothing disagrees";
}

TEST(GlyphModel, HintFlagsAndDerivedData) {
  GLYPH g(1);
  EXPECT_EQ(g.UpdateHintFlags(), 0);
  GLYPHHINTS* h = g.EnsureHints();
  // The stems cover 100 to 120 and 110 to 140, so they overlap. Without replacement records that
  // gives 1, and with them 2.
  STEM a = {100, 20}, b = {110, 30};
  h->AddStem(kHorizontal, &a);
  h->AddStem(kHorizontal, &b);
  EXPECT_EQ(g.UpdateHintFlags(), 1);
  // The two flag bits repeat the returned value, shifted left by 28: 1 gives 0x10000000 and 2
  // gives 0x20000000.
  EXPECT_EQ(g.flags & 0x30000000u, 0x10000000u);
  h->AddReplacement(kReplaceHStem, 0);
  // The marker names node 4 and stands between the records for stem 0 and stem 1.
  h->AddReplacement(kReplaceMarker, 4);
  h->AddReplacement(kReplaceHStem, 1);
  EXPECT_EQ(g.UpdateHintFlags(), 2);
  EXPECT_EQ(g.flags & 0x30000000u, 0x20000000u);

  g.ttSource = std::make_unique<TTSOURCE>();
  g.currentNode = 3;
  g.layerSwapped = 1;
  TTSOURCE* lent = g.ttSource.get();
  g.InvalidateDerived();
  EXPECT_EQ(g.ttSource.get(), lent) << "nothing changes while the layer is swapped in";
  EXPECT_EQ(g.currentNode, 3);
  EXPECT_EQ(h->replacement.Count(), 3);
  // The records stay the glyph's own while the layer is swapped in: clearing frees them
  // (the leak checker would see them otherwise).
  GLYPH swapped(1);
  // Clear is not held back by the swapped layer, unlike InvalidateDerived above.
  swapped.layerSwapped = 1;
  swapped.ttSource = std::make_unique<TTSOURCE>();
  swapped.hintCommands = static_cast<uint8_t*>(std::malloc(4));
  swapped.hintCommandsLength = 4;
  swapped.Clear();
  EXPECT_EQ(swapped.ttSource, nullptr);
  EXPECT_EQ(swapped.hintCommands, nullptr);

  g.layerSwapped = 0;
  g.InvalidateDerived();
  EXPECT_EQ(g.ttSource, nullptr);
  EXPECT_EQ(g.currentNode, -1);
  EXPECT_EQ(h->replacement.Count(), 0);
  // The replacement records are gone but the overlapping stems remain, so the bits fall back from
  // 2 to 1.
  EXPECT_EQ(g.flags & 0x30000000u, 0x10000000u);
}

// Build, name, give values, kern, guide, hint, copy every record, clear and destroy: the
// sanitizers watch every step.
TEST(GlyphModel, LifecycleWithCopiedRecords) {
  auto source = std::make_unique<GLYPH>(2);
  Populate(*source);
  source->drag = std::make_unique<DRAGCONTEXT>();
  // This points back at the source, which is destroyed below. Of the copied context only mode is
  // read after that.
  source->drag->glyph = source.get();
  source->drag->mode = 23;

  GLYPH target(2);
  target.EnsureHints()->Assign(source->hints.get());
  target.EnsureGuides()->Assign(source->guides.get());
  target.EnsureNamedPoints()->Assign(source->namedPoints.get());
  target.imagePieces.Assign(&source->imagePieces);
  target.ttSource = std::make_unique<TTSOURCE>(*source->ttSource);
  target.drag = std::make_unique<DRAGCONTEXT>(*source->drag);
  target.CopyUnicodes(source.get());
  target.CopyAdvancesAndExtraBytes(source.get());
  NAMEDPOINTSET copied(*source->namedPoints);

  // The source goes before any check, so a copy that still shared its memory would be caught
  // reading freed storage.
  source.reset();
  EXPECT_EQ(target.hints->LinkCount(kHorizontal), 1);
  EXPECT_EQ(target.hints->replacement.Count(), 4);
  EXPECT_STREQ(target.guides->NameOf(1, 1)->guideName, "x-height");
  EXPECT_EQ(target.namedPoints->FindPoint("_bottom", false), 1);
  EXPECT_EQ(copied.Count(), 2);
  ASSERT_EQ(target.imagePieces.Count(), 2);
  EXPECT_EQ(target.imagePieces.At(0).pieceImage->GetPixel(5, 1), 0);
  EXPECT_EQ(target.ttSource->extra, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(target.drag->mode, 23);
  EXPECT_EQ(target.metrics[1].x, 620);
  EXPECT_EQ(target.UnicodeCount(), 2);

  // Records assigned from nothing.
  target.hints->Assign(nullptr);
  // Assigning from nothing also resets the master count to 1, although the target glyph has 2.
  EXPECT_EQ(target.hints->Masters(), 1);
  EXPECT_EQ(target.hints->LinkCount(kVertical), 0);
  target.guides->Assign(nullptr);
  EXPECT_EQ(target.guides->NameOf(1, 1), nullptr);
  // Clearing has to cope with records that are present but already emptied.
  target.Clear();
}

TEST(GlyphModel, ContentTests) {
  GLYPH g(1);
  EXPECT_EQ(g.HasData(0xFFFF & ~0x80u), 0);
  struct Case {
    // The content bit to ask for; add then supplies just enough to make HasData answer 1 for it.
    uint32_t flags;
    std::function<void(GLYPH&)> add;
  };
  const Case cases[] = {
      {1,
       [](GLYPH& x) {
         Add(x, NODE_MOVE, {{1, 1}});
       }},
      {0x40, [](GLYPH& x) { x.image.Allocate(1, 1); }},
      {0x20,
       [](GLYPH& x) {
         COMPONENT c;
         x.EnsureComponents()->Append(&c, 1);
       }},
      {2,
       [](GLYPH& x) {
         STEM s{1, 2};
         x.EnsureHints()->AddStem(kHorizontal, &s);
       }},
      {0x200,
       [](GLYPH& x) {
         x.EnsureHints()->AddLink(kVertical, {0, 0});
       }},
      {0x10,
       [](GLYPH& x) {
         GUIDE d{1, 0};
         x.EnsureGuides()->AddGuide(2, &d);
       }},
      {0x1000,
       [](GLYPH& x) {
         x.hintCommands = static_cast<uint8_t*>(std::malloc(1));
         EXPECT_EQ(x.HasData(0x1000), 0) << "an empty command list is no content";
         x.hintCommandsLength = 1;
       }},
      {0x2000, [](GLYPH& x) { x.ttSource = std::make_unique<TTSOURCE>(); }},
  };
  for (const Case& c : cases) {
    // A new glyph for each case, so content added for one flag cannot satisfy another.
    GLYPH x(1);
    EXPECT_EQ(x.HasData(c.flags), 0) << std::hex << c.flags;
    c.add(x);
    EXPECT_EQ(x.HasData(c.flags), 1) << std::hex << c.flags;
  }
  // Flag 0x4000 alone asks for components, else nodes, else the instance's nodes.
  GLYPH y(1);
  EXPECT_EQ(y.HasData(0x4000), 0);
  // The glyph's own outline stays empty. The one node in the layer is what both flags find.
  y.layer = std::make_unique<CONTOUR>(1);
  Add(*y.layer, NODE_MOVE, {{0, 0}});
  EXPECT_EQ(y.HasData(0x4000), 1);
  EXPECT_EQ(y.HasData(0x80), 1);
}

// The TrueType source data and the hinting commands hang on the node positions; while the
// second layer is swapped in they are frozen, and dropping them must leave them alone.
TEST(GlyphModel, DroppingDerivedData) {
  GLYPH g(2);
  Populate(g);
  ASSERT_TRUE(g.ttSource && g.hintCommands);
  TTSOURCE* lent = g.ttSource.get();
  uint8_t* commands = g.hintCommands;
  g.layerSwapped = 1;
  g.ClearData();
  g.Reset();
  // The pointers are compared, not the contents, so freeing and rebuilding equal data would fail
  // too.
  EXPECT_EQ(g.ttSource.get(), lent);
  EXPECT_EQ(g.hintCommands, commands);
  EXPECT_EQ(g.HasData(0x3000), 1);

  g.layerSwapped = 0;
  g.currentNode = 3;
  g.ClearData();
  EXPECT_EQ(g.ttSource, nullptr);
  EXPECT_EQ(g.HasData(0x2000), 0);
  EXPECT_EQ(g.HasData(0x1000), 1) << "ClearData keeps the commands";
  // Reset drops the commands that ClearData kept, but the current node and the replacement records
  // stay. Only InvalidateDerived takes those.
  g.Reset();
  EXPECT_EQ(g.hintCommands, nullptr);
  EXPECT_EQ(g.hintCommandsLength, 0);
  EXPECT_EQ(g.currentNode, 3) << "Reset is not the full invalidation";
  EXPECT_EQ(g.hints->replacement.Count(), 4);

  TTSOURCE t;
  t.endPoints = {3};
  t.points = {{1, 0, 0}};
  t.instructions = {0xB0};
  t.extra = {7};
  t.advance = 500;
  t.ClearLists();
  EXPECT_EQ(t.contourCount() + t.pointCount() + t.instructionLength(), 0);
  // Emptying a vector normally keeps its memory, so a capacity of 0 shows that the storage was
  // released.
  EXPECT_EQ(t.points.capacity(), 0u);
  EXPECT_EQ(t.extraLength(), 1);
  EXPECT_EQ(t.advance, 500);
  // Unlike ClearLists, this takes the extra bytes as well.
  t.FreeArrays();
  EXPECT_EQ(t.extraLength(), 0);
}

TEST(GlyphModel, TripleListAndAdvances) {
  GLYPH g(2);
  GROWARRAY<int32_t> list(5, 1);
  // Two records of five numbers each. Only the first three numbers of a record are stored, so the
  // 9s come back as 0.
  int32_t records[] = {1, -2, 100000, 9, 9, 4, 5, 6, 9, 9};
  list.Append(records, 2);
  g.SetTripleList(list);
  GROWARRAY<int32_t> back(5, 1);
  g.GetTripleList(back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ((std::vector<int32_t>(back.Data(), back.Data() + 10)),
            (std::vector<int32_t>{1, -2, 100000, 0, 0, 4, 5, 6, 0, 0}));
  g.SetTripleList(GROWARRAY<int32_t>(3, 1));
  EXPECT_EQ(g.tripleList, nullptr);

  g.metrics[0] = {100, 0};
  g.metrics[1] = {300, 0};
  MASTERWEIGHTS w;
  w.Init(2);
  w.SetEqual();
  // Index -1 blends the masters by the weights: (100 + 300) / 2 = 200. A real index needs no
  // weights, and one past the last master gives 0.
  EXPECT_EQ(g.GetAdvance(-1, &w).x, 200);
  EXPECT_EQ(g.GetAdvance(1, nullptr).x, 300);
  EXPECT_EQ(g.GetAdvance(5, nullptr).x, 0);
}

}  // namespace
