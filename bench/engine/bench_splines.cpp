// Cubic to quadratic conversion of every cubic of every glyph of the fonts-urw-base35 faces:
// ours (TO_BSPLINE, pieces within a squared distance of 2) against fontTools' cu2qu
// curve_to_quadratic at a largest error of sqrt 2, timed inside Debian's Python after a
// warm-up (manual time), in a fresh run for every repetition. Counters: cubics, quadratic
// pieces in total, and the largest distance of a cubic's sampled points from the converted
// spline.

#include "engine/outline/segments.h"
#include "engine/curves/to_bspline.h"
#include "bench_python.h"
#include "font_glyphs.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Collects the cubic segments of a set of installed fonts and compares two ways of turning them
// into quadratic splines. FreeType's outline callbacks fill one static list, which both benchmarks
// convert. Our converter runs in the timed loop, while the other side goes to a Python process as
// text and comes back as a time followed by one list of control points per cubic. Both results
// pass through the same deviation measure, so their counters can be compared.
const char* const kFaces = "/usr/share/fonts/opentype/urw-base35";

// FreeType passes only the two handles and the end point, so the pair behind user carries the
// current pen position as the start, next to the list being filled. Returning 0 lets the
// decomposition go on.
int CollectCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<std::pair<IPOINT, std::vector<BEZIER>>*>(user);
  const IPOINT end = {int32_t(to->x), int32_t(to->y)};
  s->second.push_back({s->first, {int32_t(c1->x), int32_t(c1->y)}, {int32_t(c2->x), int32_t(c2->y)}, end});
  s->first = end;
  return 0;
}
// Serves for both moves and lines: neither yields a cubic, but the pen must follow, or the next
// cubic would start at a stale point.
int CollectPoint(const FT_Vector* to, void* user) {
  static_cast<std::pair<IPOINT, std::vector<BEZIER>>*>(user)->first = {int32_t(to->x), int32_t(to->y)};
  return 0;
}
int CollectConic(const FT_Vector*, const FT_Vector* to, void* user) { return CollectPoint(to, user); }

// Filled on the first successful call and returned as it is afterwards. The list stays empty when
// the font folder does not exist, which the benchmarks report as a skip.
const std::vector<BEZIER>& Cubics() {
  static std::vector<BEZIER> cubics;
  if (!cubics.empty() || !std::filesystem::exists(kFaces)) return cubics;
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(kFaces))
    if (entry.path().extension() == ".otf") paths.push_back(entry.path().string());
  // Directory order is unspecified, so sorting keeps the order of the cubics the same from run to
  // run.
  std::sort(paths.begin(), paths.end());
  FT_Library library;
  if (FT_Init_FreeType(&library)) return cubics;
  // One state serves all glyphs and faces. That works because each contour opens with a move,
  // which resets the pen.
  std::pair<IPOINT, std::vector<BEZIER>> state;
  for (const std::string& path : paths) {
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), 0, &face)) continue;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      // Without scaling or hinting the coordinates are whole font units, so the conversion to
      // int32_t loses nothing.
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) ||
          face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        continue;
      FT_Outline_Funcs funcs{CollectPoint, CollectPoint, CollectConic, CollectCubic, 0, 0};
      FT_Outline_Decompose(&face->glyph->outline, &funcs, &state);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  // A cubic with both handles on their own end points is a straight line and is dropped. One
  // displaced handle is enough to keep it.
  for (const BEZIER& b : state.second)
    if (b.p1 != b.p0 || b.p2 != b.p3) cubics.push_back(b);
  return cubics;
}

// Counts the off-curve points handed on, and keeps them when asked.
class Pieces : public TO_BSPLINE {
public:
  // Each quadratic piece has exactly one off-curve point, so counting these counts the pieces.
  void AddPoint(const IPOINT& p, int32_t onCurve) override {
    if (onCurve) return;
    ++count;
    if (keep) controls.push_back(p);
  }
  int64_t count = 0;
  bool keep = false;
  std::vector<IPOINT> controls;
};

