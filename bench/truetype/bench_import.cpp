// DejaVu Sans imported from memory into an outline font with options 0, by us and by
// fontTools (the TTFont from bytes, every glyph drawn into a RecordingPen, the best map,
// the names, hmtx and kern; timed in Python after a warm-up, manual time).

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

}  // namespace

BENCHMARK(BM_ImportFont_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFont_FontTools)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
