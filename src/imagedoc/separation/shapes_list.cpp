/*
 * Keeps the cells of a sheet in order, with a selection, an active and a marked cell, and does the
 * editing on them: adding, removing, splitting, merging, aligning and exporting. A list either
 * owns its cells or borrows them from another list, and each transfer between lists depends on
 * that. Cell numbers start at 1 and are also the bit numbers of the selection, so removals go
 * through ExtractCells, which shifts the bits and the active cell together. Most edits work on
 * TargetCells, and changes to cells end in Touch.
 */
#include "imagedoc/separation/shapes_list.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "foundation/errors.h"
#include "foundation/numbers.h"
#include "imagedoc/separation/shape_separators.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_filler.h"
#include "pixmap/ops/pix_map_mask_frame.h"

namespace {

constexpr int32_t kInitialSelectionBits = 65536;

double RoundToHundredths(double v) { return NearestHalfDown(v * 100.0) / 100.0; }

}  // namespace

CShapesList::CShapesList(bool borrowsCells) : borrowsCells_(borrowsCells ? 1 : 0) {}

CShapesList::~CShapesList() {
  for (CShapesInfo* cell : cells_) FreeCell(cell);
}

// The one place where ownership decides about deletion: a borrowing list leaves the cell to its
// owner.
void CShapesList::FreeCell(CShapesInfo* cell) const {
  if (!borrowsCells_) delete cell;
}

// Bit 0 is never a cell, so n cells need n + 1 bits. Growth at least doubles the size, which keeps
// adding cells one by one cheap: 65536 cells need 65537 bits and get 131072.
void CShapesList::FitSelection() {
  const int32_t needed = GetCount() + 1;
  if (needed <= selection_.GetCount()) return;
  selection_.SetSize(std::max({needed, kInitialSelectionBits, 2 * selection_.GetCount()}));
}

// The selected cells, or all of them when none is selected, in ascending order. The result is
// empty only for an empty list.
std::vector<int32_t> CShapesList::TargetCells() const {
  std::vector<int32_t> out;
  const int32_t n = GetCount();
  for (int32_t i = selection_.FindNextSet(0); i > 0 && i <= n; i = selection_.FindNextSet(i)) out.push_back(i);
  if (out.empty())
    for (int32_t i = 1; i <= n; ++i) out.push_back(i);
  return out;
}

bool CShapesList::HasSelection() const {
  const int32_t i = selection_.FindNextSet(0);
  return i > 0 && i <= GetCount();
}

int32_t CShapesList::CountSelected() const {
  int32_t k = 0;
  const int32_t n = GetCount();
  for (int32_t i = selection_.FindNextSet(0); i > 0 && i <= n; i = selection_.FindNextSet(i)) ++k;
  return k;
}

void CShapesList::UpdateToolsScale(double value) const { SetCellToolsScale(value); }

// ---- Cells ----

int32_t CShapesList::AddCell(CShapesInfo* cell) {
  if (!cell) return 0;
  // If push_back throws, the guard deletes a cell that this list was about to own. Once the
  // pointer is stored the guard lets go.
  std::unique_ptr<CShapesInfo> guard(borrowsCells_ ? nullptr : cell);
  cells_.push_back(cell);
  guard.release();
  FitSelection();
  // A cell appended after removals starts unselected whatever the bit held.
  selection_.SetBit(GetCount(), false);
  Touch();
  return GetCount();
}

// The mask is moved from the caller only when a cell is made. If the rectangle is empty after
// clipping to the image, the result is 0 and the caller still has its mask.
int32_t CShapesList::AddCellFromRect(const plat::Rect& rect, const CPixMap* image, std::unique_ptr<CPixMap>& mask) {
  plat::Rect r = rect;
  if (image) r = plat::Intersect(r, image->GetBounds());
  if (r.IsEmpty()) return 0;
  auto cell = std::make_unique<CShapesInfo>(r, 0.0, 0.0, 0.0, nullptr);
  cell->image = std::move(mask);
  const int32_t added = AddCell(cell.get());
  if (borrowsCells_) {
    // Nobody would own it: hand the mask back.
    cells_.pop_back();
    mask = std::move(cell->image);
    return 0;
  }
  cell.release();
  return added;
}

