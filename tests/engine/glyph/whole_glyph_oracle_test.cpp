// Outside oracles for whole-glyph operations on letters of a cubic and a quadratic Debian
// font: FreeType's exact box and fontTools' BoundsPen check the glyph box; fontTools'
// AreaPen checks contour directions after turning, overlap removal and automatic hinting;
// shapely measures the area a knife cut must keep; FreeType paints a decomposed composite
// and its components.

#include "engine/glyph/glyph.h"
#include "engine/outline/segments.h"
#include "font_glyphs.h"
#include "glyph_fixtures.h"
#include "../outline/outline_fixtures.h"
#include "outline_raster.h"
#include "../outline/segment_recorder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// The position in this array is the font number in case names, and the box test relies on 0 being
// the cubic font.
const char* const kFonts[] = {fontglyphs::kCubicFont, fontglyphs::kQuadraticFont};
const char* const kLetters = "aegosBGKRS&@8%?HOQ";

// One-master glyphs of the letters of a font.
std::vector<std::unique_ptr<GLYPH>> Letters(const char* font) {
  // A letter that cannot be read or has no nodes is left out, so an index into the result need not
  // match the position in kLetters. A font that does not open gives an empty vector.
  std::vector<std::unique_ptr<GLYPH>> out;
  fontglyphs::FONTGLYPHS glyphs;
  if (!glyphs.Open(font)) return out;
  for (const char* c = kLetters; *c; ++c) {
    auto g = std::make_unique<GLYPH>(1);
    if (glyphs.Append(static_cast<unsigned char>(*c), *g) && g->NodeCount() > 0) out.push_back(std::move(g));
  }
  return out;
}

// FreeType's exact box of the outline (its control box before the curve extremes).
FT_BBox FreeTypeBox(const CONTOUR& c) {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  for (int32_t i = 0; i < c.NodeCount(); ++i) {
    const uint8_t* n = c.GetNode(i);
    // A move starts a new contour, so the last point added so far ends the previous one. The first
    // move has no contour before it to end.
    if (NODE::Kind(n) == NODE_MOVE && !points.empty()) ends.push_back(static_cast<short>(points.size() - 1));
    auto add = [&](int32_t j, char tag) {
      // At 64 times the size FreeType's integer extremes are exact to a unit.
      const PACKEDPOINT p = NODE::Point(n, 1, j, 0);
      points.push_back({FT_Pos{p.x} * 64, FT_Pos{p.y} * 64});
      tags.push_back(tag);
    };
    // A curve node keeps its end point at index 0 and its controls at 1 and 2, but FreeType wants
    // points in path order, so the controls go first.
    if (NODE::Kind(n) == NODE_CURVE) {
      add(1, FT_CURVE_TAG_CUBIC);
      add(2, FT_CURVE_TAG_CUBIC);
      add(0, FT_CURVE_TAG_ON);
    } else {
      // Off-curve nodes may follow one another: FreeType puts the implied on-curve point midway
      // between two conic controls, as TrueType outlines expect.
      add(0, NODE::IsOffCurve(n) ? FT_CURVE_TAG_CONIC : FT_CURVE_TAG_ON);
    }
  }
  // No move follows the last contour, so it is ended here. The outline must have at least one
  // node, or this would store -1.
  ends.push_back(static_cast<short>(points.size() - 1));
  // The outline only points into the three vectors, which therefore have to stay unchanged until
  // the box is computed.
  FT_Outline outline{};
  outline.n_contours = static_cast<short>(ends.size());
  outline.n_points = static_cast<short>(points.size());
  outline.points = points.data();
  outline.tags = tags.data();
  outline.contours = ends.data();
  FT_BBox box{};
  FT_Outline_Get_BBox(&outline, &box);
  box.xMin = box.xMin >> 6;  // floor
  box.yMin = box.yMin >> 6;
  // Adding 63 before the shift rounds up: 6401, just over 100 units, becomes 6464 >> 6 = 101,
  // while an exact 6400 stays 100.
  box.xMax = (box.xMax + 63) >> 6;  // ceiling
  box.yMax = (box.yMax + 63) >> 6;
  return box;
}

