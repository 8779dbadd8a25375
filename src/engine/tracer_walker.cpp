// The tracer's first stage: finding boundaries, walking them with a triangle of lattice probes
// and reducing each walk to a polygon of probes.
#include "engine/bit_scan.h"
#include "engine/tracer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numeric>
#include <vector>

namespace {

// cross(c - v, r - v) on probes.
int64_t CrossFrom(const OBPOINT* v, const OBPOINT* c, const OBPOINT* r) {
  return (int64_t{c->x} - v->x) * (int64_t{r->y} - v->y) - (int64_t{c->y} - v->y) * (int64_t{r->x} - v->x);
}

bool SamePlace(const OBPOINT* a, const OBPOINT* b) { return a->x == b->x && a->y == b->y; }

// The mark bits of the thread's last trace, kept for its next one (up to a limit).
struct MarkSpare {
  uint8_t* bits = nullptr;
  size_t capacity = 0;
  ~MarkSpare() { std::free(bits); }
};
thread_local MarkSpare g_markSpare;
constexpr size_t kKeptMarkBytes = size_t{32} << 20;

}  // namespace

void EDGE::UpdateLength() {
  const double dx = double{end->x} - start->x, dy = double{end->y} - start->y;
  length = std::sqrt(dx * dx + dy * dy);
}

int32_t OrientationSign(const OBPOINT& a, const OBPOINT& b, const OBPOINT& c) {
  const int64_t v = (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x) - (int64_t{c.y} - a.y) * (int64_t{b.x} - a.x);
  return (v > 0) - (v < 0);
}

CONTOURFINDER::~CONTOURFINDER() {
  delete mark_;
  ReleaseMarkBits();
  Detach();  // the bits are borrowed
}

void CONTOURFINDER::ReleaseMarkBits() {
  if (!markBits_) return;
  if (markCapacity_ <= kKeptMarkBytes && markCapacity_ > g_markSpare.capacity) {
    std::swap(markBits_, g_markSpare.bits);
    std::swap(markCapacity_, g_markSpare.capacity);
  }
  std::free(markBits_);
  markBits_ = nullptr;
  markCapacity_ = 0;
}

void CONTOURFINDER::Start(const IMAGE& source) {
  Attach(source.width, source.height, source.bits, 0);
  if (!bits) Init();
  delete mark_;
  mark_ = nullptr;
  mark_ = new (std::nothrow) IMAGE;
  if (!mark_) throw EngineException(ErrCode::kMemFullError, "tracer marks");
  const size_t need = static_cast<size_t>(std::max(mark_->SetSize(width, height), 1));
  if (markCapacity_ < need) {
    ReleaseMarkBits();
    std::swap(markBits_, g_markSpare.bits);
    std::swap(markCapacity_, g_markSpare.capacity);
    if (markCapacity_ < need) {
      std::free(markBits_);
      markCapacity_ = 0;
      markBits_ = static_cast<uint8_t*>(std::malloc(need));
      if (!markBits_) throw EngineException(ErrCode::kMemFullError, "tracer marks");
      markCapacity_ = need;
    }
  }
  mark_->Attach(width, height, markBits_, 0);
  mark_->Fill(0);
  scanX_ = scanY_ = 0;
  scanColour_ = 0;
}

bool CONTOURFINDER::FindStart(int32_t* x, int32_t* y) {
  if (!bits || !mark_) return false;
  if (step_ == 1) {
    // A byte at a time: the next pixel of the colour looked for is the next clear bit (ink)
    // or set bit (paper) of the row.
    while (scanY_ < height) {
      const uint8_t* row = bits + static_cast<size_t>(height - 1 - scanY_) * rowBytes;
      for (;;) {
        const int32_t at = NextPixelWithBit(row, scanX_, width, scanColour_ == 1);
        if (at >= width) break;
        scanX_ = at;
        scanColour_ ^= 1;
        if (!IsMarked(at, scanY_)) {
          *x = at;
          *y = scanY_;
          return true;
        }
        ++scanX_;
      }
      scanX_ = 0;
      ++scanY_;
      scanColour_ = 0;
    }
    return false;
  }
  while (scanY_ < height) {
    if (GetPixelFlipped(scanX_, scanY_) == scanColour_) {
      scanColour_ ^= 1;
      if (!IsMarked(scanX_, scanY_)) {
        *x = scanX_;
        *y = scanY_;
        return true;
      }
    }
    scanX_ += step_;
    if (scanX_ >= width) {
      scanX_ = 0;
      scanY_ += step_;
      scanColour_ = 0;
    }
  }
  return false;
}

OBPOINT* BOUNDARYWALKER::NewProbe(int32_t x, int32_t y) {
  OBPOINT* p = pool_.New();
  p->x = x;
  p->y = y;
  p->colour = finder.Colour(x, y);
  // Each probe follows the one made before it in the walk: a change of colour is a crossing.
  if (OBPOINT* last = probes.Last()) {
    p->index = last->index + 1;
    if (last->colour != p->colour) {
      const OBPOINT* ink = p->colour ? p : last;
      const OBPOINT* paper = p->colour ? last : p;
      cracks.push_back({last->index, ink->x, ink->y, paper->x, paper->y});
    }
  } else {
    p->index = 0;
    cracks.clear();
  }
  probes.Append(p);
  finder.Mark(x, y);
  return p;
}

void BOUNDARYWALKER::ClearPoints() {
  while (OBPOINT* p = probes.First()) DeleteProbe(p);
}

bool BOUNDARYWALKER::NextContour() {
  ClearPoints();
  if (!StartContour()) return false;
  Follow();
  RecordCracks();
  Simplify();
  return true;
}

void BOUNDARYWALKER::RecordCracks() {
  // The walk ends where it began: its last crossing may be from the last probe to the first.
  const OBPOINT* first = probes.First();
  const OBPOINT* last = probes.Last();
  walkLength = last ? last->index + 1 : 0;
  while (!cracks.empty() && cracks.back().index >= walkLength - 1) cracks.pop_back();
  if (first && last != first && first->colour != last->colour) {
    const OBPOINT* ink = first->colour ? first : last;
    const OBPOINT* paper = first->colour ? last : first;
    cracks.push_back({last->index, ink->x, ink->y, paper->x, paper->y});
  }
}

bool BOUNDARYWALKER::StartContour() {
  int32_t x = 0, y = 0;
  if (!finder.FindStart(&x, &y)) return false;
  same_ = NewProbe(x, y);
  other_ = NewProbe(x - step_, y);
  newest_ = NewProbe(x, y + step_);
  return true;
}

void BOUNDARYWALKER::Advance() {
  int32_t x, y;
  if (newest_->colour == other_->colour) {
    x = newest_->x + same_->x - other_->x;
    y = newest_->y + same_->y - other_->y;
    other_ = newest_;
  } else {
    x = newest_->x + other_->x - same_->x;
    y = newest_->y + other_->y - same_->y;
    same_ = newest_;
  }
  newest_ = NewProbe(x, y);
}

void BOUNDARYWALKER::Follow() {
  startColour_ = same_->colour;
  const int64_t sx = int64_t{same_->x} + other_->x + newest_->x;
  const int64_t sy = int64_t{same_->y} + other_->y + newest_->y;
  count_ = 0;
  // A walk returns to its first triangle; the bound only guards against a walk that cannot.
  const int64_t lattice = (int64_t{finder.width} / step_ + 4) * (int64_t{finder.height} / step_ + 4);
  int64_t left = 8 * lattice + 16;
  do {
    Advance();
    if (newest_->colour == startColour_) ++count_;
    if (--left < 0) throw EngineException(ErrCode::kInternalCheck, "boundary walk does not close");
  } while (int64_t{same_->x} + other_->x + newest_->x != sx ||
           int64_t{same_->y} + other_->y + newest_->y != sy);
  DeleteProbe(probes.Last());
  newest_ = other_ = same_ = nullptr;
}

void BOUNDARYWALKER::Simplify() {
  OBPOINT* first = probes.First();
  if (!first) return;
  startColour_ = first->colour;
  if (count_ <= 3)
    SimplifySmall();
  else
    SimplifyPolygon();
}

