// Small layouts whose records are shared by the thousand, as the fuzz seeds hold them, through
// the layout harness's work: read, names, feature texts and project text. The feature texts end
// in a refusal; the counters show it. Their whole-font import is in bench_import.cpp.
#include "engine/glyph/glyph.h"
#include "opentype/ot_data.h"
#include "outlinefont/font/font.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

const char* const kLayouts[] = {
    LUMI_SOURCE_DIR "/tests/fuzz/opentype_layout/corpus/gsub_scripts_sharing_a_lookup_of_shared_subtables",
    LUMI_SOURCE_DIR "/tests/fuzz/opentype_layout/corpus/gpos_mark_to_base_of_many_marks_and_bases",
};

std::vector<uint8_t> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first byte picks the table kind, as in the layout harness; glyphs g0 .. g47.
void BM_SharedRecordLayout(benchmark::State& state) {
  const char* path = kLayouts[state.range(0)];
  const std::vector<uint8_t> bytes = FileBytes(path);
  if (bytes.size() < 2) return state.SkipWithError("seed missing");
  state.SetLabel(std::filesystem::path(path).filename().string());
  FONT font(0);
  for (int32_t i = 0; i < 48; ++i) {
    auto* g = new GLYPH(1);
    char name[16];
    std::snprintf(name, sizeof name, "g%d", i);
    g->SetName(name, false);
    font.AppendGlyph(g);
  }
  const uint16_t kind = (bytes[0] & 1) ? OT_LOOKUP::kPositioning : OT_LOOKUP::kSubstitution;
  int32_t built = 0, project = 0;
  for (auto _ : state) {
    OT_DATA layout;
    layout.ReadLayoutTable(kind, bytes.data() + 1, static_cast<int32_t>(bytes.size() - 1), &font);
    layout.NameClasses();
    built = layout.BuildFeatureInfos(1);
    std::ostringstream text, projectText;
    layout.WriteFeatureFile(text, nullptr);
    project = layout.WriteProject(projectText, &font);
    benchmark::DoNotOptimize(text.str().size());
  }
  state.counters["build"] = built;
  state.counters["project"] = project;
}

}  // namespace

BENCHMARK(BM_SharedRecordLayout)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
