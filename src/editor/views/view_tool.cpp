/*
 * Tracks the mouse for a zoom view and keeps a tool's drawn shape in step with it. TrackTo drops
 * calls that change neither the mapped position nor the modifiers; the rest go to MoveFeedback,
 * which in XOR tools erases the shape, runs UpdatePosition and draws it again. In an editing tool
 * UpdatePosition also finds the image pixel and raises OnMouseMove, so mouse events arise between
 * the two draws. Because drawing and erasing are the same XOR, lastPos and dragging, which decide
 * visibility, must change only between an erase and the next draw.
 */
#include "editor/views/view_tool.h"

#include "editor/views/editable_view.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/cursor.h"
#include "platform/ui/wnd.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

// Pen 8 of the shared table: solid white, width 0.
const Pen* FeedbackPen() {
  if (CGdiResources* table = GdiResources()) return table->Pen(8);
  return GetStockPen(WHITE_PEN);
}

}  // namespace

CViewTool::CViewTool(CZoomView* view, int32_t mask) : activityMask(mask), owner_(view) {
  if (owner_) owner_->RegisterTool(this);
}

CViewTool::~CViewTool() {
  if (owner_) owner_->UnregisterTool(this);
}

void CViewTool::Detach() {
  if (!owner_) return;
  lastPos = {kNoPoint, kNoPoint};
  DrawFeedback(0, nullptr);
  owner_->UnregisterTool(this);
  // Clearing owner_ keeps the destructor from unregistering a second time.
  owner_ = nullptr;
}

void CViewTool::DrawFeedback(int32_t, CDrawDC* dc) {
  if (!IsFeedbackVisible()) return;
  auto draw = [this](CDrawDC& d) {
    const Pen* oldPen = d.SelectPen(FeedbackPen());
    const Brush* oldBrush = d.SelectBrush(GetStockBrush(NULL_BRUSH));
    // White under R2_XORPEN flips every colour bit: 0x123456 becomes 0xEDCBA9, and a second pass
    // gives 0x123456 back. DrawShape must therefore cover the same pixels both times.
    const int32_t oldRop = d.SetROP2(R2_XORPEN);
    DrawShape(d);
    d.SetROP2(oldRop);
    d.SelectBrush(oldBrush);
    d.SelectPen(oldPen);
  };
  if (dc) {
    draw(*dc);
    return;
  }
  if (!owner_ || !owner_->IsWindow()) return;
  CDrawDC window;
  window.AttachWindow(owner_);
  draw(window);
  window.ReleaseWindowDC();
}

void CViewTool::MoveFeedback(Point zoomed, int32_t bits) {
  ToggleFeedback();
  UpdatePosition(zoomed, bits);
  ToggleFeedback();
}

void CViewTool::TrackTo(Point zoomed, int32_t bits) {
  if (HasMoved(zoomed, bits)) MoveFeedback(zoomed, bits);
}

bool CViewTool::HasMoved(Point zoomed, int32_t bits) const {
  // Compared after MapCoordinate and at 16 bits, the form in which UpdatePosition stores them; raw
  // values could differ from the stored ones on every call.
  return MapCoordinate(zoomed.x) != lastPos.x || MapCoordinate(zoomed.y) != lastPos.y ||
         static_cast<int16_t>(bits) != lastBits;
}

bool CViewTool::UpdatePosition(Point zoomed, int32_t bits) {
  const Point mapped{MapCoordinate(zoomed.x), MapCoordinate(zoomed.y)};
  const bool changed = mapped != lastPos || static_cast<int16_t>(bits) != lastBits;
  lastPos = mapped;
  lastBits = static_cast<int16_t>(bits);
  return changed;
}

void CXorViewTool::MoveFeedback(Point zoomed, int32_t bits) {
  if (owner_) DrawFeedback(0, nullptr);
  const bool changed = UpdatePosition(zoomed, bits);
  if ((changed || RedrawAfterMove()) && owner_) DrawFeedback(0, nullptr);
}

// ---- the editing tool ----

CStEditTool::CStEditTool(CEditableZoomView* v, uint32_t id) : CXorViewTool(v, -1), view(v), commandId(id) {
  SetCursorId(168, true);
}

// Qualified because a subclass's override can no longer run once its part of the object is gone.
CStEditTool::~CStEditTool() { CStEditTool::DestroyOptionsWindow(); }

bool CStEditTool::IsFeedbackVisible() const {
  if (!view) return false;
  return ((IsDragging() && !IsNoPoint(lastPos)) || ShowsHoverFeedback()) && view->GetCurrentTool() == this;
}

