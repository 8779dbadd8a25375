// The font-wide per-master values: master records, their blend and interpolation, the font
// box and advance statistics from the glyphs, rescaling to other units per em, and the reset
// of the TrueType information.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Exact halves go down: 2.5 gives 2 and -2.5 gives -3, while 2.6 gives 3. The value has to fit 32
// bits, since the cast is undefined beyond that.
int32_t Round(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }

// Values past the 16-bit range stick to its ends, so 40000 becomes 32767 instead of wrapping to a
// negative number.
int16_t Round16(double v) { return static_cast<int16_t>(std::clamp(Round(v), -32768, 32767)); }

// The units-per-em ratio; a font that claims 0 units is taken as it stands.
double Ratio(double numerator, int32_t unitsPerEm) { return unitsPerEm ? numerator / unitsPerEm : 1.0; }

struct LETTERWEIGHT {
  const char* name;
  int32_t weight;
};

// The weights add up to 1000, 834 for the letters and 166 for the space. ComputeAdvanceStatistics
// compares its sum with 1000 to see whether the font has the full set, so a changed entry must
// keep that total.
constexpr LETTERWEIGHT kLetterWeights[] = {
    {"a", 64},  {"b", 14}, {"c", 27}, {"d", 35}, {"e", 100}, {"f", 20}, {"g", 14},  {"h", 42}, {"i", 63},
    {"j", 3},   {"k", 6},  {"l", 35}, {"m", 20}, {"n", 56},  {"o", 56}, {"p", 17},  {"q", 4},  {"r", 49},
    {"s", 56},  {"t", 71}, {"u", 31}, {"v", 10}, {"w", 18},  {"x", 3},  {"y", 18},  {"z", 2},  {"space", 166},
};

// The comparison is exact and case matters, so "A", a null name and any name outside the table
// weigh 0.
int32_t LetterWeight(const char* name) {
  if (!name) return 0;
  for (const LETTERWEIGHT& w : kLetterWeights)
    if (std::strcmp(w.name, name) == 0) return w.weight;
  return 0;
}

// The six arrays of a master record with the counts the font information gives them.
template <typename F>
void ForEachArray(const FONTINFO& info, MASTERINFO& m, F f) {
  f(m.blueValues, info.BlueValuesCount());
  f(m.otherBlues, info.OtherBluesCount());
  f(m.familyBlues, info.FamilyBluesCount());
  f(m.familyOtherBlues, info.FamilyOtherBluesCount());
  f(m.stemSnapH, info.StemSnapHCount());
  f(m.stemSnapV, info.StemSnapVCount());
}

}  // namespace

void FONT::ScaleGlyph(GLYPH* glyph, double factor, int32_t flags) {
  if (!glyph) return;
  for (int32_t m = 0; m < glyph->Masters(); ++m) glyph->Scale(m, DPOINT{factor, factor}, PACKEDPOINT{0, 0}, flags);
}

void FONT::InitMasterInfo() {
  // Every slot is reset, not just those of the masters in use, so a master added later doesn't
  // find old values.
  for (MASTERINFO& m : masterInfo) m = MASTERINFO();
  forceBoldThreshold = 0.5;
}

