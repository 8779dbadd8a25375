// The bitmap font's stream against the bare packer of its bitmaps: a font of 5,000 8-bit glyphs
// (letters of DejaVu Sans rendered with FreeType at 20 to 44 pixels) is written to a memory
// stream and read back into a new font; the floor packs and unpacks the same bitmaps with the
// image data packer alone (a part of ours' work, not a peer). Both sides allocate their
// streams and buffers per iteration.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "font_world.h"
#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/tables/encodings.h"
#include "foundation/data_packer.h"
#include "foundation/lhandlestream.h"
#include "pixmap/core/pix_map.h"

namespace {

const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"};

using World = FontWorld;

World& TheWorld() {
  static World world;
  return world;
}

// 5,000 grey glyphs; empty when no font file is there.
std::unique_ptr<CBmpFont> MakeFont() {
  TheWorld();
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  for (const char* path : kFonts)
    if (FT_New_Face(lib, path, 0, &face) == 0) break;
  CPixMap image(plat::Rect{0, 0, 1, 1}, 8, TheWorld().tables.FindStandard(8, 1)->Palette());
  auto font = std::make_unique<CBmpFont>(&image);
  for (int32_t i = 0; face && i < 5000; ++i) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(20 + i % 25));
    const FT_ULong c = 0x21 + static_cast<FT_ULong>(i % 94);
    if (FT_Load_Char(face, c, FT_LOAD_RENDER)) continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    const int16_t box[4] = {static_cast<int16_t>(b.width), static_cast<int16_t>(b.rows),
                            static_cast<int16_t>(face->glyph->bitmap_left),
                            static_cast<int16_t>(face->glyph->bitmap_top - static_cast<int>(b.rows))};
    auto* g = new CGlyph(box, 8, 0, nullptr, 0, kLayoutRows);
    for (unsigned y = 0; y < b.rows; ++y)
      std::memcpy(g->Bits() + y * g->RowBytes(), b.buffer + y * b.pitch, b.width);
    g->SetName(("glyph" + std::to_string(i)).c_str());
    g->AddCode(static_cast<int16_t>(0x100 + i));
    g->SetWidths(0, static_cast<int16_t>(face->glyph->advance.x >> 6));
    font->AddGlyph(g);
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return font;
}

const CBmpFont& Font() {
  static const std::unique_ptr<CBmpFont> font = MakeFont();
  return *font;
}

void BM_FontStream_Ours(benchmark::State& state) {
  const CBmpFont& font = Font();
  if (font.GlyphCount() == 0) {
    state.SkipWithError("no font file to render glyphs from");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    LHandleStream s;
    font.Write(s);
    s.SetPosition(0, kStreamFromStart);
    CBmpFont back(s);
    bytes = s.GetLength();
    benchmark::DoNotOptimize(back.GlyphCount());
  }
  // the answer: the font read back holds every bitmap as written
  LHandleStream s;
  font.Write(s);
  s.SetPosition(0, kStreamFromStart);
  CBmpFont back(s);
  bool same = back.GlyphCount() == font.GlyphCount();
  for (int32_t i = 0; same && i < font.GlyphCount(); ++i)
    same = font.GetGlyph(i)->BitmapSize() == back.GetGlyph(i)->BitmapSize() &&
           std::memcmp(font.GetGlyph(i)->Bits(), back.GetGlyph(i)->Bits(), font.GetGlyph(i)->BitmapSize()) == 0;
  if (!same) state.SkipWithError("the font read back differs");
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["glyphs"] = font.GlyphCount();
}

