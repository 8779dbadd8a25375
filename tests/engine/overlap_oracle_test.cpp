// Outside oracles for the overlap remover, on letters of a cubic and a quadratic Debian font
// (each united with a shifted copy, and with an accent placed on it) and on random polygons:
// FreeType paints the input under its fill rule and our result under the nonzero rule;
// shapely measures the union's area, counts its rings and says where each ring lies;
// fontTools' AreaPen measures the direction of our exact rings; pyclipper unites the
// polygons.

#include "engine/contour.h"
#include "engine/overlap.h"
#include "engine/simple_iterator.h"
#include "font_glyphs.h"
#include "outline_fixtures.h"
#include "outline_raster.h"
#include "overlap_fixtures.h"
#include "segment_recorder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using enginetest::SegmentText;

// A letter case leaves corners empty, and its painting goes through FreeType. A polygon case keeps
// the same points twice, as outlines in shapes and as plain rings in corners, and the two must
// stay equal because the painter reads one and the remover the other.
struct Case {
  std::string name;
  bool evenOdd = false;
  bool polygons = false;            // straight input: pyclipper can unite it
  std::vector<std::unique_ptr<CONTOUR>> shapes;  // united; each filled under the rule
  std::vector<enginetest::Ring> corners;         // the polygons' points
};

