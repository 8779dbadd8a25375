// CEditViewSelection: the selection of an editable view. A 1-bit mask over the view's image
// (pixel value 1 = selected; an empty mask is no selection), the frame of marching ants drawn
// around it, and, once the selected pixels have been lifted, the floating pixels and a backup of
// the image with them removed. While lifted, the view's image shows the backup with the
// floating pixels laid over it through the mask; every move, paste or edit of the floating
// pixels composites them again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_mask_frame.h"

class CDrawDC;
class CEditableZoomView;
class LStream;

namespace plat {
class Brush;
class Surface;
}  // namespace plat

// Combine modes: 0 new, 1 add, 2 subtract, 4 intersect; rectangles also take 3 (the image's
// painted pixels).
inline constexpr int32_t kSelectNew = 0, kSelectAdd = 1, kSelectSubtract = 2, kSelectContent = 3,
                         kSelectIntersect = 4;

class CEditViewSelection {
public:
  explicit CEditViewSelection(CEditableZoomView* view);
  virtual ~CEditViewSelection();
  CEditViewSelection(const CEditViewSelection&) = delete;
  CEditViewSelection& operator=(const CEditViewSelection&) = delete;

  bool IsEmpty() const { return !mask.HasPixels(); }
  plat::Rect Bounds() const { return IsEmpty() ? plat::Rect{} : mask.GetBounds(); }

  void Reset();
  void Lift();
  // Lifts first; null when the mask is empty or nothing was under it.
  CPixMap* GetFloating();
  std::unique_ptr<plat::Surface> GetFloatingBitmap();
  // The floating pixels with the mask as their mask; throws 0x6E696C50 when there is nothing.
  void WriteFloating(LStream& stream);
  // The rectangle (or the mask bounds) grown by 2, redrawn.
  void InvalidateArea(const plat::Rect* rect);
  void Drop();
  void Clear();
  void DropLifted();
  // 2 when a mask pixel of the 3 x 3 block around the point is set, else 0.
  int32_t HitTest(plat::Point point) const;
  // The answer is false when a figure in mode 0 misses the image (nothing changes). A
  // combination that throws leaves an empty selection.
  bool CombineMask(const CPixMap& figure, int32_t mode, bool keepLifted);
  bool CombineRect(const plat::Rect& rect, int32_t mode);
  bool CombinePolygon(const plat::Point* points, int32_t count, int32_t mode);
  void Move(int32_t dx, int32_t dy);
  void Composite(const plat::Rect* rect, bool redraw);
  void Recomposite() { Composite(nullptr, true); }
  void Sync();
  void EraseFloating();
  void PasteFloating(const CPixMap& image, plat::Point point, const CPixMap* pastedMask, bool keepBackup, bool trim,
                     bool keepHeight);
  void DrawFrame(CDrawDC& dc, const plat::Rect& clip, int32_t phase);
  void Write(LStream& stream) const;
  void Read(LStream& stream);

  // The shared brush of the ants: diagonal stripes four pixels wide.
  static const plat::Brush& AntBrush();

  int32_t shown = 1;
  CEditableZoomView* view;
  CPixMap mask;
  CPixMapMaskFrame frame;
  CPixMap* floating = nullptr;
  CPixMap* backup = nullptr;
  int32_t lifted = 0;

private:
  // Steps 2 to 7 of every combination around the change itself.
  template <class F>
  bool Combine(F&& change, bool keepLifted);
  void MakeDirect();
  void RebuildFrame();
  CPixMap* ViewImage() const;
};