void BM_FontStream_Floor(benchmark::State& state) {
  const CBmpFont& font = Font();
  if (font.GlyphCount() == 0) {
    state.SkipWithError("no font file to render glyphs from");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    LHandleStream s;
    LImageDataPacker packer(8);
    for (int32_t i = 0; i < font.GlyphCount(); ++i) {
      const CGlyph* g = font.GetGlyph(i);
      if (g->BitmapSize() > 0) packer.Pack(g->Bits(), g->BitmapSize(), s);
    }
    s.SetPosition(0, kStreamFromStart);
    for (int32_t i = 0; i < font.GlyphCount(); ++i) {
      const CGlyph* g = font.GetGlyph(i);
      if (g->BitmapSize() == 0) continue;
      std::unique_ptr<uint8_t[]> bits(new uint8_t[static_cast<size_t>(g->BitmapSize())]);
      packer.Unpack(s, bits.get(), g->BitmapSize());
      benchmark::DoNotOptimize(bits.get());
    }
    bytes = s.GetLength();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["glyphs"] = font.GlyphCount();
}

BENCHMARK(BM_FontStream_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontStream_Floor)->Unit(benchmark::kMillisecond);

// ---- a font's change of size against the raster library's scaling of its bitmaps ----
// The first 1,000 glyphs of the font above, at 20 points and 72 dpi, go to 30 points (every
// bitmap 1.5 times larger, bilinear). Both sides get fresh copies each iteration, made with
// the timer stopped, and both free the old pixels and allocate the new ones. The raster
// library's scaling is what ours calls, so it is a floor, not a peer.

constexpr int32_t kSizeGlyphs = 1000;

std::unique_ptr<CBmpFont> SizedFont() {
  const CBmpFont& all = Font();
  auto font = std::make_unique<CBmpFont>(all);
  ARRAY<int32_t> rest;
  for (int32_t i = kSizeGlyphs; i < font->GlyphCount(); ++i) rest.Append(i);
  font->RemoveGlyphs(rest);
  font->SetResolution(72, 72);
  font->dimensions.SetPointSize(20, 200);
  return font;
}

std::vector<std::unique_ptr<CPixMap>> BitmapsOf(const CBmpFont& font) {
  CPixMap format;
  font.InitPixMap(&format);
  std::vector<std::unique_ptr<CPixMap>> out;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    CGlyph* g = font.GetGlyph(i);
    if (g->HasNoImage()) continue;
    CPixMap view;
    view.SetPixelFormat(format.GetDepth(), format.GetPalette());
    g->ToPixMap(&view, false);
    out.push_back(std::make_unique<CPixMap>(view, true));
    view.Attach(nullptr, 0, 0, 0, 0, 0, false);
  }
  return out;
}

void BM_ChangeSize_Ours(benchmark::State& state) {
  const std::unique_ptr<CBmpFont> base = SizedFont();
  if (base->GlyphCount() == 0) {
    state.SkipWithError("no font file to render glyphs from");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    CBmpFont font(*base);
    state.ResumeTiming();
    font.ChangeSize(30, 72, 72, 2, 0);
    benchmark::DoNotOptimize(font.GetGlyph(0)->Bits());
  }
  // the answer: every bitmap as the raster library scales it, trimmed to its ink
  CBmpFont font(*base);
  font.ChangeSize(30, 72, 72, 2, 0);
  auto bitmaps = BitmapsOf(*base);
  bool same = true;
  for (int32_t i = 0, k = 0; same && i < font.GlyphCount(); ++i) {
    if (base->GetGlyph(i)->HasNoImage()) continue;
    CPixMap& ref = *bitmaps[static_cast<size_t>(k++)];
    ref.Scale(1.5, 1.5, 2, 0);
    ref.TrimToContent(true);
    const CGlyph* g = font.GetGlyph(i);
    if (!ref.HasPixels()) {
      same = g->HasNoImage();
      continue;
    }
    const plat::Rect& b = ref.GetBounds();
    same = g->XOffset() == b.left && -g->YOffset() == b.bottom && g->Width() == b.Width() && g->Height() == b.Height();
    for (int32_t y = 0; same && y < b.Height(); ++y)
      same = std::memcmp(g->Bits() + y * g->RowBytes(), ref.RowAddress(b.top + y), static_cast<size_t>(b.Width())) == 0;
  }
  if (!same) state.SkipWithError("the scaled bitmaps differ from the raster library's");
  state.counters["glyphs"] = base->GlyphCount();
}

void BM_ChangeSize_Floor(benchmark::State& state) {
  const std::unique_ptr<CBmpFont> base = SizedFont();
  if (base->GlyphCount() == 0) {
    state.SkipWithError("no font file to render glyphs from");
    return;
  }
  const auto bitmaps = BitmapsOf(*base);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<CPixMap>> copies;
    copies.reserve(bitmaps.size());
    for (const auto& b : bitmaps) copies.push_back(std::make_unique<CPixMap>(*b, true));
    state.ResumeTiming();
    for (auto& b : copies) b->Scale(1.5, 1.5, 2, 0);
    benchmark::DoNotOptimize(copies.front()->GetPixels());
  }
  state.counters["glyphs"] = base->GlyphCount();
}

BENCHMARK(BM_ChangeSize_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeSize_Floor)->Unit(benchmark::kMillisecond);

}  // namespace