// The polygons painted by their winding numbers at the pixel centres, exactly: FreeType's
// rasterizers, grey and monochrome, have mis-filled some large self-crossing random
// polygons.
outlinetest::MASK PaintByWinding(const std::vector<enginetest::Ring>& rings, bool evenOdd, double scale, double dx,
                                 double dy, int32_t width, int32_t height) {
  outlinetest::MASK mask;
  mask.width = width;
  mask.height = height;
  // The cast comes before the product, so the size is computed in size_t and not in 32 bits.
  mask.ink.assign(static_cast<size_t>(width) * height, 0);
  // Row 0 is the top of the picture while y grows upwards in the outline: with height 10, scale 1
  // and dy 0, row 0 has its centre at y = 9.5.
  for (int32_t y = 0; y < height; ++y) {
    // The row's crossings, each with its winding step, then filled span by span.
    const double uy = (height - y - 0.5) / scale - dy;
    std::vector<std::pair<double, int32_t>> crossings;
    for (const auto& r : rings)
      for (size_t i = 0; i < r.size(); ++i) {
        // The edge runs from the previous point to this one. For i = 0 the previous point is the
        // last one, which closes the ring without a repeated point.
        const IPOINT &a = r[(i + r.size() - 1) % r.size()], &b = r[i];
        // A point exactly on the row counts as below it, so a corner is never counted twice in
        // passing. At uy = 5 the edge from y = 1 to 5 is skipped and the one from 5 to 9 counts.
        // Horizontal edges are skipped too, which keeps the division below from meeting zero.
        if ((a.y <= uy) == (b.y <= uy)) continue;
        const double x = a.x + (uy - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
        // An edge going up adds one to the winding of what lies to its right, and an edge going
        // down takes one away.
        crossings.push_back({x, a.y <= uy ? 1 : -1});
      }
    // Crossings at the same x may come in either order, since the span between them holds no
    // pixel.
    std::sort(crossings.begin(), crossings.end());
    int32_t w = 0;
    // Each span reaches from one crossing to the next. Nothing follows the last crossing, where
    // the windings of closed rings have come back to zero.
    for (size_t k = 0; k + 1 < crossings.size(); ++k) {
      w += crossings[k].second;
      if (evenOdd ? !(w & 1) : w == 0) continue;
      // A pixel belongs to the span that holds its centre, the left end included and the right one
      // not. From 2.3 to 5.5 pixels this gives ceil(1.8) = 2 up to but without ceil(5.0) = 5, so
      // pixels 2, 3 and 4; a span starting at 5.5 then takes pixel 5. Neighbouring spans leave no
      // gap and no overlap, and the clamps keep writes inside the row.
      const int32_t x0 = std::max(0, int32_t(std::ceil((crossings[k].first + dx) * scale - 0.5)));
      const int32_t x1 = std::min(width, int32_t(std::ceil((crossings[k + 1].first + dx) * scale - 0.5)));
      for (int32_t x = x0; x < x1; ++x) mask.ink[static_cast<size_t>(y) * width + x] = 1;
    }
  }
  return mask;
}

// Puts the nodes of all shapes into one outline, so that the remover sees them as a single input
// under a single rule. The shapes themselves stay as they are, for the oracle needs them apart.
std::unique_ptr<CONTOUR> Combined(const Case& c) {
  auto all = std::make_unique<CONTOUR>(1);
  for (const auto& s : c.shapes) all->AppendNodes(s.get(), 0, s->NodeCount());
  return all;
}

// Works on a copy, so one glyph can serve for several shapes; a shift of (0, 0) makes a plain
// copy.
std::unique_ptr<CONTOUR> Shifted(const CONTOUR& c, int16_t dx, int16_t dy) {
  auto out = std::make_unique<CONTOUR>(1);
  out->Assign(c);
  out->OffsetNodes(0, {dx, dy}, 0, -1);
  return out;
}

// Coordinates are narrowed to 16 bits, so points must fit; the random ones reach 4000 at most. No
// line back to the first point is added.
std::unique_ptr<CONTOUR> Polygon(const std::vector<IPOINT>& points) {
  auto c = std::make_unique<CONTOUR>(1);
  for (size_t i = 0; i < points.size(); ++i)
    enginetest::Add(*c, i == 0 ? NODE_MOVE : NODE_LINE, {{int16_t(points[i].x), int16_t(points[i].y)}});
  return c;
}

std::vector<Case> GlyphCases() {
  std::vector<Case> cases;
  fontglyphs::FONTGLYPHS fonts;
  for (const char* path : {fontglyphs::kCubicFont, fontglyphs::kQuadraticFont}) {
    // A font that does not open is passed over, so the list can hold the cases of one font only,
    // or none.
    if (!fonts.Open(path)) continue;
    const bool quadratic = std::string(path).find(".ttf") != std::string::npos;
    // Shifts are multiplied by this, so that they are about as large against the letter in both
    // fonts: 61 units become 122.
    const int16_t unit = quadratic ? 2 : 1;  // DejaVu has 2048 units per em
    for (const char* ch = fontglyphs::kLetters; *ch; ++ch) {
      CONTOUR glyph(1);
      // Characters that the font cannot supply, or that have no outline, give no case.
      if (!fonts.Append(static_cast<uint8_t>(*ch), glyph) || glyph.NodeCount() == 0) continue;
      Case c;
      c.name = std::string(quadratic ? "DejaVu '" : "Nimbus '") + *ch + "' shifted";
      c.shapes.push_back(Shifted(glyph, 0, 0));
      c.shapes.push_back(Shifted(glyph, int16_t(61 * unit), int16_t(-37 * unit)));
      cases.push_back(std::move(c));
    }
    // Accents placed into their base letters.
    for (uint32_t base : {uint32_t('e'), uint32_t('o'), uint32_t('A')}) {
      // Both accents are appended to one outline and so form a single shape. If any of the three
      // glyphs is missing the whole case is dropped.
      CONTOUR letter(1), accent(1);
      if (!fonts.Append(base, letter) || !fonts.Append(0xB4, accent) || !fonts.Append(0xB8, accent)) continue;
      Case c;
      c.name = std::string(quadratic ? "DejaVu " : "Nimbus ") + char(base) + " with accents";
      c.shapes.push_back(Shifted(letter, 0, 0));
      c.shapes.push_back(Shifted(accent, int16_t(40 * unit), int16_t(-120 * unit)));
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

std::vector<Case> PolygonCases(int32_t count) {
  std::vector<Case> cases;
  // The seed is fixed, so a failing case comes back under the same number, and a longer run begins
  // with the cases of a shorter one.
  std::mt19937 rng(20240219);
  std::uniform_int_distribution<int32_t> coord(0, 4000), contours(1, 3), corners(3, 12);
  for (int32_t i = 0; i < count; ++i) {
    Case c;
    // The rules alternate, starting with nonzero for case 0.
    c.evenOdd = i % 2;
    c.polygons = true;
    c.name = "random polygon " + std::to_string(i) + (c.evenOdd ? " even-odd" : " nonzero");
    const int32_t n = contours(rng);
    for (int32_t k = 0; k < n; ++k) {
      std::vector<IPOINT> points;
      const int32_t m = corners(rng);
      // The braces make x be drawn before y; function arguments would leave that order to the
      // compiler.
      for (int32_t j = 0; j < m; ++j) points.push_back({coord(rng), coord(rng)});
      c.shapes.push_back(Polygon(points));
      c.corners.push_back(points);
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// Our oriented result of the case, as an outline.
bool Remove(const Case& c, CONTOUR& result) {
  // The result must be oriented, because it is painted under the nonzero rule and its area is a
  // signed sum: a hole has to run against the ring around it. Any code but 0 from the remover
  // makes this return false with the result untouched.
  OVERLAP remover;
  Combined(c)->Iterate(&remover, 0, 0, 0);
  if (remover.RemoveOverlap((c.evenOdd ? OVERLAP::kEvenOdd : 0) | OVERLAP::kOriented) != 0) return false;
  SIMPLE_ITERATOR sink(&result);
  remover.Kept().Emit(sink);
  return true;
}

// Reads cases from standard input. CASE gives name, rule and kind, S opens an input shape, R
// switches to our result, and E computes the answer; other lines are segments. Each case is
// answered by one line: the name, a bar, then our area, the reference area, the tolerance, our
// ring count, the reference count, the number of misdirected rings, and pyclipper's area and ring
// count. A count of -1 means there is nothing to compare. A ring inside an even number of others
// must have positive area, one inside an odd number must not.
const char* const kOracle = R"(
import sys
from shapely.geometry import LineString, Polygon, Point
from shapely.ops import polygonize, unary_union
from fontTools.pens.areaPen import AreaPen
import pyclipper

def flatten(contour):
    pts = []
    for seg in contour:
        k, v = seg[0], seg[1:]
        if k in 'ML':
            pts.append((v[0], v[1]))
        elif k == 'Q':
            s = pts[-1]
            for i in range(1, 17):
                t = i / 16.0; u = 1 - t
                pts.append((u*u*s[0] + 2*t*u*v[0] + t*t*v[2], u*u*s[1] + 2*t*u*v[1] + t*t*v[3]))
        elif k == 'B':
            s = pts[-1]
            for i in range(1, 33):
                t = i / 32.0; u = 1 - t
                pts.append((u*u*u*s[0] + 3*u*u*t*v[0] + 3*u*t*t*v[2] + t*t*t*v[4],
                            u*u*u*s[1] + 3*u*u*t*v[1] + 3*u*t*t*v[3] + t*t*t*v[5]))
    return pts

def exact_area(contour):
    pen = AreaPen()
    for seg in contour:
        k, v = seg[0], seg[1:]
        if k == 'M': pen.moveTo((v[0], v[1]))
        elif k == 'L': pen.lineTo((v[0], v[1]))
        elif k == 'Q': pen.qCurveTo((v[0], v[1]), (v[2], v[3]))
        elif k == 'B': pen.curveTo((v[0], v[1]), (v[2], v[3]), (v[4], v[5]))
    pen.closePath()
    return pen.value

def shoelace(pts):
    return 0.5 * sum(pts[i-1][0] * pts[i][1] - pts[i][0] * pts[i-1][1] for i in range(len(pts)))

def rings_of(g):
    polys = [g] if g.geom_type == 'Polygon' else list(g.geoms)
    return sum(1 + len(p.interiors) for p in polys if not p.is_empty)

def even_odd(contours):
    r = None
    for c in contours:
        pts = flatten(c)
        if len(pts) < 3: continue
        p = Polygon(pts).buffer(0)
        r = p if r is None else r.symmetric_difference(p)
    return r

def inner_point(poly, pts):
    best = max(range(len(pts)), key=lambda i: (pts[i][0]-pts[i-1][0])**2 + (pts[i][1]-pts[i-1][1])**2)
    a, b = pts[best-1], pts[best]
    dx, dy = b[0]-a[0], b[1]-a[1]
    n = (dx*dx + dy*dy) ** 0.5
    for s in (0.05, -0.05):
        p = Point((a[0]+b[0])/2 - dy/n*s, (a[1]+b[1])/2 + dx/n*s)
        if poly.contains(p): return p
    return None

def crowded(contours):
    # Whether a corner or crossing lies within 1.5 units of an edge that does not pass
    # through it: rounding crossings to different grids may then make rings touch in one
    # result and not in the other.
    segs = []
    for c in contours:
        pts = flatten(c)
        segs += [(pts[i-1], pts[i]) for i in range(len(pts))]
    points = [a for a, b in segs]
    for i in range(len(segs)):
        (ax, ay), (bx, by) = segs[i]
        for j in range(i + 1, len(segs)):
            (cx, cy), (dx, dy) = segs[j]
            den = (bx-ax)*(dy-cy) - (by-ay)*(dx-cx)
            if den == 0: continue
            t = ((cx-ax)*(dy-cy) - (cy-ay)*(dx-cx)) / den
            u = ((cx-ax)*(by-ay) - (cy-ay)*(bx-ax)) / den
            if 0 < t < 1 and 0 < u < 1: points.append((ax + t*(bx-ax), ay + t*(by-ay)))
    for (px, py) in points:
        for (ax, ay), (bx, by) in segs:
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((px-ax)*dx + (py-ay)*dy) / (dx*dx + dy*dy)))
            d = ((ax + t*dx - px)**2 + (ay + t*dy - py)**2) ** 0.5
            if 1e-6 < d < 1.5: return 1
    return 0

out = []
def finish(case):
    name, rule, kind, shapes, ours = case
    ours_flat = [flatten(c) for c in ours]
    our_area = sum(shoelace(p) for p in ours_flat)
    clip_area = clip_rings = -1
    if kind == 'p':
        pc = pyclipper.Pyclipper()
        pc.StrictlySimple = True
        contours = [c for s in shapes for c in s]
        for c in contours: pc.AddPath([(int(x), int(y)) for x, y in flatten(c)], pyclipper.PT_SUBJECT, True)
        ft = pyclipper.PFT_EVENODD if rule == 'eo' else pyclipper.PFT_NONZERO
        paths = pc.Execute(pyclipper.CT_UNION, ft, ft)
        clip_area = sum(pyclipper.Area(p) for p in paths)
        clip_rings = len(paths)
        # The exact region: the faces of the noded edges that the rule fills, united.
        segs = []
        for c in contours:
            pts = flatten(c)
            segs += [(pts[i-1], pts[i]) for i in range(len(pts)) if pts[i-1] != pts[i]]
        def filled(x, y):
            w = 0
            for (x0, y0), (x1, y1) in segs:
                side = (x1-x0)*(y-y0) - (x-x0)*(y1-y0)
                if y0 <= y < y1 and side > 0: w += 1
                elif y1 <= y < y0 and side < 0: w -= 1
            return (w & 1) if rule == 'eo' else w != 0
        faces = polygonize(unary_union([LineString(s) for s in segs]))
        region = unary_union([f for f in faces if filled(*f.representative_point().coords[0])])
        ref_area = region.area
        ref_rings = -1 if crowded(contours) else rings_of(region)
        # Crossings land on whole units: a thin piece's area moves with them.
        tolerance = max(0.005 * ref_area, 0.75 * region.length)
    else:
        region = unary_union([even_odd(s) for s in shapes])
        ref_area, ref_rings = region.area, rings_of(region)
        tolerance = 0.005 * ref_area
    polys = [Polygon(p) for p in ours_flat]
    bad = 0
    for i, c in enumerate(ours):
        p = inner_point(polys[i], ours_flat[i])
        if p is None: continue
        depth = sum(1 for j, q in enumerate(polys) if j != i and q.contains(p))
        if (exact_area(c) > 0) != (depth % 2 == 0): bad += 1
    out.append('%s|%r %r %r %d %d %d %r %d' % (name, our_area, ref_area, tolerance, len(ours), ref_rings, bad, clip_area, clip_rings))

case = None
for line in sys.stdin:
    f = line.split()
    if not f: continue
    if f[0] == 'CASE':
        case = [f[1].replace('_', ' '), f[2], f[3], [], []]
        target = None
    elif f[0] == 'S':
        case[3].append([]); target = case[3][-1]
    elif f[0] == 'R':
        target = case[4]
    elif f[0] == 'E':
        finish(case)
    elif f[0] == 'M':
        target.append([('M', float(f[1]), float(f[2]))])
    elif f[0] == 'Z':
        pass
    else:
        target[-1].append(tuple([f[0]] + [float(x) for x in f[1:]]))
print('\n'.join(out))
)";

// The script splits its input at white space, so a name has to travel as one word; the script
// turns the underscores back into spaces.
std::string Underscored(std::string s) {
  for (char& ch : s)
    if (ch == ' ') ch = '_';
  return s;
}

// Paints and compares each case at once, but only collects its text for the script, which then
// runs a single time for all cases.
void CheckCases(const std::vector<Case>& cases) {
  std::string input;
  int32_t checked = 0;
  for (const Case& c : cases) {
    CONTOUR result(1);
    // A failure here leaves the function, so later cases are not painted and the script does not
    // run.
    ASSERT_TRUE(Remove(c, result)) << c.name;

    // At about one pixel per unit: the input under its rule, our result painted by FreeType
    // under the nonzero rule.
    const auto combined = Combined(c);
    const CONTOUR& all = *combined;
    BOUNDS box;
    all.GetBounds(&box, 0);
    // The longer side of the box is brought to 1024 pixels, so a side of 4000 units gets 0.256
    // pixels per unit. The inner maximum is kept at 1 or more, against division by zero for a box
    // without extent.
    const double scale = 1024.0 / std::max(1, std::max(box.xMax - box.xMin, box.yMax - box.yMin));
    const int32_t w = int32_t((box.xMax - box.xMin) * scale) + 8, h = int32_t((box.yMax - box.yMin) * scale) + 8;
    // Offsets are in outline units and are applied before scaling: the left edge of the box lands
    // at 4.37 pixels and the bottom one at 4.61, on neither a pixel's border nor its centre. The 8
    // spare pixels in width and height leave a margin on the far sides as well.
    const double dx = 4.37 / scale - box.xMin, dy = 4.61 / scale - box.yMin;
    const auto in = c.polygons ? PaintByWinding(c.corners, c.evenOdd, scale, dx, dy, w, h)
                               : outlinetest::RenderWithFreeType(all, scale, dx, dy, w, h, c.evenOdd);
    const auto out = outlinetest::RenderWithFreeType(result, scale, dx, dy, w, h, false);
    EXPECT_EQ(outlinetest::InnerDifferences(in, out), 0) << c.name;

    input += "CASE " + Underscored(c.name) + (c.evenOdd ? " eo " : " nz ") + (c.polygons ? "p\n" : "g\n");
    for (const auto& s : c.shapes) {
      // The marker has to precede the segments, since the script adds contours to the shape opened
      // last.
      input += "S\n";
      SegmentText text(input);
      s->Iterate(&text, 0, 0, 0);
    }
    input += "R\n";
    SegmentText text(input);
    result.Iterate(&text, 0, 0, 0);
    input += "E\n";
    ++checked;
  }
  const auto reply = lumitest::RunPython(kOracle, {}, input);
  ASSERT_TRUE(reply) << "the oracle failed";
  std::istringstream lines(*reply);
  std::string line;
  int32_t answered = 0, counted = 0;
  while (std::getline(lines, line)) {
    // Names contain spaces, so the line is cut at the bar before the numbers are read.
    const size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    const std::string name = line.substr(0, bar);
    std::istringstream f(line.substr(bar + 1));
    double ours, ref, tolerance, clipArea;
    int32_t ourRings, refRings, bad, clipRings;
    f >> ours >> ref >> tolerance >> ourRings >> refRings >> bad >> clipArea >> clipRings;
    // Both areas are taken from chords, and a curve cut at a crossing is divided at other points
    // than the whole one, so they agree only roughly. For polygons the margin is the larger of
    // 0.5% of the area and 0.75 times the outline's length: 1650 for a box of 100 by 1000. The
    // added 1 leaves room when the region is empty and the tolerance 0.
    EXPECT_NEAR(ours, ref, tolerance + 1) << name;
    if (clipRings >= 0) {
      EXPECT_NEAR(ours, clipArea, tolerance + 1) << name << ": pyclipper's union";
    }
    // The script gives -1 for polygons with a corner or crossing very close to a foreign edge,
    // where rounding may join or part rings.
    if (refRings >= 0) {
      EXPECT_EQ(ourRings, refRings) << name;
      ++counted;
    }
    EXPECT_EQ(bad, 0) << name << ": rings whose direction does not match their nesting";
    ++answered;
  }
  // Without this a case that the script left unanswered would pass unnoticed.
  EXPECT_EQ(answered, checked);
  // Most cases keep their crossings apart.
  EXPECT_GT(counted, checked / 2);
}

TEST(OverlapOracle, LettersUnitedWithShiftedCopiesAndAccents) {
  // Without the fonts there would be no cases, and an empty list fails the checks at the end of
  // CheckCases.
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts-urw-base35 and fonts-dejavu-core not installed";
  LUMI_REQUIRE_PYTHON("shapely", "fontTools", "pyclipper");
  CheckCases(GlyphCases());
}

TEST(OverlapOracle, RandomPolygons) {
  LUMI_REQUIRE_PYTHON("shapely", "fontTools", "pyclipper");
  // LUMI_OVERLAP_CASES asks for a longer run.
  const char* count = std::getenv("LUMI_OVERLAP_CASES");
  // Text that is not a number reads as 0 and is raised to 1, as are negative counts. The usual 60
  // cases give 30 for each rule.
  CheckCases(PolygonCases(count ? std::max(1, std::atoi(count)) : 60));
}

}  // namespace
