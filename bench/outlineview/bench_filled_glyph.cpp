// Filled glyphs: the glyph painter's anti-aliased fill onto the 32-bit copy of a drawing
// context against cairo's anti-aliased fill of the same outlines on an ARGB32 surface, 60
// DejaVu Sans glyphs at 200 pixels an em.

#include "engine/core/engine_prefs.h"
#include "engine/core/placement.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "outlineview/glyph_painter.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "ui/draw_dc.h"

#include "cairo_outline.h"
#include "font_glyphs.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <vector>

namespace {

constexpr int32_t kSize = 300;
// Sixty characters: 26 capitals, 26 small letters and the digits 0 to 7. Both benchmarks skip
// unless they hold 60 glyphs, so the 60 there has to follow any change to this string.
constexpr const char* kCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567";

// Scales 2048 font units to 200 pixels and turns y over, since font y runs up and surface rows run
// down. The point (1024, 1024) lands at x = 20 + 100 = 120 and y = 230 - 100 = 130.
PLACEMENT Placement() {
  PLACEMENT p;
  p.sx = 200.0 / 2048.0;
  p.sy = -p.sx;
  p.dx = 20;
  p.dy = 230;
  return p;
}

// Built on the first call and then shared by both benchmarks, so neither times the font reading. A
// font that does not open gives an empty list, and a character that cannot be appended is left
// out; either way the count falls below 60.
const std::vector<std::unique_ptr<GLYPH>>& Glyphs() {
  static std::vector<std::unique_ptr<GLYPH>> glyphs = [] {
    std::vector<std::unique_ptr<GLYPH>> out;
    fontglyphs::FONTGLYPHS font;
    if (!font.Open(fontglyphs::kQuadraticFont)) return out;
    for (const char* c = kCharacters; *c; ++c) {
      auto g = std::make_unique<GLYPH>(1);
      if (font.Append(static_cast<uint8_t>(*c), *g)) {
        g->BuildIndex();
        out.push_back(std::move(g));
      }
    }
    return out;
  }();
  return glyphs;
}

// The caller owns the returned copy and frees it with cairo_path_destroy. The path also stays
// current in cr.
cairo_path_t* PathOf(cairo_t* cr, const CONTOUR& c, const PLACEMENT& p) {
  cairo_new_path(cr);
  cairooutline::AppendPath(cr, c, p);
  return cairo_copy_path(cr);
}

void BM_FilledGlyph_Ours(benchmark::State& state) {
  const auto& glyphs = Glyphs();
  if (glyphs.size() < 60) {
    state.SkipWithError("DejaVu Sans missing");
    return;
  }
  plat::Surface surface(kSize, kSize);
  surface.Fill(0xFFFFFFFFu);
  plat::DC dc(&surface);
  CDrawDC draw;
  draw.AttachDIBSection(&dc, &surface, 0, 0);
  PLACEMENT placement = Placement();
  const MASTERVIEW view(0, nullptr, 0, &placement);
  CGlyphPainter painter;
  for (auto _ : state) {
    // The glyphs land on top of each other and the surface is not cleared between rounds; the
    // cairo loop does the same.
    for (const auto& g : glyphs) {
      painter.glyph = g.get();
      painter.DrawFilledGlyph(view, draw, 0x000000, nullptr, 0.0, 100);
    }
    benchmark::DoNotOptimize(surface.Bits());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(glyphs.size()));
  // The surface is detached and the pointer cleared while dc and surface, both locals here, still
  // exist.
  draw.DetachDIBSection();
  draw.drawDC = nullptr;
}
BENCHMARK(BM_FilledGlyph_Ours);

void BM_FilledGlyph_Cairo(benchmark::State& state) {
  const auto& glyphs = Glyphs();
  if (glyphs.size() < 60) {
    state.SkipWithError("DejaVu Sans missing");
    return;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const PLACEMENT placement = Placement();
  std::vector<cairo_path_t*> paths;
  // The outlines are converted and placed once, before timing, so the loop only appends and fills
  // finished paths.
  for (const auto& g : glyphs) paths.push_back(PathOf(cr, *g, placement));
  for (auto _ : state) {
    for (cairo_path_t* path : paths) {
      // PathOf leaves the last glyph's path current, so without this the first fill would include
      // it as well. cairo_fill then clears the path, which is why each glyph is appended anew.
      cairo_new_path(cr);
      cairo_append_path(cr, path);
      cairo_fill(cr);
    }
    // Cairo requires a flush before the pixels of an image surface are read directly.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(glyphs.size()));
  for (cairo_path_t* path : paths) cairo_path_destroy(path);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_FilledGlyph_Cairo);

}  // namespace
