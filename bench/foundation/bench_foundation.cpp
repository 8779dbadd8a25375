#include "foundation/numbers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<double> Samples() {
  std::vector<double> v(4096);
  for (size_t i = 0; i < v.size(); ++i) v[i] = (static_cast<double>(i) - 2048.0) * 0.25;
  return v;
}

void BM_Rounding_Ours(benchmark::State& state) {
  auto v = Samples();
  for (auto _ : state)
    for (double x : v) benchmark::DoNotOptimize(NearestHalfDown(x));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_Rounding_Ours);

void BM_Rounding_StdRound(benchmark::State& state) {
  auto v = Samples();
  for (auto _ : state)
    for (double x : v) benchmark::DoNotOptimize(std::round(x));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_Rounding_StdRound);

}  // namespace
