// CImgImportView: the editable view of an image document with everything that concerns cells.
// It owns the document's cell list, draws cells, baselines and cell masks over the image,
// carries the Image menu's cell commands and separation files, and replaces the Edit commands
// by their cell versions while a cell tool is active. CImageDocView is the view the program
// makes for every image document: it adds the window messages and is what the document sees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/views/editable_view.h"
#include "foundation/bit_array.h"
#include "imagedoc/document/image_doc.h"
#include "imagedoc/separation/shapes_list.h"
#include "platform/core/trace_options.h"

class CShapesOperation;

// "Pixwright Separated Cells".
uint32_t CellsClipboardFormat();

class CImgImportView : public CEditableZoomView {
public:
  CImgImportView();
  ~CImgImportView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // The image-import view shows its outline layer when its setting says so.
  bool SupportsOutline() const override { return true; }
  bool ShowsOutline() const override { return showOutline != 0; }
  bool KeepsOrigin() const override { return true; }
  bool IsKeyboardLocked() const override { return true; }
  bool ToolForKey(uint32_t) override { return false; }
  bool CanBeginAction(bool geometry) override;
  // An action that moves or resizes pixels loses the cells; its record brings them back.
  TOperation<CEditableZoomView>* CreateFullImageUndo(bool geometry) override { return MakeFullImageOperation(geometry); }
  TOperation<CEditableZoomView>* WrapImageUndo(bool geometry, std::unique_ptr<CViewOperation> image) override;
  void OnImageBoundsChanged(const plat::Rect&) override {}
  void OnGeometryChanged() override;
  void NotifyChanged() override;
  void OnImageReplaced() override { cells.DeleteAllCells(); }
  std::unique_ptr<CStEditTool> CreateViewTool(uint32_t id) override;
  bool MakesTool(uint32_t id) const override;
  // The cells being moved leave the view: they are dragged out as cells.
  int32_t GetDragKind(int32_t x, int32_t y) override;
  // The range from the first selected cell over as many cells as are selected.
  plat::LPARAM GetDragData() override;
  void StartCellDragOut();
  void DrawAfterBlit(CDrawDC& dc) override;
  void ShowContextMenu(int32_t x, int32_t y) override;
  int32_t OnViewCommand(uint32_t id) override;
  void UpdateViewCommand(uint32_t id, plat::CmdUI* ui) override;

  // Edit commands: the cell versions while a cell tool is active (Paste whenever the clipboard
  // holds cells).
  void SelectAll() override;
  void Deselect() override;
  void SelectInverse() override;
  void Copy() override;
  void Cut() override;
  void Paste() override;
  void Delete() override;
  void UpdateSelectAll(plat::CmdUI* ui) override;
  void UpdateSelectionCommand(plat::CmdUI* ui) override;
  void UpdateCopy(plat::CmdUI* ui) override;
  void UpdatePaste(plat::CmdUI* ui) override;

  // ---- cell operations of the tools and commands ----
  void PushCellUndo(int32_t i);
  void PushCellsUndo();
  void PushCellValuesUndo();
  CViewOperation* MakeFullImageOperation(bool withCells);
  void SetCellBounds(int32_t i, uint32_t flags, const plat::Rect& rect, bool dropImage, bool undo);
  void MoveSelectedCells(uint32_t flags, int32_t dx, int32_t dy, bool dropImages, bool undo);
  void SetCellBaseline(int32_t i, double y, bool undo);
  void AddCellFromRect(const plat::Rect& rect, bool undo, bool select);
  void KnifeSplit(const std::vector<plat::Point>& polyline, bool undo);
  void DetachSelectedCells(CShapesList& other);
  double GetDominantScale() { return cells.GetDominantScale(); }
  bool GetVisibleSelectionBounds(plat::Rect& rect, double& baseline) const;
  void MergeSelectedCells(bool undo);
  void DeleteSelectedCells(bool undo);
  void SetCellsScale(double value, bool undo);
  void SetCellSelected(int32_t i, bool on);
  void SelectAt(plat::Point point, int32_t mode);
  void SelectByRegion(const plat::Rect& region, int32_t mode);
  void SaveSelection();
  void InvalidateCell(int32_t i);
  void InvalidateSelectedCells();
  void SetActiveCell(int32_t i);
  void UpdateActiveCell();
  void RefreshScaleTool();
  bool IsCellToolActive() const;
  // With `ask` and cells present, asks whether the separation may go; false on No.
  bool ConfirmDropSeparation(bool ask);
  // The list changed: redraw, the document is modified.
  void MarkCellsChanged();
  // The cells' clipboard form of the selected cells; reading it back into a list.
  std::vector<uint8_t> CopyCellsData() const;
  // Appends the cells of clipboard bytes (one undo record); false, changing nothing, for bytes
  // that do not read as cells.
  bool PasteCellsData(const std::vector<uint8_t>& bytes);
  // Separation files: false, with the cells as they were, when the file cannot be read.
  bool LoadSeparation(const std::string& path);

  CShapesList cells;
  TRACEOPTIONS tracerOptions{};
  int32_t threshold = 50, thresholdMode = 1, thresholdColor = 0;
  int32_t exportAsked = 0;
  CImgImportDocument* document = nullptr;
  int32_t showCells = 1, showBaselines = 1, showMasks = 1, showOutline = 1;
  CBitArray savedSelection;
  // Set by the cell tools while selected cells are moved.
  int32_t movingCells = 0;
  plat::Point movePressClient;
  int32_t grabbedCell = 0;
  int32_t cellDragOut = 0;

protected:
  // Takes the layer flags and tracing options from the settings.
  void LoadLayerSettings();
  void OnToggleLayer(uint32_t id);

private:
  // Cells dragged from another image view are added to this one's list.
  plat::LRESULT OnCellDragAccepts(plat::WPARAM type, plat::LPARAM source);
  plat::LRESULT OnCellDragData(plat::WPARAM type, plat::LPARAM source);
  plat::LRESULT OnCellDrop(plat::WPARAM type, plat::LPARAM data);
  void OnUpdateLayer(plat::CmdUI* ui);
  void OnCellTool(uint32_t id) { SwitchTool(id); }
  void OnUpdateCellTool(plat::CmdUI* ui);
  void OnMergeCells() { MergeSelectedCells(true); }
  void OnSeparateShapes();
  void OnPlaceIntoFont();
  void OnMakeCellFromSelection();
  void OnMakeSelectionFromCell();
  void OnSaveSeparationInfo();
  void OnLoadSeparationInfo();
  void OnDetectBoxes();
  void OnSearchBaselines();
  void OnBaselinesToBottoms();
  void OnAlign(uint32_t id);
  void OnMaskFromSelection();
  void OnRemoveMasks();
  void OnCropBySelection();
  void OnImageSize();
  void OnCanvasSize();
  void OnColorMode();
  void OnUpdateHasImage(plat::CmdUI* ui) { ui->Enable(image != nullptr); }
  void OnAutoScale();
  void OnApplyScale();
  void OnUpdateSomeCellSelected(plat::CmdUI* ui) { ui->Enable(cells.HasSelection()); }
  void OnUpdatePixelSelection(plat::CmdUI* ui) { ui->Enable(HasSelection()); }
  void OnUpdateHasCells(plat::CmdUI* ui) { ui->Enable(cells.GetCount() > 0); }
  void OnUpdateAlways(plat::CmdUI* ui) { ui->Enable(true); }
  void OnUpdateMaskFromSelection(plat::CmdUI* ui) { ui->Enable(HasSelection() && cells.GetCount() > 0); }
  void OnUpdateCrop(plat::CmdUI* ui) { ui->Enable(image && HasSelection()); }
  // Clears a pixel selection into a record kept by the caller.
  CViewOperation* ClearPixelSelection();
};

class CImageDocView : public CImgImportView, public CImageDocViewBase {
public:
  CImageDocView();
  ~CImageDocView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // CImageDocViewBase.
  void SetDocument(CImgImportDocument* doc) override { document = doc; }
  void SetImage(std::unique_ptr<CPixMap> newImage) override;
  using CEditableZoomView::SetImage;
  CPixMap* GetImage() const override { return image; }
  void SetOutline(const COutlineContour* source, int32_t scale) override { CZoomView::SetOutline(source, scale); }
  const COutlineContour* GetOutline() const override { return &outline; }
  COutlineContour* GetOutline() override { return &outline; }
  int32_t GetOutlineScale() const override { return pixelsPerEm; }
  int32_t GetCellCount() const override { return cells.GetCount(); }
  CShapesList* GetShapesList() override { return &cells; }
  void InvalidateAll() override { CZoomView::InvalidateAll(); }
  void TakeFocus() override;
  void FitToWindow() override;
  void* GetFrame() const override;
  void SetFrameCaption(const std::string& caption) override;
  void BringFrameToTop() override;

  CImgImportDocument* GetDocument() const { return document; }

private:
  void OnPaintMsg();
  void OnTimerMsg(uintptr_t id) { OnTimerId(id); }
  void OnMouseWheelMsg(uint32_t keys, int16_t delta, plat::Point screen) { OnMouseWheel(keys, delta, screen); }
  void OnDestroyMsg();
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
  bool OnZoomItem(uint32_t id);
  void OnListenerCommand(uint32_t id) { ReceiveMessage(static_cast<int32_t>(id), nullptr); }
  void OnUpdateListenerCommand(plat::CmdUI* ui);
  plat::LRESULT OnFrameKind(plat::WPARAM, plat::LPARAM) { return 5004; }
};
