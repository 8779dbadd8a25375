/*
 * Moves a bar between two sibling panes and resizes them to meet it. Rectangles are kept in the
 * parent's client coordinates; mouse points arrive in the bar's and are converted through the
 * screen. During a drag only an inverted strip moves on the parent. OnLButtonUp removes it, moves
 * the bar within minPos and maxPos, and calls ArrangePanes, which reads the bar's new place and
 * fits the panes; SetPanes places the bar and goes the same way.
 */
#include "ui/dialogs/splitter_bar.h"

#include <algorithm>

#include "platform/gdi/sys_colors.h"
#include "platform/ui/cursor.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

CSmartSplitterBar::CSmartSplitterBar()
    : verticalCursor(LoadCursor(IDC_SPLIT_COLUMNS)),
      horizontalCursor(LoadCursor(IDC_SPLIT_ROWS)),
      halftone_(Brush::MonoPattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55})) {}

CSmartSplitterBar::~CSmartSplitterBar() {
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CSmartSplitterBar::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CSmartSplitterBar::OnCreate>(WM_CREATE),
      MapMessage<&CSmartSplitterBar::OnPaint>(WM_PAINT),
      MapMessage<&CSmartSplitterBar::OnSetCursorMsg>(WM_SETCURSOR),
      MapMessage<&CSmartSplitterBar::OnLButtonDown>(WM_LBUTTONDOWN),
      MapMessage<&CSmartSplitterBar::OnMouseMove>(WM_MOUSEMOVE),
      MapMessage<&CSmartSplitterBar::OnLButtonUp>(WM_LBUTTONUP),
      MapMessage<&CSmartSplitterBar::OnCaptureChanged>(WM_CAPTURECHANGED),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

bool CSmartSplitterBar::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  return CreateEx(0, "", style | WS_CHILD, rect, parent, id);
}

int32_t CSmartSplitterBar::OnCreate(CreateStruct*) {
  BringWindowToTop();
  if (Wnd* parent = GetParent()) {
    const Rect r = parent->GetClientRect();
    // These limits hold until SetPanes replaces them with ones taken from the panes. The margins
    // are read only in these two places, so changing them later needs another SetPanes.
    minPos = (horizontal ? r.top : r.left) + minMargin;
    maxPos = (horizontal ? r.bottom : r.right) - maxMargin;
  }
  return 0;
}

Rect CSmartSplitterBar::RectInParent(const Wnd& w) const {
  Rect r = w.GetWindowRect();
  if (Wnd* parent = GetParent()) parent->ScreenToClient(r);
  return r;
}

void CSmartSplitterBar::SetPanes(Wnd* first, Wnd* second) {
  pane1 = first;
  pane2 = second;
  // Before the window exists the panes are only stored, and OnCreate doesn't arrange them; call
  // again after Create.
  if (!pane1 || !pane2 || !IsWindow()) return;
  const Rect a = RectInParent(*pane1), b = RectInParent(*pane2);
  Rect r;
  if (horizontal) {
    // For panes (0, 0, 300, 100) and (10, 100, 310, 250) the bar becomes (0, 100, 310, 106): it
    // starts at the first pane's bottom and spans both widths.
    r = {std::min(a.left, b.left), a.bottom, std::max(a.right, b.right), a.bottom + kSplitterBarSize};
  } else {
    r = {a.right, std::min(a.top, b.top), a.right + kSplitterBarSize, std::max(a.bottom, b.bottom)};
  }
  MoveWindow(r);
  ArrangePanes();
  minPos = (horizontal ? a.top : a.left) + minMargin;
  maxPos = (horizontal ? b.bottom : b.right) - maxMargin;
  Invalidate();
}

// The bar must have been moved already: the panes' facing edges are taken from its window
// rectangle, while their outer edges stay. OnSplitterMoved follows each arrangement;
// kSplitterMovedMessage goes out only from OnLButtonUp.
void CSmartSplitterBar::ArrangePanes() {
  if (!pane1 || !pane2 || !pane1->IsWindow() || !pane2->IsWindow()) return;
  const Rect bar = RectInParent(*this);
  Rect a = RectInParent(*pane1), b = RectInParent(*pane2);
  if (horizontal) {
    a.bottom = bar.top;
    b.top = bar.bottom;
  } else {
    a.right = bar.left;
    b.left = bar.right;
  }
  // A pane never turns inside out, however far the bar went.
  a.bottom = std::max(a.bottom, a.top);
  a.right = std::max(a.right, a.left);
  b.top = std::min(b.top, b.bottom);
  b.left = std::min(b.left, b.right);
  if (a != RectInParent(*pane1)) pane1->MoveWindow(a);
  if (b != RectInParent(*pane2)) pane2->MoveWindow(b);
  pane1->Invalidate();
  pane2->Invalidate();
  OnSplitterMoved();
}

