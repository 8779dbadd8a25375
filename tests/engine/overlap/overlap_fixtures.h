// Feeding polygons to the overlap remover and reading its results back as rings of points.
#pragma once

#include "engine/outline/contour_iterator.h"
#include "engine/overlap/overlap.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

using Ring = std::vector<IPOINT>;

// Records each contour as its corner points (curve ends included), without the closing
// point; curves count in `curves`.
class RingRecorder : public CONTOUR_ITERATOR {
public:
  void Begin() override { rings.clear(); }
  void MoveTo(const IPOINT& p, int32_t) override { rings.push_back({p}); }
  void QuadTo(const QBEZIER& q, int32_t) override {
    ++curves;
    Add(q.e / 2);
  }
  void CurveTo(const BEZIER& b) override {
    ++curves;
    Add(b.p3);
  }
  void Line(const ILINE& l) override {
    Add(l.start);
    Add(l.end);
  }
  void LineTo(const IPOINT& p) override { Add(p); }
  int32_t Close() override {
    if (rings.back().size() > 1 && rings.back().back() == rings.back().front()) rings.back().pop_back();
    return 0;
  }
  int32_t End() override { return 0; }

  std::vector<Ring> rings;
  int32_t curves = 0;

private:
  void Add(const IPOINT& p) {
    if (rings.back().back() != p) rings.back().push_back(p);
  }
};

// Twice the signed area: positive counter-clockwise (y up).
inline int64_t DoubleArea(const Ring& r) {
  int64_t s = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const IPOINT &a = r[i], &b = r[(i + 1) % r.size()];
    s += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
  }
  return s;
}

// The ring from its smallest point, in its own direction, points on a straight run removed.
inline Ring Canonical(Ring r) {
  for (bool changed = true; changed && r.size() > 2;) {
    changed = false;
    for (size_t i = 0; i < r.size(); ++i) {
      const IPOINT &a = r[(i + r.size() - 1) % r.size()], &b = r[i], &c = r[(i + 1) % r.size()];
      if ((int64_t{b.x} - a.x) * (int64_t{c.y} - b.y) == (int64_t{b.y} - a.y) * (int64_t{c.x} - b.x)) {
        r.erase(r.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
    }
  }
  auto less = [](const IPOINT& a, const IPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
  std::rotate(r.begin(), std::min_element(r.begin(), r.end(), less), r.end());
  return r;
}

inline std::string Text(const Ring& r) {
  std::string s;
  for (const IPOINT& p : r) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return s;
}

// Canonical texts of the rings, sorted, for comparing results as sets.
inline std::vector<std::string> RingTexts(const std::vector<Ring>& rings) {
  std::vector<std::string> out;
  for (const Ring& r : rings) out.push_back(Text(Canonical(r)));
  std::sort(out.begin(), out.end());
  return out;
}

inline void FeedPolygon(CONTOUR_ITERATOR& to, const Ring& points) {
  to.MoveTo(points[0], 0);
  for (size_t i = 1; i < points.size(); ++i) to.LineTo(points[i]);
  to.Close();
}

inline void Feed(OVERLAP& o, const std::vector<Ring>& polygons) {
  o.Begin();
  for (const Ring& p : polygons) FeedPolygon(o, p);
  o.End();
}

inline Ring Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

inline std::vector<Ring> Rings(const OLGLYPH& g) {
  RingRecorder r;
  g.Emit(r);
  return r.rings;
}

}  // namespace enginetest
