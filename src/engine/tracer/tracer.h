// The autotracer's state and its stages: the boundary walker that turns the edges between ink
// and paper of a 1-bit IMAGE into minimum-perimeter polygons, the analysis that types the
// polygon's points and builds edges with tangent handles, and the fitting that replaces runs
// of smooth edges by curves and writes the output points.
//
// Tracer coordinates: x to the right, y up; pixel (column c, row r) of an image of height h
// lies at (c, h - 1 - r). Points, edges and probes live in pools of the tracer, linked in
// circular intrusive lists through a head.
#pragma once

#include "engine/image/image.h"
#include "engine/image/kept_block.h"
#include "engine/core/points.h"
#include "engine/tracer/trace_request.h"
#include "foundation/errors.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// The links every element of a tracer list carries. T is the element type.
template <class T>
struct LINKITEM {
  int32_t isHead = 0;
  LINKITEM* next = nullptr;
  LINKITEM* prev = nullptr;

  // Joins the neighbours; nothing for an element that is not linked.
  void Unlink() {
    if (!next || !prev) return;
    prev->next = next;
    next->prev = prev;
    next = prev = nullptr;
  }
  void InsertAfter(LINKITEM* x) {
    Unlink();
    if (!x) return;
    next = x->next;
    prev = x;
    x->next->prev = this;
    x->next = this;
  }
  void InsertBefore(LINKITEM* x) {
    Unlink();
    if (x) InsertAfter(x->prev);
  }
};

template <class T>
struct LISTITEM : LINKITEM<T> {
  // Neighbours without wrapping past the head: null at the ends.
  T* Next() const { return this->next->isHead ? nullptr : static_cast<T*>(this->next); }
  T* Prev() const { return this->prev->isHead ? nullptr : static_cast<T*>(this->prev); }
};

template <class T>
struct LIST : LINKITEM<T> {
  LIST() {
    this->isHead = 1;
    this->next = this->prev = this;
  }
  LIST(const LIST&) = delete;
  LIST& operator=(const LIST&) = delete;

  bool Empty() const { return this->next == this; }
  T* First() const { return Empty() ? nullptr : static_cast<T*>(this->next); }
  T* Last() const { return Empty() ? nullptr : static_cast<T*>(this->prev); }
  T* NextWrap(const T* e) const {
    if (Empty()) return nullptr;
    LINKITEM<T>* n = e->next;
    return static_cast<T*>(n->isHead ? n->next : n);
  }
  T* PrevWrap(const T* e) const {
    if (Empty()) return nullptr;
    LINKITEM<T>* p = e->prev;
    return static_cast<T*>(p->isHead ? p->prev : p);
  }
  void Append(T* e) { e->InsertAfter(this->prev); }
  int32_t Count() const {
    int32_t n = 0;
    for (const LINKITEM<T>* e = this->next; e != this; e = e->next) ++n;
    return n;
  }
  // Forgets every element (their storage belongs to a pool).
  void Reset() { this->next = this->prev = this; }
};

// Fixed-size elements, each of whose members has an initialiser, handed out from blocks and
// recycled through a free list. Blocks start small and double. When the pool goes its blocks
// stay with the thread for the next trace (up to a limit), so that tracing many cells one
// after another does not hand the heap back and fault it in again on every call. Exhausted
// memory throws 2005.
template <class T>
class TRACEPOOL {
public:
  TRACEPOOL() = default;
  TRACEPOOL(const TRACEPOOL&) = delete;
  TRACEPOOL& operator=(const TRACEPOOL&) = delete;
  ~TRACEPOOL() {
    while (blocks_) {
      Block* b = blocks_;
      blocks_ = b->next;
      spare_.Keep(b);
    }
  }

