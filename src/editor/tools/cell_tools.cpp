/*
 * Mouse tools for the cells of an import view: they select, move and resize cells, drag baselines,
 * cut cells along a line and set their scale with a ruler. A press picks what the drag does and
 * stores its starting state, moves change the cells live, and release or cancel settles the undo
 * record. The handle found while hovering decides whether the next press resizes. The ruler tool
 * builds on the selecting tool: a press on the ruler drags it, and one elsewhere falls through to
 * cell selection. Ruler ends are kept in image units but hit and drawn in client pixels.
 */
#include "editor/tools/cell_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/editor_res.h"
#include "editor/views/cell_undo.h"
#include "editor/views/import_view.h"
#include "platform/core/app_settings.h"
#include "platform/core/messages.h"
#include "platform/ui/wnd.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"

using namespace plat;

namespace {

// Parts 2 to 5 move two edges and 7 to 10 move one, as the switch in OnMouseMove shows; part 6 has
// the baseline cursor and never starts a resize.
bool IsResizePart(int32_t part) { return part >= 2 && part <= 10 && part != 6; }

int32_t PartCursor(int32_t part, int32_t bits) {
  switch (part) {
    case 1: return (bits & 0x900) == 0x900 ? kCursorArrowPlus : kCursorArrow;
    case 2:
    case 5: return kCursorNwSe;
    case 3:
    case 4: return kCursorNeSw;
    case 6: return kCursorBaseline;
    case 7:
    case 9: return kCursorWestEast;
    case 8:
    case 10: return kCursorNorthSouth;
    default: return kCursorArrow;
  }
}

// Whether the pointer at a client point of the view is over the view.
bool WindowUnderIs(const CZoomView* view, Point client) {
  // Without a window the pointer counts as over the view, so no drag-out begins.
  if (!view || !view->IsWindow()) return true;
  if (view->GetClientRect().Contains(client)) return true;
  Point screen = client;
  view->ClientToScreen(screen);
  // A point outside the client area can still lie on the view's own window, so the window under
  // the pointer has the last word.
  return Wnd::WindowFromPoint(screen) == view;
}

}  // namespace

// ---- Cell Select ----

CCellSelectTool::CCellSelectTool(CImgImportView* v, uint32_t, bool editsCells) : CBoxTool(v, ID_TOOL_CELL_SELECT) {
  SetCursorId(kCursorThinCross, true);
  hintId = defaultHintId = 51519;
  // The ruler tool passes false for editsCells, so it starts without making a cell active.
  if (editsCells) v->UpdateActiveCell();
}

CCellSelectTool::~CCellSelectTool() {
  if (CImgImportView* v = ImportView()) v->SetActiveCell(0);
}

CImgImportView* CCellSelectTool::ImportView() const { return static_cast<CImgImportView*>(view); }

Point CCellSelectTool::ZoomedToClient(Point zoomed) const {
  const Point c = view->CentringOffset(), s = view->ScrollPosition();
  return {zoomed.x + c.x - s.x, zoomed.y + c.y - s.y};
}

double CCellSelectTool::UnzoomReal(int32_t v) const {
  const int32_t z = view->ZoomFactor();
  if (z == 1) return v;
  // A positive factor enlarges and a negative one reduces: 30 becomes 10 at factor 3 and 60 at
  // factor -2.
  return z > 0 ? static_cast<double>(v) / z : static_cast<double>(v) * -z;
}

int32_t CCellSelectTool::SelectionModeFor(int32_t flags) const {
  // Both bits must be set here. The pair is tested before the single modifiers, so it wins over
  // them; after it Shift beats Command, and Command beats Option.
  if ((flags & 0x0900) == 0x0900) return kReplace;
  if (flags & kModShift) return kToggle;
  if (flags & kModCommand) return kNewCell;
  if (flags & kModOption) return kRemove;
  return kReplace;
}

void CCellSelectTool::UpdateCursor(int32_t bits) {
  const bool control = (bits & kModCommand) != 0;
  // A running drag keeps the cursor of what it grabbed, even when the pointer has moved off the
  // handle or baseline. Only a marquee falls through to the tests below.
  if (dragging) {
    if (hitPart) {
      SetCursorId(PartCursor(hitPart, bits), false);
      return;
    }
    if (dragMode == kBaselineDrag) {
      SetCursorId(control ? kCursorBaselineSet : kCursorBaseline, false);
      return;
    }
  }
  if (hitPart) {
    SetCursorId(PartCursor(hitPart, bits), false);
    return;
  }
  CImgImportView* v = ImportView();
  int32_t cell = 0;
  if (v->showBaselines && v->cells.HitTestInView(ZoomedToClient(pointerPos), cell, *v)) {
    SetCursorId(control ? kCursorBaselineSet : kCursorBaseline, false);
    return;
  }
  // The table is indexed by selection mode, so its order must follow the mode values.
  static constexpr int32_t kModeCursors[] = {kCursorArrow, kCursorArrowPlus, kCursorArrowMinus, kCursorCross};
  SetCursorId(kModeCursors[std::clamp(SelectionModeFor(bits), 0, 3)], false);
}

