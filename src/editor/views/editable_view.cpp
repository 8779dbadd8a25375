/*
 * Adds editing to the zoomable image view: tools, selection, undo, paste mode, drawing colour,
 * image actions and drags between views. Mouse and key input is turned into image points and
 * modifier bits and offered to the current tool, and the base view gets what is left over.
 * Selection commands put a record on the undo list so that they can be taken back. The action
 * table, drawing colours, palette index and keyboard lock are shared by all views, and
 * ReceiveMessage brings in what was chosen in the bars. When an image is set, selection and undo
 * list are emptied before the strip and the drawing colour are matched to it.
 */
#include "editor/views/editable_view.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "editor/dialogs/wacom_setup_dialog.h"
#include "editor/editor_res.h"
#include "editor/panels/tool_settings.h"
#include "editor/views/color_strip.h"
#include "editor/views/image_action.h"
#include "editor/views/targets.h"
#include "editor/tools/draw_brush.h"
#include "editor/views/view_tool.h"
#include "editor/views/zoom_scroller.h"
#include "foundation/errors.h"
#include "foundation/ldocument.h"
#include "foundation/memhandle.h"
#include "foundation/sys_utils.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/gdi/picture.h"
#include "ui/draw_dc.h"

using namespace plat;

namespace {

struct ActionEntry {
  ImageActionFactory make;
  ActionRule rule;
};

// Made on the first call, so actions can be registered during static initialisation, whatever the
// order of the source files.
std::map<uint32_t, ActionEntry>& Actions() {
  static std::map<uint32_t, ActionEntry> actions;
  return actions;
}

BrushChangedListener gBrushListener = nullptr;
SelectionModeListener gSelectionModeListener = nullptr;
TabletOptionsHook gTabletOptionsHook = &RunWacomSetupDialog;

bool KeyDown(uint32_t vk) { return IsKeyDown(vk); }

}  // namespace

// Registering an id again replaces its earlier entry.
void RegisterImageAction(uint32_t id, ImageActionFactory make, ActionRule rule) { Actions()[id] = {make, rule}; }
void UnregisterImageAction(uint32_t id) { Actions().erase(id); }

// Shared by all views; each takes its own copy when constructed and writes it back when the lock
// is switched.
int32_t& KeyboardLockShared() {
  static int32_t locked = 0;
  return locked;
}

// Starts at 0, which lies outside the palette list's 1-based range; the colour strip treats that
// as 1.
int32_t& PaletteIndexShared() {
  static int32_t index = 0;
  return index;
}

// Classes 0 to 5 are the whole part of the base-2 logarithm of the depth, and a gray palette adds
// 5. So 1 bit gives 0, 8 bits 3, 24 bits 4, 32 bits 5 and 8-bit gray 8; no image gives -1.
int32_t DepthClass(const CPixMap* img) {
  if (!img) return -1;
  const int depth = img->GetDepth();
  int32_t cls = 0;
  while ((1 << (cls + 1)) <= depth && cls < 5) ++cls;
  if (img->HasGrayPalette()) cls += 5;
  return std::min(cls, 10);
}

SColorRGBA& SharedDrawColor(int32_t depthClass) {
  static std::array<SColorRGBA, 12> colours = [] {
    std::array<SColorRGBA, 12> c{};
    c.fill(SColorRGBA::FromWord(0xff000000u));
    return c;
  }();
  // Shifted by one so that class -1, no image, has slot 0 and class 10 has slot 11. Callers write
  // through the reference to change the shared colour.
  return colours[static_cast<size_t>(std::clamp(depthClass, -1, 10) + 1)];
}

// Returns the former listener, so a caller can put it back afterwards.
BrushChangedListener SetBrushChangedListener(BrushChangedListener listener) {
  return std::exchange(gBrushListener, listener);
}

SelectionModeListener SetSelectionModeListener(SelectionModeListener listener) {
  return std::exchange(gSelectionModeListener, listener);
}

TabletOptionsHook SetTabletOptionsHook(TabletOptionsHook hook) { return std::exchange(gTabletOptionsHook, hook); }

CEditableZoomView::CEditableZoomView()
    : selection(this), undoList(std::make_unique<CViewOperationList>(&UndoLimit())) {
  // Starting from the real key state keeps the first idle call from seeing a change where there
  // was none.
  altState = KeyDown(VK_MENU) ? 1 : 0;
  shiftState = KeyDown(VK_SHIFT) ? 1 : 0;
  keyboardLocked = KeyboardLockShared();
  textFont = SEditorOptions::DefaultTextFont();
  if (const SAppSettings* s = AppSettings()) {
    textFont = s->Editor.LastTextFont;
    transparencyAsGrid = s->Transparency.Mode;
    gridSize = s->Transparency.Size;
    transparencyColor = static_cast<ColorRef>(s->Transparency.Background);
  }
  // The brush read from the profile replaces whatever the Brushes panel showed.
  if (ReadDrawingState() && gBrushListener) gBrushListener();
}

CEditableZoomView::~CEditableZoomView() {
  CleanUpEditing();
  WriteDrawingState();
}

void CEditableZoomView::CleanUpEditing() {
  // The order matters: the text timer stops first so that it cannot render any more, and the tool
  // goes before the image it works on. Naming the class below fixes the call to this version. The
  // undo list is cleared separately because FreeImage does so only when there is an image.
  if (IsWindow()) KillTimer(kTextTimer);
  textTimerRunning = 0;
  DropCurrentTool();
  if (image) CEditableZoomView::FreeImage();
  if (undoList) undoList->Clear();
}

