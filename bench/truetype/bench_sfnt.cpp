// DejaVu Sans in memory. Read and write: every table our library has a class for decoded,
// every outline expanded, and the font written to memory, by us and by fontTools (timed in
// Python after a warm-up, manual time). Glyph loading: every outline of a lazily read font
// loaded, flattened and released, by us and by FreeType; both count the points. Bitmap
// tables: an installed font of strikes read whole, and the fuzz seeds whose bitmap records
// name shared bytes read to their refusal.

#include "foundation/ttf_file.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/ttf.h"

#include "bench_python.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const std::vector<uint8_t>& FontBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(kFont, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// The tags our library decodes; fontTools decodes the same ones.
const char* const kClassedTags =
    "head hhea maxp vhea hmtx vmtx loca glyf cmap name OS/2 post kern gasp hdmx cvt fpgm prep LTSH VDMX PCLT";

constexpr const char* kFontToolsScript = R"(
import io, sys, time
from fontTools.ttLib import TTFont
data = open(sys.argv[1], "rb").read()
tags = [t.ljust(4) for t in sys.argv[2].split()]
def work():
    f = TTFont(io.BytesIO(data))
    for tag in tags:
        if tag in f:
            f[tag]
    glyf = f["glyf"]
    for name in f.getGlyphOrder():
        glyf[name].expand(glyf)
    out = io.BytesIO()
    f.save(out)
    return len(out.getvalue())
work()
runs = 3
start = time.perf_counter()
for _ in range(runs):
    size = work()
print((time.perf_counter() - start) / runs, size)
)";

void BM_SfntReadWrite_Ours(benchmark::State& state) {
  std::vector<uint8_t> bytes = FontBytes();
  if (bytes.empty()) return state.SkipWithError("fonts-dejavu-core is not installed");
  int32_t size = 0;
  for (auto _ : state) {
    TTF_FILE_RAM in(bytes.data(), static_cast<int32_t>(bytes.size()));
    TTF font(0);
    font.Read(&in);
    TTF_FILE_RAM out(1 << 20);
    font.Write(&out);
    if (font.GetError()) return state.SkipWithError("the font did not read and write");
    size = out.Length();
  }
  state.counters["bytes"] = size;
}

void BM_SfntReadWrite_FontTools(benchmark::State& state) {
  if (FontBytes().empty()) return state.SkipWithError("fonts-dejavu-core is not installed");
  const std::string args = std::string(kFont) + " '" + kClassedTags + "'";
  ReportPythonTiming(state, RunPythonScript(kFontToolsScript, {}, args), "bytes",
                     "fontTools is not installed for /usr/bin/python3");
}

void BM_LoadGlyphs_Ours(benchmark::State& state) {
  std::vector<uint8_t> bytes = FontBytes();
  if (bytes.empty()) return state.SkipWithError("fonts-dejavu-core is not installed");
  TTF_FILE_RAM in(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF font(TTF::kLazyOutlines);
  font.Read(&in);
  glyfTABLE* glyf = font.GetGlyf();
  if (font.GetError() || !glyf) return state.SkipWithError("the font did not read");
  std::vector<TTPOINT> points;
  std::vector<uint16_t> ends;
  int64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (int32_t i = 0; i < glyf->GetGlyphCount(); ++i) {
      TTGLYPH* g = glyf->GetGlyph(i);
      const bool loadedHere = !g->HasOutline();
      g->LoadOutline();
      g->GetOutline(points, ends);
      if (loadedHere) g->FreeOutline();
      total += static_cast<int64_t>(points.size());
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["points"] = static_cast<double>(total);
}

void BM_LoadGlyphs_FreeType(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = FontBytes();
  if (bytes.empty()) return state.SkipWithError("fonts-dejavu-core is not installed");
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library)) return state.SkipWithError("FreeType did not start");
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face)) {
    FT_Done_FreeType(library);
    return state.SkipWithError("FreeType did not open the font");
  }
  int64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (FT_Long i = 0; i < face->num_glyphs; ++i)
      if (!FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
        total += face->glyph->outline.n_points;
    benchmark::DoNotOptimize(total);
  }
  state.counters["points"] = static_cast<double>(total);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

const char* const kBitmapFonts[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    LUMI_SOURCE_DIR "/tests/fuzz/truetype_import/corpus/size_tables_sharing_one_subtable_array",
    LUMI_SOURCE_DIR "/tests/fuzz/truetype_import/corpus/tables_after_refused_images",
    LUMI_SOURCE_DIR "/tests/fuzz/truetype_import/corpus/absent_runs_over_40000_glyphs",
};

void BM_SfntBitmapTables(benchmark::State& state) {
  const char* path = kBitmapFonts[state.range(0)];
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return state.SkipWithError("the font is missing (fonts-wine for the installed one)");
  state.SetLabel(std::filesystem::path(path).filename().string());
  int32_t error = 0;
  for (auto _ : state) {
    TTF_FILE_RAM in(bytes.data(), static_cast<int32_t>(bytes.size()));
    TTF font;
    font.ReadBitmapInfo(&in);
    error = font.GetError();
  }
  state.counters["error"] = error;
}

// A whole read of a font of little more than an embedded-bitmap index that is refused: the
// refusal is paid once per table read.
void BM_SfntReadWithARefusedTable(benchmark::State& state) {
  const char* path = LUMI_SOURCE_DIR "/tests/fuzz/truetype_import/corpus/size_tables_sharing_unknown_subtables";
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return state.SkipWithError("the seed is missing");
  int32_t error = 0, reads = 0;
  for (auto _ : state) {
    TTF_FILE_RAM in(bytes.data(), static_cast<int32_t>(bytes.size()));
    TTF font;
    font.Read(&in);
    error = font.GetError();
    reads = font.GetTable(kTagEBLC) ? font.GetTable(kTagEBLC)->reads : 0;
  }
  state.counters["error"] = error;
  state.counters["EBLC reads"] = reads;
}

}  // namespace

BENCHMARK(BM_SfntBitmapTables)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SfntReadWithARefusedTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SfntReadWrite_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SfntReadWrite_FontTools)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_LoadGlyphs_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGlyphs_FreeType)->Unit(benchmark::kMillisecond)->UseRealTime();
