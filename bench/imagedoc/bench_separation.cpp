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
// Counters: cells (ours) and boxes (Leptonica); for FinishSeparation, rows found.

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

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

void BM_SeparateGrid(benchmark::State& state) {
  static std::map<int64_t, std::unique_ptr<CPixMap>> pages;
  auto& page = pages[state.range(0)];
  if (!page) page = GridPage(state.range(0));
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

}  // namespace

BENCHMARK(BM_SeparateGrid)->Arg(kBentPage)->Arg(kBowedPage)->Arg(kGuideGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateShapes_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateShapes_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinishSeparation)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
