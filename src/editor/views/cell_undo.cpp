/*
 * Holds undo steps for the import view's cells, each of which copies the state it guards when it
 * is constructed, so it must be created before the edit. Undo puts the saved state in place and
 * keeps the present one instead, so that running it again reverses it.
 */
#include "editor/views/cell_undo.h"

#include "editor/views/import_view.h"

namespace {

// A cell's copy keeps its row too, so that undoing a resize leaves the cell in its row.
std::unique_ptr<CShapesInfo> CopyWithRow(const CShapesInfo& cell) {
  auto copy = std::make_unique<CShapesInfo>();
  *copy = cell;
  return copy;
}

}  // namespace

CShapesOperation::CShapesOperation(CImgImportView* view) : CViewOperation(view), view_(view) {
  savedCells_.Assign(view->cells);
}

bool CShapesOperation::Undo() {
  if (!view_) return false;
  // Rows and baselines go with the cells: a redone separation is the separation.
  view_->cells.Exchange(savedCells_);
  // The selection and active cell belonged to the list just swapped out.
  view_->cells.DeselectAll();
  view_->cells.activeCell = 0;
  view_->InvalidateAll();
  view_->MarkCellsChanged();
  return true;
}

CShapeOperation::CShapeOperation(CImgImportView* view, int32_t index)
    : CViewOperation(view), view_(view), cellIndex_(index) {
  // With no cell at this index nothing is saved, and Undo returns false.
  if (const CShapesInfo* cell = view->cells.GetCell(index)) savedCell_ = CopyWithRow(*cell);
}

bool CShapeOperation::Undo() {
  if (!view_ || !savedCell_) return false;
  const CShapesInfo* present = view_->cells.GetCell(cellIndex_);
  if (!present) return false;
  // Copied before the cell is overwritten, as this becomes the state to return to.
  auto copy = CopyWithRow(*present);
  *view_->cells.ModifyCell(cellIndex_ - 1) = *savedCell_;
  savedCell_ = std::move(copy);
  view_->InvalidateAll();
  view_->MarkCellsChanged();
  return true;
}

CShapesInfoOperation::CShapesInfoOperation(CImgImportView* view)
    : CViewOperation(view), view_(view), savedValues_(std::make_unique<LHandleStream>()),
      savedCount_(view->cells.GetCount()) {
  view->cells.SaveBody(*savedValues_);
}

bool CShapesInfoOperation::Undo() {
  if (!view_) return false;
  // The saved values fit only the same number of cells, so after a cell is added or removed this
  // refuses before changing anything.
  if (view_->cells.GetCount() != savedCount_) return false;
  auto fresh = std::make_unique<LHandleStream>();
  view_->cells.SaveBody(*fresh);
  // Writing left the position at the end, so loading needs a rewind.
  savedValues_->SetPosition(0, kStreamFromStart);
  view_->cells.LoadBody(*savedValues_);
  savedValues_ = std::move(fresh);
  view_->InvalidateAll();
  view_->RefreshScaleTool();
  return true;
}

CImgImportFullImageOperation::CImgImportFullImageOperation(CImgImportView* view)
    : CViewOperation(view), image_(new CFullImageOperation(view)), cells_(std::make_unique<CShapesOperation>(view)) {}

// Takes over the given image step, which must not be null because Undo and Redo call it untested.
CImgImportFullImageOperation::CImgImportFullImageOperation(CImgImportView* view, std::unique_ptr<CViewOperation> image)
    : CViewOperation(view), image_(std::move(image)), cells_(std::make_unique<CShapesOperation>(view)) {}

// If the image cannot be undone, the cells are left alone. Redo runs in the opposite order.
bool CImgImportFullImageOperation::Undo() { return image_->Undo() && cells_->Undo(); }

bool CImgImportFullImageOperation::Redo() { return cells_->Redo() && image_->Redo(); }
