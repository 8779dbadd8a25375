// The separated cells of an image: CShapesInfo is one cell (a rectangle holding one shape, with
// its baseline, advance width, em size and an optional mask of its own pixels), CShapesList the
// cells of an image in reading order with the rows they were sorted into, a selection, the
// view's marks and the threshold settings the cells were found with.
//
// Rectangles exclude their right and bottom edges unless an operation says otherwise; cell
// indices are 1-based unless an operation says 0-based. Values kept as doubles are stored in
// streams as the value x 32768, rounded to the nearest integer with halves down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bitmapfont/model/cell_record.h"
#include "foundation/bit_array.h"
#include "platform/core/geometry.h"

class CDrawDC;
class COutlineContour;
class CPixMap;
class CPixMapMaskFrame;
class LStream;
struct SGridRows;

// What the cell list needs of the view that shows it: image rectangles in client coordinates,
// the zoom and scroll that place a cell's mask, and invalidation.
class CShapesView {
public:
  virtual ~CShapesView() = default;
  virtual plat::Rect ImageToClientRect(const plat::Rect& imageRect) const = 0;
  // z > 1 shows an image pixel as z x z client pixels, z <= -1 one client pixel per -z image
  // pixels, 1 actual size.
  virtual int16_t GetZoom() const = 0;
  // The client point of an image point is its zoomed point minus this offset (the scroll
  // position less the centring offset).
  virtual plat::Point GetClientOffset() const = 0;
  virtual void InvalidateClientRect(const plat::Rect& clientRect) = 0;
  virtual void InvalidateAll() = 0;
};

// The cell tools' shared scale: the Scale tool and the Tool Options panel show it; the panel
// installs the listener that rewrites its fields when the cell list changes the value.
double GetCellToolsScale();
void SetCellToolsScale(double value);
using CellToolsScaleListener = void (*)(double value);
CellToolsScaleListener SetCellToolsScaleListener(CellToolsScaleListener listener);

class CShapesInfo {
public:
  // A baseline of exactly 0 becomes the bottom edge, a width of 0 or less right - left + 1, a
  // scale of 0 or less |baseline - top|. The cell takes the image over.
  CShapesInfo(const plat::Rect& rect, double baseline, double width, double scale,
              std::unique_ptr<CPixMap> image = nullptr);
  CShapesInfo();
  // Rectangle, baseline, width, scale and a duplicate of the image; row 0, no mask frame.
  CShapesInfo(const CShapesInfo& other);
  // The same, keeping the row too.
  CShapesInfo& operator=(const CShapesInfo& other);
  ~CShapesInfo();

  // New bounds; unless the top or the bottom edge stays, the baseline keeps its distance from
  // the top (truncated). Returns the new width, right - left + 1.
  double SetBounds(const plat::Rect& rect);
  // Moves the rectangle and the baseline; drops the image.
  void Offset(int32_t dx, int32_t dy);
  // The rectangle shrinks to the painted pixels of the image inside it (kept when there are
  // none); width right - left + 1.
  void TrimToContent(const CPixMap& source);
  // The rectangle covers both, the other's pixels join this one's image (copied when this
  // cell has none), the baseline becomes the larger one, width right - left + 1.
  void Unite(const CShapesInfo& other);
  // The painted pixels of the source inside the rectangle become the cell's image (trimmed);
  // 0 when the rectangle misses the source or nothing is painted there.
  int32_t GrabImage(const CPixMap& source);
  void FreeImages();
  // Drops the image and mask frame; whether there was an image.
  bool ReleaseImages();
  void SetImage(std::unique_ptr<CPixMap> image);
  // The part of the cell under an image point: 2 top-left, 3 top-right, 5 bottom-right, 4
  // bottom-left corner, 6 the baseline band, 7 left, 8 top, 9 right, 10 bottom edge, 1 inside,
  // 0 outside; the tolerance follows the zoom.
  int32_t HitTest(plat::Point point, int32_t zoom) const;
  // The mask frame of the image, built on first use; null without an image.
  const CPixMapMaskFrame* GetMaskFrame();

  // The cell record of the "Shps" payload, and its values block alone.
  void Write(LStream& stream) const;
  void Read(LStream& stream);
  void WriteValues(LStream& stream) const;
  void ReadValues(LStream& stream);

  double baseline = 0.0;
  double width = 0.0;
  double scale = 0.0;
  plat::Rect bounds;
  std::unique_ptr<CPixMap> image;
  std::unique_ptr<CPixMapMaskFrame> maskFrame;
  int32_t row = 0;
};

