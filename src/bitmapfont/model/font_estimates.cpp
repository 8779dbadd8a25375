// Metrics a font derives from particular glyphs, found by name, with fractions of the pixel
// size where those glyphs are missing; and the metric record's words filled from them.
#include <algorithm>
#include <cmath>

#include "bitmapfont/model/bmp_font.h"
#include "engine/core/points.h"

namespace {

// The largest top (or depth below the baseline) among the named glyphs found, at least 0;
// else the tenths of the stored pixel size.
int32_t Estimate(const CBmpFont& font, std::initializer_list<const char*> names, bool depth, int32_t tenths) {
  // Kept apart from best, so that glyphs which exist but reach a height of 0 still count and do
  // not bring in the fallback.
  bool found = false;
  int32_t best = 0;
  for (const char* n : names)
    if (const CGlyph* g = font.FindGlyph(n)) {
      found = true;
      best = std::max(best, depth ? g->Descent() : g->Top());
    }
  if (found) return best;
  // The fallback works in tenths: a pixel size of 16 with 7 tenths gives 11.2, rounded to 11.
  return RoundToInt32(font.dimensions.Get(CFontDimensions::kPixelSize) * tenths * 0.1);
}

// Looks up 26 one-letter glyph names from first onward. Missing letters are left out of the mean,
// and the division truncates: advances of 5 and 8 alone give 6.
int32_t MeanAdvance(const CBmpFont& font, char first) {
  int32_t sum = 0, n = 0;
  for (char c = first; c < first + 26; ++c) {
    const char name[2] = {c, 0};
    if (const CGlyph* g = font.FindGlyph(name)) {
      sum += g->Advance();
      ++n;
    }
  }
  return n ? sum / n : 0;
}

}  // namespace

int32_t CBmpFont::EstimateAscent() const { return Estimate(*this, {"B", "D", "I", "J", "K"}, false, 7); }

int32_t CBmpFont::EstimateDescent() const { return Estimate(*this, {"g", "j", "p", "q"}, true, 3); }

int32_t CBmpFont::EstimateXHeight() const { return Estimate(*this, {"x", "y", "v", "w"}, false, 4); }

int32_t CBmpFont::EstimateCapHeight() const { return Estimate(*this, {"H", "I", "K", "L", "B", "E", "F"}, false, 6); }

// An existing glyph decides, with "space" before "visiblespace"; the record's default serves only
// when both are missing.
int32_t CBmpFont::SpaceWidth() const {
  for (const char* n : {"space", "visiblespace"})
    if (const CGlyph* g = FindGlyph(n)) return g->Advance();
  return dimensions.DefaultSpaceWidth();
}

int32_t CBmpFont::AverageCapitalWidth() const { return MeanAdvance(*this, 'A'); }

int32_t CBmpFont::AverageLowercaseWidth() const { return MeanAdvance(*this, 'a'); }

// Gives a width only when all ten digits exist and advance exactly as far as the dollar sign;
// otherwise 0, which FillMissingMetrics treats as still missing.
int32_t CBmpFont::FigureWidth() const {
  const CGlyph* dollar = FindGlyph("dollar");
  if (!dollar) return 0;
  for (const char* n : {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}) {
    const CGlyph* g = FindGlyph(n);
    if (!g || g->Advance() != dollar->Advance()) return 0;
  }
  return dollar->Advance();
}

// A zero at one stage means unknown and passes on to the next. The last resort is five times the
// horizontal pixel size, so 12 gives 60.
int32_t CBmpFont::AverageWidth() const {
  if (const int32_t w = dimensions.Get(CFontDimensions::kAverageWidth)) return w;
  if (const int32_t w = AverageAdvance()) return w;
  return PixelSize(true) * 10 / 2;
}

// ---- the metric record's words from the owner ----

void CFontDimensions::MeasureWidths() {
  if (!owner_) return;
  // Overwrites the stored words, while FillMissingMetrics keeps those that are not zero.
  words_[kAverageWidth] = owner_->AverageAdvance();
  words_[kCapHeight] = owner_->EstimateCapHeight();
  words_[kXHeight] = owner_->EstimateXHeight();
}

void CFontDimensions::MeasureVerticalMetrics() {
  if (!owner_) return;
  words_[kFontAscent] = owner_->EstimateAscent();
  words_[kFontDescent] = owner_->EstimateDescent();
  // Needs the two words set just above. Integer division truncates: an ascent of 11 and a descent
  // of 5 give 320 / 100 = 3.
  words_[kLeading] = (words_[kFontAscent] + words_[kFontDescent]) * 20 / 100;
}

void CFontDimensions::FillMissingMetrics() {
  if (!owner_) return;
  // The estimated cap height is used for the sums below but is not stored in the record.
  const int32_t cap = words_[kCapHeight] != 0 ? words_[kCapHeight] : owner_->EstimateCapHeight();
  auto fill = [&](Word w, int32_t v) {
    if (words_[w] == 0) words_[w] = v;
  };
  // Must come first, because the next three widths derive from the stored word: 8 gives 6, 12 and
  // 8.
  fill(kNormSpace, owner_->SpaceWidth());
  fill(kMinSpace, RoundToInt32(words_[kNormSpace] * 0.75));
  fill(kMaxSpace, RoundToInt32(words_[kNormSpace] * 1.5));
  fill(kEndSpace, words_[kNormSpace]);
  fill(kAvgCapitalWidth, owner_->AverageCapitalWidth());
  fill(kAvgLowercaseWidth, owner_->AverageLowercaseWidth());
  fill(kFigureWidth, owner_->FigureWidth());
  fill(kSuperscriptY, RoundToInt32(cap * 0.4));
  fill(kSuperscriptX, RoundToInt32(cap * 0.4));
  fill(kSuperscriptSize, RoundToInt32(words_[kPixelSize] * 0.6));
  fill(kSubscriptX, RoundToInt32(cap * 0.4));
  fill(kSubscriptY, RoundToInt32(cap * 0.4));
  fill(kSubscriptSize, RoundToInt32(words_[kPixelSize] * 0.6));
  // Guards the division by cap. The small cap height lies a third of the way from x-height to cap
  // height: 6 and 12 give 8, and at 18 pixels the size is 8 / 12 * 18 = 12.
  if (cap != 0) {
    const int32_t t = words_[kXHeight] + (cap - words_[kXHeight]) / 3;
    fill(kSmallCapSize, RoundToInt32(static_cast<double>(t) / cap * words_[kPixelSize]));
  }
  fill(kUnderlinePosition, words_[kFontDescent] / 2);
}
