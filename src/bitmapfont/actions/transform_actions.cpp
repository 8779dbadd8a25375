/*
 * Applies geometric transforms and pixel filters to one glyph at a time, reading the shared dialog
 * values while it works, so these must not change during a run. Scaling, flipping and the like
 * hand work_ and the also-outlines switch to a glyph method; free rotation instead turns the glyph
 * on a canvas. A filter supplies only Filter and a margin, and CGlyphFilterAction::TransformGlyph
 * decides how the bitmap gets there and back.
 */
#include "bitmapfont/actions/transform_actions.h"

#include <cmath>

#include "bitmapfont/model/bmp_font.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

SFontDialogValues& Values() { return FontDialogValues(); }
// One switch for all transforms that ask it; when it is off, outlines stay as they are.
bool AlsoOutlines() { return Values().alsoTransformOutlines != 0; }

}  // namespace

// ---- geometric transforms ----

bool CScaleAction::AskParameters() {
  if (!AskFontDialog(FontDialog::scale, this)) return false;
  const auto& s = Values().scale;
  return !(s.horizontal == 100 && s.vertical == 100);
}

bool CScaleAction::TransformGlyph(bool) {
  const auto& s = Values().scale;
  // Percentages become factors, 150 giving 1.5, and the dialog's kind, counted from 1, becomes an
  // index from 0.
  glyph_->Scale(s.horizontal * 0.01, s.vertical * 0.01, s.kind - 1, s.parameter, &work_, AlsoOutlines());
  return true;
}

bool CBoldAction::TransformGlyph(bool) {
  glyph_->Embolden(Values().boldAmount, &work_, AlsoOutlines());
  return true;
}

bool CItalizeAction::AskParameters() {
  // Exactly 45 is still accepted; 46 or -46 ends the action as a cancel does.
  return AskFontDialog(FontDialog::italize, this) && std::fabs(Values().slantAngle) <= 45;
}

bool CItalizeAction::TransformGlyph(bool) {
  glyph_->Slant(static_cast<float>(Values().slantAngle * kRadiansPerDegree), &work_, AlsoOutlines());
  return true;
}

bool CRotateAction::TransformGlyph(bool) {
  glyph_->Rotate(degrees_, &work_, AlsoOutlines());
  return true;
}

// Turns outline and bitmap about the same point, half the advance across and centreY_ down, so
// that they still match. The glyph counts as changed when at least one of them was turned.
bool CFreeRotateAction::TransformGlyph(bool) {
  const double a = Values().rotateAngle * kRadiansPerDegree;
  const double w = glyph_->Advance();
  bool changed = false;
  if (glyph_->HasOutline() && AlsoOutlines()) {
    COutlineContour* outline = glyph_->GetOutline();
    const int32_t pixels = font_->PixelSize(false);
    // Outline units per pixel: an em of 1000 at 20 pixels gives 50. A pixel size of 0 gives 0
    // instead of a division by zero.
    const double u = pixels != 0 ? outline->GetUnitsPerEm() / pixels : 0;
    // The sign flips because outline y runs upwards: at 50 units per pixel, an advance of 12 and
    // centreY_ 8 give (300, -400).
    const double centre[2] = {u * w * 0.5, -u * centreY_};
    outline->Rotate(a, centre);
    glyph_->OutlineChanged();
    changed = true;
  }
  if (glyph_->HasImage() && canvas_) {
    const plat::Rect kept = canvas_->GetBounds();
    PaintGlyphOnCanvas(glyph_);
    // The half pixel turns an edge position into pixel-centre coordinates: for a width of 12 the
    // middle is 5.5, between pixels 5 and 6.
    canvas_->Rotate(w * 0.5 - 0.5, centreY_ - 0.5, a);
    TakeGlyphFromCanvas(glyph_);
    // Rotating may change the canvas bounds, so they are put back for the next glyph, but only
    // after the result has been taken.
    canvas_->SetBounds(kept.left, kept.top, kept.right, kept.bottom, 0, false);
    changed = true;
  }
  return changed;
}

bool CFlipVerticalAction::TransformGlyph(bool) {
  glyph_->FlipVertical(&work_, AlsoOutlines());
  return true;
}

bool CFlipHorizontalAction::TransformGlyph(bool) {
  glyph_->FlipHorizontal(&work_, AlsoOutlines());
  return true;
}

bool CInvertAction::TransformGlyph(bool) {
  glyph_->InvertInBox(&work_, *font_);
  return true;
}

bool CMakeCTAction::TransformGlyph(bool) {
  if (glyph_->HasNoImage()) return false;
  glyph_->MakeSubpixel(Values().makeCTMode, &work_);
  return true;
}

