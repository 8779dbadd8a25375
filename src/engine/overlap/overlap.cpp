/*
 * Gathers one outline through the contour calls and removes its overlaps, or combines it with a
 * second gathered outline. Run turns the links into edges; Classify sweeps them, closes them into
 * rings and gives the nested rings their winding numbers; Output writes the rings to the kept or
 * the dropped collector. For two outlines each side is classified alone first, then TakeOver moves
 * both sets of kept edges into this object for a second classification. Begin must precede a new
 * input, since End shuts out further contour calls until then.
 */
#include "engine/overlap/overlap.h"

#include <new>

namespace {

// Largest counts of the work lists: the counts whose bytes fit in 32 bits.
constexpr int32_t kMaxPointers = (1 << 30) - 1;
constexpr int32_t kMaxRings = 126322567;

}  // namespace

OVERLAP::OVERLAP()
    : active_(kMaxPointers),
      starts_(kMaxPointers),
      edges_(kMaxPointers),
      rings_(kMaxRings),
      sorted_(kMaxPointers),
      faces_(kMaxRings),
      finished_(kMaxPointers) {}

OVERLAP::~OVERLAP() = default;

void OVERLAP::Begin() {
  inputPool_.FreeAll();
  edgePool_.FreeAll();
  outputPool_.FreeAll();
  kept_.Begin();
  dropped_.Begin();
  done_ = 0;
  open_ = 0;
  input_.Begin();
}

void OVERLAP::MoveTo(const IPOINT& point, int32_t flags) {
  if (done_) return;
  input_.MoveTo(point, flags);
  open_ = 1;
}

void OVERLAP::QuadTo(const QBEZIER& segment, int32_t flag) {
  if (open_ && !done_) input_.QuadTo(segment, flag);
}

void OVERLAP::CurveTo(const BEZIER& segment) {
  if (open_ && !done_) input_.CurveTo(segment);
}

void OVERLAP::Line(const ILINE& segment) {
  if (open_ && !done_) input_.Line(segment);
}

void OVERLAP::LineTo(const IPOINT& end) {
  if (open_ && !done_) input_.LineTo(end);
}

int32_t OVERLAP::Close() {
  if (!open_ || done_) return 0;
  open_ = 0;
  return input_.Close();
}

int32_t OVERLAP::End() {
  if (done_) return 0;
  if (open_) {
    input_.Close();
    open_ = 0;
  }
  done_ = 1;
  return input_.End();
}

int32_t OVERLAP::RemoveOverlap(int32_t flags) { return Run(Op::kRemove, nullptr, flags); }
int32_t OVERLAP::Unite(OVERLAP& other, int32_t flags) { return Run(Op::kUnite, &other, flags); }
int32_t OVERLAP::Subtract(OVERLAP& other, int32_t flags) { return Run(Op::kSubtract, &other, flags); }

int32_t OVERLAP::Run(Op op, OVERLAP* other, int32_t flags) {
  work_ = {};
  if (other) other->work_ = {};
  try {
    if (op == Op::kRemove) {
      MakeEdges();
      Classify(flags);
      Output();
      ForgetInput();
      return 0;
    }
    MakeEdges();
    other->MakeEdges();
    // Each side first becomes a plain region, filled parts counting 1 and holes 0, whichever rule
    // the caller chose, so that the merged pass can add the two under the nonzero rule. Two
    // overlapping squares united give 2 in the common part.
    Classify(flags | kOriented);
    other->Classify(flags | kOriented);
    // The other's region counts -1 where it is taken away.
    if (op == Op::kSubtract)
      for (OLRING* r : other->sorted_) r->Reverse();
    TakeOver(*other);
    Classify(0);
    // The nonzero rule also keeps what only the other outline covers, at winding -1, so such rings
    // are dropped here. A hole cut into this outline has winding 0 under a parent of 1 and stays.
    if (op == Op::kSubtract) {
      for (OLRING* r : sorted_)
        if (r->winding <= 0 && !(r->parent && r->parent->winding > 0)) r->flags |= OLRING::kDropped;
    }
    Output();
    // The merged edges still lie in the other's pool and point at its links, so its input can go
    // only once Output is done.
    other->ForgetInput();
    ForgetInput();
    return 0;
  } catch (const CodedError& e) {
    FailCleanup();
    if (other) other->FailCleanup();
    return e.Code();
  } catch (const std::bad_alloc&) {
    FailCleanup();
    if (other) other->FailCleanup();
    return kNoMemory;
  }
}

void OVERLAP::FailCleanup() {
  // A sweep may have thrown halfway; left set, this would send the next operation's start events
  // to the heap instead of the list.
  sweeping_ = false;
  kept_.Begin();
  dropped_.Begin();
  ClearEvents();
  finished_.Clear();
  active_.Clear();
  starts_.Clear();
  edges_.Clear();
  sorted_.Clear();
  rings_.Clear();
  faces_.Clear();
}

// The results live in outputPool_ and outlast this. The input does not, so a further operation
// needs a new Begin and outline.
void OVERLAP::ForgetInput() {
  input_.Begin();
  inputPool_.FreeAll();
  edgePool_.FreeAll();
}