// The oracle: for each case, the box of its outline (BoundsPen), the signed area of each
// contour (AreaPen, counter-clockwise positive) and the area its shapes fill, each shape under
// the even-odd rule and the shapes united (shapely on finely flattened curves).
const char* const kOracle = R"(
import sys
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.transformPen import TransformPen
from shapely.geometry import Polygon
from shapely.ops import unary_union

def flatten(contour):
    pts = []
    cur = None
    for op, v in contour:
        if op == 'M': cur = v; pts.append(v)
        elif op == 'L': cur = v; pts.append(v)
        elif op == 'Q':
            c, e = v[0:2], v[2:4]
            for k in range(1, 33):
                t = k / 32.0
                pts.append(((1-t)**2*cur[0]+2*(1-t)*t*c[0]+t*t*e[0], (1-t)**2*cur[1]+2*(1-t)*t*c[1]+t*t*e[1]))
            cur = e
        elif op == 'B':
            a, b, e = v[0:2], v[2:4], v[4:6]
            for k in range(1, 33):
                t = k / 32.0; u = 1 - t
                pts.append((u**3*cur[0]+3*u*u*t*a[0]+3*u*t*t*b[0]+t**3*e[0], u**3*cur[1]+3*u*u*t*a[1]+3*u*t*t*b[1]+t**3*e[1]))
            cur = e
    return pts

def replay(contours, pen):
    for c in contours:
        for op, v in c:
            if op == 'M': pen.moveTo(v)
            elif op == 'L': pen.lineTo(v)
            elif op == 'Q': pen.qCurveTo(v[0:2], v[2:4])
            elif op == 'B': pen.curveTo(v[0:2], v[2:4], v[4:6])
        pen.closePath()

def evenodd(contours):
    shape = None
    for c in contours:
        pts = flatten(c)
        if len(pts) < 3: continue
        p = Polygon(pts).buffer(0)
        shape = p if shape is None else shape.symmetric_difference(p)
    return shape

name = None
shapes = [[]]
slant = 0.0
for line in sys.stdin:
    f = line.split()
    if not f: continue
    if f[0] == 'CASE':
        name, slant, shapes = f[1], float(f[2]), [[]]
    elif f[0] == 'S':
        shapes.append([])
    elif f[0] in 'MLQB':
        v = tuple(float(x) for x in f[1:])
        if f[0] == 'M': shapes[-1].append([])
        shapes[-1][-1].append((f[0], v))
    elif f[0] == 'END':
        contours = [c for s in shapes for c in s]
        b = BoundsPen(None)
        replay(contours, TransformPen(b, (1, 0, slant, 1, 0, 0)))
        areas = []
        for c in contours:
            a = AreaPen(None); replay([c], a); areas.append(a.value)
        filled = unary_union([g for g in (evenodd(s) for s in shapes if s) if g is not None])
        box = b.bounds or (0, 0, 0, 0)
        print(name + '|' + ' '.join('%.4f' % x for x in box) + '|' + ' '.join('%.3f' % a for a in areas) + '|%.3f' % filled.area)
)";

// One reply line of the oracle, with its fields separated by bars: the name, the box as xMin,
// yMin, xMax, yMax, the signed area of each contour in outline order, and the filled area.
struct Answer {
  double box[4];
  std::vector<double> areas;
  double filled;
};