// Numbers start at 1, and anything outside the list gives nullptr with selected set to false.
CShapesInfo* CShapesList::GetCell(int32_t i, bool* selected) const {
  if (selected) *selected = false;
  if (i < 1 || i > GetCount()) return nullptr;
  if (selected) *selected = selection_.GetBit(i);
  return cells_[static_cast<size_t>(i - 1)];
}

CShapesInfo* CShapesList::ModifyCell(int32_t i) {
  // The index starts at 0 here, unlike in GetCell. Handing out the cell already counts as a
  // change.
  if (i < 0 || i >= GetCount()) return nullptr;
  Touch();
  return cells_[static_cast<size_t>(i)];
}

// Takes up to n cells out, beginning with number first, and gives the pointers to the caller, who
// must free them if this list owned them. A count running past the end is cut short. The rows are
// left as they were.
std::vector<CShapesInfo*> CShapesList::ExtractCells(int32_t n, int32_t first) {
  const int32_t count = GetCount();
  if (first < 1 || first > count || n <= 0) return {};
  n = std::min(n, count - first + 1);
  std::vector<CShapesInfo*> out(cells_.begin() + (first - 1), cells_.begin() + (first - 1 + n));
  cells_.erase(cells_.begin() + (first - 1), cells_.begin() + (first - 1 + n));
  if (first == 1 && n == count) {
    selection_.ClearAll();
    activeCell = 0;
  } else {
    if (!selection_.IsEmpty()) {
      // Bits behind the gap move down with their cells: taking 2 cells from number 2 out of 5
      // copies bits 4 and 5 to 2 and 3, then clears 4 and 5.
      for (int32_t i = first; i + n <= count; ++i) selection_.SetBit(i, selection_.GetBit(i + n));
      for (int32_t i = count - n + 1; i <= count; ++i) selection_.SetBit(i, false);
    }
    // An active cell among those taken is forgotten, and one behind them keeps its identity under
    // its new number.
    if (activeCell >= first && activeCell < first + n)
      activeCell = 0;
    else if (activeCell >= first + n)
      activeCell -= n;
  }
  markedCell = 0;
  Touch();
  return out;
}

// The caller owns the result in either case, so a borrowing list returns a copy and leaves the
// original to its owner.
std::unique_ptr<CShapesInfo> CShapesList::DetachCell(int32_t i) {
  std::vector<CShapesInfo*> out = ExtractCells(1, i);
  if (out.empty()) return nullptr;
  if (borrowsCells_) return std::make_unique<CShapesInfo>(*out[0]);
  return std::unique_ptr<CShapesInfo>(out[0]);
}

// The count comes first and the starting number second.
void CShapesList::RemoveCells(int32_t n, int32_t first) {
  for (CShapesInfo* cell : ExtractCells(n, first)) FreeCell(cell);
}

// Unlike removing cells with RemoveCells, this drops the rows and the grid's record of them as
// well.
void CShapesList::DeleteAllCells() {
  for (CShapesInfo* cell : cells_) FreeCell(cell);
  cells_.clear();
  selection_.ClearAll();
  rows_.RemoveAll();
  gridRows_.reset();
  markedCell = 0;
  activeCell = 0;
  Touch();
}

const SGridRows* CShapesList::GridRows() const {
  // Rows edited since the separation no longer pair up with its bands. When the two counts differ,
  // the record is treated as absent.
  return gridRows_ && gridRows_->Rows() == rows_.GetRowCount() ? gridRows_.get() : nullptr;
}

void CShapesList::MoveCellTo(int32_t i, CShapesList& other) {
  if (i < 1 || i > GetCount()) return;
  // Moving from an owning to a borrowing list is refused, because the cell would be left without
  // an owner. In the opposite direction the new list gets a copy.
  if (!borrowsCells_ && other.borrowsCells_) return;
  CShapesInfo* cell = ExtractCells(1, i)[0];
  if (borrowsCells_ && !other.borrowsCells_)
    other.AddCell(std::make_unique<CShapesInfo>(*cell));
  else
    other.AddCell(cell);
}

// A borrowing list receives the pointer itself, so it must not use the cell after this list has
// freed it.
void CShapesList::AppendCellCopy(int32_t i, CShapesList& other) const {
  CShapesInfo* cell = GetCell(i);
  if (!cell) return;
  if (other.borrowsCells_)
    other.AddCell(cell);
  else
    other.AddCell(std::make_unique<CShapesInfo>(*cell));
}

