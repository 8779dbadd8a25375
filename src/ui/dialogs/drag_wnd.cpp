#include "ui/dialogs/drag_wnd.h"

#include "platform/gdi/gdi_objects.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

CDragWnd::CDragWnd() : acceptCursor(LoadCursor(IDC_DRAG_ACCEPT)), refuseCursor(LoadCursor(IDC_DRAG_REFUSE)) {}

CDragWnd::~CDragWnd() {
  if (IsWindow()) DestroyWindow();
}

void CDragWnd::SetDragCursor(bool accepts) { SetCursor(accepts ? acceptCursor : refuseCursor); }

void CDragWnd::DrawDragFeedback(int32_t x, int32_t y) {
  feedbackX = x;
  feedbackY = y;
  UpdateWindow();
  static const Brush green = Brush::Solid(Rgb(0, 255, 0));
  Rect r = GetFeedbackRect();
  ClientDC dc(this);
  dc->FrameRect(r, &green);
  r.Inflate(-1, -1);
  dc->FrameRect(r, &green);
}

void CDragWnd::EraseDragFeedback(int32_t, int32_t) {
  UpdateWindow();
  Rect r = GetFeedbackRect();
  InvalidateRect(&r, true);
  r.Inflate(-2, -2);
  ValidateRect(&r);
}

Wnd* CDragWnd::TargetAt(Point screen, bool& accepts) {
  accepts = false;
  Wnd* w = Wnd::WindowFromPoint(screen);
  if (w) accepts = w->SendMessage(WM_DRAG_ACCEPTS, static_cast<WPARAM>(dragKind), reinterpret_cast<LPARAM>(this)) ==
                   kDragAccepted;
  return w;
}

int32_t CDragWnd::BeginDrag(int32_t x, int32_t y) {
  if (dragging) return dragging;
  dragKind = dragDisabled ? 0 : GetDragKind(x, y);
  if (dragKind == 0) return 0;
  dragging = 1;
  dropTarget = this;
  targetAccepts = SendMessage(WM_DRAG_ACCEPTS, static_cast<WPARAM>(dragKind), reinterpret_cast<LPARAM>(this)) ==
                  kDragAccepted;
  if (targetAccepts) SendMessage(WM_DRAG_ENTER, 0, reinterpret_cast<LPARAM>(this));
  SetDragCursor(targetAccepts != 0);
  OnAcceptChanged(targetAccepts != 0);
  SetCapture();
  DrawDragFeedback(x, y);
  timerId = SetTimer(kDragTimer, 150);
  return 1;
}

int32_t CDragWnd::DragMove(int32_t x, int32_t y) {
  if (!dragging) return 0;
  Point screen{x, y};
  ClientToScreen(screen);
  bool accepts = false;
  Wnd* w = TargetAt(screen, accepts);
  auto clientPoint = [&](Wnd* target) {
    Point p = screen;
    target->ScreenToClient(p);
    return p;
  };
  if (targetAccepts && dropTarget && w != dropTarget) {
    Point p = clientPoint(dropTarget);
    dropTarget->SendMessage(WM_DRAG_LEAVE, 0, reinterpret_cast<LPARAM>(&p));
  }
  if (accepts) {
    if (w == dropTarget) {
      Point p = clientPoint(w);
      w->SendMessage(WM_DRAG_OVER, 0, reinterpret_cast<LPARAM>(&p));
    } else {
      w->SendMessage(WM_DRAG_ENTER, 0, reinterpret_cast<LPARAM>(this));
    }
  }
  dropTarget = w;
  if ((accepts ? 1 : 0) == targetAccepts && !WantsFeedbackUpdate()) return 0;
  SetDragCursor(accepts);
  const int32_t result = OnAcceptChanged(accepts);
  targetAccepts = accepts ? 1 : 0;
  return result;
}

int32_t CDragWnd::EndDrag(int32_t x, int32_t y, bool cancel) {
  if (!dragging) return 0;
  KillTimer(kDragTimer);
  Point point{x, y};
  if (cancel) {
    point = GetCursorPos();
    ScreenToClient(point);
  }
  EraseDragFeedback(point.x, point.y);
  dragging = 0;
  if (GetCapture() == this) ReleaseCapture();
  if (!targetAccepts || !dropTarget) return 0;
  Point screen = point;
  ClientToScreen(screen);
  Point inTarget = screen;
  dropTarget->ScreenToClient(inTarget);
  dropTarget->SendMessage(WM_DRAG_LEAVE, 0, reinterpret_cast<LPARAM>(&inTarget));
  const LRESULT answer = dropTarget->SendMessage(WM_DRAG_SOURCE, 0, reinterpret_cast<LPARAM>(this));
  if (cancel) return static_cast<int32_t>(answer);
  return static_cast<int32_t>(
      dropTarget->SendMessage(WM_DRAG_DROP, static_cast<WPARAM>(dragKind), GetDragData()));
}

LRESULT CDragWnd::NotifyTargetCancel() {
  if (targetAccepts && dropTarget) return dropTarget->SendMessage(WM_DRAG_CANCEL, 0, 0);
  return 0;
}
