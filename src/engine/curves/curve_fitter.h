// CURVEFITTER: replaces a run of outline material (points, straight pieces and cubics) by one
// cubic with the same ends. The material is parametrised by its cumulative length s; the
// fitter keeps the moments of the material weighted by s^k (k = 1 .. 5) and solves in closed
// form for the controls minimising the integral of t (1 - t) |material - cubic|^2, optionally
// along prescribed end directions. The pieces themselves are kept in a block pool so that
// their parameters can be refined by projecting them onto the fitted curve; without memory
// for them the fitter goes on from the sums alone.
//
//   CURVEFITTER fitter;
//   fitter.Start(a);
//   fitter.AddCurve(first);
//   fitter.AddCurve(second);
//   BEZIER merged;
//   fitter.FitCurve(&merged, {0, 0}, {0, 0}, 4);
#pragma once

#include "engine/core/block_pool.h"
#include "engine/core/points.h"
#include "engine/outline/segments.h"

#include <cstdint>

class CURVEFITTER;

// One stored piece of material, ending at its representative point.
class ACCURATE_ITEM {
public:
  ACCURATE_ITEM* next = nullptr;
  double t = 0;

  // Adds the piece, which starts at `from` at the parameter t0 and ends here at t.
  virtual void Accumulate(CURVEFITTER& fitter, const DPOINT& from, double t0) const = 0;
  virtual DPOINT Point() const = 0;

protected:
  // Pool storage: items are never destroyed one by one.
  ~ACCURATE_ITEM() = default;
};

class CURVEFITTER {
public:
  // Refinements BEZIER::MergeWith asks for.
  static constexpr int32_t kMergeIterations = 4;
  static constexpr int32_t kSamples = 41;

  CURVEFITTER() = default;
  CURVEFITTER(const CURVEFITTER&) = delete;
  CURVEFITTER& operator=(const CURVEFITTER&) = delete;

  // Clears the sums and the stored material and starts at p.
  void Start(const DPOINT& p);
  // A straight piece from the last point to p.
  void AddPoint(const DPOINT& p);
  void AddVector(const ILINE& segment);
  // A cubic starting at the last point (given as doubles so that callers working at a larger
  // scale need not fit int32).
  void AddCurve(const BEZIER& cubic);
  void AddCurve(const DPOINT cubic[4]);

  // The control offsets from the start and from the end for the present sums. Directions are
  // any vectors along the tangent (the end one pointing back into the curve); a zero vector
  // leaves that control free.
  void Fit(const DPOINT& startTangent, const DPOINT& endTangent);
  // The fitted cubic, controls rounded, after up to `iterations` refinements of the
  // parameters; returns its weighted squared error. The stored material is released.
  double FitCurve(BEZIER* out, const DPOINT& startTangent, const DPOINT& endTangent, int32_t iterations);
  // The parameter on the fitted cubic nearest to the point, from the sampled polyline and
  // one Newton step; ties go to the parameter closer to `previous`.
  double ReparamNearest(const DPOINT& point, double previous) const;
  // One Newton step towards the nearest parameter, kept only inside [0, 1] and when it does
  // not move away from the point.
  double NewtonStep(const DPOINT& point, double t) const;

  // Releases the stored material.
  void Free();

  DPOINT StartOffset() const { return offset1; }
  DPOINT EndOffset() const { return offset2; }
  double Total() const { return total; }

  // Piece accumulation over [s0, s1] of the length parameter (used by the items).
  void AccumulateLine(const DPOINT& a, const DPOINT& b, double s0, double s1);
  void AccumulateCubic(const DPOINT c[4], double s0, double s1);

private:
  struct SAMPLE {
    double x, y, t;
  };

  void ClearSums();
  void AddStraight(const DPOINT& a, const DPOINT& b);
  void Store(ACCURATE_ITEM* item);
  template <typename Item, typename... Args>
  void Record(Args&&... args);
  DPOINT At(double t) const;
  DPOINT Derivative(double t) const;
  DPOINT SecondDerivative(double t) const;
  double Error() const;

  double total = 0;
  DPOINT start = {0, 0};
  DPOINT last = {0, 0};
  DPOINT offset1 = {0, 0};
  DPOINT offset2 = {0, 0};
  DPOINT end = {0, 0};
  DPOINT sums[5] = {};  // the integrals of the material times s^1 .. s^5
  double errorSums[2] = {};  // the integrals of s |material|^2 and s^2 |material|^2
  BLOCKPOOL pool;
  ACCURATE_ITEM* head = nullptr;
  ACCURATE_ITEM** tail = &head;
  int32_t itemCount = 0;
  bool recording = true;
  SAMPLE table[kSamples] = {};
};
