/*
 * Implements the view that cuts an image into numbered cells and imports them into a font, and the
 * document window built on it. Commands and tools arrive through the message maps; a cell edit
 * usually records undo first, changes the cell list, then calls MarkCellsChanged to redraw and
 * flag the document and RefreshScaleTool to bring the ruler in line. Edit commands other than
 * Paste go to the cells while a cell tool is active and to the base view's pixel selection
 * otherwise. Cells lie in image coordinates, so actions that change the image's geometry drop
 * them.
 */
#include "editor/views/import_view.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "editor/tools/cell_tools.h"
#include "editor/views/cell_undo.h"
#include "editor/editor_res.h"
#include "editor/actions/color_mode.h"
#include "editor/actions/place_into_font.h"
#include "editor/actions/separate_shapes.h"
#include "editor/actions/size_actions.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/picture_import.h"
#include "editor/views/targets.h"
#include "editor/views/zoom_scroller.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "imagedoc/document/document_storage.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/core/string_table.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/app.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/frame.h"
#include "ui/draw_dc.h"

using namespace plat;

namespace {

constexpr uint32_t kProgramTitle = 51566;
constexpr const char* kNoCellsFound =
    "Separate Shapes found no cells. Try another threshold or separation algorithm, or keep small spots.";
constexpr uint32_t kCannotReadFile = 51542;
constexpr uint32_t kFrameKindMessage = 2063;
// Serves both as the drag kind GetDragKind reports and as the type in the three drag messages,
// which is how the handlers tell cells from the base view's drags.
constexpr int32_t kCellDragState = 1006;

// Saving leaves the position at the end, so the stream is rewound before it is read. An empty
// stream gives an empty vector without a read.
std::vector<uint8_t> StreamBytes(LHandleStream& s) {
  std::vector<uint8_t> bytes(static_cast<size_t>(s.GetLength()));
  s.SetPosition(0, kStreamFromStart);
  if (!bytes.empty()) s.ReadRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// Replaces the first match only and returns the text unchanged when there is none, so a message
// text without the placeholder still works.
std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// The clipboard is closed again on the failing path too, since other programs cannot open it while
// it is held.
bool PutCellsOnClipboard(const std::vector<uint8_t>& bytes) {
  if (!OpenClipboard()) return false;
  if (!EmptyClipboard()) {
    CloseClipboard();
    return false;
  }
  SetClipboardData(CellsClipboardFormat(), bytes);
  CloseClipboard();
  return true;
}

}  // namespace

// Copy, Cut, Paste and the paste button all ask here, so they agree on one format. Changing the
// name cuts the exchange with running programs that still register the old one.
uint32_t CellsClipboardFormat() { return RegisterClipboardFormat("Pixwright Separated Cells"); }

CImgImportView::CImgImportView() { LoadLayerSettings(); }

CImgImportView::~CImgImportView() {
  // The image and its editing state go before the cells they belong with.
  CleanUpEditing();
}

// Entries here are tied to this class's handlers, and the link to CEditableZoomView's map brings
// in the base view's own. Most commands have an update entry beside them for the state of their
// menu item, so a new command normally needs both. The alignment commands are mapped as one range,
// and OnAlign relies on their ids being consecutive.
const MessageMap* CImgImportView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CImgImportView::OnCellDragAccepts>(WM_DRAG_ACCEPTS),
      MapMessage<&CImgImportView::OnCellDragData>(WM_DRAG_DATA),
      MapMessage<&CImgImportView::OnCellDrop>(WM_DRAG_DROP),
      MapCommand<&CImgImportView::OnCellTool>(ID_TOOL_SCALE),
      MapUpdate<&CImgImportView::OnUpdateCellTool>(ID_TOOL_SCALE),
      MapCommand<&CImgImportView::OnCellTool>(ID_TOOL_CELL_SELECT),
      MapUpdate<&CImgImportView::OnUpdateCellTool>(ID_TOOL_CELL_SELECT),
      MapCommand<&CImgImportView::OnCellTool>(ID_TOOL_CELL_KNIFE),
      MapUpdate<&CImgImportView::OnUpdateCellTool>(ID_TOOL_CELL_KNIFE),
      MapCommand<&CImgImportView::OnToggleLayer>(ID_LAYER_GRID),
      MapCommand<&CImgImportView::OnToggleLayer>(ID_LAYER_OUTLINE),
      MapCommand<&CImgImportView::OnToggleLayer>(ID_LAYER_BASELINE),
      MapCommand<&CImgImportView::OnToggleLayer>(ID_LAYER_CELLS),
      MapCommand<&CImgImportView::OnToggleLayer>(ID_LAYER_MASKS),
      MapUpdate<&CImgImportView::OnUpdateLayer>(ID_LAYER_GRID),
      MapUpdate<&CImgImportView::OnUpdateLayer>(ID_LAYER_OUTLINE),
      MapUpdate<&CImgImportView::OnUpdateLayer>(ID_LAYER_BASELINE),
      MapUpdate<&CImgImportView::OnUpdateLayer>(ID_LAYER_CELLS),
      MapUpdate<&CImgImportView::OnUpdateLayer>(ID_LAYER_MASKS),
      MapCommand<&CImgImportView::OnSeparateShapes>(ID_IMAGE_SEPARATE_SHAPES),
      MapUpdate<&CImgImportView::OnUpdateAlways>(ID_IMAGE_SEPARATE_SHAPES),
      MapCommand<&CImgImportView::OnPlaceIntoFont>(ID_IMAGE_PLACE_INTO_FONT),
      MapUpdate<&CImgImportView::OnUpdateAlways>(ID_IMAGE_PLACE_INTO_FONT),
      MapCommand<&CImgImportView::OnMergeCells>(ID_IMAGE_MERGE_CELLS),
      MapUpdate<&CImgImportView::OnUpdateSomeCellSelected>(ID_IMAGE_MERGE_CELLS),
      MapCommand<&CImgImportView::OnMakeCellFromSelection>(ID_IMAGE_CELL_FROM_SELECTION),
      MapUpdate<&CImgImportView::OnUpdatePixelSelection>(ID_IMAGE_CELL_FROM_SELECTION),
      MapCommand<&CImgImportView::OnMakeSelectionFromCell>(ID_IMAGE_SELECTION_FROM_CELL),
      MapUpdate<&CImgImportView::OnUpdateSomeCellSelected>(ID_IMAGE_SELECTION_FROM_CELL),
      MapCommand<&CImgImportView::OnSaveSeparationInfo>(ID_IMAGE_SAVE_SEPARATION),
      MapUpdate<&CImgImportView::OnUpdateHasCells>(ID_IMAGE_SAVE_SEPARATION),
      MapCommand<&CImgImportView::OnLoadSeparationInfo>(ID_IMAGE_LOAD_SEPARATION),
      MapUpdate<&CImgImportView::OnUpdateAlways>(ID_IMAGE_LOAD_SEPARATION),
      MapCommand<&CImgImportView::OnDetectBoxes>(ID_IMAGE_DETECT_BOXES),
      MapUpdate<&CImgImportView::OnUpdateHasCells>(ID_IMAGE_DETECT_BOXES),
      MapCommand<&CImgImportView::OnSearchBaselines>(ID_IMAGE_BASELINE_SEARCH),
      MapUpdate<&CImgImportView::OnUpdateHasCells>(ID_IMAGE_BASELINE_SEARCH),
      MapCommand<&CImgImportView::OnBaselinesToBottoms>(ID_IMAGE_BASELINE_TO_BOTTOM),
      MapUpdate<&CImgImportView::OnUpdateHasCells>(ID_IMAGE_BASELINE_TO_BOTTOM),
      MapCommandRange<&CImgImportView::OnAlign>(ID_IMAGE_ALIGN_TOP, ID_IMAGE_ALIGN_AUTO),
      MapUpdateRange<&CImgImportView::OnUpdateSomeCellSelected>(ID_IMAGE_ALIGN_TOP, ID_IMAGE_ALIGN_AUTO),
      MapCommand<&CImgImportView::OnMaskFromSelection>(ID_IMAGE_MASK_FROM_SELECTION),
      MapUpdate<&CImgImportView::OnUpdateMaskFromSelection>(ID_IMAGE_MASK_FROM_SELECTION),
      MapCommand<&CImgImportView::OnRemoveMasks>(ID_IMAGE_MASK_REMOVE),
      MapUpdate<&CImgImportView::OnUpdateHasCells>(ID_IMAGE_MASK_REMOVE),
      MapCommand<&CImgImportView::OnCropBySelection>(ID_IMAGE_CROP),
      MapCommand<&CImgImportView::OnImageSize>(ID_IMAGE_SIZE),
      MapUpdate<&CImgImportView::OnUpdateHasImage>(ID_IMAGE_SIZE),
      MapCommand<&CImgImportView::OnCanvasSize>(ID_IMAGE_CANVAS_SIZE),
      MapUpdate<&CImgImportView::OnUpdateHasImage>(ID_IMAGE_CANVAS_SIZE),
      MapCommand<&CImgImportView::OnColorMode>(ID_IMAGE_COLOR_MODE),
      MapUpdate<&CImgImportView::OnUpdateHasImage>(ID_IMAGE_COLOR_MODE),
      MapUpdate<&CImgImportView::OnUpdateCrop>(ID_IMAGE_CROP),
      MapCommand<&CImgImportView::OnAutoScale>(ID_CELLS_AUTO_SCALE),
      MapUpdate<&CImgImportView::OnUpdateHasCells>(ID_CELLS_AUTO_SCALE),
      MapCommand<&CImgImportView::OnApplyScale>(ID_CELLS_SCALE_FIELD),
      MapUpdate<&CImgImportView::OnUpdateAlways>(ID_CELLS_SCALE_FIELD),
  };
  static constexpr MessageMap map{&CEditableZoomView::ThisMap, entries};
  return &map;
}

