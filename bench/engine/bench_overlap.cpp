// Removing the overlaps of real glyphs under the nonzero rule: accents placed into their
// base letters, letters united with a shifted copy, and letters stroke-expanded with
// FreeType's stroker, from a cubic (Nimbus Roman) and a quadratic (DejaVu Sans) font.
//
// Ours takes each outline as it is (quadratics stay quadratics) and writes the result, with
// its curves, into a new outline. booleanOperations gets the same outlines with the
// quadratics raised to cubics exactly (it takes cubics only) and is timed inside Debian's
// Python after a warm-up (manual time), in a fresh run for every repetition. Clipper unites
// the same outlines flattened into the edges our sweep uses, at doubled coordinates, without
// curves. Every iteration does the
// whole set. Counters: glyphs, contours of the result; on ours also the largest difference
// of area from booleanOperations' result in percent (shapely), pyclipper's ring count, and
// the glyphs whose ring count pyclipper and booleanOperations share with ours.
//
// The raw ring counts of ours and booleanOperations differ only by rings narrower than one
// unit everywhere, all on the stroked letters, where the stroker's loops leave slivers and
// lobes a fraction of a unit wide. Whether such a ring comes out, and whether a lobe stays
// pinched onto its neighbour or comes out as a ring of its own, depends on precision:
// booleanOperations keeps float crossings; ours flattens at half units, rounds crossings to
// half units and writes whole units, dropping rings flat there, and never lets a ring touch
// itself. So both also count the rings that a disc of one unit fits into
// (contours_unit_wide, same_glyphs_unit_wide).

#include "engine/outline/contour.h"
#include "engine/overlap/overlap.h"
#include "engine/outline/simple_iterator.h"
#include "engine/tracer/trace_request.h"
#include "bench_python.h"
#include "font_glyphs.h"
#include "traced_page.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_GLYPH_H
#include FT_STROKER_H
#include <polyclipping/clipper.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
  std::string name;
  std::unique_ptr<CONTOUR> outline;
};

std::unique_ptr<CONTOUR> Shifted(const CONTOUR& c, int16_t dx, int16_t dy) {
  auto out = std::make_unique<CONTOUR>(1);
  out->Assign(c);
  out->OffsetNodes(0, {dx, dy}, 0, -1);
  return out;
}

void AppendAll(CONTOUR& to, const CONTOUR& from) { to.AppendNodes(&from, 0, from.NodeCount()); }

