// Glyph packs: a font pack of 5,000 glyphs (one in ten a composite of a base and an accent)
// packed for its font and unpacked into it, against the same glyphs written with GLYPH::Save
// into one buffer and read back with GLYPH::Load. Both sides produce every glyph again; the
// counts of glyphs and nodes read back are checked equal before timing. Also the expansion of
// class kerning, 100 left classes against 100 right classes of ten glyphs each.

#include "engine/core/coded_buffer.h"
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/glyph_pack.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kGlyphs = 5000;

std::string Numbered(const char* prefix, int32_t n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

// A glyph of three contours of lines and curves (about 40 nodes) with stems and kerning.
GLYPH* Outlined(int32_t index, std::mt19937& random) {
  auto* g = new GLYPH(1);
  g->SetName(Numbered("glyph", index).c_str(), false);
  g->AddUnicode(static_cast<uint32_t>(0xE000 + index));
  g->metrics[0].x = static_cast<int16_t>(400 + random() % 400);
  std::uniform_int_distribution<int32_t> coordinate(-100, 900);
  for (int32_t contour = 0; contour < 3; ++contour) {
    for (int32_t k = 0; k < 13; ++k) {
      NODE n;
      PACKEDPOINT p[3];
      for (PACKEDPOINT& q : p) q = {static_cast<int16_t>(coordinate(random)), static_cast<int16_t>(coordinate(random))};
      n.Set(1, k == 0 ? NODE_MOVE : (k % 3 ? NODE_LINE : NODE_CURVE), p);
      g->AppendNode(n.bytes);
    }
  }
  const STEM stems[] = {{0, 80}, {600, 70}};
  for (const STEM& s : stems) g->EnsureHints()->AddStem(kHorizontal, &s);
  return g;
}

// The font: outlined glyphs, every tenth glyph a composite of two earlier ones, and some
// kerning pairs.
std::unique_ptr<FONT> MakeFont() {
  auto font = std::make_unique<FONT>(0);
  font->codeKind = 4;
  std::mt19937 random(5000);
  for (int32_t i = 0; i < kGlyphs; ++i) {
    if (i % 10 != 9) {
      font->AddGlyph(Outlined(i, random), 0);
      continue;
    }
    auto* g = new GLYPH(1);
    g->SetName(Numbered("composite", i).c_str(), false);
    g->metrics[0].x = 600;
    const PACKEDPOINT base[kMasterCapacity] = {}, accent[kMasterCapacity] = {{100, 500}};
    g->AddComponent(nullptr, i - 1, font->glyphs.get(), base, 0);
    g->AddComponent(nullptr, i - 2, font->glyphs.get(), accent, 0);
    font->AddGlyph(g, 0);
  }
  for (int32_t i = 0; i < kGlyphs; i += 7)
    font->GetGlyph(i)->SetKerning(static_cast<int32_t>(random() % kGlyphs), -40, 0, false, nullptr);
  return font;
}

FONT& SharedFont() {
  static std::unique_ptr<FONT> font = MakeFont();
  return *font;
}

// Glyphs and nodes read back.
struct TALLY {
  int64_t glyphs = 0;
  int64_t nodes = 0;
  bool operator==(const TALLY&) const = default;
};

TALLY PackRound(FONT& font, GLYPHPACK& pack) {
  const PACKEDBLOCK block = pack.PackForFont(0, font);
  GLYPHPACK received;
  received.UnpackForFont(block.data(), block.size(), 0, font);
  TALLY t;
  for (int32_t i = 0; i < received.Count(); ++i) {
    const GLYPH* g = received.ResolveGlyph(i, font);
    ++t.glyphs;
    t.nodes += g->NodeCount() + g->ComponentCount();
  }
  return t;
}

TALLY RecordRound(const FONT& font) {
  // The room a pack reserves for the same glyphs, so that both grow their buffers alike.
  int64_t estimate = 0;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) estimate += font.GetGlyph(i)->UsedBytes() + 64;
  CODEDBUFFER buffer;
  buffer.SetGrowable(1);
  buffer.Reserve(static_cast<uint32_t>(estimate));
  for (int32_t i = 0; i < font.GlyphCount(); ++i) font.GetGlyph(i)->Save(buffer);
  const int32_t size = buffer.Size();
  CODEDBUFFER in;
  in.Attach(buffer.Start(), size);
  // The loaded glyphs live until every one is read and are then freed together, as a
  // received pack holds its glyphs: freeing each at once would reuse one warm block.
  std::vector<std::unique_ptr<GLYPH>> loaded;
  loaded.reserve(static_cast<size_t>(font.GlyphCount()));
  TALLY t;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    auto g = std::make_unique<GLYPH>(1);
    if (!g->Load(in)) std::abort();
    ++t.glyphs;
    t.nodes += g->NodeCount() + g->ComponentCount();
    loaded.push_back(std::move(g));
  }
  in.Reset();
  return t;
}

