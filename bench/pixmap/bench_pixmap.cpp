// Row access of every depth on 8192-pixel rows against memcpy of as many 32-bit pixels (the
// floor), colour-to-index lookup into a 256-colour palette on photo-like, noise and drawing pictures
// against a plain nearest-colour scan (the indices checked against the scan's), and cells
// copied through a selection mask against a plain loop.
#include "pixmap/colour/inv_color_table.h"
#include "pixmap/core/pix_map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t kRow = 8192;
constexpr int32_t kRows = 8;

// Smooth gradients with grain on one pixel in eight.
std::vector<SColorRGBA> PhotoRows() {
  std::mt19937 rng(7);
  std::vector<SColorRGBA> v(static_cast<size_t>(kRow) * kRows);
  for (int32_t y = 0; y < kRows; ++y)
    for (int32_t x = 0; x < kRow; ++x) {
      const bool grainy = rng() % 8 == 0;
      const auto grain = [&] { return grainy ? static_cast<int>(rng() % 5) - 2 : 0; };
      const auto ch = [](double c) { return static_cast<uint8_t>(std::clamp(c, 0.0, 255.0)); };
      v[static_cast<size_t>(y) * kRow + x] = SColorRGBA(
          255, ch(128 + 100 * std::sin(x / 300.0) + grain()),
          ch(128 + 90 * std::cos(y / 3.0 + x / 500.0) + grain()), ch((x + 40 * y) / 40 % 256 + grain()));
    }
  return v;
}

std::vector<SColorRGBA> NoiseRows() {
  std::mt19937 rng(11);
  std::vector<SColorRGBA> v(static_cast<size_t>(kRow) * kRows);
  for (SColorRGBA& c : v) c = SColorRGBA::FromWord(0xff000000u | (rng() & 0xffffff));
  return v;
}

// A 6 x 6 x 6 colour cube and 40 greys.
PaletteRef CubePalette() {
  PaletteRef p = NewPalette(256);
  int i = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        SetPaletteEntryRGB(p.get(), i++, static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                           static_cast<uint8_t>(b * 51));
  for (int k = 0; k < 40; ++k) {
    const auto v = static_cast<uint8_t>(k * 255 / 39);
    SetPaletteEntryRGB(p.get(), i++, v, v, v);
  }
  return p;
}

// An image of the depth whose rows hold the photo-like picture.
std::unique_ptr<CPixMap> PhotoImage(int depth) {
  const int32_t width = std::min(kRow, GetMaxRowPixels(depth));  // 8191 at 32 bits
  auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, width, kRows}, depth,
                                      depth <= 8 && depth > 1 ? CubePalette() : nullptr);
  const auto photo = PhotoRows();
  for (int32_t y = 0; y < kRows; ++y)
    pm->PutRowRGBA(0, y, kRow, photo.data() + static_cast<size_t>(y) * kRow);
  return pm;
}

void BM_GetRowRGBA_Ours(benchmark::State& state) {
  auto pm = PhotoImage(static_cast<int>(state.range(0)));
  std::vector<SColorRGBA> row(kRow);
  int32_t y = 0;
  for (auto _ : state) {
    pm->GetRowRGBA(0, y, kRow, row.data());
    benchmark::DoNotOptimize(row.data());
    y = (y + 1) % kRows;
  }
  state.SetItemsProcessed(state.iterations() * kRow);
}

void BM_GetRowRGBA_Floor(benchmark::State& state) {
  std::vector<uint32_t> src(static_cast<size_t>(kRow) * kRows, 0x00ffffff), dst(kRow);
  int32_t y = 0;
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data() + static_cast<size_t>(y) * kRow, kRow * 4);
    benchmark::DoNotOptimize(dst.data());
    y = (y + 1) % kRows;
  }
  state.SetItemsProcessed(state.iterations() * kRow);
}

// Writes back what was read, as a filter does.
void BM_PutRowRGBA_Ours(benchmark::State& state) {
  auto pm = PhotoImage(static_cast<int>(state.range(0)));
  std::vector<SColorRGBA> rows(static_cast<size_t>(kRow) * kRows);
  for (int32_t y = 0; y < kRows; ++y) pm->GetRowRGBA(0, y, kRow, rows.data() + static_cast<size_t>(y) * kRow);
  int32_t y = 0;
  for (auto _ : state) {
    pm->PutRowRGBA(0, y, kRow, rows.data() + static_cast<size_t>(y) * kRow);
    benchmark::ClobberMemory();
    y = (y + 1) % kRows;
  }
  state.SetItemsProcessed(state.iterations() * kRow);
}

