// The autotracer's entry points, its per-contour pipeline and the output as CONTOUR nodes.
#include "engine/image/kept_block.h"
#include "engine/outline/contour.h"
#include "engine/tracer/trace_request.h"
#include "engine/tracer/tracer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// Settings are outside data: the lattice step is at least 1, and small enough that the
// scan's arithmetic stays far from overflowing.
int32_t SafeTolerance(int32_t tolerance) { return std::clamp<int32_t>(tolerance, 1, 1 << 16); }

// A one-master outline whose nodes are written straight into its buffer.
class TRACEDNODES : public CONTOUR {
public:
  TRACEDNODES() : CONTOUR(1) {}
  // Room for n bytes of nodes from the start of the buffer; null when memory ran out.
  uint8_t* Room(int32_t n) {
    Reserve(static_cast<uint32_t>(n));
    return error || !nodes ? nullptr : nodes;
  }
  // The first bytes of the buffer hold the count nodes.
  void Finish(int32_t bytes, int32_t count) {
    usedBytes = bytes;
    nodeCount = count;
  }
};

// Runs a traced or fitted contour's stages and catches what they raise.
template <class F>
int32_t Guarded(F&& f) {
  try {
    f();
    return 0;
  } catch (const CodedError& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return ErrCode::kMemFullError;
  }
}

}  // namespace

void SetTraceParams(TRACER* t, const TRACEREQUEST* r) {
  t->curveFit = r->curveFit;
  t->sinStraighten = std::sin(r->straightenAngle * 0.017453292516666667);
  t->mode = (r->mode == kTraceQuadratic || r->mode == kTraceCubic) ? r->mode : kTraceLines;
  t->cornerCos = t->mode == kTraceLines ? 2.0 : 0.1;
  t->extremePoints = r->extremePoints;
  t->tolerance = SafeTolerance(r->tolerance);
  t->abortCheck = r->abortCheck;
  t->walker.SetStep(SafeTolerance(r->tolerance));
}

void TRACER::FitContour() {
  if (points.Empty()) return;
  RemoveRedundantPoints();
  if (pointCount == 1) {
    TraceDot();
  } else if (pointCount == 2) {
    TraceLens();
  } else if (pointCount > 2) {
    ClassifyCorners();
    BuildEdges();
    MergeStraightRuns();
    FitStraightEdges();
    if (extremePoints) {
      MarkExtremes();
      InsertExtremes();
    } else if (RECORD* first = points.First()) {
      first->type = kPointTight;
    }
    Output();
    DeleteAllEdges();
  }
  DeleteAllPoints();
  pointCount = 0;
  RewindPools();
}

namespace {

// One output coordinate in contour units: from the origin, times the scale, rounded down
// after adding a half and pinned to 16 bits. A coordinate that came out as no number takes
// the last good one: an isolated bad point must not throw its neighbours across the picture.
int16_t ConvertCoordinate(float v, double origin, double scale, int16_t last) {
  const double x = (v - origin) * scale + 0.5;
  if (std::isnan(x)) return last;
  // floor(x) without a library call where a 64-bit integer holds it.
  double s;
  if (std::fabs(x) < 0x1p62) {
    const double t = static_cast<double>(static_cast<int64_t>(x));
    s = t > x ? t - 1 : t;
  } else {
    s = std::floor(x);
  }
  return static_cast<int16_t>(std::clamp(s, -32767.0, 32767.0));
}

// Both coordinates of an output point, the point before being last.
[[gnu::noinline]] PACKEDPOINT ConvertPoint(const TRACEOUTPUT& r, const TRACEREQUEST* request, PACKEDPOINT last) {
  return {ConvertCoordinate(r.x, request->originX, request->scale, last.x),
          ConvertCoordinate(r.y, request->originY, request->scale, last.y)};
}

// Every output point converted, into `to`: a pass of its own, which keeps the arithmetic's
// constants in registers.
void ConvertOutputPoints(const TRACER* t, const TRACEREQUEST* request, PACKEDPOINT* to) {
  const TRACEOUTPUT* const from = t->output.data();
  const size_t count = t->output.size();
  PACKEDPOINT last{0, 0};
#if defined(__x86_64__)
  // Both coordinates at once, the same steps lane by lane, while they lie within the pins
  // (their floor then needs none); others go the long way.
  const __m128d origin2 = _mm_set_pd(request->originY, request->originX);
  const __m128d scale2 = _mm_set1_pd(request->scale), half2 = _mm_set1_pd(0.5), reach2 = _mm_set1_pd(32767.0);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
  static_assert(offsetof(TRACEOUTPUT, y) == offsetof(TRACEOUTPUT, x) + sizeof(float));
  for (size_t i = 0; i < count; ++i) {
    const __m128d v = _mm_add_pd(
        _mm_mul_pd(
            _mm_sub_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&from[i].x)))),
                       origin2),
            scale2),
        half2);
    if (_mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(v, magnitude), reach2)) == 3) {
      // Truncation, one down where it went up (below zero).
      const __m128i toward0 = _mm_cvttpd_epi32(v);
      const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(toward0), v));
      const __m128i whole = _mm_add_epi32(toward0, _mm_shuffle_epi32(above, _MM_SHUFFLE(3, 3, 2, 0)));
      const uint32_t both = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi32(whole, whole)));
      std::memcpy(&last, &both, 4);
    } else {
      last = ConvertPoint(from[i], request, last);
    }
    to[i] = last;
  }
#else
  for (size_t i = 0; i < count; ++i) to[i] = last = ConvertPoint(from[i], request, last);
#endif
}

// Room for the converted output points (and the nodes of a sink's sub-path), kept for the
// thread's next trace.
using TracedRoom = KEPTBLOCK<struct TRACEDROOM, size_t{4} << 20>;

// The output points as nodes in CONTOUR order: put(kind, end, control0, control1) for each,
// the controls meaningful for a curve only. `points` has room for every output point.
template <class Put>
void ConvertTracedOutput(const TRACER* t, const TRACEREQUEST* request, PACKEDPOINT* points, Put&& put) {
  const size_t count = t->output.size();
  if (count == 0) return;
  ConvertOutputPoints(t, request, points);
  const TRACEOUTPUT* const output = t->output.data();
  const bool cubic = t->mode == kTraceCubic;
  PACKEDPOINT control0{0, 0}, control1{0, 0};
  int32_t controls = 0;
  put(NODE_MOVE, points[0], points[0], points[0]);
  for (size_t i = 1; i < count; ++i) {
    const PACKEDPOINT p = points[i];
    const int32_t type = output[i].type;
    if (type == kPointStart) {
      put(NODE_MOVE, p, p, p);
      controls = 0;
    } else if (type == kPointControl) {
      if (!cubic) {
        put(NODE_OFFCURVE, p, p, p);
      } else {
        (controls == 0 ? control0 : control1) = p;
        controls = std::min(controls + 1, 2);
      }
    } else if (cubic && controls > 0) {
      put(NODE_CURVE, p, control0, controls > 1 ? control1 : control0);
      controls = 0;
    } else {
      put(NODE_LINE, p, p, p);
    }
  }
}

void EmitToSink(const TRACER* t, const TRACEREQUEST* request) {
  const size_t count = t->output.size();
  // Each curve takes a control and its end: at most three points for two outputs.
  request->sink->Begin(static_cast<int64_t>(t->mode == kTraceCubic ? count + count / 2 : count));
  TracedRoom room;
  uint8_t* const block = room.Fit(count * (sizeof(TRACEDNODE) + sizeof(PACKEDPOINT)), "traced nodes");
  auto* const nodes = reinterpret_cast<TRACEDNODE*>(block);
  auto* const points = reinterpret_cast<PACKEDPOINT*>(block + count * sizeof(TRACEDNODE));
  int32_t n = 0;
  ConvertTracedOutput(t, request, points, [&](uint8_t kind, PACKEDPOINT p, PACKEDPOINT c0, PACKEDPOINT c1) {
    if (kind == NODE_MOVE && n > 0) {
      request->sink->SubPath(nodes, n);
      n = 0;
    }
    TRACEDNODE& node = nodes[n++];
    node.kind = kind;
    node.points[0] = p;
    if (kind == NODE_CURVE) {
      node.points[1] = c0;
      node.points[2] = c1;
    }
  });
  if (n > 0) request->sink->SubPath(nodes, n);
}

}  // namespace

void EmitTracedContour(TRACER* t, TRACEREQUEST* request) {
  // A node takes at most seven bytes for each output point (a curve with one control: 14
  // bytes for two points), so the buffer is had once and the nodes are written into it.
  const size_t count = t->output.size();
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 7))
    throw EngineException(ErrCode::kMemFullError, "traced contour");
  if (request->sink) {
    EmitToSink(t, request);
    return;
  }
  TRACEDNODES nodes;
  uint8_t* out = nodes.Room(static_cast<int32_t>(count) * 7);
  if (count > 0 && !out) throw EngineException(ErrCode::kMemFullError, "traced contour");
  uint8_t* const begin = out;
  int32_t nodeCount = 0;
  // Each point is stored on its own: gathering a node's points first makes a wide load of
  // narrow stores, which waits for them.
  TracedRoom room;
  auto* const points = reinterpret_cast<PACKEDPOINT*>(room.Fit(count * sizeof(PACKEDPOINT), "traced points"));
  ConvertTracedOutput(t, request, points, [&](uint8_t kind, PACKEDPOINT p, PACKEDPOINT c0, PACKEDPOINT c1) {
    NODE::SetHeader(out, kind);
    std::memcpy(out + 2, &p, 4);
    if (kind == NODE_CURVE) {
      std::memcpy(out + 6, &c0, 4);
      std::memcpy(out + 10, &c1, 4);
      out += 14;
    } else {
      out += 6;
    }
    ++nodeCount;
  });
  nodes.Finish(static_cast<int32_t>(out - begin), nodeCount);
  nodes.Shrink(1);
  auto contour = std::make_unique<CONTOUR>(1);
  contour->Adopt(&nodes);
  request->result = contour.release();
}

int32_t TraceImage(TRACEREQUEST* request) {
  if (!request || !request->source) return 0;
  return Guarded([&] {
    TRACER t;
    SetTraceParams(&t, request);
    t.TraceAll(*static_cast<const IMAGE*>(request->source));
    EmitTracedContour(&t, request);
  });
}

int32_t FitPolygon(TRACEREQUEST* request) {
  if (!request || !request->source) return 0;
  const auto* source = static_cast<const CONTOUR*>(request->source);
  const int32_t n = source->NodeCount();
  if (n < 2) return 0;
  const int32_t masters = source->Masters();
  std::vector<PACKEDPOINT> pts;
  pts.reserve(static_cast<size_t>(n));
  const uint8_t* node = source->Nodes();
  for (int32_t i = 0; i < n; ++i, node = NODE::Next(node, masters)) {
    if (NODE::Kind(node) != NODE_MOVE && NODE::Kind(node) != NODE_LINE) return 0;
    pts.push_back(NODE::Point(node, masters, 0, 0));
  }
  return Guarded([&] {
    TRACER t;
    SetTraceParams(&t, request);
    // Leading nodes on the same point count as one, whose predecessor is the last node.
    int32_t k = 0;
    while (k < n - 1 && pts[k] == pts[k + 1]) ++k;
    for (int32_t j = k; j < n; ++j) {
      const PACKEDPOINT& before = j == k ? pts[n - 1] : pts[j - 1];
      if (pts[j] != before) t.AddPoint(pts[j].x, pts[j].y, 0);
    }
    if (t.points.Empty()) t.AddPoint(pts[0].x, pts[0].y, 0);
    t.pointCount = t.points.Count();
    t.hole = 1;
    t.FitContour();
    EmitTracedContour(&t, request);
  });
}

void RemoveClosingLines(CONTOUR* contour) {
  if (!contour || contour->NodeCount() == 0) return;
  const int32_t masters = contour->Masters();
  CONTOUR scratch(masters);
  scratch.ReserveTotal(contour->UsedBytes());
  const uint8_t* pending = nullptr;
  PACKEDPOINT start{0, 0};
  auto settle = [&] {
    if (!pending) return;
    if (NODE::Kind(pending) == NODE_LINE && NODE::Point(pending, masters, 0, 0) == start) return;
    scratch.AppendNode(pending);
  };
  const uint8_t* node = contour->Nodes();
  for (int32_t i = 0; i < contour->NodeCount(); ++i, node = NODE::Next(node, masters)) {
    if (NODE::Kind(node) == NODE_MOVE) {
      settle();
      start = NODE::Point(node, masters, 0, 0);
    } else if (pending) {
      scratch.AppendNode(pending);
    }
    pending = node;
  }
  settle();
  if (scratch.Error()) return;  // out of memory: the contour stays as it was
  contour->Adopt(&scratch);
}