void OVERLAP::Classify(int32_t flags) {
  classifyFlags_ = flags;
  Sweep();
  LinkVertices();
  rings_.Clear();
  sorted_.Clear();
  ExtractRings();
  // sorted_ will point into rings_, so no ring may be added from here on. Measure also resets the
  // flags and has to run before any kDropped is set.
  for (OLRING& r : rings_) r.Measure();
  SortByArea();
  FindParents();
  const bool evenOdd = flags & kEvenOdd, oriented = flags & kOriented;
  // Largest first, so a parent's winding is settled before its children read it.
  for (OLRING* p : sorted_) {
    OLRING* parent = p->parent;
    const bool clockwise = p->flags & OLRING::kClockwise;
    if (evenOdd) {
      p->winding = !parent || parent->winding == 0 ? 1 : 0;
      // A duplicated contour cancels out.
      if (parent && parent->area == p->area && !(parent->flags & OLRING::kDropped)) {
        p->flags |= OLRING::kDropped;
        parent->flags |= OLRING::kDropped;
      }
    } else {
      // A counter-clockwise ring inside an outermost one gets 1 + 1 = 2; both its sides are
      // filled, so it bounds nothing and is dropped.
      p->winding = (parent ? parent->winding : 0) + (clockwise ? -1 : 1);
      if (parent && (p->winding == 0) == (parent->winding == 0)) p->flags |= OLRING::kDropped;
    }
    // Filled rings counter-clockwise, holes clockwise, under either rule: keeping a nested
    // ring's direction relative to its parent would leave a fill of negative winding
    // clockwise, and a union would then cancel it.
    if (oriented && (p->winding == 0) != clockwise) p->Reverse();
  }
}

void OVERLAP::EmitRing(OLRING& ring, OLGLYPH& to) {
  // A sliver that rounding left from a crossing can be flat, or turned inside out, at
  // whole units.
  const int64_t halved = ring.HalvedArea();
  if (halved == 0 || (halved < 0) != ((ring.flags & OLRING::kClockwise) != 0)) return;
  ring.Simplify();
  OLEDGE* start = nullptr;
  OLEDGE* e = ring.head;
  do {
    if (e->flags & OLEDGE::kFirst) {
      start = e;
      break;
    }
    e = e->next;
  } while (e != ring.head);
  if (!start) {
    do {
      if (e->flags & OLEDGE::kLast) {
        start = e->next;
        break;
      }
      e = e->next;
    } while (e != ring.head);
  }
  ring.Emit(to, start ? start : ring.head);
}

void OVERLAP::Output() {
  kept_.Begin();
  dropped_.Begin();
  const bool faces = classifyFlags_ & kOriented;
  if (faces) {
    faceEdges_.clear();
    for (OLRING* p : sorted_) {
      if (p->flags & OLRING::kDropped) continue;
      OLEDGE* e = p->head;
      do {
        // WalkRings skips taken edges, and ExtractRings has already marked these.
        e->flags &= static_cast<uint16_t>(~OLEDGE::kTaken);
        faceEdges_.push_back(e);
        e = e->next;
      } while (e != p->head);
    }
    JoinFaces(faceEdges_);
    faces_.Clear();
    WalkRings(faceEdges_.data(), faceEdges_.data() + faceEdges_.size(), faces_);
    MINHEAP bySize;
    for (OLRING& r : faces_) {
      r.Measure();
      bySize.Push(-r.area, reinterpret_cast<intptr_t>(&r));
    }
    while (bySize.Count()) EmitRing(*reinterpret_cast<OLRING*>(bySize.Pop()), kept_);
  }
  // With faces the kept rings went out above and their edges may be relinked, so this pass adds
  // only the dropped ones.
  for (OLRING* p : sorted_) {
    const bool dropped = p->flags & OLRING::kDropped;
    if (dropped || !faces) EmitRing(*p, dropped ? dropped_ : kept_);
  }
  kept_.End();
  dropped_.End();
  rings_.Clear();
  sorted_.Clear();
  edges_.Clear();
  faces_.Clear();
}

void OVERLAP::TakeOver(OVERLAP& other) {
  ClearEvents();
  // Only the edges of kept rings go on; this object's edge list becomes theirs.
  edges_.Clear();
  for (OVERLAP* from : {this, &other}) {
    for (OLRING* r : from->sorted_) {
      if (r->flags & OLRING::kDropped) continue;
      OLEDGE* const head = r->head;
      OLEDGE* e = head;
      do {
        // Saved first, since next is cleared below for the new linking.
        OLEDGE* n = e->next;
        e->flags &= static_cast<uint16_t>(~(OLEDGE::kAgainst | OLEDGE::kTaken | OLEDGE::kCancelled));
        if (e->StartKey() > e->EndKey()) e->Reverse();
        e->flags = static_cast<uint16_t>((e->flags & ~OLEDGE::kQueued) | OLEDGE::kPending);
        e->next = nullptr;
        PushEvent(e, e->StartKey());
        edges_.Push(e);
        e = n;
      } while (e != head);
    }
  }
  rings_.Clear();
  sorted_.Clear();
  other.rings_.Clear();
  other.sorted_.Clear();
  other.edges_.Clear();
}