void BOUNDARYWALKER::SimplifySmall() {
  OBPOINT* first = probes.First();
  for (OBPOINT* p = first->Next(); p;) {
    OBPOINT* next = p->Next();
    bool drop = p->colour != first->colour;
    for (OBPOINT* q = first; !drop && q != p; q = q->Next()) drop = SamePlace(q, p);
    if (drop) DeleteProbe(p);
    p = next;
  }
  if (count_ == 3 && probes.Count() >= 3) {
    OBPOINT* second = first->Next();
    if (OrientationSign(*first, *second, *second->Next()) < 0) {
      second->Unlink();
      probes.Append(second);
    }
  }
}

void BOUNDARYWALKER::SimplifyPolygon() {
  OBPOINT* const p1 = probes.First();
  const int32_t sc = startColour_;
  OBPOINT* v = p1;
  while (v) {
    OBPOINT* n = v->Next();
    if (!n) break;
    // The wedge at v: the inner ray through a probe of the start colour, the outer ray
    // through the last of a run of probes of the other colour.
    OBPOINT* inner = n;
    OBPOINT* outer = n;
    if (n->colour == sc) {
      do outer = probes.NextWrap(outer);
      while (outer != n && outer->colour == sc);
      if (outer == n) outer = nullptr;
    } else {
      do inner = probes.NextWrap(inner);
      while (inner != n && inner->colour != sc);
      if (inner == n) inner = nullptr;
    }
    OBPOINT* next = nullptr;
    if (inner && outer) {
      while (outer->Next() && outer->Next()->colour != sc) outer = outer->Next();
      OBPOINT* c = n;
      while (c && !(CrossFrom(v, c, inner) <= 0 && CrossFrom(v, c, outer) >= 0)) c = c->Next();
      // Narrow the wedge until a probe leaves it; the ray on that side is the next vertex.
      while (c) {
        if (c->colour == sc) {
          if (CrossFrom(v, c, inner) <= 0) {
            if (CrossFrom(v, c, outer) >= 0) {
              inner = c;
            } else {
              next = outer;
              break;
            }
          }
        } else if (CrossFrom(v, c, outer) >= 0) {
          if (CrossFrom(v, c, inner) <= 0) {
            outer = c;
          } else {
            next = inner;
            break;
          }
        }
        if (c == p1) break;
        c = probes.NextWrap(c);
      }
    }
    // Drop the probes between v and the next vertex; a vertex behind v (or none) ends the
    // polygon at v.
    OBPOINT* q = v->Next();
    while (q && q != next) q = q->Next();
    if (!next || !q) {
      while (OBPOINT* r = v->Next()) DeleteProbe(r);
      break;
    }
    while (v->Next() != next) DeleteProbe(v->Next());
    v = next;
  }
}

RECORD* TRACER::AddPoint(float x, float y, int32_t colour) {
  RECORD* r = NewRecord();
  r->x = r->foundX = x;
  r->y = r->foundY = y;
  r->type = kPointNew;
  r->colour = colour;
  points.Append(r);
  return r;
}

RECORD* TRACER::AddPoint(const OBPOINT& probe) {
  RECORD* r = AddPoint(static_cast<float>(probe.x), static_cast<float>(probe.y), probe.colour);
  r->walk = probe.index;
  return r;
}

void TRACER::BuildPoints() {
  LIST<OBPOINT>& probes = walker.probes;
  const int32_t n = probes.Count();
  if (n > 0) {
    OBPOINT* p = probes.First();
    int32_t k = 0;
    while (k < n && SamePlace(p, probes.NextWrap(p))) {
      p = probes.NextWrap(p);
      ++k;
    }
    if (k == n) {
      AddPoint(*probes.First());
    } else {
      for (int32_t j = k; j < n; ++j) {
        OBPOINT* q = probes.NextWrap(p);
        if (!SamePlace(p, q)) AddPoint(*q);
        p = q;
      }
    }
  }
  walker.ClearPoints();
  pointCount = points.Count();
}

void TRACER::RemovePoint(RECORD* p) {
  DeleteRecord(p);
  if (pointCount > 0) --pointCount;
}

void TRACER::DeleteAllPoints() {
  while (RECORD* r = points.First()) DeleteRecord(r);
}

void TRACER::DeleteAllEdges() {
  while (EDGE* e = edges.First()) DeleteEdge(e);
}

void TRACER::ClearLists() {
  DeleteAllPoints();
  DeleteAllEdges();
  while (RECORD* r = output.First()) DeleteRecord(r);
  pointCount = 0;
}

void TRACER::TraceAll(const IMAGE& source) {
  walker.finder.Start(source);
  while (walker.NextContour()) {
    if (abortCheck) {
      const int32_t answer = abortCheck(0, 0);
      if (answer != 0) throw EngineException(answer, "trace stopped");
    }
    TraceOne();
  }
}

void TRACER::TraceOne() {
  if (const OBPOINT* first = walker.probes.First()) hole = first->colour == 0 ? 1 : 0;
  BuildPoints();
  CentreOnBoundary();
  FitSidesToBoundary();
  FitContour();
}

void TRACER::FitSidesToBoundary() {
  const int32_t n = pointCount;
  const std::vector<TRACECRACK>& cracks = walker.cracks;
  for (RECORD* r = points.First(); r; r = r->Next()) {
    r->foundX = r->x;
    r->foundY = r->y;
  }
  if (n < 3 || cracks.empty()) return;
  scratchRecords_.clear();
  for (RECORD* r = points.First(); r; r = r->Next()) {
    if (r->walk < 0) return;
    scratchRecords_.push_back(r);
  }
  // Each side's line: a point of it (from) and its direction.
  std::vector<TRACESIDE>& lines = scratchSides_;
  lines.resize(static_cast<size_t>(n));
  // The vertices come in walk order (the last side wraps round to the first vertex), so one
  // pass over the crossings serves every side.
  auto c = std::lower_bound(cracks.begin(), cracks.end(), scratchRecords_[0]->walk,
                            [](const TRACECRACK& k, int32_t i) { return k.index < i; });
  for (int32_t i = 0; i < n; ++i) {
    const RECORD* a = scratchRecords_[static_cast<size_t>(i)];
    const RECORD* b = scratchRecords_[static_cast<size_t>((i + 1) % n)];
    const DPOINT d = b->Pos() - a->Pos();
    const double len = std::sqrt(d.Dot(d));
    TRACESIDE& l = lines[static_cast<size_t>(i)];
    l.from = a->Pos();
    l.u = len > 0 ? d * (1.0 / len) : DPOINT{0, 0};
    // Sums about the side's first point, which keeps them small: over the crossings well
    // inside the side, and over all of them. The crossings of the turn at either end belong
    // to both sides; a short side has too few without them.
    struct Sums {
      double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
      int32_t count = 0;
      void Add(double x, double y) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        ++count;
      }
    } inside, all;
    const double margin = 0.25 * tolerance;
    auto add = [&](const TRACECRACK& k) {
      const double x = (k.inkX + k.paperX) * 0.5 - l.from.x, y = (k.inkY + k.paperY) * 0.5 - l.from.y;
      const double t = x * l.u.x + y * l.u.y;
      all.Add(x, y);
      if (t >= margin && t <= len - margin) inside.Add(x, y);
    };
    const int32_t to = b->walk;
    if (to < a->walk) {
      for (; c != cracks.end(); ++c) add(*c);
      c = cracks.begin();
    }
    for (; c != cracks.end() && c->index < to; ++c) add(*c);
    constexpr int32_t kEnough = 4;
    const Sums& use = inside.count >= kEnough ? inside : all;
    if (!(len > 0) || use.count < kEnough) continue;
    const double sx = use.sx, sy = use.sy, sxx = use.sxx, sxy = use.sxy, syy = use.syy;
    const int32_t count = use.count;
    const double mx = sx / count, my = sy / count;
    const DPOINT origin = l.from;
    l.from = {origin.x + mx, origin.y + my};
    {
      // The principal axis of the points: half the angle of (sxx - syy, 2 sxy) about their mean.
      const double cxx = sxx - sx * mx, cxy = sxy - sx * my, cyy = syy - sy * my;
      const double ea = cxx - cyy, eb = 2 * cxy, r = std::sqrt(ea * ea + eb * eb);
      if (r > 0) {
        DPOINT dir{std::sqrt(std::max(0.0, 0.5 * (1 + ea / r))), std::sqrt(std::max(0.0, 0.5 * (1 - ea / r)))};
        if (eb < 0) dir.y = -dir.y;
        if (dir.Dot(l.u) < 0) dir = dir * -1.0;
        if (dir.Dot(l.u) > 0.87) l.u = dir;
      }
    }
  }
  scratchMoved_.clear();
  for (int32_t i = 0; i < n; ++i) {
    const TRACESIDE& a = lines[static_cast<size_t>((i + n - 1) % n)];
    const TRACESIDE& b = lines[static_cast<size_t>(i)];
    RECORD* r = scratchRecords_[static_cast<size_t>(i)];
    const DPOINT v = r->Pos();
    auto project = [&](const TRACESIDE& l) { return l.from + l.u * (v - l.from).Dot(l.u); };
    const double den = a.u.x * b.u.y - a.u.y * b.u.x;
    // At a sharp turn both lines lean on the crossings of the turn itself: the vertex stays.
    if (std::fabs(den) > 0.9) {
      scratchMoved_.push_back(v);
      continue;
    }
    DPOINT x = (project(a) + project(b)) * 0.5;
    if (std::fabs(den) > 0.2) {
      const DPOINT w = b.from - a.from;
      x = a.from + a.u * ((w.x * b.u.y - w.y * b.u.x) / den);
    }
    const DPOINT dv = x - v;
    const double m = std::sqrt(dv.Dot(dv));
    // No vertex leaves the pixel it stands for.
    if (m > 0.5 * tolerance) x = v + dv * (0.5 * tolerance / m);
    scratchMoved_.push_back(x);
  }
  for (int32_t i = 0; i < n; ++i) {
    scratchRecords_[static_cast<size_t>(i)]->x = static_cast<float>(scratchMoved_[static_cast<size_t>(i)].x);
    scratchRecords_[static_cast<size_t>(i)]->y = static_cast<float>(scratchMoved_[static_cast<size_t>(i)].y);
  }
  scratchMoved_.clear();
}

// The polygon's vertices are pixel centres: where an edge runs between two centres of one
// colour, the boundary lies half the distance to the next parallel line of pixel centres
// further out (or in). Each such edge moves by that much, and each vertex goes to where its
// two moved edges meet; an edge between the two colours already runs across the boundary.
void TRACER::CentreOnBoundary() {
  const int32_t n = pointCount;
  if (n == 2) {
    // A straight line one step wide along an axis: the bar its pixels make, not a lens
    // between their centres, which would lose the end pixels.
    RECORD* p = points.First();
    RECORD* q = p->Next();
    if (p->colour != q->colour || (p->x != q->x && p->y != q->y)) return;
    const DPOINT d = q->Pos() - p->Pos();
    const DPOINT u = d * (1.0 / std::sqrt(d.Dot(d)));
    const DPOINT h = u * (0.5 * tolerance);
    // The start colour lies right of the walk: the bar runs round it that way.
    const DPOINT side = DPOINT{u.y, -u.x} * (0.5 * tolerance * (p->colour == (hole ? 0 : 1) ? 1.0 : -1.0));
    const DPOINT a = p->Pos(), b = q->Pos();
    const DPOINT corners[4] = {a - h - side, b + h - side, b + h + side, a - h + side};
    RECORD* r[4] = {p, q, nullptr, nullptr};
    for (int32_t i = 2; i < 4; ++i) {
      r[i] = NewRecord();
      r[i]->colour = p->colour;
      r[i]->walk = i == 2 ? q->walk : p->walk;
      r[i]->InsertAfter(r[i - 1]);
    }
    for (int32_t i = 0; i < 4; ++i) {
      r[i]->x = static_cast<float>(corners[i].x);
      r[i]->y = static_cast<float>(corners[i].y);
    }
    pointCount = 4;
    return;
  }
  if (n < 3) return;
  const int32_t startColour = hole ? 0 : 1;
  scratchRecords_.clear();
  for (RECORD* r = points.First(); r; r = r->Next()) scratchRecords_.push_back(r);
  std::vector<TRACESIDE>& sides = scratchSides_;
  sides.resize(static_cast<size_t>(n));
  const double lattice = tolerance;  // the walk's step
  for (int32_t i = 0; i < n; ++i) {
    const RECORD* p = scratchRecords_[static_cast<size_t>(i)];
    const RECORD* q = scratchRecords_[static_cast<size_t>((i + 1) % n)];
    const DPOINT d = q->Pos() - p->Pos();
    const double len = std::sqrt(d.x * d.x + d.y * d.y);
    TRACESIDE& s = sides[static_cast<size_t>(i)];
    s.u = len > 0 ? d * (1.0 / len) : DPOINT{0, 0};
    const int32_t same = (p->colour == startColour) + (q->colour == startColour);
    if (same == 1 && cornerCos <= 1.0 && len >= 3 * tolerance) {
      // A long side from one colour to the other that leans by less than a step is the
      // boundary along an axis: it goes half way between its ends, as the edges that
      // straighten later do.
      const double lim = 1.05 * tolerance;
      if (std::fabs(d.x) < lim && d.x != 0) {
        s.u = {0, d.y > 0 ? 1.0 : -1.0};
        s.shift = {d.x * 0.5, 0};
        s.from = p->Pos() + s.shift;
        continue;
      }
      if (std::fabs(d.y) < lim && d.y != 0) {
        s.u = {d.x > 0 ? 1.0 : -1.0, 0};
        s.shift = {0, d.y * 0.5};
        s.from = p->Pos() + s.shift;
        continue;
      }
    }
    // Lattice lines along the primitive step (a, b) lie 1 / |(a, b)| steps apart. The start
    // colour is on the right of the walk.
    const int64_t ax = std::llabs(std::llround(d.x / lattice)), ay = std::llabs(std::llround(d.y / lattice));
    const int64_t g = std::gcd(ax, ay);
    const double step =
        g ? std::sqrt(double(ax / g) * double(ax / g) + double(ay / g) * double(ay / g)) : 1.0;
    s.shift = DPOINT{-s.u.y, s.u.x} * ((same - 1) * 0.5 * lattice / step);
    s.from = p->Pos() + s.shift;
  }
  // A vertex where the polygon turns back on itself is the tip of a line one step wide (or of
  // a slit as narrow): its two sides run on parallel lines, and the pixel there ends half a
  // step beyond its centre. It becomes the two corners of that end.
  std::vector<RECORD*>& tips = scratchTips_;
  tips.clear();
  for (int32_t i = 0; i < n; ++i) {
    const TRACESIDE& a = sides[static_cast<size_t>((i + n - 1) % n)];
    const TRACESIDE& b = sides[static_cast<size_t>(i)];
    RECORD* r = scratchRecords_[static_cast<size_t>(i)];
    const DPOINT p = r->Pos();
    const double den = a.u.x * b.u.y - a.u.y * b.u.x;
    DPOINT v;
    if (a.u.Dot(b.u) < -0.9 && std::fabs(den) < 0.1) {
      scratchMoved_.push_back(a.from + a.u * ((p - a.from).Dot(a.u) + 0.5 * lattice));
      scratchMoved_.push_back(b.from + b.u * ((p - b.from).Dot(b.u) - 0.5 * lattice));
      tips.push_back(r);
      continue;
    }
    if (std::fabs(den) < 1e-9) {
      v = p + (a.shift + b.shift) * 0.5;
    } else {
      const DPOINT w = b.from - a.from;
      v = a.from + a.u * ((w.x * b.u.y - w.y * b.u.x) / den);
    }
    // A sharp spike would send the meeting point far out: no vertex moves more than a pixel.
    const DPOINT dv = v - p;
    const double m = std::sqrt(dv.x * dv.x + dv.y * dv.y);
    if (m > 1.0) v = p + dv * (1.0 / m);
    scratchMoved_.push_back(v);
  }
  size_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    RECORD* r = scratchRecords_[static_cast<size_t>(i)];
    r->x = static_cast<float>(scratchMoved_[k].x);
    r->y = static_cast<float>(scratchMoved_[k].y);
    ++k;
    if (std::find(tips.begin(), tips.end(), r) == tips.end()) continue;
    RECORD* second = NewRecord();
    second->x = static_cast<float>(scratchMoved_[k].x);
    second->y = static_cast<float>(scratchMoved_[k].y);
    second->colour = r->colour;
    second->walk = r->walk;
    second->InsertAfter(r);
    ++pointCount;
    ++k;
  }
  scratchMoved_.clear();
}
