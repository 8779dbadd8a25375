// DejaVu Sans in memory. Read and write: every table our library has a class for decoded,
// every outline expanded, and the font written to memory, by us and by fontTools (timed in
// Python after a warm-up, manual time). Glyph loading: every outline of a lazily read font
// loaded, flattened and released, by us and by FreeType; both count the points. Bitmap
// tables: an installed font of strikes read whole, and the fuzz seeds whose bitmap records
// name shared bytes read to their refusal. Profile figures: maxp's figures of a lazily read
// font, each glyph's taken once from its components' (ours), against the walk from each glyph
// anew that they replaced, on DejaVu Sans (where both must agree) and on the composite seed.

#include "foundation/ttf_file.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include "bench_python.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font file's bytes and the font read lazily from them.
struct LoadedBytes {
  explicit LoadedBytes(const char* path) : bytes(ReadBytes(path)), file(bytes.data(), static_cast<int32_t>(bytes.size())) {
    font.Read(&file);
  }
  static std::vector<uint8_t> ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<uint8_t> bytes;
  TTF_FILE_RAM file;
  TTF font{TTF::kLazyOutlines};
};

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

// The profile figures of 'maxp' as the walk from each glyph anew took them, up to 4,096
// component visits and 64 deep per figure, before each glyph's figures were taken once from
// its components'.
namespace walk {

struct Walk {
  std::vector<const TTGLYPH*> path;
  int32_t budget = 1 << 12;
};

enum Figure { kDepth, kPoints, kContours, kInstructions };

int32_t Of(glyfTABLE& table, TTGLYPH* g, Figure what, Walk& walk) {
  const bool loadedHere = !g->HasOutline() && g->kind != 0;
  if (loadedHere && g->LoadOutline() != 0) {
    g->FreeOutline();
    return 0;
  }
  int32_t result = 0;
  if (g->kind != 2) {
    result = what == kPoints ? g->GetNumPoints()
             : what == kContours ? (g->kind == 1 ? g->numberOfContours : 0)
             : what == kInstructions ? g->GetInstructionLength() : 0;
  } else {
    result = what == kInstructions ? g->GetInstructionLength() : 0;
    walk.path.push_back(g);
    for (const TTCOMPONENT& c : g->components) {
      if (c.glyphIndex >= table.GetGlyphCount()) continue;
      TTGLYPH* child = table.GetGlyph(c.glyphIndex);
      if (std::find(walk.path.begin(), walk.path.end(), child) != walk.path.end() || walk.path.size() >= 64 ||
          --walk.budget < 0)
        continue;
      const int32_t v = Of(table, child, what, walk);
      result = what == kDepth ? std::max(result, v) : result + v;
    }
    walk.path.pop_back();
    if (what == kDepth) result += 1;
  }
  if (loadedHere) g->FreeOutline();
  return result;
}

int32_t Of(glyfTABLE& table, int32_t glyph, Figure what) {
  Walk walk;
  return Of(table, table.GetGlyph(glyph), what, walk);
}

}  // namespace walk

// maxp's seven computed figures.
using ProfileFigures = std::array<uint16_t, 7>;

ProfileFigures Figures(const maxpTABLE& m) {
  return {m.maxPoints, m.maxContours, m.maxCompositePoints, m.maxCompositeContours, m.maxSizeOfInstructions,
          m.maxComponentElements, m.maxComponentDepth};
}

ProfileFigures FiguresByWalk(TTF& font) {
  glyfTABLE& glyf = *font.GetGlyf();
  ProfileFigures f{};
  auto& [points, contours, compositePoints, compositeContours, instructions, elements, depth] = f;
  if (const TTF_TABLE* fpgm = font.GetTable(kTagfpgm)) instructions = static_cast<uint16_t>(fpgm->length);
  if (const TTF_TABLE* prep = font.GetTable(kTagprep)) instructions = std::max(instructions, static_cast<uint16_t>(prep->length));
  auto raise = [](uint16_t& field, int32_t v) { field = std::max(field, static_cast<uint16_t>(v)); };
  for (int32_t i = 0; i < glyf.GetGlyphCount(); ++i) {
    TTGLYPH* g = glyf.GetGlyph(i);
    if (g->kind == 0) continue;
    const bool loadedHere = !g->HasOutline();
    if (loadedHere && g->LoadOutline() != 0) {
      g->FreeOutline();
      continue;
    }
    if (g->kind == 1) {
      raise(contours, g->numberOfContours);
      raise(points, g->GetNumPoints());
      raise(instructions, g->GetInstructionLength());
    } else {
      raise(elements, g->GetComponentCount());
      raise(depth, walk::Of(glyf, i, walk::kDepth));
      raise(compositePoints, walk::Of(glyf, i, walk::kPoints));
      raise(compositeContours, walk::Of(glyf, i, walk::kContours));
      raise(instructions, walk::Of(glyf, i, walk::kInstructions));
    }
    if (loadedHere) g->FreeOutline();
  }
  return f;
}

// An installed font of 2,607 composites, and the seed of 4,500 composites over 8,192 boxes.
const char* const kProfileFonts[] = {
    kFont,
    LUMI_SOURCE_DIR "/tests/fuzz/sfnt_read/corpus/composites_of_a_doubling_chain",
};

// The font read lazily, as the import reads it; null (with the error given) when it cannot be.
std::unique_ptr<LoadedBytes> ReadProfileFont(benchmark::State& state) {
  const char* path = kProfileFonts[state.range(0)];
  auto font = std::make_unique<LoadedBytes>(path);
  state.SetLabel(std::filesystem::path(path).filename().string());
  if (font->bytes.empty() || font->font.GetError() || !font->font.GetGlyf()) {
    state.SkipWithError("the font is missing or did not read");
    return nullptr;
  }
  return font;
}

void CountFigures(benchmark::State& state, const ProfileFigures& f) {
  state.counters["compositePoints"] = f[2];
  state.counters["depth"] = f[6];
}

void BM_ProfileFigures_Ours(benchmark::State& state) {
  auto read = ReadProfileFont(state);
  if (!read) return;
  TTF& font = read->font;
  maxpTABLE& maxp = *font.GetMaxp();
  for (auto _ : state) maxp.ComputeFromGlyphs();
  // The walk is exact on the installed font: the answers must agree there.
  if (state.range(0) == 0 && FiguresByWalk(font) != Figures(maxp)) return state.SkipWithError("the figures differ from the walk's");
  CountFigures(state, Figures(maxp));
  state.counters["steps"] = static_cast<double>(font.GetGlyf()->LastFigureSteps());
}

void BM_ProfileFigures_Walk(benchmark::State& state) {
  auto read = ReadProfileFont(state);
  if (!read) return;
  ProfileFigures f{};
  for (auto _ : state) f = FiguresByWalk(read->font);
  if (state.range(0) == 0) {
    read->font.GetMaxp()->ComputeFromGlyphs();
    if (f != Figures(*read->font.GetMaxp())) return state.SkipWithError("the figures differ from ours");
  }
  CountFigures(state, f);
}

}  // namespace

BENCHMARK(BM_ProfileFigures_Ours)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfileFigures_Walk)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SfntBitmapTables)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SfntReadWithARefusedTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SfntReadWrite_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SfntReadWrite_FontTools)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_LoadGlyphs_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGlyphs_FreeType)->Unit(benchmark::kMillisecond)->UseRealTime();
