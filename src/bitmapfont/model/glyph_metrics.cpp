// Glyph widths in the font's terms: the scalable width in thousandths of the em follows the
// advance through the font's size and horizontal resolution.
#include <cmath>

#include "bitmapfont/model/bmp_font.h"
#include "engine/core/points.h"

namespace {

// Decipoints times the horizontal resolution; 0 when the font has no size or resolution.
double EmUnits(const CBmpFont& font) {
  return static_cast<double>(font.dimensions.GetDecipoints()) * font.dimensions.Get(CFontDimensions::kResolutionX);
}

int16_t ToInt16(double v) {
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

}  // namespace

void CGlyph::SetAdvance(const CBmpFont& font, double pixels) {
  advance_ = ToInt16(std::trunc(pixels));
  const double units = EmUnits(font);
  // A font without size or resolution has no em to measure against.
  scalableWidth_ = units != 0 ? ToInt16(RoundToInt32(pixels * 720000 / units)) : 0;
  Notify(kStaleBitmap);
}

double CGlyph::AdvanceFromScalableWidth(const CBmpFont& font) const {
  return scalableWidth_ * EmUnits(font) * (1.0 / 720000);
}

void CGlyph::AddToAdvance(const CBmpFont& font, int32_t delta) {
  if (delta != 0) SetAdvance(font, advance_ + delta);
}

void CGlyph::ShiftRight(const CBmpFont& font, int32_t delta) {
  xOffset_ = static_cast<int16_t>(xOffset_ + delta);
  AddToAdvance(font, delta);
  Notify(kStaleBitmap);
}

void CGlyphsList::ShiftGlyphsHorizontally(const CBmpFont& font, int32_t dx) {
  if (dx == 0) return;
  for (CGlyph* g : glyphs_) g->ShiftRight(font, dx);
}

void CGlyphsList::WidenGlyphs(const CBmpFont& font, int32_t dw) {
  if (dw == 0) return;
  for (CGlyph* g : glyphs_) g->AddToAdvance(font, dw);
}
