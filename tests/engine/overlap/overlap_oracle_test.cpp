// Outside oracles for the overlap remover, on letters of a cubic and a quadratic Debian font
// (each united with a shifted copy, and with an accent placed on it) and on random polygons:
// FreeType paints the input under its fill rule and our result under the nonzero rule, at
// four pixels per unit; shapely measures the exact union's area, counts its rings and says
// where each ring lies;
// fontTools' AreaPen measures the direction of our exact rings; pyclipper unites the
// polygons.

#include "engine/outline/contour.h"
#include "engine/overlap/overlap.h"
#include "engine/outline/simple_iterator.h"
#include "font_glyphs.h"
#include "../outline/outline_fixtures.h"
#include "outline_raster.h"
#include "overlap_fixtures.h"
#include "../outline/segment_recorder.h"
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

// One test input with the rule that says which areas count as filled. Holding its outlines through
// unique_ptr makes a Case movable but not copyable, so the lists of cases take it with std::move.
// The rule goes to the remover, to the FreeType picture of the input and, as text, to the Python
// script.
struct Case {
  std::string name;
  bool evenOdd = false;
  bool polygons = false;            // straight input: pyclipper can unite it
  std::vector<std::unique_ptr<CONTOUR>> shapes;  // united; each filled under the rule
};

// Pictures at four pixels per unit. Our crossings lie up to 3/4 unit (3 pixels) off in x
// and y, rounded to half units and then written in whole ones, and a crossing found on
// pieces that earlier crossings moved lies further off still; so a pixel counts only where
// both pictures are uniform 3 pixels around it, a difference of more than 1.5 units. (At 2
// pixels, 8 of 400 random polygons differ; at 3, none of 1,000.)
constexpr int32_t kPixelsPerUnit = 4;
constexpr int32_t kReach = 3;

// Joins the shapes' contours into one outline, the form in which the remover and the painter take
// them. It runs twice per case and the shapes are sent to the script afterwards, so it must leave
// them as they were.
std::unique_ptr<CONTOUR> Combined(const Case& c) {
  auto all = std::make_unique<CONTOUR>(1);
  for (const auto& s : c.shapes) all->AppendNodes(s.get(), 0, s->NodeCount());
  return all;
}

// Works on a copy, so one glyph can supply both the unmoved and the moved shape of a case; a shift
// of (0, 0) serves as a plain copy.
std::unique_ptr<CONTOUR> Shifted(const CONTOUR& c, int16_t dx, int16_t dy) {
  auto out = std::make_unique<CONTOUR>(1);
  out->Assign(c);
  out->OffsetNodes(0, {dx, dy}, 0, -1);
  return out;
}

// The first point becomes the move and the rest lines; the edge back to the start stays implicit.
// Coordinates are narrowed to 16 bits, so they must lie within -32768 to 32767, as the 0 to 1000
// of PolygonCases do.
std::unique_ptr<CONTOUR> Polygon(const std::vector<IPOINT>& points) {
  auto c = std::make_unique<CONTOUR>(1);
  for (size_t i = 0; i < points.size(); ++i)
    enginetest::Add(*c, i == 0 ? NODE_MOVE : NODE_LINE, {{int16_t(points[i].x), int16_t(points[i].y)}});
  return c;
}

