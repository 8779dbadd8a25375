// The image filters and geometric transforms over the glyphs of a font. Each visits a glyph
// once and, when it changed, trims its bitmap afterwards. Parameters come from the dialog of
// the matching image action (FontDialogValues()).
#pragma once

#include <cstdint>

#include "bitmapfont/actions/font_action.h"
#include "bitmapfont/actions/font_parameters.h"

// ---- geometric transforms ----

class CScaleAction : public CFontTransformAction {
public:
  // The third argument of the base is the id of the action's title, here and in the other
  // constructors below.
  CScaleAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50159) {}
  // Both percentages 100 cancel.
  bool AskParameters() override;
  // Scaling, bold, italic and free rotation answer true; fixed rotation, the flips, inverting and
  // CT keep the answer of the base class.
  bool ReshapesGlyphs() override { return true; }
  // The implementations ignore the argument, since one visit completes a glyph. The result tells
  // whether the glyph changed.
  bool TransformGlyph(bool done) override;
};

// Thickens by the dialog's amount, which is read again for each glyph, as is the switch that
// includes outlines.
class CBoldAction : public CFontTransformAction {
public:
  CBoldAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50161) {}
  bool AskParameters() override { return AskFontDialog(FontDialog::makeBold, this); }
  bool ReshapesGlyphs() override { return true; }
  bool TransformGlyph(bool done) override;
};

// Slants by the dialog's angle, which is kept in degrees and turned into radians only for the call
// on the glyph.
class CItalizeAction : public CFontTransformAction {
public:
  CItalizeAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50160) {}
  // An angle above 45 degrees either way cancels.
  bool AskParameters() override;
  bool ReshapesGlyphs() override { return true; }
  bool TransformGlyph(bool done) override;
};

// The angle comes from the caller, not from a dialog, so this class does not override
// AskParameters.
class CRotateAction : public CFontTransformAction {
public:
  CRotateAction(int32_t kind, CBmpFont* font, int32_t degrees)
      : CFontTransformAction(kind, font, 50174), degrees_(degrees) {}
  bool TransformGlyph(bool done) override;

private:
  // In degrees, and passed on as such; the slant and free rotation convert theirs to radians.
  int32_t degrees_;
};

// Any angle, on a canvas that holds every glyph of the font.
class CFreeRotateAction : public CFontTransformCanvasAction {
public:
  CFreeRotateAction(int32_t kind, CBmpFont* font) : CFontTransformCanvasAction(kind, font, 50174) {}
  bool AskParameters() override { return AskFontDialog(FontDialog::rotate, this); }
  bool ReshapesGlyphs() override { return true; }
  // False when nothing was turned: the glyph has no bitmap, and it has no outline or outlines are
  // switched off.
  bool TransformGlyph(bool done) override;
};

// Mirrors top to bottom ("Flip Vertical").
class CFlipVerticalAction : public CFontTransformAction {
public:
  CFlipVerticalAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50172) {}
  bool TransformGlyph(bool done) override;
};

// Mirrors left to right ("Flip Horizontal").
class CFlipHorizontalAction : public CFontTransformAction {
public:
  CFlipHorizontalAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50173) {}
  bool TransformGlyph(bool done) override;
};

// Works within a box found with the help of the font, so font_ must be set. Unlike the flips, it
// does not look at the also-outlines switch.
class CInvertAction : public CFontTransformAction {
public:
  CInvertAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50164) {}
  bool TransformGlyph(bool done) override;
};

// Converts the bitmap in the mode chosen in the dialog. A glyph without a bitmap is skipped and
// reported as unchanged.
class CMakeCTAction : public CFontTransformAction {
public:
  CMakeCTAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50194) {}
  bool AskParameters() override { return AskFontDialog(FontDialog::makeCT, this); }
  bool TransformGlyph(bool done) override;
};

// ---- filters ----

