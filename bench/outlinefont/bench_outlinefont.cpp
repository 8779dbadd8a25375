// Loading a glyph-name table: ours (rows sorted by code, a direct index of the Basic
// Multilingual Plane, code pairs above it and a name index) against the same text parsed
// into a std::unordered_map from name to code. Both read the text from memory; the answers
// are checked equal once before timing. Inputs: the shipped table (4,200 rows) and a
// generated one of 40,000 rows, most of them above U+FFFF.

#include "foundation/text_utils.h"
#include "outlinefont/tables/glyph_name_table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

std::string ShippedTable() {
  std::string text;
  if (!ReadWholeFile(std::string(LUMI_BENCH_DATA_DIR) + "/mapping/glyphnames.txt", text, 1 << 24)) std::abort();
  return text;
}

// 40,000 rows: a name per code from U+10000 on, every fourth code with an alternate, and a
// block of the Basic Multilingual Plane, in a shuffled order.
std::string LargeTable() {
  std::vector<std::string> rows;
  char line[64];
  for (int32_t i = 0; rows.size() < 40000; ++i) {
    int32_t code = i < 4000 ? 0x4E00 + i : 0x10000 + i * 3;
    std::snprintf(line, sizeof line, "0x%X glyph%05d\n", static_cast<unsigned>(code), i);
    rows.push_back(line);
    if (i % 4 == 0 && rows.size() < 40000) {
      std::snprintf(line, sizeof line, "0x%X !alt%05d\n", static_cast<unsigned>(code), i);
      rows.push_back(line);
    }
  }
  std::shuffle(rows.begin(), rows.end(), std::mt19937(40000));
  std::string text = "%%KORVANE NAMETABLE\n";
  for (const std::string& r : rows) text += r;
  return text;
}

using NameMap = std::unordered_map<std::string, int32_t>;

// The reference: the rows as name -> code, the first row of a name winning.
void ParseIntoMap(std::string_view text, NameMap& map) {
  map.clear();
  size_t at = text.find('\n');
  while (at != std::string_view::npos && at + 1 < text.size()) {
    size_t start = at + 1;
    at = text.find('\n', start);
    std::string_view line = text.substr(start, (at == std::string_view::npos ? text.size() : at) - start);
    if (line.empty() || line[0] == '%') continue;
    std::string buffer(line);
    char* end;
    long code = std::strtol(buffer.c_str(), &end, 0);
    while (*end == ' ' || *end == '\t') ++end;
    char* name = end;
    if (*name == '!') ++name;
    size_t length = std::strcspn(name, " \t\r");
    if (!length || code < 0) continue;
    map.emplace(std::string(name, length), static_cast<int32_t>(code));
  }
}

const std::string& Input(int which) {
  static const std::string shipped = ShippedTable();
  static const std::string large = LargeTable();
  return which == 0 ? shipped : large;
}

void CheckEqual(const std::string& text) {
  GLYPHNAMETABLE table;
  NameMap map;
  if (!table.ReadText(text)) std::abort();
  ParseIntoMap(text, map);
  for (const auto& [name, code] : map) {
    GROWARRAY<int32_t> codes(1, 1);
    table.CodesOfName(name.c_str(), codes);
    bool found = false;
    for (int32_t i = 0; i < codes.Count(); ++i) found = found || codes.Data()[i] == code;
    if (!found) std::abort();
  }
  if (map.size() != static_cast<size_t>(table.Count())) std::abort();
}

void BM_LoadNameTable_Ours(benchmark::State& state) {
  const std::string& text = Input(static_cast<int>(state.range(0)));
  CheckEqual(text);
  for (auto _ : state) {
    GLYPHNAMETABLE table;
    benchmark::DoNotOptimize(table.ReadText(text));
    benchmark::DoNotOptimize(table.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_LoadNameTable_StdMap(benchmark::State& state) {
  const std::string& text = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    NameMap map;
    ParseIntoMap(text, map);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Argument 0: the shipped table; 1: the 40,000-row table.
BENCHMARK(BM_LoadNameTable_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadNameTable_StdMap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
