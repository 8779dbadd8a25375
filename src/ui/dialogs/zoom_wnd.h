// CZoomWnd: a window that shows a raster picture at a zoom ratio (numerator : denominator, one
// of them 1), scrolls it by dragging, and paints it in tiles through two 32-bit buffers: the
// picture pixels of one tile and the tile as shown. It magnifies by repeating pixels and reduces
// by averaging blocks; what lies beyond the picture is white. A subclass gives the picture's
// extent, renders picture rectangles and may draw over the result.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi/bitmap.h"
#include "platform/ui/wnd.h"

namespace plat {
class Cursor;
}

// One tile holds at most this many pixels in either buffer.
inline constexpr int64_t kZoomTilePixels = 262144;

class CZoomWnd : public plat::Wnd {
public:
  CZoomWnd();
  ~CZoomWnd() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // The picture's extent in picture pixels.
  virtual void GetPictureRect(plat::Rect& rect) const = 0;
  // Writes the picture pixels of `picture` into the tile, the rectangle's top-left at (0, 0),
  // as surface words (0x00RRGGBB). The tile comes filled with white; pixels the picture does
  // not have stay so.
  virtual void RenderPicture(plat::Surface& tile, const plat::Rect& picture) = 0;
  virtual void DrawOverlay(plat::DC& dc, const plat::Rect& client, int32_t numerator, int32_t denominator,
                           int32_t offsetX, int32_t offsetY) = 0;
  // One step of the subclass's zoom steps.
  virtual void ZoomIn() {}
  virtual void ZoomOut() {}

  void SetZoomRatio(int32_t numerator, int32_t denominator);
  // Keeps the picture point under the client centre where it is.
  void ChangeZoom(int32_t numerator, int32_t denominator);
  void ScrollTo(plat::Point offset, bool scrollNow);
  // The part of the picture the client area shows, in picture pixels (empty without one).
  void GetImageRect(plat::Rect& rect) const;
  // The offset the window takes for a request (none: the starting one).
  plat::Point ClampOffset(const plat::Point* requested) const;
  plat::Point Offset() const { return *offset; }
  // Lets the owner keep the offset.
  void SetOffsetStore(plat::Point* store) { offset = store ? store : &ownOffset; }

  int32_t picturePresent = 0;
  int32_t numerator = 1;
  int32_t denominator = 1;
  std::unique_ptr<plat::Surface> sourceDib;
  std::unique_ptr<plat::Surface> screenDib;
  int32_t sourceTileWidth = 0, sourceTileHeight = 0;
  int32_t screenTileWidth = 0, screenTileHeight = 0;
  plat::Point* offset;
  plat::Point dragStart;
  int32_t dragging = 0;
  const plat::Cursor* handCursor = nullptr;

protected:
  void RebuildTiles();
  // The scaled picture is larger than the client area inset by 1.
  bool CanDrag() const;
  void OnPaintMsg();
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  plat::LRESULT OnSetCursorMsg(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
  void OnCaptureChanged();

private:
  // One tile: client rectangle `tile` (inside the frame) painted through the buffers.
  void PaintTile(plat::DC& dc, const plat::Rect& tile);
  plat::Point ownOffset;
};
