// Rings of the overlap remover: extracted from the linked edges, measured, nested by area,
// simplified and emitted as pieces of their source links.
#include "engine/overlap/overlap.h"

#include "engine/outline/segments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

IPOINT Half(const IPOINT& p) { return {p.x / 2, p.y / 2}; }

// The comparison is exact, without tolerance: 0 to 0.25 and 0.25 to 1 of one link join, while any
// gap keeps two pieces apart.
bool Continues(const OLEDGE* a, const OLEDGE* b) { return b->link == a->link && b->t0 == a->t1; }

bool Straight(const OLEDGE* e) { return !(e->flags & (OLEDGE::kCubic | OLEDGE::kQuadratic)); }

// b goes into a: a takes its end, parameter, successor and flags.
void Absorb(OLEDGE* a, const OLEDGE* b) {
  // b stays in its pool but leaves the ring, so a head that points at it has to be moved. The
  // merged flags preserve kFirst and kLast, by which EmitRing picks its starting edge.
  a->x1 = b->x1;
  a->y1 = b->y1;
  a->t1 = b->t1;
  a->v1 = b->v1;
  a->next = b->next;
  a->flags |= b->flags;
}

}  // namespace

// Uses the edge's own ends and not its parameters, because Simplify may have joined pieces of
// several straight links into it.
void VECTORLINK::EmitPiece(CONTOUR_ITERATOR& r, const OLEDGE& e) const {
  r.Line({Half({e.x0, e.y0}), Half({e.x1, e.y1})});
}

// Rounded crossings can put the ends of a piece off the curve, so each handle moves with its own
// end. For sub.p0 = (10, 10), sub.p1 = (20, 10) and a start of (12, 10), the handle goes to (22,
// 10) and leaves as (11, 5).
void CURVELINK::EmitPiece(CONTOUR_ITERATOR& r, const OLEDGE& e) const {
  const BEZIER sub = curve.Sub(e.t0, e.t1);
  const IPOINT start = {e.x0, e.y0}, end = {e.x1, e.y1};
  r.CurveTo({Half(start), Half(sub.p1 + (start - sub.p0)), Half(sub.p2 + (end - sub.p3)), Half(end)});
}

void SPLINELINK::EmitPiece(CONTOUR_ITERATOR& r, const OLEDGE& e) const {
  QBEZIER sub = quad.Sub(e.t0, e.t1);
  const IPOINT start = {e.x0, e.y0};
  // The single control point can follow one end only and takes the start's shift. Nothing is
  // halved, as quadratics travel at doubled coordinates.
  sub.c = sub.c + (start - sub.s);
  sub.s = start;
  sub.e = {e.x1, e.y1};
  r.QuadTo(sub, flag);
}

int64_t OLRING::EdgeCount() const {
  int64_t n = 0;
  const OLEDGE* e = head;
  do {
    ++n;
    e = e->next;
  } while (e != head);
  return n;
}

// A shoelace sum over the flattened edges gives twice the signed area: a counter-clockwise 2 by 2
// square sums to 8, a clockwise one to -8, stored as 8 with kClockwise.
void OLRING::Measure() {
  xMin = yMin = std::numeric_limits<int32_t>::max();
  xMax = yMax = std::numeric_limits<int32_t>::min();
  int64_t sum = 0;
  const OLEDGE* e = head;
  do {
    for (const IPOINT& p : {IPOINT{e->x0, e->y0}, IPOINT{e->x1, e->y1}}) {
      xMin = std::min(xMin, p.x);
      yMin = std::min(yMin, p.y);
      xMax = std::max(xMax, p.x);
      yMax = std::max(yMax, p.y);
    }
    sum += int64_t{e->x0} * e->y1 - int64_t{e->x1} * e->y0;
    e = e->next;
  } while (e != head);
  flags = 0;
  if (sum < 0) {
    sum = -sum;
    flags |= kClockwise;
  } else if (sum == 0) {
    flags |= kFlat;
  }
  area = sum;
}

// Halves before multiplying, the way Half does, so this is the area at the rounded points: the
// triangle (0, 0), (1, 0), (0, 1) has area 1 in Measure but 0 here.
int64_t OLRING::HalvedArea() const {
  int64_t sum = 0;
  const OLEDGE* e = head;
  do {
    sum += int64_t{e->x0 / 2} * (e->y1 / 2) - int64_t{e->x1 / 2} * (e->y0 / 2);
    e = e->next;
  } while (e != head);
  return sum;
}

