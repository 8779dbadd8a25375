// The drawing context's hot paths: the final copy of a full-screen buffer (against memcpy, its
// floor), masked marker cells blitted over a screen, and anti-aliased lines into the 32-bit
// copy against cairo's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ui/draw_dc.h"

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

void BM_EndBuffer_Ours(benchmark::State& state) {
  plat::Surface screen(kW, kH);
  plat::DC screenDC(&screen);
  for (auto _ : state) {
    // EndBuffer needs a buffer that BeginBuffer has opened, so each pass opens a new one with the
    // clock stopped.
    state.PauseTiming();
    CDrawDC dc(plat::PaintStruct{&screenDC, false, {0, 0, kW, kH}});
    dc.BeginBuffer();
    state.ResumeTiming();
    dc.EndBuffer(1);
  }
  benchmark::DoNotOptimize(screen.Bits());
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}
BENCHMARK(BM_EndBuffer_Ours)->Unit(benchmark::kMicrosecond);

void BM_EndBuffer_Floor(benchmark::State& state) {
  std::vector<uint8_t> from(size_t{kW} * kH * 4, 0xFF);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}
BENCHMARK(BM_EndBuffer_Floor)->Unit(benchmark::kMicrosecond);

// A marker strip like the glyph painter's: 7x7 cells in 17 columns, picture rows over mask rows.
std::unique_ptr<plat::Surface> MarkerStrip() {
  auto strip = std::make_unique<plat::Surface>(119, 56);
  plat::Surface& s = *strip;
  for (int32_t y = 0; y < 56; ++y)
    for (int32_t x = 0; x < 119; ++x) {
      // Bands of seven rows alternate: 0 to 6 picture, 7 to 13 mask, and so on, which makes four
      // pairs in 56 rows.
      const bool maskRow = (y / 7) % 2 == 1;
      const int32_t cx = x % 7 - 3;
      const int32_t cy = y % 7 - 3;
      // A disc of radius 3 about the cell's centre: (2, 2) gives 8 and is ink, (3, 1) gives 10 and
      // is not.
      const bool ink = cx * cx + cy * cy <= 9;
      // The mask is black under the ink and white elsewhere, and the picture is black outside the
      // ink. ANDing the mask therefore clears only the disc, and ORing the picture fills only the
      // disc. Adding x gives each strip column its own colour.
      s.At(x, y) =
          maskRow ? (ink ? 0x000000u : 0xFFFFFFu) : (ink ? 0x0000C0u + static_cast<uint32_t>(x) : 0u);
    }
  return strip;
}

void BM_MaskedCells_Ours(benchmark::State& state) {
  plat::Surface screen(kW, kH);
  screen.Fill(0xE0E0E0);
  plat::DC screenDC(&screen);
  auto stripPtr = MarkerStrip();
  plat::Surface& strip = *stripPtr;
  int64_t cells = 0;
  for (auto _ : state) {
    CDrawDC dc;
    dc.AttachDC(&screenDC);
    dc.OpenBlitDC();
    int32_t k = 0;
    for (int32_t y = 0; y + 7 <= kH; y += 7)
      for (int32_t x = 0; x + 7 <= kW; x += 7, ++k) {
        // Walks through the 17 columns and then the four band pairs. Cell 20 takes column 3 of
        // pair 1: sx = 21, sy = 14, with its mask at row 21.
        const int32_t sx = (k % 17) * 7;
        const int32_t sy = (k / 17 % 4) * 14;
        // The mask must go first: it blackens the disc that the picture is then ORed into. In the
        // other order the AND would wipe the picture out.
        dc.BltBitmap(&strip, x, y, 7, 7, sx, sy + 7, plat::SRCAND);
        dc.BltBitmap(&strip, x, y, 7, 7, sx, sy, plat::SRCPAINT);
        ++cells;
      }
    dc.CloseBlitDC();
  }
  benchmark::DoNotOptimize(screen.Bits());
  // The count already runs over all passes, so it is not multiplied by the iterations. One pass
  // draws 274 by 154 cells, 42,196 in all.
  state.SetItemsProcessed(cells);
}
BENCHMARK(BM_MaskedCells_Ours)->Unit(benchmark::kMicrosecond);

