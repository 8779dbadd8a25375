// Long random edit sequences on multi-master outlines, checked against a plain list of nodes.

#include "engine/outline/contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Node = std::vector<uint8_t>;
using Model = std::vector<Node>;

// Holds the outline under test together with its model, one byte vector per node. Each step makes
// the same edit on both, so any difference in bytes, count or position points to the outline. A
// second outline with its own model serves as a source for copied runs.
class ContourModel : public ::testing::Test {
protected:
  static constexpr int32_t kMasters = 2;
  // The node-offset index of the original design stops being right past this size.
  static constexpr int32_t kOldIndexLimit = 131070;

  Node RandomNode() {
    static const uint8_t kKinds[] = {NODE_MOVE, NODE_LINE, NODE_LINE, NODE_CURVE, NODE_OFFCURVE};
    uint8_t kind = kKinds[rng_() % 5];
    uint16_t flags = static_cast<uint16_t>((rng_() % 16) << 12 | (rng_() % 2) << 10);
    NODE n;
    n.Init();
    NODE::SetHeader(n.bytes, static_cast<uint16_t>(kind | flags));
    // The low four bits of the kind give the number of points, so the loop needs no case for each
    // kind.
    for (int32_t j = 0; j < (kind & 15); ++j)
      for (int32_t m = 0; m < kMasters; ++m)
        NODE::SetPoint(n.bytes, kMasters, j, m, {static_cast<int16_t>(rng_()), static_cast<int16_t>(rng_())});
    // Copies just the bytes the node uses, since nodes vary in size and the model must add up to
    // the packed length.
    return Node(n.bytes, n.bytes + NODE::Size(n.bytes, kMasters));
  }

  // Returns 0 for an empty range, which avoids a division by zero when the outline has no nodes.
  int32_t Pick(int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>(rng_() % static_cast<uint32_t>(n)); }

  // Every node where a walk over the model's node sizes puts it, with the model's bytes.
  void Verify() {
    ASSERT_EQ(c_.Error(), 0);
    ASSERT_EQ(c_.NodeCount(), static_cast<int32_t>(model_.size()));
    size_t offset = 0;
    for (size_t i = 0; i < model_.size(); ++i) {
      const uint8_t* p = c_.GetNode(static_cast<int32_t>(i));
      // Compares addresses, not just contents: nodes must lie packed without gaps, each starting
      // where the previous one ends.
      ASSERT_EQ(p, c_.Nodes() + offset) << "node " << i << " of " << model_.size();
      ASSERT_EQ(std::memcmp(p, model_[i].data(), model_[i].size()), 0) << "node " << i;
      offset += model_[i].size();
    }
    ASSERT_EQ(c_.UsedBytes(), static_cast<int32_t>(offset));
    ASSERT_LE(c_.UsedBytes(), c_.CapacityBytes());
    // Counts the checks made with a valid index on a large outline, so the test can prove that it
    // reached that situation.
    if (c_.IndexValid() && c_.UsedBytes() > kOldIndexLimit) ++indexedChecksPastLimit_;
  }

  void CheckOne(int32_t i) {
    // After a deletion at the end the index may no longer exist, and callers pass it without
    // checking.
    if (i < 0 || i >= c_.NodeCount()) return;
    const uint8_t* p = c_.GetNode(i);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(std::memcmp(p, model_[i].data(), model_[i].size()), 0) << "node " << i;
  }

