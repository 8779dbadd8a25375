// Rows, baselines, merging and reading order: the swept versions against literal ones on
// random pages, and the cases that matter on small fixtures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "foundation/numbers.h"
#include "imagedoc/separation/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "shapes_fixtures.h"

namespace {

using imagedoc_test::AddRect;
using imagedoc_test::Rects;

// ---- Literal versions: every scan line against every cell, every pair of cells ----

// The cells' rectangles as given (exchanged for vertical order); h from the cells as they are.
std::vector<int32_t> LiteralFindRows(const CShapesList& list, const CPixMap& coverage, int32_t h) {
  std::vector<int32_t> bounds;
  plat::Rect content;
  if (!coverage.GetContentBounds(content, true)) return bounds;
  int32_t ec = 0, er = 0;
  const int32_t n = coverage.CountPixelsInRect(content, ec, er);
  const int32_t height = content.Height(), wo = content.Width() - ec;
  const double d = n / (static_cast<double>(height - er) * wo);
  std::vector<int32_t> p(height), c(height);
  int32_t nmax = 0;
  for (int32_t i = 0; i < height; ++i) {
    const int32_t y = content.top + i;
    int64_t full = 0, low = 0;
    for (int32_t k = 1; k <= list.GetCount(); ++k) {
      const plat::Rect r = list.GetCell(k)->bounds;
      const plat::Rect line{content.left, y, content.right, y + 1};
      const plat::Rect meet = plat::Intersect(r, line);
      if (meet.IsEmpty()) continue;
      const int32_t count = coverage.CountRowPixels(meet.left, meet.right - 1, y);
      if (h > 0 && r.Height() < h)
        low += int64_t{count} * r.Height();
      else
        full += count;
      ++c[i];
    }
    const double g = h > 0 ? static_cast<double>(full * h + low) / h : static_cast<double>(full);
    double v = std::min(NearestHalfDown(100.0 * g / (wo * d)), 100.0);
    p[i] = v < 5 ? 0 : static_cast<int32_t>(v);
    nmax = std::max(nmax, c[i]);
  }
  if (nmax == 0) return bounds;
  for (int32_t& v : c) v = v * 100 / nmax < 20 ? 0 : v * 100 / nmax;
  for (int32_t j = 1; j + 1 < height; ++j) p[j] = static_cast<int32_t>(NearestHalfDown((p[j - 1] + 2.0 * p[j] + p[j + 1]) / 4));
  for (int32_t i = 0; i < height; ++i) {
    const auto v = static_cast<int32_t>(NearestHalfDown(std::sqrt(double(c[i]) * p[i])));
    p[i] = v < 20 ? 0 : v;
  }
  for (int32_t i = 0; i < height; ++i) {
    if (p[i] == 0 || (i > 0 && p[i - 1] != 0)) continue;
    int32_t e = i;
    while (e < height && p[e] != 0) ++e;
    bounds.push_back(i + content.top);
    bounds.push_back(e + content.top);
  }
  for (size_t k = 0; 2 * k + 1 < bounds.size();) {
    const size_t pairs = bounds.size() / 2;
    const int32_t K = bounds[2 * k + 1] - bounds[2 * k];
    bool next = false, prev = false;
    int32_t L = 0, N = 0;
    if (k + 1 < pairs) {
      const int32_t M = bounds[2 * k + 3] - bounds[2 * k + 2];
      L = bounds[2 * k + 2] - bounds[2 * k + 1];
      next = K < M / 2 && L < M / 2 && L < K;
    }
    if (k > 0) {
      const int32_t O = bounds[2 * k - 1] - bounds[2 * k - 2];
      N = bounds[2 * k] - bounds[2 * k - 1];
      prev = K < O / 2 && N < O / 2 && N < K;
    }
    if (next && prev) next = L < N, prev = !next;
    if (next) {
      bounds.erase(bounds.begin() + 2 * k + 1, bounds.begin() + 2 * k + 3);
      k = k ? k - 1 : 0;
    } else if (prev) {
      bounds.erase(bounds.begin() + 2 * k - 1, bounds.begin() + 2 * k + 1);
      k = k >= 2 ? k - 2 : 0;
    } else {
      ++k;
    }
  }
  return bounds;
}

std::vector<int32_t> LiteralRowsOfCells(const CShapesList& list, const std::vector<int32_t>& b) {
  std::vector<int32_t> rows(list.GetCount(), -1);
  for (size_t r = 0; 2 * r + 1 < b.size(); ++r)
    for (int32_t k = 0; k < list.GetCount(); ++k) {
      const int32_t rs = b[2 * r], re = b[2 * r + 1];
      const int32_t cs = list.GetCell(k + 1)->bounds.top, ce = list.GetCell(k + 1)->bounds.bottom;
      const int32_t g = std::min(ce, re + 1) - std::max(rs, cs);
      if (g > 0 && ((cs >= rs && re + 1 >= ce) || g >= (re + 1 - rs + 1) / 2 || g >= (ce - cs + 1) / 2))
        rows[k] = static_cast<int32_t>(r);
    }
  return rows;
}

// The merge as written: all pairs, then merges in order, until nothing merges.
void LiteralMerge(CShapesList& list, const CPixMap& image, const SSeparationOptions& o) {
  const bool inter = o.MergeCells && o.IntersectionArea < 100;
  const bool under = o.MergeUnderlaying && o.UnderlayingArea < 100;
  if (!inter && !under) return;
  for (;;) {
    const auto coverage = list.MakeCoverageImage(image.GetBounds());
    list.Rows().Assign(LiteralFindRows(list, *coverage, list.AverageCellHeight()), 0, 10);
    const std::vector<int32_t> rows = LiteralRowsOfCells(list, list.Rows().Items());
    const int32_t n = list.GetCount();
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<bool> marked(n);
    const auto r = [&](int32_t k) { return list.GetCell(k + 1)->bounds; };
    if (inter)
      for (int32_t k = 0; k < n; ++k)
        for (int32_t l = k + 1; l < n; ++l) {
          const plat::Rect i = plat::Intersect(r(k), r(l));
          if (i.IsEmpty()) continue;
          const int64_t m = std::min(int64_t{r(k).Height()} * r(k).Width(), int64_t{r(l).Height()} * r(l).Width());
          if (int64_t{i.Height()} * i.Width() * 100 / m >= o.IntersectionArea) {
            pairs.emplace_back(k, l);
            marked[k] = marked[l] = true;
          }
        }
    if (under)
      for (int32_t j = 0; j < n; ++j)
        for (int32_t l = j + 1; l < n; ++l) {
          if (marked[j] || marked[l]) continue;
          const plat::Rect a = r(j), b = r(l);
          if (!(b.right >= a.left && a.right >= b.left)) continue;
          const int32_t f = std::min(a.right - a.left, b.right - b.left);
          if (f <= 0) continue;
          const int32_t over = std::min(a.right, b.right) - std::max(a.left, b.left);
          if (over * 100 / f >= o.UnderlayingArea && rows[j] == rows[l] && rows[j] != -1) pairs.emplace_back(j, l);
        }
    if (pairs.empty()) return;
    for (size_t p = 0; p < pairs.size(); ++p) {
      const auto [a, b] = std::minmax(pairs[p].first, pairs[p].second);
      list.MergeCells(a, b);
      for (size_t q = p + 1; q < pairs.size();) {
        for (int32_t* v : {&pairs[q].first, &pairs[q].second}) *v = *v == b ? a : *v > b ? *v - 1 : *v;
        if (pairs[q].first == pairs[q].second) {
          pairs[q] = pairs.back();
          pairs.pop_back();
        } else {
          ++q;
        }
      }
    }
  }
}

// A page of text-like cells: lines of letters of varying heights with accents, dots and
// descenders, and some noise.
void RandomPage(CShapesList& list, std::mt19937& rng, int32_t width, int32_t height) {
  std::uniform_int_distribution<int32_t> lineHeight(12, 40), gap(0, 25), letter(4, 25), space(1, 8), coin(0, 9);
  int32_t xh = lineHeight(rng);
  for (int32_t base = 10 + 2 * xh; base < height - xh;) {
    for (int32_t x = 5; x < width - 30;) {
      const int32_t w = letter(rng);
      const int32_t kind = coin(rng);
      const int32_t top = kind < 3 ? base - xh - xh / 2 : base - xh;
      const int32_t bottom = kind == 3 ? base + xh / 3 : base;
      AddRect(list, {x, top, x + w, bottom});
      if (kind == 4) AddRect(list, {x + w / 4, top - xh / 2 - 3, x + w / 4 + 3, top - 3});
      if (kind == 5) AddRect(list, {x + 1, top + 2, x + w + 3, bottom - 1});
      x += w + space(rng);
    }
    const int32_t next = lineHeight(rng);
    base += xh / 3 + gap(rng) + 2 * next;
    xh = next;
  }
  for (int32_t k = 0; k < 5; ++k) AddRect(list, {letter(rng) * 9, letter(rng) * 19, letter(rng) * 9 + 2, letter(rng) * 19 + 2});
}

TEST(Rows, SweptRowsEqualTheLiteralOnes) {
  std::mt19937 rng(2024);
  for (int32_t page = 0; page < 40; ++page) {
    SCOPED_TRACE(page);
    CShapesList list;
    RandomPage(list, rng, 300 + page * 10, 200 + page * 8);
    const bool horizontal = page % 4 != 3;
    const plat::Rect bounds{0, 0, 300 + page * 10, 200 + page * 8};
    std::unique_ptr<CPixMap> coverage = list.MakeCoverageImage(bounds);
    if (!horizontal) {
      // Vertical order through the sort, whose rows are columns.
      CPixMap image(bounds, 1);
      CShapesList swapped;
      for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const plat::Rect r = list.GetCell(i)->bounds;
        AddRect(swapped, {r.top, r.left, r.bottom, r.right});
      }
      const auto transposed = swapped.MakeCoverageImage({bounds.top, bounds.left, bounds.bottom, bounds.right});
      const std::vector<int32_t> expected = LiteralFindRows(swapped, *transposed, list.AverageCellHeight());
      list.SortCells(&image, false);
      EXPECT_EQ(list.Rows().Items(), expected);
      continue;
    }
    const std::vector<int32_t> expected = LiteralFindRows(list, *coverage, list.AverageCellHeight());
    list.FindRows(*coverage, true);
    ASSERT_EQ(list.Rows().Items(), expected);
    EXPECT_GE(list.Rows().GetRowCount(), 2);
    const std::vector<int32_t> rows = LiteralRowsOfCells(list, expected);
    for (int32_t i = 1; i <= list.GetCount(); ++i) EXPECT_EQ(list.GetCell(i)->row, rows[i - 1]) << "cell " << i;
    // The sort finds the same rows from the cells' rectangles alone.
    CPixMap image(bounds, 1);
    list.Rows().RemoveAll();
    list.SortCells(&image, true);
    EXPECT_EQ(list.Rows().Items(), expected);
  }
}

