// The font's stem snap values from the stems its glyphs' hints use, its named stems kept in
// step with them, and hinting of every glyph with one master's zones.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/edit/stem_hinter.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr size_t kMaxCandidates = 512;

struct CANDIDATE {
  int32_t count;
  std::array<int32_t, kMasterCapacity> widths;
};

// Stem widths seen in the glyphs, the width of the deciding master telling them apart.
class HISTOGRAM {
public:
  explicit HISTOGRAM(int32_t master) : master_(master) {}

  void Add(const STEM* stems, int32_t masters) {
    ++samples;
    const int32_t w = std::abs(int32_t{stems[master_].width});
    for (CANDIDATE& c : candidates)
      if (c.widths[static_cast<size_t>(master_)] == w) {
        ++c.count;
        return;
      }
    if (candidates.size() >= kMaxCandidates) return;
    CANDIDATE c{1, {}};
    for (int32_t m = 0; m < masters && m < kMasterCapacity; ++m) c.widths[static_cast<size_t>(m)] = std::abs(int32_t{stems[m].width});
    candidates.push_back(c);
  }

  // The most frequent widths, each more than a fifteenth of the commonest apart from those
  // already chosen.
  std::vector<const CANDIDATE*> Choose(int32_t maxCount) {
    std::vector<const CANDIDATE*> chosen;
    if (samples <= 16 || candidates.empty()) return chosen;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CANDIDATE& a, const CANDIDATE& b) { return a.count > b.count; });
    const size_t m = static_cast<size_t>(master_);
    const int32_t tolerance = std::max(candidates.front().widths[m] / 15, 1);
    const int32_t considered = std::min(static_cast<int32_t>(candidates.size()) / 5, std::min(maxCount, 12));
    for (int32_t i = 0; i < considered; ++i) {
      const CANDIDATE& c = candidates[static_cast<size_t>(i)];
      bool apart = true;
      for (const CANDIDATE* k : chosen) apart = apart && std::abs(k->widths[m] - c.widths[m]) > tolerance;
      if (apart) chosen.push_back(&c);
    }
    return chosen;
  }

  int32_t samples = 0;
  std::vector<CANDIDATE> candidates;

private:
  int32_t master_;
};

bool ZeroInMaster(const STEM* stems, int32_t master) { return stems[master].width == 0; }

bool GhostEverywhere(const STEM* stems, int32_t masters) {
  for (int32_t m = 0; m < masters; ++m)
    if (stems[m].width != kGhostBottomWidth && stems[m].width != kGhostTopWidth) return false;
  return true;
}

int32_t FindStem(const GROWARRAY<FONTSTEM>& list, int32_t width) {
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.Data()[i].width == width) return i;
  return -1;
}

void AddFontStems(GROWARRAY<FONTSTEM>& list, const int32_t* values, int32_t count, int32_t upm, const char* format) {
  for (int32_t k = 0; k < count; ++k) {
    const int32_t w = values[k];
    if (FindStem(list, w) >= 0) continue;
    FONTSTEM stem(w, upm);
    if (!stem.name[0]) std::snprintf(stem.name, sizeof stem.name, format, w);
    list.Append(&stem, 1);
  }
}

}  // namespace

AUTOHINTPARAMS FontAutoHintParams(const FONT& font) {
  return font.paramRecord ? AutoHintParamsOf(*font.paramRecord) : PreferredAutoHintParams();
}