// ---- settings and layers ----

void CImgImportView::LoadLayerSettings() {
  // Without settings the members keep the values they already have.
  if (const SAppSettings* s = AppSettings()) {
    showGrid = s->Editor.ShowGrid;
    showOutline = s->Editor.ShowOutline;
    showBaselines = s->Editor.GlyphBaseline;
    showCells = s->ImageImport.ShowCells;
    showMasks = s->ImageImport.ShowMask;
    tracerOptions = s->Tracer;
  }
}

void CImgImportView::OnToggleLayer(uint32_t id) {
  SAppSettings* s = AppSettings();
  // The setting receives the view's new flag instead of being flipped itself, so the two agree
  // afterwards even if they differed before. Without settings only this view changes.
  auto flip = [](int32_t& flag, int32_t* setting) {
    flag = flag ? 0 : 1;
    if (setting) *setting = flag;
  };
  switch (id) {
    case ID_LAYER_GRID: flip(showGrid, s ? &s->Editor.ShowGrid : nullptr); break;
    case ID_LAYER_OUTLINE: flip(showOutline, s ? &s->Editor.ShowOutline : nullptr); break;
    case ID_LAYER_BASELINE: flip(showBaselines, s ? &s->Editor.GlyphBaseline : nullptr); break;
    case ID_LAYER_CELLS: flip(showCells, s ? &s->ImageImport.ShowCells : nullptr); break;
    case ID_LAYER_MASKS: flip(showMasks, s ? &s->ImageImport.ShowMask : nullptr); break;
    default: return;
  }
  if (IsWindow()) Invalidate();
}

void CImgImportView::OnUpdateLayer(CmdUI* ui) {
  int32_t flag = 0;
  switch (ui->Id()) {
    case ID_LAYER_GRID: flag = showGrid; break;
    case ID_LAYER_OUTLINE: flag = showOutline; break;
    case ID_LAYER_BASELINE: flag = showBaselines; break;
    case ID_LAYER_CELLS: flag = showCells; break;
    case ID_LAYER_MASKS: flag = showMasks; break;
    default: break;
  }
  // The outline layer can be switched only when there is an outline; the other layers are enabled
  // even when they have nothing to draw.
  ui->Enable(ui->Id() != ID_LAYER_OUTLINE || HasOutline());
  ui->SetCheck(flag ? 1 : 0);
}

// Returns 1 for a layer id it has handled itself; other ids get the base view's answer. The list
// of ids must match the one in UpdateViewCommand, or an item would work without showing its state.
int32_t CImgImportView::OnViewCommand(uint32_t id) {
  // The layers the image window's bars and menu send to the view's listener.
  if (id == ID_LAYER_GRID || id == ID_LAYER_OUTLINE || id == ID_LAYER_BASELINE || id == ID_LAYER_CELLS ||
      id == ID_LAYER_MASKS) {
    OnToggleLayer(id);
    return 1;
  }
  return CEditableZoomView::OnViewCommand(id);
}

void CImgImportView::UpdateViewCommand(uint32_t id, CmdUI* ui) {
  if (id == ID_LAYER_GRID || id == ID_LAYER_OUTLINE || id == ID_LAYER_BASELINE || id == ID_LAYER_CELLS ||
      id == ID_LAYER_MASKS) {
    OnUpdateLayer(ui);
    return;
  }
  CEditableZoomView::UpdateViewCommand(id, ui);
}

