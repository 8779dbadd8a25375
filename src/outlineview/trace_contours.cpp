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
#include <cstddef>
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

// The picture in the engine's 1-bit form (ink clear) in the room. A 1-bit picture is already
// ink and paper: its rows are copied with their bits turned. Others go through a 1-bit pixmap
// over the image's bits.
void Threshold(const CPixMap& source, const TRACEOPTIONS& options, PictureRoom& room, IMAGE& image) {
  const size_t bytes = static_cast<size_t>(image.SetSize(source.Width(), source.Height()));
  image.Attach(source.Width(), source.Height(), room.Fit(bytes, "traced picture"), 0);
  if (source.GetDepth() == 1) {
    const size_t rowBytes = static_cast<size_t>(image.rowBytes), sourceRowBytes = static_cast<size_t>(source.GetRowBytes());
    const uint8_t* from = source.RowAddress(source.GetBounds().top);
    uint8_t* const to = image.bits;
    if (rowBytes == sourceRowBytes) {
      for (size_t i = 0; i < bytes; ++i) to[i] = static_cast<uint8_t>(~from[i]);
      return;
    }
    // Bits beyond a narrower source row are paper.
    const size_t n = std::min(rowBytes, sourceRowBytes);
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
      const uint8_t* s = from + y * sourceRowBytes;
      uint8_t* d = to + y * rowBytes;
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(~s[i]);
      std::fill(d + n, d + rowBytes, uint8_t{0xff});
    }
    return;
  }
  CPixMap wrapper(source.GetBounds(), 1, nullptr, static_cast<uint16_t>(image.rowBytes), image.bits, false);
  source.ConvertInto(wrapper, ThresholdOf(options));
  image.Invert();
}

// A contour point times its scale plus its offset, rounded as RoundToInt32 does. The kind is
// the caller's to write.
struct PointPlacer {
  double sx, sy, ox, oy;
  void operator()(PACKEDPOINT p, SOutlinePoint& out) const {
    out.x = RoundToInt32(p.x * sx + ox);
    out.y = RoundToInt32(p.y * sy + oy);
  }
  // Whether every 16-bit point lands well inside the range of the truncation, so that
  // InRangePlacer may place them without asking.
  bool HoldsEveryPoint() const {
    const double reachX = 32768.0 * std::fabs(sx) + std::fabs(ox), reachY = 32768.0 * std::fabs(sy) + std::fabs(oy);
    return reachX < 2147483000.0 && reachY < 2147483000.0;
  }
};

// The placer for a trace whose every point HoldsEveryPoint: the same steps without the range
// test, both coordinates stored at once.
struct InRangePlacer {
#if defined(__SSE2__)
  __m128d scale, offset;
  explicit InRangePlacer(const PointPlacer& p) : scale(_mm_set_pd(p.sy, p.sx)), offset(_mm_set_pd(p.oy, p.ox)) {}
  void operator()(PACKEDPOINT p, SOutlinePoint& out) const {
    static_assert(offsetof(SOutlinePoint, y) == offsetof(SOutlinePoint, x) + sizeof(int32_t));
    uint32_t both;
    std::memcpy(&both, &p, sizeof(both));
    __m128i q = _mm_cvtsi32_si128(static_cast<int32_t>(both));
    q = _mm_srai_epi32(_mm_unpacklo_epi16(q, q), 16);
    const __m128d d = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(q), scale), offset), _mm_set1_pd(0.5));
    const __m128i t = _mm_cvttpd_epi32(d);
    const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(_mm_cvtepi32_pd(t), d)), _MM_SHUFFLE(3, 3, 2, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out.x), _mm_sub_epi32(t, up));
  }
#else
  PointPlacer place;
  explicit InRangePlacer(const PointPlacer& p) : place(p) {}
  void operator()(PACKEDPOINT p, SOutlinePoint& out) const { place(p, out); }
#endif
};

// Room for the points of a trace before their number is known, kept for the thread's next.
using PointRoom = KEPTBLOCK<struct TRACEDPOINTS, size_t{16} << 20>;

// Writes the traced sub-paths as outline points as the tracer makes them, each coordinate
// times its scale plus its offset, into a room as large as the tracer's bound; the outline
// gets them when the trace is done. Reversed, every sub-path is walked backwards and the
// sub-paths come last first, as CONTOUR::Reverse would turn them: they are written from the
// end of the room down. The line that ends a sub-path on its start adds nothing to a closed
// outline and is left out.
class TracedPointWriter final : public TRACESINK {
public:
  TracedPointWriter(bool reversed, const PointPlacer& place)
      : reversed_(reversed), inRange_(place.HoldsEveryPoint()), place_(place) {}

