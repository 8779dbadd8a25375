// The brush stroke against cairo stroking the same path round-capped at the brush's width on an
// A8 surface, and the fill tool at 1 % against OpenCV's 4-connected flood fill, on an A4 page
// at 600 dots per inch (4960 x 7016, 8 bits). Both sides start from a fresh coverage or a fresh
// copy of the page in every iteration, as the canvas target does. The magic wand on the same
// page, with its undo record, against OpenCV's 4-connected flood fill into a mask after one
// copy of the page.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "editor/tools/draw_brush.h"
#include "editor/panels/tool_settings.h"
#include "editor/views/import_view.h"
#include "platform/core/app_settings.h"
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"

namespace {

constexpr int32_t kW = 4960, kH = 7016;

// 1,000 points of a wave down the page.
std::vector<DPOINT> StrokePath() {
  std::vector<DPOINT> points;
  // t runs from 0 to exactly 1, so x goes from 400 to 4500. y stays at or below 6400 + 300 = 6700,
  // which keeps even the 50-pixel stroke clear of the page edges.
  for (int32_t i = 0; i < 1000; ++i) {
    const double t = i / 999.0;
    points.push_back({400 + 4100 * t, 600 + 5800 * t + 300 * std::sin(t * 40)});
  }
  return points;
}

CPixMap& Page() {
  static CPixMap page(plat::Rect{0, 0, kW, kH}, 8, GetSharedInvertedGrayPalette());
  // The comma expression ties Clear to the initialisation of a static, so the page is cleared
  // once, on the first call, and later calls get it as it stands.
  static const bool cleared = (page.Clear(), true);
  (void)cleared;
  return page;
}

void BM_BrushStroke_Ours(benchmark::State& state) {
  const std::vector<DPOINT> path = StrokePath();
  const int32_t size = static_cast<int32_t>(state.range(0));
  CPixMap& before = Page();
  CPixMap canvas(before, true);
  canvas.foreColor = SColorRGBA::FromWord(0xff000000u);
  CAlphaChannel coverage(plat::Rect{0, 0, kW, kH});
  int64_t covered = 0;
  for (auto _ : state) {
    // Clears whole rows, padding included, since a row may take more bytes than kW. Without this,
    // coverage from the previous iteration would still be there when the next stroke starts.
    std::fill_n(coverage.GetPixels(), static_cast<size_t>(coverage.GetRowBytes()) * kH, uint8_t{0});
    CDrawBrush brush(BRUSHPARAMS{size, 100, 100, 0});
    int32_t counter = 0;
    // Step 0 goes from path[0] to itself with the flag false and sets the first dab; step 1 goes
    // from path[0] to path[1] with the flag true. The counter carries over from step to step and
    // restarts with each stroke.
    for (size_t i = 0; i < path.size(); ++i) {
      const DPOINT from = path[i == 0 ? 0 : i - 1];
      const plat::Rect r = brush.PaintStroke(from, path[i], coverage, 255, i != 0, counter, false);
      // Only the rectangle the step touched is composed again, from the untouched page and the
      // coverage so far, so overlapping steps don't build up on already painted pixels.
      if (!r.IsEmpty()) canvas.PaintThroughMask(before, coverage, r);
    }
    benchmark::ClobberMemory();
  }
  // Counts the pixels at least half covered by the last stroke, outside the timed loop. The cairo
  // run uses the same threshold, so the two counters can be compared.
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) covered += coverage.RowAddress(y)[x] >= 128;
  state.counters["covered"] = static_cast<double>(covered);
}
BENCHMARK(BM_BrushStroke_Ours)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_BrushStroke_Cairo(benchmark::State& state) {
  const std::vector<DPOINT> path = StrokePath();
  const double width = static_cast<double>(state.range(0));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (auto _ : state) {
    // Cairo wants a flush before its pixels are written directly and a mark-dirty afterwards;
    // otherwise it may work from stale contents.
    cairo_surface_flush(surface);
    std::fill_n(data, static_cast<size_t>(stride) * kH, uint8_t{0});
    cairo_surface_mark_dirty(surface);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Whole numbers are pixel corners in cairo, so the half shifts the path to pixel centres:
    // (400, 600) becomes (400.5, 600.5), the middle of column 400, row 600.
    cairo_move_to(cr, path[0].x + 0.5, path[0].y + 0.5);
    for (size_t i = 1; i < path.size(); ++i) cairo_line_to(cr, path[i].x + 0.5, path[i].y + 0.5);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  int64_t covered = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) covered += data[static_cast<size_t>(y) * stride + x] >= 128;
  state.counters["covered"] = static_cast<double>(covered);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_BrushStroke_Cairo)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// A page of grey blocks on white: the fill from a corner takes the white around them.
