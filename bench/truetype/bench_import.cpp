// DejaVu Sans imported from memory into an outline font with options 0, by us and by
// fontTools (the TTFont from bytes, every glyph drawn into a RecordingPen, the best map,
// the names, hmtx and kern; timed in Python after a warm-up, manual time). Character maps,
// naming tables, glyph names, device records and composites: the fuzz seeds that ask for far
// more work than their bytes and fonts big in one honest way (made by
// tests/truetype/make_sfnt_table_seeds.py), imported.

#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "truetype/import/tt_importer.h"

#include "bench_python.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> FontBytes() {
  std::ifstream in(kFont, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr const char* kFontToolsScript = R"(
import io, sys, time
from fontTools.ttLib import TTFont
from fontTools.pens.recordingPen import RecordingPen
data = open(sys.argv[1], "rb").read()
def work():
    f = TTFont(io.BytesIO(data))
    glyphs = f.getGlyphSet()
    for name in f.getGlyphOrder():
        pen = RecordingPen()
        glyphs[name].draw(pen)
    best = f.getBestCmap()
    names = [r.toUnicode() for r in f["name"].names]
    metrics = [f["hmtx"][n] for n in f.getGlyphOrder()]
    kern = f["kern"].kernTables if "kern" in f else []
    return len(best) + len(names) + len(metrics) + len(kern)
work()
runs = 3
start = time.perf_counter()
for _ in range(runs):
    work()
print((time.perf_counter() - start) / runs)
)";

void BM_ImportFont_Ours(benchmark::State& state) {
  std::vector<uint8_t> bytes = FontBytes();
  if (bytes.empty()) return state.SkipWithError("fonts-dejavu-core is not installed");
  ScanCodePages(std::string(LUMI_BENCH_DATA_DIR) + "/");
  CreateGlyphNameTable()->Read(std::string(LUMI_BENCH_DATA_DIR) + "/mapping/glyphnames.txt");
  int32_t glyphs = 0;
  for (auto _ : state) {
    TTF_FILE_RAM in(bytes.data(), static_cast<int32_t>(bytes.size()));
    TTF_IMPORTER importer(&in);
    FONT* font = nullptr;
    if (importer.ImportFont(font, nullptr, 0) != 0) return state.SkipWithError("the font did not import");
    glyphs = font->GlyphCount();
    delete font;
  }
  state.counters["glyphs"] = glyphs;
  DestroyGlyphNameTable();
  FreeCodePages();
}

void BM_ImportFont_FontTools(benchmark::State& state) {
  if (FontBytes().empty()) return state.SkipWithError("fonts-dejavu-core is not installed");
  ReportPythonTiming(state, RunPythonScript(kFontToolsScript, {}, kFont), nullptr,
                     "fontTools is not installed for /usr/bin/python3");
}

const char* const kTableFonts[] = {
    "cmap_groups_running_to_the_end_of_unicode",   "cmap_records_sharing_segments_over_every_code",
    "name_records_sharing_one_macintosh_text",     "name_records_sharing_one_windows_text",
    "name_records_naming_overlapping_texts",       "post_every_glyph_space",
    "post_every_glyph_one_long_name",              "post_names_taking_the_default_names",
    "full_unicode_map.ttf",                        "many_long_names.ttf",
    "long_glyph_names.ttf",                        "hdmx_records_of_stride_zero",
    "composites_of_a_doubling_chain",
};
constexpr int kTableFontCount = static_cast<int>(std::size(kTableFonts));

// The fonts big in one honest way, made by the script; the others are seeds of the corpus.
bool Ordinary(int index) { return std::string_view(kTableFonts[index]).ends_with(".ttf"); }

// The seeds from the corpus; the ordinary fonts made once into a temporary folder.
std::vector<uint8_t> TableFontBytes(int index) {
  static const PythonTempDir made;
  std::string path = std::string(LUMI_SOURCE_DIR) + "/tests/fuzz/truetype_import/corpus/" + kTableFonts[index];
  if (Ordinary(index)) {
    static const bool ordinary = [] {
      std::ifstream in(std::string(LUMI_SOURCE_DIR) + "/tests/truetype/make_sfnt_table_seeds.py");
      std::stringstream script;
      script << in.rdbuf();
      RunPythonScriptIn(made, script.str(), {}, "ordinary .");
      return true;
    }();
    (void)ordinary;
    path = (made.Path() / kTableFonts[index]).string();
  }
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The most memory this process has held, in MB: run one row a process to read a row's own.
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_ImportSfntTables(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  std::vector<uint8_t> bytes = TableFontBytes(index);
  if (bytes.empty()) return state.SkipWithError("the font is missing");
  state.SetLabel(kTableFonts[index]);
  ScanCodePages(std::string(LUMI_BENCH_DATA_DIR) + "/");
  CreateGlyphNameTable()->Read(std::string(LUMI_BENCH_DATA_DIR) + "/mapping/glyphnames.txt");
  int32_t result = 0, glyphs = 0;
  for (auto _ : state) {
    TTF_FILE_RAM in(bytes.data(), static_cast<int32_t>(bytes.size()));
    TTF_IMPORTER importer(&in);
    FONT* font = nullptr;
    result = importer.ImportFont(font, nullptr, 0);
    glyphs = font ? font->GlyphCount() : 0;
    delete font;
  }
  state.counters["result"] = result;
  state.counters["glyphs"] = glyphs;
  state.counters["peak_mb"] = PeakMegabytes();
  DestroyGlyphNameTable();
  FreeCodePages();
}

}  // namespace

BENCHMARK(BM_ImportSfntTables)->DenseRange(0, kTableFontCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFont_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFont_FontTools)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