void CCellSelectTool::Hover(int32_t bits, Point p) {
  CBoxTool::OnMouseMove(bits, p);
  CImgImportView* v = ImportView();
  int32_t part = 0;
  if (EditsCells() && v->cells.activeCell)
    if (const CShapesInfo* cell = v->cells.GetCell(v->cells.activeCell)) part = cell->HitTest(p, v->ZoomFactor());
  // Control turns the handles off.
  if (part && (bits & kModCommand) && !(bits & kModOption)) part = 1;
  // OnButtonDown reads this value instead of testing again, so it must be current before a press.
  // A part turned into 1 above no longer counts as a resize part.
  hitPart = part;
  UpdateCursor(bits);
}

void CCellSelectTool::OnButtonDown(int32_t bits, Point p) {
  work = 0;
  if (dragging) return;
  CImgImportView* v = ImportView();
  ClearBox();
  v->movingCells = 0;
  // Handles are tried first, then baselines, then cells, so a handle lying over a baseline
  // resizes. The active cell is looked up again because it may be gone since the last hover.
  if (IsResizePart(hitPart) && v->cells.GetCell(v->cells.activeCell)) {
    resizing = 1;
    CStEditTool::OnButtonDown(bits, p);
    resizeStartRect = v->cells.GetCell(v->cells.activeCell)->bounds;
    resizePress = p;
    dragChanged = 0;
    UpdateCursor(bits);
    return;
  }
  pointerPos = previousPointerPos = lastPos;
  baselineCell = 0;
  if (v->showBaselines && !IsNoPoint(pointerPos) &&
      v->cells.HitTestInView(ZoomedToClient(pointerPos), baselineCell, *v)) {
    dragMode = kBaselineDrag;
    CStEditTool::OnButtonDown(bits, p);
    // The values are saved before the first adjustment, and work tells OnCancelDrag that there is
    // an operation to take back.
    v->PushCellValuesUndo();
    work = 1;
    // With Command the baseline jumps to the pointer at once; without it, the press changes
    // nothing and later moves shift the value by their distance.
    if (bits & kModCommand) v->cells.AdjustCellValue(UnzoomReal(pointerPos.y), baselineCell, false, v);
    UpdateCursor(bits);
    return;
  }
  const int32_t mode = SelectionModeFor(bits);
  CBoxTool::OnButtonDown(bits, p);
  if (mode == kNewCell) return;
  bool selected = false;
  const int32_t cell = v->cells.FindCellAtPoint(p, &selected);
  // A plain press on a cell that is already selected grabs the whole selection for moving; other
  // presses leave the marquee running.
  if (cell && selected && mode == kReplace) {
    v->movingCells = 1;
    v->movePressClient = {v->lastMouseX, v->lastMouseY};
    v->grabbedCell = cell;
    v->CaptureMouse(false);
    // The copy must be taken before any move, since DragOutOrBack puts the list back from it when
    // the pointer leaves the view.
    snapshot.Assign(v->cells);
    if (EditsCells()) {
      ClearBox();
      dragMode = kMove;
      moveStart = moveLast = p;
      dragChanged = 0;
    } else {
      // A tool that does not edit cells gives up the move and ends the drag that the box tool has
      // just begun.
      v->movingCells = 0;
      CStEditTool::OnCancelDrag();
    }
    return;
  }
  v->SaveSelection();
}