// ---- filters ----

bool CGlyphFilterAction::TransformGlyph(bool) {
  if (!glyph_ || glyph_->HasNoImage()) return false;
  const int32_t margin = Margin();
  if (margin == kInPlace) {
    glyph_->ChangeBitsInPlace(&work_, [this](CPixMap& image) { Filter(image); });
  } else {
    // A margin of 0 also comes this way: the image is not grown, yet the box may follow the
    // result. A margin of 1 makes 10 x 12 pixels 12 x 14.
    glyph_->ReshapeBitmap(&work_, [this, margin](CPixMap& image) {
      if (margin > 0) image.Inflate(margin, margin);
      Filter(image);
    });
  }
  return true;
}

// The weight count is compared in 64 bits, since a size of 50000 squared would overflow 32.
void CCustomFilterAction::Filter(CPixMap& image) {
  const auto& f = Values().filter;
  // A kernel that does not hold size x size weights is not applied.
  if (f.size < 1 || static_cast<int64_t>(f.kernel.size()) < int64_t{f.size} * f.size) return;
  image.ApplyKernel(image, f.kernel.data(), 3, f.size);
}

void CSharpenAction::Filter(CPixMap& image) { image.Sharpen(Values().sharpenAmount); }
void CSoftenAction::Filter(CPixMap& image) { image.Soften(Values().softenAmount); }
void CSmartBlurAction::Filter(CPixMap& image) { image.SmartBlur(Values().smartBlurRadius); }
void CFindEdgesAction::Filter(CPixMap& image) { image.FindEdges(); }

int32_t CMedianFilterAction::Margin() const { return Values().medianSize; }
void CMedianFilterAction::Filter(CPixMap& image) {
  // The setting is a radius, so the window is always odd: 2 gives 5 pixels.
  image.MedianFilter(static_cast<int16_t>(2 * Values().medianSize + 1));
}

// The radius is kept in tenths of a pixel: 25 blurs by 2.5 and grows the image by 25 / 10 + 1 = 3,
// enough for the fraction.
int32_t CGaussianBlurAction::Margin() const { return Values().gaussianRadius / 10 + 1; }
void CGaussianBlurAction::Filter(CPixMap& image) { image.GaussianBlur(Values().gaussianRadius * 0.1); }

void CRemoveBackgroundAction::Filter(CPixMap& image) { image.RemoveBackground(Values().removeBackground, nullptr); }

void CEmbossAction::Filter(CPixMap& image) {
  const auto& e = Values().emboss;
  image.Emboss(e.angle * kRadiansPerDegree, e.radius, e.depth);
}

void CTresholdAction::Filter(CPixMap& image) { image.ConvertColors(Values().threshold); }

// The dialog's values are offsets around 0, moved here to a scale around 100: -20 becomes 80.
void CAdjustAction::Filter(CPixMap& image) {
  const auto& a = Values().adjust;
  SColorHLS hls;
  hls.hue = a.hue + 100.0;
  hls.saturation = a.saturation + 100.0;
  hls.lightness = a.lightness + 100.0;
  image.AdjustColors(hls);
}

void CContrastAction::Filter(CPixMap& image) {
  const auto& c = Values().contrast;
  image.AdjustLevels(c.brightness, c.contrast, c.transparency);
}

void CSmartDeNoiseAction::Filter(CPixMap& image) {
  image.SmartDeNoise(Values().smartDeNoise.level, Values().smartDeNoise.countLimit);
}

void CSquareFilterAction::Filter(CPixMap& image) {
  image.RemoveSmallSpots(Values().squareFilter.options, Values().squareFilter.minimum);
}

// The mode is checked once before any glyph is visited, and the work image is set up here because
// this replaces the inherited Prepare.
bool CColorizeAction::Prepare() {
  PrepareWork();
  const auto& c = Values().colorize;
  return c.mode == 1 || (c.mode == 2 && c.pattern != nullptr);
}

void CColorizeAction::Filter(CPixMap& image) {
  const auto& c = Values().colorize;
  if (c.mode == 1) {
    // One bit per chosen channel: the first and third give 1 | 4 = 5. With flagsOn off the value
    // is 0, whatever the channels say.
    const int32_t flags =
        c.flagsOn ? (c.channels[0] ? 1 : 0) | (c.channels[1] ? 2 : 0) | (c.channels[2] ? 4 : 0) : 0;
    image.Colorize(c.colour, flags, c.amount, c.type, c.reference);
  } else if (c.pattern) {
    image.ColorizeWithImage(*c.pattern, c.placement - 1, 0, c.type, c.reference);
  }
}