  T* New() {
    Slot* s = free_;
    if (s) {
      free_ = s->nextFree;
    } else {
      if (used_ == capacity_) {
        Block* b = spare_.Take();
        if (!b) {
          const int32_t n = blocks_ ? std::min(2 * capacity_, kLargestBlock) : kFirstBlock;
          b = static_cast<Block*>(std::malloc(sizeof(Block) + sizeof(Slot) * static_cast<size_t>(n)));
          if (!b) throw EngineException(ErrCode::kMemFullError, "tracer");
          b->capacity = n;
        }
        b->next = blocks_;
        blocks_ = b;
        capacity_ = b->capacity;
        used_ = 0;
      }
      s = reinterpret_cast<Slot*>(blocks_ + 1) + used_++;
    }
    ++live_;
    // Default-initialised: every member has its own initialiser, and value-initialising
    // would clear the whole slot first (a string instruction slower than the stores).
    return new (s->bytes) T;
  }
  void Delete(T* e) {
    if (!e) return;
    e->~T();
    Slot* s = reinterpret_cast<Slot*>(e);
    s->nextFree = free_;
    free_ = s;
    --live_;
  }
  // With nothing handed out, starts again at the front of the blocks, so that the elements
  // of the next contour lie one after another in memory rather than where earlier ones were
  // freed.
  void Rewind() {
    if (live_ != 0) return;
    while (blocks_) {
      Block* b = blocks_;
      blocks_ = b->next;
      spare_.Keep(b);
    }
    free_ = nullptr;
    used_ = capacity_ = 0;
  }

private:
  static constexpr int32_t kFirstBlock = 64;
  static constexpr int32_t kLargestBlock = 4096;
  // What one thread keeps between traces.
  static constexpr size_t kKeptBytes = size_t{32} << 20;
  union Slot {
    Slot* nextFree;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  // The slots follow the header.
  struct alignas(Slot) Block {
    Block* next;
    int32_t capacity;
  };
  static size_t BytesOf(const Block* b) { return sizeof(Block) + sizeof(Slot) * static_cast<size_t>(b->capacity); }
  // The blocks kept for the thread's next trace; freed with the thread.
  struct Spare {
    Block* chain = nullptr;
    size_t bytes = 0;
    ~Spare() {
      while (Block* b = Take()) std::free(b);
    }
    Block* Take() {
      Block* b = chain;
      if (b) {
        chain = b->next;
        bytes -= BytesOf(b);
      }
      return b;
    }
    void Keep(Block* b) {
      if (bytes + BytesOf(b) > kKeptBytes) {
        std::free(b);
        return;
      }
      b->next = chain;
      chain = b;
      bytes += BytesOf(b);
    }
  };
  inline static thread_local Spare spare_;
  Block* blocks_ = nullptr;
  Slot* free_ = nullptr;
  int32_t used_ = 0;
  int32_t capacity_ = 0;
  int64_t live_ = 0;
};

// A lattice probe of the boundary walk; colour 1 is ink, 0 paper (outside the image too).
struct OBPOINT {
  int32_t x = 0;
  int32_t y = 0;
  int32_t colour = 0;
  int32_t index = 0;  // place in the walk (the walker's own record of the walk keeps other counts here)
};

// Where the walk steps from a probe of one colour to a neighbouring probe of the other: the
// boundary of the traced pixels runs between the two. Index is the place of the pair's first
// probe in the walk.
struct TRACECRACK {
  int32_t index;
  int32_t inkX, inkY;
  int32_t paperX, paperY;
};

// The crossings of the last walk, in walk order: a view on the walker's room for them.
class TRACECRACKS {
public:
  const TRACECRACK* begin() const { return data_; }
  const TRACECRACK* end() const { return data_ + size_; }
  const TRACECRACK* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TRACECRACK& operator[](size_t i) const { return data_[i]; }
  // The first crossing whose index is at least i (0 up to the walk's length).
  const TRACECRACK* From(int32_t i) const { return data_ + first_[i].index; }
  void Set(const TRACECRACK* data, size_t size, const OBPOINT* first) {
    data_ = data;
    size_ = size;
    first_ = first;
  }

private:
  const TRACECRACK* data_ = nullptr;
  size_t size_ = 0;
  // Per walk index, the crossings before it: the walk's probes hold the count in place of
  // their index, where the walk writes it with the probe.
  const OBPOINT* first_ = nullptr;
};

// Types of working and output points.
inline constexpr int32_t kPointNew = 0;
inline constexpr int32_t kPointStart = 1;
inline constexpr int32_t kPointCorner = 2;
inline constexpr int32_t kPointTight = 3;
inline constexpr int32_t kPointSmooth = 4;
inline constexpr int32_t kPointControl = 14;
inline constexpr int32_t kPointTop = 41;
inline constexpr int32_t kPointRight = 42;
inline constexpr int32_t kPointBottom = 43;
inline constexpr int32_t kPointLeft = 44;

// A working point of the current contour or an output point.
struct RECORD : LISTITEM<RECORD> {
  float x = 0;
  float y = 0;
  int32_t type = kPointNew;
  int32_t colour = 0;
  int32_t walk = -1;  // place in the walk of the probe it came from; -1 for other points
  // Where the polygon had it before its sides were fitted to the boundary: extremes are told
  // from these, as the fitting moves points by fractions that would make false ones.
  float foundX = 0;
  float foundY = 0;
  // Set while a pass that moves a few points tells which edges it must work out again.
  int32_t moved = 0;
  // The direction of the outline here, worked out from the places of this point and its two
  // neighbours that it was worked out with (kept as bits): it holds while all three stay.
  mutable DPOINT tangent{0, 0};
  mutable uint64_t tangentBefore = 0, tangentAt = 0, tangentAfter = 0;
  mutable bool tangentKnown = false;

