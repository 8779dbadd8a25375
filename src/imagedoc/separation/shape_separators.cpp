/*
 * Splits a bilevel picture into cells by one of four methods and adds them to a shapes list.
 * SeparateImage first makes a one-bit mask with the options' threshold, inversion and noise
 * removal, runs the chosen separator over it, then passes the outcome to the list to finish. Two
 * of the separators work from ink profiles: runs of inked rows become bands, and runs of inked
 * columns within a band become cells. FindGridBaselinesAgain rebuilds the mask from the options
 * kept with the grid's rows, so the page is read again as it was separated.
 */
#include "imagedoc/separation/shape_separators.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/array.h"
#include "foundation/numbers.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_filler.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/app_settings.h"

CShapesSeparator::CShapesSeparator(const CPixMap* imageIn, CShapesList* listIn, int32_t minInkIn)
    : CShapesSeparator(imageIn, listIn, minInkIn, SSeparationOptions::FromSettings().CreateBaselines != 0) {}

CShapesSeparator::CShapesSeparator(const CPixMap* imageIn, CShapesList* listIn, int32_t minInkIn, bool baselines)
    : image(imageIn), list(listIn), minInk(minInkIn), createBaselines(baselines) {
  // Constructing a separator empties the list, so a caller that must keep its cells passes null,
  // as FindGridBaselinesAgain does.
  if (list) list->DeleteAllCells();
}

bool CShapesSeparator::HasEnoughInk(int32_t left, int32_t right, int32_t top, int32_t last) const {
  // Callers pass stretches already found to hold ink, so a minimum of one needs no counting.
  if (minInk <= 1) return true;
  int64_t ink = 0;
  for (int32_t y = top; y < last; ++y) {
    ink += image->CountRowPixels(left, right, y);
    // Stops at the row that reaches the minimum, so a dense cell costs only a few rows.
    if (ink >= minInk) return true;
  }
  return false;
}

void CShapesSeparator::AddBandCell(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t baseline) {
  // Cells past the limit are dropped without a sign; the grid separator trims its bands beforehand
  // so that its rows match the cells held.
  if (list->GetCount() >= kMaxBandCells) return;
  list->AddCell(std::make_unique<CShapesInfo>(plat::Rect{left, top, right, bottom},
                                              static_cast<double>(baseline), 0.0, 0.0));
}

std::vector<int32_t> CShapesSeparator::RowProfile(int32_t left, int32_t right, int32_t top, int32_t bottom) const {
  std::vector<int32_t> p(static_cast<size_t>(std::max(bottom - top, 0)));
  for (int32_t y = top; y < bottom; ++y) p[static_cast<size_t>(y - top)] = image->CountRowPixels(left, right, y);
  return p;
}

// Entry k counts column left + k over rows top to bottom - 1. At depth 1, columns and rows outside
// the picture add nothing, so their entries stay zero.
std::vector<int32_t> CShapesSeparator::ColumnProfile(int32_t left, int32_t right, int32_t top, int32_t bottom) const {
  std::vector<int32_t> p(static_cast<size_t>(std::max(right - left, 0)));
  if (p.empty()) return p;
  const plat::Rect& b = image->GetBounds();
  if (image->GetDepth() != 1) {
    for (int32_t x = left; x < right; ++x) p[static_cast<size_t>(x - left)] = image->CountColumnPixels(top, bottom - 1, x);
    return p;
  }
  // Row by row over the set bits, rather than column by column over every pixel.
  const int32_t x0 = std::max(left, b.left) - b.left, x1 = std::min(right, b.right) - b.left;
  // Turns a column counted from the picture's left edge into a profile index: with b.left 10 and
  // left 7 it is 3, so the picture's first column lands in p[3].
  const int32_t shift = b.left - left;
  for (int32_t y = std::max(top, b.top); y < std::min(bottom, b.bottom) && x0 < x1; ++y) {
    const uint8_t* row = image->RowAddress(y);
    for (int32_t rel = x0; rel < x1;) {
      // Whole bytes are taken only on a byte boundary with all eight columns in range; the ragged
      // ends go pixel by pixel below.
      if ((rel & 7) == 0 && rel + 8 <= x1) {
        // Visits just the set bits, the high bit being the leftmost pixel: 0x28 gives k = 2, then
        // k = 4, and an empty byte costs one test.
        for (auto bits = row[rel >> 3]; bits != 0;) {
          const int k = std::countl_zero(bits);
          ++p[static_cast<size_t>(rel + k + shift)];
          bits = static_cast<uint8_t>(bits & ~(0x80u >> k));
        }
        rel += 8;
      } else {
        if ((row[rel >> 3] >> (7 - (rel & 7))) & 1) ++p[static_cast<size_t>(rel + shift)];
        ++rel;
      }
    }
  }
  return p;
}

