// Cutting a glyph's outline along a straight line: a node at every crossing, and on request
// the contours opened there, one contour split in two, or two joined through a slit.

#include "engine/glyph/glyph.h"
#include "engine/outline/node_records.h"
#include "engine/outline/simple_iterator.h"
#include "engine/outline/split_iterators.h"

#include <memory>
#include <vector>

using namespace noderecords;

namespace {

// Every master's outline cut at the walked master's crossing parameters.
struct PerMasterCuts {
  // Sinks hold raw pointers into outlines and receivers hold raw pointers to the sinks. Members
  // are destroyed in reverse order, so each contour outlives what points at it.
  std::vector<std::unique_ptr<CONTOUR>> outlines;
  std::vector<std::unique_ptr<SIMPLE_ITERATOR>> sinks;
  std::vector<CONTOUR_ITERATOR*> receivers;

  // With a single master the vectors stay empty, Receivers() gives null, and KnifeCut passes a
  // master count of 0 to go with it.
  explicit PerMasterCuts(int32_t masters) {
    if (masters < 2) return;
    for (int32_t m = 0; m < masters; ++m) {
      outlines.push_back(std::make_unique<CONTOUR>(1));
      sinks.push_back(std::make_unique<SIMPLE_ITERATOR>(outlines.back().get()));
      // Zero-length and straight cubics stay, so that the masters' nodes stay parallel.
      sinks.back()->dropDegenerate = 0;
      receivers.push_back(sinks.back().get());
    }
  }
  CONTOUR_ITERATOR** Receivers() { return receivers.empty() ? nullptr : receivers.data(); }
  // Equal counts are what let KnifeCut read node i of every outline by one shared index. An
  // outline in error fails the test too.
  bool SameNodeCounts() const {
    for (const auto& o : outlines)
      if (o->Error() || o->NodeCount() != outlines[0]->NodeCount()) return false;
    return true;
  }
};

}  // namespace

