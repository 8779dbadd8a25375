// The autotracer's driver: a picture of any depth becomes the outline of an image or glyph in
// font units.
#include "engine/outline/contour.h"
#include "engine/image/image.h"
#include "engine/image/kept_block.h"
#include "engine/tracer/trace_request.h"
#include "foundation/errors.h"
#include "foundation/numbers.h"
#include "outlineview/outline_contour.h"
#include "platform/core/trace_options.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/threshold.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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

// Room for the picture in the engine's 1-bit form, kept for the thread's next trace.
using PictureRoom = KEPTBLOCK<struct TRACEDPICTURE, size_t{16} << 20>;

// The picture in the engine's 1-bit form (ink clear) in the room, through a 1-bit pixmap over
// its bits.
void Threshold(const CPixMap& source, const TRACEOPTIONS& options, PictureRoom& room, IMAGE& image) {
  const size_t bytes = static_cast<size_t>(image.SetSize(source.Width(), source.Height()));
  image.Attach(source.Width(), source.Height(), room.Fit(bytes, "traced picture"), 0);
  CPixMap wrapper(source.GetBounds(), 1, nullptr, static_cast<uint16_t>(image.rowBytes), image.bits, false);
  source.ConvertInto(wrapper, ThresholdOf(options));
  image.Invert();
}

// RoundToInt32 without the call to ceil that it costs when no rounding instruction may be
// used: truncation, up by one when that fell below. Outside the range where the truncation is
// exact and cannot overflow, it defers to RoundToInt32.
inline int32_t RoundCoordinate(double v) {
  const double d = v - 0.5;
  if (d > -2147483648.0 && d <= 2147483646.0) {
    const int32_t t = static_cast<int32_t>(d);
    return t + (static_cast<double>(t) < d);
  }
  return RoundToInt32(v);
}

// A contour point times its scale plus its offset, rounded as RoundCoordinate does; both
// coordinates at once where the vector unit is there.
struct PointPlacer {
  double sx, sy, ox, oy;
  void operator()(PACKEDPOINT p, SOutlinePoint& out) const {
#if defined(__SSE2__)
    const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_set_pd(p.y, p.x), _mm_set_pd(sy, sx)), _mm_set_pd(oy, ox));
    const __m128d d = _mm_sub_pd(v, _mm_set1_pd(0.5));
    const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(d, _mm_set1_pd(-2147483648.0)),
                                      _mm_cmple_pd(d, _mm_set1_pd(2147483646.0)));
    if (_mm_movemask_pd(inside) == 3) {
      const __m128i t = _mm_cvttpd_epi32(d);
      const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(_mm_cvtepi32_pd(t), d)), _MM_SHUFFLE(3, 3, 2, 0));
      const __m128i r = _mm_sub_epi32(t, up);
      out.x = _mm_cvtsi128_si32(r);
      out.y = _mm_cvtsi128_si32(_mm_srli_si128(r, 4));
      return;
    }
#endif
    out.x = RoundCoordinate(p.x * sx + ox);
    out.y = RoundCoordinate(p.y * sy + oy);
  }
};