  DPOINT Pos() const { return {x, y}; }
};

// A point of the traced outline: its place and type (start, corner, smooth or control).
struct TRACEOUTPUT {
  float x;
  float y;
  int32_t type;
};

// Edge kinds.
inline constexpr int32_t kEdgeOrdinary = 0;
inline constexpr int32_t kEdgeInflection = 3;
inline constexpr int32_t kEdgeStraight = 5;

// One edge of the current contour between two neighbouring working points, with a tangent
// handle at each end (vectors from the end point).
struct EDGE : LISTITEM<EDGE> {
  RECORD* start = nullptr;
  RECORD* end = nullptr;
  int32_t kind = kEdgeOrdinary;
  double length = 0;
  DPOINT handle0{0, 0};
  DPOINT handle1{0, 0};

  void UpdateLength() {
    const double dx = double{end->x} - start->x, dy = double{end->y} - start->y;
    length = std::sqrt(dx * dx + dy * dy);
  }
  // Estimated distance of the curve of the two handles from the chord.
  double Deviation() const;
  bool IsAxisParallel() const { return start->x == end->x || start->y == end->y; }
};

// Scans an image's lattice for the next unprobed start of a boundary. Its image part borrows
// the bits of the image being traced.
class CONTOURFINDER : public IMAGE {
public:
  CONTOURFINDER() = default;
  ~CONTOURFINDER() override;