// The cells arrive in their old order behind those already here, and unselected, since AddCell
// clears each new bit.
void CShapesList::TakeCells(CShapesList& other) {
  if (&other == this) return;
  // A borrowing list would orphan an owning list's cells.
  if (borrowsCells_ && !other.borrowsCells_) return;
  std::vector<CShapesInfo*> taken = other.ExtractCells(other.GetCount(), 1);
  other.markedCell = 0;
  for (CShapesInfo* cell : taken) {
    if (!borrowsCells_ && other.borrowsCells_)
      AddCell(std::make_unique<CShapesInfo>(*cell));
    else
      AddCell(cell);
  }
  Touch();
}

void CShapesList::Exchange(CShapesList& other) {
  // The ownership flag is not swapped, so two lists that differ in it would end up freeing
  // borrowed cells or leaking owned ones.
  if (&other == this || borrowsCells_ != other.borrowsCells_) return;
  std::swap(cells_, other.cells_);
  std::swap(selection_, other.selection_);
  std::swap(rows_, other.rows_);
  std::swap(gridRows_, other.gridRows_);
  std::swap(scale, other.scale);
  std::swap(threshold, other.threshold);
  std::swap(thresholdMode, other.thresholdMode);
  std::swap(thresholdColor, other.thresholdColor);
  std::swap(inverted, other.inverted);
  std::swap(activeCell, other.activeCell);
  markedCell = other.markedCell = 0;
  Touch();
  other.Touch();
}

void CShapesList::Assign(const CShapesList& other) {
  if (&other == this) return;
  for (CShapesInfo* cell : cells_) FreeCell(cell);
  cells_.clear();
  cells_.reserve(other.cells_.size());
  for (CShapesInfo* cell : other.cells_) {
    if (borrowsCells_) {
      cells_.push_back(cell);
    } else {
      // Assignment is used instead of copy construction because only assignment carries the row
      // over.
      auto copy = std::make_unique<CShapesInfo>();
      *copy = *cell;
      cells_.push_back(copy.release());
    }
  }
  selection_ = other.selection_;
  FitSelection();
  rows_ = other.rows_;
  gridRows_ = other.gridRows_;
  scale = other.scale;
  threshold = other.threshold;
  thresholdMode = other.thresholdMode;
  thresholdColor = other.thresholdColor;
  inverted = other.inverted;
  activeCell = other.activeCell;
  markedCell = 0;
  Touch();
}

void CShapesList::CopyCellsTo(CShapesList& other, bool all) const {
  // The target is emptied first, so it must be a different list from this one.
  other.DeleteAllCells();
  for (int32_t i = 1; i <= GetCount(); ++i)
    if (all || IsSelected(i)) AppendCellCopy(i, other);
  other.rows_ = rows_;
  other.gridRows_ = gridRows_;
  other.threshold = threshold;
  other.thresholdMode = thresholdMode;
  other.thresholdColor = thresholdColor;
  other.inverted = inverted;
  other.scale = scale;
}

std::unique_ptr<CShapesInfo> CShapesList::UniteCells() const {
  if (cells_.empty()) return nullptr;
  auto united = std::make_unique<CShapesInfo>(*cells_[0]);
  for (size_t k = 1; k < cells_.size(); ++k) {
    united->Unite(*cells_[k]);
    // Unite leaves scale alone, so the largest one is gathered here.
    united->scale = std::max(united->scale, cells_[k]->scale);
  }
  return united;
}

// Both indexes start at 0. Cell b is absorbed into a and then removed; RemoveCells counts from 1,
// hence b + 1.
void CShapesList::MergeCells(int32_t a, int32_t b) {
  if (a == b || a < 0 || b < 0 || a >= GetCount() || b >= GetCount()) return;
  cells_[static_cast<size_t>(a)]->Unite(*cells_[static_cast<size_t>(b)]);
  RemoveCells(1, b + 1);
}

