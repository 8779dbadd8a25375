/*
 * Edits an outline's node list: removes or adds closing segments, turns degenerate curves into
 * lines, drops small contours and copies out the open ones. Some methods change the nodes in
 * place, where a deletion shifts the nodes after it. Others pass an edit to Rewrite, which builds
 * a second outline from the untouched source and has it adopted at the end, so an edit may hold
 * pointers to source nodes while it runs. A node keeps its end at point 0 and a curve's controls
 * at points 1 and 2, so a segment's start has to come from the node before it.
 */
#include "engine/outline/contour.h"
#include "engine/outline/segments.h"

#include <vector>

namespace {

IPOINT PointOf(const uint8_t* node, int32_t masters, int32_t j, int32_t m) {
  return ToIPoint(NODE::Point(node, masters, j, m));
}

// The curve's controls sit on its ends in every master.
bool IsDegenerateCurve(const uint8_t* node, const uint8_t* previous, int32_t masters) {
  if (NODE::Kind(node) != NODE_CURVE || !previous) return false;
  for (int32_t m = 0; m < masters; ++m)
    if (NODE::Point(node, masters, 2, m) != NODE::Point(node, masters, 0, m) ||
        NODE::Point(node, masters, 1, m) != NODE::Point(previous, masters, 0, m))
      return false;
  return true;
}

// A line node with the given points of every master.
void AppendLine(CONTOUR& out, const uint8_t* pointsOf, int32_t masters, uint16_t header) {
  NODE line;
  line.Init();
  NODE::SetHeader(line.bytes, header);
  for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(line.bytes, masters, 0, m, NODE::Point(pointsOf, masters, 0, m));
  out.AppendNode(line.bytes);
}

// Copies the nodes into a new outline through `edit`, which appends what stays of each node
// and returns whether it changed anything; the outline adopts the copy when anything changed
// or when adoptAlways is set.
template <typename Edit>
int32_t Rewrite(CONTOUR& c, Edit edit, bool adoptAlways) {
  CONTOUR out(c.Masters());
  out.ReserveTotal(c.UsedBytes());
  int32_t changes = 0;
  const uint8_t* previous = nullptr;
  for (int32_t i = 0; i < c.NodeCount(); ++i) {
    const uint8_t* node = c.GetNode(i);
    // The edit gets the source's previous node, even if that node was dropped or replaced in the
    // copy, so a curve is tested against its original start.
    if (edit(out, i, node, previous)) ++changes;
    previous = node;
  }
  // An error in the copy leaves c as it was and returns 0, the same result as finding nothing to
  // change.
  if (out.Error()) return 0;
  if (changes || adoptAlways) c.Adopt(&out);
  return changes;
}

}  // namespace

int32_t CONTOUR::RemoveClosingNodes() {
  std::vector<int32_t> doomed;
  const uint8_t* move = nullptr;
  const uint8_t* previous = nullptr;
  for (int32_t i = 0; i < nodeCount; ++i) {
    const uint8_t* node = GetNode(i);
    const uint8_t kind = NODE::Kind(node);
    if (kind == NODE_MOVE) {
      move = node;
    } else if (move && kind == NODE_LINE && NODE::SamePosition(node, move, masters)) {
      // Indexes are collected first, since deleting here would shift nodes under the scan and
      // under the move and previous pointers.
      doomed.push_back(i);
    } else if (move && previous && kind == NODE_CURVE && NODE::SamePosition(node, move, masters)) {
      // The curve must be straight in every master; a bend in one of them keeps the node.
      bool straight = true;
      for (int32_t m = 0; m < masters && straight; ++m) {
        const BEZIER b{PointOf(previous, masters, 0, m), PointOf(node, masters, 1, m), PointOf(node, masters, 2, m),
                       PointOf(node, masters, 0, m)};
        straight = b.IsStraight();
      }
      if (straight) doomed.push_back(i);
    }
    previous = node;
  }
  // Going back to front keeps the smaller indexes valid: with 3 and 7 doomed, deleting 3 first
  // would move node 7 to 6.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) DeleteNode(*it);
  return doomed.empty() ? 0 : 1;
}