void FillPack(FONT& font, GLYPHPACK& pack) {
  for (int32_t i = 0; i < font.GlyphCount(); ++i) pack.AddGlyph(font.GetGlyph(i), i);
}

void CheckSameAnswers() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  FONT& font = SharedFont();
  GLYPHPACK pack;
  FillPack(font, pack);
  const TALLY ours = PackRound(font, pack), records = RecordRound(font);
  if (!(ours == records)) {
    std::fprintf(stderr, "packs read back %lld glyphs and %lld nodes, records %lld and %lld\n",
                 static_cast<long long>(ours.glyphs), static_cast<long long>(ours.nodes),
                 static_cast<long long>(records.glyphs), static_cast<long long>(records.nodes));
    std::abort();
  }
}

void BM_FontPack_Ours(benchmark::State& state) {
  CheckSameAnswers();
  FONT& font = SharedFont();
  for (auto _ : state) {
    state.PauseTiming();
    GLYPHPACK pack;
    FillPack(font, pack);
    state.ResumeTiming();
    benchmark::DoNotOptimize(PackRound(font, pack));
    state.PauseTiming();
    pack.DeleteGlyphs();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void BM_FontPack_GlyphRecords(benchmark::State& state) {
  CheckSameAnswers();
  FONT& font = SharedFont();
  for (auto _ : state) benchmark::DoNotOptimize(RecordRound(font));
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}

// 2,000 glyphs: 100 left classes of ten glyphs whose keys kern with the keys of 100 right
// classes of ten glyphs, and every tenth member kerning on its own.
std::unique_ptr<FONT> MakeClassFont() {
  auto font = std::make_unique<FONT>(0);
  font->codeKind = 4;
  for (int32_t i = 0; i < 2000; ++i) {
    auto* g = new GLYPH(1);
    g->SetName(Numbered("g", i).c_str(), false);
    font->AddGlyph(g, 0);
  }
  std::vector<CLASSKERNING> entries;
  for (int32_t c = 0; c < 200; ++c) {
    std::string text = Numbered(c < 100 ? "_l" : "_r", c) + ":";
    for (int32_t k = 0; k < 10; ++k) text += Numbered(" g", 10 * c + k) + (k == 0 ? "'" : "");
    char* copy = DupString(text.c_str());
    font->classes.Append(&copy, 1);
    CLASSKERNING e;
    e.flagA = c < 100;
    e.flagB = c >= 100;
    entries.push_back(e);
  }
  font->PackKerningAssistance(entries);
  for (int32_t l = 0; l < 100; ++l)
    for (int32_t r = 0; r < 100; ++r)
      font->GetGlyph(10 * l)->SetKerning(1000 + 10 * r, -10 - (l + r) % 50, 0, false, nullptr);
  for (int32_t i = 3; i < 1000; i += 10) font->GetGlyph(i)->SetKerning(1005, -99, 0, false, nullptr);
  return font;
}

void BM_ExpandClassKerning(benchmark::State& state) {
  static std::unique_ptr<FONT> font = MakeClassFont();
  GROWARRAY<KERNPAIR> pairs(1, 1);
  for (auto _ : state) {
    font->ExpandClassKerning(pairs, 0, 0, nullptr, 0, nullptr, 0);
    benchmark::DoNotOptimize(pairs.Data());
  }
  if (pairs.Count() != 1000000) std::abort();
  state.counters["pairs"] = pairs.Count();
}

}  // namespace

BENCHMARK(BM_FontPack_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontPack_GlyphRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandClassKerning)->Unit(benchmark::kMillisecond);