// The traced contour's segments as outline points, each coordinate times its scale plus its
// offset. The tracer gives moves, lines and cubics. Reversed, every sub-path is walked
// backwards and the sub-paths come last first, as CONTOUR::Reverse would turn them, without a
// copy of the nodes. The line that ends a sub-path on its start adds nothing to a closed
// outline and is left out; the points are counted first, so that their array is had once.
void WriteTracedPoints(const CONTOUR& contour, bool reversed, double sx, double sy, double ox, double oy,
                       ARRAY<SOutlinePoint>& out) {
  // Nodes vary in size: their places are taken once, so that sub-paths can be walked either way.
  const size_t nodes = static_cast<size_t>(contour.NodeCount());
  std::vector<const uint8_t*> at(nodes);
  const uint8_t* node = contour.Nodes();
  for (size_t i = 0; i < nodes; ++i, node = NODE::Next(node, 1)) at[i] = node;
  auto point = [](const uint8_t* n, int32_t j) { return NODE::Point(n, 1, j, 0); };
  // Walks sub-path [from, to)'s segments in output order: f(kind, points, count) for each but a
  // closing line; the move comes first.
  auto visit = [&](size_t from, size_t to, auto&& f) {
    if (!reversed) {
      const PACKEDPOINT start = point(at[from], 0);
      for (size_t i = from; i < to; ++i) {
        const uint8_t* n = at[i];
        const uint16_t kind = PointKindOfNode(NODE::Kind(n));
        if (kind == kOutlineNone) continue;
        if (i + 1 == to && i > from && NODE::Kind(n) == NODE_LINE && point(n, 0) == start) continue;
        PACKEDPOINT pts[3];
        const int32_t m = kind == kOutlineCubic ? 3 : 1;
        for (int32_t j = 0; j < m; ++j) pts[j] = point(n, j);
        f(kind, pts, m);
      }
      return;
    }
    // Backwards: the segment that arrived at a node leaves it towards the node before, its
    // controls swapped.
    const PACKEDPOINT start = point(at[to - 1], 0);
    f(kOutlineMove, &start, 1);
    for (size_t i = to - 1; i > from; --i) {
      const uint8_t* n = at[i];
      const uint16_t kind = PointKindOfNode(NODE::Kind(n));
      if (kind == kOutlineNone) continue;
      const PACKEDPOINT p = point(at[i - 1], 0);
      if (i == from + 1 && NODE::Kind(n) == NODE_LINE && p == start) continue;
      if (kind == kOutlineCubic) {
        const PACKEDPOINT pts[3] = {p, point(n, 2), point(n, 1)};
        f(kind, pts, 3);
      } else {
        f(kind, &p, 1);
      }
    }
  };
  // Every sub-path in output order: it starts at the first node or at a move.
  auto each = [&](auto&& f) {
    auto starts = [&](size_t i) { return i == 0 || NODE::Kind(at[i]) == NODE_MOVE; };
    if (!reversed) {
      for (size_t from = 0, to; from < nodes; from = to) {
        for (to = from + 1; to < nodes && !starts(to);) ++to;
        visit(from, to, f);
      }
      return;
    }
    for (size_t to = nodes, from; to > 0; to = from) {
      for (from = to - 1; !starts(from);) --from;
      visit(from, to, f);
    }
  };
  int64_t total = 0;
  each([&](uint16_t, const PACKEDPOINT*, int32_t m) { total += m; });
  const int32_t first = out.Count();
  if (total > INT32_MAX - first) throw EngineException(ErrCode::kMemFullError, "traced outline");
  out.InsertAt(first, static_cast<int32_t>(total));
  SOutlinePoint* to = out.Items() + first;
  const PointPlacer place{sx, sy, ox, oy};
  each([&](uint16_t kind, const PACKEDPOINT* pts, int32_t m) {
    for (int32_t j = 0; j < m; ++j, ++to) {
      to->kind = kind;
      place(pts[j], *to);
    }
  });
}

}  // namespace

int32_t COutlineContour::TraceContours(const CPixMap& source, int32_t pixelsPerEmX, int32_t pixelsPerEmY,
                                       double em, const TRACEOPTIONS& options, bool flipY) {
  points_.RemoveAll();
  DropCache();
  em_ = em;
  if (!source.HasPixels()) return 0;
  try {
    PictureRoom room;
    IMAGE image;
    Threshold(source, options, room, image);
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
    const double sy = (flipY ? unitsY : -unitsY) / s;
    const plat::Rect& b = source.GetBounds();
    const double base = flipY ? -(b.bottom - 0.5) : b.bottom - 0.5;
    const double ox = (b.left + 0.5 + frame.originX) * unitsX;
    const double oy = (base + (flipY ? frame.originY : -frame.originY)) * unitsY;
    // Image rows run downwards: y is mirrored, and the contours turned so that the ink stays left.
    WriteTracedPoints(*contour, !flipY, sx, sy, ox, oy, points_);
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
