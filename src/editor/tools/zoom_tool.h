// The Zoom tool: a click zooms in one step about the pixel, Option-click out; a dragged box fills
// the view, an Option-drag zooms out the more, the smaller the box.
#pragma once

#include <cstdint>

#include "editor/tools/gesture_tools.h"

class CZoomTool : public CBoxTool {
public:
  explicit CZoomTool(CEditableZoomView* view);

  void UpdateCursor(int32_t bits) override;
  bool UsesModifierKeys() const override { return true; }
  bool EditsPixels() const override { return false; }
  void OnButtonDown(int32_t bits, plat::Point image) override;
  void OnDoubleClick(int32_t bits, plat::Point image) override;
  void DrawBox(CDrawDC& dc, const plat::Rect& box) override;
  int32_t ApplyBox(const plat::Rect& box, int32_t flags) override;

  int32_t reserved = 0;
};
