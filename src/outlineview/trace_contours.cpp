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
#include <cstring>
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

// Writes the traced sub-paths as outline points as the tracer makes them, each coordinate
// times its scale plus its offset. Reversed, every sub-path is walked backwards and the
// sub-paths come last first, as CONTOUR::Reverse would turn them: they are written from the
// end of the room down, and moved to its start when the trace is done. The line that ends a
// sub-path on its start adds nothing to a closed outline and is left out.
class TracedPointWriter final : public TRACESINK {
public:
  TracedPointWriter(ARRAY<SOutlinePoint>& out, bool reversed, const PointPlacer& place)
      : out_(out), reversed_(reversed), place_(place) {}

  void Begin(int64_t points) override {
    first_ = out_.Count();
    if (points > INT32_MAX - first_) throw EngineException(ErrCode::kMemFullError, "traced outline");
    out_.InsertAt(first_, static_cast<int32_t>(points));
    room_ = out_.Items() + first_;
    end_ = room_ + points;
    at_ = reversed_ ? end_ : room_;
  }

  void SubPath(const TRACEDNODE* nodes, int32_t count) override {
    const TRACEDNODE* const last = nodes + count - 1;
    if (!reversed_) {
      const TRACEDNODE* const end = count > 1 && last->kind == NODE_LINE && last->points[0] == nodes->points[0] ? last : last + 1;
      for (const TRACEDNODE* n = nodes; n < end; ++n) {
        const uint16_t kind = PointKindOfNode(n->kind);
        Put(kind, n->points[0]);
        if (kind == kOutlineCubic) {
          Put(kind, n->points[1]);
          Put(kind, n->points[2]);
        }
      }
      return;
    }
    // Backwards, the segment that arrived at a node leaves it towards the node before, its
    // controls swapped. Going down the room, the sub-path's last segment is written first.
    const PACKEDPOINT start = last->points[0];
    const TRACEDNODE* n = nodes + 1;
    if (count > 1 && n->kind == NODE_LINE && nodes->points[0] == start) ++n;
    for (; n <= last; ++n) {
      const uint16_t kind = PointKindOfNode(n->kind);
      if (kind == kOutlineCubic) {
        PutBelow(kind, n->points[1]);
        PutBelow(kind, n->points[2]);
      }
      PutBelow(kind, n[-1].points[0]);
    }
    PutBelow(kOutlineMove, start);
  }

  // After the trace: the points written start the room, and the room beyond them is given back.
  void Finish() {
    if (!room_) return;
    const int32_t used = static_cast<int32_t>(reversed_ ? end_ - at_ : at_ - room_);
    if (reversed_) std::memmove(static_cast<void*>(room_), at_, static_cast<size_t>(used) * sizeof(SOutlinePoint));
    out_.RemoveAt(first_ + used, INT32_MAX);
  }

private:
  void Put(uint16_t kind, PACKEDPOINT p) {
    at_->kind = kind;
    place_(p, *at_++);
  }
  void PutBelow(uint16_t kind, PACKEDPOINT p) {
    --at_;
    at_->kind = kind;
    place_(p, *at_);
  }

  ARRAY<SOutlinePoint>& out_;
  const bool reversed_;
  const PointPlacer place_;
  int32_t first_ = 0;
  SOutlinePoint* room_ = nullptr;
  SOutlinePoint* end_ = nullptr;
  SOutlinePoint* at_ = nullptr;
};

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
    TracedPointWriter writer(points_, !flipY, PointPlacer{sx, sy, ox, oy});
    request.sink = &writer;
    const int32_t code = TraceImage(&request);
    if (code != 0) {
      points_.RemoveAll();
      return code;
    }
    writer.Finish();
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
