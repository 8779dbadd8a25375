// OVERLAP: removes the overlaps of an outline, and unites or subtracts two outlines, on the
// exact segments: straight links stay straight and curves come out as pieces of the curves
// that went in.
//
//   OVERLAP remover;
//   remover.Begin();
//   glyph.Iterate(&remover, 0, 0, 0);      // Begin, contours and End reach the remover
//   if (remover.RemoveOverlap(0) == 0) {    // nonzero rule
//     SIMPLE_ITERATOR sink(&result);
//     remover.Kept().Emit(sink);
//   }
//
// The kept collector receives the rings that bound the filled region, the dropped collector
// the rings across which the fill does not change (after a union, the boundary of the common
// part). Work happens at doubled coordinates; input coordinates must stay below 2^20 in
// magnitude (error 10006 otherwise).
//
// The sweep: curved links are flattened into straight edges that remember their parameter
// range on the link; a first sweep in point-key order (x, then y) splits neighbouring edges
// at their crossings, rounded to whole doubled units; a second sweep pairs arriving and
// leaving edges around every vertex into closed rings, which are measured, nested and
// classified by winding.
#pragma once

#include "engine/core/block_pool.h"
#include "engine/outline/contour_iterator.h"
#include "engine/curves/olglyph.h"
#include "engine/curves/plane_geometry.h"
#include "foundation/errors.h"

#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

class OVERLAP;

// Point keys order points by x, then y, over the whole int32 range.
inline int64_t PointKey(int32_t x, int32_t y) { return int64_t{x} * 4294967296LL + (int64_t{y} + 2147483648LL); }

// One straight edge of the sweep: a whole straight link or a piece of a flattened curve.
struct OLEDGE {
  // Flag bits.
  static constexpr uint16_t kPending = 0x01;  // start event pending; second sweep: not yet seen
  static constexpr uint16_t kQueued = 0x02;   // end event queued; second sweep: leaves the vertex
  static constexpr uint16_t kFirst = 0x04;    // holds the first piece of a source contour
  static constexpr uint16_t kLast = 0x08;     // holds the last piece of a source contour
  static constexpr uint16_t kCubic = 0x10;
  static constexpr uint16_t kAgainst = 0x20;  // runs against its source's direction
  static constexpr uint16_t kTaken = 0x40;    // taken into a ring
  static constexpr uint16_t kQuadratic = 0x80;
  // Second sweep: cancelled against a coincident edge of the opposite direction.
  static constexpr uint16_t kCancelled = 0x100;

  int32_t x0, y0, x1, y1;
  double t0, t1;  // parameters of the start and the end on the link
  LINK* link;
  OLEDGE* next;  // the following edge of its ring
  int32_t order;  // position among the edges leaving its start vertex
  uint16_t flags;
  // The vertices of the start and the end, as the last linking numbered them.
  int32_t v0 = -1, v1 = -1;
  // The sweep's memory: this edge and clearOf at its version clearVersion were compared and
  // do not cut each other; the version counts the edge's splits.
  const OLEDGE* clearOf = nullptr;
  uint32_t version = 0, clearVersion = 0;

  int64_t StartKey() const { return PointKey(x0, y0); }
  int64_t EndKey() const { return PointKey(x1, y1); }
  int64_t Dx() const { return int64_t{x1} - x0; }
  int64_t Dy() const { return int64_t{y1} - y0; }
  void Reverse();
  // Which side of l the edge r lies on: 1 above (left of l's direction), -1 below, 0 on its
  // line; r's start decides unless it lies on the line, then r's end.
  static int32_t Side(const OLEDGE& l, const OLEDGE& r);
};

// Edges in blocks that grow with the input, not cleared: each edge is written whole when
// it is made.
class OLEDGEPOOL {
public:
  OLEDGEPOOL() = default;
  ~OLEDGEPOOL() { FreeAll(); }
  OLEDGEPOOL(const OLEDGEPOOL&) = delete;
  OLEDGEPOOL& operator=(const OLEDGEPOOL&) = delete;

  OLEDGE* New(const OLEDGE& e) {
    if (used_ == size_) NewBlock();
    return new (blocks_.back() + used_++) OLEDGE(e);
  }
  void FreeAll();

private:
  void NewBlock();

  std::vector<OLEDGE*> blocks_;
  size_t used_ = 0, size_ = 0;
};

