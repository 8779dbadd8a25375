#include "truetype/hinting/instruction_sorter.h"

#include <algorithm>

CTTInstructionSorter::CTTInstructionSorter(int32_t points)
    : pointCount(points < 0 ? 0 : points), lists(new CInstructionList[static_cast<size_t>(pointCount)]) {
  for (int32_t i = 0; i < pointCount; ++i) lists[i].instructions = &instructions;
}

CTTInstructionSorter::~CTTInstructionSorter() = default;

int32_t CTTInstructionSorter::Append(int32_t command, int32_t kind, int32_t refA, int32_t refB) {
  // Doubling: a list of many commands would otherwise copy the array once per ten.
  if (instructions.Count() == instructions.Capacity()) instructions.Grow(std::max(16, instructions.Capacity() * 2));
  instructions.Append(INSTRUCTION{command, kind, refA, refB, 0});
  return instructions.Count() - 1;
}

void CTTInstructionSorter::AddLink(int32_t command, int32_t child, int32_t parent) {
  if (!Valid(child) || !Valid(parent)) return;
  lists[child].Add(Append(command, 0, parent, -1));
}

void CTTInstructionSorter::AddInterpolation(int32_t command, int32_t point, int32_t refA, int32_t refB) {
  if (!Valid(point) || !Valid(refA) || (refB != -1 && !Valid(refB))) return;
  lists[point].Add(Append(command, 0, refA, refB));
}

void CTTInstructionSorter::AddDelta(int32_t command, int32_t point) {
  if (!Valid(point)) return;
  lists[point].Add(Append(command, 1, point, -1));
}

void CTTInstructionSorter::AddTwoPointLink(int32_t command, int32_t pointA, int32_t pointB) {
  if (!Valid(pointA) || !Valid(pointB)) return;
  const int32_t k = Append(command, 2, pointA, pointB);
  lists[pointA].Add(k);
  lists[pointB].Add(k);
}

void CTTInstructionSorter::Sort() {
  for (int32_t p = 0; p < pointCount; ++p) Visit(p);
}

bool CTTInstructionSorter::Enter(int32_t point, std::vector<int32_t>& path) {
  CInstructionList& list = lists[point];
  if (list.Count() == 0) return false;
  if (list.visiting) {
    OnCycle(point);
    return false;
  }
  list.visiting = 1;
  path.push_back(point);
  return true;
}

// Depth-first, on an explicit path: a chain of links may be as long as the glyph has points.
void CTTInstructionSorter::Visit(int32_t start) {
  struct Frame {
    int32_t k = 0;         // instruction of the point's list being looked at
    int32_t ref = 0;       // its next reference (0 refA, 1 refB)
    int32_t descended = -1;  // the instruction marked on the path below this frame
  };
  if (lists[start].Count() == 0) return;
  std::vector<int32_t> path;
  std::vector<Frame> frames;
  if (!Enter(start, path)) return;
  frames.emplace_back();
  while (!frames.empty()) {
    const int32_t point = path.back();
    CInstructionList& list = lists[point];
    Frame& f = frames.back();
    if (f.descended >= 0) {
      instructions[f.descended].state = 0;
      f.descended = -1;
    }
    bool entered = false;
    while (!entered && f.k < list.Count()) {
      const int32_t index = list[f.k];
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
    for (int32_t k = 0; k < list.Count(); ++k) {
      INSTRUCTION& in = instructions[list[k]];
      if (in.state == 0) {
        in.state = 2;
        Emit(in);
      }
    }
    list.RemoveAt(0, list.Count());
    path.pop_back();
    frames.pop_back();
  }
}

CTTHInstructionSorter::CTTHInstructionSorter(int32_t points) : CTTInstructionSorter(points) {}

void CTTHInstructionSorter::Emit(const INSTRUCTION& instruction) {
  if (order) order[first + emitted] = instruction.command;
  ++emitted;
}

void CTTHInstructionSorter::OnCycle(int32_t point) {
  if (static_cast<int32_t>(cycles.size()) < PointCount() && ListOf(point).Count() > 0)
    cycles.push_back(ListOf(point)[0] >= 0 ? Instructions()[ListOf(point)[0]].command : -1);
}
