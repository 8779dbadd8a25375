// The second outline layer and selective copies between glyphs with side bearings.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "glyph_fixtures.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace enginetest;

TEST(SecondLayer, SwappingTwiceRestores) {
  DefaultPrefs prefs;
  GLYPH g(1);
  Square(g, 0, 0, 100);
  g.metrics[0] = {500, 0};
  SetHintCommands(g, {{TTH_ALIGNH, 1, 0}});
  const auto own = NodeBytesOf(g);
  g.currentNode = 2;
  g.SwapLayer(0);
  EXPECT_EQ(g.layerSwapped, 1);
  EXPECT_EQ(g.NodeCount(), 0);
  ASSERT_TRUE(g.layer);
  EXPECT_EQ(NodeBytesOf(*g.layer), own);
  EXPECT_EQ(g.currentNode, -1);
  // Node edits leave the frozen commands alone while the layer is in.
  Add(g, NODE_MOVE, {{7, 7}});
  g.InvalidateDerived();
  EXPECT_NE(g.hintCommands, nullptr);
  g.SwapLayer(0);
  EXPECT_EQ(g.layerSwapped, 0);
  EXPECT_EQ(NodeBytesOf(g), own);
  EXPECT_EQ(g.layer->NodeCount(), 1);
  EXPECT_EQ(g.metrics[0].x, 500) << "advances stay without the preference";
  // Destroying a glyph whose layer is in frees its records (the leak checker watches).
  g.SwapLayer(0);
}

TEST(SecondLayer, AdvancesExchangeWithThePreference) {
  DefaultPrefs prefs;
  EnginePrefs().swapLayerAdvances = 1;
  GLYPH g(1);
  Square(g, 0, 0, 100);
  g.metrics[0] = {500, 0};
  // An unset layer advance keeps the glyph's and stores it with the layer.
  g.SwapLayer(0);
  EXPECT_EQ(g.metrics[0].x, 500);
  EXPECT_EQ(g.layerMetrics[0].x, 500);
  g.metrics[0] = {700, 0};
  g.SwapLayer(0);
  EXPECT_EQ(g.metrics[0].x, 500);
  EXPECT_EQ(g.layerMetrics[0].x, 700);
}

TEST(SecondLayer, KeepingTheSwappedInLayer) {
  DefaultPrefs prefs;
  // Swapped in, then kept: the layer's outline stays, and the links move onto it.
  GLYPH g(1);
  Square(g, 0, 0, 100);
  g.EnsureHints()->AddLink(kVertical, {0, 1});  // x 0 and 100
  g.layer = std::make_unique<CONTOUR>(1);
  Build(*g.layer, {{NODE_MOVE, {{500, 500}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{0, 0}}}});
  const auto other = NodeBytesOf(*g.layer);
  g.SwapLayer(0);
  g.SwapLayer(1);
  EXPECT_EQ(g.layerSwapped, 0);
  EXPECT_EQ(NodeBytesOf(g), other);
  ASSERT_EQ(g.hints->LinkCount(kVertical), 1);
  const NODEPAIR link = g.hints->Links(kVertical)->Data()[0];
  EXPECT_EQ(PointAt(g, link.first).y, 0);
  EXPECT_EQ(PointAt(g, link.second).y, 0);

  // Not swapped in: keep replaces the outline by the layer for good, the old one stays there.
  GLYPH k(1);
  Square(k, 0, 0, 100);
  const auto own = NodeBytesOf(k);
  k.layer = std::make_unique<CONTOUR>(1);
  Square(*k.layer, 10, 10, 50);
  const auto layer = NodeBytesOf(*k.layer);
  k.SwapLayer(1);
  EXPECT_EQ(k.layerSwapped, 0);
  EXPECT_EQ(NodeBytesOf(k), layer);
  EXPECT_EQ(NodeBytesOf(*k.layer), own);
}

TEST(SecondLayer, CopyToLayer) {
  // Two selected ends of one segment: only that segment goes into the layer.
  GLYPH g(2);
  Square(g, 0, 0, 100);
  g.metrics[0] = {300, 0};
  g.metrics[1] = {400, 0};
  NODE::Select(g.GetNode(1));
  NODE::Select(g.GetNode(2));
  g.CopyToLayer(nullptr, 0);
  ASSERT_TRUE(g.layer);
  EXPECT_EQ(g.layer->NodeCount(), 2);
  EXPECT_EQ(g.layerWeights.count, 2);
  EXPECT_EQ(g.layerMetrics[1].x, 400);
  // Nothing selected, equalised on master 1: the whole outline, every master as master 1.
  g.DeselectAll();
  const int32_t master = 1;
  g.CopyToLayer(&master, 1);
  EXPECT_EQ(g.layer->NodeCount(), 6);
  EXPECT_EQ(PointAt(*g.layer, 2, 0, 0), (PACKEDPOINT{1000, 0}));
  EXPECT_EQ(g.layerMetrics[0].x, 400);
}

