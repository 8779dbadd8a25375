// The two image actions of a sheet's roads on a scanned A4 page at 600 dpi (text_sheets.h):
//   SeparatePreview  the Separate Shapes dialog's preview of an 800 x 600 view: the part it
//                    computes (the view grown by its size on each side, 2400 x 1800) thresholded
//                    and cleaned of spots under 16 pixels; Leptonica: the same part clipped,
//                    pixThresholdToBinary and pixSelectByArea (4-connected, area >= 16)
//   TraceBitmap      the whole Trace Bitmap run of the page (parameters, target, trace, the
//                    outline handed over); Floor: the bare trace of the same page
//                    (TraceContours), the part of the run no reference can beat
// Counters: ink pixels of the preview (equal for both), outline points of the trace.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <memory>

#include "editor/actions/outline_actions.h"
#include "editor/actions/separate_shapes.h"
#include "editor/views/targets.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "text_sheets.h"

namespace {

struct Page {
  std::unique_ptr<textsheets::CSheet> sheet = textsheets::ScannedPage(38);
  std::unique_ptr<CPixMap> grey = sheet->Grey();
  PIX* greyPix = nullptr;  // grey values, 255 - darkness

  Page() {
    const int32_t w = sheet->Width(), h = sheet->Height();
    greyPix = pixCreate(w, h, 8);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* src = sheet->darkness.data() + static_cast<size_t>(y) * w;
      l_uint32* line = pixGetData(greyPix) + y * pixGetWpl(greyPix);
      for (int32_t x = 0; x < w; ++x) SET_DATA_BYTE(line, x, 255 - src[x]);
    }
  }
  ~Page() { pixDestroy(&greyPix); }
};

Page& SharedPage() {
  static Page page;
  return page;
}

// The view's 800 x 600 in the middle of the page; the preview works on three times that.
plat::Rect Visible(const Page& page) {
  const int32_t cx = page.sheet->Width() / 2, cy = page.sheet->Height() / 2;
  return {cx - 400, cy - 300, cx + 400, cy + 300};
}

int64_t InkOf(const CPixMap& mono) {
  int64_t n = 0;
  const plat::Rect& b = mono.GetBounds();
  for (int32_t y = b.top; y < b.bottom; ++y)
    for (int32_t x = b.left; x < b.right; ++x) n += mono.GetPixel(x, y) != 0;
  return n;
}

void BM_SeparatePreview_Ours(benchmark::State& state) {
  Page& page = SharedPage();
  plat::ScopedAppSettings settings;
  CImageActionTarget target(nullptr);
  target.image = page.grey.get();
  CSeparateShapesImageAction action(nullptr, &target, nullptr);
  std::unique_ptr<CPixMap> preview;
  for (auto _ : state) {
    preview.reset(action.MakePreview(*page.grey, Visible(page)));
    benchmark::DoNotOptimize(preview.get());
  }
  state.counters["width"] = preview ? preview->Width() : 0;
  state.counters["ink"] = preview ? static_cast<double>(InkOf(*preview)) : 0;
}

void BM_SeparatePreview_Leptonica(benchmark::State& state) {
  Page& page = SharedPage();
  const plat::Rect v = Visible(page);
  BOX* part = boxCreate(v.left - v.Width(), v.top - v.Height(), 3 * v.Width(), 3 * v.Height());
  l_int32 ink = 0;
  for (auto _ : state) {
    PIX* clipped = pixClipRectangle(page.greyPix, part, nullptr);
    PIX* mono = pixThresholdToBinary(clipped, 128);
    PIX* kept = pixSelectByArea(mono, 16, 4, L_SELECT_IF_GTE, nullptr);
    benchmark::DoNotOptimize(kept);
    state.PauseTiming();
    pixCountPixels(kept, &ink, nullptr);
    pixDestroy(&kept);
    pixDestroy(&mono);
    pixDestroy(&clipped);
    state.ResumeTiming();
  }
  boxDestroy(&part);
  state.counters["ink"] = ink;
}

void BM_TraceBitmap_Ours(benchmark::State& state) {
  Page& page = SharedPage();
  plat::ScopedAppSettings settings;
  int32_t points = 0;
  for (auto _ : state) {
    CImageActionTarget target(nullptr);
    target.image = page.grey.get();
    CImageTraceAction action(&target);
    action.Run();
    points = target.outline ? target.outline->PointCount() : 0;
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = points;
}

void BM_TraceBitmap_Floor(benchmark::State& state) {
  Page& page = SharedPage();
  const TRACEOPTIONS options;
  int32_t points = 0;
  for (auto _ : state) {
    COutlineContour outline(1.0);
    outline.TraceContours(*page.grey, 1, 1, 1, options, false);
    points = outline.PointCount();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = points;
}

}  // namespace

BENCHMARK(BM_SeparatePreview_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparatePreview_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceBitmap_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TraceBitmap_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