DPOINT OLRING::TestPoint() const {
  // The lowest-keyed vertex, and the edges that arrive there and leave it.
  const OLEDGE* e = head;
  const OLEDGE* best = head;
  do {
    if (e->EndKey() < best->EndKey()) best = e;
    e = e->next;
  } while (e != head);
  const OLEDGE* f = best->next;
  // Rise of the two edges 0.9 to the right of the vertex. No vertex lies further left and
  // coordinates are whole, so an edge that is not vertical runs at least 1 to the right and
  // reaches that far; a vertical edge gives its full height.
  const double dE = best->x0 == best->x1 ? double(best->y0) - best->y1
                                         : (double(best->y0) - best->y1) * 0.9 / (double(best->x0) - best->x1);
  const double dF =
      f->x1 == f->x0 ? double(f->y1) - f->y0 : (double(f->y1) - f->y0) * 0.9 / (double(f->x1) - f->x0);
  // Aims between the two edges. For a counter-clockwise square from (0, 0) to (10, 10), dE is 10
  // and dF is 0; m = 5 is whole and drops to 4.5, giving (0.9, 4.5).
  double m = (dE + dF) / 2;
  // Off the whole units, so that the ray meets no vertex.
  if (m == std::floor(m)) {
    if (dF > m + 0.5)
      m += 0.5;
    else if (dF < m - 0.5)
      m -= 0.5;
    else
      m = (m + dF) / 2;
  }
  return {best->x1 + 0.9, best->y1 + m};
}

// The first test rejects horizontal edges, so the division never has a zero divisor.
int32_t OLRING::Crosses(const OLEDGE& e, const DPOINT& p) {
  return (e.y0 < p.y) != (e.y1 < p.y) && (p.y - e.y0) * (double(e.x1) - e.x0) / (double(e.y1) - e.y0) > p.x - e.x0;
}

int32_t OLRING::CountCrossings(const DPOINT& p) const {
  int32_t n = 0;
  const OLEDGE* e = head;
  do {
    n += Crosses(*e, p);
    e = e->next;
  } while (e != head);
  return n;
}

// Links each edge to the one before it and turns it round: a, b, c becomes c, b, a with head at c.
// Area, box and parent stay valid.
void OLRING::Reverse() {
  OLEDGE* last = head;
  while (last->next != head) last = last->next;
  OLEDGE* prev = last;
  OLEDGE* e = head;
  do {
    OLEDGE* n = e->next;
    e->next = prev;
    e->Reverse();
    prev = e;
    e = n;
  } while (e != head);
  head = last;
  flags ^= kClockwise | kReversed;
}

void OLRING::Simplify() {
  // Start where a piece does not continue the one before it, so that no run wraps round.
  const int64_t edges = EdgeCount();
  OLEDGE* e = head;
  for (int64_t i = 0; i < edges && Continues(e, e->next); ++i) e = e->next;
  head = e->next;
  OLEDGE* a = head;
  do {
    for (OLEDGE* b = a->next; b != a && b != head && Continues(a, b); b = a->next) Absorb(a, b);
    if (!(a->flags & OLEDGE::kCubic)) {
      for (OLEDGE* b = a->next; b != a && Straight(b) && !(a->flags & OLEDGE::kQuadratic); b = a->next) {
        // Exact integer test for one line: (0, 0) to (2, 2) followed by (2, 2) to (6, 6) gives 4 *
        // 2 on both sides, and the two become one edge even if their links differ.
        if (b->Dy() * a->Dx() != b->Dx() * a->Dy()) break;
        const bool wasHead = b == head;
        Absorb(a, b);
        // The outer loop ends on meeting head, so an absorbed head must give way to an edge still
        // in the ring.
        if (wasHead) head = a->next;
        if (a->flags & OLEDGE::kCubic) break;
      }
    }
    a = a->next;
  } while (a != head);
}

void OLRING::Emit(CONTOUR_ITERATOR& r, OLEDGE* start) const {
  r.MoveTo(Half({start->x0, start->y0}), 0);
  const OLEDGE* e = start;
  do {
    e->link->EmitPiece(r, *e);
    e = e->next;
  } while (e != start);
  r.Close();
}

void OVERLAP::ExtractRings() {
  // Edges that were turned round for the sweep's key order go back to their source's direction
  // before the chains are followed.
  for (OLEDGE* e : edges_)
    if (e->flags & OLEDGE::kAgainst) e->Reverse();
  WalkRings(edges_.begin(), edges_.end(), rings_);
}