void CSmartSplitterBar::OnPaint() {
  PaintDC dc(this);
  const Rect client = GetClientRect();
  const Brush* light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
  const Brush* shadow = GetSysColorBrush(COLOR_BTNSHADOW);
  const Brush* face = GetSysColorBrush(COLOR_BTNFACE);
  Rect inner = client;
  if (horizontal) {
    dc->FillRect({client.left, client.top, client.right, client.top + 1}, light);
    dc->FillRect({client.left, client.bottom - 1, client.right, client.bottom}, shadow);
    inner.top += 1;
    inner.bottom -= 1;
    if (linkedBar && linkedBar->IsWindow() && !linkedBar->horizontal) {
      // Where the crossing bar ends on this one, the line opens.
      const Rect mine = RectInParent(*this), other = RectInParent(*linkedBar);
      // A linked bar ending at this one's top opens the upper line, otherwise the lower one opens.
      // A pixel stays at each side for the other bar's edge lines: if it spans x 100 to 106 and
      // this bar starts at 0, the gap is 101 to 105.
      const int32_t row = mine.top == other.bottom ? client.top : client.bottom - 1;
      const int32_t left = other.left + 1 - mine.left, right = other.right - 1 - mine.left;
      if (right > left) dc->FillRect({left, row, right, row + 1}, face);
    }
  } else {
    dc->FillRect({client.left, client.top, client.left + 1, client.bottom}, light);
    dc->FillRect({client.right - 1, client.top, client.right, client.bottom}, shadow);
    inner.left += 1;
    inner.right -= 1;
  }
  if (inner.right > inner.left && inner.bottom > inner.top) dc->FillRect(inner, face);
}

bool CSmartSplitterBar::OnSetCursorMsg(Wnd*, uint32_t, uint32_t) {
  const Cursor* c = horizontal ? horizontalCursor : verticalCursor;
  plat::SetCursor(c ? c : LoadCursor(horizontal ? IDC_SIZENS : IDC_SIZEWE));
  return true;
}

// Inverting twice with the same pattern restores the pixels, so one call draws the strip and a
// second with the same rectangle removes it. An empty rectangle draws nothing, so an empty
// lastDragRect stands for no strip.
void CSmartSplitterBar::InvertOnParent(const Rect& r) {
  Wnd* parent = GetParent();
  if (!parent || r.right <= r.left || r.bottom <= r.top) return;
  ClientDC dc(parent);
  if (!dc.Get()) return;
  const Brush* old = dc->SelectBrush(&halftone_);
  dc->PatBlt(r.left, r.top, r.Width(), r.Height(), PATINVERT);
  dc->SelectBrush(old);
}

// The strip isn't held to minPos and maxPos; only the release applies them. For a 6-pixel
// horizontal bar, a pointer at y 125 in the parent gives a strip from 125 to 131.
void CSmartSplitterBar::DrawHalftone(Point p) {
  Point at = p;
  ClientToScreen(at);
  if (Wnd* parent = GetParent()) parent->ScreenToClient(at);
  dragRect = barRect;
  if (horizontal) {
    dragRect.top = at.y;
    dragRect.bottom = at.y + barRect.Height();
  } else {
    dragRect.left = at.x;
    dragRect.right = at.x + barRect.Width();
  }
  InvertOnParent(lastDragRect);
  InvertOnParent(dragRect);
  lastDragRect = dragRect;
}

void CSmartSplitterBar::OnLButtonDown(uint32_t, Point p) {
  SetCapture();
  dragging = 1;
  barRect = RectInParent(*this);
  // Cleared before the first drawing, or DrawHalftone would invert a strip that is not there.
  lastDragRect = {};
  DrawHalftone(p);
}

void CSmartSplitterBar::OnMouseMove(uint32_t flags, Point p) {
  if (dragging && (flags & MK_LBUTTON)) DrawHalftone(p);
}

void CSmartSplitterBar::OnLButtonUp(uint32_t, Point p) {
  if (!dragging) return;
  InvertOnParent(lastDragRect);
  lastDragRect = {};
  Point at = p;
  ClientToScreen(at);
  Wnd* parent = GetParent();
  if (parent) parent->ScreenToClient(at);
  // std::clamp needs a low limit that is not above the high one; when the margins leave no room,
  // minPos wins. With limits 50 and 350, a release at 400 puts the bar at 350.
  const int32_t edge = std::clamp(horizontal ? at.y : at.x, minPos, std::max(minPos, maxPos));
  Rect r = barRect;
  if (horizontal) r = {r.left, edge, r.right, edge + barRect.Height()};
  else r = {edge, r.top, edge + barRect.Width(), r.bottom};
  // Cleared before ReleaseCapture, so that OnCaptureChanged doesn't take the bar's own release for
  // a cancelled drag.
  dragging = 0;
  if (GetCapture() == this) ReleaseCapture();
  MoveWindow(r);
  ArrangePanes();
  if (parent) parent->SendMessage(kSplitterMovedMessage, 0, 0);
  if (invalidateWindow && invalidateWindow->IsWindow()) invalidateWindow->Invalidate();
}

LRESULT CSmartSplitterBar::OnCaptureChanged(WPARAM, LPARAM) {
  // Another window took the mouse: the bar stays where it was.
  if (dragging) {
    InvertOnParent(lastDragRect);
    lastDragRect = {};
    dragging = 0;
  }
  return 0;
}

const MessageMap* COwnDrawWnd::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&COwnDrawWnd::OnPaint>(WM_PAINT),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// Without the PaintDC the area would stay invalid and WM_PAINT would come again and again.
void COwnDrawWnd::OnPaint() { PaintDC dc(this); }
