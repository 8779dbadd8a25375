/*
 * Exercises a packed outline buffer through its edits: nodes go in with Add, which packs points
 * for the contour's own master count, and are then inserted, copied, deleted or handed over. The
 * tests read back what must stay in step with the bytes: node count, used bytes, capacity, the
 * node index and the cached last node. With one master a line takes 6 bytes and a curve 14, and
 * the expected offsets rest on those sizes. The last test works on single packed nodes without a
 * contour.
 */
#include "engine/outline/contour.h"
#include "engine/outline/master_weights.h"

#include "outline_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using enginetest::Add;
using enginetest::NodeAt;
using enginetest::NodeBytes;

// An entry is the node's byte offset halved, so a 6-byte line advances it by 3 and a 14-byte curve
// by 7.
std::vector<int32_t> IndexEntries(const CONTOUR& c) {
  std::vector<int32_t> e;
  for (int32_t i = 0; i < c.NodeCount(); ++i) e.push_back(c.IndexEntry(i));
  return e;
}

TEST(ContourBuffer, NewOutlineIsEmptyEverywhere) {
  CONTOUR c(1);
  EXPECT_EQ(c.GetNode(0), nullptr);
  EXPECT_EQ(c.GetNode(-1), nullptr);
  // Building an index over no nodes returns 0 and leaves the index invalid.
  EXPECT_EQ(c.BuildIndex(), 0);
  EXPECT_FALSE(c.IndexValid());
  c.Shrink(1);
  EXPECT_EQ(c.CapacityBytes(), 0);
  EXPECT_EQ(c.UsedBytes(), 0);
  EXPECT_EQ(c.GrowStep(), 40);
  EXPECT_EQ(CONTOUR(2).GrowStep(), 72);
  EXPECT_THROW(CONTOUR(kMasterCapacity + 1), std::invalid_argument);
}

TEST(ContourBuffer, FirstAllocationIsOneGrowStep) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  EXPECT_EQ(c.CapacityBytes(), 40);
  Add(c, NODE_LINE, {{100, 0}});
  uint8_t* curve = Add(c, NODE_CURVE, {{0, 0}, {100, 50}, {0, 50}});
  // 6 + 6 + 14 = 26 bytes fit in the 40 allocated for the first node, so the later nodes need no
  // new block.
  EXPECT_EQ(c.UsedBytes(), 26);
  EXPECT_EQ(c.CapacityBytes(), 40);
  EXPECT_EQ(c.NodeCount(), 3);
  EXPECT_EQ(c.CachedLastNode(), curve);
  EXPECT_EQ(c.GetNode(2), curve);
  EXPECT_EQ(c.GetNode(3), nullptr);
  // A negative index gives the first node when there is one, while an index past the end gives
  // null.
  EXPECT_EQ(c.GetNode(-5), c.GetNode(0));
  // The kind is the node's first byte.
  EXPECT_EQ(c.Nodes()[6], NODE_LINE);
  EXPECT_EQ(c.Nodes()[12], NODE_CURVE);
}

TEST(ContourBuffer, IndexFollowsSingleInsertionsAndDeletions) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{1, 0}});
  Add(c, NODE_LINE, {{2, 0}});
  c.BuildIndex();
  ASSERT_EQ(IndexEntries(c), (std::vector<int32_t>{0, 3, 6}));
  auto curve = NodeBytes(1, NODE_CURVE, {{5, 5}, {6, 6}, {7, 7}});
  uint8_t* at = c.InsertNode(curve.data(), 1);
  EXPECT_EQ(at, c.Nodes() + 6);
  // The curve lands at byte 6, entry 3, and its 7 units push the old entries 3 and 6 to 10 and 13.
  EXPECT_EQ(IndexEntries(c), (std::vector<int32_t>{0, 3, 10, 13}));
  EXPECT_EQ(NodeAt(c, 1), curve);
  c.DeleteNode(1);
  EXPECT_EQ(IndexEntries(c), (std::vector<int32_t>{0, 3, 6}));
  EXPECT_EQ(NodeAt(c, 2), NodeBytes(1, NODE_LINE, {{2, 0}}));

  // Deleting down to nothing frees the index's storage along with the nodes.
  for (int32_t k = 0; k < 3; ++k) c.DeleteNode(c.NodeCount() - 1);
  EXPECT_EQ(c.NodeCount(), 0);
  EXPECT_EQ(c.UsedBytes(), 0);
  Add(c, NODE_MOVE, {{4, 4}});
  c.BuildIndex();
  EXPECT_EQ(IndexEntries(c), (std::vector<int32_t>{0}));
}