// ---- notifications ----

void CImgImportView::NotifyChanged() {
  // Marks the document, if there is one. CImageDocView's destructor clears the pointer before it
  // tears the document down, and from then on this does nothing.
  if (document) document->SetModified(true);
}

void CImgImportView::MarkCellsChanged() {
  if (IsWindow()) Invalidate();
  NotifyChanged();
}

// Cell bounds are image coordinates and lose their meaning when the geometry changes, so the user
// is asked before such an action. Other actions go ahead without a question.
bool CImgImportView::CanBeginAction(bool geometry) { return !geometry || ConfirmDropSeparation(true); }

void CImgImportView::OnGeometryChanged() {
  // The user agreed to lose the separation; the image's undo record keeps it.
  cells.DeleteAllCells();
  if (scroller) scroller->InvalidateAll();
  MarkCellsChanged();
}

bool CImgImportView::ConfirmDropSeparation(bool ask) {
  // With no cells there is nothing to lose and the answer is true without a dialog.
  if (!ask || cells.GetCount() == 0) return true;
  return ShowMessageDlgById(0, IDS_SEPARATION_LOST, kProgramTitle, MB_YESNO | MB_ICONEXCLAMATION) == IDOK;
}

// ---- tools ----

std::unique_ptr<CStEditTool> CImgImportView::CreateViewTool(uint32_t id) {
  // The three ids must match those in MakesTool and IsCellToolActive: the first enables the tools'
  // menu items, the second sends the Edit commands to the cells. Null means that the id is not one
  // of this view's own tools.
  switch (id) {
    case ID_TOOL_CELL_SELECT: return std::make_unique<CCellSelectTool>(this, id);
    case ID_TOOL_CELL_KNIFE:
      // The knife works on every cell it crosses.
      if (cells.DeselectAll() && IsWindow()) Invalidate();
      return std::make_unique<CCellKnifeTool>(this, id);
    case ID_TOOL_SCALE: return std::make_unique<CScaleTool>(this, id);
    default: return nullptr;
  }
}

bool CImgImportView::MakesTool(uint32_t id) const {
  return id == ID_TOOL_CELL_SELECT || id == ID_TOOL_CELL_KNIFE || id == ID_TOOL_SCALE || CEditableZoomView::MakesTool(id);
}

int32_t CImgImportView::GetDragKind(int32_t x, int32_t y) {
  return cellDragOut ? kCellDragState : CEditableZoomView::GetDragKind(x, y);
}

LPARAM CImgImportView::GetDragData() {
  if (dragKind != kCellDragState) return CEditableZoomView::GetDragData();
  // Cell numbers start at 1. The first selected cell goes into the low 32 bits and the last
  // number, counted on from it, into the high ones: cells 3, 4 and 5 selected give 3 low and 5
  // high. Without a selection the result is 0.
  int32_t first = 1;
  while (first <= cells.GetCount() && !cells.IsSelected(first)) ++first;
  if (first > cells.GetCount()) return 0;
  const auto last = static_cast<uint32_t>(first + cells.CountSelected() - 1);
  return static_cast<LPARAM>((static_cast<uint64_t>(last) << 32) | static_cast<uint32_t>(first));
}

void CImgImportView::StartCellDragOut() {
  // The flag is up only while BeginDrag runs, so that GetDragKind reports a cell drag for this
  // call and leaves later drags to the base view.
  cellDragOut = 1;
  BeginDrag(lastMouseX, lastMouseY);
  cellDragOut = 0;
}

// Only cell drags are judged here; other types go on to the base view. Accepting also needs an
// image, because the cells are placed on it.
LRESULT CImgImportView::OnCellDragAccepts(WPARAM type, LPARAM source) {
  if (type != static_cast<WPARAM>(kCellDragState)) return OnDragAcceptsMsg(type, source);
  // Cells dropped back on their own view are a move, which the tool carries on.
  const bool fromElsewhere = reinterpret_cast<Wnd*>(source) != static_cast<Wnd*>(this);
  return fromElsewhere && image ? kDragAccepted : 0;
}

LRESULT CImgImportView::OnCellDragData(WPARAM type, LPARAM source) {
  if (type != static_cast<WPARAM>(kCellDragState)) return OnDragData(type, source);
  if (!cells.HasSelection()) return 0;
  // Freed by the window that asked.
  return reinterpret_cast<LRESULT>(new std::vector<uint8_t>(CopyCellsData()));
}

LRESULT CImgImportView::OnCellDrop(WPARAM type, LPARAM data) {
  if (type != static_cast<WPARAM>(kCellDragState)) return OnDropMsg(type, data);
  // The source is cleared before the checks, so a drop that is refused does not leave an old
  // window behind for the next one.
  Wnd* source = std::exchange(dragSource, nullptr);
  if (!source || source == static_cast<Wnd*>(this) || !image) return 0;
  // Asks the source window for the cells; its OnCellDragData answers with a vector made by new.
  auto* bytes = reinterpret_cast<std::vector<uint8_t>*>(
      source->SendMessage(WM_DRAG_DATA, static_cast<WPARAM>(kCellDragState), reinterpret_cast<LPARAM>(static_cast<Wnd*>(this))));
  if (!bytes) return 0;
  // This side now owns the vector, and it is freed also when the paste fails.
  const std::unique_ptr<std::vector<uint8_t>> owned(bytes);
  if (!PasteCellsData(*owned)) return 0;
  SetFocus();
  return 1;
}

void CImgImportView::OnUpdateCellTool(CmdUI* ui) {
  ui->Enable(MakesTool(ui->Id()));
  ui->SetCheck(GetCurrentToolId() == ui->Id() ? 1 : 0);
}

bool CImgImportView::IsCellToolActive() const {
  const uint32_t id = GetCurrentToolId();
  return id == ID_TOOL_CELL_SELECT || id == ID_TOOL_CELL_KNIFE || id == ID_TOOL_SCALE;
}

// Called after changes to the cells or their selection, so the ruler does not go on showing an old
// state. With another tool, or none, the cast gives null and nothing happens.
void CImgImportView::RefreshScaleTool() {
  if (auto* scale = dynamic_cast<CScaleTool*>(currentTool.get())) {
    scale->RefreshRuler();
    scale->FitRulerToSelection();
  }
}

// ---- drawing ----

void CImgImportView::DrawAfterBlit(CDrawDC& dc) {
  // Drawn after the image has been blitted, so the cells lie on top of it. The clip box limits the
  // work to the part being repainted.
  if (!image || !dc.drawDC) return;
  const Rect clip = dc.drawDC->GetClipBox();
  const bool green = dragType == kCellDragState && GetFocus() == this;
  cells.DrawCells(dc, *this, clip, showCells != 0, showBaselines != 0, showMasks != 0, green);
}

