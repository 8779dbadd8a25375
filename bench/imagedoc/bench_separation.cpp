// Separating a scanned page into cells. The page is A4 at 600 dpi (4960 x 7016), grey with
// the index as darkness: 35 lines of about 72 letters (about 2,500 glyphs) drawn with FreeType
// from fonts in Debian packages, with paper grain and dust.
//   SeparateShapes    ours: threshold, spot removal, the areas separator and the finishing
//                     steps (merging, rows, order, baselines, em size) with the default options;
//                     Leptonica: pixThresholdToBinary plus pixConnCompBB (4-connected), which
//                     finds the boxes of the shapes and nothing more
//   FinishSeparation  the finishing steps alone over 500, 2,000 and 8,000 cells (pages of
//                     proportional height), from a copy of the separated list each time
//   SeparateGrid      "Table with borders" on handwriting sheets: a photographed page that
//                     does not lie flat (its rows lean), one whose ruled lines bow, and a ruled
//                     grid with guide lines scanned straight at 300 dpi (3300 x 2550)
//   SearchBaselinesGrid Search Baselines on those sheets' separations: the page read again as
//                     the separation reads it and each row's baseline found; against
//                     SeparateGrid on the same sheet, the baselines checked to be the
//                     separation's
//   MergeScanDust     the merge alone over 20,000 specks of 3 x 3 pixels scattered on an A4
//                     page at 300 dpi, kept as cells, from a copy of the list each time
//   SeparateRuledPage the areas separator and the finishing steps on a ruled A4 page at 600
//                     dpi: the grid is one shape as large as the page and takes in the
//                     letter of each of its 400 boxes
// Counters: cells (ours) and boxes (Leptonica); for FinishSeparation, rows found; for
// MergeScanDust, the pairs merged and the steps taken to find their cells; for
// SeparateRuledPage, the pixels the transfers walked in a run.

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "imagedoc/separation/shape_separators.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/ops/blit_work.h"
#include "text_sheets.h"
#include "written_sheets.h"

namespace {

constexpr int32_t kW = textsheets::kPageWidth;

std::unique_ptr<textsheets::CSheet> RenderPage(int32_t lines) { return textsheets::ScannedPage(lines); }

struct Page {
  std::unique_ptr<textsheets::CSheet> sheet = RenderPage(35);
  std::unique_ptr<CPixMap> grey = sheet->Grey();
  PIX* greyPix = nullptr;  // grey values, 255 - darkness

