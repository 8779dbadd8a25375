// LArray against the standard containers on the same data: appending, sorting and binary
// searching 32-bit integers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/tarray.h"

namespace {

std::vector<int32_t> RandomValues(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> v(n);
  for (auto& x : v) x = static_cast<int32_t>(rng());
  return v;
}

void BM_Append_Ours(benchmark::State& state) {
  auto values = RandomValues(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) {
    TArray<int32_t> a;
    for (int32_t v : values) a.Append(v);
    benchmark::DoNotOptimize(a.ItemAt(1));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Append_StdVector(benchmark::State& state) {
  auto values = RandomValues(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) {
    std::vector<int32_t> a;
    for (int32_t v : values) a.push_back(v);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Sort_Ours(benchmark::State& state) {
  auto values = RandomValues(static_cast<size_t>(state.range(0)), 2);
  auto bytes = static_cast<uint32_t>(values.size() * 4);
  for (auto _ : state) {
    state.PauseTiming();
    MemHandle* h = NewMemHandle(bytes);
    std::memcpy(h->data, values.data(), bytes);
    LArray a(4, h, nullptr, false, false);
    state.ResumeTiming();
    a.Sort();
    benchmark::DoNotOptimize(a.ItemPtr(1));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Sort_StdSort(benchmark::State& state) {
  auto values = RandomValues(static_cast<size_t>(state.range(0)), 2);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int32_t> a = values;
    state.ResumeTiming();
    std::sort(a.begin(), a.end());
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Half of the keys are present.
std::vector<int32_t> Keys(const std::vector<int32_t>& values) {
  auto keys = RandomValues(4096, 4);
  for (size_t i = 0; i < keys.size(); i += 2) keys[i] = values[(i * 7919) % values.size()];
  return keys;
}

void BM_BinarySearch_Ours(benchmark::State& state) {
  auto values = RandomValues(static_cast<size_t>(state.range(0)), 3);
  std::sort(values.begin(), values.end());
  TArray<int32_t> a;
  for (int32_t v : values) a.Append(v);
  a.Sort();
  auto keys = Keys(values);
  int64_t found = 0;
  for (auto _ : state)
    for (int32_t k : keys) found += a.FindIndexOf(k) != 0;
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void BM_BinarySearch_StdLowerBound(benchmark::State& state) {
  auto values = RandomValues(static_cast<size_t>(state.range(0)), 3);
  std::sort(values.begin(), values.end());
  auto keys = Keys(values);
  int64_t found = 0;
  for (auto _ : state)
    for (int32_t k : keys) {
      auto it = std::lower_bound(values.begin(), values.end(), k);
      found += it != values.end() && *it == k;
    }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

}  // namespace

BENCHMARK(BM_Append_Ours)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_Append_StdVector)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_Sort_Ours)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_Sort_StdSort)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_BinarySearch_Ours)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_BinarySearch_StdLowerBound)->Arg(1 << 12)->Arg(1 << 18);