bool CStEditTool::UpdatePosition(Point zoomed, int32_t bits) {
  rawPoint = IsNoPoint(zoomed) ? Point{0, 0} : zoomed;
  // Read before the base call, which overwrites lastBits; a modifier change must raise OnMouseMove
  // even while the mouse stays on one image pixel.
  const int16_t oldBits = lastBits;
  const bool changed = CViewTool::UpdatePosition(zoomed, bits);
  if (IsNoPoint(lastPos) || !changed || !owner_) {
    lastImage = {-1, -1};
    return false;
  }
  const Point image = owner_->UnzoomPoint(lastPos);
  if (ForcesMoveEvents() || oldBits != lastBits || image != lastImage) {
    lastImage = image;
    OnMouseMove(bits, image);
    return true;
  }
  return false;
}

void CStEditTool::OnOptionsNotify(int32_t code, int32_t value) {
  if (code == kOptionsClosed) {
    optionsWindow = nullptr;
    OnOptionsWindowClosed();
    return;
  }
  OnOptionsCommand(code, value);
}

void CStEditTool::DestroyOptionsWindow() {
  if (optionsWindow) {
    if (optionsWindow->IsWindow()) optionsWindow->DestroyWindow();
    optionsWindow = nullptr;
  }
  OnOptionsWindowClosed();
}

void CStEditTool::HideOptionsWindow() {
  if (optionsWindow && optionsWindow->IsWindow()) optionsWindow->ShowWindow(SW_HIDE);
}

bool CStEditTool::SetToolCursor() {
  if (!cursor) return false;
  SetCursor(cursor);
  return true;
}

void CStEditTool::SetCursorId(int32_t id, bool onlyIfOverView) {
  if (id == cursorId) return;
  // Stored before loading, so a cursor that fails to load is not tried again until another id is
  // asked for.
  cursorId = id;
  cursor = LoadCursor(static_cast<uint32_t>(id));
  if (!cursor) return;
  if (onlyIfOverView) {
    if (!view || !view->IsWindow() || Wnd::WindowFromPoint(GetCursorPos()) != view) return;
  }
  SetCursor(cursor);
}

void CStEditTool::OnButtonDown(int32_t bits, Point image) {
  currentPoint = startPoint = image;
  if (view) pressClient = {view->lastMouseX, view->lastMouseY};
  pressBits = currentBits = bits;
  if (!dragging) {
    // Hover feedback is erased while dragging is still 0, the state it was drawn in. lastPos is
    // then empty, so the drag's first move has no old shape to erase.
    TrackTo({kNoPoint, kNoPoint}, bits);
    dragging = 1;
  }
}

int32_t CStEditTool::OnButtonUp(int32_t bits, Point image) {
  if (!dragging) return 0;
  // Must come before dragging is cleared: IsFeedbackVisible needs it, and the drag shape would
  // otherwise stay on the screen.
  TrackTo({kNoPoint, kNoPoint}, bits);
  dragging = 0;
  endPoint = image;
  currentBits = bits;
  // Control held at the release counts even if it was up at the press.
  pressBits |= bits & kModControl;
  return bits & kModControl;
}

void CStEditTool::OnMouseMove(int32_t bits, Point image) {
  currentPoint = image;
  currentBits = bits;
  UpdateCursor(dragging ? pressBits : currentBits);
  SetToolCursor();
}

void CStEditTool::OnCancelDrag() {
  if (view) view->ReleaseMouse();
  TrackTo({kNoPoint, kNoPoint}, currentBits);
  dragging = 0;
}

void CStEditTool::Activate(int32_t bits) {
  UpdateCursor(bits);
  if (hintId == -1) hintId = defaultHintId;
  if (optionsWindow) {
    if (optionsWindow->IsWindow()) optionsWindow->ShowWindow(SW_SHOW);
  } else if (HasOptionsWindow()) {
    CreateOptionsWindow();
  }
}

bool CStEditTool::OnKeyDown(uint32_t key, uint32_t, int32_t bits) {
  if (key == VK_ESCAPE && IsDragging()) {
    OnCancelDrag();
    return true;
  }
  // Arrows with Command, Option or Control are not taken; otherwise the selection moves by 1, or
  // by 5 with Shift.
  if (!view || !view->HasSelection() || (bits & (kModCommand | kModOption | kModControl)) != 0) return false;
  const int32_t s = (bits & kModShift) ? 5 : 1;
  switch (key) {
    case VK_LEFT: view->MoveSelection(-s, 0, false); return true;
    case VK_UP: view->MoveSelection(0, -s, false); return true;
    case VK_RIGHT: view->MoveSelection(s, 0, false); return true;
    case VK_DOWN: view->MoveSelection(0, s, false); return true;
    default: return false;
  }
}
