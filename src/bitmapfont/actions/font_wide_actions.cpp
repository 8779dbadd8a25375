/*
 * Clears names and Unicode values glyph by glyph, but changes size or colour mode with one call on
 * the font from an overridden loop. The chosen values travel from the dialog to the loop through
 * the process-wide FontDialogValues(), so they must not change in between. The colour-mode action
 * also needs Prepare to run before Loop, as it picks the table the loop hands over.
 */
#include "bitmapfont/actions/font_wide_actions.h"

#include <algorithm>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/actions/font_parameters.h"
#include "pixmap/colour/color_quantizer.h"
#include "pixmap/core/pix_map.h"

bool CClearNamesAction::TransformGlyph(bool) {
  if (!glyph_ || glyph_->GetName()[0] == 0) return false;
  glyph_->ClearName();
  return true;
}

bool CClearUnicodeAction::TransformGlyph(bool) {
  if (!glyph_) return false;
  // Read before the clearing, since the result tells whether the glyph had codes to lose.
  const bool had = glyph_->HasCodes();
  glyph_->ClearCodes();
  return had;
}

// ---- size and resolution ----

bool CChangePPMAction::AskParameters() {
  auto& p = FontDialogValues().changePPM;
  const CFontDimensions& d = font_->dimensions;
  const auto points = static_cast<int16_t>(d.Get(CFontDimensions::kPointSize));
  const auto rx = static_cast<int16_t>(d.Get(CFontDimensions::kResolutionX));
  const auto ry = static_cast<int16_t>(d.Get(CFontDimensions::kResolutionY));
  p.pointSize = points;
  p.resolutionX = rx;
  p.resolutionY = ry;
  if (!AskFontDialog(FontDialog::changePPM, this)) return false;
  // OK on unchanged values counts as a cancel: 12 points at 72 by 72 confirmed as they stand gives
  // false, even if another resampling kind was picked.
  return !(p.pointSize == points && p.resolutionX == rx && p.resolutionY == ry);
}

void CChangePPMAction::Loop() {
  const auto& p = FontDialogValues().changePPM;
  font_->ChangeSize(static_cast<int16_t>(p.pointSize), static_cast<int16_t>(p.resolutionX),
                    static_cast<int16_t>(p.resolutionY), p.kind - 1, p.parameter);
  changed_ = true;
}

bool CChangePPMAction::ApplyToGlyph(CGlyph* glyph) {
  directCall_ = true;
  const auto& p = FontDialogValues().changePPM;
  double sx = 1, sy = 1;
  // Computed before anything else touches the glyph, so a refused size leaves it as it was.
  if (!font_->dimensions.ComputeScale(p.pointSize, p.resolutionX, p.resolutionY, sx, sy)) return false;
  PrepareWork();
  glyph->Scale(sx, sy, p.kind - 1, p.parameter, &work_, false);
  return true;
}

// ---- colour mode ----

CChangeFontDepthAction::CChangeFontDepthAction(int32_t kind, CBmpFont* font)
    : CFontTransformAction(kind, font, 50158) {}

CChangeFontDepthAction::~CChangeFontDepthAction() = default;

bool CChangeFontDepthAction::AskParameters() {
  CPixMap sample;
  font_->InitPixMap(&sample);
  CGlyph* first = font_->FirstNonEmptyGlyphPtr();
  if (first)
    first->ToPixMap(&sample, false);
  else
    sample.Create(plat::Rect{0, 0, 10, 10}, sample.GetDepth(), 0, sample.GetPalette());
  auto& d = FontDialogValues().changeDepth;
  const auto depth = static_cast<int16_t>(font_->Depth());
  const int16_t index = font_->ColorTableIndex();
  d.depth = depth;
  d.tableIndex = index;
  d.greyscale = font_->IsGreyscale();
  // The sample is a local, so the shared pointer to it is cleared as soon as the dialog returns.
  d.sample = &sample;
  const bool ok = AskFontDialog(FontDialog::changeDepth, this);
  d.sample = nullptr;
  if (first) sample.Attach(nullptr, 0, 0, 0, 0, 0, false);
  return ok && (d.depth != depth || d.tableIndex != index);
}

bool CChangeFontDepthAction::Prepare() {
  const auto& d = FontDialogValues().changeDepth;
  // Forgets the table of an earlier run, so table_ cannot outlive the custom table it pointed to.
  table_ = nullptr;
  customTable_.reset();
  if (d.depth > 8 || d.depth == 1) return true;
  if (d.optimised && font_->Depth() != 1) {
    const int64_t area = font_->glyphs.GetTotalArea();
    // The area is held in 64 bits and clamped, so a huge font cannot wrap to a negative size.
    CNeuralQuantizator quantiser(static_cast<int32_t>(std::min<int64_t>(area, INT32_MAX)));
    SColorRGBA background(255, d.background[0], d.background[1], d.background[2]);
    customTable_.reset(font_->MakeColorTableFromGlyphs(d.depth, d.colours, &background, &quantiser, nullptr));
    table_ = customTable_.get();
    return table_ != nullptr;
  }
  const ColorTableArray* tables = GetColorTableArray();
  table_ = tables ? tables->FindStandard(d.depth, d.tableIndex) : nullptr;
  return table_ != nullptr;
}

void CChangeFontDepthAction::Loop() {
  const auto& d = FontDialogValues().changeDepth;
  // Index 0 stands for an optimised table, and depths outside 2 to 8 pass 1: depth 4 with standard
  // table 3 gives 3, depth 24 gives 1.
  const int16_t index = d.depth >= 2 && d.depth <= 8 ? (d.optimised ? 0 : d.tableIndex) : 1;
  const SColorRGBA background(255, d.background[0], d.background[1], d.background[2]);
  font_->ChangeDepth(d.depth, index, d.dither != 0, &background, &d.conversion, table_);
  // The font adopted an optimised table.
  if (index < 1) (void)customTable_.release();
  changed_ = true;
}
