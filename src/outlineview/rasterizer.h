// Outline rasterisers: an outline scaled into a FreeType outline in 26.6 fixed point is
// rendered into a new CPixMap, anti-aliased into 8-bit grey or into 1 bit. One FreeType
// library object serves both; InitRasterPools makes it and DoneRasterPools frees it (a render
// before InitRasterPools makes it on first use).
#pragma once

#include "outlineview/outline_contour.h"

#include <cstdint>

struct FT_Outline_;
class CPixMap;

void InitRasterPools();
void DoneRasterPools();

class CRasterizer {
public:
  virtual ~CRasterizer() = default;
  // Renders the outline (its points already relative to the box's corner) into a new pixmap
  // over the box; null on a FreeType error. The caller owns the result.
  CPixMap* Rasterize(const FT_Outline_& outline, const SPixelBox& box);

  // The same in steps, for outlines that FreeType takes in several batches of whole contours
  // whose areas do not overlap: a blank target over the box, each batch, then the finish.
  virtual CPixMap* NewTarget(const SPixelBox& box) const = 0;
  // Returns FreeType's error code (0 on success). A renderer that can clip keeps to the
  // target's columns x0 .. x1 - 1.
  virtual int Render(const FT_Outline_& outline, CPixMap& target, int32_t x0, int32_t x1) const = 0;
  virtual void Finish(CPixMap& /*target*/) const {}
  // Whether a render adds to the target (so a failed one must be undone) or only sets pixels
  // (so repeating one is harmless); only a renderer that adds can clip.
  virtual bool Accumulates() const = 0;
};

// Anti-aliased 8-bit grey with the standard grey palette; every level scaled by the
// intensity percentage (100 keeps it).
class CGraysRasterizer : public CRasterizer {
public:
  explicit CGraysRasterizer(int32_t intensity = 100) : intensity_(intensity) {}
  CPixMap* NewTarget(const SPixelBox& box) const override;
  int Render(const FT_Outline_& outline, CPixMap& target, int32_t x0, int32_t x1) const override;
  void Finish(CPixMap& target) const override;
  bool Accumulates() const override { return true; }

private:
  int32_t intensity_;
};

// 1 bit, a set bit being ink.
class CBlackWhiteRasterizer : public CRasterizer {
public:
  CPixMap* NewTarget(const SPixelBox& box) const override;
  int Render(const FT_Outline_& outline, CPixMap& target, int32_t x0, int32_t x1) const override;
  bool Accumulates() const override { return false; }
};
