// The passes of TSmartScale in integer vector code, giving exactly what the passes give in
// doubles.
//
// Each output channel is a sum of weight x byte rounded as ceil(sum - 0.5). With the weights
// as integers of F fractional bits the integer sum N / 2^F lies within a known distance of the
// true sum, so it rounds the same way unless it lies that close to a half: those (rare) outputs
// are computed again in doubles. A table whose weights are exact in 14 bits, or one whose
// every possible sum is shown to round the same in 14 bits (few distinct weights: the sums are
// enumerated once), needs no such check and runs on 16-bit weights alone; the others carry
// 22-bit weights in two 16-bit halves.
#pragma once

#include "pixmap/core/color_rgba.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

struct SContributionTable;

// Storage on whole cache lines, so that no vector load of it straddles two.
template <class T>
struct SLineAllocator {
  using value_type = T;
  SLineAllocator() = default;
  template <class U>
  SLineAllocator(const SLineAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64})); }
  void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t{64}); }
  template <class U>
  bool operator==(const SLineAllocator<U>&) const { return true; }
};

struct SPreparedTable {
  int32_t outputs = 0;
  int32_t pairs = 0;           // taps read per output, in pairs (a multiple of 2 pairs)
  int32_t shift = 14;          // fractional bits of the integer weights
  bool precise = false;        // 22-bit weights and the check against halves
  int32_t slack = 0;           // how far N may lie from the true sum, in units of 2^-shift
  int32_t vectorEnd = 0;       // outputs below it go through the horizontal blocks
  std::vector<int32_t> first;  // first input read per output
  // Where the horizontal pass starts reading per output: first, or less at the row's end, so
  // that the 2 x pairs inputs it reads lie in the row (hiVec and the like shifted to match).
  std::vector<int32_t> readFrom;
  // Per output, per pair: the two weights (high 16 bits of a 22-bit weight when precise) and
  // the low 8 bits (precise only).
  std::vector<int16_t> hi, lo;
  // The same, two outputs to a row of eight words: a pair of weights four times for the even
  // output, then for the odd one (pairs in order).
  std::vector<int32_t, SLineAllocator<int32_t>> hiVec, loVec;
  // For machines with 512-bit vectors: outputs below wideEnd go sixteen at a time, in groups
  // of four. Per group, the byte of each tap's channel in its stretch of 16 pixels (64 bytes),
  // and per pair the four outputs' weights, each four times.
  int32_t wideEnd = 0;
  std::vector<uint8_t, SLineAllocator<uint8_t>> wideGather;
  std::vector<int32_t, SLineAllocator<int32_t>> wideHi, wideLo;
  // Halving: outputs halfBegin .. halfEnd - 1 read inputs 2i - 1, 2i, 2i + 1 with the same
  // weights (outer, middle, outer) as pairs of 16-bit halves (high, low); none when empty.
  int32_t halfBegin = 0, halfEnd = 0;
  int32_t halfOuterMiddleHi = 0, halfOuterMiddleLo = 0;
  // The run's outputs are their middle inputs unchanged (weights 0, 1, 0).
  bool halfCopies = false;
  // Or, with the middle weight 1 or 2 times the outer one: every output is
  // ((outer + multiple x middle + bias) x multiplier) >> 16 (shown for every possible sum).
  int32_t halfSumMiddle = 0, halfSumBias = 0, halfSumMultiplier = 0;
  // Or, with any outer and middle weights summing to 1: every output is middle + ((mulhi(64 d,
  // multiplier) + bias) >> shift) for d = outer sum - 2 middle (shown for every possible d).
  bool halfDelta = false;
  int32_t halfDeltaMultiplier = 0, halfDeltaBias = 0, halfDeltaShift = 0;
};

// Null when the table cannot go through the integer passes (weights too large to sum in 32
// bits) or the machine has no vector passes. `applications`: how many rows or columns the
// table will be applied to (small jobs try fewer sums to do without the check).
std::unique_ptr<SPreparedTable> PrepareTable(const SContributionTable& table, int32_t srcLength,
                                             int32_t applications);

// Whether the integer vector passes run on this machine.
bool HaveVectorPasses();

// One row of the horizontal pass: every output of the table from the input row. `ahead`, when
// given, is a row to come (its same stretch is fetched into the cache meanwhile).
void HorizontalPassRow(const SPreparedTable& prepared, const SContributionTable& table, const SColorRGBA* in,
                       SColorRGBA* out, const SColorRGBA* ahead = nullptr);
// Output row `output` of the vertical pass over width columns; rows[k] is input row
// table.contributors[output].left + k.
void VerticalPassRow(const SPreparedTable& prepared, const SContributionTable& table, int32_t output,
                     const SColorRGBA* const* rows, SColorRGBA* out, int32_t width);

// Halving in both directions with the passes fused, for tables whose halving runs both go by a
// 16-bit formula (halfSumMiddle or halfDelta): the source is read once and the output written
// along with it, the horizontal outputs never leaving 16 bits.
bool CanFuseHalving(const SPreparedTable& horizontal, const SPreparedTable& vertical);
// The outputs of the horizontal halving run of a row as 16-bit channels, four a pixel (output
// j at out + 4j).
void HalvingRow16(const SPreparedTable& horizontal, const SColorRGBA* in, int16_t* out);
// The outputs of the horizontal run in output row i of the vertical run, from source rows
// even = 2i and odd = 2i + 1 and, in `previous`, row 2i - 1 as HalvingRow16 leaves it; row
// 2i + 1 goes to `next` likewise. aheadEven and aheadOdd, when given, are rows to come.
void FusedHalvingRow(const SPreparedTable& horizontal, const SPreparedTable& vertical, const SColorRGBA* even,
                     const SColorRGBA* odd, const int16_t* previous, int16_t* next, SColorRGBA* out,
                     const SColorRGBA* aheadEven = nullptr, const SColorRGBA* aheadOdd = nullptr);
