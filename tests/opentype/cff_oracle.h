// What the CFF reader's tests compare with fontTools: each glyph described on one line, by
// the reader and by a fontTools oracle that runs the same charstrings (print with two more
// fields: the control box of the unrounded path, and "W" or "F", whether the glyph drew with
// fractions).
#pragma once

#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_hints.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cfftest {

using Bytes = std::vector<uint8_t>;

// The offset and length of a table of an sfnt font, or {0, 0}.
inline std::pair<uint32_t, uint32_t> FindTable(const Bytes& b, const char* tag) {
  // The sfnt's numbers are big-endian. The first byte is widened to uint32_t before its shift, so
  // a value of 0x80000000 or more does not run into the sign bit of an int.
  auto u32 = [&](size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
  };
  // The table count follows the four-byte sfnt version: bytes 0x00 0x0B give 11 tables.
  const int n = b[4] << 8 | b[5];
  for (int i = 0; i < n; ++i) {
    // Records of 16 bytes start after the 12-byte header, each a tag, a checksum, an offset and a
    // length. Record 2 starts at 44, so its offset is read at 52 and its length at 56.
    const size_t e = 12 + 16 * static_cast<size_t>(i);
    // All four characters are compared, so a short tag must be given with its spaces, as "CFF ".
    if (std::string(b.begin() + e, b.begin() + e + 4) == tag) return {u32(e + 8), u32(e + 12)};
  }
  return {0, 0};
}

// One line per glyph, the same form the oracle prints: name, advance, path, stems, masks
// and components.
inline std::string Describe(const FONT& font, int32_t g) {
  const GLYPH* glyph = font.GetGlyph(g);
  std::ostringstream o;
  if (!glyph) return "<none>";
  o << glyph->Name() << '|' << glyph->metrics[0].x << '|';
  const int32_t k = glyph->Masters();
  // No node marks the end of a contour, so the Z of one contour is written when the next move
  // comes and the last one after the loop. The oracle likewise adds a last Z when its path lacks
  // one; without both, the lines would differ in form alone.
  bool open = false;
  const uint8_t* node = glyph->Nodes();
  for (int32_t i = 0; i < glyph->NodeCount(); ++i, node = NODE::Next(node, k)) {
    // Prints point j of master 0. Point 0 is where the node ends, for a curve as for a move or a
    // line.
    auto p = [&](int32_t j) {
      const PACKEDPOINT q = NODE::Point(node, k, j, 0);
      o << ' ' << q.x << ' ' << q.y;
    };
    switch (NODE::Kind(node)) {
      case NODE_MOVE:
        if (open) o << " Z";
        o << " M";
        p(0);
        open = true;
        break;
      case NODE_LINE:
        o << " L";
        p(0);
        break;
      default:
        o << " C";
        // A curve is stored end point first but printed controls first, the order of fontTools'
        // curveTo: 1 2 3 4 5 6 rrcurveto from the origin prints " C 1 2 4 6 9 12".
        p(1), p(2), p(0);
        break;
    }
  }
  if (open) o << " Z";
  o << '|';
  // Each direction writes its bar even when the glyph has no hints, so the number of fields stays
  // the same as in the oracle's line.
  for (int32_t type : {kHorizontal, kVertical}) {
    if (glyph->hints)
      for (int32_t s = 0; s < glyph->hints->Stems(type).Count(); ++s) {
        // Stem gives the stem's values for each master in a row; the arrow reads those of master
        // 0.
        const STEM* stem = glyph->hints->Stem(type, s);
        o << ' ' << stem->position << ' ' << stem->width;
      }
    o << '|';
  }
  if (glyph->hints)
    for (int32_t r = 0; r < glyph->hints->replacement.Count(); ++r) {
      // An entry of kind 255 opens a mask and holds the number of nodes drawn before it. Entries
      // of kind 1 and 2 then name the horizontal and vertical stems the mask turns on.
      const HINTREPLACE& e = glyph->hints->replacement.Data()[r];
      o << ' ' << e.replaceKind << ':' << e.replaceValue;
    }
  o << '|';
  for (int32_t c = 0; c < glyph->ComponentCount(); ++c) {
    const COMPONENT& comp = glyph->components->Data()[c];
    // A component whose index leads to no glyph is printed as "?", so it shows up as a difference
    // and is not followed as a null pointer.
    const GLYPH* target = font.GetGlyph(comp.glyphIndex);
    o << ' ' << (target ? target->Name() : "?") << ' ' << comp.perMaster[0].dx << ' ' << comp.perMaster[0].dy;
  }
  return o.str();
}

// One line the oracle prints, taken apart.
struct OracleGlyph {
  std::string description;  // as Describe gives it
  std::vector<double> box;  // xMin yMin xMax yMax of the unrounded path; empty without points
  // True when a point's step or a stem operand of the charstring was not a whole number, which the
  // oracle marks with a final F.
  bool fractional = false;
};

// Takes fields off the right end, so the seven that Describe also writes stay untouched. From
// "A|500| M 0 0 Z|||||0.0 0.0 0.0 0.0|W" it first cuts the flag, then the box, and the rest is the
// description.
inline OracleGlyph ParseOracleLine(std::string line) {
  OracleGlyph g;
  g.fractional = !line.empty() && line.back() == 'F';
  // The line must hold its bars: without one, rfind gives npos and resize throws.
  line.resize(line.rfind('|'));
  std::istringstream box(line.substr(line.rfind('|') + 1));
  // Extraction stops at the first failure, so an empty field leaves the box empty, as ControlBox
  // does for a glyph without points.
  for (double v; box >> v;) g.box.push_back(v);
  line.resize(line.rfind('|'));
  g.description = line;
  return g;
}