// A filter of a glyph's bitmap: taken into the work image and grown by a margin (the box then
// follows the result), or changed in place (the box stays). Glyphs without a bitmap are left
// alone and do not count as changed.
class CGlyphFilterAction : public CFontTransformAction {
public:
  // Negative, to keep it apart from margin 0, which does not grow the image but still lets the box
  // follow the result.
  static constexpr int32_t kInPlace = -1;

  // With asks false the dialog argument is never used, and AskParameters succeeds at once.
  CGlyphFilterAction(int32_t kind, CBmpFont* font, int32_t titleId, bool asks, FontDialog dialog)
      : CFontTransformAction(kind, font, titleId), asks_(asks), dialog_(dialog) {}
  bool AskParameters() override { return !asks_ || AskFontDialog(dialog_, this); }
  // Fixes the order for all filters: check for a bitmap, ask Margin, grow the image if needed,
  // then call Filter. The glyph counts as changed even if Filter left every pixel alone.
  bool TransformGlyph(bool done) override;

protected:
  // The margin the image grows by before filtering; kInPlace for a filter in place.
  virtual int32_t Margin() const = 0;
  // Gets the image with its margin already added and writes the result into the same image. With
  // kInPlace the bounds have to stay, because the glyph's box does not follow.
  virtual void Filter(CPixMap& image) = 0;

private:
  bool asks_;
  // Read only when asks_ is set.
  FontDialog dialog_;
};

// Applies the kernel entered in the dialog. If the kernel has too few weights the pixels stay as
// they are, but the glyph still goes through the reshaping.
class CCustomFilterAction : public CGlyphFilterAction {
public:
  CCustomFilterAction(int32_t kind, CBmpFont* font)
      : CGlyphFilterAction(kind, font, 50165, true, FontDialog::filter) {}

protected:
  int32_t Margin() const override { return 1; }
  void Filter(CPixMap& image) override;
};

class CSharpenAction : public CGlyphFilterAction {
public:
  CSharpenAction(int32_t kind, CBmpFont* font) : CGlyphFilterAction(kind, font, 50428, true, FontDialog::sharpen) {}

protected:
  // One pixel on each side gives the filter room to write just outside the old edge.
  int32_t Margin() const override { return 1; }
  void Filter(CPixMap& image) override;
};

class CSoftenAction : public CGlyphFilterAction {
public:
  CSoftenAction(int32_t kind, CBmpFont* font) : CGlyphFilterAction(kind, font, 50429, true, FontDialog::soften) {}

protected:
  // Softened edges may spread one pixel beyond the old bitmap.
  int32_t Margin() const override { return 1; }
  void Filter(CPixMap& image) override;
};

class CSmartBlurAction : public CGlyphFilterAction {
public:
  CSmartBlurAction(int32_t kind, CBmpFont* font)
      : CGlyphFilterAction(kind, font, 50162, true, FontDialog::smartBlur) {}

protected:
  // The margin is fixed and does not depend on the radius chosen in the dialog.
  int32_t Margin() const override { return 1; }
  void Filter(CPixMap& image) override;
};

class CFindEdgesAction : public CGlyphFilterAction {
public:
  // Has no parameters and asks nothing, so the dialog named here only fills the argument.
  CFindEdgesAction(int32_t kind, CBmpFont* font) : CGlyphFilterAction(kind, font, 50402, false, FontDialog::filter) {}

protected:
  // Ink that touches the border gets an empty pixel beside it, so its edge can be found there too.
  int32_t Margin() const override { return 1; }
  void Filter(CPixMap& image) override;
};

class CMedianFilterAction : public CGlyphFilterAction {
public:
  CMedianFilterAction(int32_t kind, CBmpFont* font)
      : CGlyphFilterAction(kind, font, 50431, true, FontDialog::medianFilter) {}

protected:
  // Equals the radius of the window: with 2, the image grows by 2 on each side and the window is 5
  // pixels wide.
  int32_t Margin() const override;
  void Filter(CPixMap& image) override;
};