void OVERLAP::WalkRings(OLEDGE* const* from, OLEDGE* const* to, OLLIST<OLRING>& rings) {
  // Each chain is followed from an edge not yet taken; whenever it comes back to a point it
  // passed, the loop since then is closed as a ring of its own, so rings never touch
  // themselves. A chain that breaks off is closed onto its first edge.
  std::vector<OLEDGE*>& path = path_;
  std::vector<int32_t>& at = pathIndex_;
  at.assign(static_cast<size_t>(vertexCount_), -1);
  auto close = [&](size_t start) {
    path.back()->next = path[start];
    OLRING ring;
    ring.head = path[start];
    rings.Push(ring);
    for (size_t k = start; k < path.size(); ++k) at[static_cast<size_t>(path[k]->v0)] = -1;
    path.resize(start);
  };
  for (OLEDGE* const* it = from; it != to; ++it) {
    OLEDGE* first = *it;
    if ((first->flags & OLEDGE::kTaken) || !first->next) continue;
    path.clear();
    for (OLEDGE* e = first; e;) {
      e->flags |= OLEDGE::kTaken;
      at[static_cast<size_t>(e->v0)] = static_cast<int32_t>(path.size());
      path.push_back(e);
      OLEDGE* n = e->next;
      if (!n) break;
      // With e0, e1, e2 on the chain and e2 leading back to e1's start, seen is 1: e1 and e2
      // become a ring, while e0 stays on the chain and is linked to n.
      const int32_t seen = at[static_cast<size_t>(n->v0)];
      if (seen >= 0) {
        close(static_cast<size_t>(seen));
        // The chain goes on from the edge that led into the loop.
        if (!path.empty()) path.back()->next = n;
      }
      e = n->flags & OLEDGE::kTaken ? nullptr : n;
    }
    if (!path.empty()) close(0);
  }
}

namespace {

// Rays around a vertex, clockwise from straight up.
bool ClockwiseBefore(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  // The cross product orders only rays within a half turn, so the right half with straight up
  // comes first, then the left half with straight down.
  const int32_t ha = ax > 0 || (ax == 0 && ay > 0) ? 0 : 1, hb = bx > 0 || (bx == 0 && by > 0) ? 0 : 1;
  if (ha != hb) return ha < hb;
  return ax * by - ay * bx < 0;
}

}  // namespace

void OVERLAP::JoinFaces(std::vector<OLEDGE*>& edges) {
  std::vector<int32_t>& ends = pathIndex_;
  ends.assign(static_cast<size_t>(vertexCount_), 0);
  bool touching = false;
  for (const OLEDGE* e : edges) {
    // A single ring passing a vertex gives it two ends; more means that rings touch there.
    touching |= ++ends[static_cast<size_t>(e->v0)] > 2;
    touching |= ++ends[static_cast<size_t>(e->v1)] > 2;
  }
  if (!touching) return;
  struct Ray {
    int32_t vertex;
    OLEDGE* edge;
    int64_t x, y;
    bool arrives;
  };
  std::vector<Ray> rays;
  for (OLEDGE* e : edges) {
    if (ends[static_cast<size_t>(e->v0)] > 2) rays.push_back({e->v0, e, e->Dx(), e->Dy(), false});
    if (ends[static_cast<size_t>(e->v1)] > 2) rays.push_back({e->v1, e, -e->Dx(), -e->Dy(), true});
  }
  std::stable_sort(rays.begin(), rays.end(), [](const Ray& a, const Ray& b) {
    return a.vertex != b.vertex ? a.vertex < b.vertex : ClockwiseBefore(a.x, a.y, b.x, b.y);
  });
  for (size_t from = 0; from < rays.size();) {
    size_t to = from;
    while (to < rays.size() && rays[to].vertex == rays[from].vertex) ++to;
    const size_t n = to - from;
    const Ray* star = rays.data() + from;
    // A star whose rays do not alternate keeps the links it has. Two counter-clockwise squares
    // touching at a corner, one upper right and one lower left, read arrive, leave, arrive, leave
    // from straight up, and each arrival goes on along its own square.
    bool alternating = n % 2 == 0;
    for (size_t i = 0; alternating && i < n; ++i) alternating = star[i].arrives != star[(i + 1) % n].arrives;
    // The fill lies left of every edge: an arriving edge goes on along the next ray
    // clockwise, which bounds the same filled corner.
    if (alternating)
      for (size_t i = 0; i < n; ++i)
        if (star[i].arrives) star[i].edge->next = star[(i + 1) % n].edge;
    from = to;
  }
}

void OVERLAP::SortByArea() {
  // Negated areas make the min-heap hand out the largest first. Flat rings are left out here and
  // so reach neither collector.
  MINHEAP heap;
  for (OLRING& r : rings_)
    if (!(r.flags & OLRING::kFlat)) heap.Push(-r.area, reinterpret_cast<intptr_t>(&r));
  while (heap.Count()) sorted_.Push(reinterpret_cast<OLRING*>(heap.Pop()));
}