// The outline of a character stroked with FreeType's stroker: both borders, round joins.
bool Stroked(const char* font, uint32_t code, int32_t radius, CONTOUR& out) {
  FT_Library library;
  if (FT_Init_FreeType(&library)) return false;
  bool ok = false;
  FT_Face face;
  FT_Stroker stroker;
  if (FT_New_Face(library, font, 0, &face) == 0) {
    if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 && FT_Stroker_New(library, &stroker) == 0) {
      FT_Stroker_Set(stroker, radius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
      FT_Glyph glyph;
      if (FT_Get_Glyph(face->glyph, &glyph) == 0) {
        if (FT_Glyph_Stroke(&glyph, stroker, 1) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
          FT_Outline_Funcs funcs{fontglyphs::detail::MoveTo, fontglyphs::detail::LineTo,
                                 fontglyphs::detail::ConicTo, fontglyphs::detail::CubicTo, 0, 0};
          ok = FT_Outline_Decompose(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &funcs, &out) == 0;
        }
        FT_Done_Glyph(glyph);
      }
      FT_Stroker_Done(stroker);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ok;
}

const std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  if (!cases.empty()) return cases;
  fontglyphs::FONTGLYPHS fonts;
  for (const char* path : {fontglyphs::kCubicFont, fontglyphs::kQuadraticFont}) {
    if (!fonts.Open(path)) continue;
    const bool quadratic = std::string(path).find(".ttf") != std::string::npos;
    const int16_t unit = quadratic ? 2 : 1;
    const std::string font = quadratic ? "DejaVu " : "Nimbus ";
    // Accents sunk into their letters.
    const uint32_t pairs[][2] = {{'e', 0xB4}, {'a', '`'}, {'o', '^'}, {'u', 0xA8}, {'c', 0xB8}, {'A', 0xB4},
                                 {'n', '~'},  {'E', 0xA8}, {'O', '`'}, {'i', 0xB4}};
    for (const auto& pair : pairs) {
      CONTOUR base(1), accent(1);
      if (!fonts.Append(pair[0], base) || !fonts.Append(pair[1], accent)) continue;
      BOUNDS b, a;
      base.GetBounds(&b, 0);
      accent.GetBounds(&a, 0);
      const int16_t dy = static_cast<int16_t>(pair[1] == 0xB8 ? b.yMin - a.yMax + 40 * unit : b.yMax - a.yMin - 40 * unit);
      const int16_t dx = static_cast<int16_t>((b.xMin + b.xMax - a.xMin - a.xMax) / 2 + 15 * unit);
      Case c{font + char(pair[0]) + " with accent", std::make_unique<CONTOUR>(1)};
      AppendAll(*c.outline, base);
      AppendAll(*c.outline, *Shifted(accent, dx, dy));
      cases.push_back(std::move(c));
    }
    for (const char* ch = fontglyphs::kLetters; *ch; ++ch) {
      CONTOUR glyph(1);
      if (!fonts.Append(static_cast<uint8_t>(*ch), glyph) || glyph.NodeCount() == 0) continue;
      Case c{font + *ch + " shifted", std::make_unique<CONTOUR>(1)};
      AppendAll(*c.outline, glyph);
      AppendAll(*c.outline, *Shifted(glyph, int16_t(61 * unit), int16_t(-37 * unit)));
      cases.push_back(std::move(c));
      Case s{font + *ch + " stroked", std::make_unique<CONTOUR>(1)};
      if (Stroked(path, static_cast<uint8_t>(*ch), 30 * unit, *s.outline) && s.outline->NodeCount())
        cases.push_back(std::move(s));
    }
  }
  return cases;
}

// Ours: the kept rings written into a new outline.
int32_t RemoveOverlap(const CONTOUR& input, CONTOUR& result) {
  OVERLAP remover;
  input.Iterate(&remover, 0, 0, 0);
  if (remover.RemoveOverlap(0) != 0) return -1;
  result.Clear();
  SIMPLE_ITERATOR sink(&result);
  remover.Kept().Emit(sink);
  return result.CountContours();
}

// The edges our sweep makes of an outline: doubled points, curves flattened as it does.
class Flattener : public CONTOUR_ITERATOR {
public:
  void Begin() override {}
  void MoveTo(const IPOINT& p, int32_t) override {
    paths.emplace_back();
    Add(p * 2);
  }
  void QuadTo(const QBEZIER& q, int32_t) override {
    const BEZIER c = {q.s, {(q.s.x + 2 * q.c.x) / 3, (q.s.y + 2 * q.c.y) / 3},
                      {(q.e.x + 2 * q.c.x) / 3, (q.e.y + 2 * q.c.y) / 3}, q.e};
    Curve(c);
  }
  void CurveTo(const BEZIER& b) override { Curve({b.p0 * 2, b.p1 * 2, b.p2 * 2, b.p3 * 2}); }
  void Line(const ILINE& l) override { LineTo(l.end); }
  void LineTo(const IPOINT& p) override { Add(p * 2); }
  int32_t Close() override { return 0; }
  int32_t End() override { return 0; }

  ClipperLib::Paths paths;

private:
  void Curve(const BEZIER& c) {
    STEPPOINT points[kFlattenMaxPoints];
    const int32_t n = c.FlattenSteps(points, kFlattenMaxPoints);
    for (int32_t i = 0; i < n; ++i) Add({points[i].x, points[i].y});
  }
  void Add(const IPOINT& p) { paths.back().push_back({p.x, p.y}); }
};

const std::vector<ClipperLib::Paths>& FlatCases() {
  static std::vector<ClipperLib::Paths> flat;
  if (!flat.empty()) return flat;
  for (const Case& c : Cases()) {
    Flattener f;
    c.outline->Iterate(&f, 0, 0, 0);
    flat.push_back(std::move(f.paths));
  }
  return flat;
}

// Segments as text for the Python side: M, L, C with floats; quadratics raised exactly.
class SegmentText : public CONTOUR_ITERATOR {
public:
  explicit SegmentText(std::string& out) : out_(out) {}
  void Begin() override {}
  void MoveTo(const IPOINT& p, int32_t) override { Put('M', {double(p.x), double(p.y)}); }
  void QuadTo(const QBEZIER& q, int32_t) override {
    const double sx = q.s.x / 2.0, sy = q.s.y / 2.0, cx = q.c.x / 2.0, cy = q.c.y / 2.0, ex = q.e.x / 2.0,
                 ey = q.e.y / 2.0;
    Put('C', {(sx + 2 * cx) / 3, (sy + 2 * cy) / 3, (ex + 2 * cx) / 3, (ey + 2 * cy) / 3, ex, ey});
  }
  void CurveTo(const BEZIER& b) override {
    Put('C', {double(b.p1.x), double(b.p1.y), double(b.p2.x), double(b.p2.y), double(b.p3.x), double(b.p3.y)});
  }
  void Line(const ILINE& l) override { LineTo(l.end); }
  void LineTo(const IPOINT& p) override { Put('L', {double(p.x), double(p.y)}); }
  int32_t Close() override {
    out_ += "Z\n";
    return 0;
  }
  int32_t End() override { return 0; }

private:
  void Put(char kind, std::initializer_list<double> values) {
    out_ += kind;
    char number[32];
    for (double v : values) {
      std::snprintf(number, sizeof number, " %.6f", v);
      out_ += number;
    }
    out_ += '\n';
  }
  std::string& out_;
};

const char* const kScript = R"(
import sys, time
import booleanOperations, pyclipper
from shapely.geometry import Polygon

class Contour:
    def __init__(self, points): self.points = points
    def __len__(self): return len(self.points)
    def drawPoints(self, pen):
        pen.beginPath()
        for (x, y), kind in self.points: pen.addPoint((x, y), segmentType=kind)
        pen.endPath()

def contours_of(lines):
    out, segs = [], None
    for f in lines:
        if f[0] == 'M': segs = [(float(f[1]), float(f[2]))]; out.append(segs); continue
        if f[0] == 'Z': continue
        segs.append((f[0], [float(v) for v in f[1:]]))
    result = []
    for segs in out:
        start, body = segs[0], segs[1:]
        points = []
        for kind, v in body:
            if kind == 'L': points.append(((v[0], v[1]), 'line'))
            else: points += [((v[0], v[1]), None), ((v[2], v[3]), None), ((v[4], v[5]), 'curve')]
        last = body[-1][1][-2:] if body else start
        if body and abs(last[0] - start[0]) < 1e-9 and abs(last[1] - start[1]) < 1e-9:
            first_kind = points[-1][1]; points = points[:-1]
        else:
            first_kind = 'line'
        result.append(Contour([(start, first_kind)] + points))
    return result

class Collect:
    def __init__(self): self.contours = []
    def beginPath(self, **kw): self.contours.append([])
    def addPoint(self, pt, segmentType=None, smooth=False, name=None, **kw): self.contours[-1].append((pt, segmentType))
    def endPath(self): pass
    def addComponent(self, *a, **kw): pass

def polygon(pts):
    # A closed point-pen contour as a valid polygon, curves flattened finely; None when flat.
    if not pts: return None
    k = next((i for i, (_, t) in enumerate(pts) if t is not None), 0)
    pts = pts[k + 1:] + pts[:k + 1]
    ring, pending, cur = [], [], pts[-1][0]
    for p, t in pts:
        if t is None: pending.append(p); continue
        if t == 'curve' and len(pending) == 2:
            (x1, y1), (x2, y2) = pending
            for n in range(1, 33):
                s = n / 32.0; u = 1 - s
                ring.append((u*u*u*cur[0] + 3*u*u*s*x1 + 3*u*s*s*x2 + s*s*s*p[0],
                             u*u*u*cur[1] + 3*u*u*s*y1 + 3*u*s*s*y2 + s*s*s*p[1]))
        else:
            ring.append(p)
        pending, cur = [], p
    return Polygon(ring).buffer(0) if len(ring) >= 3 else None

def flat_area(contours):
    # The even-odd area of closed point-pen contours.
    geom = None
    for pts in contours:
        poly = polygon(pts)
        if poly is None: continue
        geom = poly if geom is None else geom.symmetric_difference(poly)
    return geom.area if geom is not None else 0.0

def unit_wide(contours):
    # The rings that a disc of one unit fits into.
    return sum(1 for pts in contours if (p := polygon(pts)) is not None and not p.buffer(-0.5).is_empty)

cases, ours, flats = [], [], []
block, kind = [], None
for line in sys.stdin:
    f = line.split()
    if not f: continue
    if f[0] in ('CASE', 'OURS', 'FLAT', 'END'):
        if kind == 'CASE': cases.append(contours_of(block))
        elif kind == 'OURS': ours.append(contours_of(block))
        elif kind == 'FLAT': flats.append(block)
        block, kind = [], f[0]
        continue
    block.append(f)

def run_all():
    out = []
    for c in cases:
        pen = Collect()
        booleanOperations.union(c, pen)
        out.append(pen.contours)
    return out

for _ in range(2): results = run_all()
n, start = 0, time.perf_counter()
while n < 3 or time.perf_counter() - start < 2.0:
    results = run_all(); n += 1
seconds = (time.perf_counter() - start) / n
rings = sum(len(r) for r in results)
worst = 0.0
wide_rings = ours_wide = same_wide = 0
for theirs, mine in zip(results, ours):
    a = flat_area(theirs)
    pen = Collect()
    for c in mine: c.drawPoints(pen)
    b = flat_area(pen.contours)
    if a > 0: worst = max(worst, abs(a - b) / a * 100)
    w, v = unit_wide(theirs), unit_wide(pen.contours)
    wide_rings += w; ours_wide += v; same_wide += w == v
clip_rings = clip_same = same = 0
for flat, mine, theirs in zip(flats, ours, results):
    pc = pyclipper.Pyclipper()
    for f in flat:
        if len(f) >= 7: pc.AddPath([(int(f[i]), int(f[i + 1])) for i in range(1, len(f), 2)], pyclipper.PT_SUBJECT, True)
    n = len(pc.Execute(pyclipper.CT_UNION, pyclipper.PFT_NONZERO, pyclipper.PFT_NONZERO))
    clip_rings += n
    clip_same += n == len(mine)
    same += len(theirs) == len(mine)
print(seconds, rings, worst, clip_rings, clip_same, same, wide_rings, ours_wide, same_wide)
)";


