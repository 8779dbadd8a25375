// Whole-glyph copies, component glyphs and their bounds, decomposition, and the upkeep of
// glyph references when glyphs of the font are removed or renumbered.

#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_commands.h"
#include "engine/outline/master_view.h"
#include "glyph_fixtures.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace enginetest;

namespace {

using Glyphs = OwnedGlyphs;

COMPONENT Reference(int32_t index, int16_t dx, int16_t dy, double sx = 1.0, double sy = 1.0) {
  COMPONENT c;
  c.glyphIndex = index;
  for (COMPONENTMASTER& m : c.perMaster) m = {dx, dy, sx, sy};
  return c;
}

void AddRef(GLYPH& g, COMPONENT c) { g.EnsureComponents()->Append(&c, 1); }

BOUNDS Box(const GLYPH& g, const GLYPHARRAY* glyphs, double slant = 0, int32_t y1 = -1000000,
           int32_t y2 = 1000000) {
  BOUNDS b;
  g.GetBoundsInBand(0, &b, glyphs, slant, y1, y2, 0);
  return b;
}

void ExpectBox(const BOUNDS& b, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  EXPECT_EQ(b.xMin, x0);
  EXPECT_EQ(b.yMin, y0);
  EXPECT_EQ(b.xMax, x1);
  EXPECT_EQ(b.yMax, y1);
}

}  // namespace

TEST(GlyphCopy, CopiesEveryRecordDeeplyAcrossMasterCounts) {
  GLYPH source(2);
  Populate(source);
  GLYPH one(1);
  one.CopyFrom(&source);
  ExpectSameGlyph(one, source);
  ExpectSameExtras(one, source);
  EXPECT_NE(one.metrics, &one.singleMetrics);  // two masters: heap arrays
  EXPECT_NE(one.hintCommands, source.hintCommands);
  EXPECT_EQ(one.UnicodeCount(), 2);
  EXPECT_EQ(ImageBytes(&one.image), ImageBytes(&source.image));

  // Back to one master: the arrays live in the glyph again, and a stale current node goes.
  GLYPH small(1);
  Add(small, NODE_MOVE, {{1, 2}});
  small.SetName("small", false);
  small.metrics[0] = {321, 0};
  one.CopyFrom(&small);
  EXPECT_EQ(one.Masters(), 1);
  EXPECT_EQ(one.metrics, &one.singleMetrics);
  EXPECT_EQ(one.metrics[0].x, 321);
  EXPECT_FALSE(one.hints || one.guides || one.namedPoints || one.components || one.kernValues);
  EXPECT_EQ(one.KerningCount(), 0);
  EXPECT_TRUE(one.image.IsEmpty());
  EXPECT_EQ(one.hintCommands, nullptr);
  EXPECT_STREQ(one.Name(), "small");

  // A current node past the copied nodes goes; one within them stays.
  for (int32_t current : {0, 12}) {
    GLYPH same(1);
    for (int i = 0; i < 5; ++i) Add(same, NODE_LINE, {{0, 0}});
    same.currentNode = current;
    same.CopyFrom(&small);
    EXPECT_EQ(same.currentNode, current == 0 ? 0 : -1);
  }

  GLYPH copy(&source);
  ExpectSameGlyph(copy, source);
  GLYPH empty(static_cast<const GLYPH*>(nullptr));
  EXPECT_EQ(empty.Masters(), 1);
  EXPECT_FALSE(empty.kernValues || empty.layer);
  EXPECT_TRUE(empty.image.IsEmpty());
}

TEST(ComponentGlyph, PlacesAndScalesPointsAndStemsPerMaster) {
  Glyphs font;
  GLYPH* base = font.Add(new GLYPH(1));
  Square(*base, 10, 20, 100);
  STEM stem = {20, 101};
  base->EnsureHints()->AddStem(kHorizontal, &stem);
  COMPONENT c = Reference(0, 5, -7, 2.0, 0.5);
  std::unique_ptr<GLYPH> built(c.BuildGlyph(&font.array));
  ASSERT_TRUE(built);
  EXPECT_EQ(NODE::Point(built->GetNode(2), 1, 0, 0), (PACKEDPOINT{225, 53}));  // (110, 120)
  // y 20 -> 10 - 7 = 3; edge 121 * 0.5 = 60.5 -> 60, so the width is 50.
  EXPECT_EQ(built->hints->Stem(kHorizontal, 0)[0], (STEM{3, 50}));
  // The source glyph is untouched.
  EXPECT_EQ(NODE::Point(base->GetNode(2), 1, 0, 0), (PACKEDPOINT{110, 120}));

  for (int32_t bad : {-1, 1}) EXPECT_EQ(Reference(bad, 0, 0).BuildGlyph(&font.array), nullptr);
}

