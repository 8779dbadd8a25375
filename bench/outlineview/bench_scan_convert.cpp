// Filling glyph outlines into 1-bit bitmaps: the TrueType library's profile converter against
// FreeType's monochrome raster on the same unhinted DejaVu Sans outlines (printable ASCII and
// Latin-1) at 12, 24 and 72 px, one pass with the same drop-out rule; the outline display's
// CScanConverter (centres only) is timed beside them. Each case checks first that its bitmaps
// agree with FreeType's, edge pixels apart. ManyEdges fills a drawing whose edges each cross
// every row with CScanConverter and with the per-row sort of crossings it replaced, same bits.

#include "outlineview/scan_converter.h"
#include "truetype/raster/scan_convert.h"

#include "scan_glyphs.h"
#include "sorted_crossings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using scanglyphs::GLYPH;
using scanglyphs::MASK;

// Both converters take their drop-out rule from this value: ScanConvRender gets it directly,
// FreeType as outline flags through DropFlags.
constexpr int32_t kDropMode = 2;

// The three vectors run in parallel: index i is the same character in each. The bitmaps here stay
// zero and serve as correctly sized buffers to copy.
struct Letters {
  std::vector<GLYPH> glyphs;
  std::vector<FT_Outline> outlines;  // the same points, for FreeType
  std::vector<std::vector<uint8_t>> bits;
};

scanglyphs::FACE& Face() {
  static scanglyphs::FACE face;
  return face;
}

// Builds the set for a pixel size once and keeps it, so later calls cost only a map lookup. A
// character that fails to load or gets no FreeType outline is skipped before anything is pushed,
// which keeps the vectors in step.
const Letters& LettersAt(int32_t px) {
  static std::map<int32_t, std::unique_ptr<Letters>> cache;
  auto& slot = cache[px];
  if (slot) return *slot;
  slot = std::make_unique<Letters>();
  for (uint32_t ch : scanglyphs::Characters()) {
    GLYPH g;
    if (!Face().Load(ch, px, g)) continue;
    FT_Outline o;
    if (FT_Outline_New(Face().Library(), static_cast<FT_UInt>(g.x.size()), static_cast<FT_Int>(g.ends.size()), &o)) continue;
    for (size_t i = 0; i < g.x.size(); ++i) {
      o.points[i] = {g.x[i], g.y[i]};
      o.tags[i] = g.flags[i] & 1 ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC;
    }
    for (size_t c = 0; c < g.ends.size(); ++c) o.contours[c] = g.ends[c];
    o.flags = FT_OUTLINE_SINGLE_PASS | scanglyphs::FACE::DropFlags(kDropMode);
    slot->outlines.push_back(o);
    // Rows are padded to whole bytes: a width of 13 takes (13 + 7) / 8 = 2 bytes. The size has to
    // be worked out before g is moved away below.
    slot->bits.emplace_back(static_cast<size_t>((g.width + 7) / 8) * g.rows);
    slot->glyphs.push_back(std::move(g));
  }
  return *slot;
}

// Working memory for ScanConvInit, static so that it outlives the call. The size is handed over in
// bytes: 16384 * 4 = 65536.
std::vector<int32_t>& Pool() {
  static std::vector<int32_t> pool(16384);
  return pool;
}

void RenderOurs(const Letters& l, std::vector<std::vector<uint8_t>>& bits) {
  for (size_t i = 0; i < l.glyphs.size(); ++i) {
    const GLYPH& g = l.glyphs[i];
    // The buffers are reused in each round, so old ink has to go first. The other two renderers
    // clear theirs too, which keeps the timings comparable.
    std::memset(bits[i].data(), 0, bits[i].size());
    SCANBITMAP bm{g.rows, (g.width + 7) / 8, g.width, 1, bits[i].data(), static_cast<int32_t>(bits[i].size())};
    const SCANOUTLINE o = g.Outline();
    ScanConvRender(&o, &bm, kDropMode);
  }
}

// FreeType's rows run top-down.
void RenderFreeType(const Letters& l, std::vector<std::vector<uint8_t>>& bits) {
  for (size_t i = 0; i < l.glyphs.size(); ++i) {
    const GLYPH& g = l.glyphs[i];
    std::memset(bits[i].data(), 0, bits[i].size());
    FT_Bitmap bm;
    FT_Bitmap_Init(&bm);
    bm.rows = static_cast<unsigned>(g.rows);
    bm.width = static_cast<unsigned>(g.width);
    // A positive pitch makes FreeType store the top row first, hence the true passed to Mask for
    // its bitmaps.
    bm.pitch = (g.width + 7) / 8;
    bm.buffer = bits[i].data();
    bm.pixel_mode = FT_PIXEL_MODE_MONO;
    bm.num_grays = 2;
    // FreeType's signature takes a non-const outline, while the cached letters are const here.
    FT_Outline_Get_Bitmap(Face().Library(), const_cast<FT_Outline*>(&l.outlines[i]), &bm);
  }
}

// Rows run top-down here too.
void RenderCScanConverter(const Letters& l, std::vector<std::vector<uint8_t>>& bits) {
  for (size_t i = 0; i < l.glyphs.size(); ++i) {
    const GLYPH& g = l.glyphs[i];
    std::memset(bits[i].data(), 0, bits[i].size());
    CScanConverter sc;
    size_t first = 0;
    for (int16_t end : g.ends) {
      const size_t last = static_cast<size_t>(end);
      // Coordinates are in 64ths of a pixel, so 96 becomes 1.5.
      sc.MoveTo(g.x[first] / 64.0, g.y[first] / 64.0);
      bool haveCtl = false;
      double cx = 0, cy = 0;
      // Walks the quadratic outline, holding back each control point until the next point is
      // known. Two controls in a row imply a curve point midway: controls at x = 1 and x = 3 end
      // the first curve at x = 2, and the second control starts the next one. The extra step at
      // last + 1 returns to the first point and counts as on the curve, so a control still held is
      // used up and the contour closes.
      for (size_t j = first + 1; j <= last + 1; ++j) {
        const size_t k = j > last ? first : j;
        const double x = g.x[k] / 64.0, y = g.y[k] / 64.0;
        const bool on = j > last || (g.flags[k] & 1);
        if (on && haveCtl) sc.ConicTo(cx, cy, x, y);
        else if (on) sc.LineTo(x, y);
        else if (haveCtl) sc.ConicTo(cx, cy, (cx + x) / 2, (cy + y) / 2);
        // Has to follow the calls above, which still need the previous control point. The comma
        // puts both assignments under the condition.
        if (!on) cx = x, cy = y;
        haveCtl = !on;
      }
      first = last + 1;
    }
    sc.FillCentres(bits[i].data(), (g.width + 7) / 8, g.width, g.rows);
  }
}

// Unpacks a bitmap to one byte per pixel with the bottom row first, so bitmaps of either row order
// can be compared. With 10 rows stored top-down, row 0 goes to row 9. The leftmost pixel is the
// highest bit: column 10 is byte 1 shifted right by 5.
MASK Mask(const GLYPH& g, const std::vector<uint8_t>& bits, bool topDown) {
  const int32_t rowBytes = (g.width + 7) / 8;
  MASK m{g.width, g.rows, std::vector<uint8_t>(static_cast<size_t>(g.width) * g.rows)};
  for (int32_t r = 0; r < g.rows; ++r)
    for (int32_t c = 0; c < g.width; ++c)
      m.ink[static_cast<size_t>(topDown ? g.rows - 1 - r : r) * g.width + c] =
          (bits[static_cast<size_t>(r) * rowBytes + c / 8] >> (7 - c % 8)) & 1;
  return m;
}

