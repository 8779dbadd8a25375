#include "imagedoc/shape_separators.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/array.h"
#include "foundation/numbers.h"
#include "imagedoc/shapes_list.h"
#include "pixmap/packed_bits.h"
#include "pixmap/pix_map.h"
#include "pixmap/pix_map_filler.h"
#include "pixmap/threshold.h"
#include "platform/core/app_settings.h"

namespace {

// The 4-connected shapes of a 1-bit image as runs of set pixels joined row to row, found in
// the order of their first pixel (row by row), as the shape walker finds them. A page is
// mostly paper: its runs take far less work than a byte per pixel.
class CShapeRuns {
public:
  explicit CShapeRuns(const CPixMap& image) : bounds_(image.GetBounds()) {
    const int32_t width = bounds_.Width(), height = bounds_.Height();
    rowStart_.reserve(static_cast<size_t>(height) + 1);
    for (int32_t y = 0; y < height; ++y) {
      rowStart_.push_back(static_cast<int32_t>(x0_.size()));
      FindRuns(image.RowAddress(bounds_.top + y), width);
      JoinToRowAbove(y);
    }
    rowStart_.push_back(static_cast<int32_t>(x0_.size()));
    Number();
  }

  int32_t ShapeCount() const { return static_cast<int32_t>(count_.size()); }
  int64_t PixelCount(int32_t shape) const { return count_[static_cast<size_t>(shape)]; }
  // Absolute bounds.
  plat::Rect Bounds(int32_t shape) const {
    plat::Rect r = box_[static_cast<size_t>(shape)];
    r.Offset(bounds_.left, bounds_.top);
    return r;
  }
  // f(shape, absolute y, absolute first x, absolute end x) for every run, row by row.
  template <class F>
  void ForEachRun(F&& f) const {
    ForEachRunRelative([&](int32_t s, int32_t y, int32_t x0, int32_t x1) {
      f(s, bounds_.top + y, bounds_.left + x0, bounds_.left + x1);
    });
  }

private:
  void AddRun(int32_t x0, int32_t x1) {
    parent_.push_back(static_cast<int32_t>(x0_.size()));
    x0_.push_back(x0);
    x1_.push_back(x1);
  }

  // Runs of a row of `width` pixels, the leftmost in the top bit of its byte; padding bits
  // past the width are not looked at.
  void FindRuns(const uint8_t* row, int32_t width) {
    const int32_t bytes = (width + 7) / 8;
    bool inRun = false;
    int32_t start = 0;
    for (int32_t at = 0; at < bytes; at += 8) {
      uint64_t w = 0;
      const int32_t n = std::min(8, bytes - at);
      if (n == 8) {
        std::memcpy(&w, row + at, 8);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
      } else {
        for (int32_t k = 0; k < n; ++k) w |= uint64_t{row[at + k]} << (56 - 8 * k);
      }
      const int32_t base = at * 8;
      if (const int32_t valid = width - base; valid < 64) w &= ~uint64_t{0} << (64 - valid);
      if (!inRun && w == 0) continue;
      if (inRun && w == ~uint64_t{0}) continue;
      for (int p = 0; p < 64;) {
        const uint64_t rest = (inRun ? ~w : w) << p;
        if (rest == 0) break;
        p += std::countl_zero(rest);
        if (inRun) AddRun(start, base + p);
        else start = base + p;
        inRun = !inRun;
      }
    }
    if (inRun) AddRun(start, width);
  }

  int32_t Find(int32_t i) {
    while (parent_[static_cast<size_t>(i)] != i) {
      const int32_t up = parent_[static_cast<size_t>(parent_[static_cast<size_t>(i)])];
      parent_[static_cast<size_t>(i)] = up;
      i = up;
    }
    return i;
  }

  // The earlier run stays the root, so a shape's root is its first run.
  void Join(int32_t a, int32_t b) {
    a = Find(a);
    b = Find(b);
    if (a < b) parent_[static_cast<size_t>(b)] = a;
    else if (b < a) parent_[static_cast<size_t>(a)] = b;
  }

  // Runs of row y that share a column with runs of the row above belong to their shapes.
  void JoinToRowAbove(int32_t y) {
    if (y == 0) return;
    int32_t i = rowStart_[static_cast<size_t>(y) - 1];
    const int32_t iEnd = rowStart_[static_cast<size_t>(y)];
    int32_t j = iEnd;
    const auto jEnd = static_cast<int32_t>(x0_.size());
    while (i < iEnd && j < jEnd) {
      const auto a = static_cast<size_t>(i), b = static_cast<size_t>(j);
      if (x0_[a] < x1_[b] && x0_[b] < x1_[a]) Join(i, j);
      if (x1_[a] < x1_[b]) ++i;
      else ++j;
    }
  }

