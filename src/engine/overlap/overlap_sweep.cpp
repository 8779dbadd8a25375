// The two sweeps of the overlap remover: links become straight edges, the first sweep cuts
// neighbouring edges at their crossings, the second links arriving and leaving edges around
// every vertex.
#include "engine/overlap/overlap.h"

#include "engine/outline/segments.h"
#include "foundation/errors.h"
#include "foundation/sys_utils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Wide = __int128;

// ceil(num / den - 1/2), exactly; den is not 0.
Wide NearestHalfDownQuotient(Wide num, Wide den) {
  // Small enough for doubles, and clear of a half: the quotient rounds the same way.
  constexpr Wide kExact = Wide{1} << 52;
  if (num < kExact && num > -kExact && den < kExact && den > -kExact) {
    const double q = double(num) / double(den), f = q - std::floor(q);
    if (std::fabs(f - 0.5) > 1e-6) return static_cast<Wide>(static_cast<int64_t>(std::ceil(q - 0.5)));
  }
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const Wide n = 2 * num - den, d = 2 * den;
  return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

bool InRange(Wide v, int32_t a, int32_t b) {
  const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  return v >= lo && v <= hi;
}

uint16_t EndFlags(int32_t ends) {
  return static_cast<uint16_t>((ends & 1 ? OLEDGE::kFirst : 0) | (ends & 2 ? OLEDGE::kLast : 0));
}

void CheckRange(std::initializer_list<IPOINT> points) {
  for (const IPOINT& p : points)
    if (IsPointOutOfRange(p)) throw EngineException(OVERLAP::kOutOfRange, "coordinate too large for the overlap sweep");
}

int32_t Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

int32_t BitsOf(uint64_t v) {
  int32_t n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// The x and y of a point key.
int64_t KeyX(int64_t key) { return key >> 32; }
uint32_t KeyY(int64_t key) { return static_cast<uint32_t>(key); }

// Point keys mapped, in the same order, onto the fewest bits that hold the points given.
class KeyRanks {
public:
  void Add(int64_t key) {
    xMin_ = std::min(xMin_, KeyX(key));
    xMax_ = std::max(xMax_, KeyX(key));
    yMin_ = std::min(yMin_, KeyY(key));
    yMax_ = std::max(yMax_, KeyY(key));
  }
  void Done() {
    if (xMin_ > xMax_) return;  // no points
    yBits_ = BitsOf(uint64_t{yMax_} - yMin_);
    bits_ = yBits_ + BitsOf(static_cast<uint64_t>(xMax_ - xMin_));
  }
  uint64_t Rank(int64_t key) const {
    return (static_cast<uint64_t>(KeyX(key) - xMin_) << yBits_) | (KeyY(key) - yMin_);
  }
  int32_t Bits() const { return bits_; }

private:
  int64_t xMin_ = std::numeric_limits<int64_t>::max(), xMax_ = std::numeric_limits<int64_t>::min();
  uint32_t yMin_ = std::numeric_limits<uint32_t>::max(), yMax_ = 0;
  int32_t yBits_ = 0, bits_ = 0;
};

// Sorts keys made of a rank above indexBits bits of position on their ranks, of rankBits
// bits, keeping positions in order: a pass for each digit.
void RadixSortRanks(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch, int32_t indexBits, int32_t rankBits) {
  const size_t n = keys.size();
  if (n < 2 || rankBits <= 0) return;
  // Digits of about as many buckets as keys.
  const int32_t widest = std::clamp(BitsOf(n) - 1, 4, 11);
  const int32_t passes = (rankBits + widest - 1) / widest, digit = (rankBits + passes - 1) / passes;
  const uint64_t mask = (uint64_t{1} << digit) - 1;
  scratch.resize(n);
  uint64_t* from = keys.data();
  uint64_t* to = scratch.data();
  uint32_t count[(1 << 11) + 1];
  for (int32_t shift = indexBits; shift < indexBits + rankBits; shift += digit) {
    std::fill(count, count + mask + 2, 0u);
    for (size_t i = 0; i < n; ++i) ++count[((from[i] >> shift) & mask) + 1];
    if (count[((from[0] >> shift) & mask) + 1] == n) continue;  // one digit throughout
    for (uint64_t d = 1; d <= mask + 1; ++d) count[d] += count[d - 1];
    for (size_t i = 0; i < n; ++i) to[count[(from[i] >> shift) & mask]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys.data()) std::copy(from, from + n, keys.data());
}

}  // namespace

void OLEDGE::Reverse() {
  std::swap(x0, x1);
  std::swap(y0, y1);
  std::swap(t0, t1);
  std::swap(v0, v1);
  clearOf = nullptr;
  uint16_t f = flags & (kCubic | kTaken | kQuadratic | kCancelled);
  if (flags & kPending) f |= kQueued;
  if (flags & kQueued) f |= kPending;
  if (flags & kFirst) f |= kLast;
  if (flags & kLast) f |= kFirst;
  if (!(flags & kAgainst)) f |= kAgainst;
  flags = f;
}

int32_t OLEDGE::Side(const OLEDGE& l, const OLEDGE& r) {
  const int64_t lx = l.Dx(), ly = l.Dy();
  int64_t s = (int64_t{r.y0} - l.y0) * lx - (int64_t{r.x0} - l.x0) * ly;
  if (s == 0) s = (int64_t{r.y1} - l.y0) * lx - (int64_t{r.x1} - l.x0) * ly;
  return Sign(s);
}

void VECTORLINK::MakeEdges(int32_t flags, OVERLAP& overlap) {
  CheckRange({start, end});
  overlap.AddEdge(start, end, 0.0, 1.0, this, EndFlags(flags));
}

void CURVELINK::MakeEdges(int32_t flags, OVERLAP& overlap) {
  CheckRange({curve.p0, curve.p1, curve.p2, curve.p3});
  overlap.AddCurveEdges(curve, this, OLEDGE::kCubic, flags);
}

void SPLINELINK::MakeEdges(int32_t flags, OVERLAP& overlap) {
  CheckRange({quad.s, quad.c, quad.e});
  // Raised to a cubic with the thirds truncated, as the flattening of quadratics does.
  BEZIER cubic;
  cubic.Set(quad.s, {(quad.s.x + 2 * quad.c.x) / 3, (quad.s.y + 2 * quad.c.y) / 3},
            {(quad.e.x + 2 * quad.c.x) / 3, (quad.e.y + 2 * quad.c.y) / 3}, quad.e);
  overlap.AddCurveEdges(cubic, this, OLEDGE::kQuadratic, flags);
}

void OLEDGEPOOL::NewBlock() {
  // Blocks of up to 1024 edges, so that they come from the heap rather than fresh pages.
  const size_t count = std::min<size_t>(size_ ? size_ * 2 : 256, 1024);
  blocks_.reserve(blocks_.size() + 1);
  blocks_.push_back(static_cast<OLEDGE*>(::operator new(count * sizeof(OLEDGE))));
  size_ = count;
  used_ = 0;
}

void OLEDGEPOOL::FreeAll() {
  for (OLEDGE* block : blocks_) ::operator delete(block);
  blocks_.clear();
  used_ = size_ = 0;
}

void OVERLAP::AddEdge(const IPOINT& a, const IPOINT& b, double t0, double t1, LINK* link, uint16_t flags) {
  if (a == b) return;
  OLEDGE* e = edgePool_.New({a.x, a.y, b.x, b.y, t0, t1, link, nullptr, 0, flags});
  if (e->StartKey() > e->EndKey()) e->Reverse();
  e->flags = static_cast<uint16_t>((e->flags & ~OLEDGE::kQueued) | OLEDGE::kPending);
  PushEvent(e, e->StartKey());
  edges_.Push(e);
}

void OVERLAP::AddCurveEdges(const BEZIER& curve, LINK* link, uint16_t piece, int32_t ends) {
  STEPPOINT points[kFlattenMaxPoints];
  const int32_t count = curve.FlattenSteps(points, kFlattenMaxPoints);
  if (count <= 0) return;
  const double steps = points[count - 1].step > 0 ? points[count - 1].step : 1;
  IPOINT from = curve.p0;
  double t = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t flags = piece;
    if (i == 0 && (ends & 1)) flags |= OLEDGE::kFirst;
    if (i == count - 1 && (ends & 2)) flags |= OLEDGE::kLast;
    const IPOINT to = {points[i].x, points[i].y};
    const double next = i == count - 1 ? 1.0 : points[i].step / steps;
    AddEdge(from, to, t, next, link, flags);
    from = to;
    t = next;
  }
}

void OVERLAP::PushStart(OLEDGE* e, int64_t key) {
  if (starts0_.size() >= static_cast<size_t>(MINHEAP::kMaxCount)) throw EngineException(kListFull, "event list");
  try {
    starts0_.push_back({key, e});
  } catch (const std::bad_alloc&) {
    throw EngineException(kNoMemory, "event list");
  }
}

int32_t OVERLAP::NextEvent(int64_t* key) const {
  const bool listed = next_ < starts0_.size();
  if (events_.Count()) {
    const int64_t top = events_.TopKey();
    if (!listed || starts0_[next_].key > top) {
      *key = top;
      return 2;
    }
  }
  if (!listed) return 0;
  *key = starts0_[next_].key;
  return 1;
}

void OVERLAP::ClearEvents() {
  events_.Empty();
  starts0_.clear();
  next_ = 0;
}

void OVERLAP::MakeEdges() {
  ClearEvents();
  edges_.Clear();
  for (const OLCONTOUR* c = input_.Contours(); c; c = c->next)
    for (LINK* link = c->links; link; link = link->next)
      link->MakeEdges((link == c->links ? 1 : 0) | (link->next ? 0 : 2), *this);
}

void OVERLAP::Sweep() {
  // Crossings are finite, but the sweep may not split without end: its pieces stay within a
  // budget that grows with the input.
  const int64_t n = static_cast<int64_t>(EventCount());
  splitBudget_ = 2 * n * n + (int64_t{1} << 20);
  reorder_ = false;
  SweepOnce();
  // A crossing rounded to whole units moves the pieces of its edges a little, which can make
  // them cross edges that the sweep has already compared. Another pass over the pieces finds
  // those; a pass that splits nothing has compared every pair that could cross.
  //
  // Rounding turns the piece before a crossing about its start, and it can pass a neighbour
  // from the same start unseen and cross the edge beyond. Along edges that stay within a unit
  // of each other, every pass then moves such a crossing by one unit, for as many passes as
  // the edges are long. The first passes leave this be, so that outlines that settle within
  // them come out as they always have; later ones put such neighbours in order at once.
  for (int32_t pass = 2; splits_ && AnyCutLeft(); ++pass) {
    if (pass > kMostPasses) throw EngineException(kListFull, "overlap sweep does not settle");
    reorder_ = pass > kPlainPasses;
    for (OLEDGE* e : finished_) {
      e->flags = static_cast<uint16_t>((e->flags & ~OLEDGE::kQueued) | OLEDGE::kPending);
      PushEvent(e, e->StartKey());
    }
    finished_.Clear();
    SweepOnce();
  }
}

void OVERLAP::SweepOnce() {
  currentKey_ = std::numeric_limits<int64_t>::min();
  ClearRuns();
  finished_.Clear();
  splits_ = 0;
  ++work_.passes;
  // Equal keys keep the order the edges came in.
  KeyRanks ranks;
  for (size_t i = next_; i < starts0_.size(); ++i) {
    ranks.Add(starts0_[i].key);
    starts0_[i].edge->clearOf = nullptr;
  }
  ranks.Done();
  const size_t count = starts0_.size() - next_;
  const int32_t indexBits = BitsOf(count);
  if (ranks.Bits() + indexBits <= 64) {
    std::vector<uint64_t>& keys = sortKeys_;
    keys.resize(count);
    for (size_t i = 0; i < count; ++i) keys[i] = ranks.Rank(starts0_[next_ + i].key) << indexBits | i;
    RadixSortRanks(keys, sortScratch_, indexBits, ranks.Bits());
    const uint64_t mask = (uint64_t{1} << indexBits) - 1;
    startsScratch_.resize(count);
    for (size_t k = 0; k < count; ++k) startsScratch_[k] = starts0_[next_ + (keys[k] & mask)];
    std::copy(startsScratch_.begin(), startsScratch_.end(), starts0_.begin() + static_cast<std::ptrdiff_t>(next_));
  } else {
    // Ranks and positions do not fit one word together: far apart points, very many edges.
    std::stable_sort(starts0_.begin() + static_cast<std::ptrdiff_t>(next_), starts0_.end(),
                     [](const QueuedStart& a, const QueuedStart& b) { return a.key < b.key; });
  }
  sweeping_ = true;
  // Events come from the sorted list while its key is not above the heap's.
  int64_t key = 0;
  for (int32_t from = NextEvent(&key); from; from = NextEvent(&key)) {
    currentKey_ = key;
    starts_.Clear();
    bool ends = false;
    for (; from && key == currentKey_; from = NextEvent(&key)) {
      OLEDGE* e = from == 1 ? starts0_[next_++].edge : reinterpret_cast<OLEDGE*>(events_.Pop());
      if (e->flags & OLEDGE::kPending) {
        e->flags &= static_cast<uint16_t>(~OLEDGE::kPending);
        if (!(e->flags & OLEDGE::kQueued)) {
          e->flags |= OLEDGE::kQueued;
          PushEvent(e, e->EndKey());
        }
        starts_.Push(e);
      } else {
        ends = true;
      }
    }
    if (ends) RemoveEnded(currentKey_);
    for (int32_t i = 1; i <= starts_.Count(); ++i) InsertActive(starts_[i]);
  }
  sweeping_ = false;
  ClearEvents();
  starts_.Clear();
  ClearRuns();
}

OVERLAP::ActiveRun* OVERLAP::NewRun() {
  if (spareRuns_.empty()) {
    runPool_.push_back(std::make_unique<ActiveRun>());
    spareRuns_.push_back(runPool_.back().get());
  }
  ActiveRun* r = spareRuns_.back();
  spareRuns_.pop_back();
  r->count = 0;
  r->marked = false;
  r->Reset();
  return r;
}

void OVERLAP::ClearRuns() {
  spareRuns_.insert(spareRuns_.end(), runs_.begin(), runs_.end());
  runs_.clear();
}

bool OVERLAP::Before(RunPos p, RunPos* before) const {
  if (p.slot > 0) {
    *before = {p.run, p.slot - 1};
    return true;
  }
  for (int32_t r = p.run - 1; r >= 0; --r)
    if (runs_[static_cast<size_t>(r)]->count) {
      *before = {r, runs_[static_cast<size_t>(r)]->count - 1};
      return true;
    }
  return false;
}

bool OVERLAP::After(RunPos p, RunPos* after) const {
  if (p.slot + 1 < runs_[static_cast<size_t>(p.run)]->count) {
    *after = {p.run, p.slot + 1};
    return true;
  }
  for (size_t r = static_cast<size_t>(p.run) + 1; r < runs_.size(); ++r)
    if (runs_[r]->count) {
      *after = {static_cast<int32_t>(r), 0};
      return true;
    }
  return false;
}

inline int32_t OVERLAP::IntersectNeighbours(OLEDGE*& a, OLEDGE*& b) {
  // Neighbours are compared again and again as the list closes up; a pair that did not cut
  // and has not changed since still does not. Most neighbours lie apart in y.
  if ((a->clearOf == b && a->clearVersion == b->version) ||
      std::max(std::min(a->y0, a->y1), std::min(b->y0, b->y1)) > std::min(std::max(a->y0, a->y1), std::max(b->y0, b->y1)))
    return 0;
  return CutNeighbours(a, b);
}

inline int32_t OVERLAP::CompareAt(RunPos a, RunPos b) {
  const int64_t splits = splits_;
  const int32_t r = IntersectNeighbours(At(a), At(b));
  if (!r && splits == splits_) {
    runs_[static_cast<size_t>(a.run)]->mark[a.slot] = false;
    return 0;
  }
  ActiveRun &ra = *runs_[static_cast<size_t>(a.run)], &rb = *runs_[static_cast<size_t>(b.run)];
  ra.marked = rb.marked = true;
  if (r) return 1;
  ra.Include(*At(a));
  rb.Include(*At(b));
  // Cut edges may now cut their other neighbours.
  RunPos p = {0, 0};
  if (Before(a, &p)) Mark(p);
  Mark(a);
  Mark(b);
  return 0;
}

void OVERLAP::InsertActive(OLEDGE* e) {
  // After the last edge that e does not lie above; runs wholly below e's start are passed.
  RunPos at = {0, 0};
  for (int32_t r = static_cast<int32_t>(runs_.size()) - 1; r >= 0; --r) {
    ActiveRun& run = *runs_[static_cast<size_t>(r)];
    if (runs_.size() > 1 && !run.vertical && run.maxX0 <= e->x0 && e->x0 <= run.minX1 && e->y0 > run.maxY) continue;
    int32_t s = run.count - 1;
    while (s >= 0 && OLEDGE::Side(*run.edges[s], *e) == 1) --s;
    if (s >= 0) {
      at = {r, s + 1};
      break;
    }
  }
  if (runs_.empty()) runs_.push_back(NewRun());
  if (runs_[static_cast<size_t>(at.run)]->count == kRunSize) {
    ActiveRun* full = runs_[static_cast<size_t>(at.run)];
    if (runs_.size() == 1) full->Unknown();
    ActiveRun* half = NewRun();
    const int32_t keep = kRunSize / 2;
    half->count = kRunSize - keep;
    std::copy(full->edges + keep, full->edges + kRunSize, half->edges);
    std::copy(full->mark + keep, full->mark + kRunSize, half->mark);
    half->marked = full->marked;
    half->Include(*full);
    full->count = keep;
    runs_.insert(runs_.begin() + at.run + 1, half);
    if (at.slot > keep) at = {at.run + 1, at.slot - keep};
  }
  ActiveRun& run = *runs_[static_cast<size_t>(at.run)];
  // Short moves: a loop beats a call.
  for (int32_t s = run.count; s > at.slot; --s) {
    run.edges[s] = run.edges[s - 1];
    run.mark[s] = run.mark[s - 1];
  }
  ++run.count;
  run.edges[at.slot] = e;
  if (runs_.size() > 1) run.Include(*e);
  Mark(at);
  RunPos before = {0, 0}, after = {0, 0};
  int32_t r = 0;
  const bool hasBefore = Before(at, &before);
  const int64_t splits = splits_;
  if (hasBefore) {
    Mark(before);
    r = CompareAt(before, at);
  }
  if (!r && After(at, &after)) r = CompareAt(at, after);
  if (r)
    CompactActive(hasBefore && !At(before) ? before : at);
  else if (reorder_ && splits != splits_)
    CompactActive(hasBefore ? before : at);  // the cut pieces' other neighbours, now
}

void OVERLAP::RemoveEnded(int64_t now) {
  RunPos first = {-1, 0};
  if (runs_.size() == 1) {
    // One run is searched and scanned whole: its bounds are not kept, and are unknown when it
    // splits, until a scan for ends makes them.
    ActiveRun& run = *runs_[0];
    for (int32_t s = 0; s < run.count; ++s) {
      OLEDGE* a = run.edges[s];
      if (a->EndKey() > now) continue;
      a->flags |= OLEDGE::kPending;
      finished_.Push(a);
      run.edges[s] = nullptr;
      run.marked = true;
      if (first.run < 0) first = {0, s};
    }
    if (first.run >= 0) CompactActive(first);
    return;
  }
  for (size_t r = 0; r < runs_.size(); ++r) {
    ActiveRun& run = *runs_[r];
    if (run.minEnd > now) continue;
    // The bounds stay wide as edges leave, until a scan like this one makes them again.
    ActiveRun bounds;
    bounds.Reset();
    for (int32_t s = 0; s < run.count; ++s) {
      OLEDGE* a = run.edges[s];
      if (a->EndKey() > now) {
        bounds.Include(*a);
        continue;
      }
      a->flags |= OLEDGE::kPending;
      finished_.Push(a);
      run.edges[s] = nullptr;
      run.marked = true;
      if (first.run < 0) first = {static_cast<int32_t>(r), s};
    }
    run.maxY = bounds.maxY;
    run.maxX0 = bounds.maxX0;
    run.minX1 = bounds.minX1;
    run.vertical = bounds.vertical;
    run.minEnd = bounds.minEnd;
  }
  if (first.run >= 0) CompactActive(first);
}

void OVERLAP::CompactActive(RunPos from) {
  // The edges kept so far end at `top`; an edge whose neighbour changes is marked, and only
  // marked pairs can cut.
  RunPos top = {0, 0};
  bool any = Before(from, &top);
  int32_t lowest = from.run;  // the first run that may have emptied
  for (size_t r = static_cast<size_t>(from.run); r < runs_.size(); ++r) {
    ActiveRun& run = *runs_[r];
    const int32_t ri = static_cast<int32_t>(r);
    if (ri != from.run && !run.marked && !(any && runs_[static_cast<size_t>(top.run)]->mark[top.slot])) {
      if (run.count) {
        top = {ri, run.count - 1};
        any = true;
      }
      continue;
    }
    int32_t w = ri == from.run ? from.slot : 0;
    for (int32_t s = w; s < run.count; ++s) {
      OLEDGE* e = run.edges[s];
      if (!e) {
        if (any) Mark(top);
        continue;
      }
      run.edges[w] = e;
      run.mark[w] = run.mark[s];
      const RunPos at = {ri, w};
      if (any && runs_[static_cast<size_t>(top.run)]->mark[top.slot] && CompareAt(top, at)) {
        // Both left: the next edge meets the one before them.
        if (top.run == ri) {
          w = top.slot;
        } else {
          --runs_[static_cast<size_t>(top.run)]->count;
          lowest = std::min(lowest, top.run);
        }
        any = Before({ri, w}, &top);
        if (any) Mark(top);
        continue;
      }
      top = at;
      any = true;
      ++w;
    }
    run.count = w;
    run.marked = std::find(run.mark, run.mark + run.count, true) != run.mark + run.count;
  }
  TidyRuns(lowest > 0 ? lowest - 1 : 0);
}

void OVERLAP::TidyRuns(int32_t from) {
  size_t kept = static_cast<size_t>(from);
  for (size_t r = kept; r < runs_.size(); ++r) {
    ActiveRun* run = runs_[r];
    if (kept > 0 && runs_[kept - 1]->count + run->count <= kRunSize / 2) {
      ActiveRun& into = *runs_[kept - 1];
      std::copy(run->edges, run->edges + run->count, into.edges + into.count);
      std::copy(run->mark, run->mark + run->count, into.mark + into.count);
      into.count += run->count;
      into.marked |= run->marked;
      into.Include(*run);
      spareRuns_.push_back(run);
      continue;
    }
    if (!run->count) {
      spareRuns_.push_back(run);
      continue;
    }
    runs_[kept++] = run;
  }
  runs_.resize(kept);
}

int32_t OVERLAP::CutOf(const OLEDGE& a, const OLEDGE& b, IPOINT* p) {
  // Whatever the edges share lies in both boxes.
  if (std::max(a.x0, b.x0) > std::min(a.x1, b.x1) ||
      std::max(std::min(a.y0, a.y1), std::min(b.y0, b.y1)) > std::min(std::max(a.y0, a.y1), std::max(b.y0, b.y1)))
    return kNoCut;
  const int64_t ax = a.Dx(), ay = a.Dy(), bx = b.Dx(), by = b.Dy();
  const int64_t det = by * ax - ay * bx;
  if (det == 0) {
    if ((int64_t{a.x0} - b.x0) * ay != (int64_t{a.y0} - b.y0) * ax) return kNoCut;
    auto within = [](const OLEDGE& e, int64_t key) { return e.StartKey() < key && key < e.EndKey(); };
    return within(a, b.StartKey()) || within(b, a.StartKey()) || within(a, b.EndKey()) || within(b, a.EndKey())
               ? kCollinear
               : kNoCut;
  }
  const int64_t ca = int64_t{a.x0} * ay - int64_t{a.y0} * ax;
  const int64_t cb = int64_t{b.x0} * by - int64_t{b.y0} * bx;
  const Wide px = NearestHalfDownQuotient(Wide{cb} * ax - Wide{ca} * bx, det);
  const Wide py = NearestHalfDownQuotient(Wide{cb} * ay - Wide{ca} * by, det);
  if (!InRange(px, a.x0, a.x1) || !InRange(px, b.x0, b.x1) || !InRange(py, a.y0, a.y1) || !InRange(py, b.y0, b.y1))
    return kNoCut;
  *p = {static_cast<int32_t>(px), static_cast<int32_t>(py)};
  const bool onA = *p == IPOINT{a.x0, a.y0} || *p == IPOINT{a.x1, a.y1};
  const bool onB = *p == IPOINT{b.x0, b.y0} || *p == IPOINT{b.x1, b.y1};
  return onA && onB ? kNoCut : kCrossing;
}

int32_t OVERLAP::CutNeighbours(OLEDGE*& slotA, OLEDGE*& slotB) {
  OLEDGE* a = slotA;
  OLEDGE* b = slotB;
  IPOINT p;
  const int32_t cut = CutOf(*a, *b, &p);
  // Both go in again at their places.
  auto putBack = [&] {
    starts_.Push(a);
    starts_.Push(b);
    slotA = nullptr;
    slotB = nullptr;
    return 1;
  };
  if (cut == kNoCut) {
    if (reorder_ && OLEDGE::Side(*b, *a) == -1 && OLEDGE::Side(*a, *b) == 1) {
      // Out of order: a rounded crossing turned one past the other.
      if (--splitBudget_ < 0) throw EngineException(kListFull, "overlap sweep reorders without end");
      return putBack();
    }
    a->clearOf = b;
    a->clearVersion = b->version;
    return 0;
  }
  if (cut == kCollinear) {
    // One line: both edges are cut to cover the common stretch exactly.
    auto within = [](const OLEDGE* e, int64_t key) { return e->StartKey() < key && key < e->EndKey(); };
    if (within(a, b->StartKey()))
      a = SplitEdge(a, {b->x0, b->y0});
    else if (within(b, a->StartKey()))
      b = SplitEdge(b, {a->x0, a->y0});
    if (within(a, b->EndKey()))
      a = SplitEdge(a, {b->x1, b->y1});
    else if (within(b, a->EndKey()))
      b = SplitEdge(b, {a->x1, a->y1});
    slotA = a;
    slotB = b;
    return 0;
  }
  if (p != IPOINT{a->x0, a->y0} && p != IPOINT{a->x1, a->y1}) a = SplitEdge(a, p);
  if (p != IPOINT{b->x0, b->y0} && p != IPOINT{b->x1, b->y1}) b = SplitEdge(b, p);
  if (OLEDGE::Side(*b, *a) == -1) return putBack();  // the crossing turned the order round
  slotA = a;
  slotB = b;
  return 0;
}

namespace {

int32_t Orientation(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
  const int64_t v = (int64_t{bx} - ax) * (int64_t{cy} - ay) - (int64_t{by} - ay) * (int64_t{cx} - ax);
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// p lies on the segment from a to b, not on its ends (p is on its line).
bool Inside(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py) {
  if ((px == ax && py == ay) || (px == bx && py == by)) return false;
  return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py && py <= std::max(ay, by);
}

}  // namespace

// Whether the edges have a point in common other than a shared end, exactly.
bool OVERLAP::Meet(const OLEDGE& a, const OLEDGE& b) {
  // Edges from one shared end meet elsewhere only along one line.
  const bool s0 = a.x0 == b.x0 && a.y0 == b.y0, s1 = a.x1 == b.x1 && a.y1 == b.y1;
  if (s0 || s1 || (a.x0 == b.x1 && a.y0 == b.y1) || (a.x1 == b.x0 && a.y1 == b.y0)) {
    if (a.Dy() * b.Dx() != a.Dx() * b.Dy()) return false;
    // One line: the other ends are the only points that can lie inside the other edge.
    return Inside(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0) || Inside(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1) ||
           Inside(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0) || Inside(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1);
  }
  const int32_t o1 = Orientation(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0);
  const int32_t o2 = Orientation(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1);
  const int32_t o3 = Orientation(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0);
  const int32_t o4 = Orientation(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && Inside(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0)) ||
         (o2 == 0 && Inside(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1)) ||
         (o3 == 0 && Inside(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0)) ||
         (o4 == 0 && Inside(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1));
}

bool OVERLAP::AnyCutLeft() {
  // Every pair of finished edges whose boxes meet, found through a grid: when no two of them
  // meet away from a shared end, the rings cannot cross and no pass is needed.
  const int32_t n = finished_.Count();
  if (n < 2) return false;
  int64_t xMin = finished_[1]->x0, xMax = xMin, yMin = finished_[1]->y0, yMax = yMin;
  for (const OLEDGE* e : finished_) {
    xMin = std::min<int64_t>(xMin, e->x0);
    xMax = std::max<int64_t>(xMax, e->x1);
    yMin = std::min<int64_t>({yMin, e->y0, e->y1});
    yMax = std::max<int64_t>({yMax, e->y0, e->y1});
  }
  // About as many cells as edges, each a power of two wide and high.
  const int64_t side = std::clamp<int64_t>(static_cast<int64_t>(std::sqrt(double(n))), 1, 512);
  int32_t sx = 0, sy = 0;
  while (((xMax - xMin) >> sx) >= side) ++sx;
  while (((yMax - yMin) >> sy) >= side) ++sy;
  const int64_t columns = ((xMax - xMin) >> sx) + 1, rows = ((yMax - yMin) >> sy) + 1;
  // Edges by cell in one array (a counting sort): the cells' starts, then the edges' boxes.
  std::vector<int32_t>& starts = cellStarts_;
  std::vector<CellBox>& entries = cellBoxes_;
  std::vector<CellBox>& boxes = cellSpans_;
  starts.assign(static_cast<size_t>(columns * rows + 1), 0);
  boxes.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const OLEDGE* e = finished_[i + 1];
    CellBox& b = boxes[static_cast<size_t>(i)];
    b = {e->x0, e->x1, std::min(e->y0, e->y1), std::max(e->y0, e->y1), e};
    const int64_t c0 = (b.x0 - xMin) >> sx, c1 = (b.x1 - xMin) >> sx;
    for (int64_t r = (b.y0 - yMin) >> sy; r <= (b.y1 - yMin) >> sy; ++r)
      for (int64_t c = c0; c <= c1; ++c) ++starts[static_cast<size_t>(r * columns + c + 1)];
  }
  for (size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
  entries.resize(static_cast<size_t>(starts.back()));
  for (const CellBox& b : boxes) {
    const int64_t c0 = (b.x0 - xMin) >> sx, c1 = (b.x1 - xMin) >> sx;
    for (int64_t r = (b.y0 - yMin) >> sy; r <= (b.y1 - yMin) >> sy; ++r)
      for (int64_t c = c0; c <= c1; ++c) entries[static_cast<size_t>(starts[static_cast<size_t>(r * columns + c)]++)] = b;
  }
  // Each cell's edges now end where the next cell's began. A pair whose boxes meet is
  // tested in the one cell that holds the lower left corner of the common box.
  //
  // Where pieces pile up in a few cells, the pairs there grow with the square of their
  // count; past about the work of a pass, the answer is yes, and a pass tells.
  int64_t pairs = 256 * int64_t{n} + (int64_t{1} << 22);
  int32_t from = 0;
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t c = 0; c < columns; ++c) {
      const int32_t to = starts[static_cast<size_t>(r * columns + c)];
      for (int32_t i = from; i < to; ++i) {
        const CellBox& a = entries[static_cast<size_t>(i)];
        work_.pairsChecked += to - i - 1;
        if ((pairs -= to - i - 1) < 0) return true;
        for (int32_t j = i + 1; j < to; ++j) {
          const CellBox& b = entries[static_cast<size_t>(j)];
          if (b.x0 > a.x1 || a.x0 > b.x1 || b.y0 > a.y1 || b.y1 < a.y0) continue;
          if (((std::max(a.x0, b.x0) - xMin) >> sx) != c || ((std::max(a.y0, b.y0) - yMin) >> sy) != r) continue;
          if (Meet(*a.edge, *b.edge)) return true;
        }
      }
      from = to;
    }
  return false;
}

OLEDGE* OVERLAP::SplitEdge(OLEDGE* e, const IPOINT& p) {
  if (p == IPOINT{e->x0, e->y0} || p == IPOINT{e->x1, e->y1}) return e;
  if (--splitBudget_ < 0) throw EngineException(kListFull, "overlap sweep splits without end");
  ++splits_;
  ++work_.splits;
  ++e->version;
  e->clearOf = nullptr;
  OLEDGE* n = edgePool_.New(*e);
  edges_.Push(n);
  const bool curve = e->flags & (OLEDGE::kCubic | OLEDGE::kQuadratic);
  double t = 0;
  if (curve) {
    // The parameter of the point projected on the piece's chord.
    const int64_t ex = e->Dx(), ey = e->Dy();
    const int64_t num = (int64_t{p.x} - e->x0) * ex + (int64_t{p.y} - e->y0) * ey;
    const double u = double(num) / double(ex * ex + ey * ey);
    t = (1 - u) * e->t0 + u * e->t1;
    n->t1 = t;
  }
  n->x1 = p.x;
  n->y1 = p.y;
  n->flags &= static_cast<uint16_t>(~(OLEDGE::kQueued | OLEDGE::kLast));
  if (n->StartKey() > n->EndKey()) n->Reverse();
  if (curve) e->t0 = t;
  e->x0 = p.x;
  e->y0 = p.y;
  e->flags &= static_cast<uint16_t>(~OLEDGE::kFirst);
  if (e->StartKey() > e->EndKey()) e->Reverse();
  if (n->EndKey() <= currentKey_) {
    // Behind the sweep line: the first piece is done.
    n->flags |= OLEDGE::kPending;
    finished_.Push(n);
    if (!(e->flags & OLEDGE::kQueued)) {
      e->flags |= OLEDGE::kQueued;
      PushEvent(e, e->EndKey());
    }
    return e;
  }
  n->flags |= OLEDGE::kQueued;
  PushEvent(n, n->EndKey());
  if (!(e->flags & OLEDGE::kPending)) {
    e->flags |= OLEDGE::kPending;
    PushEvent(e, e->StartKey());
  }
  return n;
}

void OVERLAP::LinkVertices() {
  if (finished_.Count() < 2) {
    finished_.Clear();
    vertexCount_ = 0;
    return;
  }
  // Every edge end with its vertex's key, in key order: the starts of edges (leaving) and
  // their ends (arriving); at one vertex, the edges come in the order they finished.
  std::vector<VertexEnd>& ends = vertexEnds_;
  ends.clear();
  ends.reserve(static_cast<size_t>(finished_.Count()) * 2);
  KeyRanks ranks;
  for (OLEDGE* e : finished_) {
    ranks.Add(e->StartKey());
    ranks.Add(e->EndKey());
  }
  ranks.Done();
  const size_t count = static_cast<size_t>(finished_.Count()) * 2;
  const int32_t indexBits = BitsOf(count);
  if (ranks.Bits() + indexBits <= 64) {
    // Ranks and positions packed into one word: an edge's start at 2i, its end at 2i + 1.
    std::vector<uint64_t>& keys = sortKeys_;
    keys.resize(count);
    for (size_t i = 0; i < count; i += 2) {
      const OLEDGE* e = finished_[static_cast<int32_t>(i / 2) + 1];
      keys[i] = ranks.Rank(e->StartKey()) << indexBits | i;
      keys[i + 1] = ranks.Rank(e->EndKey()) << indexBits | (i + 1);
    }
    RadixSortRanks(keys, sortScratch_, indexBits, ranks.Bits());
    const uint64_t mask = (uint64_t{1} << indexBits) - 1;
    for (const uint64_t k : keys) {
      const uint64_t at = k & mask;
      ends.push_back({k >> indexBits, finished_[static_cast<int32_t>(at / 2) + 1], at & 1 ? 0 : 1});
    }
  } else {
    for (OLEDGE* e : finished_) {
      ends.push_back({ranks.Rank(e->StartKey()), e, 1});
      ends.push_back({ranks.Rank(e->EndKey()), e, 0});
    }
    std::stable_sort(ends.begin(), ends.end(), [](const VertexEnd& a, const VertexEnd& b) { return a.key < b.key; });
  }
  finished_.Clear();
  OLLIST<OLEDGE*>& star = active_;
  OLLIST<OLEDGE*>& arriving = starts_;
  star.Clear();
  vertexCount_ = 0;
  for (size_t at = 0; at < ends.size(); ++vertexCount_) {
    const uint64_t key = ends[at].key;
    if (at + 2 <= ends.size() && ends[at + 1].key == key && (at + 2 == ends.size() || ends[at + 2].key != key) &&
        ends[at].leaves != ends[at + 1].leaves &&
        !((ends[at].edge->flags | ends[at + 1].edge->flags) & OLEDGE::kCancelled)) {
      // Most vertices: one edge arrives and one leaves, and they pair if they run one way.
      OLEDGE* out = ends[at].leaves ? ends[at].edge : ends[at + 1].edge;
      OLEDGE* in = ends[at].leaves ? ends[at + 1].edge : ends[at].edge;
      out->v0 = in->v1 = vertexCount_;
      out->flags = static_cast<uint16_t>((out->flags & ~OLEDGE::kPending) | OLEDGE::kQueued);
      in->flags &= static_cast<uint16_t>(~OLEDGE::kQueued);
      out->order = 1;
      if (((out->flags ^ in->flags) & OLEDGE::kAgainst) == 0) {
        if (out->flags & OLEDGE::kAgainst)
          out->next = in;
        else
          in->next = out;
      }
      at += 2;
      continue;
    }
    star.Clear();
    arriving.Clear();
    for (; at < ends.size() && ends[at].key == key; ++at) {
      OLEDGE* e = ends[at].edge;
      (ends[at].leaves ? e->v0 : e->v1) = vertexCount_;
      if (e->flags & OLEDGE::kCancelled) continue;
      if (ends[at].leaves)
        e->flags = static_cast<uint16_t>((e->flags & ~OLEDGE::kPending) | OLEDGE::kQueued);
      else
        e->flags &= static_cast<uint16_t>(~OLEDGE::kQueued);
      const int64_t ex = e->Dx(), ey = e->Dy();
      if (e->flags & OLEDGE::kQueued) {
        // Leaving edges from straight up clockwise to straight down.
        star.Push(nullptr);
        int32_t i = star.Count() - 1;
        while (i >= 1 && star[i]->Dy() * ex - ey * star[i]->Dx() < 0) {
          star[i + 1] = star[i];
          --i;
        }
        star[i + 1] = e;
      } else {
        // Arriving edges from straight down clockwise to straight up; coincident ones in
        // the reverse of their order at their start.
        arriving.Push(nullptr);
        int32_t i = arriving.Count() - 1;
        while (i >= 1) {
          const int64_t c = arriving[i]->Dy() * ex - ey * arriving[i]->Dx();
          if (c > 0 || (c == 0 && arriving[i]->order > e->order)) break;
          arriving[i + 1] = arriving[i];
          --i;
        }
        arriving[i + 1] = e;
      }
    }
    CancelOpposites();
    for (int32_t i = 1; i <= star.Count(); ++i) star[i]->order = i;
    for (OLEDGE* e : arriving) star.Push(e);
    PairAtVertex();
  }
  star.Clear();
  arriving.Clear();
}

// Two coincident edges of opposite directions change no winding anywhere; left in, they
// would come out as a spike or as a seam between two rings that share it.
void OVERLAP::CancelOpposites() {
  OLLIST<OLEDGE*>& star = active_;
  const int32_t count = star.Count();
  bool any = false;
  for (int32_t i = 1; i <= count; ++i) {
    OLEDGE* a = star[i];
    if (!a) continue;
    for (int32_t j = i + 1; j <= count; ++j) {
      OLEDGE* b = star[j];
      if (!b) continue;
      if (b->Dy() * a->Dx() != a->Dy() * b->Dx()) break;  // the sorted star leaves this direction
      if (b->x1 != a->x1 || b->y1 != a->y1 || ((a->flags ^ b->flags) & OLEDGE::kAgainst) == 0) continue;
      a->flags |= OLEDGE::kCancelled;
      b->flags |= OLEDGE::kCancelled;
      star[i] = star[j] = nullptr;
      any = true;
      break;
    }
  }
  if (!any) return;
  int32_t kept = 0;
  for (int32_t i = 1; i <= count; ++i)
    if (star[i]) star[++kept] = star[i];
  star.SetCount(kept);
}

void OVERLAP::PairAtVertex() {
  OLLIST<OLEDGE*>& star = active_;
  // 1 when the edge, taken in its source's direction, leaves the vertex.
  auto leaves = [](const OLEDGE* e) {
    return ((e->flags & OLEDGE::kQueued) != 0) != ((e->flags & OLEDGE::kAgainst) != 0);
  };
  if (star.Count() == 2) {
    // Most vertices: one edge in, one out.
    if (leaves(star[1]) != leaves(star[2])) (leaves(star[1]) ? star[2] : star[1])->next = leaves(star[1]) ? star[1] : star[2];
    star.Clear();
    return;
  }
  while (star.Count() > 1) {
    if (star.Count() & 1) {
      WriteErrorLog("an odd display.len");
      star.SetCount(star.Count() - 1);
    }
    bool paired = false;
    int32_t cur = star.Count();
    for (int32_t prev = cur - 1; prev >= 1;) {
      if (leaves(star[prev]) == leaves(star[cur])) {
        cur = prev;
        prev = cur - 1;
        continue;
      }
      OLEDGE* in = leaves(star[prev]) ? star[cur] : star[prev];
      OLEDGE* out = leaves(star[prev]) ? star[prev] : star[cur];
      in->next = out;
      star[prev] = star[cur] = nullptr;
      paired = true;
      cur = prev - 1;
      prev = cur - 1;
    }
    int32_t kept = 0;
    for (int32_t i = 1; i <= star.Count(); ++i)
      if (star[i]) star[++kept] = star[i];
    star.SetCount(kept);
    // Entries that all run one way stay unlinked.
    if (!paired) break;
  }
  star.Clear();
}