void FONT::BlendMasterInfo(MASTERINFO& out, const MASTERWEIGHTS& weights) const {
  // The record is cleared as raw bytes first, so whatever the steps below don't fill reads as
  // zero.
  std::memset(static_cast<void*>(&out), 0, sizeof out);
  MASTERWEIGHTS w = weights;
  // The count is limited on a copy, because the blend calls step through masterInfo by it and a
  // larger count would read past the array.
  w.count = std::clamp(w.count, 0, kMasterCapacity);
  // Each blend call gets the address of a field in the first record and the record size as stride,
  // so it reaches the same field of the next master by adding the stride.
  constexpr int32_t stride = sizeof(MASTERINFO);
  const MASTERINFO& m0 = masterInfo[0];
  for (int k = 0; k < 6; ++k) out.fontMatrix[k] = w.BlendDouble(&m0.fontMatrix[k], stride);
  out.blueScale = w.BlendDouble(&m0.blueScale, stride);
  // Fixed lengths are used here rather than the counts in the font information, so entries beyond
  // those counts are blended as well.
  auto blendY = [&](int32_t* to, const int32_t* from, int32_t n) {
    for (int32_t k = 0; k < n; ++k) to[k] = w.BlendIntY(&from[k], stride);
  };
  blendY(out.blueValues, m0.blueValues, 14);
  blendY(out.familyBlues, m0.familyBlues, 14);
  blendY(out.otherBlues, m0.otherBlues, 10);
  blendY(out.familyOtherBlues, m0.familyOtherBlues, 10);
  blendY(out.stemSnapH, m0.stemSnapH, 12);
  blendY(out.stemSnapV, m0.stemSnapV, 12);
  for (auto field : {&MASTERINFO::blueShift, &MASTERINFO::blueFuzz, &MASTERINFO::stemWidthV, &MASTERINFO::ascender,
                     &MASTERINFO::descender, &MASTERINFO::xHeight, &MASTERINFO::capHeight})
    out.*field = w.BlendIntY(&(m0.*field), stride);
  for (auto field : {&MASTERINFO::stemWidthH, &MASTERINFO::avgWidth, &MASTERINFO::maxWidth, &MASTERINFO::halfEm})
    out.*field = w.BlendInt(&(m0.*field), stride);
  out.bbox.xMin = static_cast<int16_t>(w.Blend(&m0.bbox.xMin, stride));
  out.bbox.xMax = static_cast<int16_t>(w.Blend(&m0.bbox.xMax, stride));
  out.bbox.yMin = static_cast<int16_t>(w.BlendY(&m0.bbox.yMin, stride));
  out.bbox.yMax = static_cast<int16_t>(w.BlendY(&m0.bbox.yMax, stride));
  // The flag is decided from the weights rather than blended like the numbers around it, and comes
  // out as 0 or 1.
  out.forceBold = ForceBoldDecision(w) ? 1 : 0;
}

// Result k lies between the masters pairs[2k] and pairs[2k + 1], at the first for t = 0 and the
// second for t = 1. The font itself isn't changed. The result has count records in any case: a
// pair with an index out of range, or a null list, leaves default ones.
std::vector<MASTERINFO> FONT::InterpolateMasterInfo(int32_t count, const int32_t* pairs, double t) const {
  std::vector<MASTERINFO> out(static_cast<size_t>(std::max(count, 0)));
  // The difference is taken in 64 bits so that distant values can't overflow. From 10 to 20 at t =
  // 0.25 the result is 10 + ceil(2.0) = 12.
  auto between = [&](int32_t a, int32_t b) { return a + Round(t * (int64_t{b} - a)); };
  for (int32_t k = 0; k < count && pairs; ++k) {
    int32_t ia = pairs[2 * k], ib = pairs[2 * k + 1];
    if (ia < 0 || ib < 0 || ia >= kMasterCapacity || ib >= kMasterCapacity) continue;
    const MASTERINFO& a = masterInfo[ia];
    const MASTERINFO& b = masterInfo[ib];
    MASTERINFO& r = out[static_cast<size_t>(k)];
    for (int j = 0; j < 6; ++j) r.fontMatrix[j] = a.fontMatrix[j] + t * (b.fontMatrix[j] - a.fontMatrix[j]);
    r.blueScale = a.blueScale + t * (b.blueScale - a.blueScale);
    // forceBold goes through the same rounding, so between 0 and 1 it stays 0 up to and including
    // t = 0.5 and is 1 above.
    for (auto field : {&MASTERINFO::forceBold, &MASTERINFO::blueShift, &MASTERINFO::blueFuzz, &MASTERINFO::stemWidthH,
                       &MASTERINFO::stemWidthV, &MASTERINFO::avgWidth, &MASTERINFO::maxWidth, &MASTERINFO::halfEm,
                       &MASTERINFO::ascender, &MASTERINFO::descender, &MASTERINFO::xHeight, &MASTERINFO::capHeight})
      r.*field = between(a.*field, b.*field);
    r.bbox.xMin = static_cast<int16_t>(between(a.bbox.xMin, b.bbox.xMin));
    r.bbox.yMin = static_cast<int16_t>(between(a.bbox.yMin, b.bbox.yMin));
    r.bbox.xMax = static_cast<int16_t>(between(a.bbox.xMax, b.bbox.xMax));
    r.bbox.yMax = static_cast<int16_t>(between(a.bbox.yMax, b.bbox.yMax));
    // The four tables run in the same order, and an array added to one needs its place in all.
    // Entries beyond a count keep the default of a new record.
    const int32_t counts[6] = {info.BlueValuesCount(), info.OtherBluesCount(), info.FamilyBluesCount(),
                               info.FamilyOtherBluesCount(), info.StemSnapHCount(), info.StemSnapVCount()};
    int32_t* to[6] = {r.blueValues, r.otherBlues, r.familyBlues, r.familyOtherBlues, r.stemSnapH, r.stemSnapV};
    const int32_t* from[6] = {a.blueValues, a.otherBlues, a.familyBlues, a.familyOtherBlues, a.stemSnapH, a.stemSnapV};
    const int32_t* till[6] = {b.blueValues, b.otherBlues, b.familyBlues, b.familyOtherBlues, b.stemSnapH, b.stemSnapV};
    for (int j = 0; j < 6; ++j)
      for (int32_t e = 0; e < counts[j]; ++e) to[j][e] = between(from[j][e], till[j][e]);
  }
  return out;
}