struct Reference {
  double seconds = 0;
  double rings = 0;
  double worstAreaPercent = 0;
  double pyclipperRings = 0;
  // Glyphs whose ring count pyclipper's union, and booleanOperations' union, share with ours.
  double pyclipperSameGlyphs = 0;
  double sameGlyphs = 0;
  // The same counts over the rings that a disc of one unit fits into.
  double wideRings = 0;
  double oursWideRings = 0;
  double sameWideGlyphs = 0;
};

// A fresh Python run: the timed side runs it in every repetition.
Reference RunBooleanOperations() {
  Reference r;
  std::string input;
  const auto& cases = Cases();
  for (const Case& c : cases) {
    input += "CASE\n";
    SegmentText text(input);
    c.outline->Iterate(&text, 0, 0, 0);
  }
  for (const Case& c : cases) {
    CONTOUR result(1);
    RemoveOverlap(*c.outline, result);
    input += "OURS\n";
    SegmentText text(input);
    result.Iterate(&text, 0, 0, 0);
  }
  for (const ClipperLib::Paths& paths : FlatCases()) {
    input += "FLAT\n";
    for (const ClipperLib::Path& path : paths) {
      input += "P";
      for (const ClipperLib::IntPoint& p : path) {
        char pair[48];
        std::snprintf(pair, sizeof pair, " %lld %lld", static_cast<long long>(p.X), static_cast<long long>(p.Y));
        input += pair;
      }
      input += "\n";
    }
  }
  input += "END\n";
  std::istringstream(RunPythonScript(kScript, input)) >> r.seconds >> r.rings >> r.worstAreaPercent >>
      r.pyclipperRings >> r.pyclipperSameGlyphs >> r.sameGlyphs >> r.wideRings >> r.oursWideRings >>
      r.sameWideGlyphs;
  return r;
}

