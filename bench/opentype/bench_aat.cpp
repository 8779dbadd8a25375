// The 'kern' reader against fontTools on Debian's fonts (read the table, then look up every
// pair it holds); the walk of a ligature state machine that keeps branching; a format 2 table
// of 150 x 150 classes turned into lookups; the kern feature text at 5,000 and 20,000 pairs,
// which should grow about linearly; and the class subtables of fonts that kern big classes
// (tests/opentype/data/make_aat_kern_fonts.py) converted, stored and named.
#include "bench_python.h"
#include "engine/glyph/glyph.h"
#include "opentype/aat_kern.h"
#include "opentype/aat_morph.h"
#include "opentype/ot_data.h"
#include "opentype/ot_kern_feature.h"
#include "outlinefont/font/font.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Times the table readers on raw big-endian bytes taken from real fonts or made up here. Real
// fonts go through TableOf, which cuts one table out of the file; the synthetic tables are written
// with Put16 and Put32, and NumberedFont supplies glyphs whose names follow their indices. The
// bytes are ready before the timed loop, while readers, layout data and subtables are made anew
// inside it. The Python rows time themselves and only hand back their figures.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";
const char* const kFreeSerif = "/usr/share/fonts/opentype/freefont/FreeSerif.otf";

// A table's bytes out of an sfnt file; empty without one.
std::vector<uint8_t> TableOf(const std::string& path, uint32_t tag) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read past the end gives 0, so a file that could not be opened has a table count of 0 and the
  // loop below does not run.
  auto u16 = [&](size_t at) { return at + 2 <= f.size() ? (f[at] << 8) | f[at + 1] : 0; };
  auto u32 = [&](size_t at) { return (static_cast<uint32_t>(u16(at)) << 16) | static_cast<uint32_t>(u16(at + 2)); };
  for (int32_t i = 0, n = u16(4); i < n; ++i) {
    // The directory follows a 12-byte header, 16 bytes a table: tag, checksum, offset, length.
    // Record 2 is thus at 44, its offset at 52 and its length at 56.
    const size_t record = 12 + 16 * static_cast<size_t>(i);
    if (u32(record) == tag && u32(record + 8) + u32(record + 12) <= f.size())
      return std::vector<uint8_t>(f.begin() + u32(record + 8), f.begin() + u32(record + 8) + u32(record + 12));
  }
  return {};
}

std::vector<uint8_t> KernTable(const char* path) { return TableOf(path, 0x6B65726E); }

// Times conversion and lookup together, with no font passed in. The pairs to look up come from the
// reader's own format 0 subtables; a subtable of another format fails the cast and adds none.
void BM_KernTable_Ours(benchmark::State& state, const char* path) {
  const std::vector<uint8_t> table = KernTable(path);
  if (table.empty()) {
    state.SkipWithError("font not installed");
    return;
  }
  int64_t pairs = 0;
  for (auto _ : state) {
    AATKerningReader reader;
    reader.buffer.Init(table.data(), static_cast<int32_t>(table.size()));
    OT_DATA data;
    int32_t converted;
    reader.ConvertKern(nullptr, &data, 0, &converted);
    int64_t sum = 0;
    // Starts over each round, so the counter shows the pairs of one pass however many rounds run.
    pairs = 0;
    for (int32_t t = 0; t < reader.TableCount(); ++t)
      if (auto* f0 = dynamic_cast<const CAATKerningTableFmt0*>(reader.TableAt(t)))
        for (const AAT_KERNPAIR& p : f0->pairs) {
          sum += reader.GetKerning(p.left, p.right, 0);
          ++pairs;
        }
    // Gives the lookups a result that counts as used, so the compiler cannot drop them.
    benchmark::DoNotOptimize(sum);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
}

const char* const kFontToolsKern = R"PY(
import sys, time
from fontTools.ttLib import TTFont
path = sys.stdin.read().strip()
font = TTFont(path)
font.getGlyphOrder()
data = font.getTableData('kern')
best = None
for _ in range(3):
    t0 = time.perf_counter()
    table = font['kern'].__class__('kern')
    table.decompile(data, font)
    total = 0
    n = 0
    for st in table.kernTables:
        kt = st.kernTable
        for key in kt:
            total += sum(s.kernTable.get(key, 0) for s in table.kernTables)
            n += 1
    dt = time.perf_counter() - t0
    best = dt if best is None or dt < best else best
print(best, n)
)PY";

void BM_KernTable_FontTools(benchmark::State& state, const char* path) {
  ReportPythonTiming(state, RunPythonScript(kFontToolsKern, path), "pairs",
                     "fontTools or the font is not installed for /usr/bin/python3");
}

