// Conversion between outlines and engine contours, and the geometric operations on outlines.
#include "engine/outline/contour.h"
#include "engine/eps/eps_writer.h"
#include "engine/glyph/glyph.h"
#include "foundation/errors.h"
#include "outlineview/outline_contour.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

uint8_t NodeKindOfPoint(uint16_t kind) {
  switch (kind) {
    case kOutlineMove:
      return NODE_MOVE;
    case kOutlineLine:
      return NODE_LINE;
    case kOutlineCubic:
      return NODE_CURVE;
    default:
      return NODE_OFFCURVE;
  }
}

// Engine nodes hold 16 bits; anything beyond is pinned to the nearest value they can hold.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// Walks the points that bound the outline: every point but the two controls of a cubic.
template <class F>
void ForEachBoundingPoint(const ARRAY<SOutlinePoint>& points, F&& f) {
  for (int32_t i = 0; i < points.Count();) {
    f(points[i]);
    // A cubic is stored as its end point followed by its two controls, so a step of three lands on
    // the next segment.
    i += (points[i].kind & 0xff) == kOutlineCubic ? 3 : 1;
  }
}

}  // namespace

// A kind with no case here gives kOutlineNone, and SetFromContour neither counts nor stores such a
// node.
uint16_t PointKindOfNode(uint8_t nodeKind) {
  switch (nodeKind) {
    case NODE_MOVE:
      return kOutlineMove;
    case NODE_LINE:
      return kOutlineLine;
    case NODE_CURVE:
      return kOutlineCubic;
    case NODE_OFFCURVE:
      return kOutlineQuad;
    default:
      return kOutlineNone;
  }
}

// Appends the contour's first master behind the points already held; a caller that wants a
// replacement clears the outline first, as MergePixels does.
void COutlineContour::SetFromContour(const CONTOUR& contour, double em) {
  em_ = em;
  const int32_t masters = contour.Masters();
  // One allocation for the whole contour: every node is counted before any point is stored.
  int64_t total = 0;
  const uint8_t* node = contour.Nodes();
  for (int32_t i = 0; i < contour.NodeCount(); ++i, node = NODE::Next(node, masters)) {
    const uint16_t kind = PointKindOfNode(NODE::Kind(node));
    total += kind == kOutlineCubic ? 3 : kind == kOutlineNone ? 0 : 1;
  }
  const int32_t first = points_.Count();
  // Throwing before InsertAt leaves the points as they were.
  if (total > INT32_MAX - first) throw EngineException(ErrCode::kMemFullError);
  points_.InsertAt(first, static_cast<int32_t>(total));
  SOutlinePoint* out = points_.Items() + first;
  node = contour.Nodes();
  for (int32_t i = 0; i < contour.NodeCount(); ++i, node = NODE::Next(node, masters)) {
    const uint16_t kind = PointKindOfNode(NODE::Kind(node));
    if (kind == kOutlineNone) continue;
    const int32_t n = kind == kOutlineCubic ? 3 : 1;
    for (int32_t j = 0; j < n; ++j, ++out) {
      const PACKEDPOINT p = NODE::Point(node, masters, j, 0);
      out->kind = kind;
      out->x = p.x;
      out->y = p.y;
    }
  }
  DropCache();
}

void COutlineContour::AppendContour(const GLYPH& glyph, double em) {
  em_ = em;
  if (glyph.HasData(0x21)) SetFromContour(glyph, em);
  DropCache();
}