// The answers for ours' counters, which do not change between repetitions.
const Reference& BooleanOperations() {
  static const Reference r = RunBooleanOperations();
  return r;
}

void BM_RemoveOverlap_Ours(benchmark::State& state) {
  const auto& cases = Cases();
  if (cases.empty()) {
    state.SkipWithError("fonts-urw-base35 and fonts-dejavu-core are not installed");
    return;
  }
  CONTOUR result(1);
  int64_t rings = 0;
  for (auto _ : state) {
    rings = 0;
    for (const Case& c : cases) rings += RemoveOverlap(*c.outline, result);
    benchmark::DoNotOptimize(result.NodeCount());
  }
  const Reference& reference = BooleanOperations();
  state.counters["glyphs"] = double(cases.size());
  state.counters["contours"] = double(rings);
  state.counters["area_diff_pct"] = reference.worstAreaPercent;
  state.counters["pyclipper_contours"] = reference.pyclipperRings;
  state.counters["pyclipper_same_glyphs"] = reference.pyclipperSameGlyphs;
  state.counters["same_glyphs"] = reference.sameGlyphs;
  state.counters["contours_unit_wide"] = reference.oursWideRings;
  state.counters["same_glyphs_unit_wide"] = reference.sameWideGlyphs;
}

void BM_RemoveOverlap_BooleanOperations(benchmark::State& state) {
  const Reference reference = RunBooleanOperations();
  if (reference.seconds <= 0) {
    state.SkipWithError("booleanOperations, pyclipper or shapely is not installed for /usr/bin/python3");
    return;
  }
  for (auto _ : state) state.SetIterationTime(reference.seconds);
  state.counters["glyphs"] = double(Cases().size());
  state.counters["contours"] = reference.rings;
  state.counters["contours_unit_wide"] = reference.wideRings;
}