// Renders once with the chosen converter and once with FreeType, compares the two, and only then
// times the converter alone. kTopDown must match the row order Render writes, or the comparison is
// made against a flipped bitmap.
template <void (*Render)(const Letters&, std::vector<std::vector<uint8_t>>&), bool kTopDown, bool kDropOuts = true>
void BM_ScanConvert(benchmark::State& state) {
  if (!Face().Ok()) return state.SkipWithError("no DejaVu Sans");
  const Letters& l = LettersAt(static_cast<int32_t>(state.range(0)));
  // The pool must be handed over before the first Render, as ScanConvRender is given no working
  // memory of its own.
  if (!ScanConvInit(Pool().data(), static_cast<int32_t>(Pool().size() * 4), nullptr, 0))
    return state.SkipWithError("the converter would not start");
  std::vector<std::vector<uint8_t>> bits = l.bits, reference = l.bits;
  Render(l, bits);
  RenderFreeType(l, reference);
  // Totals over the whole set: ink pixels in FreeType's bitmaps, and pixels that differ. The limit
  // below is strict: with 5,000 ink pixels, 50 differing ones pass and 51 skip the benchmark.
  int64_t set = 0, differ = 0;
  for (size_t i = 0; i < l.glyphs.size(); ++i) {
    const MASK ref = Mask(l.glyphs[i], reference[i], true);
    const scanglyphs::DIFF d = scanglyphs::Compare(l.glyphs[i], ref, Mask(l.glyphs[i], bits[i], kTopDown));
    if (d.inner) return state.SkipWithError("a bitmap differs from FreeType's away from the edges");
    set += ref.Count();
    differ += d.total;
  }
  // The display's converter fills centres only, without drop-out control.
  if (kDropOuts && differ * 100 > set) return state.SkipWithError("over 1% of the pixels differ from FreeType's");
  for (auto _ : state) {
    Render(l, bits);
    // Makes the compiler treat the bitmaps as read, so the writes cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.counters["glyphs"] = static_cast<double>(l.glyphs.size());
  state.counters["differ_pct"] = 100.0 * static_cast<double>(differ) / static_cast<double>(set);
}

void BM_ScanConvert_Ours(benchmark::State& s) { BM_ScanConvert<RenderOurs, false>(s); }
// Here the reference is compared with a second rendering by the same function.
void BM_ScanConvert_FreeType(benchmark::State& s) { BM_ScanConvert<RenderFreeType, true>(s); }
void BM_ScanConvert_CScanConverter(benchmark::State& s) { BM_ScanConvert<RenderCScanConverter, true, false>(s); }

// Teeth up and down a 1000 x 1000 page, as in an EPS drawing of many edges: every row crosses
// every edge.
scantest::Shape Comb(int32_t edges) {
  scantest::Contour c;
  // Points alternate between y = 0 and y = 1000 while x advances by 1000 / edges. With an even
  // count the last point is at y = 1000, so the closing edge back to (0, 0) spans the full height
  // too.
  for (int32_t i = 0; i < edges; ++i) c.emplace_back(i * 1000.0 / edges, i % 2 ? 1000.0 : 0.0);
  return {c};
}

template <bool kSorted>
void BM_ManyEdges(benchmark::State& state) {
  constexpr int32_t kSide = 1000, kRowBytes = (kSide + 7) / 8;
  const scantest::Shape shape = Comb(static_cast<int32_t>(state.range(0)));
  std::vector<uint8_t> bits(static_cast<size_t>(kRowBytes) * kSide);
  const auto fill = [&](bool sorted) {
    // Clearing the page is part of the timed work for both methods, as is feeding the shape to
    // CScanConverter.
    std::fill(bits.begin(), bits.end(), 0);
    if (sorted) return scantest::SortedCrossingsFill(shape, bits.data(), kRowBytes, kSide, kSide);
    CScanConverter sc;
    scantest::Feed(shape, sc);
    sc.FillCentres(bits.data(), kRowBytes, kSide, kSide);
  };
  // The other method fills first and its bits are kept. The timed method then has to match them
  // exactly, with no allowance for edge pixels.
  fill(!kSorted);
  const std::vector<uint8_t> other = bits;
  fill(kSorted);
  if (bits != other) return state.SkipWithError("the fills differ");
  for (auto _ : state) {
    fill(kSorted);
    benchmark::ClobberMemory();
  }
}

// The argument is the pixel size; for ManyEdges below it is the number of edges.
BENCHMARK(BM_ScanConvert_Ours)->Arg(12)->Arg(24)->Arg(72);
BENCHMARK(BM_ScanConvert_FreeType)->Arg(12)->Arg(24)->Arg(72);
BENCHMARK(BM_ScanConvert_CScanConverter)->Arg(12)->Arg(24)->Arg(72);
void BM_ManyEdges_CScanConverter(benchmark::State& s) { BM_ManyEdges<false>(s); }
void BM_ManyEdges_SortedCrossings(benchmark::State& s) { BM_ManyEdges<true>(s); }
BENCHMARK(BM_ManyEdges_CScanConverter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyEdges_SortedCrossings)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
