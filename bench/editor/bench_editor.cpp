// The image view's paint against the zoomed renderer alone on the same part of the same image
// (ViewPaint_Floor: a part of ours' own work, a floor rather than a peer),
// and a whole-image undo state through the temporary stream against plain write and read of the
// same bytes; the cost of one stroke's undo record on a small and a large image.
//
// The image is 8000 x 10000 at 32 bits: 8,191 pixels is the widest 32-bit row the image
// library keeps.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/views/image_undo.h"
#include "editor/views/import_view.h"
#include "foundation/tmp_file_stream.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/core/app_settings.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "ui/draw_dc.h"

namespace {

// A page of varying colour with some transparent squares, made once.
std::unique_ptr<CPixMap> MakePage(int32_t w, int32_t h) {
  auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 32);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image->RowAddress(y));
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t alpha = ((x >> 6) + (y >> 6)) % 7 == 0 ? 0x80u : 0xffu;
      row[x] = alpha << 24 | static_cast<uint32_t>((x * 3 & 255) << 16 | (y * 5 & 255) << 8 | ((x ^ y) & 255));
    }
  }
  return image;
}

struct PaintSetup {
  plat::ScopedAppSettings settings;
  CImageDocView view;
  plat::Surface screen{1920, 1080};
  PaintSetup() {
    view.SetPageSize(1920, 1080);
    view.SetImage(MakePage(8000, 10000));
  }
  // The view scrolled to the middle of the image at the factor.
  void At(int32_t z) {
    view.SetOwnZoom(z);
    const plat::Point zoomed = view.ZoomPoint({view.GetImage()->Width(), view.GetImage()->Height()});
    view.SetExtent(zoomed.x, zoomed.y, false);
    view.scrollX = view.scrollY = 0;
    view.ScrollBy(zoomed.x / 2 - 960, zoomed.y / 2 - 540, true);
  }
};

PaintSetup& Paint() {
  static PaintSetup* setup = new PaintSetup;
  return *setup;
}

void BM_ViewPaint_Ours(benchmark::State& state) {
  PaintSetup& p = Paint();
  p.At(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    plat::DC dc(&p.screen);
    CDrawDC draw;
    draw.AttachDC(&dc);
    p.view.Draw(draw);
    draw.drawDC = nullptr;
    benchmark::DoNotOptimize(p.screen.At(960, 540));
  }
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

void BM_ViewPaint_Floor(benchmark::State& state) {
  PaintSetup& p = Paint();
  p.At(static_cast<int32_t>(state.range(0)));
  plat::Rect ir, cr;
  p.view.GetVisibleImageRect(ir, cr);
  const plat::Rect part = plat::Intersect(cr, {0, 0, 1920, 1080});
  CPixMapDIB section(part);
  const SColorRGBA* pattern = p.view.GetTransparencyPattern();
  for (auto _ : state) {
    CPixMap::RenderZoomed(*p.view.GetImage(), section, {ir.left, ir.top}, static_cast<int16_t>(state.range(0)), cr, cr,
                          pattern);
    benchmark::DoNotOptimize(section.GetPixels());
  }
  // The two pictures agree where the view shows the image.
  {
    plat::DC dc(&p.screen);
    CDrawDC draw;
    draw.AttachDC(&dc);
    p.view.Draw(draw);
    draw.drawDC = nullptr;
  }
  auto* out = reinterpret_cast<const uint32_t*>(p.screen.Bits());
  int64_t differing = 0;
  for (int32_t y = part.top; y < part.bottom; y += 7)
    for (int32_t x = part.left; x < part.right; x += 5)
      differing += (out[y * 1920 + x] & 0xFFFFFF) != (section.GetPixelColor(x, y).Word() & 0xFFFFFF);
  state.counters["differing"] = static_cast<double>(differing);
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

BENCHMARK(BM_ViewPaint_Ours)->Arg(-4)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPaint_Floor)->Arg(-4)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// ---- whole-image undo state ----

struct UndoSetup {
  plat::ScopedAppSettings settings;
  CImageDocView view;
  UndoSetup() { view.SetImage(MakePage(8000, 8000)); }
};

UndoSetup& Undo() {
  static UndoSetup* setup = new UndoSetup;
  return *setup;
}

void BM_FullImageUndo_Ours(benchmark::State& state) {
  UndoSetup& u = Undo();
  int32_t spilled = 0;
  for (auto _ : state) {
    CTmpFileStream stream;
    u.view.WriteState(stream);
    stream.EndWrite(true);
    spilled += stream.IsSpilled();
    stream.BeginRead();
    u.view.ReadState(stream);
  }
  state.counters["spilled"] = spilled;
  state.counters["width"] = u.view.GetImage()->Width();
  state.SetBytesProcessed(state.iterations() * 2 * int64_t{8000} * 8000 * 4);
}

void BM_FullImageUndo_RawFile(benchmark::State& state) {
  UndoSetup& u = Undo();
  CPixMap& image = *u.view.GetImage();
  const size_t bytes = static_cast<size_t>(image.Height()) * image.GetRowBytes();
  const std::string path = (std::filesystem::temp_directory_path() / "bench_editor_raw.bin").string();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    size_t done = 0;
    while (done < bytes) {
      const ssize_t n = ::write(fd, image.GetPixels() + done, bytes - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != bytes) {
      state.SkipWithError("the file could not be written");
      break;
    }
    ::lseek(fd, 0, SEEK_SET);
    done = 0;
    while (done < bytes) {
      const ssize_t n = ::read(fd, image.GetPixels() + done, bytes - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    ::unlink(path.c_str());
    if (done != bytes) {
      state.SkipWithError("the file could not be read back");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_FullImageUndo_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullImageUndo_RawFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- one stroke's record ----

void BM_StrokeRecord(benchmark::State& state) {
  plat::ScopedAppSettings settings;
  const int32_t side = static_cast<int32_t>(state.range(0));
  CImageDocView view;
  view.SetImage(MakePage(side, side));
  CPixMap before(*view.GetImage(), true);
  // A stroke of 200 x 200 pixels in the image's middle.
  const plat::Rect rect{side / 2 - 100, side / 2 - 100, side / 2 + 100, side / 2 + 100};
  for (int32_t i = 0; i < 200; ++i) view.GetImage()->SetPixel(rect.left + i, rect.top + i, 0xff0000ffu);
  for (auto _ : state) {
    CImageOperation record(&view, before, *view.GetImage(), rect);
    record.Undo();
    record.Redo();
  }
}

BENCHMARK(BM_StrokeRecord)->Arg(400)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace
