// Making a node smooth: the handles on either side of a node with the smooth bit are put on
// one line through it (or on an axis, with the horizontal-vertical option).
#include "engine/outline/contour.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"

#include <cmath>

namespace {

constexpr double kMinLength = 3.0;

struct Smoother {
  CONTOUR& c;
  MASTERVIEW& view;
  int32_t m;

  PACKEDPOINT At(int32_t i, int32_t j) const { return NODE::Point(c.GetNode(i), c.Masters(), j, m); }
  void Set(int32_t i, int32_t j, PACKEDPOINT p) {
    if (At(i, j) == p) return;
    view.IncludeNode(c.GetNode(i), c.Masters());
    NODE::SetPoint(c.GetNode(i), c.Masters(), j, m, p);
    view.IncludeNode(c.GetNode(i), c.Masters());
  }
  uint8_t Kind(int32_t i) const { return NODE::Kind(c.GetNode(i)); }
  bool Smooth(int32_t i) const { return NODE::Header(c.GetNode(i)) & NODE_SMOOTH; }

  // The in-handle (inNode's point j) and the out-handle (outNode's point k) of N on one line
  // through N. hvNode gets 0x2000 with horizontalVertical.
  void AlignTwo(PACKEDPOINT n, int32_t inNode, int32_t outNode, int32_t hvNode, bool horizontalVertical) {
    const PACKEDPOINT in = At(inNode, 2), out = At(outNode, 1);
    const double li = std::sqrt(double((n - in).SquaredLength())), lo = std::sqrt(double((out - n).SquaredLength()));
    if (!(li > kMinLength) || !(lo > kMinLength)) return;
    const DPOINT uIn = NormalizeVector({double(n.x) - in.x, double(n.y) - in.y});
    const DPOINT uOut = NormalizeVector({double(out.x) - n.x, double(out.y) - n.y});
    if (horizontalVertical) {
      const bool onX = std::fabs(uIn.x) + std::fabs(uOut.x) >= std::fabs(uIn.y) + std::fabs(uOut.y);
      const double a = onX ? uIn.x : uIn.y, b = onX ? uOut.x : uOut.y;
      const double s = Sign(std::fabs(a) >= std::fabs(b) ? a : b);
      auto along = [&](double length) {
        const double d = std::trunc(s * length);
        return onX ? PACKEDPOINT{Wrap16(n.x + int32_t(d)), n.y} : PACKEDPOINT{n.x, Wrap16(n.y + int32_t(d))};
      };
      Set(outNode, 1, along(lo));
      Set(inNode, 2, along(-li));
      uint8_t* node = c.GetNode(hvNode);
      if (!(NODE::Header(node) & NODE_SMOOTH_AXIS)) {
        NODE::SetHeader(node, NODE::Header(node) | NODE_SMOOTH_AXIS);
        view.IncludeNode(node, c.Masters());
      }
      return;
    }
    DPOINT b;
    const bool inAxis = uIn.x == 0 || uIn.y == 0, outAxis = uOut.x == 0 || uOut.y == 0;
    // One handle exactly on an axis and the other not much along it: the axis holds.
    auto alongAxis = [](const DPOINT& axis, const DPOINT& other) {
      return std::fabs(axis.x == 0 ? other.y : other.x) < 0.7;
    };
    if (inAxis != outAxis && inAxis && alongAxis(uIn, uOut))
      b = uIn;
    else if (inAxis != outAxis && outAxis && alongAxis(uOut, uIn))
      b = uOut;
    else
      b = NormalizeVector(uIn + uOut);
    Set(outNode, 1, RoundPointPacked(ToDPoint(n) + b * lo));
    Set(inNode, 2, RoundPointPacked(ToDPoint(n) - b * li));
  }

  // The handle (node h's point j) put opposite to the straight segment from N towards far.
  // A short line still gives a direction when it is not along an axis (anyLine).
  void AlignWithLine(PACKEDPOINT n, PACKEDPOINT far, int32_t h, int32_t j, bool anyLine = false) {
    const PACKEDPOINT handle = At(h, j);
    const double length = std::sqrt(double((handle - n).SquaredLength()));
    const double line = std::sqrt(double((far - n).SquaredLength()));
    if (!(length > kMinLength) || !(anyLine || line > kMinLength)) return;
    const DPOINT away = NormalizeVector({double(n.x) - far.x, double(n.y) - far.y});
    Set(h, j, RoundPointPacked(ToDPoint(n) + away * length));
  }
};

}  // namespace

