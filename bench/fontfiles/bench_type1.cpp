// Reading Type 1 fonts: every glyph of the 35 URW PFBs read from memory, by our reader (the
// whole font with its outlines) and by FreeType (a memory face, every glyph loaded unscaled
// and unhinted). Both sides count the outline points they produce; the counts are reported.
// The AFM case reads the 35 URW metrics files from memory. The Python references (fontTools'
// t1Lib drawing every glyph, its afmLib reading every AFM) read from memory too, and are
// timed in Python after a warm-up pass; their counts must equal ours.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/glyph/glyph.h"
#include "bench_python.h"
#include "fontfiles/metrics/afm_reader.h"
#include "fontfiles/type1/t1_reader.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_metrics.h"
#include "outlinefont/tables/encoding.h"

namespace fs = std::filesystem;

namespace {

// Reads the matching files whole, without entering subfolders. The extension must include the dot,
// as path::extension() returns it, and the comparison is case-sensitive. A missing folder gives an
// empty list, which the callers' count tests turn into a skipped benchmark.
std::vector<std::string> Files(const char* folder, const char* extension) {
  std::vector<std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == extension) {
      std::ifstream in(e.path(), std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  return out;
}

// Loaded on the first call and then shared, so disk reads stay out of the loops, whose callers
// check the size first.
const std::vector<std::string>& Pfbs() {
  static const std::vector<std::string> files = Files("/usr/share/fonts/X11/Type1", ".pfb");
  return files;
}

// Reads every PFB from memory and hands each font read to f.
template <typename F>
void ReadEachPfb(F&& f) {
  for (const std::string& bytes : Pfbs()) {
    // The cast only satisfies the constructor's parameter type. The bytes are the cached ones that
    // later passes and FreeType read too, so they must stay unchanged.
    TTF_FILE_RAM file(const_cast<char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    T1READER reader(&file);
    FONT* font = nullptr;
    // A font that cannot be read is left out of the totals and does not stop the pass.
    if (!reader.ReadFont(&font, nullptr, 0)) continue;
    // The font is deleted as soon as f returns, so f must not keep a reference to it or its
    // glyphs.
    f(*font);
    delete font;
  }
}

void BM_ReadType1_Ours(benchmark::State& state) {
  if (Pfbs().size() < 35) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  // Done once before the first font is read, and outside the loop, so the scan is not part of the
  // measured time.
  ScanEncodingFolders();
  int64_t points = 0;
  for (auto _ : state) {
    // Reset each pass, so the counter reports one pass however many iterations the library
    // chooses.
    points = 0;
    ReadEachPfb([&](const FONT& font) {
      // A curve is a single node that carries its two control points, while FreeType counts
      // control points separately. The "nodes" figure is therefore expected to be lower than
      // FreeType's "points" for the same outlines.
      for (int32_t i = 0; i < font.GlyphCount(); ++i) points += font.GetGlyph(i)->NodeCount();
    });
    benchmark::DoNotOptimize(points);
  }
  state.counters["nodes"] = static_cast<double>(points);
}
BENCHMARK(BM_ReadType1_Ours)->Unit(benchmark::kMillisecond);

void BM_ReadType1_FreeType(benchmark::State& state) {
  if (Pfbs().size() < 35) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  int64_t points = 0;
  for (auto _ : state) {
    points = 0;
    for (const std::string& bytes : Pfbs()) {
      FT_Face face = nullptr;
      if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                             0, &face))
        continue;
      // FT_Load_Glyph returns 0 on success, so only glyphs that load add their points.
      for (FT_Long g = 0; g < face->num_glyphs; ++g)
        if (!FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
          points += face->glyph->outline.n_points;
      FT_Done_Face(face);
    }
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_ReadType1_FreeType)->Unit(benchmark::kMillisecond);

void BM_ReadAfm_Ours(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count; the files are read only once.
  static const std::vector<std::string> afms = Files("/usr/share/fonts/type1/urw-base35", ".afm");
  if (afms.size() < 35) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  int64_t characters = 0;
  for (auto _ : state) {
    characters = 0;
    for (const std::string& text : afms) {
      // A new object for each file keeps one font's characters from being counted again with the
      // next.
      FONTMETRICS metrics;
      ReadAfmBytes(metrics, text);
      characters += metrics.CharacterCount();
    }
    benchmark::DoNotOptimize(characters);
  }
  state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(BM_ReadAfm_Ours)->Unit(benchmark::kMillisecond);

// The mode arrives on standard input. Both branches load the files first and bypass the libraries'
// own file reading: T1Font is made without its constructor, and afmLib's readlines is replaced by
// a lookup in the loaded texts. The first once() is the warm-up and the second is timed. Without
// fontTools the script prints nothing, which the caller sees as a failed parse.
constexpr const char* kReferenceScript = R"(
import glob, sys, time
mode = sys.stdin.read().strip()
try:
    from fontTools import afmLib, t1Lib
    from fontTools.pens.basePen import NullPen
except ImportError:
    sys.exit(0)
if mode == "t1":
    datas = [t1Lib.read(p)[0] for p in sorted(glob.glob("/usr/share/fonts/X11/Type1/*.pfb"))]
    def once():
        n = 0
        for d in datas:
            f = t1Lib.T1Font.__new__(t1Lib.T1Font)
            f.data, f.encoding = d, "ascii"
            f.parse()
            glyphs = f.getGlyphSet()
            for name in glyphs.keys():
                glyphs[name].draw(NullPen())
                n += 1
        return n, 0
else:
    texts = {p: open(p, encoding="ascii").read() for p in sorted(glob.glob("/usr/share/fonts/type1/urw-base35/*.afm"))}
    afmLib.readlines = lambda path: texts[path].splitlines()
    def once():
        c = k = 0
        for p in texts:
            a = afmLib.AFM(p)
            c += len(a._chars)
            k += len(a._kerning)
        return c, k
once()
start = time.perf_counter()
counts = once()
print(time.perf_counter() - start, counts[0], counts[1])
)";

// The Python side's time for one pass, with its two counts; false (the benchmark skipped)
// when it did not run or counted otherwise than we do.
bool PythonReference(benchmark::State& state, const char* mode, int64_t first, int64_t second) {
  std::istringstream out(RunPythonScript(kReferenceScript, mode));
  double seconds = 0;
  int64_t a = -1, b = -1;
  if (!(out >> seconds >> a >> b) || seconds <= 0) {
    state.SkipWithError("fontTools is not installed for /usr/bin/python3");
    return false;
  }
  if (a != first || b != second) {
    state.SkipWithError("the reference counted other glyphs or pairs than we read");
    return false;
  }
  // Nothing is measured here: every iteration reports the time Python took, so the benchmark must
  // be registered with UseManualTime.
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters["first"] = static_cast<double>(a);
  state.counters["second"] = static_cast<double>(b);
  return true;
}

void BM_ReadType1_FontTools(benchmark::State& state) {
  if (Pfbs().size() < 35) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  ScanEncodingFolders();
  int64_t glyphs = 0;
  // Counts glyphs rather than nodes, because the script adds one per glyph drawn. Its second count
  // is a constant 0 in this mode, hence the 0 passed below.
  ReadEachPfb([&](const FONT& font) { glyphs += font.GlyphCount(); });
  PythonReference(state, "t1", glyphs, 0);
}
// The fixed iteration count keeps the library from calling the function repeatedly to find one,
// which would run the whole script each time.
BENCHMARK(BM_ReadType1_FontTools)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadAfm_AfmLib(benchmark::State& state) {
  static const std::vector<std::string> afms = Files("/usr/share/fonts/type1/urw-base35", ".afm");
  if (afms.size() < 35) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  int64_t characters = 0, pairs = 0;
  for (const std::string& text : afms) {
    FONTMETRICS metrics;
    ReadAfmBytes(metrics, text);
    characters += metrics.CharacterCount();
    // Kerning pairs are stored with their characters, so they are summed over the font to match
    // the script's single table of pairs.
    for (int32_t i = 0; i < metrics.CharacterCount(); ++i) pairs += metrics.Character(i)->kerning.Count();
  }
  PythonReference(state, "afm", characters, pairs);
}
// The three iterations repeat one measured time; they are not three separate measurements.
BENCHMARK(BM_ReadAfm_AfmLib)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