void CShapesList::SplitCell(int32_t i, bool horizontalCut, int32_t x, int32_t y, const CPixMap* image) {
  CShapesInfo* cell = GetCell(i);
  if (!cell) return;
  const plat::Rect b = cell->bounds;
  // The cut has to fall strictly inside the box, otherwise one of the parts would be empty. Only
  // the coordinate across the cut is checked.
  if (horizontalCut ? (y <= b.top || y >= b.bottom) : (x <= b.left || x >= b.right)) return;
  auto first = std::make_unique<CShapesInfo>(*cell);
  auto second = std::make_unique<CShapesInfo>(*cell);
  // Copy construction doesn't carry the row, so it is set by hand.
  first->row = second->row = cell->row;
  if (horizontalCut) {
    first->bounds.bottom = y;
    second->bounds.top = y;
    // Both parts keep the old baseline, the lower one without its fraction: 40.6 becomes 40.
    second->baseline = std::trunc(first->baseline);
  } else {
    first->bounds.right = x;
    if (image) first->TrimToContent(*image);
    // Widths here are plain right minus left, replacing what TrimToContent set. A box from 10 to
    // 25 cut at 18, with nothing trimmed, gives 8 and 7.
    first->width = first->bounds.right - first->bounds.left;
    second->bounds.left = x;
    second->width = second->bounds.right - x;
  }
  for (CShapesInfo* part : {first.get(), second.get()}) {
    if (!part->image) continue;
    // Both copies still hold the whole image, so each is cut to its own box, and a part left
    // without pixels gives up its image.
    part->image->Crop(part->bounds);
    if (!part->image->HasPixels()) part->FreeImages();
    part->maskFrame.reset();
  }
  // In an owning list this deletes the cell, so it must come after the last use of it. The parts
  // go to the end of the list, and assigning rows comes last, when both are in.
  RemoveCells(1, i);
  AddCell(std::move(first));
  AddCell(std::move(second));
  AssignCellsToRows(true);
}