const MessageMap* CEditableZoomView::ThisMap() {
  // Cut shares Copy's update handler, and the commands that need a selection share
  // OnUpdateSelectionCmd. What is not listed goes on to CZoomView's map.
  static constexpr MsgEntry entries[] = {
      MapMessage<&CEditableZoomView::OnEraseBackground>(WM_ERASEBKGND),
      MapMessage<&CEditableZoomView::OnKeyDown>(WM_KEYDOWN),
      MapMessage<&CEditableZoomView::OnCharMsg>(WM_CHAR),
      MapMessage<&CEditableZoomView::OnKeyUpMsg2>(WM_KEYUP),
      MapMessage<&CEditableZoomView::OnIdleUpdate>(WM_IDLEUPDATECMDUI),
      MapCommand<&CEditableZoomView::OnUndo>(ID_EDIT_UNDO),
      MapUpdate<&CEditableZoomView::OnUpdateUndo>(ID_EDIT_UNDO),
      MapCommand<&CEditableZoomView::OnRedo>(ID_EDIT_REDO),
      MapUpdate<&CEditableZoomView::OnUpdateRedo>(ID_EDIT_REDO),
      MapCommand<&CEditableZoomView::OnPaste>(ID_EDIT_PASTE),
      MapUpdate<&CEditableZoomView::OnUpdatePasteCmd>(ID_EDIT_PASTE),
      MapCommand<&CEditableZoomView::OnCopy>(ID_EDIT_COPY),
      MapUpdate<&CEditableZoomView::OnUpdateCopyCmd>(ID_EDIT_COPY),
      MapCommand<&CEditableZoomView::OnCut>(ID_EDIT_CUT),
      MapUpdate<&CEditableZoomView::OnUpdateCopyCmd>(ID_EDIT_CUT),
      MapCommand<&CEditableZoomView::OnDelete>(ID_EDIT_CLEAR),
      MapUpdate<&CEditableZoomView::OnUpdateDelete>(ID_EDIT_CLEAR),
      MapCommand<&CEditableZoomView::OnPasteOpaque>(ID_PASTE_OPAQUE),
      MapUpdate<&CEditableZoomView::OnUpdatePasteOpaque>(ID_PASTE_OPAQUE),
      MapCommand<&CEditableZoomView::OnPasteTransparent>(ID_PASTE_TRANSPARENT),
      MapUpdate<&CEditableZoomView::OnUpdatePasteTransparent>(ID_PASTE_TRANSPARENT),
      MapCommandRange<&CEditableZoomView::OnSelectionModeButton>(ID_SELECTION_NEW, ID_SELECTION_INTERSECT),
      MapCommand<&CEditableZoomView::OnTabletSetup>(ID_TABLET_SETUP),
      MapUpdate<&CEditableZoomView::OnUpdateTabletSetup>(ID_TABLET_SETUP),
      MapUpdateRange<&CEditableZoomView::OnUpdateSelectionModeButton>(ID_SELECTION_NEW, ID_SELECTION_INTERSECT),
      MapCommand<&CEditableZoomView::OnDeselect>(ID_EDIT_DESELECT),
      MapUpdate<&CEditableZoomView::OnUpdateSelectionCmd>(ID_EDIT_DESELECT),
      MapCommand<&CEditableZoomView::OnSelectAll>(ID_EDIT_SELECT_ALL),
      MapUpdate<&CEditableZoomView::OnUpdateSelectAllCmd>(ID_EDIT_SELECT_ALL),
      MapCommand<&CEditableZoomView::OnSelectInverse>(ID_EDIT_SELECT_INVERSE),
      MapUpdate<&CEditableZoomView::OnUpdateSelectionCmd>(ID_EDIT_SELECT_INVERSE),
      MapCommandRange<&CEditableZoomView::OnToolCommand>(ID_TOOL_ZOOM, ID_TOOL_WAND),
      MapUpdateRange<&CEditableZoomView::OnUpdateToolCommand>(ID_TOOL_ZOOM, ID_TOOL_WAND),
      MapCommandRange<&CEditableZoomView::OnToolCommand>(ID_TOOL_PEN, ID_TOOL_TEXT),
      MapUpdateRange<&CEditableZoomView::OnUpdateToolCommand>(ID_TOOL_PEN, ID_TOOL_TEXT),
      MapCommand<&CEditableZoomView::OnToolCommand>(ID_TOOL_EYEDROPPER),
      MapUpdate<&CEditableZoomView::OnUpdateToolCommand>(ID_TOOL_EYEDROPPER),
      MapCommand<&CEditableZoomView::OnFillSelection>(ID_EDIT_FILL_SELECTION),
      MapUpdate<&CEditableZoomView::OnUpdateSelectionCmd>(ID_EDIT_FILL_SELECTION),
      MapCommand<&CEditableZoomView::OnInvert>(ID_ACTION_INVERT),
      MapUpdate<&CEditableZoomView::OnUpdateInvert>(ID_ACTION_INVERT),
      MapCommandEx<&CEditableZoomView::OnTraceCommand>(ID_ACTION_TRACE),
      MapUpdate<&CEditableZoomView::OnUpdateTrace>(ID_ACTION_TRACE),
      MapCommandExRange<&CEditableZoomView::OnImageActionCommand>(ID_ACTION_FIRST, ID_ACTION_LAST),
      MapUpdateRange<&CEditableZoomView::OnUpdateImageAction>(ID_ACTION_FIRST, ID_ACTION_LAST),
      MapUpdate<&CEditableZoomView::OnUpdatePaneX>(ID_INDICATOR_X),
      MapUpdate<&CEditableZoomView::OnUpdatePaneY>(ID_INDICATOR_Y),
      MapMessage<&CEditableZoomView::OnDragData>(WM_DRAG_DATA),
      MapMessage<&CEditableZoomView::OnDragEnterMsg>(WM_DRAG_ENTER),
      MapMessage<&CEditableZoomView::OnDropMsg>(WM_DRAG_DROP),
      MapMessage<&CEditableZoomView::OnDragAcceptsMsg>(WM_DRAG_ACCEPTS),
      MapMessage<&CEditableZoomView::OnDragSourceMsg>(WM_DRAG_SOURCE),
  };
  static constexpr MessageMap map{&CZoomView::ThisMap, entries};
  return &map;
}

// ---- editing state ----

void CEditableZoomView::ResetEditing() {
  // Pending changes are announced while the image still exists; only then do the selection and the
  // undo records go.
  CommitChanges();
  OnImageReplaced();
  selection.Drop();
  undoList->Clear();
}

void CEditableZoomView::ResetAfterImageChange() {
  // For a view that keeps its image: unlike ResetEditing it does not announce pending changes, but
  // passes on the bounds, which may be new, and rebuilds the zoom menu.
  selection.Drop();
  undoList->Clear();
  if (image) OnImageBoundsChanged(image->GetBounds());
  if (scroller) scroller->BuildZoomMenu();
  if (IsWindow()) Invalidate();
}

