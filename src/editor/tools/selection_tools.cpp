/*
 * Turns mouse and key gestures in the image view into calls that set, combine or drop its
 * selection. Apart from a press that continues a polygon, a mouse event goes first to the
 * inherited selection-drag methods (BeginSelectionDrag, SelectionMouseMove, EndSelectionDrag), and
 * the tool's own gesture runs only when they decline it: a click or box, a polygon, or a pick by
 * colour. CDualModeTool makes the click-or-box choice through boxMode, which the first real move
 * after a press sets. The view works out the combine mode from the modifier bits and makes the
 * selection itself.
 */
#include "editor/tools/selection_tools.h"

#include <memory>
#include <vector>

#include "editor/editor_res.h"
#include "editor/tools/text_tool.h"
#include "editor/tools/zoom_tool.h"
#include "editor/views/editable_view.h"

using plat::Point;
using plat::Rect;

namespace {

constexpr int32_t kHintSelect = IDS_HINT_SELECT, kHintSelectRegion = IDS_HINT_SELECT_REGION, kHintWand = IDS_HINT_WAND;

}  // namespace

// A mode other than add, subtract or intersect gets the thin cross, the same cursor CSelectTool
// and CWandTool start with.
int32_t SelectCursorFor(int32_t mode) {
  switch (mode) {
    case kSelectAdd: return IDC_SELECT_ADD_CURSOR;
    case kSelectSubtract: return IDC_SELECT_SUBTRACT_CURSOR;
    case kSelectIntersect: return IDC_SELECT_INTERSECT_CURSOR;
    default: return IDC_THIN_CROSS_CURSOR;
  }
}

// ---- dual mode ----

void CDualModeTool::DrawShape(CDrawDC& dc) {
  // Until the mouse has really moved, boxMode is 0 and a press leaves no mark.
  if (boxMode) DrawDragBox(dc);
}

void CDualModeTool::DrawDragBox(CDrawDC& dc) {
  if (dragging) DrawBox(dc, currentBox);
}

void CDualModeTool::OnButtonDown(int32_t bits, Point p) {
  // A second press during a drag must not reset clickPoint and boxMode, or a box under way would
  // turn back into a click.
  if (dragging) return;
  CStEditTool::OnButtonDown(bits, p);
  clickPoint = p;
  boxMode = 0;
}

void CDualModeTool::OnMouseMove(int32_t bits, Point p) {
  if (!dragging) {
    CStEditTool::OnMouseMove(bits, p);
    return;
  }
  if (boxMode) {
    TrackBox(bits, p);
  } else if (p != clickPoint) {
    // The base takes the move first because BeginBox reads currentPoint. boxMode then stays set
    // until the gesture ends: press at (10,10), move to (12,10) and back, and the release still
    // ends a box, not a click.
    CStEditTool::OnMouseMove(bits, p);
    boxMode = 1;
    BeginBox(pressBits);
  }
}

void CDualModeTool::BeginBox(int32_t bits) {
  // pressBox covers the start point alone, currentBox the span from there to the mouse; both use
  // the modifiers held at the press.
  ComputeBox(pressBox, startPoint.x, startPoint.y, startPoint.x, startPoint.y, bits);
  ComputeBox(currentBox, startPoint.x, startPoint.y, currentPoint.x, currentPoint.y, bits);
}

void CDualModeTool::TrackBox(int32_t bits, Point p) { CBoxTool::OnMouseMove(bits, p); }

int32_t CDualModeTool::EndBox(int32_t bits, Point p) {
  UpdateCursor(pressBits);
  // Cleared before the base handles the release, so DrawShape draws no box for anything that the
  // release sets off.
  boxMode = 0;
  return CBoxTool::OnButtonUp(bits, p);
}

void CDualModeTool::CancelBox() {
  UpdateCursor(pressBits);
  boxMode = 0;
  CStEditTool::OnCancelDrag();
}

