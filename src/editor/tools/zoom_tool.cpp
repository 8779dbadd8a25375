/*
 * Turns clicks and dragged boxes into zoom steps on the view's scroller. Every gesture ends in
 * ApplyBox, which treats a box of at most one pixel each way as a click. An Option press and a
 * double click build such a box themselves and call it directly, without starting a drag.
 */
#include "editor/tools/zoom_tool.h"

#include <algorithm>

#include "editor/editor_res.h"
#include "editor/views/editable_view.h"
#include "editor/views/zoom_scroller.h"
#include "ui/draw_dc.h"

using plat::Point;
using plat::Rect;

namespace {

constexpr int32_t kCursorZoomIn = IDC_ZOOM_IN_CURSOR, kCursorZoomOut = IDC_ZOOM_OUT_CURSOR;
constexpr int32_t kHintZoom = IDS_HINT_ZOOM;

}  // namespace

CZoomTool::CZoomTool(CEditableZoomView* v) : CBoxTool(v, ID_TOOL_ZOOM) {
  SetCursorId(kCursorZoomIn, true);
  hintId = defaultHintId = kHintZoom;
}

void CZoomTool::UpdateCursor(int32_t bits) { SetCursorId((bits & kModOption) ? kCursorZoomOut : kCursorZoomIn, true); }

void CZoomTool::OnButtonDown(int32_t bits, Point p) {
  if (dragging) return;
  if (bits & kModOption) {
    // Zooming out needs no box: it happens at once.
    Rect box;
    ComputeBox(box, p.x, p.y, p.x, p.y, bits);
    ApplyBox(box, bits);
    return;
  }
  CBoxTool::OnButtonDown(bits, p);
}

// Windows reports the second press of a double click as its own message, so it zooms here and
// quick clicking loses no step.
void CZoomTool::OnDoubleClick(int32_t bits, Point p) {
  Rect box;
  ComputeBox(box, p.x, p.y, p.x, p.y, bits);
  ApplyBox(box, bits);
}

void CZoomTool::DrawBox(CDrawDC& dc, const Rect& box) {
  if (box.IsEmpty() || !view) return;
  const Rect r = view->ImageToClientRect(box);
  // The feedback context holds the white pen and no brush: an outline only.
  dc.Rectangle({std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)});
}

int32_t CZoomTool::ApplyBox(const Rect& box, int32_t flags) {
  CZoomScroller* scroller = view ? view->GetScroller() : nullptr;
  if (!scroller) return 0;
  const Point corner{box.left, box.top};
  // Alt pressed during the drag counts: a press with Alt zooms out at once and never drags.
  const bool out = ((flags | currentBits) & kModOption) != 0;
  if (box.Width() <= 1 && box.Height() < 2) {
    if (out)
      scroller->ZoomOut(&corner);
    else
      scroller->ZoomIn(&corner);
    return 0;
  }
  if (!out) {
    scroller->ZoomToFitRect(box);
    return 0;
  }
  const Rect r = view->ImageToClientRect(box);
  const int32_t w = r.Width(), h = r.Height();
  const Rect c = view->IsWindow() ? view->GetClientRect() : Rect{};
  // The steps are the average number of times the box fits the window across and down; the added 1
  // avoids dividing by zero. A 100 by 50 box in an 800 by 600 window gives (7 + 11) / 2 = 9.
  const int32_t steps = (c.Width() / (w + 1) + c.Height() / (h + 1)) / 2;
  Point centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // Converts the centre in place from window to image coordinates.
  view->ClientToImage(centre);
  scroller->SetZoomAt(scroller->ClampZoom(scroller->zoom - steps), centre);
  return 0;
}