void CImgImportView::ShowContextMenu(int32_t x, int32_t y) {
  if (!IsWindow()) return;
  auto menu = Menu::Load(HasSelection() ? IDR_IMAGE_SELECTION_MENU : IDR_IMAGE_CONTEXT_MENU);
  if (!menu) return;
  // A menu resource may hold its items inside a single submenu; that submenu is then the popup. It
  // belongs to the loaded menu, which therefore has to live until TrackPopupMenu returns.
  Menu* popup = menu->GetMenuItemCount() == 1 && menu->GetSubMenu(0) ? menu->GetSubMenu(0) : menu.get();
  Point screen{x, y};
  ClientToScreen(screen);
  TrackPopupMenu(*popup, TPM_RIGHTBUTTON, screen, this);
}

// ---- cell operations ----

void CImgImportView::PushCellUndo(int32_t i) { AddOperation(new CShapeOperation(this, i)); }
void CImgImportView::OnSeparateShapes() {
  CEZVBaseTarget target(this, false);
  CSeparateShapesImageAction action(this, &target, &cells);
  // Kept because a finished run may mark the view as modified. When no cells were found the old
  // flag is put back, since the search alone is no change to save.
  const int32_t wasModified = modified;
  if (!action.Run()) return;
  if (action.foundCells == 0) {
    SetModified(wasModified != 0);
    ShowMessageDlg(0, kNoCellsFound, kProgramTitle, MB_ICONINFORMATION);
    return;
  }
  MarkCellsChanged();
  RefreshScaleTool();
  SwitchTool(ID_TOOL_CELL_SELECT);
}

void CImgImportView::OnPlaceIntoFont() {
  if (!image) return;
  // Holding Ctrl clears the remembered answer, which the exporter later receives by address
  // together with the tracer options.
  if (IsControlKeyDown()) exportAsked = 0;
  const bool selected = cells.HasSelection();
  CGlyphImportDialog dlg(!selected, selected);
  // A view titled like "0u4E00" starts the Unicode values there.
  const std::string title = GetWindowText();
  if (title.size() >= 2 && (title[1] == 'U' || title[1] == 'u')) {
    std::string digits = title;
    // For "0u4E00" the letter at index 1 goes, leaving "04E00", which reads as hexadecimal 4E00,
    // or 19968. The %c catches leftovers: with "0u4E00 b" sscanf converts two items instead of
    // one, and the dialog keeps its own start value.
    digits.erase(1, 1);
    unsigned value = 0;
    char rest = 0;
    if (std::sscanf(digits.c_str(), "%x%c", &value, &rest) == 1) dlg.unicodeStart = static_cast<int32_t>(value);
  }
  if (dlg.DoModal() != IDOK) return;
  const SAppSettings* s = AppSettings();
  const bool byRows = !s || s->ImageImport.AutoAssign != 0;
  CShapesList whole;
  const CShapesList* source = &cells;
  bool placeAll = dlg.placeAll != 0;
  // Without cells the whole image is placed as one cell. It lives in a local list, so the view's
  // own cells stay empty, and placeAll is forced so that its selection state does not matter.
  if (cells.GetCount() == 0) {
    whole.AddCell(std::make_unique<CShapesInfo>(image->GetBounds(), 0.0, 0.0, 0.0));
    whole.AlignBaselines(3, image, nullptr);
    source = &whole;
    placeAll = true;
  }
  double meanScale = 0;
  const std::vector<SCellRecord> records = source->BuildImportRecords(image, placeAll, -1, byRows, &meanScale);
  if (records.empty()) return;
  auto font = std::make_unique<CBmpFont>(image);
  // The estimate is cut to a whole number, and the second argument is ten times the first: 24.7
  // gives 24 and 240.
  const auto points = static_cast<int32_t>(source->EstimateEmSize(false));
  font->dimensions.SetPointSize(points, points * 10);
  {
    // The import works on the font through a plain pointer and is destroyed at the end of this
    // block, before the font goes to the exporter.
    const int32_t placing[3] = {0, 0, 0};
    CPictureImport import(1, font.get(), records.data(), static_cast<int32_t>(records.size()), placing, 0, image,
                          HasOutline() ? &outline : nullptr, GetPixelsPerEm());
    import.Run();
  }
  if (PlaceIntoFontExport exportFont = PlaceIntoFontExporter()) {
    SAppSettings* w = AppSettings();
    // Gives the exporter a valid address when there are no settings; what it writes there is
    // dropped. The font stays owned by this function and is freed on return, so the exporter gets
    // it only for the call.
    int32_t noMode = 0;
    exportFont(font.get(), &tracerOptions, &exportAsked, w ? &w->ImageImport.OutlineMode : &noMode,
               document ? document->GetTitle() : std::string());
  }
}

// The record of the whole list, needed when cells are added, removed or may change their order.
void CImgImportView::PushCellsUndo() { AddOperation(new CShapesOperation(this)); }
// The lighter record of the cells' values. It fits only changes that leave the cells' number and
// order alone, because the values go back by position.
void CImgImportView::PushCellValuesUndo() { AddOperation(new CShapesInfoOperation(this)); }

// The caller takes over the raw pointer, normally by handing it to the undo list or to a compound
// record.
CViewOperation* CImgImportView::MakeFullImageOperation(bool withCells) {
  if (withCells) return new CImgImportFullImageOperation(this);
  return new CFullImageOperation(this);
}

// A geometry change also deletes the cells, so the image's record is put inside one that brings
// them back in the same step. Otherwise it is handed on unchanged. Ownership passes to the caller
// either way.
TOperation<CEditableZoomView>* CImgImportView::WrapImageUndo(bool geometry, std::unique_ptr<CViewOperation> image) {
  if (!geometry) return image.release();
  return new CImgImportFullImageOperation(this, std::move(image));
}

void CImgImportView::SetCellBounds(int32_t i, uint32_t flags, const Rect& rect, bool dropImage, bool undo) {
  CShapesInfo* cell = cells.GetCell(i);
  if (!cell) return;
  // Both flag bits have to be set for a copy. The copy keeps the old bounds while cell i gets the
  // new ones, and since the list grows, the whole list is recorded. A plain change records just
  // the one cell, and without undo no copy is made.
  const bool copy = (flags & 0x100) && (flags & 0x800);
  if (undo) {
    if (copy) {
      PushCellsUndo();
      cells.AddCell(std::make_unique<CShapesInfo>(*cell));
      cell = cells.GetCell(i);
    } else {
      PushCellUndo(i);
    }
  }
  // A rectangle dragged backwards is put in order first: left 50 and right 20 become 20 and 50.
  const Rect r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
               std::max(rect.top, rect.bottom)};
  // ModifyCell counts from 0 while GetCell and the cell numbers count from 1, hence the minus one
  // here and in the other edits.
  CShapesInfo* target = cells.ModifyCell(i - 1);
  if (dropImage) target->ReleaseImages();
  target->SetBounds(r);
  MarkCellsChanged();
  RefreshScaleTool();
}

