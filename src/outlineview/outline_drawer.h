// Drawing an outline over a view: COutlineContour::DrawTo walks the outline scaled to the
// view, resolves quadratic runs into segments, closes every sub-path and skips curves outside
// the area being painted, talking to a COutlineDrawer. CDirectDrawer draws through a CDrawDC
// as anti-aliased sub-pixel lines and curves, optionally with a small square on every point.
#pragma once

#include <cstdint>

#include "platform/core/geometry.h"

class CDrawDC;

class COutlineDrawer {
public:
  // Every coordinate passed on gets the offset added.
  COutlineDrawer(int32_t offsetX, int32_t offsetY);
  virtual ~COutlineDrawer() = default;

  // Front ends in outline-drawing coordinates (device coordinates less the offset). Moves and
  // lines to the current point do nothing; curves always draw.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  void QuadTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
  void CubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y);
  // The device rectangle less the offset.
  void SetClipRect(const plat::Rect& device);
  // left < clip right, top < clip bottom, and right > clip left or bottom > clip top.
  bool IntersectsClip(int32_t left, int32_t top, int32_t right, int32_t bottom) const;

  plat::Point Current() const { return current; }
  bool IsCurrent(plat::Point p) const { return p.x == current.x && p.y == current.y; }
  // A move that bypasses the current-point rule (after a curve that was skipped).
  void ForceMoveTo(int32_t x, int32_t y);

  int32_t markPoints = 0;
  plat::Rect clip{-32767, -32767, 32767, 32767};
  plat::Point offset;
  plat::Point current{32767, 32767};

protected:
  // Device coordinates.
  virtual void OnMoveTo(int32_t x, int32_t y) = 0;
  virtual void OnLineTo(int32_t x, int32_t y) = 0;
  virtual void OnQuadTo(int32_t cx, int32_t cy, int32_t x, int32_t y) = 0;
  virtual void OnCubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y) = 0;
};

class CDirectDrawer : public COutlineDrawer {
public:
  static constexpr int32_t kSubpixels = 16;

  CDirectDrawer(int32_t offsetX, int32_t offsetY, CDrawDC& dc);

  plat::ColorRef colour = 0;

protected:
  void OnMoveTo(int32_t x, int32_t y) override;
  void OnLineTo(int32_t x, int32_t y) override;
  void OnQuadTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override;
  void OnCubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y) override;

private:
  // A square blended at 40 percent around the point: 3 x 3, or 5 x 5 with centred dots.
  void Mark(int32_t x, int32_t y);

  CDrawDC& dc_;
  plat::Point pen_;
};
