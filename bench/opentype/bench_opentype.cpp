// NameClasses over many kerning and feature classes, half of them equal to an earlier one:
// four times the records must take at most about four times as long.
#include "opentype/ot_data.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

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
    state.ResumeTiming();
    data->NameClasses();
    benchmark::DoNotOptimize(data->classes.Count());
  }
  state.SetComplexityN(records);
}

BENCHMARK(BM_NameClasses)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
