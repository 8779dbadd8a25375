// Outline rasterisers: an outline scaled into a FreeType outline in 26.6 fixed point is
// rendered into a new CPixMap, anti-aliased into 8-bit grey or into 1 bit. One FreeType
// library object serves both; InitRasterPools makes it and DoneRasterPools frees it (a render
// before InitRasterPools makes it on first use). What FreeType cannot take (more points than
// one of its outlines holds, more crossings than its pools) goes through our own scan
// converter, so that every outline renders.
#pragma once

#include "outlineview/outline_contour.h"

#include <cstdint>

struct FT_Outline_;
class CPixMap;
class CScanConverter;

void InitRasterPools();
void DoneRasterPools();

class CRasterizer {
public:
  virtual ~CRasterizer() = default;
  // Renders the outline (its points already relative to the box's corner) into a new pixmap
  // over the box; null on a FreeType error. The caller owns the result.
  CPixMap* Rasterize(const FT_Outline_& outline, const SPixelBox& box);

  // The same in steps: a blank target over the box, the render (FreeType's, or for what it
  // refuses the scan converter's into a blank target again), then the finish.
  virtual CPixMap* NewTarget(const SPixelBox& box) const = 0;
  // Returns FreeType's error code (0 on success).
  virtual int Render(const FT_Outline_& outline, CPixMap& target) const = 0;
  virtual void Fill(CScanConverter& scan, CPixMap& target) const = 0;
  virtual void Finish(CPixMap& /*target*/) const {}
};

// Anti-aliased 8-bit grey with the standard grey palette; every level scaled by the
// intensity percentage (100 keeps it).
class CGraysRasterizer : public CRasterizer {
public:
  explicit CGraysRasterizer(int32_t intensity = 100) : intensity_(intensity) {}
  CPixMap* NewTarget(const SPixelBox& box) const override;
  int Render(const FT_Outline_& outline, CPixMap& target) const override;
  void Fill(CScanConverter& scan, CPixMap& target) const override;
  void Finish(CPixMap& target) const override;

private:
  int32_t intensity_;
};

// 1 bit, a set bit being ink.
class CBlackWhiteRasterizer : public CRasterizer {
public:
  CPixMap* NewTarget(const SPixelBox& box) const override;
  int Render(const FT_Outline_& outline, CPixMap& target) const override;
  void Fill(CScanConverter& scan, CPixMap& target) const override;
};

// A run of pixels of one coverage: row 0 is the top.
struct SCoverageSpan {
  int32_t x;
  int32_t length;
  uint8_t coverage;
};
// Receives the runs of one row; runs of a row never overlap.
using CoverageSink = void (*)(int32_t row, const SCoverageSpan* spans, int32_t count, void* context);

// Anti-aliased coverage (0 to 255, non-zero winding) of closed polygons whose points are in
// 26.6 fixed point, y up from the bottom of a `width` x `rows` box, handed out as runs of
// covered pixels. Polygons beyond what FreeType takes go through the scan converter. False
// when nothing could be rendered.
bool RenderPolygonSpans(const IPOINT* points, const int32_t* counts, int32_t polygons, int32_t width,
                        int32_t rows, CoverageSink sink, void* context);
// The same added into rows of `pitch` bytes (row 0 the top).
bool RenderPolygonCoverage(const IPOINT* points, const int32_t* counts, int32_t polygons, uint8_t* bits,
                           int32_t width, int32_t rows, int32_t pitch);
