// Feeds the grid separator drawn sheets: a grid of boxes (shared lines or apart, turned a
// little, some lines faded), print inside every box (guides, a circle, diagonals), and marks the
// input places (letters, strokes across lines, specks). Every separation ends, and every cell it
// gives lies on the page with its baseline within reach of it; its rows and baselines found
// again are its own, and after a cell is moved each cell still has a row and a baseline in reach.
//
// Input: columns, rows, box width and height, gap, line thickness, turn, what is printed inside,
// baselines on or off (and whether they are found again), then the marks, five bytes each: kind,
// box, x, y, length.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "imagedoc/separation/shape_separators.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"

#include "../fuzz_check.h"

namespace {

void Ink(CPixMap& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const plat::Rect& b = image.GetBounds();
  x0 = std::max(x0, b.left), y0 = std::max(y0, b.top), x1 = std::min(x1, b.right), y1 = std::min(y1, b.bottom);
  for (int32_t y = y0; y < y1; ++y)
    if (x0 < x1) image.FillRowSpan(x0, x1 - 1, y, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const int32_t columns = 1 + data[0] % 12, rows = 1 + data[1] % 10;
  const int32_t boxW = 12 + data[2] % 120, boxH = 12 + data[3] % 120, gap = data[4] % 3 == 0 ? 0 : data[4] % 40;
  const int32_t line = 1 + data[5] % 4, turn = static_cast<int8_t>(data[6]) % 8;  // rows down per 100 across
  const uint8_t printed = data[7];
  const bool baselines = data[8] & 1;
  const int32_t pitchX = boxW + gap, pitchY = boxH + gap;
  const int32_t width = 40 + columns * pitchX, height = 40 + rows * pitchY + std::abs(turn) * width / 100;
  CPixMap image({0, 0, width, height}, 1);
  const auto down = [&](int32_t x) { return turn * x / 100 + (turn < 0 ? -turn * width / 100 : 0); };
  const auto rect = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t x = x0; x < x1; ++x) Ink(image, x, y0 + down(x), x + 1, y1 + down(x));
  };
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t x = 20 + c * pitchX, y = 20 + r * pitchY;
      // A line faded out where the input says.
      const bool faded = (printed >> 6) && (r * columns + c) % (1 + (printed >> 6) * 5) == 0;
      rect(x, y, x + boxW + line, y + line);
      if (!faded) rect(x, y + boxH, x + boxW + line, y + boxH + line);
      rect(x, y, x + line, y + boxH + line);
      rect(x + boxW, y, x + boxW + line, y + boxH + line);
      if (printed & 1) rect(x + boxW / 8, y, x + boxW / 8 + 1, y + boxH), rect(x + boxW - boxW / 8, y, x + boxW - boxW / 8 + 1, y + boxH);
      if (printed & 2) rect(x, y + boxH / 2, x + boxW, y + boxH / 2 + 1);
      if (printed & 4)
        for (int32_t t = line; t < std::min(boxW, boxH) - line; ++t)
          rect(x + t * boxW / std::min(boxW, boxH), y + t, x + t * boxW / std::min(boxW, boxH) + 1, y + t + 1);
      if (printed & 8)
        for (int32_t a = 0; a < 64; ++a) {
          const double t = a * 6.283185307 / 64;
          const auto px = static_cast<int32_t>(x + boxW / 2 + (boxW / 2 - line) * std::cos(t));
          const auto py = static_cast<int32_t>(y + boxH / 2 + (boxH / 2 - line) * std::sin(t));
          rect(px, py, px + 1, py + 1);
        }
      if (printed & 16) rect(x + boxW / 5, y + boxH / 5, x + boxW * 4 / 5, y + boxH / 5 + 1);
    }
  for (size_t i = 9; i + 5 <= size && i < 9 + 5 * 400; i += 5) {
    const int32_t box = data[i + 1] % (columns * rows);
    const int32_t x = 20 + box % columns * pitchX + data[i + 2] * (boxW + 20) / 256 - 10;
    const int32_t y = 20 + box / columns * pitchY + data[i + 3] * (boxH + 20) / 256 - 10;
    const int32_t n = 1 + data[i + 4] % 64;
    switch (data[i] % 4) {
      case 0: rect(x, y, x + 2 + n / 8, y + n); break;  // a stem
      case 1: rect(x, y, x + n, y + 2 + n / 16); break; // a stroke across
      case 2: rect(x, y, x + 1 + n % 3, y + 1 + n % 3); break;  // a speck
      default:
        for (int32_t t = 0; t < n; ++t) rect(x + t, y + t, x + t + 3, y + t + 3);  // a slant
    }
  }
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = baselines ? 1 : 0;
  CShapesList list;
  CGridsSeparator separator(&image, &list, 1);
  // The page as it is, spots kept: the rows can be found again on it.
  SAutosplitOptions asIs;
  asIs.Method = 1, asIs.SkipNoise = 0;
  separator.KeepRows(asIs);
  separator.Separate();
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& cell = *list.GetCell(i);
    Check(!cell.bounds.IsEmpty());
    Check(plat::Intersect(cell.bounds, image.GetBounds()) == cell.bounds);
    if (baselines) Check(cell.baseline >= -height && cell.baseline <= 2 * height);
  }
  // Found again (where the baselines' byte says so too), the separation's rows and baselines
  // come back as they were; after a cell is moved (by the turn's and the print's bytes), every
  // cell is in one of the rows and its baseline within reach.
  if (!baselines || !(data[8] & 2) || !list.GridRows()) return 0;
  list.SortCells(nullptr, true);
  std::vector<std::pair<int32_t, double>> separated;
  for (int32_t i = 1; i <= list.GetCount(); ++i) separated.emplace_back(list.GetCell(i)->row, list.GetCell(i)->baseline);
  list.RebuildRowsAndBaselines(image);
  for (int32_t i = 1; i <= list.GetCount(); ++i)
    Check((separated[static_cast<size_t>(i - 1)] == std::pair{list.GetCell(i)->row, list.GetCell(i)->baseline}));
  CShapesInfo& moved = *list.ModifyCell(data[0] % list.GetCount());
  plat::Rect r = moved.bounds;
  r.Offset(static_cast<int8_t>(data[6]) / 2, static_cast<int8_t>(data[7]) / 2);
  moved.SetBounds(r);
  list.RebuildRowsAndBaselines(image);
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& cell = *list.GetCell(i);
    Check(cell.row >= 0 && cell.row < list.Rows().GetRowCount());
    Check(cell.baseline >= -2 * height && cell.baseline <= 3 * height);
  }
  return 0;
}
