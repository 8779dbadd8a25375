// The CFF reader over whole Debian fonts against FreeType loading every glyph of the same
// font unscaled, unhinted and with accents decomposed: ours at most 1.5 times FreeType's time.
#include "foundation/ttf_file.h"
#include "opentype/cff_reader.h"
#include "outlinefont/font/font.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Finds the 'CFF ' table in a font file held in memory and times two ways of loading its glyphs.
// FindCff gives our reader the table's offset and length within the whole file, while FreeType
// opens the same bytes by itself. Both sides read the file before the timed loop, so disk time is
// not counted, and both report a glyph count by which the rows can be matched.
std::vector<uint8_t> ReadFont(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns false and leaves both outputs alone if the file is too short or has no such table; an
// empty file, as from a missing font, ends here too. The loop stops at the last record that lies
// wholly in the file, whatever the count claims.
bool FindCff(const std::vector<uint8_t>& b, uint32_t& offset, uint32_t& length) {
  if (b.size() < 12) return false;
  auto u32 = [&](size_t at) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
  };
  const size_t n = size_t{b[4]} << 8 | b[5];
  for (size_t i = 0; i < n && 12 + 16 * i + 16 <= b.size(); ++i) {
    const size_t e = 12 + 16 * i;
    if (std::string(b.begin() + static_cast<long>(e), b.begin() + static_cast<long>(e) + 4) == "CFF ") {
      offset = u32(e + 8);
      length = u32(e + 12);
      return true;
    }
  }
  return false;
}

void BM_CffGlyphs_Ours(benchmark::State& state, const char* path) {
  std::vector<uint8_t> bytes = ReadFont(path);
  uint32_t offset = 0, length = 0;
  if (!FindCff(bytes, offset, length)) return state.SkipWithError("the font is not installed (scripts/install-deps.sh)");
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  int64_t glyphs = 0;
  for (auto _ : state) {
    // The font and reader are built off the clock, and the font is freed off it below, so that the
    // time is mainly the reading.
    state.PauseTiming();
    auto font = std::make_unique<FONT>(1);
    CFF_READER reader;
    state.ResumeTiming();
    if (reader.ReadCFF(&file, static_cast<int32_t>(offset), font.get(), nullptr, nullptr, static_cast<int32_t>(length)))
      return state.SkipWithError("the font did not read");
    glyphs = font->GlyphCount();
    state.PauseTiming();
    font.reset();
    state.ResumeTiming();
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
}

void BM_CffGlyphs_FreeType(benchmark::State& state, const char* path) {
  const std::vector<uint8_t> bytes = ReadFont(path);
  if (bytes.empty()) return state.SkipWithError("the font is not installed (scripts/install-deps.sh)");
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library)) return state.SkipWithError("FreeType did not start");
  // FreeType does not copy a memory font, so bytes must outlive the face.
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face)) {
    FT_Done_FreeType(library);
    return state.SkipWithError("FreeType did not open the font");
  }
  int64_t points = 0;
  for (auto _ : state) {
    points = 0;
    // FT_Load_Glyph returns 0 on success and reuses one glyph slot, so the points are added up
    // before the next load overwrites them.
    for (FT_Long i = 0; i < face->num_glyphs; ++i)
      if (!FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
        points += face->glyph->outline.n_points;
    benchmark::DoNotOptimize(points);
  }
  state.counters["glyphs"] = static_cast<double>(face->num_glyphs);
  // The face belongs to the library and is closed before it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

constexpr const char* kC059 = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
constexpr const char* kLibertine = "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf";
constexpr const char* kFreeSerif = "/usr/share/fonts/opentype/freefont/FreeSerif.otf";

}  // namespace

// Both rows of a font share a label and a path, so they stand together in the report and compare
// the same file.
BENCHMARK_CAPTURE(BM_CffGlyphs_Ours, C059, kC059)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CffGlyphs_FreeType, C059, kC059)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CffGlyphs_Ours, LinLibertine, kLibertine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CffGlyphs_FreeType, LinLibertine, kLibertine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CffGlyphs_Ours, FreeSerif, kFreeSerif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CffGlyphs_FreeType, FreeSerif, kFreeSerif)->Unit(benchmark::kMillisecond);