void CCellSelectTool::DragOutOrBack(Point last) {
  CImgImportView* v = ImportView();
  // The first branch serves a drag-out already under way: outside the view it follows the pointer,
  // and over the view it becomes an ordinary move again. The code below starts a drag-out.
  if (v->IsDragging()) {
    if (!WindowUnderIs(v, last)) {
      v->DragMove(last.x, last.y);
      return;
    }
    // Back over the view: the move goes on from where it started.
    v->EndDrag(last.x, last.y, false);
    dragging = 1;
    dragMode = kMove;
    // The cells stand at their snapshot places again, so the next distance must be measured from
    // the press. dragChanged keeps its value, so a move already recorded goes on with first false.
    moveLast = moveStart;
    v->movingCells = 1;
    v->SendMessage(WM_DRAG_ENTER, 0, 0);
    v->CaptureMouse(false);
    return;
  }
  // Restoring the list shows the cells at their old places while they are dragged outside. The
  // move's record stays for now; release or cancel drops it if dragChanged is set.
  v->cells.Assign(snapshot);
  v->Invalidate();
  dragMode = kMarquee;
  dragging = 0;
  v->movingCells = 0;
  v->StartCellDragOut();
}

void CCellSelectTool::OnMouseMove(int32_t bits, Point p) {
  CImgImportView* v = ImportView();
  // The pointer of this event, in the view's client area.
  const Point pointer = IsNoPoint(lastPos) ? Point{v->lastMouseX, v->lastMouseY} : ZoomedToClient(lastPos);
  // This test precedes the other drag handling because a drag-out has already cleared dragging and
  // would otherwise be taken for hovering.
  if ((v->movingCells && !WindowUnderIs(v, pointer)) || v->IsDragging()) {
    DragOutOrBack(pointer);
    return;
  }
  pointerPos = lastPos;
  if (resizing) {
    const int32_t dx = p.x - resizePress.x, dy = p.y - resizePress.y;
    if (dx != 0 || dy != 0) {
      // The rectangle is rebuilt from the one at the press plus the whole distance, so steps do
      // not add up errors. For part 2 with left 10, top 20 and a distance of 4 and -3, left
      // becomes 14 and top 17.
      Rect r = resizeStartRect;
      switch (hitPart) {
        case 2: r.left += dx; r.top += dy; break;
        case 3: r.right += dx; r.top += dy; break;
        case 4: r.left += dx; r.bottom += dy; break;
        case 5: r.right += dx; r.bottom += dy; break;
        case 7: r.left += dx; break;
        case 8: r.top += dy; break;
        case 9: r.right += dx; break;
        case 10: r.bottom += dy; break;
        default: break;
      }
      // True for the first change of the drag only; a cancel drops a single operation, however
      // many moves followed.
      const bool first = dragChanged == 0;
      v->SetCellBounds(v->cells.activeCell, static_cast<uint32_t>(bits), r, first, first);
      work = 1;
      dragChanged = 1;
    }
  } else if (!dragging) {
    Hover(bits, p);
  } else {
    UpdateCursor(bits);
    if (dragMode == kMarquee) {
      CBoxTool::OnMouseMove(bits, p);
    } else if (dragMode == kBaselineDrag) {
      CStEditTool::OnMouseMove(bits, p);
      if (bits & kModCommand)
        v->cells.AdjustCellValue(UnzoomReal(pointerPos.y), baselineCell, false, v);
      else
        v->cells.AdjustCellValue(UnzoomReal(pointerPos.y - previousPointerPos.y), baselineCell, true, v);
    } else {
      CStEditTool::OnMouseMove(bits, p);
      // moveLast advances only after a change, so small steps add up: two moves of 2 pixels give 4
      // and leave the dead zone.
      const int32_t dx = p.x - moveLast.x, dy = p.y - moveLast.y;
      // A dead zone of 3 pixels before the first change.
      if ((dx != 0 || dy != 0) && (dragChanged || std::abs(dx) > 3 || std::abs(dy) > 3)) {
        const bool first = dragChanged == 0;
        v->MoveSelectedCells(static_cast<uint32_t>(bits), dx, dy, first, first);
        work = 1;
        dragChanged = 1;
        moveLast = p;
      }
    }
  }
  // The baseline drag takes its relative distance from this, so it is stored after the drag has
  // been handled.
  previousPointerPos = pointerPos;
}

int32_t CCellSelectTool::OnButtonUp(int32_t bits, Point p) {
  CImgImportView* v = ImportView();
  if (v->IsDragging()) {
    // The list was already restored from the snapshot.
    if (dragChanged) v->DropLastOperation(false);
    // Clearing work keeps a later cancel from dropping another operation.
    work = 0;
    dragChanged = 0;
    v->EndDrag(v->lastMouseX, v->lastMouseY, false);
    return 0;
  }
  v->movingCells = 0;
  if (resizing) {
    const int32_t control = CStEditTool::OnButtonUp(bits, p);
    resizing = 0;
    dragChanged = 0;
    UpdateCursor(bits);
    return control;
  }
  // A marquee ends in the box tool; a move or baseline drag ends in the base class and then
  // returns to marquee mode, ready for the next press.
  if (dragMode == kMarquee) return CBoxTool::OnButtonUp(bits, p);
  const int32_t control = CStEditTool::OnButtonUp(bits, p);
  dragMode = kMarquee;
  UpdateCursor(bits);
  return control;
}

