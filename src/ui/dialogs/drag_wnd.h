// CDragWnd and CDragListCtrl: a window (or list) from which something can be dragged with the mouse onto another window
// of the program, through private messages. The source asks the window under the pointer
// whether it takes the drag (0x4401, answer 12345), tells it when the drag enters (0x4402),
// moves over (0x4404) and leaves it (0x4403), and ends with 0x4440 and the drop (0x4410).
// What is dragged, and when a drag may start, the derived window decides (GetDragKind,
// GetDragData).
#pragma once

#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace plat {
class Cursor;
}

inline constexpr uint32_t WM_DRAG_ACCEPTS = 0x4401;
inline constexpr uint32_t WM_DRAG_ENTER = 0x4402;
inline constexpr uint32_t WM_DRAG_LEAVE = 0x4403;
inline constexpr uint32_t WM_DRAG_OVER = 0x4404;
inline constexpr uint32_t WM_DRAG_DATA = 0x4408;
inline constexpr uint32_t WM_DRAG_DROP = 0x4410;
inline constexpr uint32_t WM_DRAG_CANCEL = 0x4420;
inline constexpr uint32_t WM_DRAG_SOURCE = 0x4440;
inline constexpr plat::LRESULT kDragAccepted = 12345;
inline constexpr uintptr_t kDragTimer = 111;

// The drag source's protocol on a window class; both sources share this one implementation.
template <class Base>
class TDragSource : public Base {
public:
  TDragSource();
  ~TDragSource() override;

  virtual bool WantsFeedbackUpdate() { return false; }
  virtual void SetDragCursor(bool accepts);
  virtual int32_t OnAcceptChanged(bool accepts) {
    (void)accepts;
    return 0;
  }
  virtual plat::Rect GetFeedbackRect() { return this->GetClientRect(); }
  // A two-pixel green frame around the feedback rectangle, and its removal.
  virtual void DrawDragFeedback(int32_t x, int32_t y);
  virtual void EraseDragFeedback(int32_t x, int32_t y);
  // 0: nothing to drag.
  virtual int32_t GetDragKind(int32_t x, int32_t y) {
    (void)x;
    (void)y;
    return 0;
  }
  virtual plat::LPARAM GetDragData() { return 0; }
  // Client coordinates of the source.
  virtual int32_t BeginDrag(int32_t x, int32_t y);
  virtual int32_t EndDrag(int32_t x, int32_t y, bool cancel);
  virtual int32_t DragMove(int32_t x, int32_t y);
  virtual int32_t CancelDrag() { return EndDrag(0, 0, true); }
  virtual plat::LRESULT NotifyTargetCancel();

  bool IsDragging() const { return dragging != 0; }

  const plat::Cursor* acceptCursor = nullptr;
  const plat::Cursor* refuseCursor = nullptr;
  int32_t dragDisabled = 0;
  int32_t dragging = 0;
  // The window under the cursor at the last step, by serial number: a target destroyed while
  // the drag runs is looked up as gone instead of being told of the drag.
  uint64_t dropTarget = 0;
  int32_t targetAccepts = 0;
  int32_t feedbackX = 0;
  int32_t feedbackY = 0;
  int32_t dragKind = 0;
  uintptr_t timerId = 0;

private:
  // Asks the window under a screen point whether it takes the drag; its serial number, or 0.
  uint64_t TargetAt(plat::Point screen, bool& accepts);
};

extern template class TDragSource<plat::View>;
extern template class TDragSource<plat::ListCtrl>;

class CDragWnd : public TDragSource<plat::View> {};

// A list control whose rows can be dragged onto the program's windows.
class CDragListCtrl : public TDragSource<plat::ListCtrl> {};
