// Hint-replacement sets: the builder, the glyph's driver that rebuilds its replacement list,
// and the check that no group holds overlapping stems.

#include "engine/glyph/hint_sets.h"

#include "engine/outline/contour.h"
#include "engine/glyph/glyph.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Two stems count as the same when their fields match or when one runs the other way: position
// 100, width 20 and far edge 120 matches position 120 with width -20.
bool SameEdges(const STEM& a, const STEM& b) {
  return a == b || (a.Edge() == b.position && a.width == -b.width);
}

}  // namespace

// Both Init overloads start here. nodes_ keeps pointers, not copies, to give access by index, so
// the glyph must outlive the builder and its nodes must not change meanwhile. The stem arrays are
// recreated because their layout depends on masters.
void HINTSETBUILDER::Reset(const GLYPH* g) {
  glyph = g;
  masters = g->Masters();
  current = walkNode = closed = contourStart = setStart = rangeFirst = 0;
  rangeEnd = g->NodeCount();
  active.Clear();
  nodes_.clear();
  for (int32_t i = 0; i < rangeEnd; ++i) nodes_.push_back(g->GetNode(i));
  hStems = STEMARRAY(masters, 1);
  vStems = STEMARRAY(masters, 1);
  hCount = vCount = 0;
}

void HINTSETBUILDER::Init(const GLYPH* g, GROWARRAY<HINTREPLACE>* out) {
  Reset(g);
  output = out;
  // Stems are read with a stride of masters values, so hints made for another number of masters
  // are not collected and both counts stay 0.
  if (g->hints && g->hints->Masters() == masters)
    g->hints->CollectStems(g, hStems, vStems, &hCount, &vCount, nullptr, false);
  MarkFreeStems();
}

// No stems are collected here, so the free marks come out empty; BuildRange computes them again
// from the counts it finds.
void HINTSETBUILDER::Init(const GLYPH* g, int32_t a, int32_t b, int32_t c, int32_t d) {
  Reset(g);
  output = nullptr;
  values[0] = a;
  values[1] = b;
  values[2] = c;
  values[3] = d;
  active.ReserveTotal(100);
  MarkFreeStems();
}

int32_t HINTSETBUILDER::AddEntry(int32_t type, int32_t value) {
  HINTREPLACE e{static_cast<uint16_t>(type), value};
  active.Append(&e, 1);
  return active.Count();
}

// Only the node's first point is tested, and it must hit one of the two edges exactly: for edges
// 100 and 120, 120 counts but 110 does not. The edge may differ from master to master. Bad indexes
// and nodes without points give false.
bool HINTSETBUILDER::NodeOnStem(int32_t node, int32_t type, int32_t stem) const {
  if (node < 0 || node >= static_cast<int32_t>(nodes_.size()) || stem < 0 || stem >= Count(type))
    return false;
  const uint8_t* p = nodes_[static_cast<size_t>(node)];
  if (NODE::PointCount(p) == 0) return false;
  const STEM* s = StemAt(type, stem);
  for (int32_t m = 0; m < masters; ++m) {
    PACKEDPOINT pt = NODE::Point(p, masters, 0, m);
    int32_t v = type == kHorizontal ? pt.y : pt.x;
    if (v != s[m].position && v != s[m].Edge()) return false;
  }
  return true;
}

// Marks each stem 1 until a node between rangeFirst and rangeEnd - 1 lies on it. The marks are a
// snapshot, so they must be computed again whenever the range or the stems change.
void HINTSETBUILDER::MarkFreeStems() {
  for (int32_t type : {kHorizontal, kVertical}) {
    std::vector<char>& marks = free_[type - 1];
    marks.assign(static_cast<size_t>(Count(type)), 1);
    for (int32_t j = 0; j < Count(type); ++j)
      for (int32_t n = rangeFirst; n < rangeEnd && marks[static_cast<size_t>(j)]; ++n)
        if (NodeOnStem(n, type, j)) marks[static_cast<size_t>(j)] = 0;
  }
}

bool HINTSETBUILDER::NoNodeOnStem(int32_t type, int32_t stem) const {
  const std::vector<char>& marks = free_[type - 1];
  return stem >= 0 && stem < static_cast<int32_t>(marks.size()) && marks[static_cast<size_t>(stem)];
}

bool HINTSETBUILDER::IsDuplicate(int32_t type, int32_t stem) const {
  const STEM* s = StemAt(type, stem);
  for (int32_t i = 0; i < active.Count(); ++i) {
    const HINTREPLACE& e = active.Data()[i];
    if (e.replaceKind != type || e.replaceValue < 0 || e.replaceValue >= Count(type)) continue;
    const STEM* a = StemAt(type, e.replaceValue);
    bool same = true;
    for (int32_t m = 0; m < masters && same; ++m) same = SameEdges(s[m], a[m]);
    if (same) return true;
  }
  return false;
}