TOperation<CEditableZoomView>* CEditableZoomView::CreateFullImageUndo(bool) { return new CFullImageOperation(this); }

int32_t CEditableZoomView::AddOperation(TOperation<CEditableZoomView>* record) {
  // The record is handed over in any case: without a list it is deleted here and 0 is returned, so
  // callers can pass a new object and forget it.
  return undoList ? undoList->Add(record) : (delete record, 0);
}

bool CEditableZoomView::DropLastOperation(bool undo) { return undoList->UndoAndDrop(undo); }

void CEditableZoomView::OnUndo() {
  // An undo changes the image like any other edit, so the view counts as modified, but only if
  // there was something to undo.
  if (undoList->Undo()) SetModified(true);
}

void CEditableZoomView::OnRedo() {
  if (undoList->Redo()) SetModified(true);
}

void CEditableZoomView::OnUpdateUndo(CmdUI* ui) { ui->Enable(undoList->CanUndo()); }
void CEditableZoomView::OnUpdateRedo(CmdUI* ui) { ui->Enable(undoList->CanRedo()); }

void CEditableZoomView::CommitChanges() {
  // While a tool's button is down the change stays pending, so a whole stroke is announced once.
  // The flag is cleared first, so a call made from within NotifyChanged does nothing.
  if (modified && !toolMouseDown) {
    modified = 0;
    NotifyChanged();
  }
}

// ---- mouse ----

void CEditableZoomView::ToolMouseDown(Point zoomed, int32_t bits, bool doubleClick) {
  // A double click neither takes the capture nor sets toolMouseDown, so ToolMouseUp ignores the
  // release that follows it. A further press during a drag is ignored too. The capture is taken
  // even without an image, and ToolMouseUp gives it back in that case as well.
  if (!doubleClick) {
    if (toolMouseDown) return;
    toolMouseDown = 1;
    CaptureMouse(false);
  }
  if (!image) return;
  const Point p = UnzoomPoint(zoomed);
  if (!currentTool) return;
  if (doubleClick) {
    currentTool->OnDoubleClick(bits, p);
    return;
  }
  // Deselecting first puts its undo record ahead of those the tool adds.
  if (currentTool->DeselectsOnPress()) Deselect();
  currentTool->OnButtonDown(bits, p);
}

int32_t CEditableZoomView::ToolMouseUp(Point zoomed, int32_t bits) {
  if (!toolMouseDown) return 0;
  // Cleared before the tool sees the release, because CommitChanges holds back as long as it is
  // set.
  toolMouseDown = 0;
  if (currentTool && image) currentTool->OnButtonUp(bits, UnzoomPoint(zoomed));
  ReleaseMouse();
  return 1;
}

void CEditableZoomView::OnMouseMoveEx(uint32_t flags, int32_t x, int32_t y) {
  if (panning) {
    CZoomView::OnMouseMoveEx(flags, x, y);
    return;
  }
  const int32_t bits = ModifierBitsFromMouseFlags(flags);
  // From client to zoomed coordinates: client x 100 with scrollX 40 and centreX 10 gives 130.
  const Point zoomed{x + scrollX - centreX, y + scrollY - centreY};
  // Hot lines come first; the tools follow the mouse only when no line took the move.
  if (!HotLinesMouseMove({x, y}, bits)) TrackTools(zoomed, bits);
  if (!PanModeEngaged() && scroller) {
    scroller->mouseX = zoomed.x;
    scroller->mouseY = zoomed.y;
    scroller->mouseBits = bits;
  }
  SetViewCursor(x, y, bits);
}

void CEditableZoomView::ResendMousePosition() {
  // The scroller holds the point in zoomed coordinates already, as OnMouseMoveEx stored it, so it
  // is passed on without conversion.
  if (scroller) TrackTools({scroller->mouseX, scroller->mouseY}, scroller->mouseBits);
}

void CEditableZoomView::SetViewCursor(int32_t x, int32_t y, int32_t bits) {
  // The first case that applies wins. Hot lines come before the tool, in the same order as the
  // mouse moves are handed out, so the cursor shows who would get a press.
  if (IsDragging()) return;
  if (PanModeEngaged()) {
    SetCursor(handCursor);
    return;
  }
  if (!image) {
    SetCursor(LoadCursor(IDC_ARROW));
    return;
  }
  if (hotLines.SetCursor({x, y}, bits)) return;
  if (currentTool && currentTool->SetToolCursor()) return;
  CZoomView::SetViewCursor(x, y, bits);
}

bool CEditableZoomView::IsToolBusy() const { return currentTool && currentTool->IsDragging(); }