// Asks the oracle about every case at once: name -> (slant, shapes).
class Oracle {
public:
  // Writes the case as text: a CASE line, the segments of each shape, then END. The name must have
  // no spaces or bars, since the script splits its input at spaces and the reply is split at bars,
  // and it must be unique, since a later answer replaces an earlier one of the same name. The
  // slant is applied by the script and only affects the box.
  void Add(const std::string& name, const std::vector<const CONTOUR*>& shapes, double slant = 0) {
    input_ += "CASE " + name + " " + std::to_string(slant) + "\n";
    for (size_t i = 0; i < shapes.size(); ++i) {
      // The script opens the first shape by itself, so S is written only between shapes. The split
      // matters for the filled area: contours within a shape cancel by the even-odd rule, while
      // separate shapes are united.
      if (i > 0) input_ += "S\n";
      SegmentText text(input_);
      shapes[i]->Iterate(&text, 0, 0, 0);
    }
    input_ += "END\n";
  }
  // Runs Python once for everything added, as starting it for each letter would be slow. If the
  // run fails, the test is marked as failed and the map comes back empty.
  std::map<std::string, Answer> Ask() const {
    std::map<std::string, Answer> out;
    const auto reply = lumitest::RunPython(kOracle, {}, input_);
    EXPECT_TRUE(reply) << "the oracle failed";
    if (!reply) return out;
    std::istringstream lines(*reply);
    std::string line;
    while (std::getline(lines, line)) {
      std::vector<std::string> parts;
      std::istringstream fields(line);
      std::string part;
      while (std::getline(fields, part, '|')) parts.push_back(part);
      // A line of another form is skipped. The case it stood for is then absent from the map,
      // which the callers notice when they look up its name.
      if (parts.size() != 4) continue;
      Answer a;
      std::istringstream box(parts[1]), areas(parts[2]), filled(parts[3]);
      for (double& v : a.box) box >> v;
      // Reads until the field runs out, so the vector gets as many entries as the outline has
      // contours.
      for (double v; areas >> v;) a.areas.push_back(v);
      filled >> a.filled;
      out[parts[0]] = a;
    }
    return out;
  }

private:
  std::string input_;
};

// Builds the key shared by question and answer; font 0, letter 3 and "plain" give 0_3_plain.
std::string Name(int32_t font, int32_t letter, const char* what) {
  return std::to_string(font) + "_" + std::to_string(letter) + "_" + what;
}

// With signed areas this is the net area: holes run against their outer contour and subtract from
// it.
double Sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

}  // namespace

TEST(WholeGlyphOracle, BoxesAgreeWithFreeTypeAndBoundsPen) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "Debian's fonts are not installed";
  LUMI_REQUIRE_PYTHON("fontTools", "shapely");
  Oracle oracle;
  struct Ours {
    std::string name;
    BOUNDS box;
  };
  std::vector<Ours> ours;
  std::vector<std::unique_ptr<GLYPH>> keep;
  for (int32_t f = 0; f < 2; ++f) {
    auto letters = Letters(kFonts[f]);
    // Without this, a font that yields no letters would pass with nothing compared.
    ASSERT_GT(letters.size(), 10u);
    for (size_t k = 0; k < letters.size(); ++k) {
      GLYPH& g = *letters[k];
      BOUNDS box;
      // The band is far wider than the letters, so it cuts nothing off and the whole outline
      // counts.
      g.GetBoundsInBand(0, &box, nullptr, 0, -1000000, 1000000, 0);
      const FT_BBox ft = FreeTypeBox(g);
      // Both boxes are in whole units rounded outward, so an extreme very close to a whole unit
      // may come out one apart.
      EXPECT_NEAR(box.xMin, ft.xMin, 1) << Name(f, int32_t(k), "ft");
      EXPECT_NEAR(box.yMin, ft.yMin, 1) << Name(f, int32_t(k), "ft");
      EXPECT_NEAR(box.xMax, ft.xMax, 1) << Name(f, int32_t(k), "ft");
      EXPECT_NEAR(box.yMax, ft.yMax, 1) << Name(f, int32_t(k), "ft");
      oracle.Add(Name(f, int32_t(k), "plain"), {&g});
      ours.push_back({Name(f, int32_t(k), "plain"), box});
      if (f == 0) {
        // Turned, the cubic letters have their extremes inside curves; slanted boxes move
        // every point, controls included.
        auto turned = std::make_unique<GLYPH>(&g);
        // The rotation is given as the sine and cosine of its angle, here 0.3 radians.
        turned->Rotate(0, {std::sin(0.3), std::cos(0.3)}, {0, 0}, 0);
        turned->GetBoundsInBand(0, &box, nullptr, 0, -1000000, 1000000, 0);
        const FT_BBox t = FreeTypeBox(*turned);
        EXPECT_NEAR(box.xMin, t.xMin, 1) << Name(f, int32_t(k), "turned");
        EXPECT_NEAR(box.yMax, t.yMax, 1) << Name(f, int32_t(k), "turned");
        oracle.Add(Name(f, int32_t(k), "turned"), {turned.get()});
        ours.push_back({Name(f, int32_t(k), "turned"), box});
        turned->GetBoundsInBand(0, &box, nullptr, 0.25, -1000000, 1000000, 0);
        // The oracle gets the upright outline and slants it itself by x + 0.25 * y, so a point at
        // height 100 moves right by 25. GetBoundsInBand above was given the same slant, and
        // neither changes the outline.
        oracle.Add(Name(f, int32_t(k), "slanted"), {turned.get()}, 0.25);
        ours.push_back({Name(f, int32_t(k), "slanted"), box});
        keep.push_back(std::move(turned));
      }
    }
    for (auto& g : letters) keep.push_back(std::move(g));
  }
  const auto answers = oracle.Ask();
  for (const Ours& o : ours) {
    const auto it = answers.find(o.name);
    ASSERT_NE(it, answers.end()) << o.name;
    const double* ref = it->second.box;
    // Ours rounds outward: the floor of a minimum, the ceiling of a maximum, slants rounded
    // per point.
    const double slack = o.name.find("slanted") != std::string::npos ? 1.5 : 1.0;
    EXPECT_NEAR(o.box.xMin, ref[0], slack) << o.name;
    EXPECT_NEAR(o.box.yMin, ref[1], slack) << o.name;
    EXPECT_NEAR(o.box.xMax, ref[2], slack) << o.name;
    EXPECT_NEAR(o.box.yMax, ref[3], slack) << o.name;
  }
}

