#include "imagedoc/shape_separators.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/array.h"
#include "foundation/numbers.h"
#include "imagedoc/shapes_list.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_filler.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/app_settings.h"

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

// A shear that straightens a slightly turned page along one axis: the page is cut into chunks
// of kChunk pixels across that axis, and each chunk moves along it by its offset, `drift`
// pixels from one end of the content to the other. Holds each chunk's profile along the axis.
struct SShear {
  static constexpr int32_t kChunk = 16;

  int32_t first = 0, count = 0;   // the profiles' positions along the axis
  int32_t chunkStart = 0, chunks = 0;
  double centre = 0, span = 1;    // across the axis
  std::vector<int32_t> profiles;  // chunk by chunk, `count` each
  int32_t drift = 0;

  int32_t Offset(int32_t chunk, int32_t d) const {
    return static_cast<int32_t>(std::lround(d * (chunkStart + chunk * kChunk + (kChunk - 1) / 2.0 - centre) / span));
  }
  // The offset of the chunk holding a position across the axis.
  int32_t OffsetAt(int32_t position) const {
    return Offset(std::clamp((position - chunkStart) / kChunk, 0, chunks - 1), drift);
  }
  int32_t Reach(int32_t d) const { return std::max(std::abs(Offset(0, d)), std::abs(Offset(chunks - 1, d))); }

  // The profile along the axis after the shear; its index 0 is the position first - Reach(d).
  std::vector<int32_t> Sheared(int32_t d) const {
    const int32_t reach = Reach(d);
    std::vector<int32_t> q(static_cast<size_t>(count + 2 * reach));
    for (int32_t k = 0; k < chunks; ++k) {
      const int32_t* p = profiles.data() + static_cast<size_t>(k) * count;
      int32_t* out = q.data() + reach - Offset(k, d);
      for (int32_t i = 0; i < count; ++i) out[i] += p[i];
    }
    return q;
  }

  int64_t Sharpness(int32_t d) const {
    int64_t sum = 0;
    for (int32_t v : Sheared(d)) sum += int64_t{v} * v;
    return sum;
  }

  // The drift within about 2 degrees whose profile is sharpest: lines lying along the axis then
  // gather into few positions. A page that is straight as far as the shear can tell stays 0.
  void FindDrift() {
    const auto limit = static_cast<int32_t>(std::ceil(span * std::tan(2.0 * M_PI / 180.0)));
    if (chunks < 2 || count == 0 || limit < 1) return;
    const int64_t straight = Sharpness(0);
    int64_t best = straight;
    int32_t bestDrift = 0;
    const auto consider = [&](int32_t d) {
      if (d == 0 || d < -limit || d > limit) return;
      const int64_t s = Sharpness(d);
      if (s > best || (s == best && std::abs(d) < std::abs(bestDrift))) best = s, bestDrift = d;
    };
    // Coarse steps narrower than a ruled line, then the neighbours of the best.
    for (int32_t d = 3; d <= limit + 2; d += 3) consider(d), consider(-d);
    const int32_t coarse = bestDrift;
    for (int32_t d = coarse - 2; d <= coarse + 2; ++d) consider(d);
    if (best > straight + straight / 64) drift = bestDrift;
  }
};