// The merge against the literal one: the cells, the rows found last and each cell's row.
void ExpectMergeAsLiteral(CShapesList& a, const CPixMap& image, const SSeparationOptions& o) {
  CShapesList b;
  for (int32_t i = 1; i <= a.GetCount(); ++i) AddRect(b, a.GetCell(i)->bounds);
  a.MergeOverlappingCells(&image, o);
  LiteralMerge(b, image, o);
  ASSERT_EQ(Rects(a), Rects(b));
  EXPECT_EQ(a.Rows().Items(), b.Rows().Items());
  const std::vector<int32_t> rows = LiteralRowsOfCells(b, b.Rows().Items());
  for (int32_t i = 1; i <= a.GetCount(); ++i) EXPECT_EQ(a.GetCell(i)->row, rows[i - 1]) << "cell " << i;
}

TEST(Rows, IndexedMergeEqualsTheLiteralOne) {
  // Later passes look only at the cells that took others in, and sum only their scan lines
  // again: merges that make new overlaps, on pages of several sizes, show whether that misses
  // any.
  std::mt19937 rng(77);
  int32_t merged = 0;
  for (int32_t page = 0; page < 40; ++page) {
    SCOPED_TRACE(page);
    SSeparationOptions o;
    o.IntersectionArea = 10 + page * 2;
    o.UnderlayingArea = 20 + page * 2;
    o.MergeCells = page % 5 != 1;
    o.MergeUnderlaying = page % 5 != 2;
    const int32_t width = 320 + page % 4 * 60, height = 240 + page % 3 * 80;
    CShapesList a;
    RandomPage(a, rng, width, height);
    const int32_t before = a.GetCount();
    ExpectMergeAsLiteral(a, CPixMap({0, 0, width, height}, 1), o);
    merged += before - a.GetCount();
  }
  EXPECT_GT(merged, 150);
}