void CImgImportView::MoveSelectedCells(uint32_t flags, int32_t dx, int32_t dy, bool dropImages, bool undo) {
  // Copies are made only together with a record, so repeated moves without undo shift the same
  // cells instead of leaving a trail of copies.
  const bool copy = undo && (flags & 0x100) && (flags & 0x800);
  if (undo) PushCellsUndo();
  // The count is taken before the loop, so copies appended at the end are not visited and moved as
  // well.
  const int32_t n = cells.GetCount();
  for (int32_t i = 1; i <= n; ++i) {
    if (!cells.IsSelected(i)) continue;
    if (copy) cells.AppendCellCopy(i, cells);
    CShapesInfo* cell = cells.ModifyCell(i - 1);
    if (dropImages) cell->ReleaseImages();
    Rect b = cell->bounds;
    b.Offset(dx, dy);
    cell->SetBounds(b);
  }
  MarkCellsChanged();
  RefreshScaleTool();
}

void CImgImportView::SetCellBaseline(int32_t i, double y, bool undo) {
  // An unknown number is turned away before anything is recorded, so no empty undo step is left.
  if (!cells.GetCell(i)) return;
  if (undo) PushCellUndo(i);
  cells.ModifyCell(i - 1)->baseline = y;
  MarkCellsChanged();
}

void CImgImportView::AddCellFromRect(const Rect& rect, bool undo, bool select) {
  if (undo) PushCellsUndo();
  // A null mask makes a cell of the plain rectangle; OnMakeCellFromSelection passes a real one for
  // a cell of any shape.
  std::unique_ptr<CPixMap> none;
  const int32_t count = cells.AddCellFromRect(rect, image, none);
  if (count > 0) {
    cells.AssignCellsToRows(true);
    if (select) {
      if (HasSelection()) selection.Drop();
      cells.DeselectAll();
      cells.SetCellSelected(count, true, this);
    }
  }
  MarkCellsChanged();
  RefreshScaleTool();
}

void CImgImportView::KnifeSplit(const std::vector<Point>& polyline, bool undo) {
  // Splitting adds cells, so the whole list is recorded. The rows are assigned again afterwards
  // because the pieces need a place in the reading order.
  if (undo) PushCellsUndo();
  cells.KnifeSplit(polyline, image);
  cells.AssignCellsToRows(true);
  MarkCellsChanged();
  RefreshScaleTool();
}

void CImgImportView::DetachSelectedCells(CShapesList& other) {
  // MoveCellTo takes the cell out of the list and the later ones move up, so going from the last
  // to the first keeps the numbers still to be visited valid. No undo is recorded here; a caller
  // that wants it has to do so first.
  for (int32_t i = cells.GetCount(); i >= 1; --i)
    if (cells.IsSelected(i)) cells.MoveCellTo(i, other);
  cells.DeselectAll();
  RefreshScaleTool();
  MarkCellsChanged();
}

bool CImgImportView::GetVisibleSelectionBounds(Rect& rect, double& baseline) const {
  // The page is narrowed by 10 on each side before it is turned into image coordinates, so a width
  // of 400 leaves 10 to 390. Cells outside this area count neither for the box nor for the
  // baseline.
  Rect client{10, 10, pageWidth - 10, pageHeight - 10};
  const Rect visibleImage = ClientRectToImage(client);
  Rect box;
  bool any = false;
  double largest = 0;
  for (int32_t i = 1; i <= cells.GetCount(); ++i) {
    if (!cells.IsSelected(i)) continue;
    const CShapesInfo* cell = cells.GetCell(i);
    const Rect part = Intersect(cell->bounds, visibleImage);
    if (part.IsEmpty()) continue;
    box = any ? Union(box, part) : part;
    // The largest baseline of the cells in sight wins, for example 55 out of 40 and 55. The first
    // cell sets the start value, so negative baselines work too.
    largest = any ? std::max(largest, cell->baseline) : cell->baseline;
    any = true;
  }
  rect = any ? box : Rect{};
  // With nothing in sight the rectangle is empty, the baseline is its bottom, and the result is
  // false.
  baseline = any ? largest : rect.bottom;
  return any;
}

void CImgImportView::MergeSelectedCells(bool undo) {
  if (!cells.HasSelection()) return;
  if (undo) PushCellsUndo();
  // The selected cells leave the view's list before they are united, so the merged cell replaces
  // them. If UniteCells gives null, nothing is added.
  CShapesList taken;
  for (int32_t i = cells.GetCount(); i >= 1; --i)
    if (cells.IsSelected(i)) cells.MoveCellTo(i, taken);
  cells.DeselectAll();
  std::unique_ptr<CShapesInfo> united = taken.UniteCells();
  if (united) {
    const int32_t n = cells.AddCell(std::move(united));
    cells.SetCellSelected(n, true, this);
  }
  cells.AssignCellsToRows(true);
  MarkCellsChanged();
  RefreshScaleTool();
}

void CImgImportView::DeleteSelectedCells(bool undo) {
  if (!cells.HasSelection()) return;
  if (undo) PushCellsUndo();
  // The local list owns the removed cells and frees them on return; undo brings them back from the
  // record taken above.
  CShapesList removed;
  for (int32_t i = cells.GetCount(); i >= 1; --i)
    if (cells.IsSelected(i)) cells.MoveCellTo(i, removed);
  cells.DeselectAll();
  MarkCellsChanged();
  RefreshScaleTool();
}

void CImgImportView::SetCellsScale(double value, bool undo) {
  if (undo) PushCellValuesUndo();
  cells.SetCellsScale(value);
  MarkCellsChanged();
}

void CImgImportView::SetCellSelected(int32_t i, bool on) {
  cells.SetCellSelected(i, on, this);
  RefreshScaleTool();
}

void CImgImportView::SelectAt(Point point, int32_t mode) {
  cells.SelectAt(point, mode, this);
  RefreshScaleTool();
}

// Taken when a region selection starts. SelectByRegion combines each new region with this saved
// state and not with the present one, so cells that the region leaves again get their earlier
// state back.
void CImgImportView::SaveSelection() { savedSelection = cells.GetSelection(); }