// The control box of master 0's points (xMin yMin xMax yMax); empty without points.
inline std::vector<double> ControlBox(const GLYPH& glyph) {
  // Curve controls count as well as end points, so the box can be wider than the drawn shape. The
  // oracle takes its box from the same set of points, which makes the two comparable.
  std::vector<double> box;
  const int32_t k = glyph.Masters();
  const uint8_t* node = glyph.Nodes();
  for (int32_t i = 0; i < glyph.NodeCount(); ++i, node = NODE::Next(node, k))
    for (int32_t j = 0; j < NODE::PointCount(node); ++j) {
      const PACKEDPOINT q = NODE::Point(node, k, j, 0);
      // Set at the first point, with limits so far out that this point replaces all four. An empty
      // vector thus keeps meaning "no points".
      if (box.empty()) box = {1e9, 1e9, -1e9, -1e9};
      box = {std::min<double>(box[0], q.x), std::min<double>(box[1], q.y), std::max<double>(box[2], q.x),
             std::max<double>(box[3], q.y)};
    }
  return box;
}

// Run with the font's path as its argument; it prints in charset order, so the line's number is
// the glyph's index. Stems round both edges: 10.4 with width 20.3 gives 10 and 31 - 10 = 21. The
// mask operators are overridden to count stems that come without an operator of their own and to
// step over the mask's bytes; bit k counts horizontal stems first, then vertical ones. A counter
// mask is read past but not recorded.
inline const char* const kOracle = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.misc.psCharStrings import T2OutlineExtractor
from fontTools.pens.recordingPen import RecordingPen

import math

# The reader stores whole font units: coordinates rounded where they lie, halves down.
def r(v):
    return math.ceil(v - 0.5)

class Extractor(T2OutlineExtractor):
    def _nextPoint(self, point):
        dx, dy = point
        self.fractional |= dx != int(dx) or dy != int(dy)
        return super()._nextPoint(point)
    def reset(self):
        super().reset()
        self.h, self.v, self.masks = [], [], []
        self.fractional = False
    def nodes(self):
        return sum(1 for op, _ in self.pen.value if op in ('moveTo', 'lineTo', 'curveTo'))
    def stems(self, out):
        args = self.popallWidth()
        self.fractional |= any(a != int(a) for a in args)
        pos = 0
        for i in range(0, len(args) // 2 * 2, 2):
            pos += args[i]
            out.append((r(pos), r(pos + args[i + 1]) - r(pos)))
            pos += args[i + 1]
        self.hintCount += len(args) // 2
    def op_hstem(self, index): self.stems(self.h)
    def op_hstemhm(self, index): self.stems(self.h)
    def op_vstem(self, index): self.stems(self.v)
    def op_vstemhm(self, index): self.stems(self.v)
    def mask(self, index, record):
        if not self.hintMaskBytes:
            self.stems(self.v)
            self.hintMaskBytes = (self.hintCount + 7) // 8
        b, index = self.callingStack[-1].getBytes(index, self.hintMaskBytes)
        if record:
            items = ['255:%d' % self.nodes()]
            nh = len(self.h)
            for k in range(len(self.h) + len(self.v)):
                if b[k >> 3] & (0x80 >> (k & 7)):
                    items.append('1:%d' % k if k < nh else '2:%d' % (k - nh))
            self.masks += items
        return b, index
    def op_hintmask(self, index): return self.mask(index, True)
    def op_cntrmask(self, index): return self.mask(index, False)

def n(v):
    return str(int(v)) if v == int(v) else str(v)

font = TTFont(sys.argv[1])
cff = font['CFF '].cff
top = cff[cff.fontNames[0]]
cs = top.CharStrings
cid = hasattr(top, 'ROS')
for name in top.charset:
    c = cs[name]
    pen = RecordingPen()
    p = c.private
    x = Extractor(pen, getattr(p, 'Subrs', []), c.globalSubrs, p.nominalWidthX, p.defaultWidthX, p)
    x.execute(c)
    path, comps, points = [], [], []
    for op, args in pen.value:
        if op in ('moveTo', 'lineTo', 'curveTo'):
            points += args
            path += [{'moveTo': 'M', 'lineTo': 'L', 'curveTo': 'C'}[op]] + [str(r(v)) for pt in args for v in pt]
        elif op == 'closePath': path.append('Z')
        elif op == 'addComponent': comps += [args[0], str(r(args[1][4])), str(r(args[1][5]))]
    if path and path[-1] != 'Z': path.append('Z')
    box = ' '.join(repr(float(f(p[k] for p in points))) for f, k in ((min, 0), (min, 1), (max, 0), (max, 1))) if points else ''
    stems = lambda l: ''.join(' %s %s' % (n(a), n(b)) for a, b in l)
    shown = 'cid%d' % int(name[3:]) if cid and name.startswith('cid') else name
    print('%s|%s|%s|%s|%s|%s|%s|%s|%s' % (shown, n(x.width), ''.join(' ' + t for t in path), stems(x.h), stems(x.v),
          ''.join(' ' + m for m in x.masks), ''.join(' ' + s for s in comps), box, 'F' if x.fractional else 'W'))
)";

}  // namespace cfftest
