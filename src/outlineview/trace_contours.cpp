// The autotracer's driver: a picture of any depth becomes the outline of an image or glyph in
// font units.
#include "engine/outline/contour.h"
#include "engine/image/image.h"
#include "engine/tracer/trace_request.h"
#include "foundation/errors.h"
#include "foundation/numbers.h"
#include "outlineview/outline_contour.h"
#include "platform/core/trace_options.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/threshold.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Room beyond the picture for what the tracer draws outside it (probes of the border, dots,
// control points).
constexpr double kTraceMargin = 16.0;

// Units per pixel of the traced contour and the tracer's place of its (0, 0): tenths of a
// pixel from the corner; a picture too large for that in 16 bits is measured from its centre,
// which keeps twice the units per pixel of measuring from the corner.
struct TraceFrame {
  float scale = 10.0f;
  double originX = 0, originY = 0;
};

TraceFrame FrameFor(int32_t w, int32_t h) {
  const double across = std::max(w, h);
  if (32767.0 / (across + kTraceMargin) >= 10.0) return {};
  return {static_cast<float>(std::min(10.0, 32767.0 / (across / 2 + kTraceMargin))), (w - 1) / 2.0, (h - 1) / 2.0};
}

SColorThreshold ThresholdOf(const TRACEOPTIONS& options) {
  SColorThreshold settings;
  settings.Threshold = options.Threshold;
  settings.ThrMode = options.ThrMode;
  settings.ThrColor = static_cast<uint32_t>(options.ThrColor);
  return settings;
}

// The picture in the engine's 1-bit form (ink clear), through a 1-bit pixmap over its bits.
void Threshold(const CPixMap& source, const TRACEOPTIONS& options, IMAGE& image) {
  image.Allocate(source.Width(), source.Height());
  CPixMap wrapper(source.GetBounds(), 1, nullptr, static_cast<uint16_t>(image.rowBytes), image.bits, false);
  source.ConvertInto(wrapper, ThresholdOf(options));
  wrapper.Invert();
}

}  // namespace

int32_t COutlineContour::TraceContours(const CPixMap& source, int32_t pixelsPerEmX, int32_t pixelsPerEmY,
                                       double em, const TRACEOPTIONS& options, bool flipY) {
  points_.RemoveAll();
  DropCache();
  em_ = em;
  if (!source.HasPixels()) return 0;
  try {
    IMAGE image;
    Threshold(source, options, image);
    TRACEREQUEST request;
    request.tolerance = options.Tolerance;
    request.curveFit = options.CurveFit;
    request.straightenAngle = options.StraightenAngle;
    request.extremePoints = options.ExtremePoints;
    request.mode = options.Curves ? kTraceCubic : 1;
    const TraceFrame frame = FrameFor(image.width, image.height);
    request.scale = frame.scale;
    request.originX = frame.originX;
    request.originY = frame.originY;
    request.source = &image;
    const int32_t code = TraceImage(&request);
    std::unique_ptr<CONTOUR> contour(request.result);
    if (code != 0) return code;
    if (!contour || contour->NodeCount() == 0) return 0;

    // Font units per contour unit; the tracer's coordinates are pixel centres from the
    // bottom row up, so the picture's corner lies half a pixel out.
    const double s = request.scale;
    const double unitsX = em / pixelsPerEmX, unitsY = em / pixelsPerEmY;
    const double sx = unitsX / s;
    double sy = unitsY / s;
    const plat::Rect& b = source.GetBounds();
    const double base = flipY ? -(b.bottom - 0.5) : b.bottom - 0.5;
    const double ox = (b.left + 0.5 + frame.originX) * unitsX;
    const double oy = (base + (flipY ? frame.originY : -frame.originY)) * unitsY;
    if (!flipY) {
      // Image rows run downwards: mirror y and turn the contours so that the ink stays left.
      sy = -sy;
      contour->Reverse(nullptr);
      if (contour->Error()) return ErrCode::kMemFullError;
    }
    // Each sub-path's last line back to its start adds nothing to a closed outline. It is
    // passed over here, as RemoveClosingLines would drop it, and the points are counted
    // first: a traced page then costs no further copies of its contour or its points.
    const int32_t nodes = contour->NodeCount();
    auto closing = [&](const uint8_t* node, int32_t i, PACKEDPOINT start) {
      return NODE::Kind(node) == NODE_LINE && NODE::Point(node, 1, 0, 0) == start &&
             (i + 1 == nodes || NODE::Kind(NODE::Next(node, 1)) == NODE_MOVE);
    };
    int64_t total = 0;
    PACKEDPOINT start{0, 0};
    const uint8_t* node = contour->Nodes();
    for (int32_t i = 0; i < nodes; ++i, node = NODE::Next(node, 1)) {
      if (NODE::Kind(node) == NODE_MOVE) start = NODE::Point(node, 1, 0, 0);
      const uint16_t kind = PointKindOfNode(NODE::Kind(node));
      if (kind != kOutlineNone && !closing(node, i, start)) total += kind == kOutlineCubic ? 3 : 1;
    }
    Reserve(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    node = contour->Nodes();
    for (int32_t i = 0; i < nodes; ++i, node = NODE::Next(node, 1)) {
      if (NODE::Kind(node) == NODE_MOVE) start = NODE::Point(node, 1, 0, 0);
      const uint16_t kind = PointKindOfNode(NODE::Kind(node));
      if (kind == kOutlineNone || closing(node, i, start)) continue;
      IPOINT pts[3];
      for (int32_t j = 0; j < NODE::PointCount(node); ++j) {
        const PACKEDPOINT p = NODE::Point(node, 1, j, 0);
        pts[j] = {RoundToInt32(p.x * sx + ox), RoundToInt32(p.y * sy + oy)};
      }
      AddPoints(kind, pts);
    }
    Trim();
    return 0;
  } catch (const CodedError& e) {
    points_.RemoveAll();
    return e.Code();
  } catch (const std::bad_alloc&) {
    points_.RemoveAll();
    return ErrCode::kMemFullError;
  }
}

void COutlineContour::TracePixelsConverted(const CPixMap& pixmap, double pixelsPerEmX, double pixelsPerEmY,
                                           double em, const TRACEOPTIONS& options, bool flipY) {
  Clear();
  em_ = em;
  if (!pixmap.HasPixels()) return;
  CPixMap bits(pixmap.GetBounds(), 1);
  pixmap.ConvertInto(bits, ThresholdOf(options));
  TracePixels(bits, pixelsPerEmX, pixelsPerEmY, em, flipY);
}
