// NameClasses over many kerning and feature classes, half of them equal to an earlier one:
// four times the records must take at most about four times as long. Each run starts with the
// caches cold, as after reading a large font: otherwise the small case runs from a cache
// the large one has outgrown, and the ratio measures the cache size, not the work.
#include "opentype/ot_data.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Larger than the caches, shared ones included, of the machines we run on.
void EvictCaches() {
  static std::vector<uint8_t> sweep(128u << 20);
  for (size_t i = 0; i < sweep.size(); i += 64) sweep[i] = static_cast<uint8_t>(sweep[i] + 1);
  benchmark::ClobberMemory();
}

void BM_NameClasses(benchmark::State& state) {
  const int32_t records = static_cast<int32_t>(state.range(0));
  std::mt19937 rng(5);
  std::vector<std::string> texts;
  for (int32_t i = 0; i < records; ++i) {
    // Every other list repeats an earlier one, so that merging has work to do.
    if (i % 2 && !texts.empty()) {
      texts.push_back(texts[rng() % texts.size()]);
      continue;
    }
    std::string t;
    const int32_t n = 2 + static_cast<int32_t>(rng() % 12);
    for (int32_t k = 0; k < n; ++k) {
      t += 'g';
      t += std::to_string(rng() % 5000);
      t += ' ';
    }
    texts.push_back(t);
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<OT_COVERAGE>> lists;
    auto data = std::make_unique<OT_DATA>();
    for (int32_t i = 0; i < records; ++i) {
      lists.push_back(std::make_unique<OT_COVERAGE>(texts[static_cast<size_t>(i)].c_str()));
      data->AddClass(lists.back().get(), i % 3 != 0);
    }
    EvictCaches();
    state.ResumeTiming();
    data->NameClasses();
    benchmark::DoNotOptimize(data->classes.Count());
    // Freeing the lists is the fixture's work, not the naming's.
    state.PauseTiming();
    data.reset();
    lists.clear();
    state.ResumeTiming();
  }
  state.SetComplexityN(records);
}

BENCHMARK(BM_NameClasses)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
