// Whole-outline conversions of a glyph: extreme points, quadratic splines, overlap removal,
// the mark shape, and copies of the selected segments.

#include "engine/curves/curve_converters.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/overlap/overlap.h"
#include "engine/outline/segment_list.h"
#include "engine/outline/simple_iterator.h"
#include "engine/outline/split_iterators.h"
#include "engine/curves/to_bspline.h"

#include <cmath>
#include <memory>

namespace {

// Two arrow-like polygons in units of a 2048 em: (kind, x, y), -1 ends a contour, -2 the
// table.
constexpr int32_t kMarkShape[] = {
    1, -11,  64,  1, 0,    74,  1, 64,   10, 1, 122, 69,  1, 0,   191, 1, -191, 0,   1, -133, -58,
    1, -64,  10,  1, 0,    -53, 1, 53,   0,  -1, 0,  0,   1, 0,   -191, 1, 191, 0,   1, 133, 58,
    1, 0,    -74, 1, -64,  -11, 1, -122, -69, -2, 0,  0};

// Splits the outline into the contours an overlap operation treats and those it keeps.
void SplitContours(const GLYPH& g, int32_t options, CONTOUR& treated, CONTOUR& kept) {
  // Option 0x1000 forces all contours; otherwise the selection limits the work, and no selection
  // means all as well. Open contours still go to kept if openContoursApart is set.
  const bool all = (options & 0x1000) || !g.HasSelection();
  for (int32_t s = 0; s < g.NodeCount();) {
    const int32_t e = g.FindContourEnd(s);
    const bool open = NODE::Header(g.GetNode(s)) & NODE_OPEN;
    const bool take = (all || g.ContourHasSelection(s)) && !(open && EnginePrefs().openContoursApart);
    (take ? treated : kept).AppendNodes(&g, s, e - s + 1);
    s = e + 1;
  }
}

}  // namespace

int32_t GLYPH::AddExtremePoints(int32_t master, double mergingValue) {
  if (master < 0 || master >= masters) return 0;
  const int32_t before = nodeCount;
  CONTOUR result(masters);
  SIMPLE_ITERATOR sink(&result);
  MAKE_EXTREMES_ITERATOR extremes(&sink);
  extremes.mergeValue = mergingValue;  // after construction, which sets its own
  // Nodes run from Iterate through extremes into sink, which builds result. The glyph itself is
  // untouched until Adopt, so the error return leaves it as it was.
  Iterate(&extremes, master, 0, 0);
  if (result.Error()) return 0;
  InvalidateDerived();
  BeginHintEdit();
  Adopt(&result);
  EndHintEdit();
  RecomputeSmoothFlags(0);
  return nodeCount != before ? 1 : 0;
}

void GLYPH::ConvertToSplines(int32_t) {
  BeginHintEdit();
  CONTOUR result(masters);
  if (masters == 1) {
    SIMPLE_ITERATOR sink(&result);
    TO_SPLINES_ITERATOR converter(&sink, this);
    Iterate(&converter, 0, 0, 0);
    if (!result.Error() && converter.NodeMap()) RemapNodeIndices(converter.NodeMap(), converter.MapCount());
  } else {
    TO_BSPLINE_MM splines(&result);
    BEZIER cubics[kMasterCapacity];
    for (int32_t i = 0; i < nodeCount; ++i) {
      const uint8_t* node = GetNode(i);
      // The first node has no node before it to give the start of a curve, so it is copied as it
      // is, like each node that is not a curve.
      if (NODE::Kind(node) != NODE_CURVE || i == 0) {
        result.AppendNode(node);
        continue;
      }
      // A node holds the points of all masters, so the curves of all masters go to the converter
      // in one call rather than one master at a time.
      for (int32_t m = 0; m < masters; ++m)
        cubics[m].Set(ToIPoint(NODE::Point(GetNode(i - 1), masters, 0, m)), ToIPoint(NODE::Point(node, masters, 1, m)),
                      ToIPoint(NODE::Point(node, masters, 2, m)), ToIPoint(NODE::Point(node, masters, 0, m)));
      splines.AddCubics(cubics, masters);
    }
  }
  if (!result.Error()) Adopt(&result);
  EndHintEdit();
  ClearData();
}