TEST(Rows, AMergeThatMakesANewOverlapMergesAgain) {
  // The first two overlap by half; the third, in a corner of their union, meets neither by
  // half of its area but meets the union. Then two pairs whose unions meet, though no part of
  // one meets a part of the other. Another line below stays as it is.
  CShapesList list;
  for (const plat::Rect& r : std::initializer_list<plat::Rect>{
           {10, 20, 30, 40}, {15, 25, 35, 45}, {30, 18, 36, 26}, {60, 20, 76, 36}, {64, 24, 80, 40}, {76, 18, 79, 22}, {77, 19, 80, 23}})
    AddRect(list, r);
  for (int32_t x = 10; x < 200; x += 25) AddRect(list, {x, 80, x + 20, 100});
  SSeparationOptions o;
  o.MergeUnderlaying = 0;
  ExpectMergeAsLiteral(list, CPixMap({0, 0, 220, 120}, 1), o);
  EXPECT_EQ(list.GetCount(), 10);
  EXPECT_EQ(list.GetCell(1)->bounds, (plat::Rect{10, 18, 36, 45}));
  EXPECT_EQ(list.GetCell(2)->bounds, (plat::Rect{60, 18, 80, 40}));
}

TEST(Rows, APageOfTwentyThousandSpecksMergesInWorkThatGrowsWithItsPairs) {
  // Dust of a scan kept as cells (noise not skipped): stacked specks merge row by row. Each
  // pair found names its cells in a few steps; renumbering the pairs left after every merge
  // took thousands of times as many.
  std::mt19937 rng(1);
  CShapesList list;
  for (int32_t k = 0; k < 20000; ++k) {
    const int32_t x = int32_t(rng() % 2476), y = int32_t(rng() % 3504);
    AddRect(list, {x, y, x + 3, y + 3});
  }
  CPixMap image({0, 0, 2480, 3508}, 1);
  list.MergeOverlappingCells(&image, SSeparationOptions{});
  const CShapesList::SMergeWork& work = list.LastMergeWork();
  EXPECT_LT(list.GetCount(), 20000);
  EXPECT_GT(work.pairs, 20000 - list.GetCount());
  EXPECT_LE(work.passes, 4);
  EXPECT_LE(work.tests, 40 * 20000);
  EXPECT_LE(work.steps, 8 * work.pairs);
}

