// The fuzz corpora's small layouts whose records share their parts through many offsets: each
// read, named and written as the layout harness does (SharedPartsLayout), and each font of the
// import corpus imported whole (SharedPartsImport). The tests assert what each ends with, a
// refusal or a count; how long it takes is measured here. Counter: the result code.
#include "font_of_names.h"
#include "foundation/ttf_file.h"
#include "opentype/ot_data.h"
#include "opentype/sfnt/otf_font.h"
#include "outlinefont/font/font.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first byte picks GPOS (bit 0 set) or GSUB, the rest is the table.
int32_t ReadNameAndWrite(const std::vector<uint8_t>& input, FONT* font) {
  if (input.empty()) return 0;
  OT_DATA layout;
  const uint16_t kind = (input[0] & 1) ? OT_LOOKUP::kPositioning : OT_LOOKUP::kSubstitution;
  const int32_t read = layout.ReadLayoutTable(kind, input.data() + 1, static_cast<int32_t>(input.size() - 1), font);
  layout.Init(nullptr, 0);
  if (const int32_t named = layout.NameClasses(); named != 0) return named;
  layout.MakeGlyphNames(font);
  const int32_t built = layout.BuildFeatureInfos(1);
  std::ostringstream text, project;
  layout.WriteFeatureFile(text, nullptr);
  const int32_t written = layout.WriteProject(project, font);
  return read ? read : built ? built : written;
}

void BM_SharedPartsLayout(benchmark::State& state, const fs::path& path) {
  const std::vector<uint8_t> input = ReadBytes(path);
  std::vector<std::string> names;
  // Appended, not "g" + to_string: gcc 12 warns (-Wrestrict) on that in an optimised build.
  for (int32_t i = 0; i < 48; ++i) names.push_back(std::string("g").append(std::to_string(i)));
  auto font = FontOfNames(names);
  int32_t result = 0;
  for (auto _ : state) result = ReadNameAndWrite(input, font.get());
  state.counters["result"] = result;
}

void BM_SharedPartsImport(benchmark::State& state, const fs::path& path) {
  std::vector<uint8_t> input = ReadBytes(path);
  int32_t result = 0;
  for (auto _ : state) {
    TTF_FILE_RAM file(input.data(), static_cast<int32_t>(input.size()));
    auto font = std::make_unique<FONT>(0);
    OT_DATA layout;
    OTF_FONT otf;
    otf.layout = &layout;
    result = otf.Import(&file, font.get(), nullptr, nullptr, 0);
    benchmark::DoNotOptimize(font->GlyphCount());
  }
  state.counters["result"] = result;
}

// One row per seed whose name says its parts are shared, repeated or many.
const bool kRegistered = [] {
  const fs::path corpora = fs::path(LUMI_SOURCE_DIR) / "tests/fuzz";
  auto add = [&](const char* corpus, const char* row, void (*run)(benchmark::State&, const fs::path&)) {
    std::vector<fs::path> seeds;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(corpora / corpus / "corpus", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find("shar") != std::string::npos || name.find("repeat") != std::string::npos ||
          name.find("naming") != std::string::npos || name.find("every") != std::string::npos ||
          name.find("many") != std::string::npos)
        seeds.push_back(entry.path());
    }
    std::sort(seeds.begin(), seeds.end());
    for (const fs::path& seed : seeds)
      benchmark::RegisterBenchmark((std::string(row) + "/" + seed.stem().string()).c_str(), run, seed)
          ->Unit(benchmark::kMillisecond);
  };
  add("opentype_layout", "BM_SharedPartsLayout", BM_SharedPartsLayout);
  add("opentype_import", "BM_SharedPartsImport", BM_SharedPartsImport);
  return true;
}();

}  // namespace