int32_t CCellSelectTool::ApplyBox(const Rect& box, int32_t flags) {
  CImgImportView* v = ImportView();
  const int32_t mode = SelectionModeFor(flags);
  if (mode != kNewCell) {
    SelectInBox(box, mode);
    // A new cell needs more than one unit in both directions, so a plain click or a box 1 wide and
    // 30 high creates nothing.
    if (EditsCells()) v->UpdateActiveCell();
  } else if (box.right - box.left > 1 && box.bottom - box.top > 1) {
    v->AddCellFromRect(box, true, true);
    if (EditsCells()) v->UpdateActiveCell();
  }
  currentBox = {};
  return 0;
}

void CCellSelectTool::SelectInBox(const Rect& box, int32_t mode) {
  CImgImportView* v = ImportView();
  // Modes above 2 have no meaning for selecting and fall back to replacing.
  if (mode < 0 || mode > 2) mode = kReplace;
  // Only a box of at most one unit both ways counts as a click; one 1 wide and 30 high still
  // selects by region.
  if (box.right - box.left <= 1 && box.bottom - box.top <= 1)
    v->SelectAt({box.left, box.top}, mode);
  else
    v->SelectByRegion(box, mode);
}

void CCellSelectTool::OnDoubleClick(int32_t bits, Point p) {
  // The second press is finished first, with the modifiers held when it went down, so the
  // selection is settled before it is tested. The modifiers of the double click itself choose the
  // command.
  CBoxTool::OnButtonUp(pressBits, p);
  CImgImportView* v = ImportView();
  if (!v->HasSelection()) return;
  v->SendMessage(WM_COMMAND, (bits & kModCommand) ? ID_IMAGE_MERGE_CELLS : ID_IMAGE_PLACE_INTO_FONT, 0);
}

bool CCellSelectTool::OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) {
  // While the cells are dragged out the tool itself is not dragging; Escape still ends it.
  if (key == VK_ESCAPE && ImportView()->IsDragging()) {
    OnCancelDrag();
    return true;
  }
  return CBoxTool::OnKeyDown(key, repeat, bits);
}

void CCellSelectTool::OnCancelDrag() {
  CImgImportView* v = ImportView();
  if (v->IsDragging()) {
    // The list is the snapshot again: the move's record goes without being undone.
    if (dragChanged) v->DropLastOperation(false);
    // With work cleared, the second drop below cannot remove a further operation.
    work = 0;
    v->EndDrag(v->lastMouseX, v->lastMouseY, true);
  }
  // A finished drag keeps what it did when the tool changes afterwards.
  const bool running = IsDragging() || resizing;
  // running is read before this call because the base class ends the drag here.
  CStEditTool::OnCancelDrag();
  if (work && running) v->DropLastOperation(true);
  work = 0;
  // The next press starts afresh.
  resizing = 0;
  dragMode = kMarquee;
  dragChanged = 0;
  v->movingCells = 0;
  currentBox = {};
}

// ---- Cell Knife ----

CCellKnifeTool::CCellKnifeTool(CImgImportView* v, uint32_t) : CPolygonTool(v, ID_TOOL_CELL_KNIFE) {
  SetCursorId(kCursorKnife, true);
  hintId = defaultHintId = 50055;
  // The cut is an open line, so its last point is not joined to the first.
  closed = 0;
}

void CCellKnifeTool::DrawRubberBand(CDrawDC& dc, Point last, Point cand, Point) {
  const Point a = ClientCentre(last), b = ClientCentre(cand);
  // Only the piece from the last point to the pointer is drawn; the third point, unused here,
  // would matter for a closed figure.
  dc.MoveTo(a.x, a.y);
  dc.LineTo(b.x, b.y);
}

void CCellKnifeTool::ApplyPolygon(const CContour& polyline, int32_t) {
  std::vector<Point> points(polyline.Points(), polyline.Points() + polyline.Count());
  static_cast<CImgImportView*>(view)->KnifeSplit(points, true);
}

// ---- Scale ----

double RulerScale(double length) { return std::ceil(100.0 * length - 0.5) / 100.0; }

Rect& CScaleTool::RememberedClientRect() {
  // One rectangle serves every ruler tool, so a new tool compares with the client size last seen
  // by an earlier one.
  static Rect rect;
  return rect;
}