int32_t CNonGridsSeparator::Separate() {
  plat::Rect content;
  if (!image || !image->GetContentBounds(content, true)) return 0;
  const plat::Rect b = image->GetBounds();
  const int32_t height = b.Height(), width = b.Width();
  std::vector<int32_t> raw = RowProfile(b.left, b.right - 1, b.top, b.bottom);
  std::vector<int32_t> rows = raw;
  // Averages from the untouched copy, so smoothed rows don't feed into the next. Counts 5, 0, 5
  // give 3 in the middle and close a one-row gap, while a lone row of 2 falls to 0 and is dropped.
  for (int32_t i = 1; i + 1 < height; ++i)
    rows[static_cast<size_t>(i)] = (raw[static_cast<size_t>(i - 1)] + raw[static_cast<size_t>(i)] + raw[static_cast<size_t>(i + 1)]) / 3;
  const bool baselines = CreateBaselines();
  for (int32_t i = 0; i < height;) {
    if (rows[static_cast<size_t>(i)] == 0) {
      ++i;
      continue;
    }
    const int32_t j = i;
    int32_t k = j;
    while (k < height && rows[static_cast<size_t>(k)] != 0) ++k;
    const int32_t top = b.top + j, end = b.top + k;
    const int32_t baseline = baselines ? image->FindBaseline(b.left, top, b.left + width, end) : end;
    // Columns are not smoothed, so a single empty column parts two cells.
    const std::vector<int32_t> columns = ColumnProfile(b.left, b.right, top, end);
    for (int32_t x = 0; x < width;) {
      if (columns[static_cast<size_t>(x)] == 0) {
        ++x;
        continue;
      }
      const int32_t u = x;
      while (x < width && columns[static_cast<size_t>(x)] != 0) ++x;
      if (HasEnoughInk(b.left + u, b.left + x - 1, top, end)) AddBandCell(b.left + u, top, b.left + x, end, baseline);
    }
    i = k;
  }
  return 1;
}


// Smooths the profile over four neighbours either way and rescales it so that its peak becomes s.
// Dividing by the samples used instead of the sum of weights leaves a constant factor away from
// the ends, which the rescaling cancels.
void CIrregularSeparator::GaussSmooth(std::vector<int32_t>& profile, int32_t s) {
  const auto n = static_cast<int32_t>(profile.size());
  std::vector<int32_t> smoothed(profile.size());
  double weights[9];
  for (int32_t d = -4; d <= 4; ++d) weights[d + 4] = std::exp(-static_cast<double>(d * d) / 4.0);
  int32_t largest = 0;
  for (int32_t j = 0; j < n; ++j) {
    double sum = 0.0;
    int32_t used = 0;
    for (int32_t d = -4; d <= 4; ++d) {
      if (j + d < 0 || j + d >= n) continue;
      sum += profile[static_cast<size_t>(j + d)] * weights[d + 4];
      ++used;
    }
    smoothed[static_cast<size_t>(j)] = static_cast<int32_t>(NearestHalfDown(sum / used));
    largest = std::max(largest, smoothed[static_cast<size_t>(j)]);
  }
  // A profile that smooths to nothing stays zero rather than dividing by zero; the 64-bit product
  // keeps large counts from overflowing.
  for (int32_t j = 0; j < n; ++j)
    profile[static_cast<size_t>(j)] =
        largest == 0 ? 0 : static_cast<int32_t>(int64_t{s} * smoothed[static_cast<size_t>(j)] / largest);
}

int32_t CIrregularSeparator::Separate() {
  plat::Rect c;
  if (!image || !image->GetContentBounds(c, true)) return 0;
  std::vector<int32_t> rows = RowProfile(c.left, c.right - 1, c.top, c.bottom);
  // With a peak of 50, the tests against 1 below part bands where ink falls under a twenty-fifth
  // of the densest row: for a peak of 200, 8 scales to 2 and is kept, 7 scales to 1 and is a gap.
  GaussSmooth(rows, 50);
  const auto rowAt = [&](int32_t y) { return rows[static_cast<size_t>(y - c.top)]; };
  const bool baselines = CreateBaselines();
  for (int32_t y = c.top; y < c.bottom;) {
    while (y < c.bottom && rowAt(y) <= 1) ++y;
    if (y == c.bottom) break;
    const int32_t top = y;
    while (y < c.bottom && rowAt(y) > 1) ++y;
    const int32_t end = y;
    const int32_t baseline = baselines ? image->FindBaseline(c.left, top, c.right, end - 1) : end - 1;
    std::vector<int32_t> columns = ColumnProfile(c.left, c.right, top, end);
    // Scaled to this band's own peak, so a faint band is split by its own density, not the page's.
    GaussSmooth(columns, 50);
    const auto columnAt = [&](int32_t x) { return columns[static_cast<size_t>(x - c.left)]; };
    for (int32_t x = c.left; x < c.right;) {
      while (x < c.right && columnAt(x) < 2) ++x;
      if (x == c.right) break;
      const int32_t first = x;
      while (x < c.right && columnAt(x) > 1) ++x;
      if (HasEnoughInk(first, x - 1, top, end)) AddBandCell(first, top, x, end, baseline);
    }
  }
  return 1;
}

