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

int32_t CTTInstructionSorter::Append(int32_t command, int32_t kind, int32_t refA, int32_t refB) {
  instructions.push_back(INSTRUCTION{command, kind, refA, refB, 0});
  return static_cast<int32_t>(instructions.size()) - 1;
}

void CTTInstructionSorter::Attach(int32_t point, int32_t instruction) { attached.emplace_back(point, instruction); }

void CTTInstructionSorter::AddLink(int32_t command, int32_t child, int32_t parent) {
  if (!Valid(child) || !Valid(parent)) return;
  Attach(child, Append(command, 0, parent, -1));
}

void CTTInstructionSorter::AddInterpolation(int32_t command, int32_t point, int32_t refA, int32_t refB) {
  if (!Valid(point) || !Valid(refA) || (refB != -1 && !Valid(refB))) return;
  Attach(point, Append(command, 0, refA, refB));
}

void CTTInstructionSorter::AddDelta(int32_t command, int32_t point) {
  if (!Valid(point)) return;
  Attach(point, Append(command, 1, point, -1));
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
  keys.clear();
  for (const auto& [point, k] : attached)
    keys.push_back((static_cast<uint64_t>(point) * 3 + static_cast<uint64_t>(instructions[k].kind)) << 32 | static_cast<uint32_t>(k));
  std::sort(keys.begin(), keys.end());
  begin.resize(static_cast<size_t>(pointCount));
  left.assign(static_cast<size_t>(pointCount), 0);
  items.resize(keys.size());
  named.clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto point = static_cast<int32_t>((keys[i] >> 32) / 3);
    items[i] = static_cast<int32_t>(keys[i] & 0xFFFFFFFFu);
    if (named.empty() || named.back() != point) {
      named.push_back(point);
      begin[point] = static_cast<int32_t>(i);
    }
    ++left[point];
  }
  visiting.assign(static_cast<size_t>(pointCount), 0);
}

void CTTInstructionSorter::Sort() {
  Index();
  for (const int32_t p : named) Visit(p);
}

bool CTTInstructionSorter::Enter(int32_t point, std::vector<int32_t>& onPath) {
  if (left[point] == 0) return false;
  if (visiting[point]) {
    OnCycle(point);
    return false;
  }
  visiting[point] = 1;
  onPath.push_back(point);
  return true;
}

// Depth-first, on an explicit path: a chain of links may be as long as the glyph has points.
void CTTInstructionSorter::Visit(int32_t start) {
  if (left[start] == 0) return;
  path.clear();
  frames.clear();
  if (!Enter(start, path)) return;
  frames.emplace_back();
  while (!frames.empty()) {
    const int32_t point = path.back();
    const int32_t* run = items.data() + begin[point];
    const int32_t count = left[point];
    Frame& f = frames.back();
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
      if (Enter(ref, path)) {
        f.descended = index;
        entered = true;
      } else {
        in.state = 0;
      }
    }
    if (entered) {
      frames.emplace_back();
      continue;
    }
    for (int32_t k = 0; k < count; ++k) {
      INSTRUCTION& in = instructions[run[k]];
      if (in.state == 0) {
        in.state = 2;
        Emit(in);
      }
    }
    left[point] = 0;
    path.pop_back();
    frames.pop_back();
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