// Builds, for each font that opens, one case per letter united with its own shifted copy and up to
// three letters with accents laid into them. A font or glyph that fails to load is passed over
// without a test failure, so the list can be shorter than the loops suggest.
std::vector<Case> GlyphCases() {
  std::vector<Case> cases;
  fontglyphs::FONTGLYPHS fonts;
  for (const char* path : {fontglyphs::kCubicFont, fontglyphs::kQuadraticFont}) {
    if (!fonts.Open(path)) continue;
    const bool quadratic = std::string(path).find(".ttf") != std::string::npos;
    const int16_t unit = quadratic ? 2 : 1;  // DejaVu has 2048 units per em
    for (const char* ch = fontglyphs::kLetters; *ch; ++ch) {
      CONTOUR glyph(1);
      if (!fonts.Append(static_cast<uint8_t>(*ch), glyph) || glyph.NodeCount() == 0) continue;
      Case c;
      c.name = std::string(quadratic ? "DejaVu '" : "Nimbus '") + *ch + "' shifted";
      c.shapes.push_back(Shifted(glyph, 0, 0));
      // The shift is nonzero on both axes, so the copy's horizontal and vertical edges move off
      // the ones they came from. DejaVu doubles it, to (122, -74).
      c.shapes.push_back(Shifted(glyph, int16_t(61 * unit), int16_t(-37 * unit)));
      cases.push_back(std::move(c));
    }
    // Accents placed into their base letters.
    for (uint32_t base : {uint32_t('e'), uint32_t('o'), uint32_t('A')}) {
      // Both marks are appended to the one accent outline, so they move together and count as a
      // single shape beside the letter.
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

// Draws the cases in order from one generator with a fixed seed, so case 17 of a short run is also
// case 17 of a longer one and a failure can be found again by its number. The distributions are
// left to the standard library, so another library may draw other polygons.
std::vector<Case> PolygonCases(int32_t count) {
  std::vector<Case> cases;
  std::mt19937 rng(20240219);
  // Up to 1000 units across, 4000 pixels in the pictures; the crossings lie nearer each
  // other than on a larger grid, which the rounding makes harder.
  std::uniform_int_distribution<int32_t> coord(0, 1000), contours(1, 3), corners(3, 12);
  for (int32_t i = 0; i < count; ++i) {
    Case c;
    c.evenOdd = i % 2;
    c.polygons = true;
    c.name = "random polygon " + std::to_string(i) + (c.evenOdd ? " even-odd" : " nonzero");
    const int32_t n = contours(rng);
    for (int32_t k = 0; k < n; ++k) {
      std::vector<IPOINT> points;
      const int32_t m = corners(rng);
      // Corners are independent, so a polygon may cross itself. Braces evaluate from left to
      // right, which fixes x as the first draw and y as the second; function arguments in
      // parentheses would leave that order open.
      for (int32_t j = 0; j < m; ++j) points.push_back({coord(rng), coord(rng)});
      c.shapes.push_back(Polygon(points));
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// Our oriented result of the case, as an outline.
bool Remove(const Case& c, CONTOUR& result) {
  // The walk loads the contours, RemoveOverlap computes, and Kept is read after that. When
  // RemoveOverlap returns nonzero, nothing is written to result.
  OVERLAP remover;
  Combined(c)->Iterate(&remover, 0, 0, 0);
  // kOriented is asked for because the result is later painted under the nonzero rule and its ring
  // directions are checked against their nesting.
  if (remover.RemoveOverlap((c.evenOdd ? OVERLAP::kEvenOdd : 0) | OVERLAP::kOriented) != 0) return false;
  SIMPLE_ITERATOR sink(&result);
  remover.Kept().Emit(sink);
  return true;
}

// Reads the text CheckCases builds: CASE with name, rule and kind, S before each input shape, R
// before our result, and E to evaluate. The reply has one line per case in the same order: the
// name, a bar, then our area, exact area, tolerance, our ring count, exact ring count, fragile
// rings, misdirected rings, pyclipper's area and its tolerance. For glyph cases each shape is
// filled even-odd before the shapes are united, and pyclipper's area stays -1. A ring inside an
// even number of others must have positive area, one inside an odd number must not.
const char* const kOracle = R"(
import sys
from shapely.geometry import LineString, Polygon, Point, MultiPoint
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

def ring_polygons(g):
    polys = [g] if g.geom_type == 'Polygon' else list(g.geoms)
    return [Polygon(r) for p in polys if not p.is_empty for r in [p.exterior] + list(p.interiors)]

# Our rings are the exact ones with the crossings moved: rounded to half units and written
# in whole units, truncated, each crossing lies up to STEP off in x and in y (a crossing
# found on pieces that earlier ones moved can lie a little further); input corners stay.
STEP = 0.75
MOVE = STEP * 2 ** 0.5

def moved_bound(region, corners, step):
    # Crossings moved up to `step` in x and y: moving a corner by d changes the area by
    # d x (next - prev) / 2, and moving two neighbours adds d x d' / 2.
    b = 0.0
    for p in ring_polygons(region):
        ring = list(p.exterior.coords)[:-1]
        n = len(ring)
        moved = [q not in corners for q in ring]
        for i in range(n):
            if not moved[i]: continue
            (px, py), (nx, ny) = ring[i-1], ring[(i+1) % n]
            b += step / 2 * (abs(nx - px) + abs(ny - py))
            if moved[(i+1) % n]: b += step * step
    return b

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

def fragile(rings):
    # A ring with a corner of any ring within twice MOVE of one of its edges that does not
    # end there: the rounding may join it to its neighbour there, split it at a neck or
    # flatten it. Corners that rings share stay shared.
    corners = [q for r in rings for q in r]
    flags = []
    for r in rings:
        near = False
        for i in range(len(r)):
            a, b = r[i-1], r[i]
            rest = [q for q in corners if q != a and q != b]
            if rest and LineString([a, b]).distance(MultiPoint(rest)) < 2 * MOVE:
                near = True
                break
        flags.append(near)
    return flags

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
        ref_rings = rings_of(region)
        fragile_rings = fragile([list(q.exterior.coords)[:-1] for q in ring_polygons(region)]).count(True)
        # 0.5%, or for a small region what moving its crossings can change; pyclipper
        # rounds its crossings to whole units, half a unit off at most.
        corners = set(p for c in contours for p in flatten(c))
        ours_moved = moved_bound(region, corners, STEP)
        tolerance = max(0.005 * ref_area, ours_moved)
        clip_tolerance = max(0.005 * ref_area, ours_moved + moved_bound(region, corners, 0.5))
    else:
        region = unary_union([even_odd(s) for s in shapes])
        ref_area, ref_rings = region.area, rings_of(region)
        tolerance = clip_tolerance = 0.005 * ref_area
        fragile_rings = 0
    polys = [Polygon(p) for p in ours_flat]
    bad = 0
    for i, c in enumerate(ours):
        p = inner_point(polys[i], ours_flat[i])
        if p is None: continue
        depth = sum(1 for j, q in enumerate(polys) if j != i and q.contains(p))
        if (exact_area(c) > 0) != (depth % 2 == 0): bad += 1
    out.append('%s|%r %r %r %d %d %d %d %r %r' % (name, our_area, ref_area, tolerance, len(ours), ref_rings, fragile_rings, bad, clip_area, clip_tolerance))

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

// The script splits its lines at blanks, so a name has to be a single word; it turns the
// underscores back into spaces. The name "random polygon 1 even-odd" travels as
// random_polygon_1_even-odd.
std::string Underscored(std::string s) {
  for (char& ch : s)
    if (ch == ' ') ch = '_';
  return s;
}

// Compares the pictures case by case, but gathers the texts of all cases and starts Python once,
// after the loop. A failing ASSERT returns from here and so ends the checks still to come, while a
// failing EXPECT lets them go on.
void CheckCases(const std::vector<Case>& cases) {
  std::string input;
  int32_t checked = 0;
  for (const Case& c : cases) {
    CONTOUR result(1);
    ASSERT_TRUE(Remove(c, result)) << c.name;

    // At four pixels per unit, FreeType paints the input under its rule and our result
    // under the nonzero rule.
    const auto combined = Combined(c);
    BOUNDS box;
    combined->GetBounds(&box, 0);
    const int32_t w = (box.xMax - box.xMin) * kPixelsPerUnit + 8, h = (box.yMax - box.yMin) * kPixelsPerUnit + 8;
    // Offsets in units that bring xMin to pixel 4.37 and yMin to 4.61. Whole-unit coordinates then
    // fall at .37 and .61 within a pixel and not on a pixel border, and the margin around the box,
    // at least 3.39 of the 8 added pixels on each side, exceeds kReach.
    const double dx = 4.37 / kPixelsPerUnit - box.xMin, dy = 4.61 / kPixelsPerUnit - box.yMin;
    outlinetest::FTOUTLINEBUILDER in(kPixelsPerUnit, dx, dy), out(kPixelsPerUnit, dx, dy);
    combined->Iterate(&in, 0, 0, 0);
    result.Iterate(&out, 0, 0, 0);
    ASSERT_TRUE(in.Fits() && out.Fits()) << c.name;
    EXPECT_EQ(outlinetest::InnerDifferences(in, c.evenOdd, out, false, w, h, kReach), 0) << c.name;

    // For the second random case this yields CASE random_polygon_1_even-odd eo p; the script tells
    // polygon from glyph cases by the last word.
    input += "CASE " + Underscored(c.name) + (c.evenOdd ? " eo " : " nz ") + (c.polygons ? "p\n" : "g\n");
    for (const auto& s : c.shapes) {
      input += "S\n";
      // SegmentText appends straight to input, so the segments land after the S line just written.
      // The shapes go separately because the script fills each shape of a glyph case before
      // uniting them.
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
  int32_t answered = 0;
  while (std::getline(lines, line)) {
    const size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    const std::string name = line.substr(0, bar);
    std::istringstream f(line.substr(bar + 1));
    double ours, ref, tolerance, clipArea, clipTolerance;
    int32_t ourRings, refRings, fragileRings, bad;
    // The order follows the script's format string, and a change to one needs the same change in
    // the other. Reading starts after the bar because the name contains spaces.
    f >> ours >> ref >> tolerance >> ourRings >> refRings >> fragileRings >> bad >> clipArea >> clipTolerance;
    // Areas come from two float sums.
    const double slack = 1e-9 * std::fabs(ref) + 1e-6;
    // The tolerance is at least 0.5% of the exact area, 2000 for an area of 400000; the slack adds
    // about 0.0004 there.
    EXPECT_LE(std::fabs(ours - ref), tolerance + slack) << name;
    if (clipArea >= 0) {
      EXPECT_LE(std::fabs(ours - clipArea), clipTolerance + slack) << name << ": pyclipper's union";
    }
    // Every ring counts but those that rounding may join, split or flatten.
    EXPECT_LE(std::abs(ourRings - refRings), fragileRings) << name << ": " << ourRings << " rings, " << refRings
                                                           << " exact, " << fragileRings << " of them fragile";
    EXPECT_EQ(bad, 0) << name << ": rings whose direction does not match their nesting";
    ++answered;
  }
  // Catches a script that answers for fewer cases than were sent, which the loop above would pass
  // over.
  EXPECT_EQ(answered, checked);
}

TEST(OverlapOracle, LettersUnitedWithShiftedCopiesAndAccents) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts-urw-base35 and fonts-dejavu-core not installed";
  LUMI_REQUIRE_PYTHON("shapely", "fontTools", "pyclipper");
  CheckCases(GlyphCases());
}

TEST(OverlapOracle, RandomPolygons) {
  LUMI_REQUIRE_PYTHON("shapely", "fontTools", "pyclipper");
  // LUMI_OVERLAP_CASES asks for a longer run.
  const char* count = std::getenv("LUMI_OVERLAP_CASES");
  // Runs 60 cases unless the variable is set. atoi gives 0 for text that is no number, and max
  // raises 0 and negative values to 1, so at least one case runs.
  CheckCases(PolygonCases(count ? std::max(1, std::atoi(count)) : 60));
}

}  // namespace