// Rescales by targetEm / em_, so with an em of 1000 and a target of 2048 an x of 500 becomes 1024.
// An empty outline still clears the contour when clearFirst is set.
void COutlineContour::ToContour(CONTOUR& contour, double targetEm, bool clearFirst) const {
  if (clearFirst) contour.Clear();
  if (points_.Count() == 0) return;
  contour.Reserve(static_cast<uint32_t>(points_.Count()) * 6u);
  const double f = targetEm / em_;
  SPointTransform t{f, f, 0.0};
  const int32_t masters = contour.Masters();
  NODE node;
  PACKEDPOINT packed[3 * kMasterCapacity];
  for (int32_t i = 0; i < points_.Count();) {
    uint16_t kind = 0;
    IPOINT pts[3];
    i = GetTransformedPoint(i, kind, pts, t);
    if (kind > kOutlineQuad) continue;
    const uint8_t nodeKind = NodeKindOfPoint(kind);
    const int32_t n = nodeKind & 15;
    // Every master gets the same coordinates, grouped by point: with two masters the second
    // control (j = 2) fills entries 4 and 5.
    for (int32_t j = 0; j < n; ++j)
      for (int32_t m = 0; m < masters; ++m) packed[j * masters + m] = {Clamp16(pts[j].x), Clamp16(pts[j].y)};
    node.Set(masters, nodeKind, packed);
    contour.AppendNode(node.Data());
  }
  contour.Shrink(1);
}

std::unique_ptr<std::ostringstream> COutlineContour::ToEpsStream() const {
  if (points_.Count() == 0) return nullptr;
  CONTOUR contour(1);
  ToContour(contour, em_, true);
  auto stream = std::make_unique<std::ostringstream>();
  if (!WriteEpsContour(stream->rdbuf(), nullptr, &contour, 0)) return nullptr;
  return stream;
}

void COutlineContour::TransformPoints(PointFunction f, const double factors[2], const double centre[2]) {
  for (SOutlinePoint& p : points_) {
    const IPOINT q = f(p, factors, centre);
    p.x = q.x;
    p.y = q.y;
  }
  DropCache();
}

void COutlineContour::Scale(double sx, double sy, const double centre[2]) {
  const double factors[2] = {sx, sy};
  TransformPoints(
      [](const SOutlinePoint& p, const double k[2], const double c[2]) {
        return IPOINT{RoundToInt32(c[0] + (p.x - c[0]) * k[0]), RoundToInt32(c[1] + (p.y - c[1]) * k[1])};
      },
      factors, centre);
}

void COutlineContour::Offset(int32_t dx, int32_t dy) {
  for (SOutlinePoint& p : points_) {
    p.x += dx;
    p.y += dy;
  }
  DropCache();
}

// Turns by the negated angle, in radians: for a quarter turn the sine is -1 and the cosine 0, so
// (10, 0) about the origin goes to (0, -10).
void COutlineContour::Rotate(double angle, const double centre[2]) {
  const double factors[2] = {std::sin(-angle), std::cos(-angle)};
  TransformPoints(
      [](const SOutlinePoint& p, const double k[2], const double c[2]) {
        const double s = k[0], co = k[1];
        const double dx = p.x - c[0], dy = p.y - c[1];
        return IPOINT{RoundToInt32(c[0] + dx * co - dy * s), RoundToInt32(c[1] + dy * co + dx * s)};
      },
      factors, centre);
}

void COutlineContour::RotateInPlace(double angle) {
  SPixelBox box;
  if (!GetBounds(box)) return;
  // One side is widened to double before the addition, since the sum of two int32 edges can
  // overflow. Edges of -10 and 25 give a centre of 7.5.
  const double centre[2] = {(box.left + static_cast<double>(box.right)) * 0.5,
                            (box.top + static_cast<double>(box.bottom)) * 0.5};
  Rotate(angle, centre);
}

// Points on baseY stay put. The result is truncated toward zero where Scale and Rotate round, so
// -10.7 becomes -10.
void COutlineContour::Slant(double angle, double baseY) {
  const double s = std::sin(-angle);
  for (SOutlinePoint& p : points_) p.x = static_cast<int32_t>(std::trunc(p.x + (p.y - baseY) * s));
  DropCache();
}

void COutlineContour::MirrorAbout(bool flipX, bool flipY, const double centre[2]) {
  Scale(flipX ? -1.0 : 1.0, flipY ? -1.0 : 1.0, centre);
}