// Ink of a rectangle in a 1-bit image.
void Ink(CPixMap& image, const plat::Rect& r) {
  if (r.IsEmpty()) return;
  for (int32_t y = r.top; y < r.bottom; ++y) image.FillRowSpan(r.left, r.right - 1, y, 1);
}

// Cells of ink rectangles, as a separation leaves them.
void Cells(CShapesList& list, CPixMap& image, std::initializer_list<plat::Rect> rects) {
  for (const plat::Rect& r : rects) {
    Ink(image, r);
    auto mask = std::make_unique<CPixMap>(r, 1);
    Ink(*mask, r);
    list.AddCellFromRect(r, &image, mask);
  }
}

TEST(Rows, OneLineIsOneRowWithOneBaseline) {
  plat::ScopedAppSettings settings;
  CPixMap image({0, 0, 200, 80}, 1);
  CShapesList list;
  Cells(list, image, {{10, 20, 20, 50}, {25, 30, 35, 50}, {40, 30, 50, 60}, {55, 20, 65, 50}, {70, 30, 80, 50}});
  list.FinishSeparation(&image, true, false);
  ASSERT_EQ(list.Rows().GetRowCount(), 1);
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    EXPECT_EQ(list.GetCell(i)->row, 0);
    EXPECT_EQ(list.GetCell(i)->baseline, 50.0) << i;
    // One integer em: the mean height above the baseline (24) times 10 / 7, truncated.
    EXPECT_EQ(list.GetCell(i)->scale, 34.0);
  }
  EXPECT_EQ(list.GetCell(3)->bounds.bottom, 60);
}