// One closed ring of edges.
struct OLRING {
  static constexpr uint16_t kFlat = 0x01;
  static constexpr uint16_t kClockwise = 0x02;  // with y pointing up
  static constexpr uint16_t kReversed = 0x04;
  static constexpr uint16_t kDropped = 0x08;

  OLEDGE* head = nullptr;
  OLRING* parent = nullptr;
  int64_t area = 0;  // |doubled signed area|
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  int32_t winding = 0;
  uint16_t flags = 0;

  void Measure();
  // The doubled signed area at output units (halved points).
  int64_t HalvedArea() const;
  DPOINT TestPoint() const;
  int32_t CountCrossings(const DPOINT& point) const;
  // 1 when the edge meets the ray from the point to the right.
  static int32_t Crosses(const OLEDGE& e, const DPOINT& point);
  void Reverse();
  // Joins consecutive pieces of one link, and straight pieces on one line.
  void Simplify();
  // The ring as a contour from the start edge.
  void Emit(CONTOUR_ITERATOR& receiver, OLEDGE* start) const;
  // Edges of the ring (for guards).
  int64_t EdgeCount() const;
};

// A 1-based growable work list with the system's limits: 10001 when memory runs out, 10005
// at its largest count.
template <typename T>
class OLLIST {
public:
  explicit OLLIST(int32_t largest) : largest_(largest) {}
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  T& operator[](int32_t i) { return items_[static_cast<size_t>(i - 1)]; }
  const T& operator[](int32_t i) const { return items_[static_cast<size_t>(i - 1)]; }
  void Push(const T& item) {
    if (items_.size() < items_.capacity() && Count() < largest_)
      items_.push_back(item);
    else
      Grow(item);
  }
  void SetCount(int32_t n) {
    if (n <= Count())
      items_.resize(static_cast<size_t>(n < 0 ? 0 : n));
    else
      Extend(n);
  }
  void Clear() { items_.clear(); }
  void Free() { std::vector<T>().swap(items_); }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + items_.size(); }

private:
  void Grow(const T& item);
  void Extend(int32_t n);

  std::vector<T> items_;
  int32_t largest_;
};

template <typename T>
void OLLIST<T>::Grow(const T& item) {
  if (Count() >= largest_) throw EngineException(10005, "work list at its largest");
  try {
    items_.push_back(item);
  } catch (const std::bad_alloc&) {
    throw EngineException(10001, "work list");
  }
}

template <typename T>
void OLLIST<T>::Extend(int32_t n) {
  if (n > largest_) throw EngineException(10005, "work list at its largest");
  try {
    items_.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    throw EngineException(10001, "work list");
  }
}

class OVERLAP : public CONTOUR_ITERATOR {
public:
  // Flags of the operations.
  static constexpr int32_t kEvenOdd = 1;
  static constexpr int32_t kOriented = 2;
  // Codes returned by the operations.
  static constexpr int32_t kNoMemory = 10001;
  static constexpr int32_t kTooLarge = 10002;
  static constexpr int32_t kEmptyQueue = 10003;
  static constexpr int32_t kListFull = 10005;
  static constexpr int32_t kOutOfRange = 10006;

  OVERLAP();
  ~OVERLAP() override;

  // Frees both pools (the results with them) and starts a new input.
  void Begin() override;
  void MoveTo(const IPOINT& point, int32_t flags) override;
  void QuadTo(const QBEZIER& segment, int32_t flag) override;
  void CurveTo(const BEZIER& segment) override;
  void Line(const ILINE& segment) override;
  void LineTo(const IPOINT& end) override;
  int32_t Close() override;
  int32_t End() override;

  // 0 or the error code; after a failure both collectors are empty.
  int32_t RemoveOverlap(int32_t flags);
  // This outline united with, or minus, the other's; the result lands in this object's
  // collectors, the other's are not touched.
  int32_t Unite(OVERLAP& other, int32_t flags);
  int32_t Subtract(OVERLAP& other, int32_t flags);

  const OLGLYPH& Kept() const { return kept_; }
  const OLGLYPH& Dropped() const { return dropped_; }

  // The work of the last operation's sweeps, which grows with the input and not with the
  // machine: passes over the edges, pieces split off, and pairs of edges that the checks
  // between passes compared.
  struct Work {
    int32_t passes = 0;
    int64_t splits = 0;
    int64_t pairsChecked = 0;
  };
  const Work& LastWork() const { return work_; }

