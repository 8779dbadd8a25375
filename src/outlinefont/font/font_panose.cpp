// The PANOSE classification (Latin text) derived from the font's names, widths, stems and
// heights.

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/weight_names.h"

#include <cstdlib>
#include <cstring>

namespace {

// PANOSE weight by the index of the weight-name table.
constexpr uint8_t kPanoseWeight[24] = {2, 3, 4, 4, 5, 5, 5, 5, 5, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 11, 11, 11, 0};

// d is the width of M and h that of H, both in thousandths of the em. Between 801 and 1000 the two
// are compared: 900 against 850 differ by 0.056 and give 4, 900 against 700 by 0.22 and give 3.
uint8_t Proportion(int32_t d, int32_t h) {
  if (d < 50) return 7;
  if (d <= 450) return 8;
  if (d <= 800) return 6;
  if (d <= 1000) return std::abs(d - h) / static_cast<double>(d) < 0.1 ? 4 : 3;
  if (d <= 1200) return 5;
  return 7;
}

uint8_t Contrast(double r) {
  if (r < 0.2) return 9;
  if (r < 0.4) return 8;
  if (r < 0.5) return 7;
  if (r < 0.7) return 6;
  if (r < 0.8) return 5;
  if (r < 0.9) return 4;
  if (r < 1.0) return 3;
  return 2;
}

}  // namespace

// The first nonzero width becomes the reference, and a later glyph with another width ends the
// test; a font without glyphs counts as monospaced.
int32_t FONT::IsMonospaced() const {
  int32_t reference = 0;
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const GLYPH* g = GetGlyph(i);
    if (!g) continue;
    const int32_t w = g->GetAdvance(0, nullptr).x;
    if (reference == 0) reference = w;
    else if (w != reference) return 0;
  }
  return 1;
}

void FONT::ComputePanose() {
  int32_t weight = WeightValueFromName(info.weightName);
  // The named weight has to agree with style flag 0x20: with it 300 becomes 700, without it 600
  // becomes 400.
  if (info.styleFlags & 0x20) weight = weight > 500 ? weight : 700;
  else weight = weight >= 400 && weight <= 500 ? weight : 400;

  uint8_t* p = info.classification;
  // Bytes that cannot be derived below stay 0.
  std::memset(p, 0, sizeof info.classification);
  p[0] = 2;
  const int32_t index = WeightIndexFromValue(weight);
  if (index >= 0 && index < 24) p[2] = kPanoseWeight[index];

  const MASTERWEIGHTS& w = info.weights;
  if (IsMonospaced()) {
    p[3] = 9;
    info.isFixedPitch = 1;
  } else if (const GLYPH *m = GetGlyphByName("M"), *h = GetGlyphByName("H"); m && h && info.unitsPerEm) {
    // Multiplied before dividing to keep precision: 1706 units of 2048 give 833.
    const int32_t d = m->GetAdvance(-1, &w).x * 1000 / info.unitsPerEm;
    const int32_t hw = h->GetAdvance(-1, &w).x * 1000 / info.unitsPerEm;
    p[3] = Proportion(d, hw);
  }

  MASTERINFO blended;
  BlendMasterInfo(blended, w);
  if (info.stemSnapHCount > 0 && info.stemSnapVCount > 0 && blended.stemSnapV[0] != 0)
    p[4] = Contrast(static_cast<double>(blended.stemSnapH[0]) / blended.stemSnapV[0]);
  p[7] = (info.styleFlags & 1) ? 9 : 2;
  if (blended.xHeight != 0 && blended.capHeight != 0) {
    const double r = static_cast<double>(blended.xHeight) / blended.capHeight;
    // Heights of 450 and 700 give 0.64 and so 3; 350 and 700 give 2.
    p[9] = r <= 0.5 ? 2 : (r < 0.7 ? 3 : 4);
  }
  SetModified(1);
}