void CEditableZoomView::OnMouseWheel(uint32_t keyFlags, int16_t delta, Point) {
  if (!KeyDown(VK_MENU)) {
    const uint32_t msg = (keyFlags & kMouseShift) ? WM_HSCROLL : WM_VSCROLL;
    // Only the sign of delta counts: 120 and 240 both scroll by one page.
    SendMessage(msg, delta > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
    return;
  }
  if (!scroller) return;
  if (delta <= 0)
    scroller->ZoomOut(nullptr);
  else
    scroller->ZoomIn(nullptr);
}

// ---- keyboard ----

bool CEditableZoomView::IsKeyboardLocked() const { return keyboardLockButton ? keyboardLocked != 0 : true; }

bool CEditableZoomView::PreTranslateMessage(Msg& msg) {
  // A tool that takes the typing (the text tool) sees the keys before the letter shortcuts.
  if (msg.hwnd == this && msg.message == WM_KEYDOWN && currentTool &&
      currentTool->TakeKeyMessage(WM_KEYDOWN, static_cast<uint32_t>(msg.wParam)))
    return true;
  // With Ctrl held the message takes its normal way, so Ctrl shortcuts still reach the
  // accelerators.
  if (msg.hwnd == this && msg.message == WM_KEYDOWN && !IsKeyboardLocked() && !KeyDown(VK_CONTROL)) {
    const uint32_t key = static_cast<uint32_t>(msg.wParam);
    // Letter keys reach the view before any accelerator.
    uint32_t c = 0;
    // Key codes of letters equal the capital letters, so adding 32 makes the small one: B is 66
    // and becomes 98 unless Shift is down. Zero means that the key is no letter.
    if (key >= 'A' && key <= 'Z') c = KeyDown(VK_SHIFT) ? key : key + 32;
    if (c > 32) {
      OnKeyDown(c, 1, 0);
      return true;
    }
  }
  return CZoomView::PreTranslateMessage(msg);
}

LRESULT CEditableZoomView::OnCharMsg(WPARAM c, LPARAM) {
  if (currentTool) currentTool->TakeKeyMessage(WM_CHAR, static_cast<uint32_t>(c));
  return 0;
}

void CEditableZoomView::OnKeyDown(uint32_t key, uint32_t repeat, uint32_t) {
  // The key goes down a chain until someone takes it: the tool as typing, the tool as a command
  // key, the tool shortcuts, HandleKey and last the zoom view.
  if (currentTool && currentTool->TakeKeyMessage(WM_KEYDOWN, key)) return;
  const int32_t bits = CurrentModifierBits();
  if (currentTool && currentTool->OnKeyDown(key, repeat, bits)) return;
  const bool printable = key >= 32 && key != 127;
  const bool plain = (bits & (kModControl | kModShift | kModOption)) == 0;
  // The space is left out, so it reaches HandleKey even when the keyboard is locked.
  if (printable && plain && key != 32) {
    if (IsKeyboardLocked()) return;
    if (ToolForKey(key)) return;
  }
  if (HandleKey(key)) return;
  ZoomViewKeyDown(key);
}

void CEditableZoomView::OnKeyUpMsg2(uint32_t key, uint32_t, uint32_t) {
  DefWindowProc(WM_KEYUP, key, 0);
  HoverRefresh();
}

LRESULT CEditableZoomView::OnIdleUpdate(WPARAM, LPARAM) {
  // Polled at idle time, since Alt or Shift may change while another window has the keyboard and
  // no key message comes here.
  const int32_t alt = KeyDown(VK_MENU) ? 1 : 0, shift = KeyDown(VK_SHIFT) ? 1 : 0;
  if (alt != altState || shift != shiftState) {
    altState = alt;
    shiftState = shift;
    HoverRefresh();
  }
  if (IsWindow()) {
    // mouseOver remembers that the mouse was here, so the ruler markers are hidden once when it
    // leaves; during panning they stay.
    if (Wnd::WindowFromPoint(GetCursorPos()) == this) {
      mouseOver = 1;
    } else if (mouseOver && !PanModeEngaged()) {
      if (scroller) scroller->HideRulerMarkers();
      mouseOver = 0;
    }
  }
  return 0;
}

// ---- selection ----

int32_t CEditableZoomView::GetSelectionMode(int32_t bits) {
  // Keys override the chosen mode only while held, because chosenSelectionMode is not touched:
  // with Add chosen, Alt gives Subtract and letting go gives Add again. The listener hears of
  // changes only.
  int32_t mode = chosenSelectionMode;
  const bool shift = (bits & kModShift) != 0, alt = (bits & kModOption) != 0;
  if (shift && alt)
    mode = kSelectIntersect;
  else if (shift)
    mode = kSelectAdd;
  else if (alt)
    mode = kSelectSubtract;
  if (mode != selectionMode) {
    selectionMode = mode;
    if (gSelectionModeListener) gSelectionModeListener(mode);
  }
  return mode;
}

void CEditableZoomView::OnTabletSetup() {
  if (gTabletOptionsHook) gTabletOptionsHook(this);
}

void CEditableZoomView::OnUpdateTabletSetup(CmdUI* ui) { ui->Enable(gTabletOptionsHook != nullptr); }

void CEditableZoomView::OnSelectionModeButton(uint32_t id) {
  // Relies on the command ids following one another in this order: ID_SELECTION_NEW + 2 gives
  // kSelectSubtract. The update handler below has the same table and must change with it.
  static constexpr int32_t modes[] = {kSelectNew, kSelectAdd, kSelectSubtract, kSelectIntersect};
  selectionMode = chosenSelectionMode = modes[id - ID_SELECTION_NEW];
}

void CEditableZoomView::OnUpdateSelectionModeButton(CmdUI* ui) {
  static constexpr int32_t modes[] = {kSelectNew, kSelectAdd, kSelectSubtract, kSelectIntersect};
  ui->Enable(true);
  ui->SetCheck(selectionMode == modes[ui->Id() - ID_SELECTION_NEW] ? 1 : 0);
}

void CEditableZoomView::SelectAll() {
  if (!image) return;
  SetSelectionFromRect(image->GetBounds(), kSelectNew);
}

void CEditableZoomView::Deselect() {
  if (!HasSelection()) return;
  // The record is made before the drop, while there is still a selection to keep. The check above
  // prevents undo steps that do nothing.
  AddOperation(new CSelectionOperation(this, false));
  selection.Drop();
}

void CEditableZoomView::SelectInverse() {
  if (!image || !HasSelection()) return;
  // Works on a copy, since the present mask is still needed for the undo record that
  // SetSelectionFromMask makes.
  CPixMap inverse(selection.mask, true);
  const Rect& b = image->GetBounds();
  // Widened to the image before inverting, so that the pixels outside the old mask become
  // selected: a full 10 by 10 selection in a 100 by 100 image gives 9900 pixels. Inverting first
  // would only turn round the mask's own box.
  inverse.SetBounds(b.left, b.top, b.right, b.bottom, 0, true);
  inverse.Invert();
  inverse.TrimToContent(true);
  inverse.directValues = 1;
  SetSelectionFromMask(inverse, kSelectNew);
}

void CEditableZoomView::SetSelectionFromMask(const CPixMap& figure, int32_t mode) {
  AddOperation(new CSelectionOperation(this, false));
  selection.CombineMask(figure, mode, false);
}

void CEditableZoomView::SetSelectionFromRect(const Rect& rect, int32_t mode) {
  // A new selection that misses the image amounts to deselecting. The other modes go on, as they
  // combine with what is already selected.
  if (mode == kSelectNew && (!image || Intersect(rect, image->GetBounds()).IsEmpty())) {
    Deselect();
    return;
  }
  AddOperation(new CSelectionOperation(this, false));
  selection.CombineRect(rect, mode);
}

void CEditableZoomView::SetSelectionFromPolygon(const Point* points, int32_t count, int32_t mode) {
  if (mode == kSelectNew) {
    bool meets = false;
    if (image && points && count > 0) {
      // Rectangles leave out their right and bottom edges, so each point counts as one pixel; a
      // single point at 5, 5 gives a box from 5 to 6 and not an empty one. Only this box is
      // tested, not the polygon's true shape.
      Rect box{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
      for (int32_t i = 1; i < count; ++i) box = Union(box, Rect{points[i].x, points[i].y, points[i].x + 1, points[i].y + 1});
      meets = !Intersect(box, image->GetBounds()).IsEmpty();
    }
    if (!meets) {
      Deselect();
      return;
    }
  }
  AddOperation(new CSelectionOperation(this, false));
  selection.CombinePolygon(points, count, mode);
}

void CEditableZoomView::SelectByColor(int32_t x, int32_t y, int32_t mode) {
  CPixMap figure;
  figure.SetPixelFormat(1, nullptr);
  figure.directValues = 1;
  // Maps 1 to 100 percent onto 1 to 128: 50 gives 64. A point outside the image leaves the figure
  // empty, and it is still combined by the mode.
  const int32_t percent = std::clamp(ToolSettings().tolerance, 1, 100);
  if (image && image->GetBounds().Contains({x, y}))
    image->SelectConnected({x, y}, static_cast<int16_t>(percent * 128 / 100), figure, nullptr);
  SetSelectionFromMask(figure, mode);
}

void CEditableZoomView::MoveSelection(int32_t dx, int32_t dy, bool withoutUndo) {
  if ((dx == 0 && dy == 0) || !HasSelection()) return;
  selection.Move(dx, dy);
  if (!withoutUndo) {
    // The record holds just the distance, not the pixels, so unlike the other selection records it
    // can be made after the change.
    AddOperation(new CSelectionDragOperation(this, dx, dy));
    SetModified(true);
  }
}

void CEditableZoomView::StartSelectionDragOut() {
  if (!HasSelection()) return;
  // The view's own capture is given up before the drag begins. The flag is set only around
  // BeginDrag, so GetDragKind answers 1007, the type OnDropMsg takes, for this drag alone.
  ReleaseMouse();
  selectionDragOut = 1;
  BeginDrag(lastMouseX, lastMouseY);
  selectionDragOut = 0;
}

int32_t CEditableZoomView::GetDragKind(int32_t, int32_t) { return selectionDragOut ? 1007 : 0; }

// ---- paste mode, fill and invert ----

void CEditableZoomView::SetDrawMode(int32_t mode) {
  CZoomView::SetDrawMode(mode);
  // The mode decides how the selection's pixels lie over the image, so they are put together
  // again.
  selection.Recomposite();
}

void CEditableZoomView::OnPasteOpaque() {
  // Read before the switch, because undo needs the former mode; choosing the mode already set adds
  // no record. OnPasteTransparent does the same.
  const int32_t old = drawMode;
  SetDrawMode(0);
  if (old != 0) AddOperation(new CSetDrawModeOperation(this, old));
}

void CEditableZoomView::OnPasteTransparent() {
  const int32_t old = drawMode;
  SetDrawMode(1);
  if (old != 1) AddOperation(new CSetDrawModeOperation(this, old));
}

void CEditableZoomView::OnUpdatePasteOpaque(CmdUI* ui) {
  ui->Enable(true);
  ui->SetCheck(drawMode == 0 ? 1 : 0);
}

void CEditableZoomView::OnUpdatePasteTransparent(CmdUI* ui) {
  ui->Enable(true);
  ui->SetCheck(drawMode == 1 ? 1 : 0);
}

void CEditableZoomView::FillSelection() {
  if (!HasSelection()) return;
  CCanvasTarget target(this);
  target.FillWithForeground(&selection.mask);
  target.Finish();
}

void CEditableZoomView::InvertImage() {
  if (!image) return;
  CCanvasTarget target(this);
  target.InvertAll();
  target.Finish();
}

// ---- image actions ----

bool CEditableZoomView::RunImageAction(uint32_t id) {
  // Tracing has its own way through TraceBitmap, which also merges the selection into the outline.
  if (id == ID_ACTION_TRACE) return false;
  const auto it = Actions().find(id);
  if (it == Actions().end() || !it->second.make) return false;
  RunGuarded([&] {
    // Declared before the action, so the action, which was given its address, is destroyed first.
    CEZVFullImageTarget target(this, false);
    std::unique_ptr<CImageAction> action = it->second.make(&target);
    if (action) action->Run();
  });
  // True means that the id was known, not that the action succeeded: a failure was already shown
  // by RunGuarded.
  return true;
}

void CEditableZoomView::RunGuarded(const std::function<void()>& run) {
  // A failure (a large page out of memory) must not reach the event loop: Run has put image,
  // cells and undo list back; the user is told.
  try {
    run();
  } catch (const CodedError& e) {
    // Running out of memory gives the same message whether it comes as a coded error or as
    // bad_alloc; other coded errors keep their own number.
    ShowErrorMessage(static_cast<uint32_t>(e.Code() == ErrCode::kOutOfMemory ? ENOMEM : e.Code()));
  } catch (const std::bad_alloc&) {
    ShowErrorMessage(ENOMEM);
  } catch (const std::exception&) {
    ShowErrorMessage(EINVAL);
  }
}

void CEditableZoomView::OnUpdateImageAction(CmdUI* ui) {
  const auto it = Actions().find(ui->Id());
  if (it == Actions().end()) {
    ui->Enable(false);  // the action is not there yet
    return;
  }
  // This local flag hides the member of the same name for the rest of the function.
  const bool outline = CanTrace() && SupportsOutline() && HasOutline();
  switch (it->second.rule) {
    case ActionRule::always: ui->Enable(true); break;
    case ActionRule::deeperThanOneBit: ui->Enable(image && image->GetDepth() > 1); break;
    case ActionRule::outline: ui->Enable(outline); break;
    // Clearing the outline is offered only while nothing is selected.
    case ActionRule::clearOutline: ui->Enable(!HasSelection() && CanTrace() && outline); break;
  }
}

namespace {
constexpr const char* kSelectionNotMerged =
    "The selection was not merged into the outline because the outline or the selection exceeded the limit of "
    "32767 units from the origin, or because the two could not be combined.";
}  // namespace

void CEditableZoomView::TraceBitmap() {
  const auto it = Actions().find(ID_ACTION_TRACE);
  if (it == Actions().end() || !it->second.make) return;
  CEZVFullImageTarget target(this, true);
  std::unique_ptr<CImageAction> action = it->second.make(&target);
  const int32_t ran = action ? action->Run() : 0;
  // Merging is a second step after a run that returned non-zero. If it fails, the user is told and
  // nothing is rolled back here.
  if (ran && HasSelection() &&
      !outline.MergePixels(selection.mask, originX, originY, GetPixelsPerEm(), GetPixelsPerEm(), IsYUp()))
    ShowMessageDlg(0, kSelectionNotMerged, kStrAppTitle, MB_ICONEXCLAMATION);
}

bool CEditableZoomView::OnTraceCommand(uint32_t) {
  // False reports the command as not taken when no trace action is registered.
  if (Actions().find(ID_ACTION_TRACE) == Actions().end()) return false;
  TraceBitmap();
  return true;
}

void CEditableZoomView::OnUpdateTrace(CmdUI* ui) {
  ui->Enable(SupportsOutline() && CanTrace() && Actions().count(ID_ACTION_TRACE) != 0);
}

// ---- drawing colour ----

SColorRGBA CEditableZoomView::GetDrawColor() const { return SharedDrawColor(DepthClass(image)); }

void CEditableZoomView::SetDrawColor(SColorRGBA colour, bool force) {
  // A 1-bit image can show only its two colours, so the choice is made opaque and then sent
  // through a pixel value and back, which gives the colour that will really be drawn.
  if (image && image->GetDepth() == 1) {
    colour.alpha = 255;
    colour = image->PixelToColor(image->ColorToPixel(colour));
  }
  SColorRGBA& entry = SharedDrawColor(DepthClass(image));
  // Force is for a changed image: the stored colour may be the same, yet strip and tool still have
  // to hear of it.
  if (!force && entry == colour) return;
  entry = colour;
  if (colorStrip) colorStrip->SetColor(colour);
  if (currentTool) currentTool->OnDrawColorChanged();
}

void CEditableZoomView::StepBrushSize(int32_t n) {
  CDrawBrush& brush = CurrentBrush();
  // Changed before the listener is called, since the listener is given no value and has to read
  // the brush itself.
  brush.size = SteppedBrushSize(brush.size, n);
  if (gBrushListener) gBrushListener();
  if (IsWindow()) Invalidate();
}

// ---- transparency ----

const SColorRGBA* CEditableZoomView::GetTransparencyPattern() const {
  // Only 32-bit images use this view's own grid or colour. The others take the background from the
  // settings, or white without them.
  if (image && image->GetDepth() == 32) {
    if (transparencyAsGrid) return GetBackgroundPattern(1, static_cast<int16_t>(std::clamp(gridSize, 0, 2)), 0);
    return GetBackgroundPattern(0, 0, transparencyColor);
  }
  const SAppSettings* s = AppSettings();
  return GetBackgroundPattern(0, 0, s ? static_cast<ColorRef>(s->Transparency.Background) : ColorRef{0xFFFFFF});
}

int32_t CEditableZoomView::OnViewCommand(uint32_t id) {
  SAppSettings* s = AppSettings();
  switch (id) {
    case ID_TRANSPARENCY_SMALL_GRID:
    case ID_TRANSPARENCY_MEDIUM_GRID:
    case ID_TRANSPARENCY_LARGE_GRID:
      transparencyAsGrid = 1;
      // The three grid ids follow one another, so small, medium and large become 0, 1 and 2. The
      // settings get the choice too, and views made later start from it.
      gridSize = static_cast<int32_t>(id - ID_TRANSPARENCY_SMALL_GRID);
      if (s) {
        s->Transparency.Mode = 1;
        s->Transparency.Size = gridSize;
      }
      break;
    case ID_TRANSPARENCY_COLOR:
      transparencyAsGrid = 0;
      if (s) s->Transparency.Mode = 0;
      break;
    case ID_TRANSPARENCY_SELECT_COLOR: {
      const std::optional<ColorRef> chosen = Dialogs().ChooseColor(transparencyColor, this);
      // A cancelled dialog leaves the view and the settings as they were and skips the repaint.
      if (!chosen) return 1;
      transparencyColor = *chosen;
      transparencyAsGrid = 0;
      if (s) {
        s->Transparency.Background = static_cast<int32_t>(*chosen);
        s->Transparency.Mode = 0;
      }
      break;
    }
    case ID_TRANSPARENCY_AS_GRIDS:
      // Changes this view only; the settings keep their mode.
      transparencyAsGrid = 1;
      break;
    default:
      return 1;
  }
  if (IsWindow()) Invalidate();
  return 1;
}

void CEditableZoomView::UpdateViewCommand(uint32_t id, CmdUI* ui) {
  const bool deep = image && image->GetDepth() == 32;
  switch (id) {
    case ID_TRANSPARENCY_SMALL_GRID:
    case ID_TRANSPARENCY_MEDIUM_GRID:
    case ID_TRANSPARENCY_LARGE_GRID:
      ui->Enable(deep);
      ui->SetCheck(transparencyAsGrid == 1 && gridSize == static_cast<int32_t>(id - ID_TRANSPARENCY_SMALL_GRID) ? 1 : 0);
      break;
    case ID_TRANSPARENCY_COLOR:
      ui->Enable(image != nullptr);
      // Below 32 bits the plain colour is shown as checked whatever transparencyAsGrid says,
      // because GetTransparencyPattern then draws no grid.
      ui->SetCheck(transparencyAsGrid == 0 || !deep ? 1 : 0);
      break;
    case ID_TRANSPARENCY_SELECT_COLOR:
      ui->Enable(image != nullptr);
      break;
    default:
      break;
  }
}

void CEditableZoomView::LoadDisplaySettings() {
  // Read again when a scroller is attached, since another view may have changed the settings after
  // this one was constructed.
  if (const SAppSettings* s = AppSettings()) {
    showGrid = s->Editor.ShowGrid;
    transparencyAsGrid = s->Transparency.Mode;
    gridSize = s->Transparency.Size;
    transparencyColor = static_cast<ColorRef>(s->Transparency.Background);
  }
}

// ---- listener ----

void CEditableZoomView::ReceiveMessage(int32_t message, void* param) {
  const uint32_t id = static_cast<uint32_t>(message);
  // What the view does meanwhile is no news to it.
  StopListening();
  // The destructor starts listening again on every way out, even when a handler below throws.
  struct Resume {
    CEditableZoomView* v;
    ~Resume() { v->StartListening(); }
  } resume{this};
  if (message == kBroadcasterDyingMessage) {
    // The cast is needed: with several base classes, the LBroadcaster part of the strip may lie at
    // another address than the strip itself. Forgetting the pointer here keeps later calls off a
    // dead window.
    if (colorStrip && param == static_cast<LBroadcaster*>(colorStrip)) colorStrip = nullptr;
  } else if (id == ID_COLOR_PICKED) {
    // The message may bring a colour along; otherwise the strip is asked for the one it holds.
    if (param)
      SetDrawColor(*static_cast<const SColorRGBA*>(param), false);
    else if (colorStrip)
      SetDrawColor(colorStrip->GetColor(), false);
  } else if ((id >= ID_LAYER_GRID && id <= 32965) || (id >= ID_TRANSPARENCY_SMALL_GRID && id <= ID_TRANSPARENCY_SELECT_COLOR) ||
             id == ID_TRANSPARENCY_AS_GRIDS) {
    OnViewCommand(id);
  } else if (id >= ID_PALETTE_FIRST && id <= ID_PALETTE_LAST) {
    // Set first, because the strip's SetImage reads the shared index to choose its palette.
    PaletteIndexShared() = static_cast<int32_t>(id - ID_PALETTE_FIRST);
    if (colorStrip) colorStrip->SetImage(image);
  } else if (id == IDC_VIEW_KEYBOARD_LOCK) {
    keyboardLocked = keyboardLocked ? 0 : 1;
    KeyboardLockShared() = keyboardLocked;
    if (keyboardLockButton)
      keyboardLockButton->SetIcon(
          LoadResourcePicture(keyboardLocked ? IDB_KEYBOARD_LOCKED : IDB_KEYBOARD_UNLOCKED, ImageKind::icon));
    if (IsWindow()) SetFocus();
  }
}

// ---- images ----

void CEditableZoomView::NewImage(int32_t width, int32_t height, int32_t x, int32_t y, int32_t depth,
                                 const PaletteRef& palette, bool invalidate) {
  imageDepth = static_cast<int16_t>(depth);
  CZoomView::NewImage(width, height, x, y, depth, palette, invalidate);
  selection.Clear();
  undoList->Clear();
  OnImageReplaced();
  // A view without an image may have no tool yet, so the one last chosen is made now that there is
  // something to work on.
  if (!currentTool && CurrentToolId()) SwitchTool(CurrentToolId());
  // A 1-bit image goes back to index 1, for which the strip builds a black and white palette.
  if (depth == 1) PaletteIndexShared() = 1;
  if (colorStrip) colorStrip->SetImage(image);
  // Forced, because the new depth may select another shared colour, and strip and tool have to be
  // told even if its value is unchanged.
  SetDrawColor(GetDrawColor(), true);
}

void CEditableZoomView::SetImage(CPixMap* img, int32_t x, int32_t y, bool invalidate, bool owns) {
  if (img) imageDepth = static_cast<int16_t>(img->GetDepth());
  CZoomView::SetImage(img, x, y, invalidate, owns);
  selection.Clear();
  undoList->Clear();
  OnImageReplaced();
  if (!currentTool && CurrentToolId()) SwitchTool(CurrentToolId());
  if (colorStrip) colorStrip->SetImage(image);
  SetDrawColor(GetDrawColor(), true);
}

void CEditableZoomView::ReplaceImage(CPixMap* img) {
  // Unlike SetImage this leaves the selection and the undo list alone and marks the view as
  // modified.
  CZoomView::ReplaceImage(img);
  if (image) imageDepth = static_cast<int16_t>(image->GetDepth());
  SetModified(true);
  if (colorStrip) colorStrip->SetImage(image);
  SetDrawColor(GetDrawColor(), true);
}

bool CEditableZoomView::NormalizeImageOrigin(bool ownCorner) {
  const bool moved = CZoomView::NormalizeImageOrigin(ownCorner);
  if (moved) SetModified(true);
  return moved;
}

void CEditableZoomView::FreeImage() {
  // Both steps come before the base class frees the image: ResetEditing still needs it to announce
  // pending changes and drop the selection.
  if (image && colorStrip) colorStrip->SetImage(nullptr);
  if (image) ResetEditing();
  CZoomView::FreeImage();
}

// ---- streams ----

void CEditableZoomView::WriteState(LStream& stream) const {
  const bool sel = HasSelection();
  // The first byte tells which of two layouts follows: the base view's state, or the floating
  // pixels, an outline flag and perhaps the outline. ReadState has to read in just this order.
  stream.WriteInt8(sel ? 1 : 0);
  if (!sel) {
    CZoomView::WriteState(stream);
    return;
  }
  const_cast<CEditViewSelection&>(selection).WriteFloating(stream);
  stream.WriteInt8(outline.PointCount() > 0 ? 1 : 0);
  if (outline.PointCount() > 0) outline.Write(stream);
}

void CEditableZoomView::ReadState(LStream& stream) {
  uint8_t sel = 0;
  stream.ReadInt8(sel);
  // A state can be read only by a view that has a selection exactly when the writer had one;
  // otherwise the layouts would not match.
  if ((sel != 0) != HasSelection()) throw PixMapException(ErrCode::kInternalCheck, "state does not match the view");
  if (sel) {
    // The old area is marked for repainting before its pixels change. Lift then has to provide the
    // floating pixels that the stream is read into.
    selection.InvalidateArea(nullptr);
    selection.Lift();
    CPixMap* floating = selection.floating;
    if (!floating) throw PixMapException(ErrCode::kInternalCheck, "no floating pixels");
    CPixMap newMask;
    newMask.SetPixelFormat(1, nullptr);
    floating->ReadWithMask(stream, &newMask);
    selection.mask.Assign(newMask);
    selection.mask.directValues = 1;
    // The old frame belongs to the former mask, so it is cleared before Sync brings the selection
    // in line with the new one.
    selection.frame.Clear();
    selection.Sync();
    // Cleared whatever the flag says, so a state without an outline leaves none behind.
    outline.Clear();
    uint8_t has = 0;
    stream.ReadInt8(has);
    if (has) outline.Read(stream);
  } else {
    CZoomView::ReadState(stream);
  }
  NotifyChanged();
  if (IsWindow()) Invalidate();
}

// ---- the rest ----

void CEditableZoomView::AttachScroller() {
  CZoomView::AttachScroller();
  // The comparison keeps the view from attaching itself as a listener twice when the same strip is
  // met again.
  if (CColorWnd* strip = GetColorStrip(); strip && strip != colorStrip) {
    colorStrip = strip;
    colorStrip->AttachListener(this);
    colorStrip->SetImage(image);
  }
  LoadDisplaySettings();
  keyboardLockButton = GetKeyboardLockButton();
  if (keyboardLockButton)
    keyboardLockButton->SetIcon(
        LoadResourcePicture(keyboardLocked ? IDB_KEYBOARD_LOCKED : IDB_KEYBOARD_UNLOCKED, ImageKind::icon));
  SetDrawColor(GetDrawColor(), true);
}

void CEditableZoomView::StartIdleTimers() {
  CZoomView::StartIdleTimers();
  // The shared colour may have been changed through another view in the meantime, so strip and
  // tool are told again.
  SetDrawColor(GetDrawColor(), true);
  if (currentTool) currentTool->Activate(0);
}

void CEditableZoomView::StopIdleTimers() {
  CZoomView::StopIdleTimers();
  if (currentTool) currentTool->HideOptionsWindow();
}

void CEditableZoomView::DrawSelectionFrame(CDrawDC& dc, const Rect& client) {
  // The phase runs from 0 to 7 and round again, one step per drawing, which makes the frame appear
  // to move.
  antPhase = (antPhase + 1) % 8;
  selection.DrawFrame(dc, client, antPhase);
}

void CEditableZoomView::OnTimerId(uintptr_t id) {
  if (id == kTextTimer) {
    // Works as a one-shot timer. It is stopped and its flag cleared before RenderText runs, so it
    // can be started afresh.
    if (IsWindow()) KillTimer(kTextTimer);
    textTimerRunning = 0;
    RenderText();
    return;
  }
  CZoomView::OnTimerId(id);
}

int32_t CEditableZoomView::FillColorMeter(SColorMeterInfo& info) const {
  // With nothing to report, the drawing colour is still filled in for the panel.
  if (CZoomView::FillColorMeter(info) == 0) {
    info.color = GetDrawColor();
    return 0;
  }
  int32_t w = 0, h = 0;
  if (const CHotLine* line = hotLines.ActiveLine()) {
    if (int32_t at = 0; line->GetImagePosition(at)) {
      if (line->vertical) {
        info.imageX = at;
        info.shownX = DisplayX(at);
        // A vertical line has only an x, so bit 2 hides y; a horizontal one hides x with bit 1.
        // Bits 4 and 8 hide width and height, which a line does not have.
        info.hiddenMask |= 2;
      } else {
        info.imageY = at;
        info.shownY = DisplayY(at);
        info.hiddenMask |= 1;
      }
    }
    info.hiddenMask |= 4 | 8;
  } else if (currentTool && currentTool->IsDragging() && currentTool->GetBoxSize(w, h)) {
    info.width = w;
    info.height = h;
  } else if (HasSelection()) {
    info.width = selection.Bounds().Width();
    info.height = selection.Bounds().Height();
  } else {
    info.hiddenMask |= 4 | 8;
  }
  return 1;
}

void CEditableZoomView::OnUpdatePaneX(CmdUI* ui) {
  SColorMeterInfo info;
  if (FillColorMeter(info) == 0) {
    ui->Enable(false);
    return;
  }
  ui->Enable(true);
  ui->SetText("X: " + std::to_string(info.shownX));
}

void CEditableZoomView::OnUpdatePaneY(CmdUI* ui) {
  SColorMeterInfo info;
  if (FillColorMeter(info) == 0) {
    ui->Enable(false);
    return;
  }
  ui->Enable(true);
  ui->SetText("Y: " + std::to_string(info.shownY));
}

// ---- drag and drop between views ----

LRESULT CEditableZoomView::OnDragAcceptsMsg(WPARAM type, LPARAM) {
  return (type == 1007 || type == 1002) ? kDragAccepted : 0;
}

LRESULT CEditableZoomView::OnDragEnterMsg(WPARAM, LPARAM) {
  if (dragTypeWindow) dragTypeWindow->SendMessage(WM_DRAG_ENTER, static_cast<WPARAM>(-1), 0);
  return 0;
}

LRESULT CEditableZoomView::OnDragSourceMsg(WPARAM, LPARAM source) {
  // Arrives ahead of the drop and is held until OnDropMsg takes it out.
  dragSource = reinterpret_cast<Wnd*>(source);
  return 0;
}

LRESULT CEditableZoomView::OnDragData(WPARAM type, LPARAM) {
  // OnDropMsg of the receiving view asks for type 1011; without a selection the answer is 0 and
  // the drop ends there.
  if (type != 1011 || !HasSelection()) return 0;
  // A copy of the selection and its mask, freed by the window that asked.
  auto* bytes = new std::vector<uint8_t>(CopyData());
  return reinterpret_cast<LRESULT>(bytes);
}

LRESULT CEditableZoomView::OnDropMsg(WPARAM type, LPARAM) {
  // The source names the window of this one drop only: it may be gone by the next.
  Wnd* source = std::exchange(dragSource, nullptr);
  if (type != 1007 || !source) return 0;
  auto* bytes = reinterpret_cast<std::vector<uint8_t>*>(source->SendMessage(WM_DRAG_DATA, 1011, reinterpret_cast<LPARAM>(this)));
  if (!bytes) return 0;
  // Owned from here on, so the bytes are freed even if pasting throws.
  const std::unique_ptr<std::vector<uint8_t>> owned(bytes);
  // The drop point goes from screen to client to image coordinates and is then clamped, so a drop
  // beside the image still pastes at its edge.
  Point p = GetCursorPos();
  ScreenToClient(p);
  ClientToImage(p);
  p = ClampToImage(p);
  PastePixMapData(*owned, p);
  SetFocus();
  return 0;
}