  void Start(const IMAGE& source);
  // The next lattice point where the scan passes from paper into ink or from ink into paper
  // that no walk has probed yet; false when the scan is done.
  bool FindStart(int32_t* x, int32_t* y);
  int32_t GetPixelFlipped(int32_t x, int32_t y) const { return GetPixel(x, height - 1 - y); }
  void SetPixelFlipped(int32_t x, int32_t y, int32_t flag) { SetPixel(x, height - 1 - y, flag); }
  // 1 for ink, 0 for paper and outside; the non-virtual read the walk uses.
  int32_t Colour(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const int32_t r = height - 1 - y;
    return !((bits[static_cast<size_t>(r) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1);
  }
  // The marks lie as the image's bits do: a pixel's mark has the byte and bit of its pixel.
  void Mark(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    marks_.Data()[static_cast<size_t>(height - 1 - y) * rowBytes + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  uint8_t* MarkBits() const { return marks_.Data(); }
  int32_t IsMarked(int32_t x, int32_t y) const {
    const uint8_t* marks = marks_.Data();
    if (!marks || x < 0 || y < 0 || x >= width || y >= height) return 1;
    return (marks[static_cast<size_t>(height - 1 - y) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void SetStep(int32_t step) { step_ = step; }
  int32_t Step() const { return step_; }

private:
  // Kept for the thread's next trace.
  KEPTBLOCK<struct TRACEMARKS, size_t{32} << 20> marks_;
  int32_t scanX_ = 0;
  int32_t scanY_ = 0;
  int32_t step_ = 1;
  int32_t scanColour_ = 0;  // 0: looking for ink, 1: looking for paper
};

// Walks a boundary with a triangle of probes and reduces the walk to the polygon whose
// vertices are probes of either colour. A walk makes one probe a step, so its probes lie in
// one array, in walk order.
class BOUNDARYWALKER {
public:
  BOUNDARYWALKER();
  BOUNDARYWALKER(const BOUNDARYWALKER&) = delete;
  BOUNDARYWALKER& operator=(const BOUNDARYWALKER&) = delete;
  ~BOUNDARYWALKER();

  void SetStep(int32_t step) {
    step_ = step;
    finder.SetStep(step);
  }
  // Leaves the polygon of the next boundary in probes; false when none is left.
  bool NextContour();
  void ClearPoints() { probes.clear(); }
  // Whether the polygon steps over the long straight stretches of a walk at once: where they
  // make up much of it (0), never (-1) or wherever there are any (1, for tests).
  static inline std::atomic<int32_t> stepOver{0};
  // The probes the last polygon stepped over at once.
  int32_t stepped = 0;

  CONTOURFINDER finder;
  // The polygon's vertices in walk order.
  std::vector<OBPOINT> probes;
  // The crossings of the last walk, in walk order, and the walk's length in probes.
  TRACECRACKS cracks;
  int32_t walkLength = 0;

private:
  // Walks the boundary that starts at the lattice point (x, y) into walk_ and its crossings
  // into cracks.
  void Follow(int32_t x, int32_t y);
  void SimplifySmall();
  void SimplifyPolygon();

  // Room for the walk (its probes are the first walkLength; each probe's index is the count
  // of crossings before it, and the probe after the last, where the walk came back to its
  // start, holds all of them), and for the polygon's places in it.
  std::vector<OBPOINT> walk_;
  std::vector<TRACECRACK> crackRoom_;
  std::vector<int32_t> vertices_;
  // The walk's long stretches whose probes repeat every second one moved by a fixed step,
  // colours too, as a straight boundary makes them: each the place of its first probe and
  // (in the upper half) of the probe after its last, in walk order.
  std::vector<uint64_t> spanRoom_;
  size_t spans_ = 0;
  int32_t step_ = 1;
  int32_t count_ = 0;  // new probes of the start colour during the walk
};

// Sign (1, 0, -1) of (b.y - a.y)(c.x - a.x) - (c.y - a.y)(b.x - a.x).
int32_t OrientationSign(const OBPOINT& a, const OBPOINT& b, const OBPOINT& c);
inline float MinFloat(float a, float b) { return a < b ? a : b; }
inline float MaxFloat(float a, float b) { return a > b ? a : b; }

// A run of consecutive crossings of the walk.
struct TRACECRACKRUN {
  const TRACECRACK* from;
  const TRACECRACK* to;
};

// A straight line: a point on it and its unit direction.
struct TRACELINE {
  DPOINT p;
  DPOINT u;
};

// Working room of the search for a line that parts the crossings of a straight edge.
struct SEPARATIONSCRATCH {
  std::vector<TRACECRACKRUN> runs;  // the crossings along the edge
  std::vector<DPOINT> points, region, cut;
  std::vector<double> level;
  // Per column, the coordinates across of the ink probe and of the paper probe that bind
  // there, signed so that the least binds.
  std::vector<int32_t> inkKey, paperKey;
  int32_t first = 0, last = -1;  // the columns the probes stand in
  // The edges MergeStraightRuns made of runs and the lines that part their crossings, for
  // FitStraightEdges, which would search for the same lines again; the ends where they stood.
  struct MERGED {
    const EDGE* edge;
    DPOINT from, to;
    TRACELINE line;
  };
  std::vector<MERGED> merged;
};

// A straight edge and the line it moves onto.
struct TRACEREFIT {
  EDGE* edge;
  TRACELINE line;
};

class TRACER {
public:
  TRACER() { TakeRoom(); }
  TRACER(const TRACER&) = delete;
  TRACER& operator=(const TRACER&) = delete;
  ~TRACER() {
    ClearLists();
    KeepRoom();
  }

  // Driver.
  void TraceAll(const IMAGE& source);
  void TraceOne();
  void FitContour();

  // Walker to working points.
  void BuildPoints();
  RECORD* AddPoint(const OBPOINT& probe);
  // A working point at (x, y), appended (tests and FitPolygon build contours with it).
  RECORD* AddPoint(float x, float y, int32_t colour);
  void RemovePoint(RECORD* p);
  void CentreOnBoundary();
  // Each side onto the line that best fits the boundary its walk crossed, each vertex to where
  // its two lines meet.
  void FitSidesToBoundary();
  void ClearLists();

  // Analysis.
  int32_t ClassifySegment(const RECORD* p, const RECORD* q) const;
  void RemoveRedundantPoints();
  void ClassifyCorners();
  void BuildEdges();
  bool SnapToAxis(EDGE* e);
  void MergeChamfers();
  // Straight edges that leave the pixels they traced are moved back onto their boundary.
  void FitStraightEdges();
  void MergeStraightRuns();
  // The walk's crossings between two points of the contour, away from either end.
  void CracksBetween(const RECORD* p, const RECORD* q, std::vector<const TRACECRACK*>& along) const;
  // Whether every crossing of the walk between the points p and q, away from either end, has
  // its ink probe on the ink side of the line through p with normal n and its paper probe on
  // the other.
  bool SideParted(const RECORD* p, const RECORD* q, const DPOINT& n, double inkSign) const;
  template <class F>
  void VisitCracksBetween(const RECORD* p, const RECORD* q, F&& f) const;
  void UpdateEdge(EDGE* e) const;
  // The direction of the outline at a point that is not tight, from its two neighbours;
  // worked out again only once one of the three has moved or another has taken a
  // neighbour's place.
  DPOINT Tangent(const RECORD* p) const;
  DPOINT SmoothTangent(const RECORD* before, const RECORD* p, const RECORD* after) const;
  // Every edge that is not straight gets its handles again (no point moves meanwhile).
  void UpdateCurvedEdges();
  void MarkExtremes();
  void InsertExtremes();
  void AdjustSharedPoint(EDGE* e1, EDGE* e2);
  RECORD* CurveMidpoint(const EDGE* e);
  void SplitEdge(EDGE* e, RECORD* r);

  // Fitting and output.
  // Inserted extremes and moved points leave the handles beside them pointing along old
  // neighbours; a run may end at such a point, and both runs that meet there must leave it
  // along one line.
  void AimSmoothHandles();
  void Output();
  EDGE* FindRunEnd(EDGE* first, const RECORD* stop) const;
  bool FitQuadratic(EDGE* first, EDGE* last, RECORD** control, RECORD** worst);
  bool FitCubic(EDGE* first, EDGE* last, RECORD** c1, RECORD** c2, RECORD** worst);
  bool CubicForEdge(const EDGE* e, RECORD** c1, RECORD** c2);
  void HugBoundary(EDGE* first, EDGE* last, const struct TRACERUN& run, DPOINT& c1, DPOINT& c2);
  // Appends an output point; its place in the output.
  size_t OutputPoint(const RECORD* source) { return OutputAt(source->x, source->y, source->type); }
  size_t OutputAt(double x, double y, int32_t type) {
    output.push_back({static_cast<float>(x), static_cast<float>(y), (type == 5 || type > 40) ? kPointSmooth : type});
    return output.size() - 1;
  }
  // Ends the output of a contour that starts at from.
  void FinishOutput(size_t from);
  void TraceDot();
  void TraceLens();

  RECORD* NewRecord() { return records_.New(); }
  void DeleteRecord(RECORD* r) {
    if (!r) return;
    r->Unlink();
    records_.Delete(r);
  }
  EDGE* NewEdge() { return edges_.New(); }
  void DeleteEdge(EDGE* e) {
    e->Unlink();
    edges_.Delete(e);
  }
  void DeleteAllPoints();
  void DeleteAllEdges();
  void RewindPools() {
    records_.Rewind();
    edges_.Rewind();
  }

  TRACEABORT abortCheck = nullptr;
  BOUNDARYWALKER walker;
  std::vector<TRACEOUTPUT> output;
  LIST<RECORD> points;
  LIST<EDGE> edges;
  int32_t pointCount = 0;
  int32_t hole = 0;
  double cornerCos = 2.0;
  double curveFit = 0;
  double sinStraighten = 0;
  double tolerance = 1;
  int32_t extremePoints = 0;
  int32_t mode = 0;
  // Set by RemoveRedundantPoints and taken by BuildEdges: no three points in a row run straight
  // on or bend slightly. Whatever moves, adds or removes a point in between must clear it.
  bool bendsRemoved = false;

private:
  // The arrays of the thread's last tracer, kept for its next one (up to a limit): tracing
  // many cells one after another then does not grow them from nothing on every call.
  struct ROOM {
    std::vector<TRACEOUTPUT> output;
    SEPARATIONSCRATCH separation;
    std::vector<TRACEREFIT> refits;
  };
  inline static thread_local ROOM spare_;
  static constexpr size_t kKeptBytes = size_t{16} << 20;
  template <class T>
  static void Keep(std::vector<T>& mine, std::vector<T>& spare) {
    mine.clear();
    if (mine.capacity() > spare.capacity() && mine.capacity() <= kKeptBytes / sizeof(T)) mine.swap(spare);
  }
  void TakeRoom() {
    output.swap(spare_.output);
    std::swap(scratchSeparation_, spare_.separation);
    scratchRefits_.swap(spare_.refits);
  }
  void KeepRoom() {
    Keep(output, spare_.output);
    Keep(scratchRefits_, spare_.refits);
    // The search's arrays go together, kept as they are between contours.
    SEPARATIONSCRATCH& s = scratchSeparation_;
    const size_t bytes = s.runs.capacity() * sizeof(TRACECRACKRUN) +
                         (s.points.capacity() + s.region.capacity() + s.cut.capacity()) * sizeof(DPOINT) +
                         s.level.capacity() * sizeof(double) + (s.inkKey.capacity() + s.paperKey.capacity()) * sizeof(int32_t) +
                         s.merged.capacity() * sizeof(SEPARATIONSCRATCH::MERGED);
    if (bytes <= kKeptBytes) std::swap(s, spare_.separation);
  }

  TRACEPOOL<RECORD> records_;
  TRACEPOOL<EDGE> edges_;
  SEPARATIONSCRATCH scratchSeparation_;
  std::vector<TRACEREFIT> scratchRefits_;
};

void SetTraceParams(TRACER* tracer, const TRACEREQUEST* request);
// Loops of the tracer that have a version for wider vector registers take it where the
// processor has them, unless this is turned off (tests run both; the output is the same).
void AllowTracerWideVectors(bool allowed);
// Whether they take it now (x86-64 only).
bool TracerWideVectors();
// Writes the output points as a new one-master CONTOUR into the request's result.
void EmitTracedContour(TRACER* tracer, TRACEREQUEST* request);