// Mirroring about the middle of the box exchanges its opposite edges, so the outline keeps its
// place. An empty outline has no box and is left alone.
void COutlineContour::Mirror(bool flipX, bool flipY) {
  SPixelBox box;
  if (!GetBounds(box)) return;
  const double centre[2] = {(box.left + static_cast<double>(box.right)) * 0.5,
                            (box.top + static_cast<double>(box.bottom)) * 0.5};
  MirrorAbout(flipX, flipY, centre);
}

bool COutlineContour::GetBounds(SPixelBox& box) const {
  // Starting inside out lets the first point set all four sides. For an empty outline the box
  // stays that way and the result is false.
  box = {INT32_MAX, INT32_MAX, -INT32_MAX, -INT32_MAX};
  ForEachBoundingPoint(points_, [&](const SOutlinePoint& p) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  });
  return points_.Count() > 0;
}

// Averages the points within one pixel of y = 0 and answers in pixels. With an em of 1000 at 50
// pixels, u is 20: heights -10 and 16 average 3, giving 0.15. The band includes -20 but not 20,
// and an empty band gives 0.
double COutlineContour::AverageY(double pixelsPerEm) const {
  const double u = em_ / pixelsPerEm;
  double sum = 0.0;
  int32_t n = 0;
  ForEachBoundingPoint(points_, [&](const SOutlinePoint& p) {
    if (p.y >= -u && p.y < u) {
      sum += p.y;
      ++n;
    }
  });
  return n ? sum / n / u : 0.0;
}

// Copies the contours whose bounds lie wholly within a pixel rectangle, then moves and rescales
// them; null when none does.
std::unique_ptr<COutlineContour> COutlineContour::ExtractInRect(double pixelsPerEm, const SPixelBox& rect,
                                                                double newPixelsPerEm, int32_t originX,
                                                                int32_t originY, bool flipY,
                                                                double newEm) const {
  SPixelBox r = rect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // Widening must follow the swaps, or a reversed rectangle would shrink. At 20 units a pixel, a
  // left side of 10 becomes 9 pixels, then 179 units with the rounding allowance below.
  r = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  const double u = em_ / pixelsPerEm;
  SPixelBox test{RoundToInt32(r.left * u) - 1, RoundToInt32(r.top * u) - 1, RoundToInt32(r.right * u) + 1,
                 RoundToInt32(r.bottom * u) + 1};
  if (test.left > test.right) std::swap(test.left, test.right);
  if (test.top > test.bottom) std::swap(test.top, test.bottom);

  auto result = std::make_unique<COutlineContour>(em_);
  COutlineContour work(em_);
  auto flush = [&] {
    SPixelBox b;
    if (work.GetBounds(b) && b.left >= test.left && b.top >= test.top && b.right <= test.right &&
        b.bottom <= test.bottom)
      result->AppendPoints(work);
    work.Clear();
  };
  for (int32_t i = 0; i < points_.Count();) {
    const uint16_t kind = points_[i].kind & 0xff;
    if (kind == kOutlineMove) flush();
    // A cubic cut short by the end of the points is copied as far as it goes.
    const int32_t n = kind == kOutlineCubic ? std::min(3, points_.Count() - i) : 1;
    work.points_.InsertAt(work.points_.Count(), n, &points_[i]);
    i += n;
  }
  // No move follows the last contour, so it needs its own flush.
  flush();
  if (result->PointCount() == 0) return nullptr;

  result->Offset(-RoundToInt32(u * originX), -RoundToInt32(u * originY));
  // Keeps sizes in pixels: from 50 to 100 pixels per em with the em unchanged, f is 0.5, and the
  // 20 units of an old pixel become the 10 of a new one.
  const double f = (pixelsPerEm / newPixelsPerEm) / (em_ / newEm);
  const double origin[2] = {0.0, 0.0};
  result->Scale(f, flipY ? -f : f, origin);
  result->SetUnitsPerEm(newEm);
  return result;
}
