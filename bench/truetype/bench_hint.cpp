// Hinting. Run: one glyph of random commands that have instruction twins, executed by us
// at 9 to 72 ppem, against FreeType's TrueType interpreter (version 35) loading the glyph
// program fontTools built from them at the same sizes. AutoHint: the first 1,000 glyphs of
// DejaVu Sans, hinted automatically, stored and run at 16 ppem by us, against FreeType's
// automatic hinter at 16 ppem. Our counter "zoneRowShare" is the share of our zone-aligned
// points that lie on the pixel row where FreeType draws them in DejaVu Sans hinted by
// ttfautohint (a font hinted independently of both).

#include "font_glyphs.h"
#include "hint_oracle.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

using namespace hinttest;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kAutoHintGlyphs = 1000;
constexpr uint32_t kAutoHintOptions = 0x3F0A;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Named per process: two runs at once must not read or remove each other's files.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name)).string();
}

// ---- Run

struct RunCase {
  Sample sample;
  std::unique_ptr<FONT> font = MakeFont({.upm = 1024});
  std::unique_ptr<GLYPH> glyph;
  std::vector<uint8_t> ttf;
};

const RunCase& TheRunCase() {
  static const RunCase c = [] {
    RunCase r;
    std::mt19937 rng(72);
    r.sample = RandomSample(rng, 4, 60);
    r.glyph = GlyphOf(r.sample);
    const std::string recipe = TempPath("bench_hint_run.txt"), ttf = TempPath("bench_hint_run.ttf");
    if (BuildOracleFont({r.sample}, LUMI_SOURCE_DIR "/tests/truetype/hint_font_builder.py", recipe, ttf))
      r.ttf = ReadBytes(ttf);
    std::remove(recipe.c_str());
    std::remove(ttf.c_str());
    return r;
  }();
  return c;
}

void BM_HintRun_Ours(benchmark::State& state) {
  const RunCase& c = TheRunCase();
  TTH_INTERPRETER in;
  in.SetFontAndGlyph(c.glyph.get(), c.font.get());
  AddAll(in, c.sample);
  int64_t points = 0;
  for (auto _ : state) {
    for (int32_t size = 9; size <= 72; ++size) {
      in.Run(size, 0);
      points += in.points[0].x + in.points[0].y;
    }
  }
  benchmark::DoNotOptimize(points);
  state.counters["points"] = in.PointCount() - 2;
}
BENCHMARK(BM_HintRun_Ours);

void BM_HintRun_FreeType(benchmark::State& state) {
  const RunCase& c = TheRunCase();
  if (c.ttf.empty()) return state.SkipWithError("fontTools could not build the font");
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_UInt version = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(library, "truetype", "interpreter-version", &version);
  FT_Face face;
  FT_New_Memory_Face(library, c.ttf.data(), static_cast<FT_Long>(c.ttf.size()), 0, &face);
  int64_t points = 0;
  for (auto _ : state) {
    for (int32_t size = 9; size <= 72; ++size) {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
      FT_Load_Glyph(face, 1, FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP);
      points += face->glyph->outline.points[0].x + face->glyph->outline.points[0].y;
    }
  }
  benchmark::DoNotOptimize(points);
  state.counters["points"] = face->glyph->outline.n_points;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_HintRun_FreeType);

// ---- AutoHint

// DejaVu's first glyphs in a 2048-unit font, stem-hinted, zoned and stemmed as the TrueType
// import's option 0x0020 does; entry k is glyph index k (null without an outline).
struct DejaVuFont {
  std::unique_ptr<FONT> font;
  std::vector<GLYPH*> glyphs;
};

const DejaVuFont& TheDejaVuFont() {
  static const DejaVuFont d = [] {
    DejaVuFont r;
    r.font = std::make_unique<FONT>(0);
    r.font->info.unitsPerEm = 2048;
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (FT_New_Face(library, kDejaVu, 0, &face) != 0) return r;
    FT_Outline_Funcs funcs{fontglyphs::detail::MoveTo, fontglyphs::detail::LineTo, fontglyphs::detail::ConicTo,
                           fontglyphs::detail::CubicTo, 0, 0};
    for (int32_t k = 0; k < kAutoHintGlyphs && k < face->num_glyphs; ++k) {
      GLYPH* g = nullptr;
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(k), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 &&
          face->glyph->outline.n_points > 0) {
        g = new GLYPH(1);
        FT_Outline_Decompose(&face->glyph->outline, &funcs, static_cast<CONTOUR*>(g));
        if (g->MetricsCount() > 0) g->metrics[0].x = static_cast<int16_t>(face->glyph->metrics.horiAdvance);
        g->AutoHint(0, nullptr, 0, nullptr, 2048, nullptr);
        g->UpdateHintFlags();
        r.font->AddGlyph(g, 0);
      }
      r.glyphs.push_back(g);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    r.font->BuildAlignmentZones();
    r.font->MakeZonesFromBlues();
    r.font->BuildStemSnaps(0, 6, 6);
    return r;
  }();
  return d;
}