TEST(ContourBuffer, CachedLastNodeFollowsDeletions) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_CURVE, {{1, 0}, {2, 0}, {3, 0}});
  Add(c, NODE_LINE, {{4, 0}});
  const uint8_t* last = Add(c, NODE_LINE, {{5, 0}});
  c.DeleteNode(1);
  // Removing the 14-byte curve slides the later nodes down within the same block, so the cached
  // pointer must move back by 14.
  EXPECT_EQ(c.CachedLastNode(), last - 14);
  EXPECT_EQ(NodeAt(c, 2), NodeBytes(1, NODE_LINE, {{5, 0}}));
  c.DeleteNode(2);
  // Deleting the last node clears the cache; it is not pointed at the new last node.
  EXPECT_EQ(c.CachedLastNode(), nullptr);
  EXPECT_EQ(NodeAt(c, 1), NodeBytes(1, NODE_LINE, {{4, 0}}));
  // Deletions out of range do nothing. Unlike GetNode, DeleteNode does not take -1 as the first
  // node.
  c.DeleteNode(5);
  c.DeleteNode(-1);
  EXPECT_EQ(c.NodeCount(), 2);
  c.DeleteNode(0);
  c.DeleteNode(0);
  EXPECT_EQ(c.Nodes(), nullptr);
  EXPECT_EQ(c.CapacityBytes(), 0);
  c.DeleteNode(0);
  EXPECT_EQ(c.NodeCount(), 0);
}

TEST(ContourBuffer, RunErrorsStopLaterEdits) {
  CONTOUR one(1), two(2);
  Add(two, NODE_MOVE, {{0, 0}});
  Add(one, NODE_MOVE, {{0, 0}});
  // The source packs two masters per point and the target one, so nothing is copied. The error
  // stays set, which is why the next Add returns null.
  one.AppendNodes(&two, 0, 1);
  EXPECT_EQ(one.Error(), CONTOUR::kMasterMismatch);
  EXPECT_EQ(one.NodeCount(), 1);
  EXPECT_EQ(Add(one, NODE_LINE, {{1, 1}}), nullptr);
  EXPECT_EQ(one.NodeCount(), 1);
  one.DeleteNode(0);  // single deletions still work
  EXPECT_EQ(one.NodeCount(), 0);

  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{1, 0}});
  // A run starting past the last node is an error. It also blocks the self-append below, which
  // would otherwise give four nodes.
  c.DeleteNodes(5, 2);
  EXPECT_EQ(c.Error(), CONTOUR::kMissingNodes);
  EXPECT_EQ(c.NodeCount(), 2);
  c.AppendNodes(&c, 0, 2);
  EXPECT_EQ(c.NodeCount(), 2);
}

TEST(ContourBuffer, RunsTakeOnlyTheNodesThatExist) {
  CONTOUR source(2), target(2);
  for (int16_t i = 0; i < 5; ++i) Add(source, i == 0 ? NODE_MOVE : NODE_LINE, {{i, i}});
  // Ten nodes are asked for but only nodes 3 and 4 exist, so two are copied without an error. With
  // two masters a line takes 2 + 2 * 4 = 10 bytes, hence 20 in use.
  target.AppendNodes(&source, 3, 10);
  EXPECT_EQ(target.NodeCount(), 2);
  EXPECT_EQ(target.UsedBytes(), 20);
  EXPECT_EQ(NodeAt(target, 1), NodeAt(source, 4));
  target.AppendNodes(&source, 4, 1);
  EXPECT_EQ(target.NodeCount(), 3);
  // Two nodes from source position 0 go in at target position 1, so the target then holds source
  // nodes 3, 0, 1, 4, 4.
  target.InsertNodes(&source, 1, 0, 2);
  EXPECT_EQ(target.NodeCount(), 5);
  EXPECT_EQ(NodeAt(target, 1), NodeAt(source, 0));
  EXPECT_EQ(NodeAt(target, 3), NodeAt(source, 4));
  EXPECT_EQ(target.Error(), 0);
  // A start equal to the node count leaves nothing to take, and that is an error, not an empty
  // run.
  target.AppendNodes(&source, 5, 1);
  EXPECT_EQ(target.Error(), CONTOUR::kMissingNodes);
}

TEST(ContourBuffer, OwnNodesCanBeCopiedWhileTheBufferGrows) {
  CONTOUR c(3);
  Add(c, NODE_MOVE, {{1, 2}});
  Add(c, NODE_CURVE, {{3, 4}, {5, 6}, {7, 8}});
  for (int i = 0; i < 40; ++i) {
    // The source pointer lies inside the buffer being edited, so the node's bytes must survive
    // both a move to a larger block and the shift that opens the gap.
    c.AppendNode(c.GetNode(1));
    c.InsertNode(c.GetNode(c.NodeCount() - 1), 1);
  }
  c.AppendNodes(&c, 0, c.NodeCount());
  // The run 0 to 4 straddles the insertion point 3, so opening the gap moves part of the source.
  // Two nodes plus 40 * 2 make 82, the self-append doubles that, and this adds 5.
  c.InsertNodes(&c, 3, 0, 5);
  ASSERT_EQ(c.NodeCount(), 2 * 82 + 5);
  for (int32_t i = 0; i < c.NodeCount(); ++i)
    if (NODE::Kind(c.GetNode(i)) == NODE_CURVE) {
      EXPECT_EQ(NodeAt(c, i), NodeAt(c, 1)) << i;
    }
}