TEST(SelectiveCopy, PartsAndMasterCounts) {
  GLYPH source(2);
  Populate(source);
  source.tag = 7;
  source.layer = std::make_unique<CONTOUR>(2);
  Square(*source.layer, 0, 0, 5);
  GLYPH one(1);
  Square(one, 0, 0, 10);
  one.CopyParts(&source, 0xFFFF, -1, nullptr, nullptr, 0, 0);
  EXPECT_EQ(one.NodeCount(), 4) << "a different master count copies nothing";

  GLYPH target(2);
  target.CopyParts(&source, 0x0001 | 0x0040 | 0x0200 | 0x8000 | 0x0008 | 0x0400, -1, nullptr, nullptr, 0, 0);
  EXPECT_EQ(NodeBytesOf(target), NodeBytesOf(source));
  EXPECT_EQ(target.ComponentCount(), 1);
  EXPECT_TRUE(target.guides && target.guides->Equals(*source.guides));
  EXPECT_EQ(ImageBytes(&target.image), ImageBytes(&source.image));
  EXPECT_EQ(target.tag, 7);
  EXPECT_EQ(target.metrics[1], source.metrics[1]);
  ASSERT_TRUE(target.layer);
  EXPECT_EQ(target.layer->NodeCount(), 4);
  EXPECT_FALSE(target.hints) << "hints are not among the parts";
}

TEST(SelectiveCopy, SideBearings) {
  // Source: box 50..250 with advance 400 (right bearing 150). Target: box 100..200, advance
  // 300 (right bearing 100).
  auto make = [](GLYPH& source, GLYPH& target) {
    Square(source, 50, 0, 200);
    source.metrics[0] = {400, 0};
    Square(target, 100, 0, 100);
    target.metrics[0] = {300, 0};
  };
  {
    GLYPH source(1), target(1);
    make(source, target);
    target.CopyParts(&source, 0x0002 | 0x0004, -1, nullptr, nullptr, 0, 0);
    EXPECT_EQ(PointAt(target, 0).x, 50);
    // Moved by -50 with the advance, then widened by the bearings' difference measured
    // before the move.
    EXPECT_EQ(target.metrics[0].x, 300 - 50 + 50);
  }
  {
    GLYPH source(1), target(1);
    Square(source, 100, 0, 200);
    source.metrics[0] = {400, 0};
    Square(target, 100, 0, 100);
    target.metrics[0] = {300, 0};
    target.CopyParts(&source, 0x0002, -1, nullptr, nullptr, 0, 0);
    EXPECT_EQ(PointAt(target, 0).x, 100) << "equal left bearings move nothing";
    EXPECT_EQ(target.metrics[0].x, 300);
  }
  {
    // Along bars: a bar height that misses the source keeps its box bearing.
    GLYPH source(1), target(1);
    make(source, target);
    target.CopyParts(&source, 0x0002 | 0x1000, -1, nullptr, nullptr, 5000, 50);
    EXPECT_EQ(PointAt(target, 0).x, 50);
  }
  {
    // A swapped-in target gets the parts on its own outline and ends swapped in again.
    GLYPH source(1), target(1);
    make(source, target);
    target.SwapLayer(0);
    target.CopyParts(&source, 0x0002, -1, nullptr, nullptr, 0, 0);
    EXPECT_EQ(target.layerSwapped, 1);
    ASSERT_TRUE(target.layer);
    EXPECT_EQ(PointAt(*target.layer, 0).x, 50);
  }
}

TEST(SelectiveCopy, BarExtents) {
  OwnedGlyphs font;
  GLYPH* base = font.Add(new GLYPH(1));
  Square(*base, 0, 0, 100);
  GLYPH g(1);
  int32_t left = 7, right = 7;
  EXPECT_EQ(g.MeasureBarExtent(0, 50, &left, &right, nullptr), 0);
  EXPECT_EQ(left, 7);
  // A composite is measured through its decomposed copy.
  COMPONENT c;
  c.glyphIndex = 0;
  c.perMaster[0].dx = 300;
  g.EnsureComponents()->Append(&c, 1);
  EXPECT_EQ(g.MeasureBarExtent(0, 50, &left, &right, &font.array), 1);
  EXPECT_EQ(left, 300);
  EXPECT_EQ(right, 400);
  EXPECT_EQ(g.NodeCount(), 0) << "the glyph itself is not decomposed";
  // A component added through the copy.
  GLYPH target(1);
  target.CopyParts(&g, 0x0800, 0, &font.array, &font.array, 0, 0);
  ASSERT_EQ(target.ComponentCount(), 1);
  EXPECT_EQ(target.Component(0)->glyphIndex, 0);
}