int32_t CAreasSeparator::Separate() {
  if (!image || !list) return 0;
  ARRAY<CPixMap*> shapes;
  try {
    image->ExtractComponents(std::max(minInk, 1), 1, shapes);
  } catch (...) {
    // The shapes are still raw pointers here, so those already extracted are deleted before the
    // exception goes on.
    for (CPixMap* shape : shapes) delete shape;
    throw;
  }
  // Each shape is owned here until the list takes it.
  std::vector<std::unique_ptr<CPixMap>> owned;
  // Room is made first so that no reallocation comes between taking one raw pointer and the next.
  owned.reserve(static_cast<size_t>(shapes.Count()));
  for (CPixMap* shape : shapes) owned.emplace_back(shape);
  for (std::unique_ptr<CPixMap>& shape : owned) {
    const plat::Rect r = shape->GetBounds();
    list->AddCellFromRect(r, image, shape);
  }
  // Returns 0 even when cells were added; SeparateImage passes that on together with the flag for
  // method 4.
  return 0;
}

void RemoveSpots(CPixMap& image, int32_t minimum) {
  if (minimum <= 1 || !image.HasPixels()) return;
  if (image.GetDepth() == 1) {
    image.RemoveSmallSpots(SColorThreshold{}, minimum);
    return;
  }
  CPixMapFiller filler(&image, false);
  plat::Point cursor;
  while (filler.NextShape(cursor))
    if (filler.GetShapeCount() < minimum) filler.EraseShape(image);
}

void MakeSeparationMask(const CPixMap& image, CPixMap& mask, const SAutosplitOptions& o) {
  // A one-bit picture with the mask's bounds is copied as it is, so the threshold options have no
  // effect on it.
  if (image.GetDepth() == 1 && image.GetBounds() == mask.GetBounds()) mask.CopyFrom(image);
  else image.ConvertInto(mask, SColorThreshold{o.Threshold, o.ThrMode, static_cast<uint32_t>(o.ThrColor)});
  if (o.AdjustScale) mask.Invert();
  // Comes after the inversion, so the spots removed are specks of what finally counts as ink.
  if (o.SkipNoise) RemoveSpots(mask, std::max(1, o.NoiseArea));
}

namespace {

// The fewest set pixels a cell holds, as the options say.
int32_t MinInk(const SAutosplitOptions& o) { return o.SkipNoise ? std::max(1, o.NoiseArea) : 1; }

}  // namespace

void SeparateImage(const CPixMap& image, CShapesList& list, const SAutosplitOptions& o) {
  const int32_t a = MinInk(o);
  CPixMap work(image.GetBounds(), 1);
  MakeSeparationMask(image, work, o);
  list.threshold = o.Threshold;
  list.thresholdMode = o.ThrMode;
  list.thresholdColor = o.ThrColor;
  list.inverted = o.AdjustScale;
  std::unique_ptr<CShapesSeparator> separator;
  const bool baselines = o.CreateBaselines != 0;
  switch (o.Method) {
    case 1: {
      auto grid = std::make_unique<CGridsSeparator>(&work, &list, a, baselines);
      grid->KeepRows(o);
      separator = std::move(grid);
      break;
    }
    case 2: separator = std::make_unique<CNonGridsSeparator>(&work, &list, a, baselines); break;
    case 3: separator = std::make_unique<CIrregularSeparator>(&work, &list, a, baselines); break;
    case 4: separator = std::make_unique<CAreasSeparator>(&work, &list, a, baselines); break;
    // No separator has been constructed yet, so an unknown method leaves the list's cells as they
    // were, though its threshold fields are already set.
    default: return;
  }
  const int32_t result = separator->Separate();
  // Read before the separator is destroyed on the next line.
  const bool rowsFound = separator->FoundRows();
  separator.reset();
  list.FinishSeparation(&work, o.Method == 4, result != 0, SSeparationOptions::Of(o), rowsFound);
}

bool FindGridBaselinesAgain(const CPixMap& image, CShapesList& list) {
  const SGridRows* rows = list.GridRows();
  // Only a list with kept grid rows can be measured again; false tells the caller nothing was
  // done.
  if (!rows) return false;
  CPixMap work(image.GetBounds(), 1);
  MakeSeparationMask(image, work, rows->options);
  CGridsSeparator(&work, nullptr, MinInk(rows->options), true).FindBaselinesAgain(list, *rows);
  return true;
}