TEST(GlyphBounds, BandSlantAndComponentsOneLevelDeep) {
  Glyphs font;
  GLYPH* inner = font.Add(new GLYPH(1));
  Square(*inner, 0, 0, 10);
  GLYPH* middle = font.Add(new GLYPH(1));
  Square(*middle, 100, 100, 10);
  AddRef(*middle, Reference(0, 1000, 0));
  GLYPH outer(1);
  Square(outer, 0, 0, 50);
  AddRef(outer, Reference(1, 0, 500));
  // The middle glyph's own square moves to (100, 600); its own component is not followed.
  ExpectBox(Box(outer, &font.array), 0, 0, 110, 610);
  ExpectBox(Box(outer, nullptr), 0, 0, 50, 50);
  // A reference past the array adds nothing.
  AddRef(outer, Reference(2, 0, 0));
  ExpectBox(Box(outer, &font.array), 0, 0, 110, 610);

  // A slant of 0.2 moves a point at y = 100 by 20.
  GLYPH tall(1);
  Add(tall, NODE_MOVE, {{0, 0}});
  Add(tall, NODE_LINE, {{0, 100}});
  ExpectBox(Box(tall, nullptr, 0.2), 0, 0, 20, 100);

  // A band that holds no on-curve point but crosses a cubic gives the clipped cubic box.
  GLYPH arch(1);
  Add(arch, NODE_MOVE, {{0, 0}});
  Add(arch, NODE_CURVE, {{300, 0}, {0, 400}, {300, 400}});
  ExpectBox(Box(arch, nullptr, 0, 100, 200), 0, 100, 300, 200);
  BOUNDS whole = Box(arch, nullptr);
  EXPECT_EQ(whole.yMax, 300);  // the curve's top, not its controls'
  ExpectBox(Box(arch, nullptr, 0, 400, 500), BOUNDS::kEmptyMin, BOUNDS::kEmptyMin, BOUNDS::kEmptyMax,
            BOUNDS::kEmptyMax);
}

TEST(Decompose, AppendsComponentOutlinesAndStems) {
  Glyphs font;
  GLYPH* ten = font.Add(new GLYPH(1));
  Square(*ten, 0, 0, 10);
  for (int i = 0; i < 6; ++i) Add(*ten, NODE_LINE, {{0, static_cast<int16_t>(i)}});
  STEM stem = {0, 10};
  ten->EnsureHints()->AddStem(kVertical, &stem);
  ASSERT_EQ(ten->NodeCount(), 10);

  GLYPH composite(1);
  AddRef(composite, Reference(0, 0, 0));
  AddRef(composite, Reference(0, 200, 0));
  composite.Decompose(&font.array, 1 | 4);
  EXPECT_EQ(composite.NodeCount(), 20);
  EXPECT_EQ(composite.ComponentCount(), 0);
  ASSERT_TRUE(composite.hints);
  EXPECT_EQ(composite.hints->vStems.Count(), 2);
  EXPECT_EQ(NODE::Point(composite.GetNode(11), 1, 0, 0), (PACKEDPOINT{210, 0}));

  // Option 2: the commands of unscaled components follow their points; a phantom point of
  // the component's glyph becomes the composite's.
  {
    TTH_BASIC_INTERPRETER commands;
    for (int32_t point : {3, 10}) {
      TTH_COMMAND* c = commands.CreateCommand(TTH_ALIGNH);
      c->params[0] = point;
      commands.AppendCommand(c);
    }
    ten->hintCommands = commands.SaveCommands(&ten->hintCommandsLength);
    GLYPH merged(1);
    AddRef(merged, Reference(0, 0, 0));
    AddRef(merged, Reference(0, 200, 0));
    merged.Decompose(&font.array, 1 | 2);
    ASSERT_EQ(merged.NodeCount(), 20);
    TTH_BASIC_INTERPRETER back;
    back.LoadCommands(merged.hintCommands, merged.hintCommandsLength, 0);
    std::vector<int32_t> points;
    for (int32_t i = 0; i < back.Count(); ++i) points.push_back(back.Command(i)->params[0]);
    EXPECT_EQ(points, (std::vector<int32_t>{3, 20, 13, 20}));
    // A scaled component brings no commands.
    GLYPH scaled(1);
    AddRef(scaled, Reference(0, 0, 0, 2.0, 2.0));
    scaled.Decompose(&font.array, 1 | 2);
    EXPECT_EQ(scaled.hintCommands, nullptr);
  }

  // Without option 4 the stems stay behind; without option 1 the list stays.
  GLYPH plain(1);
  AddRef(plain, Reference(0, 0, 0));
  plain.Decompose(&font.array, 0);
  EXPECT_EQ(plain.NodeCount(), 10);
  EXPECT_EQ(plain.ComponentCount(), 1);
  EXPECT_FALSE(plain.hints);

  // A reference out of range adds no outline but goes with option 1.
  GLYPH broken(1);
  AddRef(broken, Reference(7, 0, 0));
  broken.Decompose(&font.array, 1);
  EXPECT_EQ(broken.NodeCount(), 0);
  EXPECT_EQ(broken.ComponentCount(), 0);

  GLYPH one(1);
  AddRef(one, Reference(0, 0, 0));
  AddRef(one, Reference(0, 50, 0));
  one.DecomposeComponent(1, &font.array);
  EXPECT_EQ(one.NodeCount(), 10);
  ASSERT_EQ(one.ComponentCount(), 1);
  EXPECT_EQ(one.Component(0)->perMaster[0].dx, 0);
}

TEST(GlyphReferences, RemovalDropsOrRenumbersKeysAndComponents) {
  struct Case {
    int32_t options;
    std::vector<int32_t> keys;
    std::vector<int32_t> components;
    int32_t nodes;
  };
  // Removing glyphs 5..7 from keys and components 2, 5, 9.
  const Case cases[] = {
      {0, {2, 6}, {2, 6}, 0},
      {1, {2, 9}, {2, 9}, 0},
      {2, {2, 6}, {2, 6}, 4},  // the reference to 5 becomes its outline
  };
  for (const Case& c : cases) {
    Glyphs font;
    for (int i = 0; i < 10; ++i) Square(*font.Add(new GLYPH(1)), 0, 0, 10);
    GLYPH g(2);
    for (int32_t key : {2, 5, 6, 7, 9}) g.SetKerning(key, key * 10, 0, true, nullptr);
    for (int32_t index : {2, 5, 9}) AddRef(g, Reference(index, 0, 0));
    GLYPH one(1);
    AddRef(one, Reference(5, 0, 0));
    const GLYPH* target = c.options & 2 ? &one : &g;
    EXPECT_EQ(g.OnGlyphsRemoved(5, 7, &font.array, c.options & 1), 1) << c.options;
    if (c.options & 2) one.OnGlyphsRemoved(5, 7, &font.array, 2);
    std::vector<int32_t> keys(g.kernKeys.Data(), g.kernKeys.Data() + g.KerningCount());
    EXPECT_EQ(keys, c.keys) << c.options;
    EXPECT_EQ(g.KerningRow(1)[1], 90) << "values move with their pair";
    if (c.options & 2) {
      EXPECT_EQ(target->ComponentCount(), 0);
      EXPECT_EQ(target->NodeCount(), c.nodes);
    } else {
      std::vector<int32_t> comps;
      for (int32_t i = 0; i < g.ComponentCount(); ++i) comps.push_back(g.components->Data()[i].glyphIndex);
      EXPECT_EQ(comps, c.components) << c.options;
    }
  }

  // An old-to-new table: 0 and 2 change places, 1 goes.
  GLYPH g(1);
  for (int32_t key : {0, 1, 2}) g.SetKerning(key, 1, 0, true, nullptr);
  AddRef(g, Reference(1, 0, 0));
  AddRef(g, Reference(0, 0, 0));
  const int32_t map[] = {1, -1, 0};
  EXPECT_EQ(g.ApplyIndexMap(map, 3, nullptr, 0), 1);
  ASSERT_EQ(g.KerningCount(), 2);
  EXPECT_EQ(g.kernKeys.Data()[0], 1);
  EXPECT_EQ(g.kernKeys.Data()[1], 0);
  ASSERT_EQ(g.ComponentCount(), 1);
  EXPECT_EQ(g.Component(0)->glyphIndex, 1);
  EXPECT_EQ(g.ApplyIndexMap(map, 3, nullptr, 0), 1);  // the key now 1 is removed
  EXPECT_EQ(g.KerningCount(), 1);
}

TEST(GlyphCopy, OneMasterExtraction) {
  GLYPH source(2);
  Populate(source);
  source.vertical[0] = 700;
  source.vertical[1] = 800;
  GLYPH second(&source, 1, nullptr);
  EXPECT_EQ(second.Masters(), 1);
  EXPECT_EQ(second.metrics, &second.singleMetrics);
  EXPECT_EQ(second.NodeCount(), source.NodeCount());
  EXPECT_EQ(PointAt(second, 1), PointAt(source, 1, 0, 1));
  EXPECT_EQ(second.metrics[0], source.metrics[1]);
  EXPECT_EQ(second.vertical[0], 800);
  ASSERT_EQ(second.ComponentCount(), 1);
  EXPECT_EQ(second.Component(0)->perMaster[0].dx, 12);
  EXPECT_EQ(second.Component(0)->perMaster[0].yScale, -1.5e300);
  ASSERT_EQ(second.KerningCount(), source.KerningCount());
  for (int32_t i = 0; i < second.KerningCount(); ++i) EXPECT_EQ(second.KerningRow(i)[0], source.KerningRow(i)[1]);
  ASSERT_TRUE(second.hints);
  EXPECT_EQ(second.hints->Stem(kHorizontal, 1)[0], (STEM{610, 95}));
  EXPECT_TRUE(second.image.IsEmpty());
  EXPECT_STREQ(second.Name(), source.Name());
  EXPECT_EQ(second.UnicodeCount(), 2);

  // The blend of both masters, halfway.
  MASTERWEIGHTS half;
  half.Init(2);
  half.SetEqual();
  GLYPH blend(&source, -1, &half);
  EXPECT_EQ(blend.metrics[0].x, 560);
  EXPECT_EQ(blend.vertical[0], 750);
  EXPECT_EQ(blend.Component(0)->perMaster[0].dx, 11);
  EXPECT_EQ(PointAt(blend, 1).x, (PointAt(source, 1, 0, 0).x + PointAt(source, 1, 0, 1).x) / 2);
  // The height is a y measure: with the x weights on master 0 and the y weights on master 1 it
  // follows the y weights, with the advance's y half and the line the glyph view snaps to.
  MASTERWEIGHTS apart;
  apart.Init(2);
  apart.x[0] = 1.0;
  apart.y[0] = 0.0;
  apart.y[1] = 1.0;
  GLYPH skew(&source, -1, &apart);
  EXPECT_EQ(skew.metrics[0], (PACKEDPOINT{500, 10}));
  EXPECT_EQ(skew.vertical[0], 800);
  const MASTERVIEW view(-1, &apart, 0x800);
  EXPECT_EQ(source.MetricLinesNear(view, 0, PACKEDPOINT{-1000, 800}, false), 0x10);
  // Without weights a blend stops after the components.
  GLYPH bare(&source, -1, nullptr);
  EXPECT_EQ(bare.ComponentCount(), 1);
  EXPECT_EQ(bare.Name(), nullptr);
}