struct FillPage {
  CPixMap ours{plat::Rect{0, 0, kW, kH}, 8, GetSharedInvertedGrayPalette()};
  cv::Mat theirs = cv::Mat(kH, kW, CV_8UC1);

  // Writes the same 120-pixel blocks into both pages, 400 apart: 12 across (300 to 4700) and 17
  // down (300 to 6700). The 280-pixel gaps keep the background one connected region that reaches
  // all four edges.
  FillPage() {
    ours.Clear();
    theirs.setTo(0);
    for (int32_t by = 300; by + 120 < kH; by += 400)
      for (int32_t bx = 300; bx + 120 < kW; bx += 400)
        for (int32_t y = by; y < by + 120; ++y)
          for (int32_t x = bx; x < bx + 120; ++x) {
            ours.RowAddress(y)[x] = 160;
            theirs.at<uint8_t>(y, x) = 160;
          }
  }
};

const FillPage& ThePage() {
  static const FillPage page;
  return page;
}

void BM_FillTool_Ours(benchmark::State& state) {
  const FillPage& page = ThePage();
  int64_t filled = 0;
  for (auto _ : state) {
    // The fill alters its canvas, so each iteration needs a new copy. The copy is timed here and
    // in the OpenCV run alike.
    CPixMap canvas(page.ours, true);
    canvas.foreColor = SColorRGBA::FromWord(0xff000000u);
    plat::Rect changed{};
    canvas.FloodFill({5, 5}, 1, changed);
    filled = changed.Width();
    benchmark::DoNotOptimize(canvas.GetPixels());
  }
  state.counters["width"] = static_cast<double>(filled);
}
BENCHMARK(BM_FillTool_Ours)->Unit(benchmark::kMillisecond);

void BM_FillTool_OpenCV(benchmark::State& state) {
  const FillPage& page = ThePage();
  int64_t filled = 0;
  for (auto _ : state) {
    cv::Mat canvas = page.theirs.clone();
    cv::Rect changed;
    // Without the fixed-range flag OpenCV compares neighbours with each other, not with the seed.
    // Here that makes no difference: the page holds only 0 and 160, far more than 1 apart.
    cv::floodFill(canvas, cv::Point(5, 5), cv::Scalar(255), &changed, cv::Scalar(1), cv::Scalar(1), 4);
    filled = changed.width;
    benchmark::DoNotOptimize(canvas.data);
  }
  state.counters["width"] = static_cast<double>(filled);
}
BENCHMARK(BM_FillTool_OpenCV)->Unit(benchmark::kMillisecond);

struct WandSetup {
  plat::ScopedAppSettings settings;
  CImageDocView view;
  WandSetup() {
    view.SetImage(std::make_unique<CPixMap>(ThePage().ours, true));
    ToolSettings().tolerance = 1;
  }
};

void BM_WandSelect_Ours(benchmark::State& state) {
  // Built once and never deleted, because the library may call this function several times while
  // it settles the iteration count.
  static WandSetup* setup = new WandSetup;
  CImageDocView& view = setup->view;
  int64_t width = 0;
  for (auto _ : state) {
    view.SelectByColor(5, 5, kSelectNew);
    width = view.GetSelectionBounds().Width();
    // Undo record and selection are dropped off the clock, so every selection starts from the same
    // state. The width has to be read before the reset.
    state.PauseTiming();
    view.UndoList()->Clear();
    view.selection.Reset();
    state.ResumeTiming();
  }
  state.counters["width"] = static_cast<double>(width);
}
BENCHMARK(BM_WandSelect_Ours)->Unit(benchmark::kMillisecond);

void BM_WandSelect_OpenCV(benchmark::State& state) {
  const FillPage& page = ThePage();
  int64_t width = 0;
  for (auto _ : state) {
    cv::Mat canvas = page.theirs.clone();
    // floodFill requires a mask one pixel larger on every side, and nonzero mask pixels stop the
    // fill, so each iteration needs a zeroed one.
    cv::Mat mask = cv::Mat::zeros(kH + 2, kW + 2, CV_8UC1);
    cv::Rect changed;
    // The flags hold the connectivity, 4, in the low byte and the value written to the mask, 255,
    // in the next. With mask-only set, the canvas keeps its pixels and the Scalar(255) is ignored.
    cv::floodFill(canvas, mask, cv::Point(5, 5), cv::Scalar(255), &changed, cv::Scalar(1), cv::Scalar(1),
                  4 | cv::FLOODFILL_MASK_ONLY | (255 << 8));
    width = changed.width;
    benchmark::DoNotOptimize(mask.data);
  }
  state.counters["width"] = static_cast<double>(width);
}
BENCHMARK(BM_WandSelect_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace
