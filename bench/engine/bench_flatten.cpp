// Flattening whole glyph outlines into polylines: ours walks the outline through the
// flattening receiver into a point list; cairo flattens the same path (quadratics raised to
// cubics) with cairo_copy_path_flat. The letters are those of a cubic and a quadratic font,
// loaded with FreeType. Cairo's tolerance is the largest distance of our polylines from the
// true curves, so both keep the same accuracy; both point counts are counters.

#include "engine/outline/contour.h"
#include "engine/outline/render_iterators.h"
#include "engine/outline/segments.h"
#include "font_glyphs.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Collects the curves of a walk for cairo and for measuring our polylines.
class CurveList : public CONTOUR_ITERATOR {
public:
  explicit CurveList(cairo_t* c) : cr(c) {}
  void Begin() override {}
  void MoveTo(const IPOINT& p, int32_t) override {
    cairo_move_to(cr, p.x, p.y);
    at = p;
  }
  void QuadTo(const QBEZIER& q, int32_t) override {
    // Doubled coordinates: the cubic's controls are (s + 2c) / 3 and (e + 2c) / 3 halved.
    const DPOINT s = ToDPoint(q.s) * 0.5, c = ToDPoint(q.c) * 0.5, e = ToDPoint(q.e) * 0.5;
    const DPOINT c1 = (s + c * 2) * (1.0 / 3), c2 = (e + c * 2) * (1.0 / 3);
    cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, e.x, e.y);
    quads.push_back(q);
    at = q.e / 2;
  }
  void CurveTo(const BEZIER& b) override {
    cairo_curve_to(cr, b.p1.x, b.p1.y, b.p2.x, b.p2.y, b.p3.x, b.p3.y);
    cubics.push_back(b);
    at = b.p3;
  }
  void Line(const ILINE& l) override { LineTo(l.end); }
  void LineTo(const IPOINT& p) override {
    cairo_line_to(cr, p.x, p.y);
    at = p;
  }
  int32_t Close() override {
    cairo_close_path(cr);
    return 0;
  }
  int32_t End() override { return 0; }

  cairo_t* cr;
  IPOINT at = {0, 0};
  std::vector<BEZIER> cubics;
  std::vector<QBEZIER> quads;
};

double DistanceToPolyline(const DPOINT& p, const std::vector<DPOINT>& line) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const DPOINT a = line[i], ab = line[i + 1] - a;
    const double len = ab.Dot(ab), t = len > 0 ? std::clamp((p - a).Dot(ab) / len, 0.0, 1.0) : 0.0;
    const DPOINT d = p - (a + ab * t);
    best = std::min(best, d.Dot(d));
  }
  return std::sqrt(best);
}

// The largest distance from a curve to the polyline our flattening gives it.
template <typename Evaluate>
double Deviation(const IPOINT& start, const IPOINT* pts, int32_t n, const IPOINT& end, Evaluate at) {
  std::vector<DPOINT> line = {ToDPoint(start)};
  for (int32_t i = 0; i + 1 < n; ++i) line.push_back(ToDPoint(pts[i]));
  line.push_back(ToDPoint(end));
  double worst = 0;
  for (int32_t k = 0; k <= 200; ++k) worst = std::max(worst, DistanceToPolyline(at(k / 200.0), line));
  return worst;
}

cairo_t* NewContext() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_surface_destroy(surface);
  return cr;
}

struct Setup {
  std::vector<std::unique_ptr<CONTOUR>> outlines;
  cairo_t* cr = nullptr;
  double deviation = 0;
  int64_t curveCount = 0;