  // Used by the links as they turn into edges: one edge from a to b (doubled) covering t0 ..
  // t1 of the link.
  void AddEdge(const IPOINT& a, const IPOINT& b, double t0, double t1, LINK* link, uint16_t flags);
  // A cubic flattened into edges; piece is kCubic or kQuadratic, ends 1 when the link opens
  // its contour and 2 when it closes it.
  void AddCurveEdges(const BEZIER& curve, LINK* link, uint16_t piece, int32_t ends);

private:
  enum class Op { kRemove, kUnite, kSubtract };
  int32_t Run(Op op, OVERLAP* other, int32_t flags);

  void MakeEdges();
  void Classify(int32_t flags);
  void Output();
  void TakeOver(OVERLAP& other);
  void FailCleanup();
  void ForgetInput();

  // The first sweep.
  void Sweep();
  void SweepOnce();
  // The active edges, top to bottom, lie in runs of up to kRunSize. A run's summary lets a
  // search for a place, or for the edges that end, pass it whole; its marks say which
  // neighbours may still cut, so that closing the gaps compares only those.
  static constexpr int32_t kRunSize = 64;
  struct ActiveRun {
    int32_t count = 0;
    bool marked = false;  // holds a gap or a mark
    // Bounds of the edges' y, starts' x and ends' x, and whether one is vertical: wider than
    // the edges, never narrower.
    int32_t maxY = 0, maxX0 = 0, minX1 = 0;
    bool vertical = false;
    int64_t minEnd = 0;
    void Reset() {
      maxY = maxX0 = INT32_MIN;
      minX1 = INT32_MAX;
      minEnd = INT64_MAX;
      vertical = false;
    }
    void Unknown() {
      maxY = INT32_MAX;
      minEnd = INT64_MIN;
    }
    void Include(const OLEDGE& e) {
      const int32_t top = e.y0 > e.y1 ? e.y0 : e.y1;
      if (top > maxY) maxY = top;
      if (e.x0 > maxX0) maxX0 = e.x0;
      if (e.x1 < minX1) minX1 = e.x1;
      vertical |= e.x0 == e.x1;
      if (e.EndKey() < minEnd) minEnd = e.EndKey();
    }
    void Include(const ActiveRun& r) {
      if (r.maxY > maxY) maxY = r.maxY;
      if (r.maxX0 > maxX0) maxX0 = r.maxX0;
      if (r.minX1 < minX1) minX1 = r.minX1;
      vertical |= r.vertical;
      if (r.minEnd < minEnd) minEnd = r.minEnd;
    }
    OLEDGE* edges[kRunSize];
    // The edge and the one after it, maybe in the next run, may cut: not compared since either
    // changed or they became neighbours.
    bool mark[kRunSize];
  };
  struct RunPos {
    int32_t run, slot;
  };
  void InsertActive(OLEDGE* e);
  // Removes the edges that end at the sweep point, in their order, to the finished ones.
  void RemoveEnded(int64_t now);
  // Closes the gaps, the first at `from`, comparing the edges that come together and those
  // marked, left to right; a pair whose order a crossing turns round leaves to be put in again.
  void CompactActive(RunPos from);
  // Compares the neighbours at a and b (b after a): 1 when both left the list.
  int32_t CompareAt(RunPos a, RunPos b);
  bool Before(RunPos p, RunPos* before) const;
  bool After(RunPos p, RunPos* after) const;
  OLEDGE*& At(RunPos p) { return runs_[static_cast<size_t>(p.run)]->edges[p.slot]; }
  void Mark(RunPos p) {
    ActiveRun* r = runs_[static_cast<size_t>(p.run)];
    r->mark[p.slot] = true;
    r->marked = true;
  }
  ActiveRun* NewRun();
  void ClearRuns();
  // Drops empty runs from `from` on and joins small neighbours.
  void TidyRuns(int32_t from);
  int32_t IntersectNeighbours(OLEDGE*& a, OLEDGE*& b);
  int32_t CutNeighbours(OLEDGE*& a, OLEDGE*& b);
  // What the sweep does with two edges: nothing, cut them where they lie on one line, or
  // split them at the rounded crossing point p.
  static constexpr int32_t kNoCut = 0, kCollinear = 1, kCrossing = 2;
  static int32_t CutOf(const OLEDGE& a, const OLEDGE& b, IPOINT* p);
  // Whether any two finished edges still meet away from a shared end; yes too when telling
  // would take longer than a pass.
  bool AnyCutLeft();
  static bool Meet(const OLEDGE& a, const OLEDGE& b);
  OLEDGE* SplitEdge(OLEDGE* e, const IPOINT& p);
  // Before a sweep the events gather in a list sorted once; those that arise during it go
  // on the heap.
  void PushEvent(OLEDGE* e, int64_t key) {
    if (sweeping_)
      events_.Push(key, reinterpret_cast<intptr_t>(e));
    else if (starts0_.size() < starts0_.capacity() && starts0_.size() < static_cast<size_t>(MINHEAP::kMaxCount))
      starts0_.push_back({key, e});
    else
      PushStart(e, key);
  }
  void PushStart(OLEDGE* e, int64_t key);
  // 0 when no event is left, else where the next comes from (1 the list, 2 the heap) and
  // its key.
  int32_t NextEvent(int64_t* key) const;
  void ClearEvents();
  size_t EventCount() const { return starts0_.size() - next_ + static_cast<size_t>(events_.Count()); }
  // The second sweep.
  void LinkVertices();
  void CancelOpposites();
  void PairAtVertex();
  // Rings.
  void ExtractRings();
  void WalkRings(OLEDGE* const* from, OLEDGE* const* to, OLLIST<OLRING>& rings);
  // Oriented results: where rings of the filled region touch, each goes round one filled
  // corner, so that a touching point never joins two rings into one.
  void JoinFaces(std::vector<OLEDGE*>& edges);
  void EmitRing(OLRING& ring, OLGLYPH& to);
  void SortByArea();
  void FindParents();

