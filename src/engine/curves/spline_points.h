// SPLINEPOINTS: turns quadratic B-spline points (on-curve points, and runs of off-curve points
// whose neighbours imply on-curve points midway) into lines and cubics for a receiver. Each
// run between two on-curve points becomes one line, one cubic, or, when no single cubic
// follows the run closely enough, several cubics from cutting it at an implied point.
#pragma once

#include "engine/outline/contour_iterator.h"
#include "engine/core/points.h"
#include "engine/outline/segments.h"

#include <cstdint>

// Whether the quadratic S, Q, E stands for the part of the cubic between the parameters a
// and b: both ends and both of the end tangents' control handles within a squared distance
// of `limit`.
bool FitsQuadratic(const BEZIER& cubic, double a, double b, const DPOINT& S, const IPOINT& Q, const DPOINT& E,
                   double limit = 2.0);
// The looser test the spline fitting accepts.
inline bool FitsQuadraticLoose(const BEZIER& cubic, double a, double b, const DPOINT& S, const IPOINT& Q,
                               const DPOINT& E) {
  return FitsQuadratic(cubic, a, b, S, Q, E, 3.0);
}

class SPLINEPOINTS {
public:
  static constexpr int32_t kBlockPoints = 256;
  static constexpr int32_t kMaxPoints = 536870911;  // 2^29 - 1
  // Codes thrown as EngineException.
  static constexpr int32_t kNoMemory = 10001;
  static constexpr int32_t kBufferFull = 10004;

  explicit SPLINEPOINTS(CONTOUR_ITERATOR* output = nullptr);
  ~SPLINEPOINTS() { Free(); }
  SPLINEPOINTS(const SPLINEPOINTS&) = delete;
  SPLINEPOINTS& operator=(const SPLINEPOINTS&) = delete;

  // An empty buffer with its first block; throws 10001 when memory runs out.
  void Init();
  void Free();
  // The point alone starts the contour and the run; the receiver gets MoveTo(point, flags).
  void Start(const IPOINT& point, int32_t flags);
  // An on-curve point ends the run from the last one and emits it. Throws 10001 (no memory)
  // or 10004 (buffer at its largest) when the run cannot grow.
  void AddPoint(const IPOINT& point, int32_t onCurve);
  // Ends a pending run at the contour's first point, then closes the receiver's contour.
  void Close();

  IPOINT first = {0, 0};
  CONTOUR_ITERATOR* target = nullptr;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }

private:
  void Grow();
  void Resize(int32_t points);
  // The run is buffer[0] (start), buffer[1 .. m] (off-curve), buffer[m + 1] (end).
  bool TwoPieceCubic(const IPOINT* run);
  bool LeastSquaresCubic(const IPOINT* run, int32_t m);
  void FitRun(const IPOINT* run, int32_t m);
  void Emit(const BEZIER& cubic);

  int32_t count_ = 0;
  IPOINT* buffer_ = nullptr;
  int32_t capacity_ = 0;
};

// Whether every quadratic piece of the run (S0, Q1 .. Qm, E) stands for its share of the
// cubic's parameters.
bool SplineRunFits(const IPOINT* run, int32_t m, const BEZIER& cubic);
