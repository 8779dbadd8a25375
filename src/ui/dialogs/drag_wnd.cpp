/*
 * Implements the source side of a drag: BeginDrag captures the mouse, DragMove tells the windows
 * under the pointer, and EndDrag cleans up and delivers the drop. The dragging flag ties them
 * together, as the last two do nothing without a started drag. dropTarget and targetAccepts carry
 * the window and its answer from one step to the next and decide who hears of a leave or a drop.
 */
#include "ui/dialogs/drag_wnd.h"

#include "platform/gdi/gdi_objects.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

template <class Base>
TDragSource<Base>::TDragSource() : acceptCursor(LoadCursor(IDC_DRAG_ACCEPT)), refuseCursor(LoadCursor(IDC_DRAG_REFUSE)) {}

template <class Base>
TDragSource<Base>::~TDragSource() {
  // Destroyed here, while the members of this class still exist for messages sent during
  // destruction.
  if (this->IsWindow()) this->DestroyWindow();
}

template <class Base>
void TDragSource<Base>::SetDragCursor(bool accepts) { SetCursor(accepts ? acceptCursor : refuseCursor); }

template <class Base>
void TDragSource<Base>::DrawDragFeedback(int32_t x, int32_t y) {
  feedbackX = x;
  feedbackY = y;
  // Pending painting is finished first, or it would later cover the frame, which is drawn outside
  // WM_PAINT.
  this->UpdateWindow();
  static const Brush green = Brush::Solid(Rgb(0, 255, 0));
  Rect r = GetFeedbackRect();
  ClientDC dc(this);
  // A native list has no pixels of the program's to draw on.
  if (!dc.Get()) return;
  dc->FrameRect(r, &green);
  r.Inflate(-1, -1);
  dc->FrameRect(r, &green);
}

template <class Base>
void TDragSource<Base>::EraseDragFeedback(int32_t, int32_t) {
  this->UpdateWindow();
  Rect r = GetFeedbackRect();
  this->InvalidateRect(&r, true);
  r.Inflate(-2, -2);
  // Leaves just the two-pixel ring to repaint: of a 100 by 50 rectangle the inner 96 by 46 is
  // validated. The UpdateWindow above must come first, since validating would discard painting
  // still due there.
  this->ValidateRect(&r);
}

template <class Base>
uint64_t TDragSource<Base>::TargetAt(Point screen, bool& accepts) {
  accepts = false;
  Wnd* w = Wnd::WindowFromPoint(screen);
  if (!w) return 0;
  // Read before the message is sent, because its handler may destroy the window.
  const uint64_t serial = w->Serial();
  accepts = w->SendMessage(WM_DRAG_ACCEPTS, static_cast<WPARAM>(dragKind), reinterpret_cast<LPARAM>(static_cast<Wnd*>(this))) ==
            kDragAccepted;
  return serial;
}

template <class Base>
int32_t TDragSource<Base>::BeginDrag(int32_t x, int32_t y) {
  if (dragging) return dragging;
  dragKind = dragDisabled ? 0 : GetDragKind(x, y);
  if (dragKind == 0) return 0;
  dragging = 1;
  // The source counts as the first target, so if it accepts its own drag it is told when the
  // pointer leaves it.
  dropTarget = this->Serial();
  targetAccepts = this->SendMessage(WM_DRAG_ACCEPTS, static_cast<WPARAM>(dragKind), reinterpret_cast<LPARAM>(static_cast<Wnd*>(this))) ==
                  kDragAccepted;
  if (targetAccepts) this->SendMessage(WM_DRAG_ENTER, 0, reinterpret_cast<LPARAM>(static_cast<Wnd*>(this)));
  SetDragCursor(targetAccepts != 0);
  OnAcceptChanged(targetAccepts != 0);
  // With the capture, mouse moves outside the window still reach the source; EndDrag gives it
  // back.
  this->SetCapture();
  DrawDragFeedback(x, y);
  timerId = this->SetTimer(kDragTimer, 150);
  return 1;
}

template <class Base>
int32_t TDragSource<Base>::DragMove(int32_t x, int32_t y) {
  if (!dragging) return 0;
  Point screen{x, y};
  this->ClientToScreen(screen);
  bool accepts = false;
  const uint64_t under = TargetAt(screen, accepts);
  auto clientPoint = [&](Wnd* target) {
    Point p = screen;
    target->ScreenToClient(p);
    return p;
  };
  // Each window is looked up again before it is told: any message may have destroyed it.
  if (targetAccepts && under != dropTarget) {
    if (Wnd* previous = Wnd::FromSerial(dropTarget)) {
      Point p = clientPoint(previous);
      previous->SendMessage(WM_DRAG_LEAVE, 0, reinterpret_cast<LPARAM>(&p));
    }
  }
  if (accepts) {
    if (Wnd* w = Wnd::FromSerial(under); w && under == dropTarget) {
      Point p = clientPoint(w);
      w->SendMessage(WM_DRAG_OVER, 0, reinterpret_cast<LPARAM>(&p));
    } else if (w) {
      w->SendMessage(WM_DRAG_ENTER, 0, reinterpret_cast<LPARAM>(static_cast<Wnd*>(this)));
    }
  }
  dropTarget = under;
  // Moving from one accepting window straight to another stops here unless WantsFeedbackUpdate
  // asks for more, as the cursor stays the same.
  if ((accepts ? 1 : 0) == targetAccepts && !WantsFeedbackUpdate()) return 0;
  SetDragCursor(accepts);
  // During this call dropTarget is already the new window, but targetAccepts still holds the
  // previous answer.
  const int32_t result = OnAcceptChanged(accepts);
  targetAccepts = accepts ? 1 : 0;
  return result;
}

template <class Base>
int32_t TDragSource<Base>::EndDrag(int32_t x, int32_t y, bool cancel) {
  if (!dragging) return 0;
  this->KillTimer(kDragTimer);
  Point point{x, y};
  // CancelDrag passes 0, 0, so the real pointer position is fetched instead.
  if (cancel) {
    point = GetCursorPos();
    this->ScreenToClient(point);
  }
  EraseDragFeedback(point.x, point.y);
  // Cleared before the capture is released, so a handler that calls EndDrag on losing it returns
  // at once.
  dragging = 0;
  if (Base::GetCapture() == this) Base::ReleaseCapture();
  Wnd* target = targetAccepts ? Wnd::FromSerial(dropTarget) : nullptr;
  if (!target) return 0;
  Point screen = point;
  this->ClientToScreen(screen);
  Point inTarget = screen;
  target->ScreenToClient(inTarget);
  // An accepting target gets the leave message before a drop as well, then WM_DRAG_SOURCE; a
  // cancelled drag stops after that one.
  target->SendMessage(WM_DRAG_LEAVE, 0, reinterpret_cast<LPARAM>(&inTarget));
  if (!(target = Wnd::FromSerial(dropTarget))) return 0;
  const LRESULT answer = target->SendMessage(WM_DRAG_SOURCE, 0, reinterpret_cast<LPARAM>(static_cast<Wnd*>(this)));
  if (cancel) return static_cast<int32_t>(answer);
  if (!(target = Wnd::FromSerial(dropTarget))) return 0;
  return static_cast<int32_t>(target->SendMessage(WM_DRAG_DROP, static_cast<WPARAM>(dragKind), GetDragData()));
}

template <class Base>
LRESULT TDragSource<Base>::NotifyTargetCancel() {
  // Tells only a target that accepted; the drag itself goes on until EndDrag.
  Wnd* target = targetAccepts ? Wnd::FromSerial(dropTarget) : nullptr;
  return target ? target->SendMessage(WM_DRAG_CANCEL, 0, 0) : 0;
}

// The bodies above are visible only here, so a further base class needs its line here and an
// extern declaration in the header.
template class TDragSource<plat::View>;
template class TDragSource<plat::ListCtrl>;