  void Begin(int64_t points) override {
    if (points > INT32_MAX) throw EngineException(ErrCode::kMemFullError, "traced outline");
    room_ = reinterpret_cast<SOutlinePoint*>(
        block_.Fit(static_cast<size_t>(points) * sizeof(SOutlinePoint), "traced outline"));
    end_ = room_ + points;
    at_ = reversed_ ? end_ : room_;
  }

  void SubPath(const TRACEDNODE* nodes, int32_t count) override {
    if (count <= 0) return;
    // The tracer's bound is taken as far as it is checked: a sub-path that would not fit ends
    // the trace rather than writing past the room.
    const int64_t left = reversed_ ? at_ - room_ : end_ - at_;
    if (3 * int64_t{count} > left && PointsOf(nodes, count) > left)
      throw EngineException(ErrCode::kInternalCheck, "traced outline");
    if (inRange_)
      Write(nodes, count, InRangePlacer(place_));
    else
      Write(nodes, count, place_);
  }

  // The points written, appended to out.
  void Finish(ARRAY<SOutlinePoint>& out) const {
    if (!room_) return;
    const SOutlinePoint* from = reversed_ ? at_ : room_;
    const SOutlinePoint* to = reversed_ ? end_ : at_;
    const int32_t n = static_cast<int32_t>(to - from);
    if (n > 0) out.InsertAt(out.Count(), n, from);
  }

private:
  // The most points a sub-path writes: three for a curve, one for any other node.
  static int64_t PointsOf(const TRACEDNODE* nodes, int32_t count) {
    int64_t points = count;
    for (int32_t i = 1; i < count; ++i) points += nodes[i].kind == NODE_CURVE ? 2 : 0;
    return points;
  }

  // The nodes after the first are lines, curves and quadratic controls; the first is the move.
  template <class Place>
  void Write(const TRACEDNODE* nodes, int32_t count, const Place place) {
    const TRACEDNODE* const last = nodes + count - 1;
    SOutlinePoint* at = at_;
    auto put = [&](uint16_t kind, PACKEDPOINT p, SOutlinePoint& out) {
      out.kind = kind;
      place(p, out);
    };
    if (!reversed_) {
      const bool closing = count > 1 && last->kind == NODE_LINE && last->points[0] == nodes->points[0];
      const TRACEDNODE* const end = closing ? last : last + 1;
      put(kOutlineMove, nodes->points[0], *at++);
      for (const TRACEDNODE* n = nodes + 1; n < end; ++n) {
        if (n->kind == NODE_CURVE) {
          put(kOutlineCubic, n->points[0], at[0]);
          put(kOutlineCubic, n->points[1], at[1]);
          put(kOutlineCubic, n->points[2], at[2]);
          at += 3;
        } else {
          put(n->kind == NODE_LINE ? kOutlineLine : kOutlineQuad, n->points[0], *at++);
        }
      }
      at_ = at;
      return;
    }
    // Backwards, the segment that arrived at a node leaves it towards the node before, its
    // controls swapped. Going down the room, the sub-path's last segment comes first.
    const PACKEDPOINT start = last->points[0];
    const TRACEDNODE* n = nodes + 1;
    if (count > 1 && n->kind == NODE_LINE && nodes->points[0] == start) ++n;
    for (; n <= last; ++n) {
      if (n->kind == NODE_CURVE) {
        at -= 3;
        put(kOutlineCubic, n[-1].points[0], at[0]);
        put(kOutlineCubic, n->points[2], at[1]);
        put(kOutlineCubic, n->points[1], at[2]);
      } else {
        put(n->kind == NODE_LINE ? kOutlineLine : kOutlineQuad, n[-1].points[0], *--at);
      }
    }
    put(kOutlineMove, start, *--at);
    at_ = at;
  }

  const bool reversed_;
  const bool inRange_;
  const PointPlacer place_;
  PointRoom block_;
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
    TracedPointWriter writer(!flipY, PointPlacer{sx, sy, ox, oy});
    request.sink = &writer;
    const int32_t code = TraceImage(&request);
    if (code != 0) {
      points_.RemoveAll();
      return code;
    }
    writer.Finish(points_);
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