TEST(Rows, AccentLineJoinsTheTextBelow) {
  CPixMap image({0, 0, 300, 200}, 1);
  CShapesList list;
  // Accents 10 high over a line of text 40 high, 3 rows above it; a second line further down.
  for (int32_t x = 10; x < 250; x += 20) AddRect(list, {x, 60, x + 12, 100});
  for (int32_t x = 10; x < 250; x += 20) AddRect(list, {x + 1, 47, x + 11, 57});
  for (int32_t x = 10; x < 250; x += 20) AddRect(list, {x, 140, x + 12, 180});
  list.FindRows(*list.MakeCoverageImage(image.GetBounds()), true);
  ASSERT_EQ(list.Rows().GetRowCount(), 2);
  EXPECT_LE(list.Rows().RowStart(0), 48);
  for (int32_t i = 1; i <= list.GetCount(); ++i) EXPECT_EQ(list.GetCell(i)->row, list.GetCell(i)->bounds.top < 120 ? 0 : 1);
}

TEST(Rows, MergesFollowTheirSwitches) {
  // Two overlapping parts (two thirds of the smaller one's area and width), an i with its dot,
  // and a plain letter. Overlap in one row makes the parts stacked as well.
  struct Case {
    int32_t mergeCells, intersectionArea, mergeUnderlaying, underlayingArea;
    int32_t cells;
  } cases[] = {{1, 50, 1, 50, 3}, {1, 100, 0, 50, 5}, {0, 50, 0, 50, 5},
               {1, 50, 0, 50, 4}, {0, 50, 1, 50, 3}, {1, 50, 1, 100, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mergeCells << " " << c.intersectionArea << " " << c.mergeUnderlaying << " "
                                    << c.underlayingArea);
    CPixMap image({0, 0, 200, 100}, 1);
    CShapesList list;
    Cells(list, image, {{10, 30, 30, 60}, {20, 30, 35, 60}, {50, 40, 56, 60}, {50, 30, 56, 36}, {70, 40, 80, 60}});
    SSeparationOptions o;
    o.MergeCells = c.mergeCells;
    o.IntersectionArea = c.intersectionArea;
    o.MergeUnderlaying = c.mergeUnderlaying;
    o.UnderlayingArea = c.underlayingArea;
    list.MergeOverlappingCells(&image, o);
    EXPECT_EQ(list.GetCount(), c.cells);
  }
  CPixMap image({0, 0, 200, 100}, 1);
  CShapesList list;
  Cells(list, image, {{10, 30, 30, 60}, {20, 30, 35, 60}, {50, 40, 56, 60}, {50, 30, 56, 36}, {70, 40, 80, 60}});
  list.SetCellSelected(5, true, nullptr);
  list.activeCell = 5;
  list.MergeOverlappingCells(&image, SSeparationOptions{});
  EXPECT_EQ(Rects(list), (std::vector<plat::Rect>{{10, 30, 35, 60}, {50, 30, 56, 60}, {70, 40, 80, 60}}));
  // The selection and the active cell follow the cell that stays.
  EXPECT_TRUE(list.IsSelected(3));
  EXPECT_EQ(list.CountSelected(), 1);
  EXPECT_EQ(list.activeCell, 3);
  // The merged cell's own pixels are both parts'.
  EXPECT_EQ(list.GetCell(2)->image->GetPixel(52, 32), 1u);
  EXPECT_EQ(list.GetCell(2)->image->GetPixel(52, 50), 1u);
}