// Cuts every cell the line crosses. The line is drawn into a 1-bit image, its pixels are erased
// from the cell's rectangle, and each connected remainder becomes a cell. The selection, the
// active cell and the mark are cleared, because the list is built anew.
void CShapesList::KnifeSplit(const std::vector<plat::Point>& polyline, const CPixMap* image) {
  (void)image;
  if (polyline.empty()) return;
  plat::Rect lineRect{polyline[0].x, polyline[0].y, polyline[0].x + 1, polyline[0].y + 1};
  for (const plat::Point& p : polyline)
    lineRect = plat::Union(lineRect, plat::Rect{p.x, p.y, p.x + 1, p.y + 1});
  CPixMap line(lineRect, 1);
  line.directValues = 1;
  line.DrawPolyline(polyline.data(), static_cast<int32_t>(polyline.size()), 1, true);
  // A single point makes no segment, so its pixel is set directly.
  if (polyline.size() == 1) line.SetPixel(polyline[0].x, polyline[0].y, 1);

  // Holds the cells not yet handled, under the same ownership as this list. If something throws
  // midway, its destructor frees those that are left when the list owns its cells.
  CShapesList old(borrowsCells_ != 0);
  old.cells_ = std::move(cells_);
  cells_.clear();
  selection_.ClearAll();
  activeCell = markedCell = 0;
  Touch();
  // The walk runs from last to first, so the rebuilt list has the cells in reverse order. Each
  // entry is nulled as it is taken, so that old can't free it a second time.
  for (auto it = old.cells_.rbegin(); it != old.cells_.rend(); ++it) {
    CShapesInfo* cell = std::exchange(*it, nullptr);
    const plat::Rect cut = plat::Intersect(cell->bounds, lineRect);
    // A cell whose box misses the line's bounding box goes back as the same object, with its image
    // and scale intact.
    if (cell->bounds.IsEmpty() || cut.IsEmpty()) {
      AddCell(cell);
      continue;
    }
    // Keeps the original alive while its parts are made from it and deletes it at the end of the
    // round. A borrowed cell is left to its owner.
    std::unique_ptr<CShapesInfo> owned(borrowsCells_ ? nullptr : cell);
    // The cell's rectangle without the line, split into its connected parts.
    const plat::Rect b = cell->bounds;
    // Starts as the full rectangle: the first row is filled and then copied to the others.
    CPixMap rest(b, 1);
    rest.directValues = 1;
    rest.FillRowSpan(b.left, b.right - 1, b.top, 1);
    for (int32_t y = b.top + 1; y < b.bottom; ++y)
      std::copy_n(rest.RowAddress(b.top), rest.GetRowBytes(), rest.RowAddress(y));
    const auto onLine = [&](int32_t x, int32_t y) { return lineRect.Contains({x, y}) && line.GetPixel(x, y) != 0; };
    for (int32_t y = cut.top; y < cut.bottom; ++y)
      for (int32_t x = cut.left; x < cut.right; ++x)
        if (onLine(x, y)) rest.SetPixel(x, y, 0);
    ARRAY<CPixMap*> found;
    rest.ExtractComponents(1, 1, found);
    std::vector<std::unique_ptr<CPixMap>> parts;
    // Wrapped in owners before any work on them, so every component is freed even when its part is
    // dropped below.
    for (CPixMap* raw : found) parts.emplace_back(raw);
    for (std::unique_ptr<CPixMap>& part : parts) {
      // Grown back over the line pixels next to it.
      plat::Rect pb = part->GetBounds();
      // Makes room for the one-pixel growth on each side without leaving the cell's box.
      pb.Inflate(1, 1);
      pb = plat::Intersect(pb, b);
      part->SetBounds(pb.left, pb.top, pb.right, pb.bottom, 0, true);
      // The pixels are collected first and set afterwards. Setting them during the scan would let
      // the part creep along the line through pixels it had just gained. Parts on both sides may
      // claim the same pixel: with a line at column 15, the parts 10 to 14 and 16 to 20 both take
      // column 15.
      std::vector<plat::Point> grow;
      for (int32_t y = pb.top; y < pb.bottom; ++y)
        for (int32_t x = pb.left; x < pb.right; ++x) {
          if (part->GetPixel(x, y) != 0 || !onLine(x, y)) continue;
          const bool next = (x > pb.left && part->GetPixel(x - 1, y) != 0) ||
                            (x + 1 < pb.right && part->GetPixel(x + 1, y) != 0) ||
                            (y > pb.top && part->GetPixel(x, y - 1) != 0) ||
                            (y + 1 < pb.bottom && part->GetPixel(x, y + 1) != 0);
          if (next) grow.push_back({x, y});
        }
      for (const plat::Point& p : grow) part->SetPixel(p.x, p.y, 1);
      std::unique_ptr<CPixMap> pixels;
      plat::Rect rect = part->GetBounds();
      if (cell->image && cell->image->HasPixels()) {
        // A cell that has an image is divided by its pixels: each part keeps the ink under it and
        // takes its box from that, and a part without ink gives no cell.
        pixels = std::make_unique<CPixMap>(*cell->image, &rect, true);
        pixels->directValues = 1;
        pixels->IntersectPixels(*part);
        if (!pixels->HasPixels()) continue;
        rect = pixels->GetBounds();
      }
      // Width 0.0 lets the constructor derive the width from the new box.
      AddCell(std::make_unique<CShapesInfo>(rect, std::trunc(cell->baseline), 0.0, cell->scale, std::move(pixels)));
    }
  }
  // Each entry is null by now, so nothing is left for old to free.
  old.cells_.clear();
}

// ---- Selection and marks ----

void CShapesList::SetSelection(const CBitArray& bits) {
  selection_ = bits;
  FitSelection();
  // Bits that belong to no cell are cleared. DeselectAll asks only whether the bit set is empty
  // and would report a change for a stray one.
  selection_.SetBit(0, false);
  for (int32_t i = selection_.FindNextSet(GetCount()); i >= 0; i = selection_.FindNextSet(i))
    selection_.SetBit(i, false);
  dominantScaleStale = 1;
}

// Returns 1 only when the state really changed, which is how SelectByRegion knows whether anything
// happened. Only then is the cell redrawn.
int32_t CShapesList::SetCellSelected(int32_t i, bool on, CShapesView* view) {
  if (i < 1 || i > GetCount()) return 0;
  if (selection_.GetBit(i) == on) return 0;
  selection_.SetBit(i, on);
  if (view) InvalidateCell(i, view, false);
  if (on) lastSelected = i;
  dominantScaleStale = 1;
  return 1;
}