CScaleTool::CScaleTool(CImgImportView* v, uint32_t) : CCellSelectTool(v, ID_TOOL_SCALE, false) {
  commandId = ID_TOOL_SCALE;
  SetCursorId(kCursorPlainArrow, true);
  hintId = defaultHintId = 50062;
  RulerPoint base = DefaultRulerBase();
  Rect bounds;
  double baseline = 0;
  // With selected cells the ruler starts at their left edge on the baseline; otherwise it keeps
  // the corner default.
  if (v->GetVisibleSelectionBounds(bounds, baseline)) base = {static_cast<double>(bounds.left), baseline};
  // A new ruler stands where it is put: at the selected cells, or at the corner without them.
  autoPlaced = 0;
  SetRuler(base.x, base.y, true);
  lastFeedbackPos = {0, 0};
  // Set back after placing, so that the next change of the view's size moves the ruler to the
  // corner.
  autoPlaced = 1;
}

CScaleTool::~CScaleTool() { InvalidateRulerArea(); }

RulerPoint CScaleTool::ZoomedToImage(Point zoomed) const { return {UnzoomReal(zoomed.x), UnzoomReal(zoomed.y)}; }

Point CScaleTool::ImageToClientReal(RulerPoint p) const {
  const int32_t z = view->ZoomFactor();
  auto zoom = [z](double v) {
    const double zoomed = z > 0 && z != 1 ? v * z : z <= 0 ? v / -z : v;
    // Halves round down: 10 at factor -4 is 2.5 and gives 2.
    return static_cast<int32_t>(std::ceil(zoomed - 0.5));
  };
  const Point c = view->CentringOffset(), s = view->ScrollPosition();
  return {zoom(p.x) + c.x - s.x, zoom(p.y) + c.y - s.y};
}

RulerPoint CScaleTool::DefaultRulerBase() const {
  const Rect client = view->IsWindow() ? view->GetClientRect() : Rect{};
  const Point c = view->CentringOffset(), s = view->ScrollPosition();
  // The point lies 40 pixels in from the left and bottom of the client area; taking off the
  // centring offset and adding the scroll position reverses ZoomedToClient.
  return ZoomedToImage({client.left + 40 - c.x + s.x, client.bottom - 40 - c.y + s.y});
}

double CScaleTool::RulerLength() const { return std::hypot(rulerTop.x - rulerBase.x, rulerTop.y - rulerBase.y); }

void CScaleTool::SetRuler(double x, double y, bool reset) {
  // The length comes from the cells' dominant scale, not from the old ruler, which gives only the
  // direction. With the old ends at 0, 0 and 30, -40 and a new length of 100, a base at 0, 0 puts
  // the top at 60, -80.
  const double length = ImportView()->GetDominantScale();
  const double old = RulerLength();
  const RulerPoint oldBase = rulerBase, oldTop = rulerTop;
  rulerBase = {x, y};
  if (reset || old == 0) {
    rulerTop = {x, y - length};
  } else {
    rulerTop = {x + length * (oldTop.x - oldBase.x) / old, y + length * (oldTop.y - oldBase.y) / old};
  }
  // A ruler without length has no direction, so the ends are kept one unit apart.
  if (rulerTop == rulerBase) rulerTop.y = rulerBase.y + 1;
  InvalidateRuler();
}

void CScaleTool::RefreshRuler() {
  const double length = ImportView()->GetDominantScale();
  const double old = RulerLength();
  RulerPoint top{rulerBase.x, rulerBase.y - length};
  if (old != 0)
    top = {rulerBase.x + length * (rulerTop.x - rulerBase.x) / old, rulerBase.y + length * (rulerTop.y - rulerBase.y) / old};
  // Nothing is repainted when the scale still matches. Otherwise the old area is marked before
  // SetRuler, which marks only the new one.
  if (top == rulerTop) return;
  InvalidateRuler();
  SetRuler(rulerBase.x, rulerBase.y, false);
}

void CScaleTool::FitRulerToSelection() {
  InvalidateRuler();
  const bool control = IsKeyDown(VK_CONTROL), shift = IsKeyDown(VK_SHIFT);
  // Control alone keeps the base and the slant and only takes the new length. Otherwise the ruler
  // stands upright at the selection, on the baseline, or on the bottom edge with Control and
  // Shift; without a selection its base stays.
  const bool reset = !(control && !shift);
  RulerPoint base = rulerBase;
  Rect bounds;
  double baseline = 0;
  if (reset && ImportView()->GetVisibleSelectionBounds(bounds, baseline))
    base = {static_cast<double>(bounds.left), control && shift ? static_cast<double>(bounds.bottom) : baseline};
  SetRuler(base.x, base.y, reset);
}