namespace {

// Set pixels of a 1-bit row's byte, bits past the image's width left out.
uint8_t RowByte(const uint8_t* row, int32_t index, int32_t width) {
  const int32_t bits = width - index * 8;
  if (bits <= 0) return 0;
  return bits >= 8 ? row[index] : static_cast<uint8_t>(row[index] & (0xff00u >> bits));
}

// Row profiles of column chunks over the content of a 1-bit image, for the shear of rows.
SShear RowShear(const CPixMap& image, const plat::Rect& c) {
  const plat::Rect& b = image.GetBounds();
  SShear s;
  s.first = c.top;
  s.count = c.Height();
  s.chunkStart = b.left + (c.left - b.left) / SShear::kChunk * SShear::kChunk;
  s.chunks = (c.right - s.chunkStart + SShear::kChunk - 1) / SShear::kChunk;
  s.centre = (c.left + c.right - 1) / 2.0;
  s.span = std::max(c.Width(), 1);
  s.profiles.assign(static_cast<size_t>(s.chunks) * s.count, 0);
  const int32_t width = b.Width(), firstByte = (s.chunkStart - b.left) / 8;
  for (int32_t y = c.top; y < c.bottom; ++y) {
    const uint8_t* row = image.RowAddress(y);
    for (int32_t k = 0; k < s.chunks; ++k) {
      const int32_t at = firstByte + 2 * k;
      s.profiles[static_cast<size_t>(k) * s.count + (y - c.top)] =
          std::popcount(RowByte(row, at, width)) + std::popcount(RowByte(row, at + 1, width));
    }
  }
  return s;
}

// Column profiles of row chunks over the content of a 1-bit image, for the shear of columns.
SShear ColumnShear(const CPixMap& image, const plat::Rect& c) {
  const plat::Rect& b = image.GetBounds();
  SShear s;
  s.first = c.left;
  s.count = c.Width();
  s.chunkStart = c.top;
  s.chunks = (c.Height() + SShear::kChunk - 1) / SShear::kChunk;
  s.centre = (c.top + c.bottom - 1) / 2.0;
  s.span = std::max(c.Height(), 1);
  s.profiles.assign(static_cast<size_t>(s.chunks) * s.count, 0);
  const int32_t width = b.Width();
  for (int32_t y = c.top; y < c.bottom; ++y) {
    const uint8_t* row = image.RowAddress(y);
    int32_t* p = s.profiles.data() + static_cast<size_t>((y - c.top) / SShear::kChunk) * s.count;
    for (int32_t i = (c.left - b.left) / 8; i * 8 < c.right - b.left; ++i)
      for (auto bits = RowByte(row, i, width); bits != 0;) {
        const int k = std::countl_zero(bits);
        const int32_t x = b.left + i * 8 + k;
        if (x >= c.left && x < c.right) ++p[x - c.left];
        bits = static_cast<uint8_t>(bits & ~(0x80u >> k));
      }
  }
  return s;
}

// The image with the shear of rows applied (row y of a chunk taken from row y + offset), over
// the rows the sheared profile spans.
std::unique_ptr<CPixMap> ShearRows(const CPixMap& image, const SShear& s) {
  const plat::Rect& b = image.GetBounds();
  const int32_t reach = s.Reach(s.drift);
  auto sheared = std::make_unique<CPixMap>(plat::Rect{b.left, s.first - reach, b.right, s.first + s.count + reach}, 1);
  const int32_t firstByte = (s.chunkStart - b.left) / 8, rowBytes = (b.Width() + 7) / 8;
  for (int32_t k = 0; k < s.chunks; ++k) {
    const int32_t offset = s.Offset(k, s.drift), at = firstByte + 2 * k;
    const int32_t bytes = std::min(2, rowBytes - at);
    for (int32_t y = s.first; y < s.first + s.count; ++y)
      std::memcpy(sheared->RowAddress(y - offset) + at, image.RowAddress(y) + at, static_cast<size_t>(bytes));
  }
  return sheared;
}

}  // namespace

int32_t CGridsSeparator::Separate() {
  plat::Rect c;
  if (!image || !image->GetContentBounds(c, true)) return 0;
  if (image->GetDepth() == 1) {
    // Scans are never quite straight, and a line turned a few tenths of a degree spreads over
    // more rows than it is thick: no row of it reaches the line threshold.
    SShear rows = RowShear(*image, c), columns = ColumnShear(*image, c);
    rows.FindDrift();
    columns.FindDrift();
    if (rows.drift != 0 || columns.drift != 0) return SeparateSheared(c, rows, columns);
  }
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
    // Below the last ruled line is no box either: registration marks and notes live there.
    if (y == c.bottom) break;
    const int32_t last = y - 1;
    const int32_t baseline = baselines ? image->FindBaseline(c.left, bandTop, c.right, last) : last;
    int32_t x = c.left;
    while (x < c.right && columnAt(x) < columnLine) ++x;
    for (;;) {
      while (x < c.right && columnAt(x) >= columnLine) ++x;
      if (x == c.right) break;
      const int32_t first = x;
      while (x < c.right && columnAt(x) < columnLine) ++x;
      if (x == c.right) break;
      const int32_t k = x;
      if (HasEnoughInk(first, k - 1, bandTop, last)) AddBandCell(first, bandTop, k - 1, last, baseline);
    }
  }
  return 1;
}