// Mode 0 selects just the cell at the point, or clears the selection where there is none. Mode 1
// toggles the cell, mode 2 can only deselect it, and other modes do nothing.
void CShapesList::SelectAt(plat::Point point, int32_t mode, CShapesView* view) {
  bool selected = false;
  const int32_t i = FindCellAtPoint(point, &selected);
  switch (mode) {
    case 0:
      if (i == 0) {
        if (DeselectAll() && view) view->InvalidateAll();
        return;
      }
      // Deselecting one by one, and skipping the cell that was hit, redraws only the cells that
      // change.
      for (int32_t k = selection_.FindNextSet(0); k > 0 && k <= GetCount(); k = selection_.FindNextSet(k))
        if (k != i) SetCellSelected(k, false, view);
      SetCellSelected(i, true, view);
      break;
    case 1:
      if (i) SetCellSelected(i, !selected, view);
      break;
    case 2:
      if (i && selected) SetCellSelected(i, false, view);
      break;
    default:
      break;
  }
}

bool CShapesList::SelectByRegion(const plat::Rect& region, const CBitArray& previousBits, int32_t mode,
                                 CShapesView* view) {
  bool changed_ = false;
  for (int32_t i = 1; i <= GetCount(); ++i) {
    // The state is worked out from previousBits, not from the present selection, so repeated calls
    // with a growing or shrinking region don't build up. In mode 1 a cell selected before goes off
    // while the region touches it and comes back on when the region leaves it.
    const bool inside = !plat::Intersect(cells_[static_cast<size_t>(i - 1)]->bounds, region).IsEmpty();
    const bool before = previousBits.GetBit(i);
    bool on = inside;
    if (mode == 1)
      on = inside != before;
    else if (mode == 2)
      on = before && !inside;
    if (SetCellSelected(i, on, view)) changed_ = true;
  }
  return changed_;
}

bool CShapesList::DeselectAll() {
  const bool any = !selection_.IsEmpty();
  selection_.ClearAll();
  if (any) dominantScaleStale = 1;
  return any;
}

void CShapesList::InvertSelection() {
  for (int32_t i = 1; i <= GetCount(); ++i) selection_.SetBit(i, !selection_.GetBit(i));
  dominantScaleStale = 1;
}

// Where boxes overlap the lowest number wins. 0 means that no cell holds the point.
int32_t CShapesList::FindCellAtPoint(plat::Point point, bool* selected) const {
  if (selected) *selected = false;
  for (int32_t i = 1; i <= GetCount(); ++i) {
    if (cells_[static_cast<size_t>(i - 1)]->bounds.Contains(point)) {
      if (selected) *selected = selection_.GetBit(i);
      return i;
    }
  }
  return 0;
}

// Without a selection the result is empty; it doesn't fall back to all cells as TargetCells does.
std::vector<plat::Rect> CShapesList::GetSelectionRegion() const {
  std::vector<plat::Rect> out;
  for (int32_t i = selection_.FindNextSet(0); i > 0 && i <= GetCount(); i = selection_.FindNextSet(i))
    out.push_back(cells_[static_cast<size_t>(i - 1)]->bounds);
  return out;
}

std::vector<plat::Rect> CShapesList::GetSelectionRegionInView(const CShapesView& view) const {
  std::vector<plat::Rect> out = GetSelectionRegion();
  for (plat::Rect& r : out) r = view.ImageToClientRect(r);
  return out;
}

// ---- Baselines, widths and scale ----

bool CShapesList::AdjustCellValue(double value, int32_t i, bool add, CShapesView* view) {
  std::vector<int32_t> targets;
  // A selection takes precedence over i. Without one only cell i changes, and an i outside the
  // list changes nothing.
  if (HasSelection()) {
    targets = TargetCells();
  } else if (i >= 1 && i <= GetCount()) {
    targets.push_back(i);
  }
  bool any = false;
  for (int32_t k : targets) {
    CShapesInfo* cell = cells_[static_cast<size_t>(k - 1)];
    const double next = add ? cell->baseline + value : value;
    if (next == cell->baseline) continue;
    // Redrawn at the old place and again at the new one, since the rectangle follows the baseline.
    if (view) InvalidateCell(k, view, false);
    cell->baseline = next;
    if (view) InvalidateCell(k, view, false);
    any = true;
  }
  if (any) Touch();
  return any;
}