  Setup() {
    if (!fontglyphs::Available()) return;
    fontglyphs::FONTGLYPHS fonts;
    cr = NewContext();
    for (const char* path : {fontglyphs::kCubicFont, fontglyphs::kQuadraticFont}) {
      if (!fonts.Open(path)) continue;
      for (uint32_t code = 33; code < 127; ++code) {
        auto outline = std::make_unique<CONTOUR>(1);
        if (!fonts.Append(code, *outline) || outline->NodeCount() == 0) continue;
        CurveList curves(cr);
        outline->Iterate(&curves, 0, 0, 0);
        IPOINT pts[kFlattenMaxPoints];
        for (const BEZIER& b : curves.cubics) {
          const int32_t n = b.Flatten(pts, RENDER_CONTOUR_ITERATOR::kCubicSteps);
          deviation = std::max(deviation, Deviation(b.p0, pts, n, b.p3, [&](double t) { return b.Evaluate(t); }));
        }
        for (const QBEZIER& q : curves.quads) {
          const int32_t n = q.FlattenHalf(pts, RENDER_CONTOUR_ITERATOR::kQuadSteps);
          const QBEZIER half{q.s / 2, q.c / 2, q.e / 2};
          deviation =
              std::max(deviation, Deviation(half.s, pts, n, half.e, [&](double t) { return half.Evaluate(t); }));
        }
        curveCount += static_cast<int64_t>(curves.cubics.size() + curves.quads.size());
        outlines.push_back(std::move(outline));
      }
    }
    cairo_set_tolerance(cr, deviation);
  }
  ~Setup() {
    if (cr) cairo_destroy(cr);
  }
};

Setup& Input() {
  static Setup setup;
  return setup;
}

// Closed sub-paths: one per contour of ours.
int64_t CountCloses(const cairo_path_t* path) {
  int64_t closes = 0;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length)
    if (path->data[i].header.type == CAIRO_PATH_CLOSE_PATH) ++closes;
  return closes;
}

void BM_Flatten_Ours(benchmark::State& state) {
  Setup& in = Input();
  if (in.outlines.empty()) return state.SkipWithError("fonts-urw-base35 and fonts-dejavu-core are needed");
  GROWARRAY<IPOINT> points;
  int64_t count = 0, contours = 0;
  for (auto _ : state) {
    count = 0;
    for (const auto& outline : in.outlines) {
      points.RemoveRange(0, points.Count(), 0);  // the storage stays for the next letter
      RENDER_ITERATOR sink(&points);
      RENDER_CONTOUR_ITERATOR flatten(&sink);
      outline->Iterate(&flatten, 0, 0, 0);
      count += points.Count();
      benchmark::DoNotOptimize(points.Data());
    }
  }
  for (const auto& outline : in.outlines) contours += outline->CountContours();
  state.counters["points"] = static_cast<double>(count);
  state.counters["contours"] = static_cast<double>(contours);
  state.counters["curves"] = static_cast<double>(in.curveCount);
  state.counters["tolerance"] = in.deviation;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.outlines.size()));
}
BENCHMARK(BM_Flatten_Ours);

void BM_Flatten_Cairo(benchmark::State& state) {
  Setup& in = Input();
  if (!in.cr) return state.SkipWithError("fonts-urw-base35 and fonts-dejavu-core are needed");
  int64_t closes = 0;
  for (auto _ : state) {
    cairo_path_t* path = cairo_copy_path_flat(in.cr);
    closes = CountCloses(path);
    benchmark::DoNotOptimize(path->data);
    cairo_path_destroy(path);
  }
  // Points: one per line-to record and one per sub-path's first move-to (cairo repeats a
  // move-to after every close).
  cairo_path_t* path = cairo_copy_path_flat(in.cr);
  int64_t points = 0;
  bool afterClose = false;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_type_t type = path->data[i].header.type;
    if (type == CAIRO_PATH_LINE_TO || (type == CAIRO_PATH_MOVE_TO && !afterClose)) ++points;
    afterClose = type == CAIRO_PATH_CLOSE_PATH;
  }
  cairo_path_destroy(path);
  int64_t contours = 0;
  for (const auto& outline : in.outlines) contours += outline->CountContours();
  if (closes != contours) state.SkipWithError("cairo's flat path lost contours");
  state.counters["points"] = static_cast<double>(points);
  state.counters["contours"] = static_cast<double>(closes);
  state.counters["curves"] = static_cast<double>(in.curveCount);
  state.counters["tolerance"] = in.deviation;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.outlines.size()));
}
BENCHMARK(BM_Flatten_Cairo);

}  // namespace