namespace {

enum class Combine { kRemove, kBoth, kSecond };

int32_t RunOverlap(GLYPH& g, int32_t master, int32_t options, Combine combine) {
  // A glyph with two masters is always treated by its first one, whatever master was asked for.
  const int32_t m = g.Masters() == 2 ? 0 : master;
  if (m < 0 || m >= g.Masters()) return 0;
  g.BeginHintEdit();
  // Only master m of the treated contours enters the overlap run, so its hints replace those of
  // the other masters to match.
  if (g.hints) g.hints->CopyMasterToAll(m);
  CONTOUR treated(g.Masters()), kept(g.Masters());
  SplitContours(g, options, treated, kept);
  OVERLAP remover;
  treated.Iterate(&remover, m, 0, 0);
  // SplitContours has already acted on 0x1000, so the bit is taken off; the two combining modes
  // run with options 0.
  const int32_t result = remover.RemoveOverlap(combine == Combine::kRemove ? options & ~0x1000 : 0);
  // A failed run leaves the outline as it was: its collectors are empty.
  if (result == 0) {
    CONTOUR first(g.Masters()), second(g.Masters());
    if (combine != Combine::kSecond) {
      SIMPLE_ITERATOR sink(&first);
      remover.Kept().Emit(sink);
    }
    if (combine != Combine::kRemove) {
      SIMPLE_ITERATOR sink(&second);
      remover.Dropped().Emit(sink);
      // Here the dropped part stays in the outline too, but running the other way round.
      if (combine == Combine::kBoth) second.Reverse(nullptr);
    }
    // Untouched contours come first and the results after them, so contours can change places even
    // when their shape does not.
    kept.AppendNodes(&first, 0, first.NodeCount());
    kept.AppendNodes(&second, 0, second.NodeCount());
    if (!kept.Error()) g.Adopt(&kept);
    g.InvalidateDerived();
    g.RecomputeSmoothFlags(0);
  }
  g.EndHintEdit();
  return result;
}

}  // namespace

int32_t GLYPH::RemoveOverlap(int32_t master, int32_t options) {
  return RunOverlap(*this, master, options, Combine::kRemove);
}

int32_t GLYPH::CombineOverlapBoth(int32_t master, int32_t options) {
  return RunOverlap(*this, master, options, Combine::kBoth);
}

int32_t GLYPH::CombineOverlapSecond(int32_t master, int32_t options) {
  return RunOverlap(*this, master, options, Combine::kSecond);
}

void GLYPH::MergeContour(int32_t node, int32_t master) {
  if (node < 0 || node >= nodeCount) return;
  BeginHintEdit();
  const int32_t s = FindContourStart(node), e = FindContourEnd(node);
  CONTOUR taken(masters);
  // Copied before it is deleted, and deleted before the union, as otherwise the contour would be
  // united with itself. The index s still marks its old place if it has to go back.
  taken.AppendNodes(this, s, e - s + 1);
  DeleteNodes(s, e - s + 1);
  // A union that fails puts the contour back where it was.
  if (!UniteWith(&taken, master)) InsertNodes(&taken, s, 0, taken.NodeCount());
  EndHintEdit();
}