int32_t CGridsSeparator::SeparateSheared(const plat::Rect& c, const SShear& rowShear, const SShear& columnShear) {
  // Positions here are along the sheared profiles: a row at the content's middle column, a
  // column at its middle row.
  const std::vector<int32_t> rows = rowShear.Sheared(rowShear.drift);
  const std::vector<int32_t> columns = columnShear.Sheared(columnShear.drift);
  const int32_t top = c.top - rowShear.Reach(rowShear.drift), bottom = top + static_cast<int32_t>(rows.size());
  const int32_t left = c.left - columnShear.Reach(columnShear.drift), right = left + static_cast<int32_t>(columns.size());
  const int32_t rowLine = std::max(2 * *std::max_element(rows.begin(), rows.end()) / 3, (c.right - c.left) / 2);
  const int32_t columnLine =
      std::max(2 * *std::max_element(columns.begin(), columns.end()) / 3, (c.bottom - c.top) / 2);
  const auto rowAt = [&](int32_t y) { return rows[static_cast<size_t>(y - top)]; };
  const auto columnAt = [&](int32_t x) { return columns[static_cast<size_t>(x - left)]; };
  // The shear's rounding and the ragged edges of a thresholded line leave up to this much of a
  // line beside the rows and columns found to be line.
  constexpr int32_t kInset = 2;
  const bool baselines = CreateBaselines();
  const std::unique_ptr<CPixMap> straightened = baselines ? ShearRows(*image, rowShear) : nullptr;
  const plat::Rect& b = image->GetBounds();
  // Offsets only grow or only shrink along a shear, so the ends of a span bound them.
  const auto offsets = [](const SShear& s, int32_t from, int32_t to) {
    const int32_t a = s.OffsetAt(from), z = s.OffsetAt(to);
    return std::pair{std::min(a, z), std::max(a, z)};
  };
  const auto rowOffsets = [&](int32_t x0, int32_t x1) { return offsets(rowShear, x0, x1); };
  const auto columnOffsets = [&](int32_t y0, int32_t y1) { return offsets(columnShear, y0, y1); };
  // From a position past the first line: the next gap between two lines (its first position
  // and the line after it), or none at the profile's end.
  const auto nextGap = [](const auto& at, int32_t& p, int32_t end, int32_t line) -> std::optional<std::pair<int32_t, int32_t>> {
    while (p < end && at(p) >= line) ++p;
    if (p == end) return std::nullopt;
    const int32_t gap = p;
    while (p < end && at(p) < line) ++p;
    if (p == end) return std::nullopt;
    return std::pair{gap, p};
  };
  std::vector<std::vector<plat::Rect>> bands;
  int32_t y = top;
  while (y < bottom && rowAt(y) < rowLine) ++y;
  while (const auto band = nextGap(rowAt, y, bottom, rowLine)) {
    const int32_t bandTop = band->first, last = band->second - 1;
    // Found on the straightened band, where it lies at the content's middle column; each cell of
    // the band takes it at the middle of the band's boxes.
    const int32_t straightBaseline =
        baselines ? straightened->FindBaseline(c.left, bandTop + kInset, c.right, last - kInset) : last - kInset;
    std::vector<plat::Rect> cells;
    int32_t x = left;
    while (x < right && columnAt(x) < columnLine) ++x;
    while (const auto box = nextGap(columnAt, x, right, columnLine)) {
      const int32_t first = box->first, end = box->second - 1;
      // The box's outer extent, then the upright rectangle inside its four lines.
      int32_t x0 = first, x1 = end, y0 = bandTop, y1 = last;
      for (int pass = 0; pass < 2; ++pass) {
        const auto [cmin, cmax] = columnOffsets(y0, y1);
        const auto [rmin, rmax] = rowOffsets(x0, x1);
        x0 = first + cmin, x1 = end + cmax, y0 = bandTop + rmin, y1 = last + rmax;
      }
      const auto [cmin, cmax] = columnOffsets(y0, y1);
      const auto [rmin, rmax] = rowOffsets(x0, x1);
      const int32_t cellLeft = std::max(first + cmax + kInset, b.left), cellRight = std::min(end + cmin - kInset, b.right - 1);
      const int32_t cellTop = std::max(bandTop + rmax + kInset, b.top), cellBottom = std::min(last + rmin - kInset, b.bottom - 1);
      if (cellLeft > cellRight || cellTop > cellBottom) continue;
      if (HasEnoughInk(cellLeft, cellRight, cellTop, cellBottom + 1))
        cells.push_back(plat::Rect{cellLeft, cellTop, cellRight + 1, cellBottom + 1});
    }
    if (cells.empty()) continue;
    const int32_t baseline = straightBaseline + rowShear.OffsetAt((cells.front().left + cells.back().right) / 2);
    for (const plat::Rect& r : cells) AddBandCell(r.left, r.top, r.right, r.bottom, baseline);
    bands.push_back(std::move(cells));
  }
  SetRowsOfBands(bands);
  return 1;
}