class CGaussianBlurAction : public CGlyphFilterAction {
public:
  CGaussianBlurAction(int32_t kind, CBmpFont* font)
      : CGlyphFilterAction(kind, font, 50436, true, FontDialog::gaussianBlur) {}

protected:
  // Always at least one pixel more than the whole pixels of the radius, so it grows with the
  // dialog's setting.
  int32_t Margin() const override;
  void Filter(CPixMap& image) override;
};

class CRemoveBackgroundAction : public CGlyphFilterAction {
public:
  CRemoveBackgroundAction(int32_t kind, CBmpFont* font)
      : CGlyphFilterAction(kind, font, 50427, true, FontDialog::removeBackground) {}

protected:
  // Nothing is added, but 0 rather than kInPlace lets the box shrink to what remains once the
  // background is gone.
  int32_t Margin() const override { return 0; }
  void Filter(CPixMap& image) override;
};

class CEmbossAction : public CGlyphFilterAction {
public:
  CEmbossAction(int32_t kind, CBmpFont* font) : CGlyphFilterAction(kind, font, 50430, true, FontDialog::emboss) {}

protected:
  // The relief is drawn within the existing bitmap, so the glyph keeps its box.
  int32_t Margin() const override { return kInPlace; }
  void Filter(CPixMap& image) override;
};

class CTresholdAction : public CGlyphFilterAction {
public:
  CTresholdAction(int32_t kind, CBmpFont* font)
      : CGlyphFilterAction(kind, font, 50432, true, FontDialog::threshold) {}

protected:
  // Only colours are converted, so no pixel outside the bitmap is needed.
  int32_t Margin() const override { return kInPlace; }
  void Filter(CPixMap& image) override;
};

// Shifts hue, saturation and lightness by the dialog's offsets, without moving any pixel.
class CAdjustAction : public CGlyphFilterAction {
public:
  CAdjustAction(int32_t kind, CBmpFont* font) : CGlyphFilterAction(kind, font, 50433, true, FontDialog::adjust) {}

protected:
  int32_t Margin() const override { return kInPlace; }
  void Filter(CPixMap& image) override;
};

// Takes brightness, contrast and transparency together from the dialog and applies them in one
// pass.
class CContrastAction : public CGlyphFilterAction {
public:
  CContrastAction(int32_t kind, CBmpFont* font) : CGlyphFilterAction(kind, font, 50434, true, FontDialog::contrast) {}

protected:
  int32_t Margin() const override { return kInPlace; }
  void Filter(CPixMap& image) override;
};

// Steered by two dialog values, a level and a count limit, which are passed on unchanged.
class CSmartDeNoiseAction : public CGlyphFilterAction {
public:
  CSmartDeNoiseAction(int32_t kind, CBmpFont* font)
      : CGlyphFilterAction(kind, font, 50163, true, FontDialog::smartDeNoise) {}

protected:
  int32_t Margin() const override { return kInPlace; }
  void Filter(CPixMap& image) override;
};

class CSquareFilterAction : public CGlyphFilterAction {
public:
  CSquareFilterAction(int32_t kind, CBmpFont* font)
      : CGlyphFilterAction(kind, font, 50435, true, FontDialog::squareFilter) {}

protected:
  // Spots are removed within the bitmap; the box stays even if they lay at its border.
  int32_t Margin() const override { return kInPlace; }
  void Filter(CPixMap& image) override;
};

// Colours the glyph either with one colour or with a pattern image, depending on the mode. The
// pattern is held by the dialog values, so it must stay alive until the last glyph is done.
class CColorizeAction : public CGlyphFilterAction {
public:
  CColorizeAction(int32_t kind, CBmpFont* font) : CGlyphFilterAction(kind, font, 50437, true, FontDialog::colorize) {}
  // Mode 1, or mode 2 with a pattern; nothing is done otherwise.
  bool Prepare() override;

protected:
  int32_t Margin() const override { return kInPlace; }
  void Filter(CPixMap& image) override;
};
