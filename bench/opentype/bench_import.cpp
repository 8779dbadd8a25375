// A whole sfnt font imported from memory (outlines, metrics, GDEF, GPOS, GSUB, kern, classes
// and feature texts) against fontTools reading the same font: every table decompiled, every
// TrueType outline expanded and every charstring decompiled.
#include "bench_python.h"
#include "foundation/ttf_file.h"
#include "opentype/ot_data.h"
#include "opentype/sfnt/otf_font.h"
#include "outlinefont/font/font.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the full import of a font on bytes already in memory and, for two of the fonts, sets it
// beside a fontTools script doing comparable work. Our side makes a new file, font, layout and
// importer each round, then walks the finished feature texts. The Python side gets only the path,
// times itself and prints its best time and glyph count for ReportPythonTiming. The layout-heavy
// fonts are timed on our side alone.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLibertine = "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf";
// Layouts big in one way: the installed font of the longest feature texts, and kerning
// classes of thousands of glyphs (tests/opentype/data/make_big_layout_fonts.py).
const char* const kTibetan = "/usr/share/fonts/truetype/noto/NotoSerifTibetan-Regular.ttf";
// The path is joined by literal concatenation, so LUMI_SOURCE_DIR must be defined as a quoted
// string.
const char* const kCjkClasses = LUMI_SOURCE_DIR "/tests/opentype/data/big_layout_cjk_class_against_punctuation.ttf";
const char* const kHangulClasses = LUMI_SOURCE_DIR "/tests/opentype/data/big_layout_hangul_in_40_by_40_classes.ttf";

void BM_ImportSfnt_Ours(benchmark::State& state, const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    state.SkipWithError("font not installed");
    return;
  }
  int32_t glyphs = 0;
  size_t text = 0;
  for (auto _ : state) {
    // Everything made in the loop body is also destroyed there with the clock running, so a
    // round's time includes freeing the font and layout.
    TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
    auto font = std::make_unique<FONT>(0);
    OT_DATA layout;
    OTF_FONT otf;
    // Set before Import, which fills the layout through this pointer. Declaring layout ahead of
    // otf also means that it is destroyed after it.
    otf.layout = &layout;
    if (const int32_t r = otf.Import(&file, font.get(), nullptr, nullptr, 0); r != 0) {
      state.SkipWithError(("import failed: " + std::to_string(r)).c_str());
      return;
    }
    glyphs = otf.glyphCount;
    // Starts over each round, so featureText is the length in bytes of one import's texts; a
    // feature without a text adds nothing.
    text = 0;
    for (int32_t i = 0; i < layout.featureInfos.Count(); ++i)
      if (const char* t = layout.FeatureInfoAt(i)->Name()) text += std::strlen(t);
    benchmark::DoNotOptimize(font.get());
  }
  state.counters["glyphs"] = glyphs;
  state.counters["featureText"] = static_cast<double>(text);
}

const char* const kFontToolsImport = R"PY(
import sys, time
from fontTools.ttLib import TTFont
path = sys.stdin.read().strip()
best = None
for _ in range(3):
    t0 = time.perf_counter()
    font = TTFont(path, lazy=False)
    for tag in font.keys():
        font[tag]
    if "glyf" in font:
        glyf = font["glyf"]
        for name in font.getGlyphOrder():
            glyf[name].getCoordinates(glyf)
    if "CFF " in font:
        cff = font["CFF "].cff
        for top in cff.topDictIndex:
            for name in top.CharStrings.keys():
                top.CharStrings[name].decompile()
    dt = time.perf_counter() - t0
    best = dt if best is None or dt < best else best
print(best, len(font.getGlyphOrder()))
)PY";

void BM_ImportSfnt_FontTools(benchmark::State& state, const char* path) {
  ReportPythonTiming(state, RunPythonScript(kFontToolsImport, path), "glyphs",
                     "fontTools or the font is not installed for /usr/bin/python3");
}

}  // namespace

// Ours repeats until the library has enough rounds, while the Python row runs once and reports the
// time that the script measured.
BENCHMARK_CAPTURE(BM_ImportSfnt_Ours, DejaVuSans, kDejaVuSans)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportSfnt_FontTools, DejaVuSans, kDejaVuSans)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportSfnt_Ours, LinLibertineR, kLibertine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportSfnt_FontTools, LinLibertineR, kLibertine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportSfnt_Ours, NotoSerifTibetan, kTibetan)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportSfnt_Ours, CjkClassAgainstPunctuation, kCjkClasses)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportSfnt_Ours, HangulIn40By40Classes, kHangulClasses)->Unit(benchmark::kMillisecond);
