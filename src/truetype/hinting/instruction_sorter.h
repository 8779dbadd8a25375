// Orders commands by what they depend on: each command becomes an INSTRUCTION attached to the
// point it moves, each point keeps its instructions in order (links and interpolations, then
// middle deltas, then two-point links, each kind in the order added), and a depth-first walk
// over the points emits every instruction after those of the points it reads.
//
//   CTTHInstructionSorter sorter(pointCount);
//   sorter.order = positions; sorter.first = 0;
//   sorter.AddLink(0, child, parent);  ...
//   sorter.Sort();                     // positions[0 ..] now in dependency order
#pragma once

#include "foundation/array.h"

#include <cstdint>
#include <utility>
#include <vector>

struct INSTRUCTION {
  int32_t command;  // position in the command list
  int32_t kind;     // 0 link or interpolation, 1 middle delta, 2 two-point link
  int32_t refA;
  int32_t refB;     // or -1
  int32_t state;    // 0 waiting, 1 on the walk's path, 2 emitted
};

// An ARRAY kept in Compare order. An item goes after the items equal to it, so equal items
// keep the order they came in and sorting a sorted list again changes nothing.
template <class T>
class SORTEDARRAY : public ARRAY<T> {
public:
  SORTEDARRAY() : ARRAY<T>(0, 10) {}

  virtual void Add(const T& item) {
    int32_t lo = 0, hi = this->Count();
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (Compare(item, (*this)[mid]) < 0)
        hi = mid;
      else
        lo = mid + 1;
    }
    this->InsertAt(lo, 1, &item);
  }
  virtual int32_t Compare(const T&, const T&) const { return 0; }
};

class CTTInstructionSorter {
public:
  explicit CTTInstructionSorter(int32_t points);
  virtual ~CTTInstructionSorter();
  CTTInstructionSorter(const CTTInstructionSorter&) = delete;
  CTTInstructionSorter& operator=(const CTTInstructionSorter&) = delete;

  // Starts over with that many points and no instructions, keeping the buffers' room.
  virtual void Reset(int32_t points);
  // Room for this many instructions, so adding them does not grow the buffers.
  void Reserve(int32_t count);
  // Point numbers must lie below the point count; others are ignored. Inline, as a glyph's
  // list adds them by the dozen.
  void AddLink(int32_t command, int32_t child, int32_t parent) {
    if (!Valid(child) || !Valid(parent)) return;
    Attach(child, Append(command, 0, parent, -1));
  }
  void AddInterpolation(int32_t command, int32_t point, int32_t refA, int32_t refB) {
    if (!Valid(point) || !Valid(refA) || (refB != -1 && !Valid(refB))) return;
    Attach(point, Append(command, 0, refA, refB));
  }
  void AddDelta(int32_t command, int32_t point) {
    if (!Valid(point)) return;
    Attach(point, Append(command, 1, point, -1));
  }
  void AddTwoPointLink(int32_t command, int32_t pointA, int32_t pointB);
  // Emits every instruction once; a cycle is broken where the walk meets it again.
  void Sort();

  int32_t PointCount() const { return pointCount; }
  const std::vector<INSTRUCTION>& Instructions() const { return instructions; }

protected:
  virtual void OnCycle(int32_t) {}
  virtual void Emit(const INSTRUCTION&) {}
  // The point's first instruction number, or -1 when it has none waiting.
  int32_t FirstOf(int32_t point) const { return left[point] > 0 ? items[begin[point]] : -1; }

private:
  int32_t Append(int32_t command, int32_t kind, int32_t refA, int32_t refB) {
    instructions.push_back(INSTRUCTION{command, kind, refA, refB, 0});
    return static_cast<int32_t>(instructions.size()) - 1;
  }
  bool Valid(int32_t point) const { return point >= 0 && point < pointCount; }
  void Attach(int32_t point, int32_t instruction) { attached.emplace_back(point, instruction); }
  void Index();
  bool InOrderAlready() const;
  void Visit(int32_t point);

  int32_t pointCount;
  std::vector<INSTRUCTION> instructions;
  // (point, instruction) as added; Sort groups them into one flat list, each point's run
  // from begin[point], left[point] of them still waiting (0 once emitted); named holds the
  // points with a run, in order.
  std::vector<std::pair<int32_t, int32_t>> attached;
  std::vector<uint64_t> keys;
  std::vector<int32_t> items, begin, left, named;
  std::vector<uint8_t> visiting;
  std::vector<int32_t> path;
  struct Frame {
    int32_t k = 0;           // instruction of the point's run being looked at
    int32_t ref = 0;         // its next reference (0 refA, 1 refB)
    int32_t descended = -1;  // the instruction marked on the path below this frame
  };
  std::vector<Frame> frames;
};

// Writes the emitted command positions into the caller's reorder buffer.
class CTTHInstructionSorter : public CTTInstructionSorter {
public:
  explicit CTTHInstructionSorter(int32_t points);

  void Reset(int32_t points) override;

  int32_t* order = nullptr;
  int32_t first = 0;
  int32_t emitted = 0;
  // The first command of each point where a cycle was broken.
  std::vector<int32_t> cycles;

protected:
  void OnCycle(int32_t point) override;
  void Emit(const INSTRUCTION& instruction) override;
};