// All targets get one common value. Mode 0 takes the smallest baseline, mode 2 the largest, mode 3
// searches the image, and any other mode takes the rounded mean: 40, 41 and 45 give 40, 45 and 42
// for modes 0, 2 and 1.
void CShapesList::AlignBaselines(int32_t mode, const CPixMap* image, CShapesView* view) {
  if (mode == 3 && !image) throw PixMapException(ErrCode::kNoPixels, "no image to find the baseline in");
  const std::vector<int32_t> targets = TargetCells();
  if (targets.empty()) return;
  double value = 0.0;
  if (mode == 3) {
    plat::Rect u;
    // The search covers the box around all targets together, so they should belong to one line of
    // letters.
    for (int32_t k : targets) u = plat::Union(u, cells_[static_cast<size_t>(k - 1)]->bounds);
    value = image->FindBaseline(u.left, u.top, u.right, u.bottom);
  } else {
    double lo = cells_[static_cast<size_t>(targets[0] - 1)]->baseline, hi = lo, sum = 0.0;
    for (int32_t k : targets) {
      const double v = cells_[static_cast<size_t>(k - 1)]->baseline;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      sum += v;
    }
    value = mode == 0 ? lo : mode == 2 ? hi : NearestHalfDown(sum / static_cast<double>(targets.size()));
  }
  for (int32_t k : targets) {
    if (view) InvalidateCell(k, view, false);
    cells_[static_cast<size_t>(k - 1)]->baseline = value;
    if (view) InvalidateCell(k, view, false);
  }
  Touch();
}

void CShapesList::SetCellsScale(double value) {
  value = RoundToHundredths(value);
  // An empty list keeps the value as its own scale, which GetDominantScale then returns.
  if (cells_.empty()) {
    scale = value;
  } else {
    for (int32_t k : TargetCells()) cells_[static_cast<size_t>(k - 1)]->scale = value;
  }
  Touch();
  UpdateToolsScale(value);
}

void CShapesList::ScaleFromBaselines() {
  for (int32_t k : TargetCells()) {
    CShapesInfo* cell = cells_[static_cast<size_t>(k - 1)];
    // The height above the baseline is taken as 7/10 of the scale: 35 pixels give 50.
    cell->scale = (cell->baseline - cell->bounds.top) * 10.0 / 7.0;
  }
  Touch();
  // The scales just computed serve only as votes. The most frequent one, rounded to hundredths,
  // then replaces them on all targets.
  SetCellsScale(GetDominantScale());
}

// The most frequent scale among the targets; in a tie the smallest wins, so 48 and 50 once each
// give 48. Values are compared exactly, so 50.0 and 50.01 are counted apart. The call also
// refreshes the cached result and the tools scale.
double CShapesList::GetDominantScale() {
  double result = scale;
  if (!cells_.empty()) {
    // Counted by value in ascending order; the sort by count keeps that order among equals.
    struct SScaleData {
      double value;
      int32_t count;
    };
    std::map<double, int32_t> counts;
    for (int32_t k : TargetCells()) ++counts[cells_[static_cast<size_t>(k - 1)]->scale];
    std::vector<SScaleData> byCount;
    for (const auto& [value, count] : counts) byCount.push_back({value, count});
    std::stable_sort(byCount.begin(), byCount.end(), [](const SScaleData& a, const SScaleData& b) { return a.count > b.count; });
    // A list with cells has at least one target, so there is a first entry.
    result = byCount.front().value;
  }
  dominantScale = result;
  dominantScaleStale = 0;
  UpdateToolsScale(result);
  return result;
}

// The mean height above the baseline, divided by 7/10 as in ScaleFromBaselines. With no cell to
// count it returns 0 instead of dividing by zero.
double CShapesList::EstimateEmSize(bool selectedOnly) const {
  double sum = 0.0;
  int32_t n = 0;
  for (int32_t i = 1; i <= GetCount(); ++i) {
    if (selectedOnly && !IsSelected(i)) continue;
    const CShapesInfo* cell = cells_[static_cast<size_t>(i - 1)];
    sum += cell->baseline - cell->bounds.top;
    ++n;
  }
  return n ? sum / n * 10.0 / 7.0 : 0.0;
}