void BM_PutRowRGBA_Floor(benchmark::State& state) {
  std::vector<uint32_t> src(static_cast<size_t>(kRow) * kRows, 0x00ffffff),
      dst(static_cast<size_t>(kRow) * kRows);
  int32_t y = 0;
  for (auto _ : state) {
    std::memcpy(dst.data() + static_cast<size_t>(y) * kRow, src.data() + static_cast<size_t>(y) * kRow,
                kRow * 4);
    benchmark::ClobberMemory();
    y = (y + 1) % kRows;
  }
  state.SetItemsProcessed(state.iterations() * kRow);
}

BENCHMARK(BM_GetRowRGBA_Ours)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(BM_GetRowRGBA_Floor)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(BM_PutRowRGBA_Ours)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(BM_PutRowRGBA_Floor)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32);

// A drawing: runs of 1 to 40 pixels in 48 colours.
std::vector<SColorRGBA> DrawingRows() {
  std::mt19937 rng(5);
  std::vector<SColorRGBA> inks(48);
  for (SColorRGBA& c : inks) c = SColorRGBA::FromWord(0xff000000u | (rng() & 0xffffff));
  std::vector<SColorRGBA> v(static_cast<size_t>(kRow) * kRows);
  for (size_t i = 0; i < v.size();) {
    const SColorRGBA c = inks[rng() % inks.size()];
    for (uint32_t run = 1 + rng() % 40; run > 0 && i < v.size(); --run) v[i++] = c;
  }
  return v;
}

// Argument 0: photo-like rows (gradients: cache hits and misses); 1: noise (misses); 2: a
// drawing of few colours (hits). A picture of kLookupRows different rows, each round taking
// them once from the top, as a conversion does, the inverse table of the palette made afresh
// for every round.
constexpr int32_t kLookupRows = 64;

std::vector<SColorRGBA> LookupRows(int64_t kind) {
  std::vector<SColorRGBA> v;
  for (int32_t part = 0; part * kRows < kLookupRows; ++part) {
    std::vector<SColorRGBA> rows = kind == 0 ? PhotoRows() : (kind == 1 ? NoiseRows() : DrawingRows());
    // Each block of rows shifted in colour, so that no two blocks repeat.
    for (SColorRGBA& c : rows) c = SColorRGBA(255, static_cast<uint8_t>(c.red + 7 * part), c.green, static_cast<uint8_t>(c.blue + 13 * part));
    v.insert(v.end(), rows.begin(), rows.end());
  }
  return v;
}

// The nearest entry by a plain scan of the palette.
uint8_t NearestByScan(const LogPalette& palette, SColorRGBA c, int32_t* error) {
  uint8_t rgb[3];
  CompositeOnWhite(c, rgb);
  int32_t best = INT32_MAX, bestIndex = 0;
  for (int k = 0; k < palette.Count(); ++k) {
    const PaletteEntry& e = palette.Entry(k);
    const int32_t dr = e.red - rgb[0], dg = e.green - rgb[1], db = e.blue - rgb[2];
    const int32_t err = 77 * dr * dr + 150 * dg * dg + 28 * db * db;
    if (err < best) {
      best = err;
      bestIndex = k;
    }
  }
  if (error) *error = best;
  return static_cast<uint8_t>(bestIndex);
}

