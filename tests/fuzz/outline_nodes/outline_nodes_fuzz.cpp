// Builds outlines node by node from the input: any kind in any order (moves, lines, curves,
// off-curve points, the pointless kind a loaded outline may hold), any flags, any masters,
// coordinates that wander or jump to the 16-bit limits. Every contour query, flag pass and
// conversion then runs on the outline; answers that must agree are checked.

#include "engine/core/coded_buffer.h"
#include "engine/outline/contour.h"
#include "engine/curves/curve_converters.h"
#include "engine/eps/eps_writer.h"
#include "engine/outline/master_weights.h"
#include "engine/outline/simple_iterator.h"
#include "engine/tracer/trace_request.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/pix_map.h"

#include "../fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {


class Input {
public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr uint8_t kKinds[] = {NODE_MOVE, NODE_LINE, NODE_CURVE, NODE_OFFCURVE, NODE_OFFCURVE_START, 0x00,
                              NODE_LINE, NODE_CURVE};
constexpr int32_t kMaxNodes = 600;

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// A coordinate: mostly a small step from the last one, sometimes a raw 16-bit value.
int16_t NextCoordinate(Input& in, int16_t last) {
  int8_t d = static_cast<int8_t>(in.Byte());
  if (d == -128) return static_cast<int16_t>(in.Byte() | (in.Byte() << 8));
  return Clamp16(last + 4 * d);
}

std::unique_ptr<CONTOUR> Build(Input& in) {
  const int32_t masters = 1 + in.Byte() % kMasterCapacity;
  auto c = std::make_unique<CONTOUR>(masters);
  PACKEDPOINT last[kMasterCapacity] = {};
  while (in.More() && c->NodeCount() < kMaxNodes) {
    const uint8_t code = in.Byte();
    const uint8_t kind = kKinds[code & 7];
    // Flag bits from the code: selection, the three smoothness bits, and open on moves.
    uint16_t flags = static_cast<uint16_t>((code & 0xF0) << 8);
    if (code & 8) flags |= NODE_SELECTED;
    NODE node;
    node.Init();
    NODE::SetHeader(node.bytes, static_cast<uint16_t>(kind | flags));
    for (int32_t j = 0; j < (kind & 15); ++j)
      for (int32_t m = 0; m < masters; ++m) {
        last[m].x = NextCoordinate(in, last[m].x);
        last[m].y = NextCoordinate(in, last[m].y);
        NODE::SetPoint(node.bytes, masters, j, m, last[m]);
      }
    Check(c->AppendNode(node.bytes) != nullptr);
  }
  return c;
}

std::vector<uint8_t> NodeBytes(const CONTOUR& c) {
  return c.UsedBytes() ? std::vector<uint8_t>(c.Nodes(), c.Nodes() + c.UsedBytes()) : std::vector<uint8_t>{};
}

void Queries(const CONTOUR& c) {
  const int32_t n = c.NodeCount();
  const int32_t masters = c.Masters();
  const uint8_t* p = c.Nodes();
  for (int32_t i = 0; i < n; ++i, p = NODE::Next(p, masters)) Check(c.GetNode(i) == p);
  c.CountContours();
  c.CountSegments();
  c.HasCurves();
  c.HasOffCurve();
  c.HasOpenContours();
  c.HasSelection();
  c.HasUnselected();
  int32_t lastSelected = -1;
  c.CountSelected(&lastSelected);
  Check(lastSelected >= -1 && lastSelected < n);
  for (int32_t m = -1; m <= masters; ++m) {
    BOUNDS box;
    c.GetBounds(&box, m);
  }
  for (int32_t i = -1; i <= n; ++i) {
    const int32_t s = c.FindContourStart(i), e = c.FindContourEnd(i);
    Check(n == 0 || (s >= 0 && s <= e && e < n));
    c.ContourHasSelection(i);
    c.ContourNumber(i);
    c.ContourStartIndex(i);
    c.LastOnCurveIndex(i);
    c.InDifferentContours(i, n - 1 - i);
    for (int32_t m = -1; m <= masters; ++m) {
      c.ClosingNodeHeader(m, i, nullptr);
      c.IsClockwise(i, m);
    }
    if (i >= 0 && i < n) c.ClosingNodeHeader(0, i, c.GetNode(i));
  }
  CONTOUR copy(masters);
  copy.Assign(c);
  Check(copy.SameStructure(c));
  Check(copy.EqualPoints(&c, -1, -1));
  Check(n == 0 || copy.Equals(&c));
  for (int32_t m = 0; m < masters; ++m) Check(copy.EqualPoints(&c, m, m));
}

void FlagPasses(CONTOUR& c) {
  for (int32_t m = -1; m <= c.Masters(); ++m) c.RecomputeSmoothFlags(m);
  for (int32_t i = -1; i <= c.NodeCount(); ++i) c.UpdateSmoothFlag(0, i);
  int32_t one = c.Masters() - 1;
  c.RecomputeFlags(&one);
  c.RecomputeFlags(nullptr);
  c.NormalizeLoadedFlags();
}

// Saves the nodes and selection and loads them into out.
bool RoundTrip(const CONTOUR& c, CONTOUR& out) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  c.SaveNodes(b);
  c.SaveSelection(b);
  CODEDBUFFER in;
  in.Attach(b.Start(), b.Size());
  const bool ok = out.LoadNodes(in);
  if (ok) out.LoadSelection(in);
  in.Reset();
  return ok;
}

void Conversions(const CONTOUR& c) {
  const int32_t masters = c.Masters();
  // Walks into the node writers, with every flag combination and from the middle.
  for (int32_t m = 0; m < masters; ++m) {
    CONTOUR out(masters);
    SIMPLE_ITERATOR sink(&out);
    c.Iterate(&sink, m, 0, m & 3);
    c.Iterate(&sink, m, c.NodeCount() / 2 + 1, 0);
    c.Iterate(&sink, m, -1, 0);
    CONTOUR broken(masters);
    BREAK_ITERATOR breaks(&broken);
    c.Iterate(&breaks, m, 0, 0);
    CONTOUR cubic(1);
    SIMPLE_ITERATOR cubicSink(&cubic);
    TO_CURVES_ITERATOR toCurves(&cubicSink, &c);
    c.Iterate(&toCurves, m, 0, 0);
    if (const int32_t* map = toCurves.NodeMap())
      for (int32_t i = 0; i < c.NodeCount(); ++i) Check(map[i] >= -1);
    std::stringbuf eps;
    WriteEpsContour(&eps, nullptr, &c, m);
  }

  // Reversal with its node map, and back.
  CONTOUR r(masters);
  r.Assign(c);
  std::vector<int32_t> map(static_cast<size_t>(r.NodeCount()) + 1, -1);
  r.Reverse(map.data());
  for (int32_t i = 0; i < c.NodeCount(); ++i) Check(map[static_cast<size_t>(i)] >= -1 && map[static_cast<size_t>(i)] < r.NodeCount());
  Queries(r);
  r.Reverse(nullptr);

  // The coded form loads back, and a second round gives the same nodes.
  CONTOUR loaded(1), again(1);
  Check(RoundTrip(c, loaded));
  Check(RoundTrip(loaded, again));
  Check(NodeBytes(again) == NodeBytes(loaded));

  // Master copies, blends and transforms.
  MASTERWEIGHTS w;
  w.Init(masters);
  w.SetEqual();
  CONTOUR blend(c, -1, &w);
  CONTOUR single(c, masters - 1, nullptr);
  CONTOUR spread(masters > 1 ? masters - 1 : 1);
  spread.CopyMaster(c, 0);
  CONTOUR moved(masters);
  moved.Assign(c);
  std::vector<int32_t> order(static_cast<size_t>(masters));
  for (int32_t m = 0; m < masters; ++m) order[static_cast<size_t>(m)] = masters - 1 - m;
  moved.ReorderMasters(order.data());
  moved.SpreadMaster(0);
  moved.OffsetNodes(-1, {7, -9}, 1, -1);
  moved.ScaleNodesXY(0, 1.5, -0.75, 0, moved.NodeCount() / 2);
  GROWARRAY<PACKEDPOINT> list(16, 1);
  c.GetMasterPointList(0, nullptr, list);
  RemoveClosingLines(&single);
  Queries(single);

  // The display outline and its rendering at a small size.
  COutlineContour outline(1000.0);
  outline.SetFromContour(blend, 1000.0);
  CONTOUR back(1);
  outline.ToContour(back, 1000.0, true);
  CGraysRasterizer grey;
  CBlackWhiteRasterizer mono;
  delete outline.Rasterize(4, 4, 0.0, grey, 1, 1);
  delete outline.Rasterize(4, 4, 0.2, mono, 0, 0);

  // A polygon of moves and lines goes through the tracer's fitting.
  if (single.NodeCount() <= 200) {
    TRACEREQUEST request;
    request.mode = 3;
    request.source = &single;
    if (FitPolygon(&request) == 0) delete request.result;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Input in(data, size);
  std::unique_ptr<CONTOUR> c = Build(in);
  Queries(*c);
  FlagPasses(*c);
  Queries(*c);
  Conversions(*c);
  // Edits keep the outline whole.
  if (c->NodeCount() > 2) {
    c->InsertNode(c->GetNode(1), c->NodeCount() / 2);
    c->DeleteNodes(1, c->NodeCount() / 3 + 1);
    c->AppendNodes(c.get(), 0, 3);
    c->InsertNodes(c.get(), 1, 0, 2);
  }
  Queries(*c);
  return 0;
}