// The row list: int32 row bounds, start and exclusive end of each row in turn, kept sorted.
// Its capacity follows the growth of the program's arrays (the larger of what is needed and
// the capacity plus the growth step) and is stored with the list.
class CRowList {
public:
  explicit CRowList(int32_t growth = 10) : growth_(growth) {}

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  int32_t GetCapacity() const { return capacity_; }
  int32_t GetGrowth() const { return growth_; }
  int32_t operator[](int32_t i) const { return items_[static_cast<size_t>(i)]; }
  const std::vector<int32_t>& Items() const { return items_; }
  // Pairs of bounds; an odd last bound is no row.
  int32_t GetRowCount() const { return GetCount() / 2; }
  int32_t RowStart(int32_t r) const { return items_[static_cast<size_t>(2 * r)]; }
  int32_t RowEnd(int32_t r) const { return items_[static_cast<size_t>(2 * r + 1)]; }

  // Inserts by binary search; an equal bound goes where the search stops.
  void Insert(int32_t value);
  void RemoveAt(int32_t index);
  void RemoveAll() { items_.clear(); }
  // Empties the list and frees its storage.
  void Free();
  // The stored form's fields: bounds with the capacity and growth they were kept with.
  void Assign(std::vector<int32_t> items, int32_t capacity, int32_t growth);

private:
  void Reserve(int32_t n);

  std::vector<int32_t> items_;
  int32_t capacity_ = 0;
  int32_t growth_;
};

// Separation options read by the finishing steps (section "Autosplit").
struct SAutosplitOptions;

struct SSeparationOptions {
  int32_t SmartSplit = 1;
  int32_t MergeCells = 1;
  int32_t IntersectionArea = 50;
  int32_t MergeUnderlaying = 1;
  int32_t UnderlayingArea = 50;
  int32_t CreateBaselines = 1;
  // The installed settings record's values.
  static SSeparationOptions FromSettings();
  // The values of a separation's options.
  static SSeparationOptions Of(const SAutosplitOptions& options);
};

class CShapesList {
public:
  // A borrowing list holds cells another list owns and never frees them.
  explicit CShapesList(bool borrowsCells = false);
  virtual ~CShapesList();
  CShapesList(const CShapesList&) = delete;
  CShapesList& operator=(const CShapesList&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(cells_.size()); }
  bool BorrowsCells() const { return borrowsCells_ != 0; }

  // Cells.
  // Appends (the list owns the cell unless it borrows); returns the new count.
  int32_t AddCell(CShapesInfo* cell);
  int32_t AddCell(std::unique_ptr<CShapesInfo> cell) { return AddCell(cell.release()); }
  // A cell of the rectangle clipped to the image (when one is given), with default values and
  // the mask as its image. 0 when the rectangle is empty: nothing added and the caller keeps
  // the mask; otherwise the list took it.
  int32_t AddCellFromRect(const plat::Rect& rect, const CPixMap* image, std::unique_ptr<CPixMap>& mask);
  // Cell i (1-based) and whether it is selected; null outside the list.
  CShapesInfo* GetCell(int32_t i, bool* selected = nullptr) const;
  // Cell at 0-based position i, for a caller that changes it.
  CShapesInfo* ModifyCell(int32_t i);
  // Removes cell i and hands it over; a borrowing list hands over a copy.
  std::unique_ptr<CShapesInfo> DetachCell(int32_t i);
  // Removes n cells from first (freeing them unless the list borrows). Selection bits and the
  // active cell follow the cells behind; the marked cell is cleared.
  void RemoveCells(int32_t n, int32_t first);
  void DeleteAllCells();
  // Cell i to the end of the other list (a pointer when ownership allows, else a copy; an
  // owning list gives nothing to a borrowing one).
  void MoveCellTo(int32_t i, CShapesList& other);
  // Cell i appended to the other list: the pointer when it borrows, else a copy.
  void AppendCellCopy(int32_t i, CShapesList& other) const;
  // Takes every cell of the other list, which is left empty.
  void TakeCells(CShapesList& other);
  // Copies of everything of the other list: cells (with their rows), selection, rows (with the
  // grid's), scale, settings and active cell.
  void Assign(const CShapesList& other);
  // Exchanges cells, selection, rows (with the grid's), scale, threshold settings and active
  // cell with the other list (both owning, or both borrowing; otherwise nothing happens).
  void Exchange(CShapesList& other);
  // The other (borrowing) list gets pointers to all or the selected cells, with the rows (and
  // the grid's), settings and scale.
  void CopyCellsTo(CShapesList& other, bool all) const;
  // One cell covering every cell: union of rectangles and images, largest baseline and scale.
  std::unique_ptr<CShapesInfo> UniteCells() const;
  // Cell a absorbs cell b (0-based positions); b is freed.
  void MergeCells(int32_t a, int32_t b);
  // Cuts cell i at y (horizontal) or x; both parts are appended and rows reassigned.
  void SplitCell(int32_t i, bool horizontalCut, int32_t x, int32_t y, const CPixMap* image);
  // Cuts the cells the open polyline crosses into the parts it leaves of them.
  void KnifeSplit(const std::vector<plat::Point>& polyline, const CPixMap* image);