void FONT::ComputeFontBBox(int32_t master, bool windowsMetrics, bool scaleTo1000) {
  const double s = scaleTo1000 ? Ratio(1000.0, info.unitsPerEm) : 1.0;
  int32_t first, last;
  MasterRange(master, first, last);
  // The range is inclusive and is cut to the slots that exist; if nothing remains, the loops below
  // do no work.
  first = std::max(first, 0);
  last = std::min(last, kMasterCapacity - 1);
  // The old boxes are emptied first, since Include can only grow a box and a former larger extent
  // would otherwise survive.
  for (int32_t j = first; j <= last; ++j) masterInfo[j].bbox.SetEmpty();
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const GLYPH* g = glyphs->Data()[i];
    if (!g) continue;
    for (int32_t j = first; j <= last; ++j) {
      BOUNDS b;
      g->GetMasterBounds(j, &b, glyphs.get(), 0, 0);
      // Glyphs without an outline extent, such as a space, must not add their empty bounds to the
      // font box.
      if (b.IsEmpty()) continue;
      BOUNDS& box = masterInfo[j].bbox;
      box.Include({Round16(s * b.xMin), Round16(s * b.yMin)});
      box.Include({Round16(s * b.xMax), Round16(s * b.yMax)});
    }
  }
  if (!windowsMetrics) return;
  // The font's own setting counts only when the record exists and bit 0 of paramWord is set;
  // otherwise the engine preference decides.
  const int32_t useWindows = paramRecord && (paramWord & 1) ? paramRecord->value43 : EnginePrefs().value43;
  // A winAscent of 0 is taken as not set, and the box found from the glyphs stays.
  if (!useWindows || ttInfo.winAscent == 0) return;
  const double c = Ratio(1000.0, ttInfo.unitsPerEm);
  for (int32_t j = first; j <= last; ++j) {
    masterInfo[j].bbox.yMax = Round16(ttInfo.winAscent * c);
    // The descent is stored as a positive distance below the baseline, so its sign is turned for
    // the box: 500 in 2048 units becomes -244.
    masterInfo[j].bbox.yMin = static_cast<int16_t>(-Round16(ttInfo.winDescent * c));
  }
}

