// Orders commands by what they depend on: each command becomes an INSTRUCTION attached to the
// point it moves, each point keeps its instructions in a sorted list, and a depth-first walk
// over the points emits every instruction after those of the points it reads.
//
//   CTTHInstructionSorter sorter(pointCount);
//   sorter.order = positions; sorter.first = 0;
//   sorter.AddLink(0, child, parent);  ...
//   sorter.Sort();                     // positions[0 ..] now in dependency order
#pragma once

#include "foundation/array.h"

#include <cstdint>
#include <memory>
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

// A point's instruction numbers: links and interpolations, then middle deltas, then
// two-point links.
class CInstructionList : public SORTEDARRAY<int32_t> {
public:
  int32_t Compare(const int32_t& a, const int32_t& b) const override {
    return (*instructions)[a].kind - (*instructions)[b].kind;
  }

  const ARRAY<INSTRUCTION>* instructions = nullptr;
  int32_t visiting = 0;
};

class CTTInstructionSorter {
public:
  explicit CTTInstructionSorter(int32_t points);
  virtual ~CTTInstructionSorter();
  CTTInstructionSorter(const CTTInstructionSorter&) = delete;
  CTTInstructionSorter& operator=(const CTTInstructionSorter&) = delete;

  // Point numbers must lie below the point count; others are ignored.
  void AddLink(int32_t command, int32_t child, int32_t parent);
  void AddInterpolation(int32_t command, int32_t point, int32_t refA, int32_t refB);
  void AddDelta(int32_t command, int32_t point);
  void AddTwoPointLink(int32_t command, int32_t pointA, int32_t pointB);
  // Emits every instruction once; a cycle is broken where the walk meets it again.
  void Sort();

  int32_t PointCount() const { return pointCount; }
  const ARRAY<INSTRUCTION>& Instructions() const { return instructions; }

protected:
  virtual void OnCycle(int32_t) {}
  virtual void Emit(const INSTRUCTION&) {}
  const CInstructionList& ListOf(int32_t point) const { return lists[point]; }

private:
  int32_t Append(int32_t command, int32_t kind, int32_t refA, int32_t refB);
  bool Valid(int32_t point) const { return point >= 0 && point < pointCount; }
  void Visit(int32_t point);
  bool Enter(int32_t point, std::vector<int32_t>& path);

  int32_t pointCount;
  ARRAY<INSTRUCTION> instructions{0, 10};
  std::unique_ptr<CInstructionList[]> lists;
};

// Writes the emitted command positions into the caller's reorder buffer.
class CTTHInstructionSorter : public CTTInstructionSorter {
public:
  explicit CTTHInstructionSorter(int32_t points);

  int32_t* order = nullptr;
  int32_t first = 0;
  int32_t emitted = 0;
  // The first command of each point where a cycle was broken.
  std::vector<int32_t> cycles;

protected:
  void OnCycle(int32_t point) override;
  void Emit(const INSTRUCTION& instruction) override;
};
