// Finding glyphs of a 65,535-glyph font by name and by Unicode value (Unicode range layout):
// ours against std::unordered_map built from the same glyphs, on the same random mix of hits
// and misses, with the answers checked equal first; also a lookup right after a rename.
// Then the Unicode map of 3,000 glyph names (glyph-list names, uniXXXX names and ".sc"
// names): SetUnicodesFromNames and BuildUnicodeSlots against a cmap made from the same names
// through fontTools' agl.toUnicode (suffixed names left without a code, as ours leaves them),
// timed inside Debian's Python after a warm-up (manual time); the code of every name is
// checked equal on both sides.

#include "bench_python.h"
#include "engine/glyph/glyph.h"
#include "foundation/text_utils.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/glyph_name_table.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kGlyphs = 65535;
constexpr int32_t kQueries = 1 << 14;

// Glyph i's name: a glyph-list style name with a number, 5 to 13 characters.
std::string NameOf(int32_t i) {
  static const char* const kStems[] = {"a", "uni", "glyph", "Aacute", "f_f_l", "zero.sc", "g", "longname."};
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", kStems[i % 8], i * 7 + 3);
  return text;
}

// Glyph i's code: the first 40,000 glyphs spread over the Basic Multilingual Plane, the
// others above it.
uint32_t CodeOf(int32_t i) {
  return i < 40000 ? 0x20 + static_cast<uint32_t>(i) * 1 + (i >= 0xD800 - 0x20 ? 0x800 : 0)
                   : 0x10000 + static_cast<uint32_t>(i) * 3;
}

struct LOOKUPINPUT {
  std::unique_ptr<FONT> font;
  std::unordered_map<std::string, int32_t> byName;
  std::unordered_map<uint32_t, int32_t> byCode;
  std::vector<std::string> names;  // queries, half of them misses
  std::vector<uint32_t> codes;

  LOOKUPINPUT() {
    font = std::make_unique<FONT>(0);
    font->glyphs->Reserve(kGlyphs);
    for (int32_t i = 0; i < kGlyphs; ++i) {
      auto* g = new GLYPH(1);
      g->SetName(NameOf(i).c_str(), false);
      g->AddUnicode(CodeOf(i));
      font->glyphs->Append(&g, 1);
      byName.emplace(NameOf(i), i);
      byCode.emplace(CodeOf(i), i);
    }
    font->BuildUnicodeSlots(0x20, 0x7E, nullptr);
    std::mt19937 rng(65535);
    std::uniform_int_distribution<int32_t> glyph(0, kGlyphs - 1);
    for (int32_t q = 0; q < kQueries; ++q) {
      int32_t i = glyph(rng);
      bool hit = q % 2 == 0;
      names.push_back(hit ? NameOf(i) : NameOf(i) + (q % 4 == 1 ? "x" : ".alt"));
      codes.push_back(hit ? CodeOf(i) : (q % 4 == 1 ? 0x10000 + static_cast<uint32_t>(i) * 3 + 1 : 0xF000 + static_cast<uint32_t>(i % 0x800)));
    }
    font->FindGlyphByName("warm", nullptr, true);  // builds the name index
    // The answers agree before anything is timed.
    for (int32_t q = 0; q < kQueries; ++q) {
      int32_t ours;
      font->FindGlyphByName(names[static_cast<size_t>(q)].c_str(), &ours, true);
      auto it = byName.find(names[static_cast<size_t>(q)]);
      if (ours != (it == byName.end() ? -1 : it->second)) std::abort();
      auto ic = byCode.find(codes[static_cast<size_t>(q)]);
      if (font->FindGlyphByUnicode(codes[static_cast<size_t>(q)]) != (ic == byCode.end() ? -1 : ic->second)) std::abort();
    }
  }
};

LOOKUPINPUT& Lookup() {
  static LOOKUPINPUT input;
  return input;
}

void BM_FindByName_Ours(benchmark::State& state) {
  LOOKUPINPUT& in = Lookup();
  std::vector<const char*> queries;
  for (const std::string& n : in.names) queries.push_back(n.c_str());
  size_t q = 0;
  for (auto _ : state) {
    int32_t index;
    in.font->FindGlyphByName(queries[q], &index, true);
    benchmark::DoNotOptimize(index);
    q = (q + 1) & (kQueries - 1);
  }
}

void BM_FindByName_UnorderedMap(benchmark::State& state) {
  LOOKUPINPUT& in = Lookup();
  size_t q = 0;
  for (auto _ : state) {
    auto it = in.byName.find(in.names[q]);
    int32_t index = it == in.byName.end() ? -1 : it->second;
    benchmark::DoNotOptimize(index);
    q = (q + 1) & (kQueries - 1);
  }
}

void BM_FindByUnicode_Ours(benchmark::State& state) {
  LOOKUPINPUT& in = Lookup();
  size_t q = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.font->FindGlyphByUnicode(in.codes[q]));
    q = (q + 1) & (kQueries - 1);
  }
}

void BM_FindByUnicode_UnorderedMap(benchmark::State& state) {
  LOOKUPINPUT& in = Lookup();
  size_t q = 0;
  for (auto _ : state) {
    auto it = in.byCode.find(in.codes[q]);
    int32_t index = it == in.byCode.end() ? -1 : it->second;
    benchmark::DoNotOptimize(index);
    q = (q + 1) & (kQueries - 1);
  }
}

// A rename, then a lookup of the new name: the index follows the rename.
void BM_FindAfterRename_Ours(benchmark::State& state) {
  LOOKUPINPUT& in = Lookup();
  std::vector<std::string> renamed;
  for (int32_t q = 0; q < kQueries; ++q) renamed.push_back(in.names[static_cast<size_t>(q)] + ".r");
  std::mt19937 rng(7);
  std::vector<int32_t> targets;
  for (int32_t q = 0; q < kQueries; ++q) targets.push_back(std::uniform_int_distribution<int32_t>(0, kGlyphs - 1)(rng));
  std::vector<std::string> original;
  for (int32_t t : targets) original.push_back(NameOf(t));
  size_t q = 0;
  bool back = false;
  for (auto _ : state) {
    const std::string& to = back ? original[q] : renamed[q];
    in.font->RenameGlyph(targets[q], to.c_str());
    int32_t index;
    in.font->FindGlyphByName(to.c_str(), &index, true);
    benchmark::DoNotOptimize(index);
    if (++q == static_cast<size_t>(kQueries)) {
      q = 0;
      back = !back;
    }
  }
  // Every glyph takes its own name again.
  for (size_t k = 0; k < static_cast<size_t>(kQueries); ++k) in.font->RenameGlyph(targets[k], original[k].c_str());
}

void BM_FindAfterRename_UnorderedMap(benchmark::State& state) {
  std::unordered_map<std::string, int32_t> map = Lookup().byName;
  std::vector<std::string> renamed, original;
  std::mt19937 rng(7);
  std::vector<int32_t> targets;
  for (int32_t q = 0; q < kQueries; ++q) {
    targets.push_back(std::uniform_int_distribution<int32_t>(0, kGlyphs - 1)(rng));
    original.push_back(NameOf(targets.back()));
    renamed.push_back(Lookup().names[static_cast<size_t>(q)] + ".r");
  }
  size_t q = 0;
  bool back = false;
  for (auto _ : state) {
    const std::string& from = back ? renamed[q] : original[q];
    const std::string& to = back ? original[q] : renamed[q];
    // The name is refused when taken, as ours is.
    if (!map.count(to) && map.erase(from)) map.emplace(to, targets[q]);
    auto it = map.find(to);
    int32_t index = it == map.end() ? -1 : it->second;
    benchmark::DoNotOptimize(index);
    if (++q == static_cast<size_t>(kQueries)) {
      q = 0;
      back = !back;
    }
  }
}

BENCHMARK(BM_FindByName_Ours);
BENCHMARK(BM_FindByName_UnorderedMap);
BENCHMARK(BM_FindByUnicode_Ours);
BENCHMARK(BM_FindByUnicode_UnorderedMap);
BENCHMARK(BM_FindAfterRename_Ours);
BENCHMARK(BM_FindAfterRename_UnorderedMap);

