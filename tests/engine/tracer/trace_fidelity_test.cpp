// Traced outlines lie close to the shapes their pixels were drawn from: pictures rendered
// from shapes with a known outline, traced at the default options and measured against it.
#include "engine/outline/contour.h"
#include "engine/image/image.h"
#include "engine/tracer/trace_request.h"

#include "trace_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace {

using tracetest::Node;
using tracetest::NodesOf;

// A shape in tracer coordinates (y up, pixel centres on whole numbers): whether a point lies
// inside and how far a point lies from its outline.
struct Shape {
  const char* what;
  int32_t w, h;
  std::function<bool(double, double)> inside;
  std::function<double(double, double)> distance;
  double largest;  // limits of the traced outline's distances
  double rms;
};

double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// A pixel is ink when its centre lies inside.
std::unique_ptr<IMAGE> Render(const Shape& s) {
  auto image = std::make_unique<IMAGE>();
  image->Allocate(s.w, s.h);
  image->Fill(1);
  for (int32_t r = 0; r < s.h; ++r)
    for (int32_t c = 0; c < s.w; ++c)
      if (s.inside(c, s.h - 1 - r)) image->SetPixel(c, r, 0);
  return image;
}

// The largest and the root-mean-square distance of points spread along every traced line and
// curve (in tenths of a pixel) from the shape's outline.
std::pair<double, double> Distances(const CONTOUR& c, const Shape& s) {
  double largest = 0, sum = 0;
  int64_t n = 0;
  auto sample = [&](double x, double y) {
    const double d = s.distance(x, y);
    largest = std::max(largest, d);
    sum += d * d;
    ++n;
  };
  double lx = 0, ly = 0;
  for (const Node& node : NodesOf(c)) {
    const double x = node.points[0].x / 10.0, y = node.points[0].y / 10.0;
    for (int32_t i = 1; i <= 64 && node.kind != NODE_MOVE; ++i) {
      const double u = i / 64.0, v = 1 - u;
      if (node.kind == NODE_CURVE) {
        const double ax = node.points[1].x / 10.0, ay = node.points[1].y / 10.0;
        const double bx = node.points[2].x / 10.0, by = node.points[2].y / 10.0;
        sample(lx * v * v * v + 3 * ax * u * v * v + 3 * bx * u * u * v + x * u * u * u,
               ly * v * v * v + 3 * ay * u * v * v + 3 * by * u * u * v + y * u * u * u);
      } else {
        sample(lx + (x - lx) * u, ly + (y - ly) * u);
      }
    }
    lx = x;
    ly = y;
  }
  return {largest, n ? std::sqrt(sum / n) : 0};
}

Shape Disc() {
  const double cx = 100.3, cy = 99.8, r = 90;
  return {"disc off the grid", 201, 201, [=](double x, double y) { return std::hypot(x - cx, y - cy) < r; },
          [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r); }, 0.45, 0.2};
}

// The distance is the first-order one, close enough next to the outline.
Shape TiltedEllipse() {
  const double a = 80, b = 34, c = std::cos(0.5), s = std::sin(0.5);
  auto local = [=](double x, double y) {
    const double dx = x - 100.4, dy = y - 60.2;
    return std::pair{(dx * c + dy * s) / a, (dy * c - dx * s) / b};
  };
  return {"tilted ellipse", 201, 121,
          [=](double x, double y) {
            auto [u, v] = local(x, y);
            return u * u + v * v < 1;
          },
          [=](double x, double y) {
            auto [u, v] = local(x, y);
            return std::fabs(u * u + v * v - 1) / std::hypot(2 * u / a, 2 * v / b);
          },
          0.45, 0.2};
}

// Where two arcs meet at a corner, each curve leaves the corner along its own arc, which no
// guess from the neighbouring points gives.
Shape Lens() {
  // The overlap of two discs of radius 90 whose centres lie 150 apart on a vertical line.
  const double cx = 100.3, cy = 100.2, r = 90, half = 75, tip = std::sqrt(r * r - half * half);
  return {"lens", 201, 201,
          [=](double x, double y) {
            return std::hypot(x - cx, y - cy - half) < r && std::hypot(x - cx, y - cy + half) < r;
          },
          [=](double x, double y) {
            const double upper = std::hypot(x - cx, y - cy - half) - r, lower = std::hypot(x - cx, y - cy + half) - r;
            // Each arc is the part of one circle inside the other disc; the corners close the gaps.
            double d = std::min(std::hypot(x - cx - tip, y - cy), std::hypot(x - cx + tip, y - cy));
            if (lower <= 0) d = std::min(d, std::fabs(upper));
            if (upper <= 0) d = std::min(d, std::fabs(lower));
            return d;
          },
          0.6, 0.2};
}

// A thin steep stroke: its sides are straight, and the short steps of their polygons must not
// make them wave.
Shape SteepStroke() {
  const double c = std::cos(1.1), s = std::sin(1.1), len = 45, width = 2.5;
  auto local = [=](double x, double y) {
    const double dx = x - 4.3, dy = y - 5.1;
    return std::pair{dx * c + dy * s, dy * c - dx * s};
  };
  return {"steep stroke", 60, 60,
          [=](double x, double y) {
            auto [t, n] = local(x, y);
            return t > 0 && t < len && n > 0 && n < width;
          },
          [=](double x, double y) {
            auto [t, n] = local(x, y);
            return std::min({SegmentDistance(t, n, 0, 0, len, 0), SegmentDistance(t, n, len, 0, len, width),
                             SegmentDistance(t, n, len, width, 0, width), SegmentDistance(t, n, 0, width, 0, 0)});
          },
          0.85, 0.25};
}

TEST(TraceFidelity, OutlinesFollowTheShapesThePixelsCameFrom) {
  for (const Shape& s : {Disc(), TiltedEllipse(), Lens(), SteepStroke()}) {
    SCOPED_TRACE(s.what);
    auto image = Render(s);
    TRACEREQUEST request;  // the default options: cubic curves, curve fit 1, tolerance 1
    request.extremePoints = 1;
    request.source = image.get();
    ASSERT_EQ(TraceImage(&request), 0);
    std::unique_ptr<CONTOUR> c(request.result);
    ASSERT_NE(c, nullptr);
    const auto [largest, rms] = Distances(*c, s);
    EXPECT_LT(largest, s.largest);
    EXPECT_LT(rms, s.rms);
  }
}

}  // namespace