void FONT::BuildStemSnaps(int32_t a, int32_t maxH, int32_t maxV) {
  info.stemSnapHCount = info.stemSnapVCount = 0;
  const int32_t masters = std::min(design->MasterCount(), kMasterCapacity);
  if (a < 0 || a >= masters) return;
  HISTOGRAM h(a), v(a);
  STEM stem[kMasterCapacity];
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const GLYPH* g = glyphs->Data()[i];
    if (!g || !g->hints) continue;
    const GLYPHHINTS& hints = *g->hints;
    const int32_t hm = hints.Masters();
    if (a >= hm) continue;
    const bool linksMeasured = a < g->Masters();
    for (int32_t k = 0; k < hints.vStems.Count(); ++k)
      if (const STEM* s = hints.Stem(kVertical, k); !ZeroInMaster(s, a)) v.Add(s, hm);
    for (int32_t k = 0; linksMeasured && k < hints.LinkCount(kVertical); ++k)
      if (hints.Links(kVertical)->Data()[k].GetStem(g, stem, kVertical) && !ZeroInMaster(stem, a))
        v.Add(stem, g->Masters());
    for (int32_t k = 0; k < hints.hStems.Count(); ++k)
      if (const STEM* s = hints.Stem(kHorizontal, k); !ZeroInMaster(s, a) && !GhostEverywhere(s, hm)) h.Add(s, hm);
    for (int32_t k = 0; linksMeasured && k < hints.LinkCount(kHorizontal); ++k) {
      const NODEPAIR& link = hints.Links(kHorizontal)->Data()[k];
      if (link.second >= 0 && link.GetStem(g, stem, kHorizontal) && !ZeroInMaster(stem, a)) h.Add(stem, g->Masters());
    }
  }
  auto store = [&](HISTOGRAM& histogram, int32_t maxCount, bool horizontal, int32_t& count) {
    auto values = [&](int32_t m) { return horizontal ? masterInfo[m].stemSnapH : masterInfo[m].stemSnapV; };
    for (const CANDIDATE* c : histogram.Choose(maxCount)) {
      for (int32_t m = 0; m < masters; ++m) values(m)[count] = c->widths[static_cast<size_t>(m)];
      ++count;
    }
    // The commonest stays first.
    if (count > 2)
      for (int32_t m = 0; m < masters; ++m) std::sort(values(m) + 1, values(m) + count);
  };
  store(h, maxH, true, info.stemSnapHCount);
  store(v, maxV, false, info.stemSnapVCount);
  AddFontStems(ttInfo.hStems, masterInfo[0].stemSnapH, info.stemSnapHCount, info.unitsPerEm, "Y: %d");
  AddFontStems(ttInfo.vStems, masterInfo[0].stemSnapV, info.stemSnapVCount, info.unitsPerEm, "X: %d");
  HarmonizeStemThresholds();
}

int32_t FONT::FindHorizontalStem(int32_t width) const { return FindStem(ttInfo.hStems, width); }

int32_t FONT::FindVerticalStem(int32_t width) const { return FindStem(ttInfo.vStems, width); }

void FONT::HarmonizeStemThresholds() {
  for (int32_t t = 0; t < 4; ++t) {
    std::vector<std::pair<int32_t, uint16_t*>> values;
    for (GROWARRAY<FONTSTEM>* list : {&ttInfo.hStems, &ttInfo.vStems})
      for (int32_t k = 0; k < list->Count(); ++k) {
        uint16_t& threshold = list->Data()[k].thresholds[t];
        values.emplace_back(threshold, &threshold);
      }
    if (values.empty()) continue;
    std::stable_sort(values.begin(), values.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (size_t start = 0; start < values.size();) {
      const int32_t c = values[start].first;
      size_t end = start + 1;
      while (end < values.size() && values[end].first - c <= c / (t + 2)) ++end;
      if (end - start > 1) {
        int64_t squares = 0;
        for (size_t k = start; k < end; ++k) squares += int64_t{values[k].first} * values[k].first;
        const int64_t mean = squares / static_cast<int64_t>(end - start);
        const auto rms = static_cast<uint16_t>(std::ceil(std::sqrt(static_cast<double>(mean)) - 0.5));
        for (size_t k = start; k < end; ++k) *values[k].second = rms;
      }
      start = end;
    }
  }
}

void FONT::AutoHintGlyphs(int32_t master) {
  const std::vector<ZONE> zoneList = ZonesForMaster(master);
  std::vector<STEM> zones;
  for (const ZONE& z : zoneList) zones.push_back({z.position, z.height});
  const AUTOHINTPARAMS params = FontAutoHintParams(*this);
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    GLYPH* g = glyphs->Data()[i];
    if (!g) continue;
    const bool indexed = !g->IndexValid() && g->NodeCount() > 10;
    if (indexed) g->BuildIndex();
    g->AutoHint(master, zones.data(), static_cast<int32_t>(zones.size()), glyphs.get(), info.unitsPerEm, &params);
    g->UpdateHintFlags();
    SetModified(1);
    if (indexed) g->DropIndex();
  }
}

int32_t FONT::HasVisualHinting(const int32_t* list) const {
  for (const OWNEDBLOCK& b : ttInfo.hintingBlocks)
    if (b.Length() > 0) return 1;
  const int32_t n = list ? list[0] : GlyphCount();
  for (int32_t k = 0; k < n; ++k) {
    const GLYPH* g = GetGlyph(list ? list[k + 1] : k);
    if (g && g->HasData(0x1000)) return 1;
  }
  return 0;
}
