// Least-squares fitting of cubic segments to point sequences (chord-length parameters, a
// solve for the control distances along fixed end tangents, Newton reparameterisation and a
// split at the worst point), the merge of two consecutive cubics into one, and the move of
// an outline to the origin.
#pragma once

#include "engine/core/points.h"
#include "engine/outline/segments.h"

#include <cstdint>
#include <vector>

class CONTOUR;
class CONTOUR_ITERATOR;

// Four double control points.
struct FITCUBIC {
  DPOINT p[4];
};

// Fits the whole sequence within the squared error and hands every cubic to the receiver's
// CurveTo.
void FitBezierPath(const DPOINT* points, int32_t count, double error, CONTOUR_ITERATOR& receiver);
void FitBezierRange(const DPOINT* points, int32_t first, int32_t last, const DPOINT& startTangent,
                    const DPOINT& endTangent, double error, CONTOUR_ITERATOR& receiver);
// Replaces the consecutive cubics s and t by one; false, leaving out untouched when the
// first fit is far off, or writing the fit anyway when refining leaves it outside a squared
// deviation of 10. The flags keep the outer tangents of the pair.
bool MergeCubicPair(const BEZIER& s, const BEZIER& t, BEZIER* out, int32_t keepStart, int32_t keepEnd);

FITCUBIC SolveControlPoints(const DPOINT* points, int32_t first, int32_t last, const std::vector<double>& u,
                            const DPOINT& startTangent, const DPOINT& endTangent);
// The largest squared distance of an interior point from its curve point; ties go to the
// later point.
double MaxFitDeviation(const DPOINT* points, int32_t first, int32_t last, const FITCUBIC& cubic,
                       const std::vector<double>& u, int32_t* splitIndex);
std::vector<double> RefineParameters(const DPOINT* points, int32_t first, int32_t last, const std::vector<double>& u,
                                     const FITCUBIC& cubic);
double RefineParameter(const DPOINT& point, double u, const FITCUBIC& cubic);
// Cumulative chord lengths scaled to 0 .. 1; evenly spaced for points that all coincide.
std::vector<double> ChordParameters(const DPOINT* points, int32_t first, int32_t last);
DPOINT EvalBezierDegree(int32_t degree, const DPOINT* controls, double t);
DPOINT StartTangent(const DPOINT* points, int32_t index);
DPOINT EndTangent(const DPOINT* points, int32_t index);
DPOINT SplitTangent(const DPOINT* points, int32_t index);
double Bernstein0(double t);
double Bernstein1(double t);
double Bernstein2(double t);
double Bernstein3(double t);
void AddPoints(const DPOINT& a, const DPOINT& b, DPOINT* out);
DPOINT UnitVectorOfInt(const IPOINT& p);
DPOINT ScaleToLength(const DPOINT& v, double length);
// Shifts master 0 so that its smallest x and y (curve extremes included) become 0.
void MoveContourToOrigin(CONTOUR* contour);