TEST(ContourBuffer, ContourLimits) {
  CONTOUR c(1);
  const uint8_t kinds[] = {NODE_MOVE, NODE_LINE, NODE_LINE, NODE_MOVE, NODE_CURVE, NODE_MOVE};
  // Three points are passed for each node, but NodeBytes returns only as many bytes as the node's
  // size covers.
  for (uint8_t k : kinds) Add(c, k, {{0, 0}, {0, 0}, {0, 0}});
  struct Case {
    int32_t i, start, end;
  };
  // The contours are nodes 0 to 2, 3 to 4, and 5 alone. Index 9 is past the end and answers for
  // the last contour, with or without an index.
  const Case cases[] = {{0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {3, 3, 4}, {4, 3, 4}, {5, 5, 5}, {9, 5, 5}};
  for (bool indexed : {false, true}) {
    if (indexed)
      c.BuildIndex();
    else
      c.DropIndex();
    for (const auto& k : cases) {
      EXPECT_EQ(c.FindContourStart(k.i), k.start) << k.i << " indexed " << indexed;
      EXPECT_EQ(c.FindContourEnd(k.i), k.end) << k.i;
    }
  }
}

TEST(ContourBuffer, AssignAndAdoptMoveWholeBuffers) {
  CONTOUR a(2), b(1);
  Add(a, NODE_MOVE, {{1, 1}});
  Add(a, NODE_LINE, {{2, 2}});
  b.Assign(a);
  EXPECT_EQ(b.Masters(), 2);
  EXPECT_EQ(b.NodeCount(), 2);
  EXPECT_EQ(b.CapacityBytes(), 40);  // its own growth step, not the source's
  EXPECT_EQ(NodeAt(b, 1), NodeAt(a, 1));

  CONTOUR c(2);
  Add(c, NODE_MOVE, {{0, 0}});
  c.BuildIndex();
  const uint8_t* buffer = a.Nodes();
  // The block itself changes hands, so its address stays the same. The index c built over its
  // single old node must not survive as it was, yet IndexValid holds for the two new ones.
  c.Adopt(&a);
  EXPECT_EQ(c.Nodes(), buffer);
  EXPECT_TRUE(c.IndexValid());
  EXPECT_EQ(c.NodeCount(), 2);
  EXPECT_FALSE(a.OwnsNodes());
  EXPECT_EQ(a.Nodes(), nullptr);
  EXPECT_EQ(a.NodeCount(), 0);
  Add(a, NODE_MOVE, {{5, 5}});  // the giver can be refilled
  EXPECT_EQ(a.NodeCount(), 1);
  c.Adopt(nullptr);
  EXPECT_EQ(c.NodeCount(), 0);
}

TEST(ContourNodes, PointsOfAMasterOrOfTheBlend) {
  auto curve = NodeBytes(2, NODE_CURVE, {{10, 20}, {30, 40}, {50, 60}}, 100);
  PACKEDPOINT out[3];
  EXPECT_EQ(GetNodePoints(curve.data(), out, 2, 1, nullptr), 3);
  EXPECT_EQ(out[0], (PACKEDPOINT{110, 20}));
  EXPECT_EQ(out[2], (PACKEDPOINT{150, 60}));
  MASTERWEIGHTS w;
  w.Init(2);
  w.SetEqual();
  // Master -1 asks for the blend: (30 + 130) / 2 = 80. Without weights, or with a master number
  // equal to the count, no points are returned.
  EXPECT_EQ(GetNodePoints(curve.data(), out, 2, -1, &w), 3);
  EXPECT_EQ(out[1], (PACKEDPOINT{80, 40}));
  EXPECT_EQ(GetNodePoints(curve.data(), out, 2, -1, nullptr), 0);
  EXPECT_EQ(GetNodePoints(curve.data(), out, 2, 2, nullptr), 0);

  auto other = curve;
  EXPECT_TRUE(NODE::SamePosition(curve.data(), other.data(), 2));
  // Only master 1 changes here, so SamePosition has to look beyond master 0.
  NODE::SetPoint(other.data(), 2, 0, 1, {0, 0});
  EXPECT_FALSE(NODE::SamePosition(curve.data(), other.data(), 2));
  EXPECT_FALSE(NODE::SamePosition(curve.data(), nullptr, 2));
  // Master 1 is copied over the others, so point 2 of master 0 goes from x = 50 to 150.
  NODE::SpreadMaster(curve.data(), 2, 1);
  EXPECT_EQ(NODE::Point(curve.data(), 2, 2, 0), (PACKEDPOINT{150, 60}));

  NODE::Select(curve.data());
  EXPECT_TRUE(NODE::IsSelected(curve.data()));
  EXPECT_EQ(NODE::Kind(curve.data()), NODE_CURVE);
  NODE::InvertSelection(curve.data());
  EXPECT_FALSE(NODE::IsSelected(curve.data()));
}

}  // namespace