TEST(GlyphCopy, BlocksAndIndependence) {
  // A copy does not keep the target's own first block when the source has none.
  GLYPH target(1), plain(1);
  target.block1 = static_cast<uint8_t*>(std::malloc(3));
  target.block1Length = 3;
  target.CopyFrom(&plain);
  EXPECT_EQ(target.block1, nullptr);
  EXPECT_EQ(target.block1Length, 0);

  // A deep copy outlives its source; the sanitizers watch every record.
  auto source = std::make_unique<GLYPH>(2);
  Populate(*source);
  source->layer = std::make_unique<CONTOUR>(2);
  Square(*source->layer, 0, 0, 5);
  source->block1 = static_cast<uint8_t*>(std::malloc(2));
  source->block1[0] = 1;
  source->block1[1] = 2;
  source->block1Length = 2;
  const std::vector<uint8_t> before = SaveWhole(*source);
  GLYPH copy(source.get());
  source.reset();
  EXPECT_EQ(SaveWhole(copy), before);
  ASSERT_EQ(copy.block1Length, 2);
  EXPECT_EQ(copy.block1[1], 2);
  ASSERT_TRUE(copy.layer);
  EXPECT_EQ(copy.layer->NodeCount(), 4);
  // Swapped in, the copy carries the TrueType data and commands along.
  copy.SwapLayer(0);
  GLYPH again(&copy);
  EXPECT_TRUE(again.ttSource && again.hintCommands);
  EXPECT_EQ(again.layerSwapped, 1);
}

TEST(ComponentEditing, AddComponent) {
  Glyphs font;
  GLYPH* base = font.Add(new GLYPH(2));
  Square(*base, 0, 0, 100);  // master 1 lies 1000 further right
  base->metrics[0] = {300, 0};
  base->metrics[1] = {350, 0};
  GLYPH* composite = font.Add(new GLYPH(2));
  COMPONENT inner = Reference(0, 10, 20);
  composite->EnsureComponents()->Append(&inner, 1);
  GLYPH* both = font.Add(new GLYPH(2));
  Square(*both, 0, 0, 5);
  both->EnsureComponents()->Append(&inner, 1);

  GLYPH g(2);
  EXPECT_EQ(g.AddComponent(nullptr, 2, &font.array, nullptr, 0), 0) << "outline and components";
  EXPECT_EQ(g.AddComponent(nullptr, 3, &font.array, nullptr, 0), 0) << "past the array";
  EXPECT_EQ(g.AddComponent(nullptr, 0, &font.array, nullptr, 2), 1);
  EXPECT_EQ(g.ComponentCount(), 0) << "test only";

  // A composite: its own components, shifted by the offsets.
  const PACKEDPOINT offsets[2] = {{5, 5}, {6, 6}};
  EXPECT_EQ(g.AddComponent(nullptr, 1, &font.array, offsets, 0), 1);
  ASSERT_EQ(g.ComponentCount(), 1);
  EXPECT_EQ(g.Component(0)->glyphIndex, 0);
  EXPECT_EQ(g.Component(0)->perMaster[1].dx, 16);

  // A screen point through the view: every master's box centred on it; advances taken.
  PLACEMENT identity;
  MASTERVIEW view(0, nullptr, 0, &identity);
  const PACKEDPOINT at[2] = {{500, 300}, {0, 0}};
  EXPECT_EQ(g.AddComponent(&view, 0, &font.array, at, 4), 1);
  ASSERT_EQ(g.ComponentCount(), 2);
  EXPECT_EQ(g.Component(1)->perMaster[0].dx, 450);
  EXPECT_EQ(g.Component(1)->perMaster[0].dy, 250);
  EXPECT_EQ(g.Component(1)->perMaster[1].dx, 500 - 1050);
  EXPECT_EQ(g.metrics[1].x, 350);
}

