// The outline node buffer against a std::vector of fixed-size nodes on a 20,000-node
// two-master outline, and the number-coded node section in MB/s of node bytes.

#include "engine/core/coded_buffer.h"
#include "engine/outline/contour.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32_t kMasters = 2;
constexpr int32_t kNodes = 20000;
constexpr int32_t kInserts = 2000;

// The reference: every node in a record large enough for a curve of both masters.
struct VectorNode {
  uint8_t bytes[2 + 4 * 3 * kMasters];
};

// A traced-looking outline: contours of about 40 nodes, lines and curves with a few
// off-curve points, coordinates wandering in font units.
std::vector<VectorNode> MakeNodes(int32_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<VectorNode> out(static_cast<size_t>(count));
  int16_t x = 0, y = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t kind = i % 40 == 0 ? NODE_MOVE
                               : (rng() % 10 < 5 ? NODE_LINE : (rng() % 10 < 8 ? NODE_CURVE : NODE_OFFCURVE));
    VectorNode& n = out[static_cast<size_t>(i)];
    std::memset(n.bytes, 0, sizeof n.bytes);
    NODE::SetHeader(n.bytes, kind);
    for (int32_t j = 0; j < (kind & 15); ++j) {
      x = static_cast<int16_t>(x + static_cast<int>(rng() % 81) - 40);
      y = static_cast<int16_t>(y + static_cast<int>(rng() % 81) - 40);
      for (int32_t m = 0; m < kMasters; ++m)
        NODE::SetPoint(n.bytes, kMasters, j, m,
                       {static_cast<int16_t>(x + 30 * m), static_cast<int16_t>(y - 10 * m)});
    }
  }
  return out;
}

const std::vector<VectorNode>& Nodes() {
  static const std::vector<VectorNode> nodes = MakeNodes(kNodes, 1);
  return nodes;
}

const std::vector<VectorNode>& Extra() {
  static const std::vector<VectorNode> nodes = MakeNodes(kInserts, 2);
  return nodes;
}

std::vector<int32_t> RandomIndices(int32_t count, int32_t base, uint32_t seed, bool growing) {
  std::mt19937 rng(seed);
  std::vector<int32_t> out;
  for (int32_t i = 0; i < count; ++i)
    out.push_back(static_cast<int32_t>(rng() % static_cast<uint32_t>(base + (growing ? i + 1 : 0))));
  return out;
}

void FillOutline(CONTOUR& c) {
  for (const auto& n : Nodes()) c.AppendNode(n.bytes);
}

// Both sides reserve their final size up front, once per round: one block each, never
// regrown, so that neither measures growth policy and both meet the heap alike.
int32_t OutlineBytes() {
  static const int32_t bytes = [] {
    int32_t n = 0;
    for (const auto& node : Nodes()) n += NODE::Size(node.bytes, kMasters);
    return n;
  }();
  return bytes;
}

void BM_AppendNode_Ours(benchmark::State& state) {
  for (auto _ : state) {
    CONTOUR c(kMasters);
    c.ReserveTotal(OutlineBytes());
    FillOutline(c);
    benchmark::DoNotOptimize(c.GetNode(kNodes - 1));
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_AppendNode_Ours);

void BM_AppendNode_StdVector(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<VectorNode> v;
    v.reserve(kNodes);
    for (const auto& n : Nodes()) v.push_back(n);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_AppendNode_StdVector);

// 2,000 insertions at random places into the 20,000-node outline, the node index kept up.
void BM_InsertNode_Ours(benchmark::State& state) {
  auto at = RandomIndices(kInserts, kNodes, 3, true);
  for (auto _ : state) {
    state.PauseTiming();
    CONTOUR c(kMasters);
    FillOutline(c);
    c.BuildIndex();
    state.ResumeTiming();
    for (int32_t i = 0; i < kInserts; ++i)
      c.InsertNode(Extra()[static_cast<size_t>(i)].bytes, at[static_cast<size_t>(i)]);
    benchmark::DoNotOptimize(c.GetNode(kNodes));
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}
BENCHMARK(BM_InsertNode_Ours);

void BM_InsertNode_StdVector(benchmark::State& state) {
  auto at = RandomIndices(kInserts, kNodes, 3, true);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<VectorNode> v(Nodes());
    state.ResumeTiming();
    for (int32_t i = 0; i < kInserts; ++i)
      v.insert(v.begin() + at[static_cast<size_t>(i)], Extra()[static_cast<size_t>(i)]);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}
BENCHMARK(BM_InsertNode_StdVector);

void BM_GetNode_Ours(benchmark::State& state) {
  CONTOUR c(kMasters);
  FillOutline(c);
  c.BuildIndex();
  auto at = RandomIndices(4096, kNodes, 4, false);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t i : at) sum += c.GetNode(i)[2];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(at.size()));
}
BENCHMARK(BM_GetNode_Ours);

void BM_GetNode_StdVector(benchmark::State& state) {
  std::vector<VectorNode> v(Nodes());
  auto at = RandomIndices(4096, kNodes, 4, false);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t i : at) sum += v[static_cast<size_t>(i)].bytes[2];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(at.size()));
}
BENCHMARK(BM_GetNode_StdVector);

// Throughput in bytes of the node buffer; the coded size is a counter.
void BM_SaveNodes(benchmark::State& state) {
  CONTOUR c(kMasters);
  FillOutline(c);
  CODEDBUFFER b;
  b.SetGrowable(1);
  for (auto _ : state) {
    b.Rewind();
    c.SaveNodes(b);
    benchmark::DoNotOptimize(b.Start());
  }
  state.SetBytesProcessed(state.iterations() * c.UsedBytes());
  state.counters["coded_bytes"] = b.Size();
  state.counters["node_bytes"] = c.UsedBytes();
}
BENCHMARK(BM_SaveNodes);

void BM_LoadNodes(benchmark::State& state) {
  CONTOUR c(kMasters);
  FillOutline(c);
  CODEDBUFFER saved;
  saved.SetGrowable(1);
  c.SaveNodes(saved);
  std::vector<uint8_t> bytes(saved.Start(), saved.Start() + saved.Size());
  CONTOUR back(1);
  for (auto _ : state) {
    CODEDBUFFER b;
    b.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (!back.LoadNodes(b)) state.SkipWithError("section did not load");
    b.Reset();
  }
  state.SetBytesProcessed(state.iterations() * c.UsedBytes());
  state.counters["coded_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadNodes);

}  // namespace