TEST(Rows, ReadingOrderAndBottoms) {
  CShapesList list;
  // Two rows given by hand; two cells belong to none.
  list.Rows().Insert(10);
  list.Rows().Insert(30);
  list.Rows().Insert(50);
  list.Rows().Insert(70);
  AddRect(list, {60, 50, 70, 70});
  AddRect(list, {40, 12, 50, 30});
  AddRect(list, {5, 52, 15, 70});
  AddRect(list, {90, 100, 95, 105});
  AddRect(list, {10, 10, 20, 30});
  AddRect(list, {1, 120, 6, 125});
  AddRect(list, {40, 12, 50, 29});  // same centre as the second: keeps its place after it
  list.SetCellSelected(4, true, nullptr);
  list.SortCells(nullptr, true);
  EXPECT_EQ(Rects(list), (std::vector<plat::Rect>{{90, 100, 95, 105},
                                                  {1, 120, 6, 125},
                                                  {10, 10, 20, 30},
                                                  {40, 12, 50, 30},
                                                  {40, 12, 50, 29},
                                                  {5, 52, 15, 70},
                                                  {60, 50, 70, 70}}));
  EXPECT_TRUE(list.IsSelected(1));
  EXPECT_EQ(list.CountSelected(), 1);

  // Without baselines from the image each cell's baseline is its bottom.
  plat::ScopedAppSettings settings;
  settings->Autosplit.CreateBaselines = 0;
  CPixMap image({0, 0, 100, 130}, 1);
  list.DeselectAll();
  list.FinishSeparation(&image, true, false);
  for (int32_t i = 1; i <= list.GetCount(); ++i) EXPECT_EQ(list.GetCell(i)->baseline, list.GetCell(i)->bounds.bottom);
}

TEST(Rows, BaselinesFromAnOutline) {
  CShapesList list;
  CPixMap image({0, 0, 100, 60}, 1);
  Cells(list, image, {{10, 10, 20, 40}, {30, 10, 40, 40}});
  list.Rows().Insert(10);
  list.Rows().Insert(40);
  list.AssignCellsToRows(true);
  for (int32_t i = 1; i <= 2; ++i) {
    list.GetCell(i)->baseline = 39.0;
    list.GetCell(i)->scale = 30.0;
  }
  // The outline of the ink, one unit per pixel: its bottom lies one pixel below row 39.
  COutlineContour outline;
  outline.TracePixels(image, 1000.0, 1000.0, 1000.0, false);
  list.AdjustBaselinesToOutline(outline, 1000.0);
  EXPECT_NEAR(list.GetCell(1)->baseline, 40.0, 0.5);
  EXPECT_EQ(list.GetCell(1)->baseline, list.GetCell(2)->baseline);
}

// A row leaning as on a turned page, its last letter 21 pixels lower than its first: each cell
// has its own baseline on its letter, and the outline keeps each on its own.
TEST(Rows, BaselinesOfALeaningRowFromAnOutlineStayEachCellsOwn) {
  CShapesList list;
  CPixMap image({0, 0, 260, 90}, 1);
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t x = 10 + 30 * k, drop = 3 * k;
    Cells(list, image, {{x, 10 + drop, x + 10, 40 + drop}});
    list.GetCell(k + 1)->baseline = 39.0 + drop;
    list.GetCell(k + 1)->scale = 30.0;
  }
  list.Rows().Insert(10);
  list.Rows().Insert(61);
  list.AssignCellsToRows(true);
  COutlineContour outline;
  outline.TracePixels(image, 1000.0, 1000.0, 1000.0, false);
  list.AdjustBaselinesToOutline(outline, 1000.0);
  for (int32_t k = 0; k < 8; ++k) EXPECT_NEAR(list.GetCell(k + 1)->baseline, 40.0 + 3 * k, 0.5) << "cell " << k + 1;
}

}  // namespace