// The same two passes as plain loops over the words.
void BM_MaskedCells_PlainLoop(benchmark::State& state) {
  plat::Surface screen(kW, kH);
  screen.Fill(0xE0E0E0);
  auto stripPtr = MarkerStrip();
  plat::Surface& strip = *stripPtr;
  int64_t cells = 0;
  for (auto _ : state) {
    int32_t k = 0;
    for (int32_t y = 0; y + 7 <= kH; y += 7)
      for (int32_t x = 0; x + 7 <= kW; x += 7, ++k) {
        const int32_t sx = (k % 17) * 7;
        const int32_t sy = (k / 17 % 4) * 14;
        // The mask pass finishes the whole cell before the picture pass starts, as the two blits
        // do.
        for (int32_t r = 0; r < 7; ++r) {
          uint32_t* d = screen.Row(y + r) + x;
          const uint32_t* m = strip.Row(sy + 7 + r) + sx;
          // The AND with 0xFFFFFF keeps the top byte of each word zero.
          for (int32_t i = 0; i < 7; ++i) d[i] = (d[i] & m[i]) & 0xFFFFFF;
        }
        for (int32_t r = 0; r < 7; ++r) {
          uint32_t* d = screen.Row(y + r) + x;
          const uint32_t* p = strip.Row(sy + r) + sx;
          for (int32_t i = 0; i < 7; ++i) d[i] = (d[i] | p[i]) & 0xFFFFFF;
        }
        ++cells;
      }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(screen.Bits());
  state.SetItemsProcessed(cells);
}
BENCHMARK(BM_MaskedCells_PlainLoop)->Unit(benchmark::kMicrosecond);

// The same 10,000 random lines for both sides, ends inside a full-screen copy.
struct Lines {
  std::vector<int32_t> v;
  Lines() {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int32_t> x(0, kW - 1), y(0, kH - 1);
    // Four numbers per line: x and y of the start, then of the end. Both bounds are inclusive,
    // hence kW - 1 and kH - 1. A braced list is evaluated left to right, so the fixed seed gives
    // the same lines each time.
    for (int i = 0; i < 10000; ++i) v.insert(v.end(), {x(rng), y(rng), x(rng), y(rng)});
  }
};

void BM_AALines_Ours(benchmark::State& state) {
  const Lines lines;
  plat::Surface screen(kW, kH);
  screen.Fill(0xFFFFFF);
  plat::DC screenDC(&screen);
  CDrawDC dc;
  dc.AttachDIBSection(&screenDC, &screen, 0, 0);
  for (auto _ : state) {
    for (size_t i = 0; i < lines.v.size(); i += 4)
      dc.AALineDIB(lines.v[i], lines.v[i + 1], lines.v[i + 2], lines.v[i + 3], 0x402010, 100);
    benchmark::ClobberMemory();
  }
  dc.DetachDIBSection();
  dc.drawDC = nullptr;
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AALines_Ours)->Unit(benchmark::kMillisecond);

// One stroke per line, as a view would draw them one by one.
void BM_AALines_Cairo(benchmark::State& state) {
  const Lines lines;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // The same colour as the 0x402010 given to AALineDIB, whose lowest byte is red, as in a
  // COLORREF.
  cairo_set_source_rgb(cr, 0x10 / 255.0, 0x20 / 255.0, 0x40 / 255.0);
  cairo_set_line_width(cr, 1.0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  for (auto _ : state) {
    for (size_t i = 0; i < lines.v.size(); i += 4) {
      // Whole coordinates in cairo lie on pixel edges, so the half moves the ends to pixel
      // centres. A level line of width 1 at y = 10.5 then covers row 10 alone instead of half of
      // rows 9 and 10.
      cairo_move_to(cr, lines.v[i] + 0.5, lines.v[i + 1] + 0.5);
      cairo_line_to(cr, lines.v[i + 2] + 0.5, lines.v[i + 3] + 0.5);
      cairo_stroke(cr);
    }
    // Finishes any drawing cairo still holds back, so that its cost falls within the timed pass.
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AALines_Cairo)->Unit(benchmark::kMillisecond);

}  // namespace
