// Save and Load of 1,000 two-master glyph records with hints, links, replacement groups,
// kerning and metrics, in glyphs per second (items per second); the record size is a counter.

#include "engine/core/coded_buffer.h"
#include "engine/glyph/glyph.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds one reproducible set of synthetic glyphs and times turning them into coded records and
// back. The glyphs and their saved records are function statics, made on first use and shared by
// both benchmarks. The save benchmark encodes the glyphs into one reused buffer, while the load
// benchmark decodes the ready-made records into one reused glyph. Both take their byte totals from
// the records.
constexpr int32_t kGlyphs = 1000;
constexpr int32_t kMasters = 2;

// x and y are the running pen position, passed by reference so that each node continues from the
// last point of the one before, across contours too.
void AddNode(GLYPH& g, uint8_t kind, std::mt19937& rng, int16_t& x, int16_t& y) {
  NODE n;
  n.Init();
  NODE::SetHeader(n.bytes, kind);
  // The low four bits of the kind give the number of points to fill in.
  for (int32_t j = 0; j < (kind & 15); ++j) {
    // The remainder is 0 to 120, so a step is -60 to 60. The cast to int comes before the
    // subtraction because the generator's result is unsigned and would wrap below zero.
    x = static_cast<int16_t>(x + static_cast<int>(rng() % 121) - 60);
    y = static_cast<int16_t>(y + static_cast<int>(rng() % 121) - 60);
    for (int32_t m = 0; m < kMasters; ++m)
      NODE::SetPoint(n.bytes, kMasters, j, m, {static_cast<int16_t>(x + 25 * m), static_cast<int16_t>(y - 8 * m)});
  }
  g.AppendNode(n.bytes);
}

// A traced-looking glyph: two or three contours of 15 to 40 nodes, stems in both
// directions, two links, replacement groups and a row of kerning pairs.
std::unique_ptr<GLYPH> MakeGlyph(int32_t index, std::mt19937& rng) {
  auto g = std::make_unique<GLYPH>(kMasters);
  g->SetName(("glyph" + std::to_string(index)).c_str(), false);
  int16_t x = 100, y = 0;
  int32_t contours = 2 + static_cast<int32_t>(rng() % 2);
  for (int32_t c = 0; c < contours; ++c) {
    AddNode(*g, NODE_MOVE, rng, x, y);
    int32_t nodes = 15 + static_cast<int32_t>(rng() % 26);
    for (int32_t i = 0; i < nodes; ++i) AddNode(*g, rng() % 3 ? NODE_CURVE : NODE_LINE, rng, x, y);
  }
  // The first master is 400 to 699 wide and the second exactly 40 wider, so 450 gives 490.
  g->metrics[0] = {static_cast<int16_t>(400 + rng() % 300), 0};
  g->metrics[1] = {static_cast<int16_t>(g->metrics[0].x + 40), 0};
  GLYPHHINTS* h = g->EnsureHints();
  for (int32_t type : {kHorizontal, kVertical}) {
    int32_t stems = 3 + static_cast<int32_t>(rng() % 4);
    for (int32_t i = 0; i < stems; ++i) {
      STEM s[kMasters];
      for (int32_t m = 0; m < kMasters; ++m)
        s[m] = {static_cast<int16_t>(rng() % 700), static_cast<int16_t>(40 + rng() % 80 + 10 * m)};
      h->AddStem(type, s);
    }
    // The two link ends are drawn from 0 to 9 and from 10 to 19, so they can never be equal.
    h->AddLink(type, {static_cast<int32_t>(rng() % 10), static_cast<int32_t>(10 + rng() % 10)});
  }
  h->AddReplacement(kReplaceHStem, 0);
  h->AddReplacement(kReplaceVStem, 0);
  h->AddReplacement(kReplaceMarker, 12);
  h->AddReplacement(kReplaceHStem, 1);
  h->AddReplacement(kReplaceVStem, 2);
  int32_t pairs = 10 + static_cast<int32_t>(rng() % 30);
  for (int32_t i = 0; i < pairs; ++i)
    g->SetKerning(static_cast<int32_t>(rng() % kGlyphs), -static_cast<int32_t>(rng() % 120) - 1, 0, true, nullptr);
  return g;
}

const std::vector<std::unique_ptr<GLYPH>>& Glyphs() {
  static const std::vector<std::unique_ptr<GLYPH>> glyphs = [] {
    // The fixed seed gives the same glyphs in every run. One generator runs through the whole set,
    // so adding or removing a draw in MakeGlyph changes all later glyphs and the record sizes.
    std::mt19937 rng(5);
    std::vector<std::unique_ptr<GLYPH>> out;
    for (int32_t i = 0; i < kGlyphs; ++i) out.push_back(MakeGlyph(i, rng));
    return out;
  }();
  return glyphs;
}

const std::vector<std::vector<uint8_t>>& Records() {
  static const std::vector<std::vector<uint8_t>> records = [] {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& g : Glyphs()) {
      CODEDBUFFER b;
      b.SetGrowable(1);
      g->Save(b);
      // The bytes are copied out here because the buffer lives only for this pass of the loop.
      out.emplace_back(b.Start(), b.Start() + b.Size());
    }
    return out;
  }();
  return records;
}

double RecordBytes() {
  double total = 0;
  for (const auto& r : Records()) total += static_cast<double>(r.size());
  return total;
}

void BM_GlyphSave(benchmark::State& state) {
  const auto& glyphs = Glyphs();
  CODEDBUFFER b;
  b.SetGrowable(1);
  for (auto _ : state) {
    for (const auto& g : glyphs) {
      b.Rewind();
      if (!g->Save(b)) state.SkipWithError("record did not fit");
      benchmark::DoNotOptimize(b.Start());
    }
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  // One iteration covers the whole set, hence the total of all records. If the records do not
  // exist yet, they are built here, after the timed loop.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(RecordBytes()));
  state.counters["record_bytes"] = RecordBytes() / kGlyphs;
}
BENCHMARK(BM_GlyphSave);

void BM_GlyphLoad(benchmark::State& state) {
  const auto& records = Records();
  GLYPH g(1);
  for (auto _ : state) {
    for (const auto& r : records) {
      CODEDBUFFER b;
      // The const_cast only satisfies Attach's parameter type. The records must stay unchanged,
      // since every iteration decodes them again.
      b.Attach(const_cast<uint8_t*>(r.data()), static_cast<int32_t>(r.size()));
      if (!g.Load(b)) state.SkipWithError("record did not load");
      b.Reset();
      benchmark::DoNotOptimize(g.NodeCount());
    }
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(RecordBytes()));
  state.counters["record_bytes"] = RecordBytes() / kGlyphs;
}
BENCHMARK(BM_GlyphLoad);

}  // namespace