int32_t CONTOUR::CurveToLine(int32_t i) {
  if (i <= 0 || i >= nodeCount) return 0;
  const uint8_t* node = GetNode(i);
  if (!IsDegenerateCurve(node, GetNode(i - 1), masters)) return 0;
  NODE line;
  line.Init();
  // Of the old header, just the selection bit is carried over. The line is completed before
  // DeleteNode because node points into the outline's own storage.
  NODE::SetHeader(line.bytes, static_cast<uint16_t>((NODE::Header(node) & NODE_SELECTED) | NODE_LINE));
  for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(line.bytes, masters, 0, m, NODE::Point(node, masters, 0, m));
  DeleteNode(i);
  InsertNode(line.bytes, i);
  return 1;
}

void CONTOUR::CurvesToLines() {
  Rewrite(
      *this,
      [&](CONTOUR& out, int32_t, const uint8_t* node, const uint8_t* previous) {
        if (!IsDegenerateCurve(node, previous, masters)) {
          out.AppendNode(node);
          return false;
        }
        // Unlike CurveToLine, this passes a bare line header, so a selected curve comes out as an
        // unselected line.
        AppendLine(out, node, masters, NODE_LINE);
        return true;
      },
      false);
}

void CONTOUR::DropClosingLines() {
  const uint8_t* first = nullptr;
  Rewrite(
      *this,
      [&](CONTOUR& out, int32_t i, const uint8_t* node, const uint8_t*) {
        // Until a move has been seen, first is null and nothing is dropped.
        if (NODE::Kind(node) == NODE_MOVE) first = node;
        const bool last = i + 1 == nodeCount || NODE::Kind(GetNode(i + 1)) == NODE_MOVE;
        if (last && first && NODE::Kind(node) == NODE_LINE &&
            NODE::Point(node, masters, 0, 0) == NODE::Point(first, masters, 0, 0))
          return true;
        out.AppendNode(node);
        return false;
      },
      true);
}

int32_t CONTOUR::RemoveSmallContours(int32_t master, int32_t size) {
  if (master < 0 || master >= masters) return 0;
  int32_t removed = 0;
  int32_t i = 0;
  while (i < nodeCount) {
    const int32_t last = FindContourEnd(i);
    IBOUNDS box;
    box.Include(PointOf(GetNode(i), masters, 0, master));
    for (int32_t k = i + 1; k <= last; ++k) {
      const uint8_t* node = GetNode(k);
      // Controls count too, so the box can be larger than the drawn curve.
      for (int32_t j = 0; j < NODE::PointCount(node); ++j) box.Include(PointOf(node, masters, j, master));
    }
    // Both sides must be below size: with size 10, a 9 by 9 box goes and a 9 by 10 box stays.
    // Subtracting in 64 bits keeps a very wide box from overflowing.
    if (int64_t{box.xMax} - box.xMin < size && int64_t{box.yMax} - box.yMin < size) {
      DeleteNodes(i, last - i + 1);
      removed = 1;
      continue;  // the next contour took this one's place
    }
    i = last + 1;
  }
  return removed;
}

int32_t CONTOUR::CloseContours() {
  const uint8_t* first = nullptr;
  return Rewrite(
      *this,
      [&](CONTOUR& out, int32_t i, const uint8_t* node, const uint8_t*) {
        if (NODE::Kind(node) == NODE_MOVE) first = node;
        out.AppendNode(node);
        const bool last = i + 1 == nodeCount || NODE::Kind(GetNode(i + 1)) == NODE_MOVE;
        // A contour that is a lone move matches itself here and gets no line.
        if (!last || !first || NODE::SamePosition(node, first, masters)) return false;
        AppendLine(out, first, masters, NODE_LINE);
        return true;
      },
      false);
}

// The caller owns the returned outline, which is empty rather than null when no contour is open.
CONTOUR* CONTOUR::ExtractOpenContours() const {
  auto* out = new CONTOUR(masters);
  for (int32_t i = 0; i < nodeCount;) {
    const int32_t last = FindContourEnd(i);
    const uint8_t* node = GetNode(i);
    if (NODE::Kind(node) == NODE_MOVE && (NODE::Header(node) & NODE_OPEN)) out->AppendNodes(this, i, last - i + 1);
    i = last + 1;
  }
  return out;
}