// One interpreter for the font, as the reference keeps one face.
void AutoHintAll(const DejaVuFont& d, TTH_INTERPRETER& in) {
  for (GLYPH* g : d.glyphs) {
    if (!g) continue;
    in.BeginGlyph(g, d.font.get());
    in.AutoHint(g, kAutoHintOptions);
    in.StoreCommands(g);
    in.Run(16, 0);
  }
}

// Our zone-aligned points at 16 ppem against the rows of the same outline points in DejaVu
// hinted by ttfautohint (points found by their font-unit coordinates); -1 without it.
double ZoneRowShare(const DejaVuFont& d, int64_t* aligned) {
  const std::string hinted = TempPath("bench_hint_dejavu_ttfautohint.ttf");
  if (std::system(("ttfautohint '" + std::string(kDejaVu) + "' '" + hinted + "' 2>/dev/null").c_str()) != 0) return -1;
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return -1;
  FT_Face plain, face;
  if (FT_New_Face(library, kDejaVu, 0, &plain) != 0) {
    FT_Done_FreeType(library);
    std::remove(hinted.c_str());
    return -1;
  }
  if (FT_New_Face(library, hinted.c_str(), 0, &face) != 0) {
    FT_Done_Face(plain);
    FT_Done_FreeType(library);
    std::remove(hinted.c_str());
    return -1;
  }
  FT_Set_Pixel_Sizes(face, 0, 16);
  int64_t onRow = 0;
  *aligned = 0;
  for (size_t k = 0; k < d.glyphs.size(); ++k) {
    GLYPH* g = d.glyphs[k];
    if (!g || FT_Load_Glyph(plain, static_cast<FT_UInt>(k), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
    const FT_Outline units = plain->glyph->outline;
    std::vector<FT_Vector> original(units.points, units.points + units.n_points);
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(k), FT_LOAD_NO_BITMAP) != 0) continue;
    const FT_Outline& drawn = face->glyph->outline;
    TTH_INTERPRETER in;
    in.SetFontAndGlyph(g, d.font.get());
    in.LoadGlyphCommands(g);
    in.Run(16, 0);
    for (int32_t c = 0; c < in.Count(); ++c) {
      const TTH_COMMAND* cmd = in.Command(c);
      if (cmd->type != TTH_ALIGNTOP && cmd->type != TTH_ALIGNBOTTOM) continue;
      const int32_t p = cmd->params[0];
      if (p < 0 || p >= g->NodeCount()) continue;
      const PACKEDPOINT at = NODE::Point(g->GetNode(p), 1, 0, 0);
      for (size_t q = 0; q < original.size() && static_cast<int32_t>(q) < drawn.n_points; ++q) {
        if (original[q].x != at.x || original[q].y != at.y) continue;
        ++*aligned;
        onRow += (drawn.points[q].y + 32) >> 6 == in.points[static_cast<size_t>(p)].y >> 6;
        break;
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_Face(plain);
  FT_Done_FreeType(library);
  std::remove(hinted.c_str());
  return *aligned ? static_cast<double>(onRow) / static_cast<double>(*aligned) : -1;
}

void BM_AutoHint_Ours(benchmark::State& state) {
  const DejaVuFont& d = TheDejaVuFont();
  if (d.glyphs.empty()) return state.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
  TTH_INTERPRETER in;
  for (auto _ : state) AutoHintAll(d, in);
  state.counters["glyphs"] = static_cast<double>(d.glyphs.size());
  int64_t aligned = 0;
  state.counters["zoneRowShare"] = ZoneRowShare(d, &aligned);
  state.counters["zoneAligned"] = static_cast<double>(aligned);
}
BENCHMARK(BM_AutoHint_Ours)->Unit(benchmark::kMillisecond);

void BM_AutoHint_FreeType(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  if (FT_New_Face(library, kDejaVu, 0, &face) != 0) {
    FT_Done_FreeType(library);
    return state.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
  }
  FT_Set_Pixel_Sizes(face, 0, 16);
  const int32_t count = std::min<int32_t>(kAutoHintGlyphs, static_cast<int32_t>(face->num_glyphs));
  int64_t points = 0;
  for (auto _ : state)
    for (int32_t k = 0; k < count; ++k)
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(k), FT_LOAD_FORCE_AUTOHINT | FT_LOAD_NO_BITMAP) == 0)
        points += face->glyph->outline.n_points;
  benchmark::DoNotOptimize(points);
  state.counters["glyphs"] = count;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_AutoHint_FreeType)->Unit(benchmark::kMillisecond);

}  // namespace