void BM_PaletteIndex_Ours(benchmark::State& state) {
  const auto rows = LookupRows(state.range(0));
  PaletteRef palette = CubePalette();
  CPixMap pm(plat::Rect{0, 0, kRow, kLookupRows}, 8, palette);
  for (auto _ : state) {
    state.PauseTiming();
    ResetInvColorTableStorage();
    state.ResumeTiming();
    for (int32_t y = 0; y < kLookupRows; ++y) pm.PutRowRGBA(0, y, kRow, rows.data() + static_cast<size_t>(y) * kRow);
    benchmark::ClobberMemory();
  }
  // Pixels whose index is farther from the colour than the scan's nearest entry (a different
  // index at the same distance is as good).
  int64_t worse = 0;
  std::vector<uint8_t> indexes(kRow);
  for (int32_t y = 0; y < kLookupRows; ++y) {
    pm.GetRowIndices(0, y, kRow, indexes.data());
    for (int32_t x = 0; x < kRow; ++x) {
      const SColorRGBA c = rows[static_cast<size_t>(y) * kRow + x];
      int32_t best = 0;
      NearestByScan(*palette, c, &best);
      uint8_t rgb[3];
      CompositeOnWhite(c, rgb);
      const PaletteEntry& e = palette->Entry(indexes[static_cast<size_t>(x)]);
      const int32_t dr = e.red - rgb[0], dg = e.green - rgb[1], db = e.blue - rgb[2];
      worse += 77 * dr * dr + 150 * dg * dg + 28 * db * db > best;
    }
  }
  state.counters["worse_than_scan"] = static_cast<double>(worse);
  state.SetItemsProcessed(state.iterations() * kRow * kLookupRows);
  ResetInvColorTableStorage();
}

void BM_PaletteIndex_BruteForce(benchmark::State& state) {
  const auto rows = LookupRows(state.range(0));
  PaletteRef palette = CubePalette();
  std::vector<uint8_t> out(static_cast<size_t>(kRow) * kLookupRows);
  for (auto _ : state) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = NearestByScan(*palette, rows[i], nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["worse_than_scan"] = 0;
  state.SetItemsProcessed(state.iterations() * kRow * kLookupRows);
}

BENCHMARK(BM_PaletteIndex_Ours)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_PaletteIndex_BruteForce)->Arg(0)->Arg(1)->Arg(2);

// Brush dabs: 16 x 16 cells of a 32-bit page copied through a page-sized 1-bit selection, one
// blit a cell, against the same copy as a plain loop over the mask's bits.
constexpr int32_t kPage = 1024;
constexpr int32_t kCell = 16;

struct MaskedPage {
  CPixMap dest{plat::Rect{0, 0, kPage, kPage}, 32};
  CPixMap source{plat::Rect{0, 0, kPage, kPage}, 32};
  CPixMap mask{plat::Rect{0, 0, kPage, kPage}, 1};
  MaskedPage() {
    for (int32_t y = 0; y < kPage; ++y) {
      source.FillRowSpan(0, kPage - 1, y, 0xff000000u | static_cast<uint32_t>(y * 977));
      mask.FillRowSpan((y * 7) % 16, kPage - 24 - y % 13, y, 1);
    }
  }
};

void BM_MaskedBlit_Ours(benchmark::State& state) {
  MaskedPage page;
  for (auto _ : state) {
    for (int32_t y = 0; y < kPage; y += kCell)
      for (int32_t x = 0; x < kPage; x += kCell)
        page.dest.BlitRect(plat::Rect{x, y, x + kCell, y + kCell}, 0, 0, page.source, &page.mask, 0);
    benchmark::DoNotOptimize(page.dest.GetPixels());
  }
  state.SetItemsProcessed(state.iterations() * kPage * kPage);
}
BENCHMARK(BM_MaskedBlit_Ours)->Unit(benchmark::kMicrosecond);

void BM_MaskedBlit_PlainLoop(benchmark::State& state) {
  MaskedPage page;
  for (auto _ : state) {
    for (int32_t y = 0; y < kPage; y += kCell)
      for (int32_t x = 0; x < kPage; x += kCell)
        for (int32_t r = y; r < y + kCell; ++r) {
          auto* d = reinterpret_cast<uint32_t*>(page.dest.RowAddress(r));
          const auto* s = reinterpret_cast<const uint32_t*>(page.source.RowAddress(r));
          const uint8_t* m = page.mask.RowAddress(r);
          for (int32_t i = x; i < x + kCell; ++i)
            if ((m[i >> 3] >> (7 - (i & 7))) & 1) d[i] = s[i];
        }
    benchmark::DoNotOptimize(page.dest.GetPixels());
  }
  state.SetItemsProcessed(state.iterations() * kPage * kPage);
}
BENCHMARK(BM_MaskedBlit_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