void OVERLAP::FindParents() {
  const int32_t n = sorted_.Count();
  if (n < 2) return;
  // An enclosing ring holds the test point, so only the rings whose boxes cover the point's
  // cell of a grid need the crossing test; tried from the smallest, as the list is sorted.
  int64_t xMin = sorted_[1]->xMin, yMin = sorted_[1]->yMin, xMax = sorted_[1]->xMax, yMax = sorted_[1]->yMax;
  for (const OLRING* r : sorted_) {
    xMin = std::min<int64_t>(xMin, r->xMin);
    yMin = std::min<int64_t>(yMin, r->yMin);
    xMax = std::max<int64_t>(xMax, r->xMax);
    yMax = std::max<int64_t>(yMax, r->yMax);
  }
  const int64_t side = std::clamp<int64_t>(static_cast<int64_t>(std::sqrt(double(n))), 1, 256);
  const double cellW = double(xMax - xMin + 1) / side, cellH = double(yMax - yMin + 1) / side;
  auto column = [&](double x) { return std::clamp<int64_t>(static_cast<int64_t>((x - xMin) / cellW), 0, side - 1); };
  auto row = [&](double y) { return std::clamp<int64_t>(static_cast<int64_t>((y - yMin) / cellH), 0, side - 1); };
  std::vector<std::vector<int32_t>> cells(static_cast<size_t>(side * side));
  // Rings of many edges that are asked often get their edges sorted into bands of y.
  struct Bands {
    int64_t yMin;
    double height;
    std::vector<std::vector<const OLEDGE*>> edges;
  };
  std::unordered_map<const OLRING*, std::pair<int32_t, Bands>> banded;
  auto crossings = [&](const OLRING* q, const DPOINT& test) {
    auto& [asked, bands] = banded[q];
    // The equality builds the bands once, at the sixteenth question: a ring of 400 edges gets 100
    // of them.
    if (++asked == 16 && q->EdgeCount() > 64) {
      const int64_t count = std::min<int64_t>(q->EdgeCount() / 4, 1024);
      bands.yMin = q->yMin;
      bands.height = double(q->yMax - q->yMin + 1) / count;
      bands.edges.resize(static_cast<size_t>(count));
      const OLEDGE* e = q->head;
      do {
        const int64_t lo = static_cast<int64_t>((std::min(e->y0, e->y1) - bands.yMin) / bands.height);
        const int64_t hi = static_cast<int64_t>((std::max(e->y0, e->y1) - bands.yMin) / bands.height);
        // An edge goes into every band its height touches, so a ray needs only the edges of its
        // own band.
        for (int64_t b = lo; b <= hi && b < count; ++b) bands.edges[static_cast<size_t>(b)].push_back(e);
        e = e->next;
      } while (e != q->head);
    }
    if (bands.edges.empty()) return q->CountCrossings(test);
    const int64_t b = static_cast<int64_t>((test.y - bands.yMin) / bands.height);
    if (b < 0 || b >= static_cast<int64_t>(bands.edges.size())) return 0;
    int32_t n = 0;
    for (const OLEDGE* e : bands.edges[static_cast<size_t>(b)]) n += OLRING::Crosses(*e, test);
    return n;
  };
  auto qualifies = [&](const OLRING* q, const OLRING* p, const DPOINT& test) {
    // Bounds may be equal, so a duplicate can become the child of its twin, which the even-odd
    // rule in Classify relies on. An odd crossing count means inside.
    return q->xMin <= p->xMin && q->yMin <= p->yMin && q->xMax >= p->xMax && q->yMax >= p->yMax &&
           (crossings(q, test) & 1);
  };
  for (int32_t i = 1; i <= n; ++i) {
    OLRING* p = sorted_[i];
    if (i > 1) {
      const DPOINT test = p->TestPoint();
      if (test.x >= xMin && test.x <= xMax && test.y >= yMin && test.y <= yMax) {
        const auto& in = cells[static_cast<size_t>(row(test.y) * side + column(test.x))];
        for (auto it = in.rbegin(); it != in.rend(); ++it)
          if (qualifies(sorted_[*it], p, test)) {
            p->parent = sorted_[*it];
            break;
          }
      } else {
        for (int32_t j = i - 1; j >= 1; --j)
          if (qualifies(sorted_[j], p, test)) {
            p->parent = sorted_[j];
            break;
          }
      }
    }
    // Entered only after its own search, so the cells hold rings earlier in the list, and the
    // first match from the back is the smallest that encloses.
    for (int64_t y = row(p->yMin); y <= row(p->yMax); ++y)
      for (int64_t x = column(p->xMin); x <= column(p->xMax); ++x) cells[static_cast<size_t>(y * side + x)].push_back(i);
  }
}