TEST(WholeGlyphOracle, DirectionsByAreaPen) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "Debian's fonts are not installed";
  LUMI_REQUIRE_PYTHON("fontTools", "shapely");
  DefaultPrefs prefs;
  Oracle oracle;
  std::vector<std::unique_ptr<CONTOUR>> keep;
  // Copies the outline as it is now and returns a pointer that stays good while keep grows, since
  // only the owning pointers move and not the contours.
  auto hold = [&](const CONTOUR& c) {
    keep.push_back(std::make_unique<CONTOUR>(&c));
    return keep.back().get();
  };
  std::vector<std::string> cases;
  for (int32_t f = 0; f < 2; ++f) {
    auto letters = Letters(kFonts[f]);
    for (size_t k = 0; k < letters.size(); ++k) {
      GLYPH& g = *letters[k];
      const std::string base = std::to_string(f) + "_" + std::to_string(k);
      oracle.Add(base + "_before", {hold(g)});
      // Every contour turned, one at a time.
      GLYPH turned(&g);
      // The end is looked up after the reversal, so this relies on a turned contour still starting
      // at s and keeping its extent. Otherwise the step would miss the next contour or turn one
      // twice.
      for (int32_t s = 0; s < turned.NodeCount(); s = turned.FindContourEnd(s) + 1) turned.ReverseContour(s, nullptr);
      oracle.Add(base + "_turned", {hold(turned)});
      // Hinted as it stands, and hinted after turning: the outline comes back either way.
      GLYPH hinted(&g), hintedTurned(&turned);
      hinted.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
      hintedTurned.AutoHint(0, nullptr, 0, nullptr, 1000, nullptr);
      // Makes sure that hinting did something; if it had left the glyph untouched, the equal areas
      // checked below would prove nothing.
      EXPECT_TRUE(hinted.hints) << base;
      oracle.Add(base + "_hinted", {hold(hinted)});
      oracle.Add(base + "_hintedTurned", {hold(hintedTurned)});
      // United with a shifted copy of itself.
      BOUNDS box;
      g.GetBounds(&box, 0);
      GLYPH shifted(&g);
      // A third of the width and a fifth of the height keep the copies partly overlapping: a
      // letter of 600 by 700 units moves by 200 and 140.
      shifted.OffsetNodes(0, {int16_t((box.xMax - box.xMin) / 3), int16_t((box.yMax - box.yMin) / 5)}, 0, -1);
      GLYPH both(&g);
      both.AppendNodes(&shifted, 0, shifted.NodeCount());
      ASSERT_EQ(both.RemoveOverlap(0, 0x1000), 0) << base;
      oracle.Add(base + "_union", {hold(both)});
      // Passed as two shapes so that the oracle unites them. As a single shape, their overlap
      // would cancel under the even-odd rule and the filled area would come out too small.
      oracle.Add(base + "_inputs", {hold(g), hold(shifted)});
      cases.push_back(base);
    }
  }
  const auto a = oracle.Ask();
  for (const std::string& base : cases) {
    const auto& before = a.at(base + "_before").areas;
    const auto& turned = a.at(base + "_turned").areas;
    // The loop below indexes both vectors together, so the counts have to agree first.
    ASSERT_EQ(turned.size(), before.size()) << base;
    // Turning a contour flips the sign of its area and keeps its size. The 0.01 covers the three
    // decimals that the oracle prints, which matter for small contours.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(turned[i], -before[i], 1e-6 * std::fabs(before[i]) + 0.01) << base;
    // Compared exactly, which also demands the same number of contours in the same order.
    EXPECT_EQ(a.at(base + "_hinted").areas, before) << base;
    EXPECT_EQ(a.at(base + "_hintedTurned").areas, turned) << base;
    // The union's rings run the letter's way round and its holes the other way: their signed
    // areas add up to the area the two letters cover, with the letter's sign.
    const double filled = a.at(base + "_inputs").filled;
    // Outer contours usually run counter-clockwise in cubic fonts and clockwise in TrueType ones,
    // so the sign comes from the letter itself. An outer ring of -50000 with a hole of 8000 sums
    // to -42000, and the sign -1 turns that into the positive area to compare.
    const double sign = Sum(before) < 0 ? -1 : 1;
    EXPECT_NEAR(sign * Sum(a.at(base + "_union").areas), filled, 0.01 * filled) << base;
  }
}