// Glyph i is named "g" and i, which lets class texts be written from indices alone. The name
// buffer holds the letter, the ten digits of the largest int32_t and the final zero.
std::unique_ptr<FONT> NumberedFont(int32_t n) {
  auto font = std::make_unique<FONT>(0);
  for (int32_t i = 0; i < n; ++i) {
    auto* g = new GLYPH(1);
    char name[16];
    std::snprintf(name, sizeof name, "g%d", i);
    g->SetName(name, false);
    font->AppendGlyph(g);
  }
  font->info.unitsPerEm = 1000;
  font->ttInfo.unitsPerEm = 1000;
  return font;
}

// Appends the low 16 bits, high byte first. A negative value comes out in two's complement: -90 is
// written as FF A6.
void Put16(std::vector<uint8_t>& b, int32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, static_cast<int32_t>(v >> 16));
  Put16(b, static_cast<int32_t>(v & 0xFFFF));
}

// 500 candidate glyphs; each state moves on to the next with "set component" until depth 15.
void BM_LigatureWalk(benchmark::State& state) {
  const int32_t glyphs = 500, states = 16, nClasses = 5;
  std::vector<uint8_t> b;
  // Seven 32-bit header fields take 28 bytes and the class table nine 16-bit values, so the state
  // array is at 46 and, after 16 rows of 5 cells, the entries are at 206. These offsets must
  // change with the writes below.
  const uint32_t classTable = 28, stateArray = classTable + 18, entries = stateArray + states * nClasses * 2;
  for (uint32_t v : {uint32_t(nClasses), classTable, stateArray, entries, entries, entries, entries}) Put32(b, v);
  // A format 2 lookup with one 6-byte segment: last glyph 500, first glyph 1, class 4. That puts
  // glyphs 1 to 500 in the one class whose column leads anywhere.
  for (int32_t v : {2, 6, 1, 12, 0, 0, glyphs, 1, 4}) Put16(b, v);
  // Cells hold entry indices, and entry s leads to state s. In state 3 class 4 picks entry 4 and
  // so state 4; state 15 and the other columns pick entry 0, which goes back to state 0 without
  // setting a component.
  for (int32_t s = 0; s < states; ++s)
    for (int32_t c = 0; c < nClasses; ++c) Put16(b, c == 4 && s + 1 < states ? s + 1 : 0);
  for (int32_t s = 0; s < states; ++s) {
    Put16(b, s);
    Put16(b, s ? 0x8000 : 0);
    Put16(b, 0);
  }
  ResetMorphHooks(nullptr);
  int64_t steps = 0;
  for (auto _ : state) {
    CMORX_CHAIN_SUBTABLE subtable(nullptr);
    subtable.data = b;
    subtable.coverage = 2;
    subtable.WalkLigatures();
    steps = subtable.walkSteps;
  }
  state.counters["steps"] = static_cast<double>(steps);
}

// Format 2: 150 x 150 classes of two glyphs each, every value nonzero.
void BM_KernFormat2Classes(benchmark::State& state) {
  const int32_t classes = 150, glyphs = 2 * classes;
  // Offsets count from the start of the subtable, whose 6-byte header is not in sub, hence 6 + 8.
  // Left is 14, right 618 and array 1222; the last row starts at 45922, which still fits in 16
  // bits.
  const int32_t rowWidth = 2 * classes, left = 6 + 8, right = left + 4 + 2 * glyphs, array = right + 4 + 2 * glyphs;
  std::vector<uint8_t> sub;
  for (int32_t v : {rowWidth, left, right, array, 0, glyphs}) Put16(sub, v);
  // A left value is the offset of a row and a right value a byte offset within it, so their sum
  // finds the cell. Glyph 5 (class 2) gives 1822, glyph 7 on the right adds 6, and the value is at
  // 1828.
  for (int32_t g = 0; g < glyphs; ++g) Put16(sub, array + (g / 2) * rowWidth);
  Put16(sub, 0);
  Put16(sub, glyphs);
  for (int32_t g = 0; g < glyphs; ++g) Put16(sub, 2 * (g / 2));
  // Runs from -1 to -90 and starts again, so no cell is zero.
  for (int32_t i = 0; i < classes * classes; ++i) Put16(sub, -(1 + i % 90));
  std::vector<uint8_t> table;
  Put16(table, 0);
  Put16(table, 1);
  Put16(table, 0);
  // The length counts the 6 header bytes too: 46216 + 6 = 46222, below the 16-bit limit, so the
  // mask changes nothing at this size.
  Put16(table, static_cast<int32_t>(6 + sub.size()) & 0xFFFF);
  Put16(table, 0x0201);
  table.insert(table.end(), sub.begin(), sub.end());
  auto font = NumberedFont(glyphs);
  for (auto _ : state) {
    AATKerningReader reader;
    reader.buffer.Init(table.data(), static_cast<int32_t>(table.size()));
    OT_DATA data;
    int32_t converted;
    reader.ConvertKern(font.get(), &data, 0, &converted);
    benchmark::DoNotOptimize(data.lookups.Count());
  }
}