  void Number() {
    const size_t runs = x0_.size();
    shape_.resize(runs);
    for (size_t i = 0; i < runs; ++i) {
      const int32_t root = Find(static_cast<int32_t>(i));
      int32_t s;
      if (static_cast<size_t>(root) == i) {
        s = static_cast<int32_t>(count_.size());
        count_.push_back(0);
        box_.push_back(plat::Rect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN});
      } else {
        s = shape_[static_cast<size_t>(root)];
      }
      shape_[i] = s;
    }
    ForEachRunRelative([&](int32_t s, int32_t y, int32_t x0, int32_t x1) {
      count_[static_cast<size_t>(s)] += x1 - x0;
      plat::Rect& r = box_[static_cast<size_t>(s)];
      r.left = std::min(r.left, x0);
      r.right = std::max(r.right, x1);
      r.top = std::min(r.top, y);
      r.bottom = std::max(r.bottom, y + 1);
    });
  }

  template <class F>
  void ForEachRunRelative(F&& f) const {
    for (int32_t y = 0; y + 1 < static_cast<int32_t>(rowStart_.size()); ++y)
      for (int32_t i = rowStart_[static_cast<size_t>(y)]; i < rowStart_[static_cast<size_t>(y) + 1]; ++i)
        f(shape_[static_cast<size_t>(i)], y, x0_[static_cast<size_t>(i)], x1_[static_cast<size_t>(i)]);
  }

  plat::Rect bounds_;
  std::vector<int32_t> rowStart_, x0_, x1_, parent_, shape_;
  std::vector<int64_t> count_;
  std::vector<plat::Rect> box_;  // relative
};

}  // namespace

CShapesSeparator::CShapesSeparator(const CPixMap* imageIn, CShapesList* listIn, int32_t minInkIn)
    : CShapesSeparator(imageIn, listIn, minInkIn, SSeparationOptions::FromSettings().CreateBaselines != 0) {}

CShapesSeparator::CShapesSeparator(const CPixMap* imageIn, CShapesList* listIn, int32_t minInkIn, bool baselines)
    : image(imageIn), list(listIn), minInk(minInkIn), createBaselines(baselines) {
  if (list) list->DeleteAllCells();
}

bool CShapesSeparator::HasEnoughInk(int32_t left, int32_t right, int32_t top, int32_t last) const {
  if (minInk <= 1) return true;
  int64_t ink = 0;
  for (int32_t y = top; y < last; ++y) {
    ink += image->CountRowPixels(left, right, y);
    if (ink >= minInk) return true;
  }
  return false;
}

void CShapesSeparator::AddBandCell(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t baseline) {
  if (list->GetCount() >= kMaxBandCells) return;
  list->AddCell(std::make_unique<CShapesInfo>(plat::Rect{left, top, right, bottom},
                                              static_cast<int16_t>(baseline), 0.0, 0.0));
}