// The largest distance of the cubic's points from the spline with these controls.
double Deviation(const BEZIER& b, const std::vector<DPOINT>& controls) {
  std::vector<DPOINT> line = {ToDPoint(b.p0)};
  DPOINT s = ToDPoint(b.p0);
  for (size_t k = 0; k < controls.size(); ++k) {
    // Only controls are given, so the joint between two pieces is the midpoint of their controls:
    // (10, 0) and (20, 10) meet at (15, 5). The last piece ends at the cubic's own end point.
    const DPOINT c = controls[k], e = k + 1 == controls.size() ? ToDPoint(b.p3) : (c + controls[k + 1]) * 0.5;
    for (int32_t n = 1; n <= 16; ++n) {
      const double t = n / 16.0, u = 1 - t;
      line.push_back(s * (u * u) + c * (2 * t * u) + e * (t * t));
    }
    s = e;
  }
  // With no controls the spline is taken as the straight chord from start to end.
  if (controls.empty()) line.push_back(ToDPoint(b.p3));
  double worst = 0;
  for (int32_t k = 0; k <= 16; ++k) {
    const DPOINT q = b.Evaluate(k / 16.0);
    double best = 1e300;
    for (size_t i = 1; i < line.size(); ++i) {
      const DPOINT a = line[i - 1], ab = line[i] - a;
      // len is the squared length. Clamping keeps the nearest point on the segment: for a = (0,
      // 0), ab = (10, 0) and q = (12, 3), t is 1.2, cut to 1, and the squared distance is 4 + 9 =
      // 13. A segment of no length uses t = 0, which avoids dividing by zero.
      const double len = ab.Dot(ab), t = len > 0 ? std::clamp((q - a).Dot(ab) / len, 0.0, 1.0) : 0.0;
      const DPOINT d = q - (a + ab * t);
      best = std::min(best, d.Dot(d));
    }
    worst = std::max(worst, best);
  }
  return std::sqrt(worst);
}


// The first run is untimed. Timing then goes on until there are at least two runs and two seconds
// have passed, and the mean is printed first. The slice q[1:-1] strips the end points, leaving the
// controls that Deviation expects.
const char* const kScript = R"(
import sys, math, time
from fontTools.cu2qu import curve_to_quadratic
cubics = []
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    cubics.append([(v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7])])
err = math.sqrt(2)
def run():
    return [curve_to_quadratic(c, err) for c in cubics]
out = run()
n, start = 0, time.perf_counter()
while n < 2 or time.perf_counter() - start < 2.0:
    out = run(); n += 1
print((time.perf_counter() - start) / n)
for q in out:
    print(' '.join('%r %r' % p for p in q[1:-1]))
)";

struct Reference {
  double seconds = 0;
  int64_t pieces = 0;
  double worst = 0;
};

// A fresh Python run, so every repetition measures cu2qu anew.
Reference Cu2qu() {
  Reference r;
  const auto& cubics = Cubics();
  std::string input;
  for (const BEZIER& b : cubics) {
    // Eight numbers of at most 11 characters with 8 separators make 96 characters, so the line
    // always fits.
    char line[128];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d\n", b.p0.x, b.p0.y, b.p1.x, b.p1.y, b.p2.x, b.p2.y,
                  b.p3.x, b.p3.y);
    input += line;
  }
  std::istringstream out(RunPythonScript(kScript, input));
  std::string line;
  // If no first line comes back, seconds stays 0, which the benchmark takes as the sign to skip.
  if (!std::getline(out, line)) return r;
  r.seconds = std::atof(line.c_str());
  // Output lines match the cubics by position, so the script must keep the input order.
  for (const BEZIER& b : cubics) {
    if (!std::getline(out, line)) break;
    std::istringstream values(line);
    std::vector<DPOINT> controls;
    for (double x, y; values >> x >> y;) controls.push_back({x, y});
    r.pieces += static_cast<int64_t>(controls.size());
    r.worst = std::max(r.worst, Deviation(b, controls));
  }
  return r;
}

void BM_CubicToQuadratic_Ours(benchmark::State& state) {
  const auto& cubics = Cubics();
  if (cubics.empty()) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  int64_t pieces = 0;
  for (auto _ : state) {
    // One converter takes the whole set, so count ends as the total for one pass and does not grow
    // with the iterations.
    Pieces p;
    for (const BEZIER& b : cubics) {
      p.Start(b);
      p.AddCubic(b);
    }
    pieces = p.count;
    benchmark::DoNotOptimize(p.count);
  }
  double worst = 0;
  // Deviation is measured in a second, untimed pass, so storing the controls costs the timed loop
  // nothing. Each cubic needs a fresh object here because controls would otherwise pile up.
  for (const BEZIER& b : cubics) {
    Pieces p;
    p.keep = true;
    p.Start(b);
    p.AddCubic(b);
    std::vector<DPOINT> controls;
    for (const IPOINT& c : p.controls) controls.push_back(ToDPoint(c));
    worst = std::max(worst, Deviation(b, controls));
  }
  state.counters["cubics"] = double(cubics.size());
  state.counters["pieces"] = double(pieces);
  state.counters["deviation"] = worst;
}

void BM_CubicToQuadratic_Cu2qu(benchmark::State& state) {
  const Reference r = Cu2qu();
  if (r.seconds <= 0) {
    state.SkipWithError("fontTools or fonts-urw-base35 is not installed");
    return;
  }
  // The measuring is already done; each iteration just reports the mean time from Python.
  for (auto _ : state) state.SetIterationTime(r.seconds);
  state.counters["cubics"] = double(Cubics().size());
  state.counters["pieces"] = double(r.pieces);
  state.counters["deviation"] = r.worst;
}

BENCHMARK(BM_CubicToQuadratic_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubicToQuadratic_Cu2qu)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
