// Place Into Font against potrace: a 600 dpi sheet of 80 letters, figures and signs of DejaVu
// Sans Oblique (200 pixels to the em, rendered 1-bit by FreeType) with its cells known. Ours
// imports the cells into a new font (bitmaps, values, optical bearings) and traces every glyph
// with the tracer at its default options; the reference traces the same 80 glyph bitmaps,
// made beforehand, with potrace at its defaults. Two more rows: the import alone, and the
// import taking each glyph's outline from the sheet traced once (that trace included).

#include <benchmark/benchmark.h>
#include <potracelib.h>

#include <memory>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/picture_import.h"
#include "bitmapfont/actions/trace_actions.h"
#include "font_world.h"
#include "glyph_sheet.h"
#include "outlineview/outline_contour.h"
#include "platform/core/app_settings.h"

namespace {

const char32_t* const kRows[] = {U"ABCDEFGHIJ", U"KLMNOPQRST", U"UVWXYZabcd", U"efghijklmn",
                                 U"opqrstuvwx", U"yz01234567", U"89&@%?!$#*", U"()[]{}+=<>"};

struct Input {
  FontWorld world;
  plat::ScopedAppSettings settings;
  glyphsheet::Sheet sheet;
  // The glyph bitmaps as potrace takes them (rows from the bottom, set bit = ink).
  std::vector<std::vector<potrace_word>> words;
  std::vector<potrace_bitmap_t> bitmaps;

  Input() {
    std::vector<glyphsheet::RowSpec> rows;
    for (const char32_t* r : kRows) rows.push_back({glyphsheet::kObliqueFont, 200, r});
    if (glyphsheet::Available()) sheet = glyphsheet::MakeSheet(rows);
    settings->ImageImport.MetricsGenerationMode = 0;  // optical bearings
    settings->ImageImport.AssignMode = 2;
    // The cell bitmaps, as the import makes them.
    if (!sheet.image) return;
    auto font = Import(nullptr, 0);
    constexpr int kBits = 8 * sizeof(potrace_word);
    words.resize(static_cast<size_t>(font->GlyphCount()));
    for (int32_t i = 0; i < font->GlyphCount(); ++i) {
      const CGlyph& g = *font->GetGlyph(i);
      const int w = g.Width(), h = g.Height(), dy = (w + kBits - 1) / kBits;
      auto& out = words[static_cast<size_t>(i)];
      out.assign(static_cast<size_t>(dy) * h, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (g.Bits()[y * g.RowBytes() + x / 8] & (0x80 >> (x % 8)))
            out[static_cast<size_t>(h - 1 - y) * dy + x / kBits] |= potrace_word{1} << (kBits - 1 - x % kBits);
      bitmaps.push_back(potrace_bitmap_t{w, h, dy, out.data()});
    }
  }

  std::unique_ptr<CBmpFont> Import(const COutlineContour* outline, int32_t resolution) const {
    auto font = std::make_unique<CBmpFont>(sheet.image.get());
    font->SetResolution(600, 600);
    font->dimensions.SetPointSize(24, 240);
    CPictureImport import(1, font.get(), sheet.cells.data(), static_cast<int32_t>(sheet.cells.size()), nullptr, 0,
                          sheet.image.get(), outline, resolution);
    import.Run();
    return font;
  }
};

Input& TheInput() {
  static Input input;
  return input;
}

bool Ready(benchmark::State& state) {
  if (TheInput().sheet.cells.size() == 80) return true;
  state.SkipWithError("the sheet's fonts are not installed");
  return false;
}

void BM_PlaceIntoFont_Ours(benchmark::State& state) {
  if (!Ready(state)) return;
  const Input& in = TheInput();
  int64_t points = 0;
  for (auto _ : state) {
    auto font = in.Import(nullptr, 0);
    TRACEOPTIONS options;
    int32_t dontAsk = 1;
    CTraceContoursAction trace(1, font.get(), &options, &dontAsk);
    trace.Run();
    points = 0;
    for (int32_t i = 0; i < font->GlyphCount(); ++i) points += font->GetGlyph(i)->Outline()->PointCount();
    benchmark::DoNotOptimize(points);
  }
  state.counters["glyphs"] = static_cast<double>(in.sheet.cells.size());
  state.counters["points"] = static_cast<double>(points);
}

void BM_PlaceIntoFont_Potrace(benchmark::State& state) {
  if (!Ready(state)) return;
  const Input& in = TheInput();
  potrace_param_t* param = potrace_param_default();
  int64_t curves = 0;
  for (auto _ : state) {
    curves = 0;
    for (const potrace_bitmap_t& b : in.bitmaps) {
      potrace_state_t* st = potrace_trace(param, &b);
      if (!st || st->status != POTRACE_STATUS_OK) state.SkipWithError("potrace failed");
      for (const potrace_path_t* p = st->plist; p; p = p->next) curves += p->curve.n;
      potrace_state_free(st);
    }
    benchmark::DoNotOptimize(curves);
  }
  potrace_param_free(param);
  state.counters["glyphs"] = static_cast<double>(in.bitmaps.size());
  state.counters["segments"] = static_cast<double>(curves);
}

void BM_PlaceIntoFont_ImportOnly(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(TheInput().Import(nullptr, 0)->GlyphCount());
}

// The sheet traced once at 10 units to the pixel (its em 1000 at 100 pixels), each glyph's
// outline cut from it.
void BM_PlaceIntoFont_SheetOutline(benchmark::State& state) {
  if (!Ready(state)) return;
  const Input& in = TheInput();
  int32_t withOutline = 0;
  for (auto _ : state) {
    COutlineContour outline;
    outline.TraceContours(*in.sheet.image, 100, 100, 1000, TRACEOPTIONS{}, false);
    auto font = in.Import(&outline, 100);
    withOutline = 0;
    for (int32_t i = 0; i < font->GlyphCount(); ++i) withOutline += font->GetGlyph(i)->HasOutline() ? 1 : 0;
  }
  state.counters["withOutline"] = withOutline;
}

BENCHMARK(BM_PlaceIntoFont_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceIntoFont_Potrace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceIntoFont_ImportOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceIntoFont_SheetOutline)->Unit(benchmark::kMillisecond);

}  // namespace
