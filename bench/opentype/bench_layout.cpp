// GPOS then GSUB of Debian's fonts read into one layout (classes registered as they are
// read) against fontTools decompiling both tables whole. The font gets one empty glyph per
// name of fontTools' glyph order, as nothing reads a font's glyph names yet.
#include "bench_python.h"
#include "font_of_names.h"
#include "engine/glyph/glyph.h"
#include "opentype/ot_data.h"
#include "outlinefont/font/font.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kFreeSerif = "/usr/share/fonts/opentype/freefont/FreeSerif.otf";
const char* const kNastaliq = "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf";

// A table's bytes out of an sfnt file; empty without one.
std::vector<uint8_t> SfntTable(const char* path, uint32_t tag) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return at + 2 <= f.size() ? (f[at] << 8) | f[at + 1] : 0; };
  auto u32 = [&](size_t at) { return (static_cast<uint32_t>(u16(at)) << 16) | static_cast<uint32_t>(u16(at + 2)); };
  for (int32_t i = 0, n = u16(4); i < n; ++i) {
    const size_t record = 12 + 16 * static_cast<size_t>(i);
    if (u32(record) == tag && size_t{u32(record + 8)} + u32(record + 12) <= f.size())
      return std::vector<uint8_t>(f.begin() + u32(record + 8), f.begin() + u32(record + 8) + u32(record + 12));
  }
  return {};
}

const char* const kGlyphOrder = R"PY(
import sys
from fontTools.ttLib import TTFont
print('\n'.join(TTFont(sys.stdin.read().strip()).getGlyphOrder()))
)PY";

void BM_ReadLayout_Ours(benchmark::State& state, const char* path) {
  const std::vector<uint8_t> gpos = SfntTable(path, 0x47504F53), gsub = SfntTable(path, 0x47535542);
  std::istringstream order(RunPythonScript(kGlyphOrder, path));
  std::vector<std::string> names;
  for (std::string line; std::getline(order, line);)
    if (!line.empty()) names.push_back(line);
  if (gsub.empty() || names.empty()) {
    state.SkipWithError("font or fontTools not installed for /usr/bin/python3");
    return;
  }
  auto read = [&](OT_DATA& data, FONT* font) {
    if (!gpos.empty()) data.ReadLayoutTable(OT_LOOKUP::kPositioning, gpos.data(), static_cast<int32_t>(gpos.size()), font);
    data.ReadLayoutTable(OT_LOOKUP::kSubstitution, gsub.data(), static_cast<int32_t>(gsub.size()), font);
  };
  // The first reads in a process fault in the heap they grow (hundreds of milliseconds on a
  // virtual machine, against tens once it is in place), and a first round that slow would
  // fix the rounds counted at one: a few reads first, as fontTools is timed at its best of 3.
  for (int32_t i = 0; i < 4; ++i) {
    auto font = FontOfNames(names);
    OT_DATA data;
    read(data, font.get());
    data.Clear();
  }
  int64_t lookups = 0;
  for (auto _ : state) {
    // Reading stores anchors in the glyphs, so each round starts from fresh ones.
    state.PauseTiming();
    auto font = FontOfNames(names);
    state.ResumeTiming();
    OT_DATA data;
    read(data, font.get());
    lookups = data.lookups.Count();
    benchmark::DoNotOptimize(data.classes.Count());
    state.PauseTiming();
    data.Clear();
    font.reset();
    state.ResumeTiming();
  }
  state.counters["lookups"] = static_cast<double>(lookups);
}

const char* const kFontToolsLayout = R"PY(
import sys, time
from fontTools.ttLib import TTFont, getTableClass
path = sys.stdin.read().strip()
font = TTFont(path)
font.getGlyphOrder()
data = {tag: font.getTableData(tag) for tag in ('GPOS', 'GSUB') if tag in font}
best = None
for _ in range(3):
    t0 = time.perf_counter()
    lookups = 0
    for tag in ('GPOS', 'GSUB'):
        if tag not in data: continue
        table = getTableClass(tag)(tag)
        table.decompile(data[tag], font)
        table.ensureDecompiled(recurse=True)
        lookups += len(table.table.LookupList.Lookup)
    dt = time.perf_counter() - t0
    best = dt if best is None or dt < best else best
print(best, lookups)
)PY";

void BM_ReadLayout_FontTools(benchmark::State& state, const char* path) {
  ReportPythonTiming(state, RunPythonScript(kFontToolsLayout, path), "lookups",
                     "fontTools or the font is not installed for /usr/bin/python3");
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReadLayout_Ours, DejaVuSans, kDejaVu)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLayout_FontTools, DejaVuSans, kDejaVu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLayout_Ours, FreeSerif, kFreeSerif)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLayout_FontTools, FreeSerif, kFreeSerif)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLayout_Ours, NotoNastaliqUrdu, kNastaliq)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLayout_FontTools, NotoNastaliqUrdu, kNastaliq)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
