// The separators that split a 1-bit image of a sheet of letters into cells: along ruled grid
// lines (CGridsSeparator), along empty rows and columns (CNonGridsSeparator), along a smoothed
// profile for uneven rows (CIrregularSeparator), or one cell per connected shape
// (CAreasSeparator). The first three give their cells the baseline of their band (and the grid
// separator, on a turned page, the rows); the last leaves rows and baselines to
// CShapesList::FinishSeparation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/app_settings.h"
#include "platform/core/geometry.h"

class CPixMap;
class CShapesList;
struct SAutosplitOptions;

class CShapesSeparator {
public:
  // Empties the list. minInk: the fewest set pixels a cell may hold. The band separators find
  // baselines in the image when createBaselines is set (else they take the bands' last rows);
  // without it, as the installed settings say.
  CShapesSeparator(const CPixMap* image, CShapesList* list, int32_t minInk);
  CShapesSeparator(const CPixMap* image, CShapesList* list, int32_t minInk, bool createBaselines);
  virtual ~CShapesSeparator() = default;
  CShapesSeparator(const CShapesSeparator&) = delete;
  CShapesSeparator& operator=(const CShapesSeparator&) = delete;

  // 1 when the cells have their baselines, 0 when the image has no set pixel (or, for the
  // areas separator, always).
  virtual int32_t Separate() = 0;
  // The separator put the rows of its cells into the list.
  bool FoundRows() const { return rowsFound; }

  // The band separators stop at this many cells.
  static constexpr int32_t kMaxBandCells = 1000;

protected:
  // The candidate's set pixels over rows top..last - 1 reach minInk.
  bool HasEnoughInk(int32_t left, int32_t right, int32_t top, int32_t last) const;
  // Appends a cell of a band separator (no image), while the list is below the cell limit.
  void AddBandCell(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t baseline);
  // Set pixels of rows [top, bottom) between columns left and right (both included), and of
  // columns [left, right) between rows top and bottom - 1.
  std::vector<int32_t> RowProfile(int32_t left, int32_t right, int32_t top, int32_t bottom) const;
  std::vector<int32_t> ColumnProfile(int32_t left, int32_t right, int32_t top, int32_t bottom) const;
  bool CreateBaselines() const { return createBaselines; }

  const CPixMap* image;
  CShapesList* list;
  int32_t minInk;
  bool createBaselines;
  bool rowsFound = false;
};

// What a separation along a grid's ruled lines knew of its rows, left with the cell list in
// memory (never in its stream) for the commands that find rows and baselines again after an
// edit: where each row's band lies across the page, following the lines' lean and bow, and how
// the pass made its 1-bit image, so that it can read the page again as it read it.
struct SGridRows {
  // Each row's band, top to bottom: its line above and below at every `step`th column from
  // `left`, straight between those, level past both ends.
  int32_t left = 0, step = 16;
  std::vector<std::vector<int32_t>> tops, bottoms;
  SAutosplitOptions options;

  int32_t Rows() const { return static_cast<int32_t>(tops.size()); }
  int32_t Top(int32_t row, int32_t x) const { return At(tops[static_cast<size_t>(row)], x); }
  int32_t Bottom(int32_t row, int32_t x) const { return At(bottoms[static_cast<size_t>(row)], x); }
  // The row of a cell: the band that holds its middle, else the nearest one.
  int32_t RowOf(const plat::Rect& cell) const;

private:
  int32_t At(const std::vector<int32_t>& line, int32_t x) const;
};

// Ruled lines are found over the whole page, across it and upright, each followed along its own
// lean or bow (a page scanned a little turned, or photographed not lying flat), and counted with
// its gaps bridged (dashed lines, lines faded into pieces); each cell is the upright rectangle
// inside its box's four lines, and its baseline follows its band's lean.
class CGridsSeparator : public CShapesSeparator {
public:
  using CShapesSeparator::CShapesSeparator;
  int32_t Separate() override;
  // The pixels the last separation's check of its cells looked at: a measure of its work that
  // does not depend on the machine.
  int64_t CheckVisits() const { return checkVisits_; }
  // The options the image was made 1 bit with: the separation leaves its rows in the list.
  void KeepRows(const SAutosplitOptions& options) { keepRows_ = options; }
  // On the 1-bit image made as the list's rows say (a separator made without a list): each row
  // of the list takes the band it was found in, and its cells the baselines the separation
  // gives the cells of such a band (a cell it did not make: as far down as the band lies
  // across it, in the box its middle lies in). A row whose band is not found, and its cells,
  // keep their baselines.
  void FindBaselinesAgain(CShapesList& cells, const SGridRows& rows) const;

private:
  struct SPage;
  struct SBand;
  // The page read as the separation reads it: its lines, bands and boxes, and the cells of the
  // bands that hold them; none on an empty page.
  std::unique_ptr<SPage> ReadPage() const;
  // Row bounds that give each band's cells, top to bottom, their own row.
  void SetRowsOfBands(const std::vector<std::vector<plat::Rect>>& bands);

  int64_t checkVisits_ = 0;
  std::optional<SAutosplitOptions> keepRows_;
};

class CNonGridsSeparator : public CShapesSeparator {
public:
  using CShapesSeparator::CShapesSeparator;
  int32_t Separate() override;
};

class CIrregularSeparator : public CShapesSeparator {
public:
  using CShapesSeparator::CShapesSeparator;
  int32_t Separate() override;
  // Each value becomes the mean of its weighted neighbours within 4 (e^(-d^2/4)), divided by
  // the number of neighbours, then rescaled so that the largest is s. A profile that smooths
  // to all 0s stays 0.
  static void GaussSmooth(std::vector<int32_t>& profile, int32_t s);
};

class CAreasSeparator : public CShapesSeparator {
public:
  using CShapesSeparator::CShapesSeparator;
  int32_t Separate() override;
};

// Erases every 4-connected shape of fewer than `minimum` pixels from a 1-bit image.
void RemoveSpots(CPixMap& image, int32_t minimum);

// Thresholds (or copies a 1-bit) image into a 1-bit mask of the mask's bounds, inverted and
// cleaned of spots as the options say.
void MakeSeparationMask(const CPixMap& image, CPixMap& mask, const SAutosplitOptions& options);
// Separate Shapes on an image with the options: the mask, the chosen separator into the list
// (a method outside 1 to 4 leaves it as it was), then rows and baselines.
void SeparateImage(const CPixMap& image, CShapesList& list, const SAutosplitOptions& options);
// The baselines of a list a grid separation left its rows in, found again on the image as that
// separation found them (FindBaselinesAgain); false, changing nothing, for a list without them.
bool FindGridBaselinesAgain(const CPixMap& image, CShapesList& list);
