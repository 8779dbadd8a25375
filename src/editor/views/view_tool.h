// The mouse tools of the image views. A CViewTool registers with a zoom view and follows the
// mouse there; a CXorViewTool draws its feedback in XOR, so drawing it twice erases it; a
// CStEditTool is an editable view's one current editing tool: it takes the presses, keys and
// cursor of the view and keeps the state of a drag.
#pragma once

#include <cstdint>

#include "platform/core/geometry.h"
#include "platform/core/key_state.h"

class CDrawDC;
class CEditableZoomView;
class CZoomView;

namespace plat {
class Cursor;
class Wnd;
}  // namespace plat

// The pair a tool gets when the mouse is not over the view, or the tool is not active.
inline constexpr int32_t kNoPoint = 0x7fffffff;
inline bool IsNoPoint(plat::Point p) { return p.x == kNoPoint && p.y == kNoPoint; }

// Options window notification: the window closed.
inline constexpr int32_t kOptionsClosed = 202;

class CViewTool {
public:
  // Registers the tool with the view (null: a tool of no view).
  CViewTool(CZoomView* view, int32_t activityMask);
  virtual ~CViewTool();
  CViewTool(const CViewTool&) = delete;
  CViewTool& operator=(const CViewTool&) = delete;

  // XOR feedback on the context, or on a window context of the view when none is given.
  virtual void DrawFeedback(int32_t how, CDrawDC* dc);
  virtual void OnViewPainted(CDrawDC& dc) { (void)dc; }
  virtual void MoveFeedback(plat::Point zoomed, int32_t bits);
  // A zoomed point, or the no-point pair.
  virtual void TrackTo(plat::Point zoomed, int32_t bits);
  virtual void OnViewChanged() {}
  virtual bool HasMoved(plat::Point zoomed, int32_t bits) const;
  virtual bool HidesSystemCursor() const { return false; }
  virtual bool IsFeedbackVisible() const { return !IsNoPoint(lastPos); }
  virtual void DrawShape(CDrawDC& dc) { (void)dc; }
  virtual void ToggleFeedback() {}
  virtual int32_t MapCoordinate(int32_t v) const { return v; }
  // Whether the position or the modifiers changed.
  virtual bool UpdatePosition(plat::Point zoomed, int32_t bits);
  virtual bool RedrawAfterMove() const { return true; }

  // The view lets the tool go: the feedback is erased one last time and the registration removed.
  void Detach();
  CZoomView* OwningView() const { return owner_; }

  plat::Point lastPos{kNoPoint, kNoPoint};  // zoomed image units
  int16_t lastBits = 0;
  // The tool follows the mouse while this mask meets the view's active bits.
  int32_t activityMask = -1;

protected:
  CZoomView* owner_;
};

class CXorViewTool : public CViewTool {
public:
  using CViewTool::CViewTool;
  void MoveFeedback(plat::Point zoomed, int32_t bits) override;
};

class CStEditTool : public CXorViewTool {
public:
  // The command id is the tool's button; the initial modifiers are always none.
  CStEditTool(CEditableZoomView* view, uint32_t commandId);
  ~CStEditTool() override;

  bool IsFeedbackVisible() const override;
  bool UpdatePosition(plat::Point zoomed, int32_t bits) override;

  virtual void UpdateCursor(int32_t bits) { (void)bits; }
  virtual bool ShowsHoverFeedback() const { return false; }
  virtual bool ForcesMoveEvents() const { return false; }
  virtual void OnOptionsNotify(int32_t code, int32_t value);
  virtual void OnOptionsCommand(int32_t code, int32_t value) {
    (void)code;
    (void)value;
  }
  virtual bool HasOptionsWindow() const { return false; }
  virtual int16_t OptionsQuery() const { return 0; }
  virtual void CreateOptionsWindow() {}
  virtual void DestroyOptionsWindow();
  virtual void AttachOptionsControls() {}
  virtual void OnOptionsWindowClosed() {}
  virtual plat::Point GetOptionsWindowPosition() const { return {200, 100}; }
  // True when the tool had a cursor to set.
  virtual bool SetToolCursor();
  virtual bool UsesModifierKeys() const { return false; }
  // Image coordinates.
  virtual void OnButtonDown(int32_t bits, plat::Point image);
  virtual int32_t OnButtonUp(int32_t bits, plat::Point image);
  virtual void OnDoubleClick(int32_t bits, plat::Point image) {
    (void)bits;
    (void)image;
  }
  virtual void OnMouseMove(int32_t bits, plat::Point image);
  virtual void OnCancelDrag();
  virtual void OnValueHook(int32_t value) { (void)value; }
  virtual void SetModifiers(int32_t bits) { currentBits = bits; }
  virtual void Activate(int32_t bits);
  virtual void HideOptionsWindow();
  virtual void OnDrawColorChanged() {}
  virtual bool IsDragging() const { return dragging != 0; }
  virtual bool EditsPixels() const { return true; }
  virtual int32_t GetModifiers() const { return currentBits; }
  virtual bool DeselectsOnPress() const { return false; }
  // True when the tool took the key.
  virtual bool OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits);
  virtual void OnIdleHook() {}
  // A key or character message reaching the view, before the view's own keys; true when the
  // tool took it.
  virtual bool TakeKeyMessage(uint32_t message, uint32_t key) {
    (void)message;
    (void)key;
    return false;
  }
  virtual int32_t GetHintId() const { return hintId == -1 ? 0 : hintId; }
  // A box tool that is dragging gives its box size for the Info read-out.
  virtual bool GetBoxSize(int32_t& width, int32_t& height) const {
    (void)width;
    (void)height;
    return false;
  }

  void SetCursorId(int32_t id, bool onlyIfOverView);
  void SetHintId(int32_t id) { hintId = id == -1 ? defaultHintId : id; }
  uint32_t GetCommandId() const { return commandId; }
  CEditableZoomView* View() const { return view; }

  plat::Point lastImage{-1, -1};
  CEditableZoomView* view;
  plat::Wnd* optionsWindow = nullptr;
  int32_t dragging = 0;
  int32_t work = 0;  // the subclasses' own
  const plat::Cursor* cursor = nullptr;
  int32_t cursorId = 0;
  plat::Point startPoint, currentPoint, endPoint;
  plat::Point rawPoint;
  plat::Point pressClient;
  int32_t pressBits = 0;
  int32_t currentBits = 0;
  int32_t hintId = -1, defaultHintId = -1;
  uint32_t commandId;
};
