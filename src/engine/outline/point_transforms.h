// The point transforms through which selection and master transforms move each point, and
// the proportional interpolation of untouched points between moved ones.
//
// A transform receives its two parameters and a reference point given at twice its value,
// so that a centre halfway between two units is exact; the centre used is reference / 2.
#pragma once

#include "engine/core/points.h"

#include <cstdint>

using POINTTRANSFORM = void (*)(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& parameters, PACKEDPOINT reference);

// Scale by (sx, sy) about the centre, rounded.
void ScaleTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& factors, PACKEDPOINT reference);
// p + reference: the reference is the offset itself, not doubled.
void OffsetTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& unused, PACKEDPOINT reference);
// The reflection across the line through the centre whose unit normal is (a, -b), for
// parameters (b, a); equally, across the line of unit direction (b, a).
void MirrorTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& ba, PACKEDPOINT reference);
// (x + (y - c.y) fx, y + (x - c.x) fy), truncated toward zero.
void SlantTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& factors, PACKEDPOINT reference);
// Rotation about the centre by the angle whose (sine, cosine) are given, rounded.
void RotateTransform(PACKEDPOINT* out, PACKEDPOINT p, const DPOINT& sineCosine, PACKEDPOINT reference);

// A node that was moved: its index and new position.
struct MOVEDNODE {
  int32_t index;
  PACKEDPOINT position;
};

// Moves p as its anchors A and B moved to A2 and B2: between them (inclusive) in
// proportion, beyond them with the nearer one; each axis on its own, an axis whose anchors
// coincide taking its ratio from the other axis.
void InterpolatePoint(PACKEDPOINT a, PACKEDPOINT b, PACKEDPOINT a2, PACKEDPOINT b2, PACKEDPOINT* p);
