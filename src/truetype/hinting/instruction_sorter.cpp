#include "truetype/hinting/instruction_sorter.h"

#include <algorithm>

CTTInstructionSorter::CTTInstructionSorter(int32_t points) : pointCount(points < 0 ? 0 : points) {}

CTTInstructionSorter::~CTTInstructionSorter() = default;

void CTTInstructionSorter::Reset(int32_t points) {
  pointCount = points < 0 ? 0 : points;
  instructions.clear();
  attached.clear();
}

void CTTInstructionSorter::Reserve(int32_t count) {
  if (count <= 0) return;
  instructions.reserve(static_cast<size_t>(count));
  attached.reserve(static_cast<size_t>(count));
}

void CTTInstructionSorter::AddTwoPointLink(int32_t command, int32_t pointA, int32_t pointB) {
  if (!Valid(pointA) || !Valid(pointB)) return;
  const int32_t k = Append(command, 2, pointA, pointB);
  Attach(pointA, k);
  Attach(pointB, k);
}

// Attachments sorted by point, kind and instruction: instructions are numbered in the order
// added, so each kind keeps that order. A glyph's list names few of its points, so sorting
// them costs less than counting over every point.
void CTTInstructionSorter::Index() {
  const size_t n = attached.size();
  keys.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const auto [point, k] = attached[i];
    keys[i] = (static_cast<uint64_t>(point) * 3 + static_cast<uint64_t>(instructions[k].kind)) << 32 | static_cast<uint32_t>(k);
  }
  std::sort(keys.begin(), keys.end());
  // left and visiting are all zero between sorts (every named point ends emitted), so only
  // new room needs clearing.
  const auto points = static_cast<size_t>(pointCount);
  if (begin.size() < points) {
    begin.resize(points);
    left.resize(points, 0);
    visiting.resize(points, 0);
  }
  items.resize(n);
  named.clear();
  for (size_t i = 0; i < n; ++i) {
    const auto point = static_cast<int32_t>((keys[i] >> 32) / 3);
    items[i] = static_cast<int32_t>(keys[i] & 0xFFFFFFFFu);
    if (named.empty() || named.back() != point) {
      named.push_back(point);
      begin[point] = static_cast<int32_t>(i);
    }
    ++left[point];
  }
  // A walk's path holds each named point at most once.
  if (path.size() < named.size()) {
    path.resize(named.size());
    frames.resize(named.size());
  }
}

void CTTInstructionSorter::Sort() {
  Index();
  if (InOrderAlready()) {
    // The walk would emit each point's run in turn, descending nowhere.
    for (const int32_t index : items) {
      instructions[index].state = 2;
      Emit(instructions[index]);
    }
    for (const int32_t p : named) left[p] = 0;
    return;
  }
  for (const int32_t p : named) Visit(p);
  for (const int32_t p : named) visiting[p] = 0;
}

// Most blocks read no point that a later point's run moves: the walk then meets nothing
// waiting and emits the runs as indexed.
bool CTTInstructionSorter::InOrderAlready() const {
  for (const int32_t p : named) {
    const int32_t* run = items.data() + begin[p];
    for (int32_t k = 0; k < left[p]; ++k) {
      const INSTRUCTION& in = instructions[run[k]];
      if (in.kind == 2) return false;
      for (const int32_t ref : {in.refA, in.refB})
        if (ref > p && Valid(ref) && left[ref] > 0) return false;
    }
  }
  return true;
}

// Depth-first, on an explicit path: a chain of links may be as long as the glyph has points.
void CTTInstructionSorter::Visit(int32_t start) {
  int32_t depth = 0;
  // Whether the walk goes on to the point: not once it is emitted, and not round a cycle.
  auto enter = [&](int32_t point) {
    if (left[point] == 0) return false;
    if (visiting[point]) {
      OnCycle(point);
      return false;
    }
    visiting[point] = 1;
    path[depth] = point;
    frames[depth] = Frame{};
    ++depth;
    return true;
  };
  if (!enter(start)) return;
  while (depth > 0) {
    const int32_t point = path[depth - 1];
    const int32_t* run = items.data() + begin[point];
    const int32_t count = left[point];
    Frame& f = frames[depth - 1];
    if (f.descended >= 0) {
      instructions[f.descended].state = 0;
      f.descended = -1;
    }
    bool entered = false;
    while (!entered && f.k < count) {
      const int32_t index = run[f.k];
      INSTRUCTION& in = instructions[index];
      if (f.ref > 1) {
        ++f.k;
        f.ref = 0;
        continue;
      }
      const int32_t ref = f.ref++ == 0 ? in.refA : in.refB;
      if (ref == -1 || ref == point || in.state != 0 || !Valid(ref)) continue;
      in.state = 1;
      if (enter(ref)) {
        f.descended = index;
        entered = true;
      } else {
        in.state = 0;
      }
    }
    if (entered) continue;
    for (int32_t k = 0; k < count; ++k) {
      INSTRUCTION& in = instructions[run[k]];
      if (in.state == 0) {
        in.state = 2;
        Emit(in);
      }
    }
    left[point] = 0;
    --depth;
  }
}

CTTHInstructionSorter::CTTHInstructionSorter(int32_t points) : CTTInstructionSorter(points) {}

void CTTHInstructionSorter::Reset(int32_t points) {
  CTTInstructionSorter::Reset(points);
  emitted = 0;
  cycles.clear();
}

void CTTHInstructionSorter::Emit(const INSTRUCTION& instruction) {
  if (order) order[first + emitted] = instruction.command;
  ++emitted;
}

void CTTHInstructionSorter::OnCycle(int32_t point) {
  const int32_t k = FirstOf(point);
  if (static_cast<int32_t>(cycles.size()) < PointCount() && k >= 0) cycles.push_back(Instructions()[k].command);
}