  int32_t done_ = 0;
  int32_t open_ = 0;
  int64_t currentKey_ = 0;
  BLOCKPOOL inputPool_;
  OLEDGEPOOL edgePool_;  // lives as long as the input pool
  BLOCKPOOL outputPool_;
  OLGLYPH input_{&inputPool_};
  OLGLYPH kept_{&outputPool_};
  OLGLYPH dropped_{&outputPool_};
  OLLIST<OLEDGE*> active_;  // the second sweep's edges round a vertex
  std::vector<ActiveRun*> runs_, spareRuns_;
  std::vector<std::unique_ptr<ActiveRun>> runPool_;
  OLLIST<OLEDGE*> starts_;
  OLLIST<OLEDGE*> edges_;
  OLLIST<OLRING> rings_;
  OLLIST<OLRING*> sorted_;
  OLLIST<OLRING> faces_;  // kept rings of an oriented result
  std::vector<OLEDGE*> faceEdges_;
  int32_t classifyFlags_ = 0;
  MINHEAP events_;
  struct QueuedStart {  // in the order they came in, which decides between equal keys
    int64_t key;
    OLEDGE* edge;
  };
  std::vector<QueuedStart> starts0_, startsScratch_;
  size_t next_ = 0;
  bool sweeping_ = false;
  OLLIST<OLEDGE*> finished_;
  struct VertexEnd {
    uint64_t key;  // the point's rank
    OLEDGE* edge;
    int32_t leaves;
  };
  std::vector<VertexEnd> vertexEnds_;
  std::vector<uint64_t> sortKeys_, sortScratch_;
  // Scratch of the verifying check: the edges by cell of a grid.
  struct CellBox {
    int32_t x0, x1, y0, y1;  // the edge's box
    const OLEDGE* edge;
  };
  std::vector<int32_t> cellStarts_;
  std::vector<CellBox> cellBoxes_, cellSpans_;
  // Scratch of the ring extraction: the chain being followed and where its points lie.
  std::vector<OLEDGE*> path_;
  std::vector<int32_t> pathIndex_;  // by vertex: where the chain passed it, or -1
  int32_t vertexCount_ = 0;
  // Guards against splitting without end: the pieces a sweep may make grow with its input.
  int64_t splitBudget_ = 0;
  int64_t splits_ = 0;  // in the current pass
  Work work_;
  // Passes of the first sweep. Fonts' glyphs, united with shifted copies or stroked, settle in
  // six at most; past kPlainPasses a pass also puts in order neighbours that a rounded crossing
  // turned past each other (see Sweep), and past kMostPasses the sweep gives up with 10005.
  static constexpr int32_t kPlainPasses = 8, kMostPasses = 16;
  bool reorder_ = false;
};