void CImgImportView::SelectByRegion(const Rect& region, int32_t mode) {
  cells.SelectByRegion(region, savedSelection, mode, this);
  RefreshScaleTool();
}

void CImgImportView::InvalidateCell(int32_t i) { cells.InvalidateCell(i, this, false); }

void CImgImportView::InvalidateSelectedCells() {
  for (int32_t i = 1; i <= cells.GetCount(); ++i)
    if (cells.IsSelected(i)) cells.InvalidateCell(i, this, false);
}

void CImgImportView::SetActiveCell(int32_t i) {
  // 0 stands for no active cell. Both the old and the new one are invalidated, because each may
  // look different when active; an unchanged number costs no redraw.
  if (cells.activeCell == i) return;
  if (cells.activeCell) InvalidateCell(cells.activeCell);
  cells.activeCell = i;
  if (i) InvalidateCell(i);
  RefreshScaleTool();
}

void CImgImportView::UpdateActiveCell() {
  // Only a selection of exactly one cell makes it active; with none or several the result is 0,
  // which clears the active cell.
  int32_t only = 0;
  if (cells.CountSelected() == 1)
    for (int32_t i = 1; i <= cells.GetCount(); ++i)
      if (cells.IsSelected(i)) only = i;
  SetActiveCell(only);
}

// ---- Image menu ----

CViewOperation* CImgImportView::ClearPixelSelection() {
  if (!HasSelection()) return nullptr;
  // The record has to be made before Drop, while the selection is still there to be written. The
  // caller owns it; null means there was no selection, which CCompoundOperation::Append accepts.
  auto* record = new CSelectionOperation(this, false);
  selection.Drop();
  return record;
}

void CImgImportView::OnMakeCellFromSelection() {
  if (!HasSelection()) return;
  // Mask and bounds are copied first, because ClearPixelSelection drops the selection they come
  // from.
  auto mask = std::make_unique<CPixMap>(selection.mask, true);
  const Rect bounds = selection.Bounds();
  auto* step = new CCompoundOperation(this);
  // Cells and selection are recorded as one step before the list changes. Undo runs the parts
  // backwards: the selection comes back first, then the cells.
  step->Append(new CShapesOperation(this));
  step->Append(ClearPixelSelection());
  AddOperation(step);
  if (cells.AddCellFromRect(bounds, image, mask) > 0) cells.AssignCellsToRows(true);
  MarkCellsChanged();
  RefreshScaleTool();
}

void CImgImportView::OnMakeSelectionFromCell() {
  CPixMap m;
  m.SetPixelFormat(1, nullptr);
  cells.MakeCellsMask(m);
  // When the cells give no mask pixels the present selection is left as it is.
  if (!m.HasPixels()) return;
  m.directValues = 1;
  SetSelectionFromMask(m, kSelectNew);
}

void CImgImportView::OnSaveSeparationInfo() {
  std::string name = document ? document->GetTitle() : std::string();
  // Cuts at the first dot, so "page.v2.png" is offered as "page" and the dialog's default
  // extension is added to that.
  if (const size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  FileDialogRequest r;
  r.open = false;
  r.title = "Save As";
  r.filter = "SEP files (*.sep)|*.sep||";
  r.defaultExt = "sep";
  r.fileName = name;
  r.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLESIZING;
  r.owner = App::Get() ? App::Get()->GetMainWnd() : nullptr;
  const FileDialogResult result = GetFileName(r);
  if (!result.ok || result.paths.empty() || result.paths[0].empty()) return;
  if (cells.SaveSeparationFile(result.paths[0]) != 0)
    ShowConverterMessage("Cannot write the file '" + result.paths[0] + "'.", MB_ICONSTOP);
}

bool CImgImportView::LoadSeparation(const std::string& path) {
  // Read into a list of its own, so a damaged file leaves the view's cells alone and adds no undo
  // step.
  CShapesList loaded;
  int32_t code = 0;
  try {
    code = loaded.LoadSeparationFile(path);
  } catch (const CodedError& e) {
    // A failure can come as a returned code or as an exception. An exception that carries code 0
    // is turned into -1, or it would pass for success below.
    code = e.Code() != 0 ? e.Code() : -1;
  }
  if (code != 0) {
    // The path goes into the message cut to 259 characters. The text comes from the string table,
    // with the English one used when the entry is missing.
    const std::string text =
        ReplaceFirst(LoadStringResource(kCannotReadFile)
                         .value_or("Cannot read from the file '%s'.\nFile is damaged or contains invalid data."),
                     "%s", path.substr(0, 259));
    ShowMessageDlg(0, text, kProgramTitle, MB_ICONSTOP);
    return false;
  }
  PushCellsUndo();
  cells.Assign(loaded);
  MarkCellsChanged();
  RefreshScaleTool();
  return true;
}

void CImgImportView::OnLoadSeparationInfo() {
  FileDialogRequest r;
  r.open = true;
  r.title = "Open";
  r.filter = "SEP files (*.sep)|*.sep||";
  r.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  r.owner = App::Get() ? App::Get()->GetMainWnd() : nullptr;
  const FileDialogResult result = GetFileName(r);
  if (!result.ok || result.paths.empty() || result.paths[0].empty()) return;
  LoadSeparation(result.paths[0]);
}

void CImgImportView::OnDetectBoxes() {
  if (cells.GetCount() == 0) return;
  PushCellsUndo();
  cells.TrimCellsToContent(image, this);
  MarkCellsChanged();
}

void CImgImportView::OnSearchBaselines() {
  if (cells.GetCount() == 0 || !image) return;
  // The cells may change places in the reading order: a record of their values alone would
  // put them back on other cells.
  PushCellsUndo();
  cells.RebuildRowsAndBaselines(*image);
  MarkCellsChanged();
}

void CImgImportView::OnBaselinesToBottoms() {
  if (cells.GetCount() == 0) return;
  // Only baselines change and the cells keep their places, so the record of values is enough.
  PushCellValuesUndo();
  cells.SetBaselinesToBottoms();
  MarkCellsChanged();
}

void CImgImportView::OnAlign(uint32_t id) {
  if (!cells.HasSelection()) return;
  PushCellValuesUndo();
  // The alignment mode is the command's distance from ID_IMAGE_ALIGN_TOP: that id gives 0, the
  // next one 1. Reordering the ids would silently change what the commands do.
  cells.AlignBaselines(static_cast<int32_t>(id - ID_IMAGE_ALIGN_TOP), image, this);
  MarkCellsChanged();
}

void CImgImportView::OnMaskFromSelection() {
  if (!HasSelection() || cells.GetCount() == 0) return;
  PushCellsUndo();
  // The pixel selection's mask is handed to the cells but stays selected; the whole list is
  // recorded because the value record is not meant for the cells' images.
  cells.GrabCellImages(selection.mask, this);
  MarkCellsChanged();
}

void CImgImportView::OnRemoveMasks() {
  if (cells.GetCount() == 0) return;
  PushCellsUndo();
  cells.FreeCellImages(this);
  MarkCellsChanged();
}

void CImgImportView::OnAutoScale() {
  if (cells.GetCount() == 0) return;
  PushCellsUndo();
  cells.ScaleFromBaselines();
  MarkCellsChanged();
  RefreshScaleTool();
}

void CImgImportView::OnApplyScale() {
  // The scale may be at most three times the image height: with a height of 200, an entry of 700
  // becomes 600. Without an image both ends are 0 and so is the result. std::clamp needs an upper
  // end not below the lower one, hence the max.
  const double limit = image ? 3.0 * image->Height() : 0.0;
  const double value = std::clamp(GetCellToolsScale(), 0.0, std::max(limit, 0.0));
  cells.SetCellsScale(value);
  RefreshScaleTool();
  MarkCellsChanged();
}

void CImgImportView::OnCropBySelection() {
  if (!HasSelection() || !image || !ConfirmDropSeparation(true)) return;
  // Copied before the selection is dropped, since the crop, the outline and the new extent depend
  // on it.
  const Rect bounds = selection.Bounds();
  auto* step = new CCompoundOperation(this);
  // The selection is cleared before the full record is made, because a view's state holds either
  // the image or the selection and here the image is needed. Undo then restores image and cells
  // first and the selection after them.
  step->Append(ClearPixelSelection());
  step->Append(MakeFullImageOperation(true));
  AddOperation(step);
  image->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom, 0, true);
  if (HasOutline()) {
    // The outline is cut to the same rectangle and moved along with the new corner. If nothing of
    // it lies inside, the view's outline is cleared.
    const SPixelBox box{bounds.left, bounds.top, bounds.right, bounds.bottom};
    std::unique_ptr<COutlineContour> part =
        outline.ExtractInRect(GetPixelsPerEm(), box, GetPixelsPerEm(), bounds.left, bounds.top, IsYUp(),
                              outline.GetUnitsPerEm());
    if (part)
      outline = *part;
    else
      outline.Clear();
  }
  // Deleted only now that the record holds them; their coordinates belong to the uncropped image.
  cells.DeleteAllCells();
  // The origin is normalized before the extent is computed from the new size, and the zoom menu is
  // rebuilt last, when the final size is known.
  NormalizeImageOrigin(true);
  const Point zoomed = ZoomPoint({image->Width(), image->Height()});
  SetExtent(zoomed.x, zoomed.y, true);
  if (scroller) scroller->BuildZoomMenu();
  MarkCellsChanged();
}

