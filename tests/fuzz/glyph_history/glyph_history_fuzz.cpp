// Feeds bytes to the glyph snapshot reader. A glyph that comes back must snapshot and restore
// to the same bytes from its second round on, and the whole-glyph operations must bear what
// a hostile snapshot can hold (contours without a move node, pointless nodes, odd masters).

#include "engine/edit/contour_optimizer.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_history.h"
#include "engine/outline/master_view.h"
#include "engine/outline/segments.h"
#include "fake_history_font.h"
#include "../fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using historytest::Restore;
using historytest::Snapshot;

// Whole-glyph operations on copies of the glyph.
void Exercise(const GLYPH& source, uint8_t seed) {
  if (source.NodeCount() > 400) return;
  BOUNDS box;
  source.GetBounds(&box, 0);
  const int32_t n = source.NodeCount();
  const int32_t at = n > 0 ? seed % n : 0;
  MASTERVIEW view(0, nullptr);
  {
    GLYPH g(&source);
    g.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
    g.SetStartPoints(0, seed & 3, 1, 0);
    g.ReverseContourAndRemap(at);
    g.JoinNearEnds(&view, 3);
  }
  {
    GLYPH g(&source);
    int32_t node = at;
    g.BreakContourAt(&view, &node, 0);
    if (at < g.NodeCount()) g.CutOutNode(0, at);
    if (at < g.NodeCount()) g.InsertNodeAt(&view, at, 0.4, seed & 3);
    if (at < g.NodeCount()) g.DeleteNodePart(&view, at, seed % 3);
    g.SelectAll();
    g.DuplicateSelection();
    g.CopyToLayer(nullptr, 0);
    g.SwapLayer(0);
    g.SwapLayer(1);
  }
  if (!box.IsEmpty()) {
    GLYPH g(&source);
    const ILINE line = {{box.xMin - 10, box.yMin + (box.yMax - box.yMin) / 3},
                        {box.xMax + 10, box.yMax - (box.yMax - box.yMin) / 4}};
    g.KnifeCut(&view, line, 0, seed & 3);
    CONTOUROPTIMIZER optimizer;
    if (optimizer.SetGlyph(&g)) optimizer.Optimize(0);
  }
  if (source.Masters() >= 2) {
    const NODEPAIR pairs[1] = {{0, 1}};
    std::unique_ptr<GLYPH> between(GLYPH(&source).InterpolateMasters(1, pairs, 0.5));
    Check(between != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  historytest::FakeFont font(2);
  uint16_t flags = 0;
  std::unique_ptr<GLYPH> g(GlyphFromSnapshot(&font, data, static_cast<int32_t>(size), &flags));
  if (!g) return 0;
  // Loading normalises what the bytes may hold; from then on the round trip is exact.
  const std::vector<uint8_t> first = Snapshot(&font, *g);
  std::unique_ptr<GLYPH> again = Restore(&font, first);
  Check(again != nullptr);
  const std::vector<uint8_t> second = Snapshot(&font, *again);
  std::unique_ptr<GLYPH> third = Restore(&font, second);
  Check(third != nullptr);
  Check(Snapshot(&font, *third) == second);
  Exercise(*g, size > 0 ? data[size - 1] : 0);
  return 0;
}