// pairs glyph pairs spread over 400 glyphs, and 40 left and 40 right classes.
void BM_KernFeatureText(benchmark::State& state) {
  const int32_t pairs = static_cast<int32_t>(state.range(0)), n = 400;
  auto font = NumberedFont(n);
  // Each run of 400 pairs gives every glyph one more partner, 7 further on, so no pair repeats: i
  // = 805 is glyph 5 with 14 at -6. At 20,000 pairs each glyph has 50 partners.
  for (int32_t i = 0; i < pairs; ++i) font->GetGlyph(i % n)->SetKerning((i / n) * 7 % n, -1 - i % 50, 0, false, nullptr);
  std::vector<CLASSKERNING> entries;
  for (int32_t c = 0; c < 80; ++c) {
    std::string text = (c < 40 ? "_L" : "_R") + std::to_string(c) + ":";
    // 80 classes of 5 use each of the 400 glyphs once: g0 to g199 on the left, g200 to g399 on the
    // right. Class 3 reads "_L3: g15 g16 g17 g18 g19".
    for (int32_t k = 0; k < 5; ++k) text += " g" + std::to_string((c * 5 + k) % n);
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    font->classes.Append(&copy, 1);
    CLASSKERNING e;
    e.flagA = c < 40;
    e.flagB = c >= 40;
    // One entry per class, pushed in the same order, so that entry c describes class c.
    entries.push_back(e);
  }
  font->PackKerningAssistance(entries);
  for (auto _ : state) {
    std::vector<CLASSKERNING> list;
    font->GetClassProperties(list);
    std::unique_ptr<OT_FEATURE_INFO> info(MakeKernFeatureInfo(font.get(), list, 0, nullptr));
    benchmark::DoNotOptimize(info->Name());
  }
  state.counters["pairs"] = pairs;
}

// A font's class subtables converted, stored as glyph kerning and named as the import does,
// into a font of as many numbered glyphs. Counters: the glyph pairs stored and the walk steps.
void BM_AatKernClasses(benchmark::State& state, const char* file) {
  const std::string path = std::string(LUMI_SOURCE_DIR) + "/" + file;
  const std::vector<uint8_t> table = KernTable(path.c_str());
  const std::vector<uint8_t> maxp = TableOf(path, 0x6D617870);
  // The glyph count is the big-endian number in bytes 4 and 5 of 'maxp', so six bytes are the
  // least that will do.
  if (table.empty() || maxp.size() < 6) {
    state.SkipWithError("no 'kern' or 'maxp' table");
    return;
  }
  int64_t pairs = 0, steps = 0;
  for (auto _ : state) {
    // Kerning is stored into the font, so each round needs a fresh one; building it is kept off
    // the clock.
    state.PauseTiming();
    auto font = NumberedFont((maxp[4] << 8) | maxp[5]);
    state.ResumeTiming();
    AATKerningReader reader;
    reader.buffer.Init(table.data(), static_cast<int32_t>(table.size()));
    OT_DATA data;
    data.tableBytes = static_cast<int64_t>(table.size());
    int32_t converted;
    reader.ConvertKern(font.get(), &data, 0, &converted);
    // Takes both the layout data and the reader, so the conversion that fills them has to come
    // first.
    OT_ApplyKernFeature(font.get(), &data, &reader, nullptr);
    data.NameClasses();
    data.BuildFeatureInfos(1);
    pairs = font->CountKerning(0);
    steps = data.WalkSteps();
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["steps"] = static_cast<double>(steps);
}

}  // namespace

BENCHMARK_CAPTURE(BM_KernTable_Ours, DejaVuSansExtraLight, kDejaVu)->Unit(benchmark::kMillisecond);
// The script has already taken the best of its own three rounds, so one iteration reports that
// time instead of the wall time of starting Python.
BENCHMARK_CAPTURE(BM_KernTable_FontTools, DejaVuSansExtraLight, kDejaVu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KernTable_Ours, FreeSerif, kFreeSerif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KernTable_FontTools, FreeSerif, kFreeSerif)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LigatureWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernFormat2Classes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernFeatureText)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AatKernClasses, Format3Every160x160,
                  "tests/fuzz/opentype_import/corpus/aat_kern_format3_every_cell_of_160_by_160_classes.ttf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AatKernClasses, Format2Every160x160,
                  "tests/fuzz/opentype_import/corpus/aat_kern_format2_every_cell_of_160_by_160_classes.ttf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AatKernClasses, Format2CjkClass,
                  "tests/opentype/data/aat_kern_format2_cjk_class_against_punctuation.ttf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AatKernClasses, Format3Hangul40x40,
                  "tests/opentype/data/aat_kern_format3_hangul_in_40_by_40_classes.ttf")
    ->Unit(benchmark::kMillisecond);