void CImgImportView::OnImageSize() {
  // Target and action live inside the guarded call, so both are destroyed before an exception
  // reaches RunGuarded's handling.
  RunGuarded([&] {
    CImgResizeTarget target(this);
    CImageSizeAction(&target).Run();
  });
}

void CImgImportView::OnCanvasSize() {
  RunGuarded([&] {
    CImgResizeTarget target(this);
    CCanvasSizeAction(&target).Run();
  });
}

void CImgImportView::OnColorMode() {
  RunGuarded([&] {
    // Uses the target for actions that produce a new image in another format, while the size
    // commands above use the one for resizing.
    CImageReplaceTarget target(this);
    CImageChangeColorAction(&target).Run();
  });
}

// ---- Edit commands ----

void CImgImportView::SelectAll() {
  if (!IsCellToolActive()) {
    CEditableZoomView::SelectAll();
    return;
  }
  for (int32_t i = 1; i <= cells.GetCount(); ++i) cells.SetCellSelected(i, true, this);
  RefreshScaleTool();
  if (IsWindow()) Invalidate();
}

void CImgImportView::Deselect() {
  if (!IsCellToolActive()) {
    CEditableZoomView::Deselect();
    return;
  }
  // The result of DeselectAll decides on the redraw: with nothing selected before, the window is
  // left alone.
  if (cells.DeselectAll() && IsWindow()) Invalidate();
  RefreshScaleTool();
}

void CImgImportView::SelectInverse() {
  if (!IsCellToolActive()) {
    CEditableZoomView::SelectInverse();
    return;
  }
  cells.InvertSelection();
  RefreshScaleTool();
  if (IsWindow()) Invalidate();
}

std::vector<uint8_t> CImgImportView::CopyCellsData() const {
  // Works on copies, so the view's cells and their selection stay as they are. Both the clipboard
  // and a drag to another view use these bytes, and PasteCellsData reads them back.
  CShapesList copies;
  for (int32_t i = cells.GetCount(); i >= 1; --i)
    if (cells.IsSelected(i)) copies.AddCell(std::make_unique<CShapesInfo>(*cells.GetCell(i)));
  LHandleStream stream;
  copies.Save(stream);
  return StreamBytes(stream);
}

void CImgImportView::Copy() {
  if (!IsCellToolActive()) {
    CEditableZoomView::Copy();
    return;
  }
  if (!image || !cells.HasSelection()) return;
  PutCellsOnClipboard(CopyCellsData());
}

void CImgImportView::Cut() {
  if (!IsCellToolActive()) {
    CEditableZoomView::Cut();
    return;
  }
  if (!image || !cells.HasSelection()) return;
  // Recorded while the cells are still in the list, so undo brings them back whatever the
  // clipboard holds by then.
  PushCellsUndo();
  CShapesList taken;
  for (int32_t i = cells.GetCount(); i >= 1; --i)
    if (cells.IsSelected(i)) cells.MoveCellTo(i, taken);
  cells.DeselectAll();
  LHandleStream stream;
  taken.Save(stream);
  PutCellsOnClipboard(StreamBytes(stream));
  MarkCellsChanged();
  RefreshScaleTool();
}

bool CImgImportView::PasteCellsData(const std::vector<uint8_t>& bytes) {
  // Loaded into a separate list first, so data that breaks off halfway adds no cells and no undo
  // step.
  CShapesList pasted;
  try {
    LHandleStream stream;
    if (!bytes.empty() && stream.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size())) != 0) return false;
    stream.SetPosition(0, kStreamFromStart);
    pasted.Load(stream);
  } catch (const CodedError&) {
    // Cells from another program that do not read paste nothing.
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Recorded only after the data has proved readable. The loop below takes cell 1 each time,
  // because the rest move up, and ends when the pasted list is empty.
  PushCellsUndo();
  while (pasted.GetCount() > 0) pasted.MoveCellTo(1, cells);
  MarkCellsChanged();
  RefreshScaleTool();
  return true;
}