  // Selection and marks.
  bool IsSelected(int32_t i) const { return selection_.GetBit(i); }
  bool HasSelection() const;
  int32_t CountSelected() const;
  // 0 when the bit already has that state.
  int32_t SetCellSelected(int32_t i, bool on, CShapesView* view);
  // Mode 0: only the cell under the point (or none); 1 toggles it; 2 deselects it.
  void SelectAt(plat::Point point, int32_t mode, CShapesView* view);
  // Cells whose rectangles meet the region: mode 0 exactly those, 1 each toggled against its
  // previous bit, 2 the previously selected ones that are not inside. Whether a bit changed.
  bool SelectByRegion(const plat::Rect& region, const CBitArray& previousBits, int32_t mode, CShapesView* view);
  bool DeselectAll();
  void InvertSelection();
  const CBitArray& GetSelection() const { return selection_; }
  void SetSelection(const CBitArray& bits);
  // The first cell containing the point (right and bottom excluded), or 0.
  int32_t FindCellAtPoint(plat::Point point, bool* selected = nullptr) const;
  // The first cell (among the selected when any are) whose baseline marker holds the client
  // point.
  bool HitTestInView(plat::Point point, int32_t& index, const CShapesView& view) const;
  void SetMarkedCell(int32_t i, CDrawDC* dc, const CShapesView* view);
  // The selected cells' rectangles, in image or client coordinates.
  std::vector<plat::Rect> GetSelectionRegion() const;
  std::vector<plat::Rect> GetSelectionRegionInView(const CShapesView& view) const;

  // Baselines, widths and scale.
  bool AdjustCellValue(double value, int32_t i, bool add, CShapesView* view);
  // Mode 0 smallest, 1 mean, 2 largest baseline, 3 found in the image.
  void AlignBaselines(int32_t mode, const CPixMap* image, CShapesView* view);
  void SetCellsScale(double value);
  void ScaleFromBaselines();
  double GetDominantScale();
  double EstimateEmSize(bool selectedOnly) const;
  void TrimCellsToContent(const CPixMap* image, CShapesView* view);
  void GrabCellImages(const CPixMap& image, CShapesView* view);
  void FreeCellImages(CShapesView* view);
  void MakeCellsMask(CPixMap& image) const;

  // Geometry for views: cell rectangle and baseline marker, grown by 3; false for index 0.
  bool GetCellRects(int32_t i, plat::Rect& cellRect, plat::Rect& baselineRect, const CShapesView* view) const;
  plat::Rect GetCellRectInView(int32_t i, const CShapesView& view) const;
  void InvalidateCell(int32_t i, CShapesView* view, bool baselineOnly) const;
  void DrawCells(CDrawDC& dc, const CShapesView& view, const plat::Rect& clip, bool drawRects, bool drawBaselines,
                 bool drawMasks, bool greenSelection);
  void DrawSelectionFrames(CDrawDC& dc, const CShapesView& view) const;
  void DrawMarkedCell(CDrawDC& dc, const CShapesView& view) const;

  // Separation results (rows, baselines, order).
  void FinishSeparation(const CPixMap* image, bool mergeAllowed, bool baselinesSet);
  // rowsSet: the separator found the rows (bounds in Rows()); the cells are only assigned to them.
  void FinishSeparation(const CPixMap* image, bool mergeAllowed, bool baselinesSet, const SSeparationOptions& options,
                        bool rowsSet = false);
  // Rows and the reading order: across, by the grid's rows where a grid separation left them
  // (each cell in the band its middle lies in, the row list as it is), else by the rows found
  // from the cells in the image (or, without one, by the row list).
  void SortCells(const CPixMap* image, bool horizontal);
  // Finds rows from the cells (the grid's rows are dropped).
  void FindRows(const CPixMap& coverage, bool horizontal);
  void AssignCellsToRows(bool horizontal);
  void FindRowBaselines(const CPixMap& image);
  void SetRowBaseline(int32_t r, int32_t top, int32_t end, bool selectedOnly, const CPixMap& image);
  void SetBaselinesToBottoms();
  void AdjustBaselinesToOutline(const COutlineContour& outline, double resolution);

