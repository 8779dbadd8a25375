// Weights of a multiple-master blend: one x weight and one y weight per master. Weights are
// not normalised; a master selection is 1.0 on one master.
#pragma once

#include "engine/core/engine_limits.h"

#include <cstdint>

class CODEDBUFFER;
class FONT;
class GLYPH;
struct IPOINT;
struct PACKEDPOINT;

struct MASTERWEIGHTS {
  int32_t count = 1;
  double x[kMasterCapacity] = {1.0};
  double y[kMasterCapacity] = {1.0};

  // count 1, master 0 selected.
  void Reset() { Init(1); }
  // count n (0 .. kMasterCapacity), master 0 selected.
  void Init(int32_t n);
  // Weight 1.0 on master i, 0.0 elsewhere; the count stays. Returns i.
  int32_t SelectMaster(int32_t i);
  void SetEqual();
  // Copies other; null changes nothing.
  void Assign(const MASTERWEIGHTS* other);
  bool Equals(const MASTERWEIGHTS& other) const;
  // No x weight strictly between 0 and 1: the weights pick masters rather than blend them.
  bool IsIntegral() const;

  // Weighted sums over the masters of the value at values + i * stride bytes; the integer
  // forms round with an exact half going down.
  int32_t Blend(const int16_t* values, int32_t stride) const;
  int32_t BlendY(const int16_t* values, int32_t stride) const;
  int32_t BlendInt(const int32_t* values, int32_t stride) const;
  int32_t BlendIntY(const int32_t* values, int32_t stride) const;
  double BlendDouble(const double* values, int32_t stride) const;
  double BlendDoubleY(const double* values, int32_t stride) const;
  // One point per master.
  PACKEDPOINT BlendPackedPoint(const PACKEDPOINT* values) const;
  IPOINT BlendPoint(const IPOINT* values) const;

  // Address of x weight i; of x weight 0 when i is out of range.
  double* WeightAt(int32_t i);

  void Save(CODEDBUFFER& buffer) const;
  // False, with the weights unchanged, when the stored count exceeds the master capacity.
  bool Load(CODEDBUFFER& buffer);
};

// What a viewer that draws a font's glyphs keeps of the blend it shows: the font, the glyph
// shown, and weights of its own that stay valid for the font's masters.
struct GLYPHVIEWER {
  const FONT* font = nullptr;
  const GLYPH* glyph = nullptr;
  MASTERWEIGHTS weights;

  // Takes the font (or none) and drops the glyph. designMasters: the masters of the font's
  // design (1 without a font). Weights of another count become master 0 of that count;
  // weights of the same count stay.
  void BindFont(const FONT* f, int32_t designMasters);
  // Copies the blend whole; none leaves the weights as they are.
  void TakeBlend(const MASTERWEIGHTS* blend) { weights.Assign(blend); }
};
