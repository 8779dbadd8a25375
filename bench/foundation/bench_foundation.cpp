// LArray against the standard containers on the same data: appending, sorting and binary
// searching 32-bit integers. Every sort gets different data and every round of searches
// different keys (the same ones each time would let the branch predictor learn them); both
// sides see the same sequence.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/tarray.h"

namespace {

// Fills vectors with seeded 32-bit integers and times the same three operations on the project's
// arrays and on std::vector. Inputs are prepared ahead of the timed loops, and the two sides of a
// pair use equal seeds, so they handle identical values in identical order. The sort and search
// benchmarks step through a prepared list of inputs and wrap round at its end.
std::vector<int32_t> RandomValues(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> v(n);
  for (auto& x : v) x = static_cast<int32_t>(rng());
  return v;
}

void BM_Append_Ours(benchmark::State& state) {
  auto values = RandomValues(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) {
    // The container is built anew in the loop without reserving space, so its growth is part of
    // what is timed, as it is for the vector.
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

// Arrays of different random values, taken in turn.
std::vector<std::vector<int32_t>> SortInputs(size_t n) {
  // For 4,096 elements an input takes 16 KB and this gives 1,024 sets; for 262,144 it takes 1 MB
  // and gives 16. The minimum of four keeps larger sizes from repeating one input.
  const size_t sets = std::max<size_t>(4, (size_t{16} << 20) / (4 * n));  // about 16 MB of them
  std::vector<std::vector<int32_t>> v;
  for (size_t k = 0; k < sets; ++k) v.push_back(RandomValues(n, static_cast<uint32_t>(100 + k)));
  return v;
}

void BM_Sort_Ours(benchmark::State& state) {
  const auto inputs = SortInputs(static_cast<size_t>(state.range(0)));
  auto bytes = static_cast<uint32_t>(inputs[0].size() * 4);
  size_t next = 0;
  for (auto _ : state) {
    // Sorting works in place, so a fresh unsorted copy is needed per iteration. Making it is setup
    // and stays off the clock.
    state.PauseTiming();
    MemHandle* h = NewMemHandle(bytes);
    std::memcpy(h->data, inputs[next].data(), bytes);
    next = (next + 1) % inputs.size();
    LArray a(4, h, nullptr, false, false);
    state.ResumeTiming();
    a.Sort();
    benchmark::DoNotOptimize(a.ItemPtr(1));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Sort_StdSort(benchmark::State& state) {
  const auto inputs = SortInputs(static_cast<size_t>(state.range(0)));
  size_t next = 0;
  std::vector<int32_t> a;
  for (auto _ : state) {
    state.PauseTiming();
    // Assigning to a vector that lives outside the loop reuses its storage after the first round.
    a = inputs[next];
    next = (next + 1) % inputs.size();
    state.ResumeTiming();
    std::sort(a.begin(), a.end());
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Rounds of 4096 keys, half of them present, different in every round.
std::vector<std::vector<int32_t>> KeyRounds(const std::vector<int32_t>& values) {
  std::vector<std::vector<int32_t>> rounds;
  for (uint32_t r = 0; r < 64; ++r) {
    auto keys = RandomValues(4096, 1000 + r);
    // Even positions are replaced by values that are present, and odd ones stay random, so they
    // are mostly misses. With 4,096 values, r = 1 and i = 2 the index is (15,838 + 104,729) %
    // 4,096 = 1,783. The values must not be empty, or the modulus would divide by zero.
    for (size_t i = 0; i < keys.size(); i += 2) keys[i] = values[(i * 7919 + r * 104729) % values.size()];
    rounds.push_back(std::move(keys));
  }
  return rounds;
}

void BM_BinarySearch_Ours(benchmark::State& state) {
  auto values = RandomValues(static_cast<size_t>(state.range(0)), 3);
  std::sort(values.begin(), values.end());
  TArray<int32_t> a;
  for (int32_t v : values) a.Append(v);
  a.Sort();
  const auto rounds = KeyRounds(values);
  int64_t found = 0;
  size_t r = 0;
  for (auto _ : state) {
    // A result of 0 counts as not found. Summing the hits gives the searches a result that is used
    // after the loop.
    for (int32_t k : rounds[r]) found += a.FindIndexOf(k) != 0;
    r = (r + 1) % rounds.size();
  }
  benchmark::DoNotOptimize(found);
  // The 4,096 here is the number of keys in one round and has to follow KeyRounds if that changes.
  state.SetItemsProcessed(state.iterations() * 4096);
}

void BM_BinarySearch_StdLowerBound(benchmark::State& state) {
  auto values = RandomValues(static_cast<size_t>(state.range(0)), 3);
  std::sort(values.begin(), values.end());
  const auto rounds = KeyRounds(values);
  int64_t found = 0;
  size_t r = 0;
  for (auto _ : state) {
    for (int32_t k : rounds[r]) {
      auto it = std::lower_bound(values.begin(), values.end(), k);
      // lower_bound yields the first value not below the key, so a hit needs both the end check
      // and the comparison. That makes the answer match the yes or no taken from FindIndexOf.
      found += it != values.end() && *it == k;
    }
    r = (r + 1) % rounds.size();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * 4096);
}

}  // namespace

// The sizes are 4,096 and 262,144 elements, read back in the benchmarks as state.range(0).
BENCHMARK(BM_Append_Ours)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_Append_StdVector)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_Sort_Ours)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_Sort_StdSort)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_BinarySearch_Ours)->Arg(1 << 12)->Arg(1 << 18);
BENCHMARK(BM_BinarySearch_StdLowerBound)->Arg(1 << 12)->Arg(1 << 18);