int32_t CONTOUR::SmoothNode(MASTERVIEW& view, int32_t i, int32_t horizontalVertical) {
  if (i < 0 || i >= nodeCount || view.master < 0 || view.master >= masters) return 0;
  Smoother s{*this, view, view.master};
  const bool hv = horizontalVertical != 0;
  const int32_t start = FindContourStart(i), end = FindContourEnd(i);
  const uint8_t kind = s.Kind(i);
  const PACKEDPOINT n = s.At(i, 0);
  const bool marked = NODE::Header(GetNode(start)) & NODE_OPEN;
  const int32_t first = start + 1 <= end ? start + 1 : -1;  // the contour's first segment
  const bool firstCubic = first >= 0 && s.Kind(first) == NODE_CURVE;

  if (kind == NODE_CURVE && i < end) {
    const uint8_t next = s.Kind(i + 1);
    if (next == NODE_CURVE) {
      if (s.Smooth(i)) s.AlignTwo(n, i, i + 1, i, hv);
      return 1;
    }
    if (next == NODE_LINE) {
      if (s.Smooth(i)) s.AlignWithLine(n, s.At(i + 1, 0), i, 2);
      return 1;
    }
    return 0;
  }
  if (kind == NODE_LINE && i < end && s.Kind(i + 1) == NODE_CURVE) {
    if (s.Smooth(i)) {
      const PACKEDPOINT prev = s.At(i - 1, 0);
      s.AlignWithLine(n, prev, i + 1, 1, prev.x != n.x && prev.y != n.y);
    }
    return 1;
  }
  if (kind == NODE_CURVE && i == end) {
    const PACKEDPOINT moveAt = s.At(start, 0);
    if (n == moveAt && firstCubic) {
      uint8_t* move = GetNode(start);
      const uint16_t bits = NODE::Header(GetNode(i)) & 0x7000;
      NODE::SetHeader(move, static_cast<uint16_t>((NODE::Header(move) & ~0x7000) | bits));
      if (s.Smooth(i)) s.AlignTwo(n, i, first, i, hv);
      return 1;
    }
    if (s.Smooth(i) && !marked) {
      // The segment that follows the node: the closing line, or the first line when the
      // contour ends on its start.
      if (n != moveAt)
        s.AlignWithLine(n, moveAt, i, 2);
      else if (first >= 0 && s.Kind(first) == NODE_LINE)
        s.AlignWithLine(n, s.At(first, 0), i, 2);
    }
    return 1;
  }
  if (kind == NODE_MOVE && firstCubic) {
    const int32_t last = end;
    if (last > start && s.At(last, 0) == n && s.Kind(last) == NODE_CURVE) {
      uint8_t* lastNode = GetNode(last);
      const uint16_t bits = NODE::Header(GetNode(i)) & 0x7000;
      NODE::SetHeader(lastNode, static_cast<uint16_t>((NODE::Header(lastNode) & ~0x7000) | bits));
      if (s.Smooth(i)) s.AlignTwo(n, last, first, i, hv);
    }
    if (s.Smooth(i) && !marked && last > start && s.Kind(last) == NODE_LINE) {
      // The line that arrives at the start: the closing line, or the last line onto it.
      const PACKEDPOINT lastAt = s.At(last, 0);
      s.AlignWithLine(n, lastAt != n ? lastAt : s.At(last - 1, 0), first, 1);
    }
    return 1;
  }
  return 0;
}

int32_t GLYPH::SmoothNodeAllMasters(MASTERVIEW& view, int32_t node, int32_t horizontalVertical) {
  const int32_t shown = view.master;
  int32_t any = 0;
  for (int32_t m = 0; m < masters; ++m) {
    view.master = m;
    any |= SmoothNode(view, node, horizontalVertical);
  }
  view.master = shown;
  return any;
}
