// The drawing context's hot paths: the final copy of a full-screen buffer, and masked marker
// cells blitted over a screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ui/draw_dc.h"

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

void BM_EndBuffer_Ours(benchmark::State& state) {
  plat::Surface screen(kW, kH);
  plat::DC screenDC(&screen);
  for (auto _ : state) {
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

void BM_EndBuffer_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(size_t{kW} * kH * 4, 0xFF);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}
BENCHMARK(BM_EndBuffer_Memcpy)->Unit(benchmark::kMicrosecond);

// A marker strip like the glyph painter's: 7x7 cells in 17 columns, picture rows over mask rows.
std::unique_ptr<plat::Surface> MarkerStrip() {
  auto strip = std::make_unique<plat::Surface>(119, 56);
  plat::Surface& s = *strip;
  for (int32_t y = 0; y < 56; ++y)
    for (int32_t x = 0; x < 119; ++x) {
      const bool maskRow = (y / 7) % 2 == 1;
      const int32_t cx = x % 7 - 3;
      const int32_t cy = y % 7 - 3;
      const bool ink = cx * cx + cy * cy <= 9;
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
        const int32_t sx = (k % 17) * 7;
        const int32_t sy = (k / 17 % 4) * 14;
        dc.BltBitmap(&strip, x, y, 7, 7, sx, sy + 7, plat::SRCAND);
        dc.BltBitmap(&strip, x, y, 7, 7, sx, sy, plat::SRCPAINT);
        ++cells;
      }
    dc.CloseBlitDC();
  }
  benchmark::DoNotOptimize(screen.Bits());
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
        for (int32_t r = 0; r < 7; ++r) {
          uint32_t* d = screen.Row(y + r) + x;
          const uint32_t* m = strip.Row(sy + 7 + r) + sx;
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

}  // namespace
