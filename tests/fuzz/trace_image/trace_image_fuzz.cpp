// Feeds pictures to the autotracer under every mode and option, including hostile ones (a
// step of 0 or below, curve fits of 0, huge angles): every trace must finish with closed
// contours, and the traced polygon must fit again. The exact pixel-edge tracer must give the
// picture back when its outline is rasterised at 1:1. The driver the program traces through
// takes the same pictures.
//
// Input: width, height, mode, tolerance (signed), curve fit in tenths, straighten angle
// (signed), extreme points, then the rows, each (width + 7) / 8 bytes, most significant bit
// first, a set bit being ink; missing bytes are paper.

#include "engine/outline/contour.h"
#include "engine/image/image.h"
#include "engine/tracer/trace_request.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "platform/core/trace_options.h"
#include "pixmap/core/pix_map.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Every sub-path starts with a move and returns to its start.
void CheckClosed(const CONTOUR& c) {
  const uint8_t* node = c.Nodes();
  PACKEDPOINT start{0, 0}, last{0, 0};
  for (int32_t i = 0; i < c.NodeCount(); ++i, node = NODE::Next(node, 1)) {
    const uint8_t kind = NODE::Kind(node);
    Check(kind == NODE_MOVE || kind == NODE_LINE || kind == NODE_CURVE || kind == NODE_OFFCURVE);
    Check(i > 0 || kind == NODE_MOVE);
    if (kind == NODE_MOVE) {
      Check(i == 0 || last == start);
      start = NODE::Point(node, 1, 0, 0);
    }
    last = NODE::Point(node, 1, 0, 0);
  }
  Check(c.NodeCount() == 0 || last == start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int32_t w = data[0], h = data[1];
  const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
  auto bit = [&](int32_t x, int32_t y) {
    const size_t at = 7 + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) / 8;
    return at < size && (data[at] >> (7 - x % 8)) & 1;
  };
  IMAGE image;
  image.Allocate(w, h);
  image.Fill(1);
  CPixMap picture(plat::Rect{0, 0, w, h}, 1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (bit(x, y)) {
        image.SetPixel(x, y, 0);
        picture.SetPixel(x, y, 1);
      }

  TRACEREQUEST r;
  r.mode = data[2] % 4;
  r.tolerance = static_cast<int8_t>(data[3]);
  r.curveFit = data[4] * 0.1f;
  r.straightenAngle = static_cast<int8_t>(data[5]);
  r.extremePoints = data[6] & 1;
  r.source = &image;
  Check(TraceImage(&r) == 0);
  std::unique_ptr<CONTOUR> traced(r.result);
  Check(traced != nullptr);
  CheckClosed(*traced);

  // The first traced polygon, fitted again as a polygon.
  TRACEREQUEST lines = r;
  lines.mode = kTraceLines;
  lines.result = nullptr;
  Check(TraceImage(&lines) == 0);
  std::unique_ptr<CONTOUR> polygon(lines.result);
  if (polygon && polygon->NodeCount() > 0) {
    const int32_t end = polygon->FindContourEnd(0);
    CONTOUR first(1);
    first.AppendNodes(polygon.get(), 0, end + 1);
    TRACEREQUEST f = r;
    f.result = nullptr;
    f.source = &first;
    Check(FitPolygon(&f) == 0);
    std::unique_ptr<CONTOUR> fitted(f.result);
    if (fitted) CheckClosed(*fitted);
  }

  COutlineContour exact(64.0);
  exact.TracePixels(picture, 64, 64, 64, true);
  CBlackWhiteRasterizer mono;
  std::unique_ptr<CPixMap> back(exact.Rasterize(64, 64, 0, mono, 1, 0));
  // An outline too complex for FreeType's pool renders nothing; what renders must be exact.
  if (back) {
    const plat::Rect& b = back->GetBounds();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool drawn = x >= b.left && x < b.right && y >= b.top && y < b.bottom && back->GetPixel(x, y);
        Check(drawn == bit(x, y));
      }
  }

  // The program's road, the driver, both ways up: it traces, its sub-paths start with a move,
  // its curves come in threes, and turning the picture over keeps the sub-paths and their
  // points but for a closing line, dropped where it is one.
  TRACEOPTIONS o;
  o.Tolerance = r.tolerance;
  o.CurveFit = r.curveFit;
  o.StraightenAngle = r.straightenAngle;
  o.ExtremePoints = r.extremePoints;
  o.Curves = r.mode == kTraceCubic;
  int32_t counts[2], moves[2] = {0, 0};
  for (int32_t flip = 0; flip < 2; ++flip) {
    COutlineContour road(1000.0);
    Check(road.TraceContours(picture, 64, 64, 1000.0, o, flip == 1) == 0);
    const auto& points = road.Points();
    counts[flip] = points.Count();
    for (int32_t i = 0; i < points.Count();) {
      const uint16_t kind = points[i].kind;
      Check(kind <= kOutlineQuad && (i > 0 || kind == kOutlineMove));
      moves[flip] += kind == kOutlineMove;
      if (kind != kOutlineCubic) {
        ++i;
        continue;
      }
      Check(i + 2 < points.Count() && points[i + 1].kind == kOutlineCubic && points[i + 2].kind == kOutlineCubic);
      i += 3;
    }
  }
  Check(moves[0] == moves[1] && std::abs(counts[0] - counts[1]) <= moves[0]);
  return 0;
}