std::vector<int32_t> CShapesSeparator::RowProfile(int32_t left, int32_t right, int32_t top, int32_t bottom) const {
  std::vector<int32_t> p(static_cast<size_t>(std::max(bottom - top, 0)));
  for (int32_t y = top; y < bottom; ++y) p[static_cast<size_t>(y - top)] = image->CountRowPixels(left, right, y);
  return p;
}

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
  const int32_t shift = b.left - left;
  for (int32_t y = std::max(top, b.top); y < std::min(bottom, b.bottom) && x0 < x1; ++y) {
    const uint8_t* row = image->RowAddress(y);
    for (int32_t rel = x0; rel < x1;) {
      if ((rel & 7) == 0 && rel + 8 <= x1) {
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

int32_t CGridsSeparator::Separate() {
  plat::Rect c;
  if (!image || !image->GetContentBounds(c, true)) return 0;
  const std::vector<int32_t> rows = RowProfile(c.left, c.right - 1, c.top, c.bottom);
  const std::vector<int32_t> columns = ColumnProfile(c.left, c.right, c.top, c.bottom);
  const int32_t rowLine = std::max(2 * *std::max_element(rows.begin(), rows.end()) / 3, (c.right - c.left) / 2);
  const int32_t columnLine =
      std::max(2 * *std::max_element(columns.begin(), columns.end()) / 3, (c.bottom - c.top) / 2);
  const auto rowAt = [&](int32_t y) { return rows[static_cast<size_t>(y - c.top)]; };
  const auto columnAt = [&](int32_t x) { return columns[static_cast<size_t>(x - c.left)]; };
  const bool baselines = CreateBaselines();
  int32_t y = c.top;
  // Above the first ruled line is never a band.
  while (y < c.bottom && rowAt(y) < rowLine) ++y;
  while (y < c.bottom) {
    while (y < c.bottom && rowAt(y) >= rowLine) ++y;
    if (y == c.bottom) break;
    const int32_t bandTop = y;
    while (y < c.bottom && rowAt(y) < rowLine) ++y;
    const int32_t last = y - 1;
    const int32_t baseline = baselines ? image->FindBaseline(c.left, bandTop, c.right, last) : last;
    int32_t x = c.left;
    while (x < c.right && columnAt(x) < columnLine) ++x;
    for (;;) {
      while (x < c.right && columnAt(x) >= columnLine) ++x;
      if (x == c.right) break;
      const int32_t first = x;
      while (x < c.right && columnAt(x) < columnLine) ++x;
      const int32_t k = x;
      if (HasEnoughInk(first, k - 1, bandTop, last)) AddBandCell(first, bandTop, k - 1, last, baseline);
    }
  }
  return 1;
}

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
  for (int32_t j = 0; j < n; ++j)
    profile[static_cast<size_t>(j)] =
        largest == 0 ? 0 : static_cast<int32_t>(int64_t{s} * smoothed[static_cast<size_t>(j)] / largest);
}

int32_t CIrregularSeparator::Separate() {
  plat::Rect c;
  if (!image || !image->GetContentBounds(c, true)) return 0;
  std::vector<int32_t> rows = RowProfile(c.left, c.right - 1, c.top, c.bottom);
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
  if (image->GetDepth() == 1 && image->HasPixels()) {
    const CShapeRuns runs(*image);
    std::vector<std::unique_ptr<CPixMap>> shapes(static_cast<size_t>(runs.ShapeCount()));
    for (int32_t k = 0; k < runs.ShapeCount(); ++k) {
      if (runs.PixelCount(k) < std::max(minInk, 1)) continue;
      auto shape = std::make_unique<CPixMap>(runs.Bounds(k), 1);
      if (!shape->HasPixels()) throw std::bad_alloc();
      shape->directValues = 1;
      shapes[static_cast<size_t>(k)] = std::move(shape);
    }
    runs.ForEachRun([&](int32_t k, int32_t y, int32_t x0, int32_t x1) {
      if (CPixMap* shape = shapes[static_cast<size_t>(k)].get())
        FillBits(shape->RowAddress(y), x0 - shape->GetBounds().left, x1 - x0, true);
    });
    for (std::unique_ptr<CPixMap>& shape : shapes)
      if (shape) {
        const plat::Rect r = shape->GetBounds();
        list->AddCellFromRect(r, image, shape);
      }
    return 0;
  }
  ARRAY<CPixMap*> shapes;
  try {
    image->ExtractComponents(std::max(minInk, 1), 1, shapes);
  } catch (...) {
    for (CPixMap* shape : shapes) delete shape;
    throw;
  }
  // Each shape is owned here until the list takes it.
  std::vector<std::unique_ptr<CPixMap>> owned;
  owned.reserve(static_cast<size_t>(shapes.Count()));
  for (CPixMap* shape : shapes) owned.emplace_back(shape);
  for (std::unique_ptr<CPixMap>& shape : owned) {
    const plat::Rect r = shape->GetBounds();
    list->AddCellFromRect(r, image, shape);
  }
  return 0;
}

void RemoveSpots(CPixMap& image, int32_t minimum) {
  if (minimum <= 1 || !image.HasPixels()) return;
  if (image.GetDepth() == 1) {
    const CShapeRuns runs(image);
    runs.ForEachRun([&](int32_t k, int32_t y, int32_t x0, int32_t x1) {
      if (runs.PixelCount(k) < minimum) FillBits(image.RowAddress(y), x0 - image.GetBounds().left, x1 - x0, false);
    });
    return;
  }
  CPixMapFiller filler(&image, false);
  plat::Point cursor;
  while (filler.NextShape(cursor))
    if (filler.GetShapeCount() < minimum) filler.EraseShape(image);
}

void MakeSeparationMask(const CPixMap& image, CPixMap& mask, const SAutosplitOptions& o) {
  if (image.GetDepth() == 1 && image.GetBounds() == mask.GetBounds()) mask.CopyFrom(image);
  else image.ConvertInto(mask, SColorThreshold{o.Threshold, o.ThrMode, static_cast<uint32_t>(o.ThrColor)});
  if (o.AdjustScale) mask.Invert();
  if (o.SkipNoise) RemoveSpots(mask, std::max(1, o.NoiseArea));
}

void SeparateImage(const CPixMap& image, CShapesList& list, const SAutosplitOptions& o) {
  const int32_t a = o.SkipNoise ? std::max(1, o.NoiseArea) : 1;
  CPixMap work(image.GetBounds(), 1);
  MakeSeparationMask(image, work, o);
  list.threshold = o.Threshold;
  list.thresholdMode = o.ThrMode;
  list.thresholdColor = o.ThrColor;
  list.inverted = o.AdjustScale;
  std::unique_ptr<CShapesSeparator> separator;
  const bool baselines = o.CreateBaselines != 0;
  switch (o.Method) {
    case 1: separator = std::make_unique<CGridsSeparator>(&work, &list, a, baselines); break;
    case 2: separator = std::make_unique<CNonGridsSeparator>(&work, &list, a, baselines); break;
    case 3: separator = std::make_unique<CIrregularSeparator>(&work, &list, a, baselines); break;
    case 4: separator = std::make_unique<CAreasSeparator>(&work, &list, a, baselines); break;
    default: return;
  }
  const int32_t result = separator->Separate();
  separator.reset();
  SSeparationOptions finish;
  finish.SmartSplit = o.SmartSplit;
  finish.MergeCells = o.MergeCells;
  finish.IntersectionArea = o.IntersectionArea;
  finish.MergeUnderlaying = o.MergeUnderlaying;
  finish.UnderlayingArea = o.UnderlayingArea;
  finish.CreateBaselines = o.CreateBaselines;
  list.FinishSeparation(&work, o.Method == 4, result != 0, finish);
}
