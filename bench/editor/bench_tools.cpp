// The inside test of the polygon tools' point polygon against OpenCV's point-in-polygon test
// without distance: one 500-vertex lasso, a million points in and around it.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "editor/tools/contour.h"

namespace {

// A star-shaped lasso around the page's middle: 500 vertices at random radii.
struct Lasso {
  CContour ours;
  std::vector<cv::Point> theirs;
  std::vector<plat::Point> probes;

  // The fixed seed gives the same lasso and probes in every run. Angles rise in equal steps, so at
  // i = 125 the vertex lies straight along y, at x = 2500 and y between 3300 and 4500. Both
  // polygons get the already truncated integers.
  Lasso() {
    std::mt19937 rng(500);
    std::uniform_real_distribution<double> radius(800.0, 2000.0);
    for (int32_t i = 0; i < 500; ++i) {
      const double a = 2 * M_PI * i / 500, r = radius(rng);
      const plat::Point p{static_cast<int32_t>(2500 + r * std::cos(a)), static_cast<int32_t>(2500 + r * std::sin(a))};
      ours.Append(p);
      theirs.emplace_back(p.x, p.y);
    }
    // Vertices stay within 500 to 4500, so this wider range also yields probes beyond the lasso's
    // bounds.
    std::uniform_int_distribution<int32_t> coord(300, 4700);
    probes.resize(1000000);
    for (plat::Point& p : probes) p = {coord(rng), coord(rng)};
  }
};

const Lasso& TheLasso() {
  static const Lasso lasso;
  return lasso;
}

void BM_PolygonContains_Ours(benchmark::State& state) {
  const Lasso& l = TheLasso();
  for (auto _ : state) {
    int64_t inside = 0;
    // Summing the answers and handing the sum to DoNotOptimize keeps the compiler from dropping
    // the tests.
    for (const plat::Point& p : l.probes) inside += l.ours.Contains(p) ? 1 : 0;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.probes.size()));
}
BENCHMARK(BM_PolygonContains_Ours)->Unit(benchmark::kMillisecond);

void BM_PolygonContains_OpenCV(benchmark::State& state) {
  const Lasso& l = TheLasso();
  for (auto _ : state) {
    int64_t inside = 0;
    // With the distance off, the result is 1 inside, 0 on an edge and -1 outside, so >= 0 counts
    // edge points as inside. Coordinates up to 4700 convert to float exactly.
    for (const plat::Point& p : l.probes)
      inside += cv::pointPolygonTest(l.theirs, cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)), false) >= 0
                    ? 1
                    : 0;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.probes.size()));
}
BENCHMARK(BM_PolygonContains_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace
