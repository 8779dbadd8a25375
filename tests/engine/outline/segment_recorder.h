// A receiver that writes down the segments it gets, as text for exact checks and as cubics
// (lines raised to cubics) for measuring how far a path strays from a reference curve.
#pragma once

#include "engine/outline/contour_iterator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace enginetest {

inline std::string Pt(const IPOINT& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

class SegmentRecorder : public CONTOUR_ITERATOR {
public:
  void Begin() override { events.push_back("Begin"); }
  void MoveTo(const IPOINT& p, int32_t flags) override {
    events.push_back("M " + Pt(p) + (flags ? " open" : ""));
    current = p;
  }
  void QuadTo(const QBEZIER& q, int32_t onCurve) override {
    events.push_back("Q " + Pt(q.s) + " " + Pt(q.c) + " " + Pt(q.e) + (onCurve ? " on" : ""));
    current = q.e / 2;
  }
  void CurveTo(const BEZIER& b) override {
    events.push_back("C " + Pt(b.p1) + " " + Pt(b.p2) + " " + Pt(b.p3));
    pieces.push_back(b);
    if (b.p0 != current) disconnected = true;
    current = b.p3;
  }
  void Line(const ILINE& l) override { LineTo(l.end); }
  void LineTo(const IPOINT& p) override {
    events.push_back("L " + Pt(p));
    BEZIER b;
    b.Set(current, current, p, p);
    pieces.push_back(b);
    current = p;
  }
  int32_t Close() override {
    events.push_back("Z");
    return 0;
  }
  int32_t End() override {
    events.push_back("End");
    return 0;
  }

  int32_t Count(char kind) const {
    return static_cast<int32_t>(std::count_if(events.begin(), events.end(), [&](const std::string& e) {
      return !e.empty() && e[0] == kind;
    }));
  }

  // The largest distance from a point of the reference curve (sampled on t in [0, 1]) to
  // the recorded path (flattened finely).
  double LargestDistanceFrom(const std::function<DPOINT(double)>& reference, int32_t samples = 400) const {
    std::vector<DPOINT> path;
    for (const BEZIER& b : pieces)
      for (int32_t k = 0; k <= 200; ++k) path.push_back(b.Evaluate(k / 200.0));
    double worst = 0;
    for (int32_t i = 0; i <= samples; ++i) {
      DPOINT p = reference(static_cast<double>(i) / samples);
      double best = 1e300;
      for (size_t j = 0; j < path.size(); ++j) {
        DPOINT a = path[j], ab = (j + 1 < path.size() ? path[j + 1] : a) - a;
        double len = ab.Dot(ab), t = len > 0 ? std::clamp((p - a).Dot(ab) / len, 0.0, 1.0) : 0.0;
        DPOINT d = p - (a + ab * t);
        best = std::min(best, d.Dot(d));
      }
      worst = std::max(worst, std::sqrt(best));
    }
    return worst;
  }

  std::vector<std::string> events;
  std::vector<BEZIER> pieces;
  IPOINT current = {0, 0};
  bool disconnected = false;
};

// A segment stream as text lines for the Python oracles: M, L, Q and B with their points in
// outline units (quadratics halved back from their doubled coordinates), Z.
class SegmentText : public CONTOUR_ITERATOR {
public:
  explicit SegmentText(std::string& out) : out_(out) {}
  void Begin() override {}
  void MoveTo(const IPOINT& p, int32_t) override { Put("M", {double(p.x), double(p.y)}); }
  void QuadTo(const QBEZIER& q, int32_t) override { Put("Q", {q.c.x / 2.0, q.c.y / 2.0, q.e.x / 2.0, q.e.y / 2.0}); }
  void CurveTo(const BEZIER& b) override {
    Put("B", {double(b.p1.x), double(b.p1.y), double(b.p2.x), double(b.p2.y), double(b.p3.x), double(b.p3.y)});
  }
  void Line(const ILINE& l) override { LineTo(l.end); }
  void LineTo(const IPOINT& p) override { Put("L", {double(p.x), double(p.y)}); }
  int32_t Close() override {
    out_ += "Z\n";
    return 0;
  }
  int32_t End() override { return 0; }

private:
  void Put(const char* kind, std::initializer_list<double> values) {
    out_ += kind;
    for (double v : values) out_ += " " + std::to_string(v);
    out_ += "\n";
  }
  std::string& out_;
};

}  // namespace enginetest