void CScaleTool::ApplyRulerLength() {
  // RulerScale rounds to hundredths with halves down: 12.344 gives 12.34 and 0.125 gives 0.12.
  ImportView()->SetCellsScale(RulerScale(RulerLength()), false);
  scaleChanged = 1;
}

int32_t CScaleTool::HitTestRuler(RulerPoint p) const {
  const Point c = ImageToClientReal(p), b = ImageToClientReal(rulerBase), t = ImageToClientReal(rulerTop);
  auto near = [c](Point end) { return std::abs(c.x - end.x) <= 5 && std::abs(c.y - end.y) <= 5; };
  // The ends are tested before the segment, which also passes within 5 pixels of them. Measuring
  // in client pixels keeps the grab distance the same at any zoom.
  if (near(b)) return kBase;
  if (near(t)) return kTop;
  if (SegmentDistance(c, b, t) <= 5) return kSegment;
  return kNone;
}

void CScaleTool::UpdateCursor(int32_t) {
  // The position used is the one OnMouseMove stored just before, not the current event's point.
  switch (HitTestRuler(ZoomedToImage(lastFeedbackPos))) {
    case kBase:
    case kTop: SetCursorId(kCursorRulerEnd, false); break;
    case kSegment: SetCursorId(kCursorRulerSegment, false); break;
    default: SetCursorId(kCursorPlainArrow, false); break;
  }
}

void CScaleTool::OnButtonDown(int32_t bits, Point p) {
  if (dragging) return;
  pointerImage = pressPointer = ZoomedToImage(lastPos);
  // The part is chosen once per press and routes the later moves, release and cancel, either to
  // the ruler or to cell selection.
  dragPart = IsNoPoint(lastPos) ? kNone : HitTestRuler(pointerImage);
  ClearBox();
  if (dragPart == kNone) {
    CCellSelectTool::OnButtonDown(bits, p);
    return;
  }
  CStEditTool::OnButtonDown(bits, p);
  savedBase = rulerBase;
  savedTop = rulerTop;
  lastDelta = {};
  // The record must be made before the first scale change, since its Undo is what a cancel relies
  // on. The tool owns it until release.
  pendingRecord = std::make_unique<CShapesInfoOperation>(ImportView());
  scaleChanged = 0;
}

void CScaleTool::OnMouseMove(int32_t bits, Point p) {
  lastFeedbackPos = lastPos;
  if (!dragging) UpdateCursor(bits);
  if (dragPart == kNone || !dragging) {
    CCellSelectTool::OnMouseMove(bits, p);
    return;
  }
  CStEditTool::OnMouseMove(bits, p);
  pointerImage = ZoomedToImage(lastPos);
  const SAppSettings* s = AppSettings();
  // Shift inverts the setting: with the setting on, Shift frees the ruler, and with it off, Shift
  // locks it. Missing settings count as off.
  const bool lock = ((bits & kModShift) != 0) != (s && s->General.VerticalScaleBar != 0);
  // An end follows the pointer; with the lock the other end keeps the ruler upright or level.
  auto dragEnd = [&](RulerPoint& end, RulerPoint& other) {
    if (pointerImage == end) return false;
    InvalidateRuler();
    end = pointerImage;
    if (lock) {
      // The longer extent picks the axis. With the base at 10, 100 and the top dragged to 15, 40,
      // the height of 60 exceeds 5, so the base moves to x 15 and the ruler is upright.
      if (std::fabs(rulerTop.y - rulerBase.y) >= std::fabs(rulerTop.x - rulerBase.x))
        other.x = end.x;
      else
        other.y = end.y;
    }
    InvalidateRuler();
    return true;
  };
  switch (dragPart) {
    case kBase:
      if (!dragEnd(rulerBase, rulerTop)) break;
      // A base put somewhere by hand is kept on a later resize if the ruler still shows well
      // inside the view.
      autoPlaced = 0;
      ApplyRulerLength();
      break;
    case kTop:
      if (dragEnd(rulerTop, rulerBase)) ApplyRulerLength();
      break;
    case kSegment: {
      // The offset counts from the press and is added to the saved ends, so nothing drifts. The
      // length does not change, so the scale is left alone and the record is discarded on release.
      const RulerPoint delta{pointerImage.x - pressPointer.x, pointerImage.y - pressPointer.y};
      if (delta == lastDelta) break;
      InvalidateRuler();
      rulerBase = {savedBase.x + delta.x, savedBase.y + delta.y};
      rulerTop = {savedTop.x + delta.x, savedTop.y + delta.y};
      lastDelta = delta;
      autoPlaced = 0;
      InvalidateRuler();
      break;
    }
    default: break;
  }
}