TEST(WholeGlyphOracle, KnifeKeepsTheArea) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "Debian's fonts are not installed";
  LUMI_REQUIRE_PYTHON("fontTools", "shapely");
  // A fixed seed repeats the same lines on each run with the same standard library, so a failing
  // case can be found again by its name.
  std::mt19937 rng(21);
  Oracle oracle;
  std::vector<std::unique_ptr<CONTOUR>> keep;
  std::vector<std::string> cases;
  int32_t joined = 0, split = 0;
  for (int32_t f = 0; f < 2; ++f) {
    auto letters = Letters(kFonts[f]);
    for (size_t k = 0; k < letters.size(); ++k) {
      GLYPH& g = *letters[k];
      BOUNDS box;
      g.GetBounds(&box, 0);
      // The 50 units of margin let lines begin and end outside the letter, so that some pass right
      // through it.
      std::uniform_int_distribution<int32_t> x(box.xMin - 50, box.xMax + 50), y(box.yMin - 50, box.yMax + 50);
      // Lines that cross the letter exactly twice: a split of one contour or a slit
      // joining two.
      int32_t found = 0;
      // Takes up to three usable cuts per letter and gives up after 400 lines, since most random
      // lines may not fit.
      for (int32_t attempt = 0; attempt < 400 && found < 3; ++attempt) {
        // Values in braces are evaluated from left to right, so the four random draws happen in a
        // fixed order.
        const ILINE line = {{x(rng), y(rng)}, {x(rng), y(rng)}};
        GLYPH probe(&g);
        // The cut is tried on a copy, because it changes the glyph. Exactly two more nodes is
        // taken to mean two crossings; lines with any other number are passed over.
        if (!probe.KnifeCut(nullptr, line, 0, 0) || probe.NodeCount() != g.NodeCount() + 2) continue;
        GLYPH cut(&g);
        const int32_t contours = cut.CountContours();
        // The same line on a fresh copy, now with 2 as the last argument, which makes the real
        // cut: here the number of contours can change.
        ASSERT_EQ(cut.KnifeCut(nullptr, line, 0, 2), 1);
        if (cut.CountContours() == contours) continue;  // two contours, one of them open
        (cut.CountContours() > contours ? split : joined) += 1;
        const std::string name = std::to_string(f) + "_" + std::to_string(k) + "_" + std::to_string(found++);
        keep.push_back(std::make_unique<CONTOUR>(&g));
        // The whole letter is one shape, so the even-odd rule leaves its holes empty both before
        // and after the cut.
        oracle.Add(name + "_uncut", {keep.back().get()});
        keep.push_back(std::make_unique<CONTOUR>(&cut));
        oracle.Add(name + "_cut", {keep.back().get()});
        cases.push_back(name);
      }
    }
  }
  // Both kinds of cut must really have occurred, or the area check would say nothing about the
  // missing one.
  EXPECT_GT(split, 5);
  EXPECT_GT(joined, 2);
  const auto a = oracle.Ask();
  for (const std::string& name : cases) {
    const double uncut = a.at(name + "_uncut").filled, cut = a.at(name + "_cut").filled;
    // The cut points are rounded to whole units and the cut curves re-rounded.
    EXPECT_NEAR(cut, uncut, 0.002 * uncut + 200) << name;
  }
}