void CShapesList::TrimCellsToContent(const CPixMap* image, CShapesView* view) {
  if (!image) throw PixMapException(ErrCode::kNoPixels, "no image to trim cells to");
  // Each cell is redrawn before and after, because trimming may shrink its box. A cell for which
  // no content is found keeps its box.
  for (int32_t k : TargetCells()) {
    if (view) InvalidateCell(k, view, false);
    cells_[static_cast<size_t>(k - 1)]->TrimToContent(*image);
    if (view) InvalidateCell(k, view, false);
  }
  Touch();
}

void CShapesList::GrabCellImages(const CPixMap& image, CShapesView* view) {
  for (int32_t k : TargetCells())
    if (cells_[static_cast<size_t>(k - 1)]->GrabImage(image) && view) InvalidateCell(k, view, false);
  Touch();
}

void CShapesList::FreeCellImages(CShapesView* view) {
  for (int32_t k : TargetCells())
    if (cells_[static_cast<size_t>(k - 1)]->ReleaseImages() && view) InvalidateCell(k, view, false);
  Touch();
}

void CShapesList::MakeCellsMask(CPixMap& image) const {
  const bool any = HasSelection();
  for (int32_t i = 1; i <= GetCount(); ++i) {
    if (any && !IsSelected(i)) continue;
    const CShapesInfo* cell = cells_[static_cast<size_t>(i - 1)];
    // A cell with an image adds its exact pixels, one without adds its whole box.
    if (cell->image && cell->image->HasPixels())
      image.OrPixels(*cell->image);
    else
      image.AddFilledRect(cell->bounds);
  }
}

int32_t CShapesList::CountImportRecords(bool placeAll) const {
  // Must choose cells by the same rule as BuildImportRecords, so that the count matches the number
  // of records.
  return placeAll || !HasSelection() ? GetCount() : CountSelected();
}

std::vector<SCellRecord> CShapesList::BuildImportRecords(const CPixMap* image, bool placeAll, int32_t firstCode,
                                                         bool byRows, double* meanScale) const {
  const bool all = placeAll || !HasSelection();
  // A borrowing list is sorted in place of this one, so the order of the cells here doesn't
  // change.
  CShapesList order(true);
  for (int32_t i = 1; i <= GetCount(); ++i)
    if (all || IsSelected(i)) order.AddCell(cells_[static_cast<size_t>(i - 1)]);
  // A grid's rows are read as they were separated; the cells are the list's.
  if (byRows && GridRows()) {
    order.rows_ = rows_;
    order.gridRows_ = gridRows_;
  }
  // Sorting assigns rows to the borrowed cells; the list's own rows stay.
  std::vector<int32_t> rows;
  // The sort writes row numbers into the shared cells, so they are saved before it and put back
  // right after.
  for (const CShapesInfo* c : cells_) rows.push_back(c->row);
  order.SortCells(image, byRows);
  for (size_t i = 0; i < cells_.size(); ++i) cells_[i]->row = rows[i];
  // The mean over all cells, even when only the selected ones are exported. It stands in for the
  // size of a cell whose scale is 0.
  const double em = EstimateEmSize(false);
  std::vector<SCellRecord> records;
  double sum = 0;
  for (int32_t k = 1; k <= order.GetCount(); ++k) {
    const CShapesInfo& c = *order.GetCell(k);
    SCellRecord r;
    r.left = c.bounds.left;
    r.top = c.bounds.top;
    r.right = c.bounds.right;
    r.bottom = c.bounds.bottom;
    // The mask is the cell's own image, not a copy, so the record may be used only while the cell
    // keeps that image.
    r.mask = c.image.get();
    // Measured down from the cell's top: baseline 40 with top 12 gives 28.
    r.baseline = c.baseline - c.bounds.top;
    r.advance = c.width;
    r.size = c.scale != 0 ? c.scale : em;
    r.ordinal = static_cast<uint16_t>(k - 1);
    // A firstCode of -1 leaves all records unnumbered. Otherwise numbers follow the sorted order:
    // 65 gives 65, 66, 67.
    r.number = firstCode == -1 ? -1 : firstCode + (k - 1);
    sum += r.size;
    records.push_back(r);
  }
  if (meanScale) *meanScale = records.empty() ? 0 : sum / static_cast<double>(records.size());
  return records;
}