// The result is an index into active, not a stem number; TryAdd uses it to overwrite that entry.
int32_t HINTSETBUILDER::FindConflict(int32_t type, int32_t stem) const {
  const STEM* s = StemAt(type, stem);
  for (int32_t i = 0; i < active.Count(); ++i) {
    const HINTREPLACE& e = active.Data()[i];
    if (e.replaceKind != type || e.replaceValue < 0 || e.replaceValue >= Count(type)) continue;
    if (StemsOverlap(s, StemAt(type, e.replaceValue), 1, masters)) return i;
  }
  return -1;
}

// Depends on current, which the caller must set to the node being handled.
bool HINTSETBUILDER::HasTouchingStem(int32_t type) const {
  for (int32_t i = 0; i < active.Count(); ++i) {
    const HINTREPLACE& e = active.Data()[i];
    if (e.replaceKind == type && NodeOnStem(current, type, e.replaceValue)) return true;
  }
  return false;
}

// A result of 1 also covers a stem that was dropped because the node already has an active stem of
// this type; 0 tells ProcessNode that the set must be closed.
int32_t HINTSETBUILDER::TryAdd(int32_t type, int32_t stem, bool allowSwap) {
  int32_t c = FindConflict(type, stem);
  if (c < 0) {
    AddEntry(type, stem);
    return 1;
  }
  // Without an active stem under the current node the node would go unhinted, so the conflict
  // cannot be ignored.
  if (!allowSwap || !HasTouchingStem(type)) return 0;
  int32_t held = active.Data()[c].replaceValue;
  // An earlier node of this set relies on the held stem, so it must stay.
  for (int32_t n = setStart; n < current; ++n)
    if (NodeOnStem(n, type, held)) return 1;
  // Neither stem has a claim from earlier nodes, so the one that a later node reaches first wins.
  // The held stem is tested first and therefore wins a tie on the same node.
  for (int32_t n = current + 1; n < rangeEnd; ++n) {
    if (NodeOnStem(n, type, held)) return 1;
    if (NodeOnStem(n, type, stem)) {
      active.Data()[c].replaceValue = stem;
      return 1;
    }
  }
  return 1;
}

void HINTSETBUILDER::AddFreeStems() {
  for (int32_t type : {kHorizontal, kVertical})
    for (int32_t j = 0; j < Count(type); ++j)
      if (NoNodeOnStem(type, j) && !IsDuplicate(type, j) && FindConflict(type, j) < 0) AddEntry(type, j);
}

void HINTSETBUILDER::CloseSet(int32_t flag) {
  // Before the set is written it takes every remaining stem that fits, in index order, whether or
  // not a node lies on it.
  for (int32_t type : {kHorizontal, kVertical})
    for (int32_t j = 0; j < Count(type); ++j)
      if (!IsDuplicate(type, j) && FindConflict(type, j) < 0) AddEntry(type, j);
  if (active.Count() == 0) AddEntry(hCount > 0 ? kHorizontal : kVertical, 0);
  if (output) {
    output->Append(active.Data(), active.Count());
    // The marker follows its group and tells where that group ends. With the flag it is negative
    // or zero: a walk standing at node 12 gives -11, whose absolute value is the last node before
    // the walk position.
    HINTREPLACE marker{kReplaceMarker, flag ? 1 - walkNode : current};
    output->Append(&marker, 1);
  }
  active.Clear();
}

// Offers the active set each stem under the node. The first one that is refused closes the set and
// the node is handled again with an empty one. Free stems come last, so they cannot block this
// node's own stems.
void HINTSETBUILDER::ProcessNode(int32_t node, int32_t flag) {
  current = node;
  for (int32_t type : {kHorizontal, kVertical}) {
    for (int32_t j = 0; j < Count(type); ++j) {
      if (!NodeOnStem(node, type, j) || IsDuplicate(type, j) || TryAdd(type, j, true)) continue;
      // Tells BuildHintReplacement that one set was not enough and a list must be written.
      closed = 1;
      CloseSet(flag);
      setStart = node;
      // A fresh set takes every stem of this node but one that conflicts with another of
      // them, so the second pass closes nothing; the depth guard only bounds a hostile input.
      if (depth_ < 2) {
        ++depth_;
        ProcessNode(node, 0);
        --depth_;
      }
      return;
    }
  }
  AddFreeStems();
}

// Builds one set for the whole range and never closes it: a stem that TryAdd refuses is simply
// left out. rangeEnd also limits how far TryAdd looks ahead, and the result stays in active for
// the caller.
void HINTSETBUILDER::BuildRange(int32_t first, int32_t end) {
  active.Clear();
  rangeFirst = std::clamp(first, 0, static_cast<int32_t>(nodes_.size()));
  rangeEnd = std::clamp(end, rangeFirst, static_cast<int32_t>(nodes_.size()));
  setStart = rangeFirst;
  MarkFreeStems();
  for (int32_t n = rangeFirst; n < rangeEnd; ++n) {
    current = n;
    for (int32_t type : {kHorizontal, kVertical})
      for (int32_t j = 0; j < Count(type); ++j)
        if (NodeOnStem(n, type, j) && !IsDuplicate(type, j)) TryAdd(type, j, true);
  }
  AddFreeStems();
}