void CImgImportView::Paste() {
  const uint32_t format = CellsClipboardFormat();
  // The clipboard's content decides here and not the active tool, so cells can be pasted while a
  // pixel tool is in use. Cell data that cannot be read pastes nothing and does not fall back to
  // the base view's paste.
  if (IsClipboardFormatAvailable(format)) {
    if (!OpenClipboard()) return;
    std::optional<std::vector<uint8_t>> bytes = GetClipboardData(format);
    // Closed before the bytes are parsed, so the clipboard is not held during the work on the
    // cells.
    CloseClipboard();
    if (bytes) PasteCellsData(*bytes);
    return;
  }
  CEditableZoomView::Paste();
}

void CImgImportView::Delete() {
  if (!IsCellToolActive()) {
    CEditableZoomView::Delete();
    return;
  }
  DeleteSelectedCells(true);
}

void CImgImportView::UpdateSelectAll(CmdUI* ui) {
  if (IsCellToolActive())
    ui->Enable(cells.GetCount() > 0);
  else
    CEditableZoomView::UpdateSelectAll(ui);
}

void CImgImportView::UpdateSelectionCommand(CmdUI* ui) {
  if (IsCellToolActive())
    ui->Enable(cells.HasSelection());
  else
    CEditableZoomView::UpdateSelectionCommand(ui);
}

void CImgImportView::UpdateCopy(CmdUI* ui) {
  if (IsCellToolActive())
    ui->Enable(image != nullptr && cells.HasSelection());
  else
    CEditableZoomView::UpdateCopy(ui);
}

// Asks for the cell format first, as Paste does, so the item is enabled in the cases Paste handles
// itself.
void CImgImportView::UpdatePaste(CmdUI* ui) {
  if (IsClipboardFormatAvailable(CellsClipboardFormat()))
    ui->Enable(true);
  else
    CEditableZoomView::UpdatePaste(ui);
}

// ---- the document's view ----

CImageDocView::CImageDocView() = default;

CImageDocView::~CImageDocView() {
  // A window that goes while its document lives (the program ends without asking): the
  // document goes with it, unsaved.
  if (CImgImportDocument* d = document) {
    // Cleared before the document is detached and destroyed, so calls back into this view during
    // that time find no document.
    document = nullptr;
    d->DetachView();
    d->Destroy();
  }
}

// Adds what a window of its own needs, such as painting, timers and the wheel, and passes layer,
// transparency and palette commands to OnListenerCommand. Other messages go on to CImgImportView's
// map.
const MessageMap* CImageDocView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CImageDocView::OnPaintMsg>(WM_PAINT),
      MapMessage<&CImageDocView::OnTimerMsg>(WM_TIMER),
      MapMessage<&CImageDocView::OnMouseWheelMsg>(WM_MOUSEWHEEL),
      MapMessage<&CImageDocView::OnDestroyMsg>(WM_DESTROY),
      MapMessage<&CImageDocView::OnEraseBkgnd>(WM_ERASEBKGND),
      MapMessage<&CImageDocView::OnFrameKind>(kFrameKindMessage),
      MapCommandExRange<&CImageDocView::OnZoomItem>(ID_ZOOM_FIT, ID_ZOOM_LAST),
      MapCommand<&CImageDocView::OnListenerCommand>(IDC_VIEW_KEYBOARD_LOCK),
      MapCommandRange<&CImageDocView::OnListenerCommand>(ID_LAYER_GRID, ID_LAYER_OUTLINE),
      MapUpdateRange<&CImageDocView::OnUpdateListenerCommand>(ID_LAYER_GRID, ID_LAYER_OUTLINE),
      MapCommandRange<&CImageDocView::OnListenerCommand>(ID_TRANSPARENCY_SMALL_GRID, ID_TRANSPARENCY_SELECT_COLOR),
      MapUpdateRange<&CImageDocView::OnUpdateListenerCommand>(ID_TRANSPARENCY_SMALL_GRID, ID_TRANSPARENCY_SELECT_COLOR),
      MapCommand<&CImageDocView::OnListenerCommand>(ID_TRANSPARENCY_AS_GRIDS),
      MapCommand<&CImageDocView::OnListenerCommand>(ID_COLOR_PICKED),
      MapCommandRange<&CImageDocView::OnListenerCommand>(ID_PALETTE_FIRST, ID_PALETTE_LAST),
  };
  static constexpr MessageMap map{&CImgImportView::ThisMap, entries};
  return &map;
}

void CImageDocView::OnUpdateListenerCommand(CmdUI* ui) { UpdateViewCommand(ui->Id(), ui); }

void CImageDocView::OnPaintMsg() {
  PaintDC paint(this);
  CDrawDC dc(paint.Paint());
  // Limits drawing to the client area before Draw runs on the same paint context.
  paint->IntersectClipRect(GetClientRect());
  Draw(dc);
}

void CImageDocView::OnDestroyMsg() {
  // The mouse is released unless another view holds it. Timers stop before the editing state goes,
  // so no tick arrives for tools that no longer exist. The base destructor calls CleanUpEditing
  // again, which therefore has to bear a second call.
  if (CapturingView() == this || CapturingView() == nullptr) ReleaseMouse();
  StopAllTimers();
  CleanUpEditing();
}

// False without a scroller or when the scroller does not take the id.
bool CImageDocView::OnZoomItem(uint32_t id) { return scroller && scroller->OnZoomMenuCommand(id); }

void CImageDocView::SetImage(std::unique_ptr<CPixMap> newImage) {
  // Null is ignored and the present image stays. Otherwise ownership passes to the base view
  // through the released pointer.
  if (!newImage) return;
  CPixMap* raw = newImage.release();
  CEditableZoomView::SetImage(raw, 0, 0, true, true);
}

void CImageDocView::TakeFocus() {
  if (IsWindow()) SetFocus();
}

void CImageDocView::FitToWindow() {
  if (scroller) scroller->FitToWindow();
}

void* CImageDocView::GetFrame() const { return GetParentFrame(); }

void CImageDocView::SetFrameCaption(const std::string& caption) {
  if (FrameWnd* f = GetParentFrame()) f->SetWindowText(caption);
}

void CImageDocView::BringFrameToTop() {
  // Only an MDI child frame can be activated this way; with another kind of parent, or none, the
  // cast gives null and the call does nothing.
  if (auto* f = dynamic_cast<MDIChildWnd*>(GetParentFrame())) {
    f->MDIActivate();
    f->BringWindowToTop();
  }
}