TEST(WholeGlyphOracle, DecomposedCompositePaintsAsItsComponents) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "Debian's fonts are not installed";
  for (int32_t f = 0; f < 2; ++f) {
    OwnedGlyphs font;
    // font takes over each glyph from its unique_ptr, and the index it gets there is the one the
    // components below refer to.
    for (auto& g : Letters(kFonts[f])) font.Add(g.release());
    ASSERT_GT(font.array.Count(), 4);
    struct Placed {
      int32_t glyph;
      int16_t dx, dy;
      double sx, sy;
    };
    // The cases are a component left as it is, one only moved, one moved and shrunk unevenly, and
    // one mirrored by a horizontal scale of -1.
    const Placed placed[] = {{0, 0, 0, 1.0, 1.0}, {3, 700, 100, 1.0, 1.0}, {5, 300, 800, 0.6, 0.75}, {9, 6000, -200, -1.0, 1.0}};
    GLYPH composite(1);
    for (const Placed& p : placed) {
      COMPONENT c;
      c.glyphIndex = p.glyph;
      // The composite has one master, so only the first placement is filled in.
      c.perMaster[0] = {p.dx, p.dy, p.sx, p.sy};
      composite.EnsureComponents()->Append(&c, 1);
    }
    // Works on a copy: decomposing removes the components, and the composite's own are still
    // needed below to build the parts.
    GLYPH decomposed(&composite);
    decomposed.Decompose(&font.array, 1);
    ASSERT_EQ(decomposed.ComponentCount(), 0);
    // Painted at a tenth of the size with room around the composite; the mirrored
    // component, turned the other way, stays clear of the others.
    const double scale = 0.1, dx = 1000, dy = 600;
    // At a tenth of the size this canvas covers 10000 by 5600 units, enough for the mirrored
    // letter placed at 6000.
    const int32_t width = 1000, height = 560;
    const outlinetest::MASK whole = outlinetest::RenderWithFreeType(decomposed, scale, dx, dy, width, height, false);
    outlinetest::MASK together;
    together.width = width;
    together.height = height;
    together.ink.assign(static_cast<size_t>(width) * height, 0);
    // Each component is built and painted alone with the same scale, offset and canvas, so pixels
    // match by index. A pixel is inked in together as soon as one component inks it, which is the
    // union that the decomposed outline should paint.
    for (int32_t i = 0; i < composite.ComponentCount(); ++i) {
      std::unique_ptr<GLYPH> part(composite.Component(i)->BuildGlyph(&font.array));
      ASSERT_TRUE(part);
      const outlinetest::MASK m = outlinetest::RenderWithFreeType(*part, scale, dx, dy, width, height, false);
      for (size_t k = 0; k < m.ink.size(); ++k) together.ink[k] |= m.ink[k];
    }
    // Two blank pictures would also be equal, so the composite must have left a fair amount of
    // ink.
    EXPECT_GT(whole.InkCount(), 1000);
    // The pictures have to match in every pixel; InnerDifferences only adds detail to the failure
    // message.
    EXPECT_TRUE(whole.ink == together.ink) << "font " << f << ": " << outlinetest::InnerDifferences(whole, together)
                                           << " pixels differ inside";
  }
}