  Page() {
    greyPix = pixCreate(kW, sheet->Height(), 8);
    for (int32_t y = 0; y < sheet->Height(); ++y) {
      const uint8_t* src = sheet->darkness.data() + static_cast<size_t>(y) * kW;
      l_uint32* line = pixGetData(greyPix) + y * pixGetWpl(greyPix);
      for (int32_t x = 0; x < kW; ++x) SET_DATA_BYTE(line, x, 255 - src[x]);
    }
  }
  ~Page() { pixDestroy(&greyPix); }
};

Page& SharedPage() {
  static Page page;
  return page;
}

void BM_SeparateShapes_Ours(benchmark::State& state) {
  Page& page = SharedPage();
  const SAutosplitOptions options;
  int32_t cells = 0;
  for (auto _ : state) {
    CShapesList list;
    textsheets::SeparateSheet(*page.grey, list, options);
    cells = list.GetCount();
    benchmark::DoNotOptimize(cells);
  }
  state.counters["cells"] = cells;
  state.counters["glyphs"] = static_cast<double>(page.sheet->glyphs.size());
}

void BM_SeparateShapes_Leptonica(benchmark::State& state) {
  Page& page = SharedPage();
  int32_t boxes = 0;
  for (auto _ : state) {
    PIX* mono = pixThresholdToBinary(page.greyPix, 128);
    BOXA* found = pixConnCompBB(mono, 4);
    boxes = boxaGetCount(found);
    boxaDestroy(&found);
    pixDestroy(&mono);
    benchmark::DoNotOptimize(boxes);
  }
  state.counters["boxes"] = boxes;
}

// A page of about `cells` cells separated once; each run finishes a fresh copy of it.
struct Separated {
  explicit Separated(int32_t cells) {
    const auto sheet = RenderPage(std::max(1, cells / 72));
    work = std::make_unique<CPixMap>(plat::Rect{0, 0, sheet->Width(), sheet->Height()}, 1);
    sheet->Grey()->ConvertInto(*work, SColorThreshold{});
    RemoveSpots(*work, 16);
    CAreasSeparator(work.get(), &list, 16).Separate();
  }
  std::unique_ptr<CPixMap> work;
  CShapesList list;
};

void BM_FinishSeparation(benchmark::State& state) {
  static std::map<int64_t, std::unique_ptr<Separated>> pages;
  auto& page = pages[state.range(0)];
  if (!page) page = std::make_unique<Separated>(static_cast<int32_t>(state.range(0)));
  const SSeparationOptions options;
  int32_t rows = 0;
  std::unique_ptr<CShapesList> list;
  for (auto _ : state) {
    // Copying the list, and freeing the last one, are not timed.
    state.PauseTiming();
    list = std::make_unique<CShapesList>();
    list->Assign(page->list);
    state.ResumeTiming();
    list->FinishSeparation(page->work.get(), true, false, options);
    rows = list->Rows().GetRowCount();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["cells"] = page->list.GetCount();
  state.counters["rows"] = rows;
}

enum EGridPage { kBentPage, kBowedPage, kGuideGrid };

std::unique_ptr<CPixMap> GridPage(int64_t which) {
  using namespace writtensheets;
  if (which == kGuideGrid) {
    const auto sheet = GuideGrid();
    return Picture(*sheet, Project(sheet->printed, 0), {false, 0.06, 20, 7, 1.2});
  }
  const auto sheet = which == kBentPage ? BentPageBoxes() : BowedPageBoxes();
  SProjection p = which == kBentPage ? Project(sheet->printed, 0.5, 0.015) : BowedPageProjection(*sheet);
  if (which == kBentPage) p.bend = kBentRows;
  return Picture(*sheet, p, {true, 0.35, 14, 9});
}

const CPixMap& SharedGridPage(int64_t which) {
  static std::map<int64_t, std::unique_ptr<CPixMap>> pages;
  auto& page = pages[which];
  if (!page) page = GridPage(which);
  return *page;
}

void BM_SeparateGrid(benchmark::State& state) {
  const CPixMap* page = &SharedGridPage(state.range(0));
  SAutosplitOptions options;
  options.Method = 1;
  int32_t cells = 0;
  for (auto _ : state) {
    CShapesList list;
    SeparateImage(*page, list, options);
    cells = list.GetCount();
    benchmark::DoNotOptimize(cells);
  }
  state.counters["cells"] = cells;
}

void BM_SearchBaselinesGrid(benchmark::State& state) {
  const CPixMap& page = SharedGridPage(state.range(0));
  SAutosplitOptions options;
  options.Method = 1;
  CShapesList separated;
  SeparateImage(page, separated, options);
  std::unique_ptr<CShapesList> list;
  for (auto _ : state) {
    state.PauseTiming();
    list = std::make_unique<CShapesList>();
    list->Assign(separated);
    state.ResumeTiming();
    list->RebuildRowsAndBaselines(page);
  }
  for (int32_t i = 1; list && i <= list->GetCount(); ++i)
    if (list->GetCell(i)->baseline != separated.GetCell(i)->baseline || list->GetCell(i)->row != separated.GetCell(i)->row) {
      state.SkipWithError("the rows or baselines found again are not the separation's");
      break;
    }
  state.counters["cells"] = separated.GetCount();
}

void BM_MergeScanDust(benchmark::State& state) {
  std::mt19937 rng(1);
  CShapesList dust;
  for (int32_t k = 0; k < 20000; ++k) {
    const auto x = static_cast<int32_t>(rng() % 2476), y = static_cast<int32_t>(rng() % 3504);
    dust.AddCell(std::make_unique<CShapesInfo>(plat::Rect{x, y, x + 3, y + 3}, 0.0, 0.0, 0.0));
  }
  const CPixMap image({0, 0, 2480, 3508}, 1);
  const SSeparationOptions options;
  CShapesList::SMergeWork work;
  std::unique_ptr<CShapesList> list;
  for (auto _ : state) {
    state.PauseTiming();
    list = std::make_unique<CShapesList>();
    list->Assign(dust);
    state.ResumeTiming();
    list->MergeOverlappingCells(&image, options);
    work = list->LastMergeWork();
    benchmark::DoNotOptimize(work);
  }
  state.counters["cells"] = list ? list->GetCount() : 0;
  state.counters["pairs"] = static_cast<double>(work.pairs);
  state.counters["steps"] = static_cast<double>(work.steps);
}

void BM_SeparateRuledPage(benchmark::State& state) {
  CPixMap page({0, 0, 4961, 7016}, 1);
  const auto ink = [&](const plat::Rect& r) {
    for (int32_t y = r.top; y < r.bottom; ++y) page.FillRowSpan(r.left, r.right - 1, y, 1);
  };
  for (int32_t x = 100; x <= 4800; x += 235) ink({x, 100, x + 3, 6900});
  for (int32_t y = 100; y <= 6900; y += 340) ink({100, y, 4803, y + 3});
  for (int32_t y = 100; y + 340 <= 6900; y += 340)
    for (int32_t x = 100; x + 235 <= 4800; x += 235) ink({x + 60, y + 80, x + 160, y + 260});
  SAutosplitOptions options;
  options.Method = 4;
  int32_t cells = 0;
  int64_t walked = 0;
  for (auto _ : state) {
    CShapesList list;
    const int64_t before = BlittedPixels();
    SeparateImage(page, list, options);
    walked = BlittedPixels() - before;
    cells = list.GetCount();
    benchmark::DoNotOptimize(cells);
  }
  state.counters["cells"] = cells;
  state.counters["walked"] = static_cast<double>(walked);
}

// A frame of two big boxes (2440 x 1640) holding a comb of thin upright strokes joined at their
// top, 0 (the empty frame), 300 or 600 of them: the check of each box's cell is paid from its
// area, not once for each stroke inside it.
void BM_SeparateStrokes(benchmark::State& state) {
  const auto strokes = static_cast<int32_t>(state.range(0));
  CPixMap page({0, 0, 2440, 1640}, 1);
  const auto ink = [&](const plat::Rect& r) {
    for (int32_t y = r.top; y < r.bottom; ++y) page.FillRowSpan(r.left, r.right - 1, y, 1);
  };
  for (const int32_t x : {20, 1220, 2417}) ink({x, 20, x + 3, 1623});
  for (const int32_t y : {20, 1620}) ink({20, y, 2420, y + 3});
  for (int32_t box = 0; box < 2 && strokes > 0; ++box) {
    const int32_t left = 23 + box * 1200, right = left + 1197, pitch = (right - left - 80) / (strokes / 2);
    ink({left + 40, 100, right - 40, 104});
    for (int32_t k = 0; k < strokes / 2; ++k) ink({left + 40 + k * pitch, 104, left + 41 + k * pitch, 1500});
  }
  SAutosplitOptions options;
  options.Method = 1;
  int32_t cells = 0;
  for (auto _ : state) {
    CShapesList list;
    SeparateImage(page, list, options);
    cells = list.GetCount();
    benchmark::DoNotOptimize(cells);
  }
  state.counters["cells"] = cells;
}

}  // namespace

BENCHMARK(BM_SeparateStrokes)->Arg(0)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateGrid)->Arg(kBentPage)->Arg(kBowedPage)->Arg(kGuideGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBaselinesGrid)->Arg(kBentPage)->Arg(kBowedPage)->Arg(kGuideGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateShapes_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateShapes_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinishSeparation)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeScanDust)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateRuledPage)->Unit(benchmark::kMillisecond);