void CGridsSeparator::SetRowsOfBands(const std::vector<std::vector<plat::Rect>>& bands) {
  // The drift along a row may be more than the gap between two rows of cells, so the rows
  // cannot be found again from where the cells lie across the page. Each row reaches down to
  // halfway between the lowest middle of its cells and the highest middle of the next row's.
  if (bands.empty()) return;
  // The highest and the lowest middle of a band's cells.
  const auto middles = [](const std::vector<plat::Rect>& band) {
    int32_t highest = INT32_MAX, lowest = INT32_MIN;
    for (const plat::Rect& r : band) {
      const int32_t m = (r.top + r.bottom) / 2;
      highest = std::min(highest, m), lowest = std::max(lowest, m);
    }
    return std::pair{highest, lowest};
  };
  std::vector<int32_t> bounds;
  int32_t start = INT32_MAX;
  for (const plat::Rect& r : bands.front()) start = std::min(start, r.top);
  bounds.push_back(start);
  for (size_t k = 1; k < bands.size(); ++k) {
    const int32_t split = (middles(bands[k - 1]).second + middles(bands[k]).first) / 2;
    bounds.push_back(std::max(split, bounds.back() + 1));
  }
  int32_t end = INT32_MIN;
  for (const plat::Rect& r : bands.back()) end = std::max(end, r.bottom);
  bounds.push_back(std::max(end, bounds.back() + 1));
  CRowList& rows = list->Rows();
  rows.RemoveAll();
  for (size_t k = 0; k + 1 < bounds.size(); ++k) rows.Insert(bounds[k]), rows.Insert(bounds[k + 1]);
  rowsFound = true;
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
    image.RemoveSmallSpots(SColorThreshold{}, minimum);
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
  const bool rowsFound = separator->FoundRows();
  separator.reset();
  SSeparationOptions finish;
  finish.SmartSplit = o.SmartSplit;
  finish.MergeCells = o.MergeCells;
  finish.IntersectionArea = o.IntersectionArea;
  finish.MergeUnderlaying = o.MergeUnderlaying;
  finish.UnderlayingArea = o.UnderlayingArea;
  finish.CreateBaselines = o.CreateBaselines;
  list.FinishSeparation(&work, o.Method == 4, result != 0, finish, rowsFound);
}