void FONT::ComputeAdvanceStatistics(int32_t master) {
  int32_t first, last;
  MasterRange(master, first, last);
  first = std::max(first, 0);
  last = std::min(last, kMasterCapacity - 1);
  if (first > last) return;
  if (GlyphCount() == 0) {
    for (int32_t j = first; j <= last; ++j) masterInfo[j].avgWidth = 0;
    return;
  }
  // One plain and one weighted sum per master.
  std::vector<int64_t> plain(static_cast<size_t>(last - first + 1), 0), weighted(plain.size(), 0);
  // The letter weights and the number of glyphs present are the same for every master, so one
  // total of each serves all of them.
  int32_t counted = 0, totalWeight = 0;
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const GLYPH* g = glyphs->Data()[i];
    if (!g) continue;
    const int32_t weight = LetterWeight(g->Name());
    for (int32_t j = first; j <= last; ++j) {
      const int32_t advance = g->GetAdvance(j, nullptr).x;
      masterInfo[j].maxWidth = std::max(masterInfo[j].maxWidth, advance);
      plain[static_cast<size_t>(j - first)] += advance;
      // The product is formed in 64 bits, as a weight times an advance, summed over the glyphs,
      // may exceed 32.
      weighted[static_cast<size_t>(j - first)] += int64_t{weight} * advance;
    }
    totalWeight += weight;
    ++counted;
  }
  for (int32_t j = first; j <= last; ++j) {
    const size_t k = static_cast<size_t>(j - first);
    // With the full letter set the average is weighted: a space of 250 adds 250 * 166 / 1000 =
    // 41.5 units. Otherwise it is the plain mean over the glyphs present, or 0 when there are
    // none. Both divisions drop the fraction.
    masterInfo[j].avgWidth = static_cast<int32_t>(totalWeight == 1000 ? weighted[k] / 1000
                                                                       : (counted ? plain[k] / counted : 0));
  }
}

void FONT::ScaleToUnitsPerEm(int32_t unitsPerEm, int32_t glyphFlags) {
  // The ratio needs the old units per em, which is why info.unitsPerEm is replaced only at the
  // end. From 1000 to 2048 it is 2.048, and an ascender of 500 becomes 1024.
  const double r = Ratio(unitsPerEm, info.unitsPerEm);
  for (int32_t i = 0; i < GlyphCount(); ++i) ScaleGlyph(glyphs->Data()[i], r, glyphFlags);
  info.underlinePosition = Round16(r * info.underlinePosition);
  info.underlineThickness = Round16(r * info.underlineThickness);
  for (int32_t m = 0; m < design->MasterCount() && m < kMasterCapacity; ++m) {
    MASTERINFO& mi = masterInfo[m];
    ForEachArray(info, mi, [&](int32_t* values, int32_t n) {
      for (int32_t k = 0; k < n; ++k) values[k] = Round(r * values[k]);
    });
    for (auto field : {&MASTERINFO::ascender, &MASTERINFO::descender, &MASTERINFO::capHeight, &MASTERINFO::xHeight})
      mi.*field = Round(r * mi.*field);
  }
  // Stem widths are unsigned 16-bit values and are limited to 0 through 65535, while the zones
  // below are signed and go through Round16.
  for (GROWARRAY<FONTSTEM>* stems : {&ttInfo.hStems, &ttInfo.vStems})
    for (int32_t k = 0; k < stems->Count(); ++k) stems->Data()[k].width = static_cast<uint16_t>(std::clamp(Round(r * stems->Data()[k].width), 0, 0xFFFF));
  for (GROWARRAY<NAMEDSPAN>* zones : {&ttInfo.topZones, &ttInfo.bottomZones})
    for (int32_t k = 0; k < zones->Count(); ++k) {
      NAMEDSPAN& z = zones->Data()[k];
      z.position = Round16(r * z.position);
      z.width = Round16(r * z.width);
    }
  info.unitsPerEm = static_cast<uint16_t>(unitsPerEm);
  SetModified(1);
}

void FONT::DropTrueTypeHints() {
  ttInfo.ResetToUnitsPerEm(info.unitsPerEm);
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = glyphs->Data()[i]; g && g->HasData(0x2000)) {
      g->ClearData();
      g->modified = 1;
    }
  SetModified(1);
}

void FONT::ResetTrueTypeInfo() {
  // The old data is released before the defaults are set. Glyphs aren't touched, unlike in
  // DropTrueTypeHints, and the font isn't marked as modified.
  ttInfo.FreeData();
  ttInfo.SetDefaults(2048);
}