// 3,000 names: every third from the glyph list, then uniXXXX names and ".sc" names.
struct MAPINPUT {
  std::unique_ptr<GLYPHNAMETABLE> table;
  std::unique_ptr<FONT> font;
  std::vector<std::string> names;
  bool ready = false;

  MAPINPUT() {
    std::string text;
    if (!ReadWholeFile(std::string(LUMI_BENCH_DATA_DIR) + "/mapping/glyphnames.txt", text, 1 << 24)) return;
    table = std::make_unique<GLYPHNAMETABLE>();
    if (!table->ReadText(text)) return;
    SetGlyphNameTable(table.get());
    for (int32_t e = 0; e < table->Count() && names.size() < 1500; e += 3)
      if (!table->EntryAt(e)->IsAlternate()) names.push_back(table->EntryAt(e)->name);
    char name[16];
    for (uint32_t c = 0x4E00; names.size() < 2500; c += 5) {
      std::snprintf(name, sizeof name, "uni%04X", c);
      names.push_back(name);
    }
    for (size_t i = 0; names.size() < 3000; i += 3) names.push_back(names[i] + ".sc");
    font = std::make_unique<FONT>(0);
    for (const std::string& n : names) {
      auto* g = new GLYPH(1);
      g->SetName(n.c_str(), false);
      font->glyphs->Append(&g, 1);
    }
    ready = true;
  }
};

MAPINPUT& Map() {
  static MAPINPUT input;
  return input;
}

constexpr const char* kCmapScript = R"(
import sys, time, fontTools.agl as agl
names = sys.stdin.read().split()
# A suffixed name is a variant of its base glyph and takes no code of its own, as in ours;
# agl alone would give "a.sc" the code of "a".
def code(n):
    if "." in n:
        return -1
    u = agl.toUnicode(n)
    return ord(u) if len(u) == 1 else -1
def build():
    cmap = {}
    for n in names:
        c = code(n)
        if c >= 0:
            cmap[c] = n
    return cmap
for _ in range(3):
    build()
runs = 20
start = time.perf_counter()
for _ in range(runs):
    cmap = build()
print((time.perf_counter() - start) / runs)
for n in names:
    print(code(n))
)";

void BM_UnicodeMap_Ours(benchmark::State& state) {
  MAPINPUT& in = Map();
  if (!in.ready) {
    state.SkipWithError("the shipped glyph-name table cannot be read");
    return;
  }
  for (auto _ : state) {
    in.font->SetUnicodesFromNames(0, nullptr);
    in.font->BuildUnicodeSlots(0x20, 0x24F, nullptr);
    benchmark::DoNotOptimize(in.font->unicodeMap);
  }
  int64_t coded = 0;
  for (int32_t i = 0; i < in.font->GlyphCount(); ++i) coded += in.font->GetGlyph(i)->UnicodeCount() > 0;
  state.counters["names"] = static_cast<double>(in.names.size());
  state.counters["coded"] = static_cast<double>(coded);
}

void BM_UnicodeMap_FontTools(benchmark::State& state) {
  MAPINPUT& in = Map();
  std::string input;
  for (const std::string& n : in.names) input += n + "\n";
  std::istringstream out(in.ready ? RunPythonScript(kCmapScript, input) : std::string());
  double seconds = 0;
  if (!(out >> seconds) || seconds <= 0) {
    state.SkipWithError("fontTools is not installed for /usr/bin/python3");
    return;
  }
  in.font->SetUnicodesFromNames(0, nullptr);
  int64_t coded = 0;
  for (int32_t i = 0; i < in.font->GlyphCount(); ++i) {
    int32_t reference = -1;
    out >> reference;
    const GLYPH* g = in.font->GetGlyph(i);
    coded += reference >= 0;
    if ((g->UnicodeCount() ? g->GetUnicode(0) : -1) != reference) {
      state.SkipWithError(("the answers differ for " + in.names[static_cast<size_t>(i)]).c_str());
      return;
    }
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters["names"] = static_cast<double>(in.names.size());
  state.counters["coded"] = static_cast<double>(coded);
}

BENCHMARK(BM_UnicodeMap_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnicodeMap_FontTools)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
