// What an image view asks of its tools. A CViewTool registers with a zoom view and follows
// the mouse there (rulers, feedback); a CStEditTool is the view's current editing tool: it takes
// the presses, keys and cursor of the view. The concrete tools come with their own commands;
// the view only calls these operations.
#pragma once

#include <cstdint>

#include "platform/core/geometry.h"
#include "platform/core/key_state.h"

class CDrawDC;
class CEditableZoomView;
class CZoomView;

// The pair a tool gets when the mouse is not over the view, or the tool is not active.
inline constexpr int32_t kNoPoint = 0x7fffffff;


class CViewTool {
public:
  virtual ~CViewTool() = default;
  // A zoomed point, or (kNoPoint, kNoPoint).
  virtual void TrackTo(plat::Point zoomed, int32_t bits) {
    (void)zoomed;
    (void)bits;
  }
  virtual void OnViewChanged() {}
  virtual void OnViewPainted() {}
  virtual void DrawFeedback(CDrawDC& dc) { (void)dc; }
  virtual bool HidesSystemCursor() const { return false; }
  // The tool follows the mouse while this mask meets the view's active bits.
  int32_t activityMask = -1;
};

class CStEditTool : public CViewTool {
public:
  CStEditTool(CEditableZoomView* view, uint32_t commandId) : view_(view), commandId_(commandId) {}

  uint32_t GetCommandId() const { return commandId_; }
  CEditableZoomView* View() const { return view_; }

  virtual void Activate(int32_t how) { (void)how; }
  // The view is about to delete the tool.
  virtual void LoseView() {}
  // Image coordinates.
  virtual void OnButtonDown(int32_t bits, plat::Point image) {
    (void)bits;
    (void)image;
  }
  virtual void OnButtonUp(int32_t bits, plat::Point image) {
    (void)bits;
    (void)image;
  }
  virtual void OnDoubleClick(int32_t bits, plat::Point image) {
    (void)bits;
    (void)image;
  }
  // True when the tool took the key.
  virtual bool OnKeyDown(uint32_t key, int32_t bits) {
    (void)key;
    (void)bits;
    return false;
  }
  virtual bool IsDragging() const { return false; }
  virtual bool UsesModifierKeys() const { return false; }
  virtual bool DeselectsOnPress() const { return false; }
  // True when the tool set a cursor.
  virtual bool SetToolCursor(int32_t x, int32_t y, int32_t bits) {
    (void)x;
    (void)y;
    (void)bits;
    return false;
  }
  virtual void OnDrawColorChanged() {}
  virtual void HideOptionsWindow() {}
  // A box tool that is dragging gives its box size for the Info read-out.
  virtual bool GetBoxSize(int32_t& width, int32_t& height) const {
    (void)width;
    (void)height;
    return false;
  }

private:
  CEditableZoomView* view_;
  uint32_t commandId_;
};
