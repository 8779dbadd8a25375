// Small outlines and readable dumps for the outline tests.
#pragma once

#include "outlineview/outline_contour.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace outlinetest {

struct Pt {
  uint16_t kind;
  int32_t x;
  int32_t y;
  friend bool operator==(const Pt&, const Pt&) = default;
};

inline void PrintTo(const Pt& p, std::ostream* os) {
  *os << "{" << p.kind << ", " << p.x << ", " << p.y << "}";
}

inline std::vector<Pt> PointsOf(const COutlineContour& o) {
  std::vector<Pt> v;
  for (const SOutlinePoint& p : o.Points()) v.push_back({p.kind, p.x, p.y});
  return v;
}

// Stores the points as they are (kinds included), one by one.
inline void Fill(COutlineContour& o, std::initializer_list<Pt> pts) {
  for (const Pt& p : pts) o.AddPoint(p.kind, p.x, p.y);
}

// A closed polygon: a move, lines to the rest and back to the first point.
inline void AddPolygon(COutlineContour& o, std::initializer_list<IPOINT> pts) {
  bool first = true;
  for (const IPOINT& p : pts) {
    o.AddPoint(first ? kOutlineMove : kOutlineLine, p.x, p.y);
    first = false;
  }
  o.AddPoint(kOutlineLine, pts.begin()->x, pts.begin()->y);
}

}  // namespace outlinetest