void GLYPH::AddMarkShape(const int32_t* table, int32_t size) {
  if (!table) table = kMarkShape;
  InvalidateDerived();
  CONTOUR shape(masters);
  SIMPLE_ITERATOR sink(&shape);
  // With one master the glyph's own nodes go into shape first, so the union below covers glyph and
  // mark together.
  if (masters == 1) Iterate(&sink, 0, 0, 0);
  // 2048 table units become twice size. With size 1000 and an advance of 600 the scale is
  // 0.9765625, dx is 300 and dy is 350, so a triple 1, 191, 0 lands at 486, 350.
  const double scale = size * 2.0 / 2048;
  const double dx = std::trunc(0.5 * metrics[0].x);
  const double dy = std::trunc(0.5 * 0.7 * size);
  bool begun = false;
  int32_t points = 0;
  sink.Begin();
  // A table without its end mark stops after a bounded number of triples.
  for (int32_t k = 0; table[k] != -2 && k < 3 * 4096; k += 3) {
    // The x and y of a -1 triple are not read; the next triple starts a new contour with MoveTo.
    if (table[k] == -1) {
      if (points > 0) sink.Close();
      points = 0;
      continue;
    }
    const IPOINT p = {static_cast<int32_t>(std::trunc(table[k + 1] * scale + dx)),
                      static_cast<int32_t>(std::trunc(table[k + 2] * scale + dy))};
    if (points++ == 0) {
      sink.MoveTo(p, 0);
      begun = true;
    } else {
      sink.LineToMarked(p, table[k] > 0 ? 1 : 0);
    }
  }
  if (begun && points > 0) sink.Close();
  sink.End();
  // Leaves before BeginHintEdit, so no hint edit stays open.
  if (shape.Error()) return;
  BeginHintEdit();
  if (hints) hints->CopyMasterToAll(0);
  if (masters == 1) {
    OVERLAP remover;
    shape.Iterate(&remover, 0, 0, 0);
    if (remover.RemoveOverlap(3) == 0) {
      CONTOUR united(1);
      SIMPLE_ITERATOR out(&united);
      remover.Kept().Emit(out);
      if (!united.Error()) Adopt(&united);
    }
  } else {
    AppendNodes(&shape, 0, shape.NodeCount());
  }
  EndHintEdit();
}

CONTOUR* GLYPH::CopySelectedSegments(int32_t adjustStarts) {
  if (nodeCount == 0 || !HasSelection()) return nullptr;
  // Starts are turned on a scratch copy, so that copying leaves the glyph as it is.
  GLYPH scratch(masters);
  const CONTOUR* source = this;
  if (adjustStarts) {
    scratch.Copy(this);
    scratch.StartAtSelection(1);
    source = &scratch;
  }
  GROWARRAY<SEGMENT> list(1, 1);
  source->ToSegmentList(list);
  // The last argument 1 picks the selected segments, where DeleteSelectedSegments passes 0 to get
  // the rest. The caller owns the result, which may be null.
  CONTOUR* copy = CONTOUR::FromSegmentList(masters, list, 1);
  if (copy) copy->RecomputeSmoothFlags(0);
  return copy;
}

void GLYPH::DeleteSelectedSegments(const int32_t* master) {
  InvalidateDerived();
  BeginHintEdit();
  // Starts are turned on the glyph itself, as its outline is about to be replaced by rest.
  StartAtSelection(0);
  GROWARRAY<SEGMENT> list(1, 1);
  ToSegmentList(list);
  std::unique_ptr<CONTOUR> rest(CONTOUR::FromSegmentList(masters, list, 0));
  if (rest) {
    rest->RecomputeFlags(master);
    Copy(rest.get());
  }
  EndHintEdit();
}

int32_t GLYPH::DuplicateSelection() {
  if (nodeCount == 0 || !HasSelection()) return 0;
  std::unique_ptr<CONTOUR> copy(CopySelectedSegments(1));
  if (!copy || copy->NodeCount() == 0) return 0;
  const ENGINEPREFS& prefs = EnginePrefs();
  copy->OffsetNodes(-1, {prefs.value14, prefs.value114}, 0, -1);
  // Selection moves from the originals to the copy, which ends up in front: for a copy of 4 nodes,
  // old node 0 becomes node 4.
  DeselectAll();
  copy->SelectAll();
  // The glyph's own nodes now stand after the copy.
  OnNodesInserted(0, copy->NodeCount());
  copy->AppendNodes(this, 0, nodeCount);
  if (copy->Error()) return 0;
  Adopt(copy.get());
  return 1;
}
