// The editor font import against the in-process fake editor, beside the rasterisation alone of
// the same outlines: 1,000 glyphs of DejaVu Sans at 24 pixels.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bitmapfont/actions/font_importer.h"
#include "bitmapfont/model/bmp_font.h"
#include "fake_font_editor.h"
#include "font_outlines.h"
#include "font_world.h"
#include "fontfiles/link/editor_font_importer.h"
#include "fontfiles/link/link_session.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "platform/link/link_in_process.h"

namespace {

constexpr int32_t kGlyphs = 1000;

// One fake font holding up to kGlyphs outlines. Both benchmarks take their glyphs from it, so they
// work on the same shapes.
struct Source {
  linktest::FakeFontEditor editor;
  Source() {
    FontOutlines outlines;
    linktest::FakeFont& f = editor.fonts.emplace_back();
    f.numbers[LINK_UNITS_PER_EM] = 2048;
    // Encoding is the editor's work, not the import's; every glyph still crosses the link.
    f.keepPayloads = true;
    // Starts after glyph 0, the font's .notdef, and passes over glyphs without nodes, such as the
    // space, so that each glyph kept has something to rasterise.
    for (int32_t i = 1; outlines.Ok() && static_cast<int32_t>(f.glyphs.size()) < kGlyphs && i < outlines.GlyphCount(); ++i)
      if (std::unique_ptr<GLYPH> g = outlines.AtIndex(static_cast<uint32_t>(i)); g && g->NodeCount() > 0)
        f.glyphs.push_back(std::move(g));
  }
};

Source& Fonts() {
  static Source source;
  return source;
}

void BM_EditorImport_Ours(benchmark::State& state) {
  if (!tracedfont::Available()) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  FontWorld world;
  Source& source = Fonts();
  // The connector holds a pointer to the editor, which lives in the static Source and so outlasts
  // it.
  plat::InProcessLinkConnector connector(&source.editor);
  InitRasterPools();
  SImportSheet sheet;
  for (auto _ : state) {
    // A new importer each pass puts opening, importing and freeing the font inside the measured
    // time.
    CKorvaneFontImporter importer(&sheet, 0);
    importer.Open();
    std::unique_ptr<CBmpFont> font(importer.Import(24));
    benchmark::DoNotOptimize(font.get());
  }
  DoneRasterPools();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(source.editor.fonts[0].glyphs.size()));
}
BENCHMARK(BM_EditorImport_Ours)->Unit(benchmark::kMillisecond);

void BM_EditorImport_Rasterize(benchmark::State& state) {
  if (!tracedfont::Available()) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  Source& source = Fonts();
  InitRasterPools();
  // The contours are built once outside the loop, which leaves only Rasterize and the release of
  // its image to be timed.
  std::vector<std::unique_ptr<COutlineContour>> outlines;
  for (const auto& g : source.editor.fonts[0].glyphs) {
    outlines.push_back(std::make_unique<COutlineContour>(2048));
    // 2048 is the units per em that Source gives the fake font; the two must stay equal for both
    // benchmarks to draw at the same scale.
    outlines.back()->AppendContour(*g, 2048);
  }
  CBlackWhiteRasterizer mono;
  for (auto _ : state)
    for (const auto& o : outlines) {
      std::unique_ptr<CPixMap> image(o->Rasterize(24, 24, 0, mono, 1, 0));
      benchmark::DoNotOptimize(image.get());
    }
  DoneRasterPools();
  // One contour was made per glyph, so items per second here compare directly with the import's.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(outlines.size()));
}
BENCHMARK(BM_EditorImport_Rasterize)->Unit(benchmark::kMillisecond);

}  // namespace