  // Place Into Font's records of all cells or the selected ones (all when none is selected), in
  // reading order by rows (byRows) or columns: the cell's rectangle and image, the baseline
  // from the top, the width, the scale (the em estimate of all cells where a cell has none),
  // the position and firstCode plus the position (-1 for every record when firstCode is -1).
  // meanScale, when given, receives the records' mean scale.
  std::vector<SCellRecord> BuildImportRecords(const CPixMap* image, bool placeAll, int32_t firstCode, bool byRows,
                                              double* meanScale = nullptr) const;
  int32_t CountImportRecords(bool placeAll) const;
  void MergeOverlappingCells(const CPixMap* image);
  // True when the rows it leaves are those of the cells as they are now.
  bool MergeOverlappingCells(const CPixMap* image, const SSeparationOptions& options);
  // What the last merge spent, a measure of its work that does not depend on the machine: its
  // passes over the cells, the pairs of cells it tested and found to merge, and the steps it
  // took to find the cell each pair names once the merges before it were made.
  struct SMergeWork {
    int32_t passes = 0;
    int64_t tests = 0, pairs = 0, steps = 0;
  };
  const SMergeWork& LastMergeWork() const { return mergeWork_; }
  // Search Baselines: rows, order and baselines found again on the image; a grid separation's
  // rows kept, its cells' baselines found as it found them.
  void RebuildRowsAndBaselines(const CPixMap& image);
  // A 1-bit image of the rectangle with every cell's rectangle filled, shrunk by one pixel on
  // each side when it is more than one pixel wide and high.
  std::unique_ptr<CPixMap> MakeCoverageImage(const plat::Rect& rect) const;
  // The typical cell height: the mean of the heights between half and one and a half times
  // the mean of all; 0 when none lies there.
  int32_t AverageCellHeight() const;

  // Streams: the "Shps" payload and the values-only body. A payload or body that does not hold
  // together throws -50 (a short one the stream's -19, which the document reader reports as -50);
  // Load then leaves an empty list, LoadBody the list as it was.
  void Save(LStream& stream) const;
  void Load(LStream& stream);
  void SaveBody(LStream& stream) const;
  void LoadBody(LStream& stream);
  // The separation file: a document file with only this list; 0 or the error code.
  int32_t SaveSeparationFile(const std::string& path) const;
  int32_t LoadSeparationFile(const std::string& path);

  CRowList& Rows() { return rows_; }
  const CRowList& Rows() const { return rows_; }
  // What a grid separation left of its rows (its row list's rows); null when the list holds
  // none, or the row list is no longer theirs.
  const SGridRows* GridRows() const;
  void SetGridRows(std::shared_ptr<const SGridRows> rows) { gridRows_ = std::move(rows); }

  int32_t changed = 0;
  int32_t markedCell = 0;
  int32_t activeCell = 0;
  int32_t lastSelected = 0;
  double scale = 100.0;
  double dominantScale = 0.0;
  int32_t dominantScaleStale = 1;
  int32_t threshold = 50;
  int32_t thresholdMode = 1;
  int32_t thresholdColor = 0;
  int32_t inverted = 0;

private:
  // Removes n cells from position first - 1 without freeing them, shifting the selection.
  std::vector<CShapesInfo*> ExtractCells(int32_t n, int32_t first);
  void Touch() {
    changed = 1;
    dominantScaleStale = 1;
  }
  // The selection holds a bit for every cell (and bit 0).
  void FitSelection();
  std::unique_ptr<CPixMap> MakeCoverage(const plat::Rect& rect, bool horizontal) const;
  // Frees the cells marked (0-based), keeping the others in order.
  void RemoveMarkedCells(const std::vector<char>& removed);
  // FindRows over the coverage of an area, computed from the cells' rectangles.
  void FindRowsOfCells(const plat::Rect& area, bool horizontal);
  // The same over a list of rectangles, giving the row of each; false, and nothing given,
  // when no rectangle meets the area. Given what the last finding left and which rectangles
  // changed since, only the scan lines of the changed ones are summed again where that gives
  // the same rows.
  struct SRowsOfCells;
  bool FindRowsOfRects(const std::vector<plat::Rect>& rects, const plat::Rect& area, bool horizontal,
                       SRowsOfCells* last, const std::vector<char>* changed, std::vector<int32_t>& rows);
  // The row that takes each rectangle, or -1, by the rows held.
  std::vector<int32_t> RowsOf(const std::vector<plat::Rect>& rects, bool horizontal) const;
  struct SRowProfiles;
  void RowsFromProfiles(const SRowProfiles& profiles, int32_t h);
  // Selected cells, or every cell when none is selected: 1-based indices.
  std::vector<int32_t> TargetCells() const;
  void FreeCell(CShapesInfo* cell) const;
  void UpdateToolsScale(double value) const;

  int32_t borrowsCells_;
  std::vector<CShapesInfo*> cells_;
  CRowList rows_{10};
  // Shared by the copies of the list: never changed once made.
  std::shared_ptr<const SGridRows> gridRows_;
  CBitArray selection_{65536};
  SMergeWork mergeWork_;
};