  // One random number from 0 to 99 picks the edit. With a bias of 0, values below 20 append, those
  // up to 44 insert and those up to 64 delete one node. With 15 the first two limits become 35 and
  // 75, so three quarters of the steps add a node and the outline grows quickly.
  void Step(int growthBias) {
    int32_t n = static_cast<int32_t>(model_.size());
    int op = Pick(100);
    if (op < 20 + growthBias) {
      Node node = RandomNode();
      c_.AppendNode(node.data());
      model_.push_back(node);
      CheckOne(n);
    } else if (op < 45 + 2 * growthBias) {
      Node node = RandomNode();
      int32_t at = Pick(n + 1);
      c_.InsertNode(node.data(), at);
      model_.insert(model_.begin() + at, node);
      CheckOne(at);
    } else if (op < 65) {
      int32_t at = Pick(n + 2) - 1;  // -1 and n are out of range: no change
      c_.DeleteNode(at);
      if (at >= 0 && at < n) model_.erase(model_.begin() + at);
      CheckOne(at);
    } else if (op < 68) {
      c_.RemoveLastNode();
      if (n) model_.pop_back();
    } else if (op < 74 && n > 0) {
      // A run of this outline's own nodes, or of a side outline's.
      bool own = Pick(2);
      const CONTOUR& from = own ? c_ : side_;
      const Model& source = own ? model_ : sideModel_;
      int32_t first = Pick(static_cast<int32_t>(source.size()));
      int32_t count = 1 + Pick(12);
      // The model clamps the run to its source, while the outline gets the unclamped count and has
      // to stop at the end by itself.
      int32_t last = std::min<int32_t>(first + count, static_cast<int32_t>(source.size()));
      // Copied out first, because the source may be the very model that is about to grow, and
      // inserting would invalidate iterators into it.
      const Model run(source.begin() + first, source.begin() + last);
      int32_t at = Pick(n + 1);
      bool append = Pick(2);
      if (append)
        c_.AppendNodes(&from, first, count);
      else
        c_.InsertNodes(&from, at, first, count);
      model_.insert(append ? model_.end() : model_.begin() + at, run.begin(), run.end());
    } else if (op < 82 && n > 0) {
      int32_t at = Pick(n);
      int32_t count = 1 + Pick(8);
      // Here too the count may reach past the last node, and the outline is expected to delete
      // only what exists.
      c_.DeleteNodes(at, count);
      model_.erase(model_.begin() + at, model_.begin() + std::min(at + count, n));
    } else if (op < 84) {
      // This and the next two edits touch the index or the storage but no node, so the model stays
      // unchanged.
      c_.DropIndex();
    } else if (op < 86) {
      c_.BuildIndex();
    } else if (op < 88) {
      c_.Shrink(Pick(2));
    } else {
      CheckOne(Pick(n));
    }
  }

  // The fixed seed repeats the same edits in each run, so a failure can be reproduced.
  std::mt19937 rng_{4242};
  CONTOUR c_{kMasters};
  CONTOUR side_{kMasters};
  Model model_;
  Model sideModel_;
  int indexedChecksPastLimit_ = 0;
};

TEST_F(ContourModel, GetNodeAgreesWithAWalkAfterLongRandomEdits) {
  // The side outline must be filled before the first step, since a run can be copied from it.
  for (int i = 0; i < 64; ++i) {
    sideModel_.push_back(RandomNode());
    side_.AppendNode(sideModel_.back().data());
  }
  // Grow well past the reach of 16-bit index entries, then edit at that size.
  int steps = 0;
  while (c_.UsedBytes() < 150000) {
    Step(15);
    // A full check walks the whole outline, so it runs once in 500 steps; the edits check single
    // nodes in between.
    if (++steps % 500 == 0) {
      ASSERT_NO_FATAL_FAILURE(Verify());
    }
    // A fatal assertion inside Step returns from the helper alone, so the test has to look for it
    // and stop here.
    ASSERT_FALSE(HasFatalFailure());
  }
  for (int i = 0; i < 6000; ++i) {
    Step(0);
    if (i % 300 == 0) {
      // Rebuilt before each check so that the lookups run with an index in place. 6000 steps give
      // 20 such checks, well over the 10 required below.
      c_.BuildIndex();
      ASSERT_NO_FATAL_FAILURE(Verify());
    }
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_NO_FATAL_FAILURE(Verify());
  EXPECT_GT(c_.UsedBytes(), kOldIndexLimit);
  EXPECT_GT(indexedChecksPastLimit_, 10);

  // Shrinking back through deletions from the front keeps every node reachable.
  while (c_.NodeCount() > 0) {
    // Large uneven blocks, with the last one cut to the nodes that remain.
    int32_t count = std::min<int32_t>(c_.NodeCount(), 997);
    c_.DeleteNodes(0, count);
    model_.erase(model_.begin(), model_.begin() + count);
    ASSERT_NO_FATAL_FAILURE(Verify());
  }
  // An outline emptied by deletions has no node storage to point to.
  EXPECT_EQ(c_.Nodes(), nullptr);
}

}  // namespace