int32_t CDualModeTool::OnButtonUp(int32_t bits, Point p) {
  if (!dragging) return 0;
  if (boxMode) return EndBox(bits, p);
  const int32_t control = CStEditTool::OnButtonUp(bits, p);
  // The mouse never left clickPoint, so this is a click. It gets the modifiers of the press, so
  // letting go of a key before the button does not change the result.
  OnClick(endPoint, pressBits);
  return control;
}

void CDualModeTool::OnCancelDrag() {
  if (boxMode)
    CancelBox();
  else
    CStEditTool::OnCancelDrag();
}

// ---- Select ----

CSelectTool::CSelectTool(CEditableZoomView* v) : CSelectionHelper<CDualModeTool>(v, ID_TOOL_SELECT) {
  SetCursorId(IDC_THIN_CROSS_CURSOR, true);
  hintId = defaultHintId = kHintSelect;
}

void CSelectTool::UpdateCursor(int32_t bits) {
  if (view) SetCursorId(ModeCursor(view->GetSelectionMode(bits)), true);
}

void CSelectTool::DrawShape(CDrawDC& dc) {
  // While the selection itself is being moved there is no box to show.
  if (!moving) CDualModeTool::DrawShape(dc);
}

void CSelectTool::OnButtonDown(int32_t bits, Point p) {
  if (BeginSelectionDrag(bits, p) || dragging) return;
  CDualModeTool::OnButtonDown(bits, p);
}

int32_t CSelectTool::OnButtonUp(int32_t bits, Point p) {
  // A finished move skips the click handling below, which would deselect what was just moved.
  if (EndSelectionDrag(bits, p)) return bits & kModControl;
  return CDualModeTool::OnButtonUp(bits, p);
}

void CSelectTool::OnMouseMove(int32_t bits, Point p) {
  if (!SelectionMouseMove(bits, p)) CDualModeTool::OnMouseMove(bits, p);
}

void CSelectTool::OnCancelDrag() {
  if (!CancelSelectionDrag()) CDualModeTool::OnCancelDrag();
}

bool CSelectTool::OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) { return SelectionKeyDown(key, repeat, bits); }

int32_t CSelectTool::ApplyBox(const Rect& box, int32_t flags) {
  if (view) view->SetSelectionFromRect(box, view->GetSelectionMode(flags));
  return 0;
}

void CSelectTool::OnClick(Point, int32_t bits) {
  // A click without a box drops the selection in every mode but add, where it would lose what has
  // been gathered so far.
  if (view && view->GetSelectionMode(bits) != kSelectAdd) view->Deselect();
}

// ---- Select Region ----

CPolySelectTool::CPolySelectTool(CEditableZoomView* v) : CSelectionHelper<CPolygonTool>(v, ID_TOOL_SELECT_REGION) {
  SetCursorId(IDC_LASSO_CURSOR, true);
  hintId = defaultHintId = kHintSelectRegion;
}

int32_t CPolySelectTool::ModeCursor(int32_t mode) const {
  switch (mode) {
    case kSelectAdd: return IDC_LASSO_ADD_CURSOR;
    case kSelectSubtract: return IDC_LASSO_SUBTRACT_CURSOR;
    case kSelectIntersect: return IDC_LASSO_INTERSECT_CURSOR;
    default: return IDC_LASSO_CURSOR;
  }
}

void CPolySelectTool::UpdateCursor(int32_t bits) {
  if (view) SetCursorId(ModeCursor(view->GetSelectionMode(bits)), true);
}

void CPolySelectTool::DrawShape(CDrawDC& dc) {
  if (!moving) CPolygonTool::DrawShape(dc);
}

void CPolySelectTool::OnButtonDown(int32_t bits, Point p) {
  // A polygon can stay open between clicks, so while one is in progress a press belongs to it even
  // when it lands on the selection.
  if (!dragging && BeginSelectionDrag(bits, p)) return;
  if (moving) return;
  CPolygonTool::OnButtonDown(bits, p);
  // An unfinished polygon keeps the cursor of the mode held at its press; otherwise the cursor
  // follows the modifiers held now.
  UpdateCursor(dragging ? pressBits : bits);
}