void BM_RemoveOverlap_Clipper(benchmark::State& state) {
  const auto& flat = FlatCases();
  int64_t rings = 0;
  for (auto _ : state) {
    rings = 0;
    for (const ClipperLib::Paths& paths : flat) {
      ClipperLib::Clipper clipper;
      clipper.AddPaths(paths, ClipperLib::ptSubject, true);
      ClipperLib::Paths solution;
      clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
      rings += static_cast<int64_t>(solution.size());
      benchmark::DoNotOptimize(solution.data());
    }
  }
  state.counters["glyphs"] = double(flat.size());
  state.counters["contours"] = double(rings);
}

// A traced page of 1700 x 2200 pixels in 70 short lines of marks, united with a copy moved
// by (3, 2) pixels, as the outline view merges pixel regions: every line crosses the sweep,
// so hundreds of edges are active at once.
void BM_RemoveOverlap_TracedPage(benchmark::State& state) {
  tracedpage::PAGE page;
  tracedpage::Draw(page, 1700, 2200, 1907);
  TRACEREQUEST request;
  request.source = &page.image;
  request.scale = 2;
  if (TraceImage(&request) != 0 || !request.result) {
    state.SkipWithError("the page did not trace");
    return;
  }
  const std::unique_ptr<CONTOUR> traced(request.result);
  const std::unique_ptr<CONTOUR> shifted = Shifted(*traced, 6, 4);
  int64_t rings = 0;
  for (auto _ : state) {
    OVERLAP a, b;
    traced->Iterate(&a, 0, 0, 0);
    shifted->Iterate(&b, 0, 0, 0);
    if (a.Unite(b, 0) != 0) {
      state.SkipWithError("the union failed");
      return;
    }
    rings = 0;
    for (const OLCONTOUR* c = a.Kept().Contours(); c; c = c->next) ++rings;
  }
  state.counters["nodes"] = double(traced->NodeCount()) * 2;
  state.counters["contours"] = double(rings);
}

BENCHMARK(BM_RemoveOverlap_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveOverlap_BooleanOperations)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveOverlap_Clipper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveOverlap_TracedPage)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