int32_t GLYPH::KnifeCut(MASTERVIEW* view, const ILINE& cutLine, int32_t master, int32_t options) {
  if (master < 0 || master >= masters || nodeCount == 0) return 0;
  CONTOUR cut(masters);
  BREAK_ITERATOR breaker(&cut);
  PerMasterCuts perMaster(masters);
  INTERSECT_ITERATOR knife(cutLine, &breaker, perMaster.Receivers(), masters > 1 ? masters : 0);
  Iterate(&knife, master, 0, 0);
  if (!knife.crossed || cut.Error()) return 0;
  // Masters cut into different structures would leave the glyph cut nowhere while the cut
  // points name nodes of the cut outline: the glyph stays as it was.
  if (masters > 1 && !perMaster.SameNodeCounts()) return 0;

  BeginHintEdit();
  // Compared before the outline is replaced. A crossing that adds no node gives 0 here, though the
  // steps below still run.
  const int32_t result = cut.NodeCount() != nodeCount ? 1 : 0;
  InvalidateDerived();
  if (masters == 1) {
    Adopt(&cut);
  } else {
    // The first master's outline supplies the node structure, and the loop below fills in the
    // points of masters 1 and up, each read from a one-master node.
    CopyMaster(*perMaster.outlines[0], 0);
    bool merged = true;
    for (int32_t i = 0; i < nodeCount && merged; ++i) {
      uint8_t* node = GetNode(i);
      const uint8_t* first = perMaster.outlines[0]->GetNode(i);
      for (int32_t m = 1; m < masters && merged; ++m) {
        const uint8_t* own = perMaster.outlines[static_cast<size_t>(m)]->GetNode(i);
        // Equal counts do not prove equal kinds. At the first mismatch the half-merged outline is
        // given up and replaced by the cut one below.
        if (NODE::Kind(own) != NODE::Kind(first)) {
          merged = false;
          break;
        }
        for (int32_t j = 0; j < NODE::PointCount(first); ++j) NODE::SetPoint(node, masters, j, m, NODE::Point(own, 1, j, 0));
      }
    }
    if (!merged) Adopt(&cut);
  }
  BuildIndex();

  std::vector<int32_t> cuts(breaker.breaks.Data(), breaker.breaks.Data() + breaker.breaks.Count());
  if (options & 1) {
    // Positions are collected instead of indices, because a break can shift the nodes behind it.
    // Each position is looked up afresh and broken at the first node found there.
    std::vector<PACKEDPOINT> positions;
    for (int32_t k : cuts)
      if (k >= 0 && k < nodeCount) positions.push_back(PointOf(*this, k, 0, master));
    for (PACKEDPOINT at : positions) {
      for (int32_t i = 0; i < nodeCount; ++i)
        if (PointOf(*this, i, 0, master) == at) {
          BreakContourAt(view, &i, 0);
          break;
        }
    }
    EndHintEdit();
    return result;
  }
  // Splitting or joining needs exactly two cuts in rising order. With another number the new nodes
  // stay and the contours keep their structure. Option 1 has returned by now, so it wins over
  // option 2.
  if ((options & 2) && cuts.size() == 2 && cuts[0] >= 0 && cuts[1] < nodeCount && cuts[0] < cuts[1]) {
    int32_t i = cuts[0], j = cuts[1];
    const NODE a = OnCurveNode(*this, i, NODE_LINE);
    const NODE b = OnCurveNode(*this, j, NODE_LINE);
    if (FindContourEnd(i) == FindContourEnd(j)) {
      const int32_t move = FindContourStart(i);
      const bool open = HeaderOf(*this, move) & NODE_OPEN;
      const PACKEDPOINT p = PointOf(*this, i, 0, 0);
      SetContourStart(i, nullptr);
      if (!open) {
        // The start now lies at cut i, so j keeps its distance from it: with move 4, i 6 and j 9,
        // j becomes 7.
        j = move + (j - i);
        const int32_t last = FindContourEnd(move);
        // The closing line is made a real node, so that the piece after j ends on the first cut
        // point.
        if (PointOf(*this, last, 0, 0) != p) InsertNode(a.bytes, last + 1);
      } else {
        j = j + 1;
      }
      SetBits(*this, move, NODE_OPEN);
      BreakContourAt(view, &j, 0);
      if (!open) {
        ClearBits(*this, move, NODE_OPEN);
        // A break at the contour's end makes no second contour.
        if (j + 1 < nodeCount) ClearBits(*this, j + 1, NODE_OPEN);
      }
    } else {
      int32_t m1 = FindContourStart(i), m2 = FindContourStart(j);
      const bool open = (HeaderOf(*this, m1) & NODE_OPEN) || (HeaderOf(*this, m2) & NODE_OPEN);
      if (!open) {
        int32_t change = 0;
        SetContourStart(i, &change);
        // Node i comes before j, so the second contour lies behind the first and moves by whatever
        // the new start added or removed.
        j += change;
        m2 += change;
        SetContourStart(j, &change);
        int32_t e1 = FindContourEnd(m1), e2 = FindContourEnd(m2);
        SetBits(*this, m1, NODE_OPEN);
        SetBits(*this, m2, NODE_OPEN);
        if (PointOf(*this, e1, 0, 0) != PointOf(*this, m1, 0, 0)) {
          // The inserted closing node pushes the second contour one place on, hence the steps of
          // m2 and e2.
          InsertNode(a.bytes, e1 + 1);
          ++m2;
          ++e2;
        }
        if (PointOf(*this, e2, 0, 0) != PointOf(*this, m2, 0, 0)) InsertNode(b.bytes, ++e2);
        // This line runs from the second cut back to the first and forms one side of the slit. The
        // join then meets two ends that both lie on the first cut point.
        InsertNode(a.bytes, e2 + 1);
        int32_t first = m1, second = e2 + 1;
        JoinContours(view, &first, &second, 0);
        ClearBits(*this, FindContourStart(first), NODE_OPEN);
      }
    }
  }
  RecomputeSmoothFlags(0);
  EndHintEdit();
  return result;
}