int32_t CPolySelectTool::OnButtonUp(int32_t bits, Point p) {
  if (EndSelectionDrag(bits, p)) return bits & kModControl;
  const int32_t control = CPolygonTool::OnButtonUp(bits, p);
  UpdateCursor(dragging ? pressBits : bits);
  return control;
}

void CPolySelectTool::OnMouseMove(int32_t bits, Point p) {
  if (!SelectionMouseMove(bits, p)) CPolygonTool::OnMouseMove(bits, p);
}

void CPolySelectTool::OnCancelDrag() {
  if (!CancelSelectionDrag()) CPolygonTool::OnCancelDrag();
}

bool CPolySelectTool::OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) {
  // Keys that the selection handling does not use go on to the polygon.
  if (SelectionKeyDown(key, repeat, bits)) return true;
  return CPolygonTool::OnKeyDown(key, repeat, bits);
}

Point CPolySelectTool::ConstrainEndPoint(Point start, Point end, int32_t flags) const {
  return CPolygonTool::ConstrainEndPoint(start, end, flags & ~(kModShift | kModOption));
}

void CPolySelectTool::ApplyPolygon(const CContour& polygon, int32_t flags) {
  // This also guards front() below, which is undefined on an empty vector.
  if (polygon.Count() < 2 || !view) return;
  std::vector<Point> outline(polygon.Points(), polygon.Points() + polygon.Count());
  // Repeating the first vertex closes the outline: A, B, C becomes A, B, C, A, and the view gets a
  // count of 4.
  outline.push_back(outline.front());
  view->SetSelectionFromPolygon(outline.data(), static_cast<int32_t>(outline.size()), view->GetSelectionMode(flags));
  vertices.Clear();
}

// ---- Magic Wand ----

CWandTool::CWandTool(CEditableZoomView* v) : CSelectionHelper<CStEditTool>(v, ID_TOOL_WAND) {
  SetCursorId(IDC_THIN_CROSS_CURSOR, true);
  hintId = defaultHintId = kHintWand;
}

void CWandTool::UpdateCursor(int32_t bits) {
  if (view) SetCursorId(ModeCursor(view->GetSelectionMode(bits)), true);
}

void CWandTool::OnButtonDown(int32_t bits, Point p) {
  if (!BeginSelectionDrag(bits, p)) CStEditTool::OnButtonDown(bits, p);
}

int32_t CWandTool::OnButtonUp(int32_t bits, Point p) {
  if (EndSelectionDrag(bits, p)) return bits & kModControl;
  if (!dragging) return 0;
  const int32_t control = CStEditTool::OnButtonUp(bits, p);
  // The pick is made on release, at currentPoint rather than at the press point, but with the
  // modifiers of the press. OnCancelDrag does not come through here, so a cancelled press selects
  // nothing.
  WandSelect(currentPoint, pressBits);
  return control;
}

void CWandTool::OnMouseMove(int32_t bits, Point p) {
  if (!SelectionMouseMove(bits, p)) CStEditTool::OnMouseMove(bits, p);
}

void CWandTool::OnCancelDrag() {
  if (!CancelSelectionDrag()) CStEditTool::OnCancelDrag();
}

bool CWandTool::OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) { return SelectionKeyDown(key, repeat, bits); }

void CWandTool::WandSelect(Point p, int32_t bits) {
  if (view) view->SelectByColor(p.x, p.y, view->GetSelectionMode(bits));
}

// Each id must be the one that the class's constructor passes to its base, or the table would
// create a tool that reports another id.
void RegisterSelectionTools() {
  RegisterEditTool(ID_TOOL_ZOOM, &MakeEditTool<CZoomTool>);
  RegisterEditTool(ID_TOOL_SELECT, &MakeEditTool<CSelectTool>);
  RegisterEditTool(ID_TOOL_SELECT_REGION, &MakeEditTool<CPolySelectTool>);
  RegisterEditTool(ID_TOOL_WAND, &MakeEditTool<CWandTool>);
  RegisterEditTool(ID_TOOL_TEXT, &MakeEditTool<CTextTool>);
}