TEST(ComponentEditing, ScreenBoxesAndHits) {
  Glyphs font;
  Square(*font.Add(new GLYPH(1)), 0, 0, 100);
  GLYPH g(1);
  AddRef(g, Reference(0, 1000, 0));
  AddRef(g, Reference(0, 0, 0, 0.5, 0.5));
  PLACEMENT twice;
  twice.sx = twice.sy = 2.0;
  MASTERVIEW view(0, nullptr, 0, &twice);
  BOUNDS box;
  g.GetScreenBounds(view, &box, &font.array, 0, 0);
  EXPECT_EQ(box.xMin, 0);
  EXPECT_EQ(box.xMax, 2200);
  EXPECT_EQ(box.yMax, 200);

  GROWARRAY<int32_t> found(1, 1);
  const BOUNDS right = {1900, 0, 2500, 50};
  EXPECT_EQ(g.FindComponentsInRect(view, &right, &found, &font.array), 1);
  EXPECT_EQ(found.Data()[0], 0);
  const BOUNDS all = {-10, -10, 3000, 300};
  EXPECT_EQ(g.FindComponentsInRect(view, &all, &found, &font.array), 2);

  const IPOINT onSmall = {100, 50};  // the right side of the half-size square, on screen
  EXPECT_EQ(g.FindComponentAt(view, 3, &onSmall, &font.array), 1);
  const IPOINT nowhere = {600, 600};
  EXPECT_EQ(g.FindComponentAt(view, 3, &nowhere, &font.array), -1);

  // Another master of the mask under the point.
  GLYPH two(2);
  Square(two, 0, 0, 100);  // master 1 at x 1000
  MASTERVIEW masters(0, nullptr, 0, nullptr, 0x2);
  const IPOINT onSecond = {1100, 50};
  EXPECT_EQ(two.FindOtherMasterAt(masters, 3, &onSecond, nullptr), 1);
  const IPOINT onFirst = {100, 50};
  EXPECT_EQ(two.FindOtherMasterAt(masters, 3, &onFirst, nullptr), -1);
  MASTERVIEW noMask(0, nullptr);
  EXPECT_EQ(two.FindOtherMasterAt(noMask, 3, &onSecond, nullptr), -1);
}

TEST(ComponentEditing, FitImageToGlyph) {
  // No outline: an 11-row image with ink in rows 2..8 is scaled by 700 / 6.
  GLYPH g(1);
  g.image.Allocate(20, 11);
  g.image.Fill(1);
  for (int32_t y = 2; y <= 8; ++y) g.image.FillSpan(4, y, 10, 0);
  g.FitImageToGlyph(0, nullptr, 700);
  const double scale = 700.0 / 6;
  EXPECT_EQ(g.imageBounds.xMin, -RoundToInt32(4 * scale));
  EXPECT_EQ(g.imageBounds.yMin, -RoundToInt32(2 * scale));
  EXPECT_EQ(g.imageBounds.xMax - g.imageBounds.xMin, RoundToInt32(19 * scale));
  EXPECT_EQ(g.imageBounds.yMax - g.imageBounds.yMin, RoundToInt32(10 * scale));

  // An all-white image takes the whole image as its ink; with an outline the ink fits its box.
  GLYPH white(1);
  Square(white, 100, 0, 600);
  white.image.Allocate(7, 7);
  white.image.Fill(1);
  white.FitImageToGlyph(0, nullptr, 700);
  EXPECT_EQ(white.imageBounds.xMin, 100);
  EXPECT_EQ(white.imageBounds.yMin, 0);
  EXPECT_EQ(white.imageBounds.xMax, 700);
  EXPECT_EQ(white.imageBounds.yMax, 600);

  GLYPH none(1);
  none.imageBounds = {1, 2, 3, 4};
  none.FitImageToGlyph(0, nullptr, 700);
  EXPECT_EQ(none.imageBounds.xMax, 3) << "no image, nothing moves";
}

TEST(GlyphCopy, PerMasterArraysFollowTheSource) {
  // A one-master source into targets of one and three masters: the arrays end inside the
  // glyph; a two-master source into a one-master target: heap arrays of two.
  struct Case {
    int32_t sourceMasters, targetMasters;
  };
  for (const Case& c : {Case{1, 1}, Case{1, 3}, Case{2, 1}}) {
    GLYPH source(c.sourceMasters), target(c.targetMasters);
    Square(source, 0, 0, 10);
    for (int32_t m = 0; m < c.sourceMasters; ++m) {
      source.metrics[m] = {static_cast<int16_t>(100 + m), 0};
      source.vertical[m] = static_cast<int16_t>(700 + m);
    }
    target.CopyFrom(&source);
    EXPECT_EQ(target.Masters(), c.sourceMasters);
    EXPECT_EQ(target.metrics == &target.singleMetrics, c.sourceMasters == 1);
    EXPECT_EQ(target.vertical == &target.singleVertical, c.sourceMasters == 1);
    for (int32_t m = 0; m < c.sourceMasters; ++m) {
      EXPECT_EQ(target.metrics[m].x, 100 + m);
      EXPECT_EQ(target.vertical[m], 700 + m);
    }
  }
}