void HINTSETBUILDER::RebuildAround(GROWARRAY<HINTREPLACE>& list, int32_t entry) {
  if (entry < 0 || entry >= list.Count()) return;
  const HINTREPLACE* e = list.Data();
  // Finds the markers on both sides, or -1 and Count() at the ends of the list. If entry is itself
  // a marker, the group in front of it is meant.
  int32_t before = entry - 1, after = entry;
  while (before >= 0 && e[before].replaceKind != kReplaceMarker) --before;
  while (after < list.Count() && e[after].replaceKind != kReplaceMarker) ++after;
  auto node = [](int32_t v) {
    // Negative markers name a node by their absolute value. The 64-bit step is needed because the
    // lowest int32 has no positive counterpart in 32 bits.
    return static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{v}), INT32_MAX));
  };
  // For entries h0, (255, 7), h2, (255, -11) and entry 2, the rebuild covers nodes 7 to 10 and
  // replaces only h2; both markers stay.
  int32_t first = before >= 0 ? node(e[before].replaceValue) : 0;
  int32_t end = after < list.Count() ? node(e[after].replaceValue) : static_cast<int32_t>(nodes_.size());
  BuildRange(first, end);
  list.RemoveRange(before + 1, after - before - 1, 0);
  list.Insert(active.Data(), before + 1, active.Count());
  active.Clear();
}

// Walks the nodes once and stores a list only if some set had to be closed. Otherwise the list
// stays empty and all stems apply to the whole glyph.
void GLYPH::BuildHintReplacement() {
  if (nodeCount == 0 || !hints) return;
  hints->ClearReplacements();
  GROWARRAY<HINTREPLACE> out(1, 1);
  HINTSETBUILDER builder;
  builder.Init(this, &out);
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) {
    builder.walkNode = i;
    if (i > 0 && NODE::Kind(p) == NODE_MOVE) {
      // A contour ends where it began, so its first node is handled again before the next contour
      // starts. walkNode is already at the new contour, which gives the flagged marker its value.
      builder.ProcessNode(builder.contourStart, 1);
      builder.contourStart = i;
    }
    builder.ProcessNode(i, 0);
  }
  builder.walkNode = nodeCount;
  // The last contour has no following move node to trigger this; a contour of a single node is
  // skipped.
  if (nodeCount - builder.contourStart > 1) builder.ProcessNode(builder.contourStart, 1);
  if (!builder.closed) return;
  // Writes out the set still active at the end. Its marker is then removed, since no group follows
  // it.
  builder.CloseSet(0);
  out.RemoveRange(out.Count() - 1, 1, 0);
  hints->replacement.Append(out.Data(), out.Count());
}

// Returns 1 as soon as two stems of one type that are active together overlap, and 0 otherwise,
// also when there are no hints.
int32_t GLYPH::ValidateHints() const {
  if (!hints) return 0;
  int32_t h, v;
  hints->CountHints(&h, &v, nullptr);
  if (h == 0 && v == 0) return 0;
  STEMARRAY hs(1, 1), vs(1, 1);
  int32_t hc, vc;
  hints->CollectStems(this, hs, vs, &hc, &vc, nullptr, false);
  int32_t m = hints->Masters();
  auto stem = [&](int32_t type, int32_t i) {
    return (type == kHorizontal ? hs : vs).Data() + static_cast<size_t>(i) * m;
  };
  // Without a replacement list all stems are active at once, so stem i is compared with the i
  // stems before it.
  if (hints->replacement.Count() == 0) {
    for (int32_t type : {kHorizontal, kVertical})
      for (int32_t i = 1; i < (type == kHorizontal ? hc : vc); ++i)
        if (StemsOverlap(stem(type, i), stem(type, 0), i, m)) return 1;
    return 0;
  }
  // With a list, only stems between the same two markers are compared: in h0, h2, marker, h1 the
  // pair h0 and h2 is tested and h1 meets neither.
  std::vector<int32_t> group[2];
  for (int32_t k = 0; k < hints->replacement.Count(); ++k) {
    const HINTREPLACE& e = hints->replacement.Data()[k];
    if (e.replaceKind == kReplaceMarker) {
      group[0].clear();
      group[1].clear();
      continue;
    }
    if (e.replaceKind != kReplaceHStem && e.replaceKind != kReplaceVStem) continue;
    int32_t type = e.replaceKind;
    // Entries that name no collected stem are skipped, which keeps the lookup below inside the
    // arrays.
    if (e.replaceValue < 0 || e.replaceValue >= (type == kHorizontal ? hc : vc)) continue;
    for (int32_t other : group[type - 1])
      if (StemsOverlap(stem(type, e.replaceValue), stem(type, other), 1, m)) return 1;
    group[type - 1].push_back(e.replaceValue);
  }
  return 0;
}