int32_t CScaleTool::OnButtonUp(int32_t bits, Point p) {
  if (dragPart == kNone) return CCellSelectTool::OnButtonUp(bits, p);
  const int32_t control = CStEditTool::OnButtonUp(bits, p);
  dragPart = kNone;
  if (pendingRecord) {
    // Only a changed scale makes an undo step; release hands the record's ownership to the view.
    if (scaleChanged)
      ImportView()->AddOperation(pendingRecord.release());
    else
      pendingRecord.reset();
  }
  scaleChanged = 0;
  return control;
}

void CScaleTool::OnCancelDrag() {
  if (dragging) {
    if (dragPart == kNone)
      CCellSelectTool::OnCancelDrag();
    else
      CStEditTool::OnCancelDrag();
  }
  dragPart = kNone;
  if (pendingRecord) {
    // The values of the press come back.
    pendingRecord->Undo();
    pendingRecord.reset();
  }
  scaleChanged = 0;
}

int32_t CScaleTool::SelectionModeFor(int32_t flags) const {
  // Command is tested first, so Command with Shift still replaces, and no modifier leads to
  // kNewCell here.
  if (flags & kModCommand) return kReplace;
  if (flags & kModShift) return kToggle;
  if (flags & kModOption) return kRemove;
  return kReplace;
}

void CScaleTool::SelectInBox(const Rect& box, int32_t mode) {
  // This must be a copy, because the base call changes the selection; after it a reference is
  // enough. The ruler moves only when the selection really differs.
  const CBitArray before = ImportView()->cells.GetSelection();
  CCellSelectTool::SelectInBox(box, mode);
  const CBitArray& after = ImportView()->cells.GetSelection();
  if (after.GetCount() != before.GetCount() || after.CountDifferences(before) != 0) FitRulerToSelection();
}

bool CScaleTool::RulerArea(std::array<Point, 4>& corners) const {
  const Point b = ImageToClientReal(rulerBase), t = ImageToClientReal(rulerTop);
  const double d = std::hypot(t.x - b.x, t.y - b.y);
  if (d == 0) return false;
  // u runs along the ruler and n across it; for an upright ruler n points right, the side where
  // DrawRuler puts ticks and numbers.
  const double ux = (t.x - b.x) / d, uy = (t.y - b.y) / d, nx = -uy, ny = ux;
  // The badge size must agree with e in DrawRuler, or repainting would miss part of the ruler. At
  // a length of 100 it is 8, so w is 31.5 and reach 6: the area goes from 6.5 left of an upright
  // ruler to 25 right, and 6 past both ends.
  const double e = d > 80 ? (d > 130 ? 12 : 8) : d > 8 ? 8 : 0;
  const double w = (e + 5) / 2 + 7 + e / 2 + 14, reach = e / 2 + 2;
  auto round = [](double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); };
  const double ax = b.x - 6.5 * nx - reach * ux, ay = b.y - 6.5 * ny - reach * uy;
  const double dx = t.x - 6.5 * nx + reach * ux, dy = t.y - 6.5 * ny + reach * uy;
  corners = {Point{round(ax), round(ay)}, Point{round(ax + w * nx), round(ay + w * ny)},
             Point{round(dx + w * nx), round(dy + w * ny)}, Point{round(dx), round(dy)}};
  return true;
}

void CScaleTool::InvalidateRulerArea() {
  if (!view || !view->IsWindow()) return;
  std::array<Point, 4> corners;
  if (!RulerArea(corners)) return;
  Rect r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& c : corners) ExtendToContain(r, c);
  r.right += 1;
  r.bottom += 1;
  const Rect client = view->GetClientRect();
  if (!Intersect(r, client).IsEmpty()) view->InvalidateRect(&r, false);
}

void CScaleTool::InvalidateRuler() {
  InvalidateRulerArea();
  if (!view || !view->IsWindow()) return;
  const Rect client = view->GetClientRect();
  Rect& remembered = RememberedClientRect();
  // Past this point the view's size has changed and no drag is running. Remembering the size
  // before moving the ruler makes this happen once per change.
  if (client == remembered || dragging) return;
  remembered = client;
  const Rect inset{client.left + 40, client.top + 40, client.right - 40, client.bottom - 40};
  std::array<Point, 4> corners;
  bool meets = false;
  if (RulerArea(corners)) {
    Rect r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& c : corners) ExtendToContain(r, c);
    meets = !Intersect(r, inset).IsEmpty();
  }
  // A ruler placed by hand stays if its area meets the client area shrunk by 40 pixels a side;
  // otherwise it goes to the corner.
  if (!autoPlaced && meets) return;
  const RulerPoint base = DefaultRulerBase();
  // The top is moved before the base is overwritten, because its offset from the old base keeps
  // length and slant.
  rulerTop = {base.x + rulerTop.x - rulerBase.x, base.y + rulerTop.y - rulerBase.y};
  rulerBase = base;
  InvalidateRulerArea();
  autoPlaced = 1;
}

void CScaleTool::OnViewPainted(CDrawDC& dc) {
  // A view whose size changed puts its ruler back in its corner before it is drawn.
  if (view && view->IsWindow() && view->GetClientRect() != RememberedClientRect()) InvalidateRuler();
  DrawRuler(dc);
}

void CScaleTool::DrawRuler(CDrawDC& dc) {
  const Point b = ImageToClientReal(rulerBase), t = ImageToClientReal(rulerTop);
  const double d = std::hypot(t.x - b.x, t.y - b.y);
  if (d == 0) return;
  const double ux = (t.x - b.x) / d, uy = (t.y - b.y) / d, nx = -uy, ny = ux;
  auto round = [](double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); };
  static std::unique_ptr<Bitmap> strip;
  // The strip is loaded once and shared; without it the lines and ticks are still drawn, and the
  // next paint tries again.
  if (!strip) strip = LoadResourceBitmap(IDB_SCALE_RULER);
  // Which tenths get a tick and a number.
  auto ticked = [d](int32_t i) {
    if (d > 56) return true;
    // A length of 40 marks tenths 0, 7 and 10, since 0.3 times 40 is 12; a length of 20 gives 6
    // and leaves only the two ends.
    return i == 0 || i == 10 || (0.3 * d > 7 && i == 7);
  };
  auto major = [d](int32_t i) { return d > 56 ? (i == 0 || i == 7 || i == 10) : true; };
  const int32_t e = d > 130 ? 12 : d > 80 ? 8 : d > 8 ? 8 : 0;
  auto badged = [d](int32_t i) {
    if (d > 80) return true;
    // Numbers need more room than ticks: at a length of 25, tenth 7 gets a tick but no number, as
    // 7.5 is above 7 and not above 8.
    if (0.3 * d > 8) return i == 0 || i == 7 || i == 10;
    return d > 8 && (i == 0 || i == 10);
  };
  const int32_t oldRop = dc.SetROP2(R2_COPYPEN);
  bool havePrevious = false;
  Point previous;
  for (int32_t i = 0; i <= 10; ++i) {
    if (!ticked(i)) continue;
    // Cutting to whole pixels puts tenth 3 of a ruler 57 long at 17, not 17.1.
    const double along = std::trunc(i * d / 10);
    const double px = b.x + along * ux, py = b.y + along * uy;
    const Point at{round(px), round(py)};
    const double len = major(i) ? 6 : 3;
    dc.AALine(round(px + 4.5 * nx), round(py + 4.5 * ny), round(px + (4.5 + len) * nx), round(py + (4.5 + len) * ny), 0,
              100);
    // The ruler's line is built from pieces between neighbouring marks, so it passes through their
    // rounded positions.
    if (havePrevious) dc.AALine(previous.x, previous.y, at.x, at.y, 0, 100);
    previous = at;
    havePrevious = true;
    if (strip) {
      const int32_t m = major(i) ? 5 : 3;
      dc.BltBitmap(strip.get(), at.x - m / 2, at.y - m / 2, m, m, major(i) ? 0 : 5, 20, 0x00990066);
      if (e && badged(i)) {
        const double off = (e + 5) / 2.0 + 11.5;
        const Point c{round(px + off * nx), round(py + off * ny)};
        // Badges lie side by side in the strip, e pixels apart, with the size 12 row at 0 and the
        // size 8 row at 12; tenth 7 at size 8 is taken from x 56.
        dc.BltBitmap(strip.get(), c.x - e / 2, c.y - e / 2, e, e, e * i, e == 12 ? 0 : 12, 0x00990066);
      }
    }
  }
  dc.SetROP2(oldRop);
}
